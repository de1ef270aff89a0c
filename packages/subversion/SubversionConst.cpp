// The switch and sub-command tables of the Subversion client, and the option set.
#include "packages/subversion/SubversionConst.h"

#include <array>

#include "base/Exception.h"

namespace ql::svnpack {

namespace {
// Marks a switch whose argument is a file name. The rows of svnOptions carry it as data, so code
// can ask for Flags.Contains(svfIsFileName) instead of listing the switches.
constexpr TSVNOptionFlags kFile{svfIsFileName};
constexpr TSVNOptionFlags kNone{};
}  // namespace

// Indexed directly by TSVNOption, and no row repeats its enumerator, so rows must stand in the
// order of the enumeration: svoAutoprops is 0 and finds --autoprops, svoXml is 39 and finds --xml.
// Swapping two rows still compiles but gives both switches the wrong text and perhaps the wrong
// kind. A row left out shifts those after it and leaves the last one zeroed, with a null Text. The
// Kind column also decides which of the two arrays in TOptions holds the value.
const TSVNOptionProperties svnOptions[kSVNOptionCount] = {
    {u"--autoprops", svkFlag,
     u"Enables automatic properties, overriding the enable-auto-props directive in the config file", u"AutoProperties",
     kNone},
    {u"--config-dir", svkArgument, u"Folder for user configuration files", u"ConfigDir", kNone},
    {u"--diff-cmd", svkArgument, u"Specifies an external program to use to diff files", u"DiffCommand", kFile},
    {u"--diff3-cmd", svkArgument, u"Specifies an external program to use to merge files", u"Diff3Command", kFile},
    {u"--dry-run", svkFlag,
     u"Go through all the motions of running a command, but makes no actual changes\u2014either on disk or in the "
     u"repository",
     u"DryRun", kNone},
    {u"--editor-cmd", svkArgument, u"Specifies an external editor program", u"EditorCommand", kFile},
    {u"--encoding", svkArgument,
     u"Tells Subversion that your commit message is encoded in the charset provided. The default is your operating "
     u"system's native locale, encoding should be specified if your commit message is in any other encoding.",
     u"Encoding", kNone},
    {u"--extensions", svkArgument, u"Pass argument as bundled options to GNU diff", u"Extensions", kNone},
    {u"--file", svkArgument,
     u"Name of file containing the list of additional arguments to be used for the repository operation", u"ArgsFile",
     kFile},
    {u"--force", svkFlag, u"Force repository operation to run", u"Force", kNone},
    {u"--force-log", svkFlag, u"Force validity of log message source", u"ForceLog", kNone},
    {u"--ignore-ancestry", svkFlag, u"Ignore ancestry when calculating merges", u"IgnoreAncestry", kNone},
    {u"--ignore-externals", svkFlag, u"Ignore external definitions", u"IgnoreExternals", kNone},
    {u"--incremental", svkFlag, u"Generate output sutiable for concatenation", u"Incremental", kNone},
    {u"--limit", svkArgument, u"Maximum number of log entries", u"Limit", kNone},
    {u"--message", svkArgument, u"Log message relating to the repository operation", u"Comment", kNone},
    {u"--native-eol", svkArgument, u"Use built-in support for normalizing line endings", u"NativeEOL", kNone},
    {u"--new", svkArgument, u"Use argument as the newer target", u"New", kNone},
    {u"--no-auth-cache", svkFlag, u"Do not cache authentication tokens", u"NoAuthCache", kNone},
    {u"--no-autoprops", svkFlag,
     u"Disables automatic properties, overriding the enable-auto-props directive in the config file",
     u"NoAutoProperties", kNone},
    {u"--no-diff-deleted", svkFlag, u"Don't print differences for deleted files", u"NoDiffDeleted", kNone},
    {u"--no-ignore", svkFlag, u"Disregard default ignore and svn:ignore property directives", u"NoIgnore", kNone},
    {u"--no-unlock", svkFlag, u"Don't unlock the targets", u"NoUnlock", kNone},
    {u"--non-interactive", svkFlag, u"No interactive prompting", u"NonInteractive", kNone},
    {u"--non-recursive", svkFlag, u"Operate in work folder only (not in sub-folders)", u"NoRecurse", kNone},
    {u"--notice-ancestry", svkFlag, u"Notice ancestry when calculating differences", u"NoticeAncestry", kNone},
    {u"--old", svkArgument, u"Use argument as the older target", u"Old", kNone},
    {u"--password", svkArgument, u"Password for repository operation", u"Password", kNone},
    {u"--quiet", svkFlag, u"Print as little as possible", u"Quiet", kNone},
    {u"--recursive", svkFlag, u"Operate in work folder and any sub-folders", u"Recurse", kNone},
    {u"--revision", svkArgument, u"Repository revision identifier for the repository operation", u"Revision", kNone},
    {u"--revprop", svkFlag, u"Operate on a revision property (used with Revision)", u"RevProp", kNone},
    {u"--show-updates", svkFlag, u"Output update information", u"ShowUpdates", kNone},
    {u"--stop-on-copy", svkFlag, u"Do not cross copis while traversing history", u"StopOnCopy", kNone},
    {u"--strict", svkFlag, u"Use strict semantics", u"Strict", kNone},
    {u"--targets", svkArgument,
     u"Name of file containing the list of files that you wish to operate on (instead of listing all the files on "
     u"the command line)",
     u"Targets", kFile},
    {u"--username", svkArgument, u"User name for repository operation", u"UserName", kNone},
    {u"--verbose", svkFlag, u"Output extra information", u"Verbose", kNone},
    {u"--version", svkFlag, u"Output svn client version information", u"Version", kNone},
    {u"--xml", svkFlag, u"Format output as XML", u"XML", kNone},
};

namespace {
// The switches most sub-commands that reach a repository share.
constexpr TSVNOptions kAuth{svoConfigDir, svoNoAuthCache, svoNonInteractive, svoPassword, svoUsername};
// Takes the set by value, so the shared constant passed in stays as it was and the enlarged copy
// is returned. With(kAuth, {svoRevision}) gives the five switches of kAuth plus one, six in all.
// Naming a switch that is already in the set changes nothing.
constexpr TSVNOptions With(TSVNOptions set, std::initializer_list<TSVNOption> more) {
  for (TSVNOption o : more) set.Include(o);
  return set;
}
// The switches about a log message, joined to kAuth for commit, copy, delete, import, mkdir and
// move. The lock row names four of them itself because it leaves out svoEditorCmd.
constexpr TSVNOptions kLog{svoEditorCmd, svoEncoding, svoFile, svoForceLog, svoMessage};
// The union of two sets, made by or-ing their bits, so a switch found in both counts once. The
// sets hold 64 bits because the 40 switches would not fit in 32. For commit, five from kAuth, five
// from kLog and four more make fourteen.
constexpr TSVNOptions Join(TSVNOptions a, TSVNOptions b) { return TSVNOptions::FromBits(a.ToBits() | b.ToBits()); }
}  // namespace

// Indexed by TSVNCommand under the same order rule as svnOptions: svcAdd is 0 and svcUpdate is 29,
// the last of 30 rows. Rows with an empty help file name also have topic 0. The rows for add,
// cleanup, help, resolved and revert do not start from kAuth and take just svoConfigDir out of it.
// A change to kAuth or kLog therefore reaches many rows at once, but not these five.
const TSVNCommandProperties svnCommands[kSVNCommandCount] = {
    {u"add", u"Plugins\\Subversion\\SVNAdd.html", 3660,
     TSVNOptions{svoAutoprops, svoConfigDir, svoForce, svoNoAutoprops, svoNonRecursive, svoQuiet, svoTargets}},
    {u"blame", u"", 0, With(kAuth, {svoRevision, svoVerbose})},
    {u"cat", u"", 0, With(kAuth, {svoRevision})},
    {u"checkout", u"Plugins\\Subversion\\SVNCheckout.html", 3670,
     With(kAuth, {svoForce, svoIgnoreExternals, svoNonRecursive, svoQuiet, svoRevision})},
    {u"cleanup", u"Plugins\\Subversion\\SVNCleanup.html", 3680, TSVNOptions{svoConfigDir, svoDiff3Cmd}},
    {u"commit", u"Plugins\\Subversion\\SVNCommit.html", 3690,
     With(Join(kAuth, kLog), {svoNoUnlock, svoNonRecursive, svoQuiet, svoTargets})},
    {u"copy", u"Plugins\\Subversion\\SVNCopy.html", 3700, With(Join(kAuth, kLog), {svoQuiet, svoRevision})},
    {u"delete", u"Plugins\\Subversion\\SVNDelete.html", 7670,
     With(Join(kAuth, kLog), {svoForce, svoQuiet, svoTargets})},
    {u"diff", u"", 0,
     With(kAuth, {svoDiffCmd, svoExtensions, svoForce, svoNew, svoNoDiffDeleted, svoNonRecursive, svoNoticeAncestry,
                  svoOld, svoRevision})},
    {u"export", u"Plugins\\Subversion\\SVNExport.html", 3710,
     With(kAuth, {svoForce, svoIgnoreExternals, svoNativeEol, svoNonRecursive, svoQuiet, svoRevision})},
    {u"help", u"", 0, TSVNOptions{svoConfigDir, svoQuiet, svoVersion}},
    {u"import", u"Plugins\\Subversion\\SVNImport.html", 3720,
     With(Join(kAuth, kLog), {svoAutoprops, svoNoAutoprops, svoNonRecursive, svoQuiet})},
    {u"info", u"Plugins\\Subversion\\SVNInfo.html", 7680, With(kAuth, {svoRecursive, svoRevision, svoTargets})},
    {u"list", u"", 0, With(kAuth, {svoIncremental, svoNoAutoprops, svoRecursive, svoVerbose, svoXml})},
    {u"lock", u"", 0, With(kAuth, {svoEncoding, svoFile, svoForce, svoForceLog, svoMessage, svoTargets})},
    {u"log", u"", 0,
     With(kAuth,
          {svoIgnoreExternals, svoIncremental, svoQuiet, svoRevision, svoStopOnCopy, svoTargets, svoVerbose, svoXml})},
    {u"merge", u"", 0,
     With(kAuth, {svoDiff3Cmd, svoDryRun, svoForce, svoIgnoreAncestry, svoNonRecursive, svoQuiet, svoRevision})},
    {u"mkdir", u"Plugins\\Subversion\\SVNMkDir.html", 3730, With(Join(kAuth, kLog), {svoQuiet})},
    {u"move", u"", 0, With(Join(kAuth, kLog), {svoForce, svoQuiet, svoRevision})},
    {u"propdel", u"", 0, With(kAuth, {svoQuiet, svoRecursive, svoRevision, svoRevprop})},
    {u"propedit", u"", 0, With(kAuth, {svoEditorCmd, svoEncoding, svoForce, svoRevision, svoRevprop})},
    {u"propget", u"", 0, With(kAuth, {svoRecursive, svoRevision, svoRevprop, svoStrict})},
    {u"proplist", u"", 0, With(kAuth, {svoQuiet, svoRecursive, svoRevision, svoRevprop, svoVerbose})},
    {u"propset", u"", 0,
     With(kAuth, {svoEncoding, svoFile, svoForce, svoQuiet, svoRecursive, svoRevision, svoRevprop, svoTargets})},
    {u"resolved", u"", 0, TSVNOptions{svoConfigDir, svoQuiet, svoRecursive, svoTargets}},
    {u"revert", u"Plugins\\Subversion\\SVNRevert.html", 7690,
     TSVNOptions{svoConfigDir, svoQuiet, svoRecursive, svoTargets}},
    {u"status", u"Plugins\\Subversion\\SVNStatus.html", 3990,
     With(kAuth, {svoIgnoreExternals, svoNoIgnore, svoNonRecursive, svoQuiet, svoShowUpdates, svoVerbose})},
    {u"switch", u"Plugins\\Subversion\\SVNSwitch.html", 7700,
     With(kAuth, {svoDiff3Cmd, svoNonRecursive, svoQuiet, svoRevision})},
    {u"unlock", u"", 0, With(kAuth, {svoForce, svoTargets})},
    {u"update", u"Plugins\\Subversion\\SVNUpdate.html", 3740,
     With(kAuth, {svoDiff3Cmd, svoForce, svoIgnoreAncestry, svoNonRecursive, svoQuiet, svoRevision})},
};

namespace {

// Keeps two parallel arrays, both indexed by the option, and uses for each option the one that its
// Kind in svnOptions selects. The slot in the other array stays at its default, because the
// accessors check the kind before they touch an array.
class TOptions final : public ISVNOptions {
 public:
  TSVNOptionKind GetKind(TSVNOption option) const override {
    // Both kinds are valid here, so just the range is checked, before the option indexes the
    // table.
    CheckRange(option);
    return svnOptions[option].Kind;
  }
  bool GetFlag(TSVNOption option) const override {
    // Has to come before the array access: it rejects an index outside the array as well as an
    // argument switch.
    Check(option, svkFlag);
    return FFlags[option];
  }
  String GetArgument(TSVNOption option) const override {
    // Without the kind check a flag switch such as svoQuiet would quietly answer with its unused
    // empty text.
    Check(option, svkArgument);
    return FArguments[option];
  }
  // Does not look at which sub-command will use the switch; the accepted sets are in svnCommands.
  // A refused call leaves by exception, so a call that returns has stored the value and returns
  // true.
  bool SetFlag(TSVNOption option, bool value) override {
    Check(option, svkFlag);
    FFlags[option] = value;
    return true;
  }
  // The text is stored as given, with no parsing: a revision of "12" stays the text "12". As in
  // SetFlag, refusal is an exception and not a false result.
  bool SetArgument(TSVNOption option, const String& value) override {
    Check(option, svkArgument);
    FArguments[option] = value;
    return true;
  }

 private:
  // An option can arrive as a cast integer, so both ends are tested. 39 (svoXml) passes, while 40
  // (kSVNOptionCount) and -1 throw. The message text is compared literally by the tests.
  static void CheckRange(TSVNOption option) {
    if (option < 0 || option >= kSVNOptionCount) throw EAssertionFailed(u"range error in AOption argument");
  }
  static void Check(TSVNOption option, TSVNOptionKind kind) {
    // The range comes first because the next line indexes svnOptions with the option. For 40 the
    // caller gets the range message, not a read past the table.
    CheckRange(option);
    if (svnOptions[option].Kind != kind) throw EAssertionFailed(u"wrong kind of value for argument AOption");
  }

  // The braces set every flag to false; without them the bools of a fresh object could be
  // indeterminate. The strings below start empty through their own constructor.
  std::array<bool, kSVNOptionCount> FFlags{};
  std::array<String, kSVNOptionCount> FArguments;
};

}  // namespace

// Each call makes a separate set, so two actions share values just when they share the pointer.
// TOptions is local to this file, and callers work through ISVNOptions.
ISVNOptionsPtr CreateSVNOptions() { return std::make_shared<TOptions>(); }

}  // namespace ql::svnpack
