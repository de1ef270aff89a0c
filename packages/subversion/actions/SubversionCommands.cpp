// The Subversion command actions and the generic action.
#include "packages/subversion/actions/SubversionCommands.h"

#include "base/Format.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/utils/SubversionUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql::svnpack {

// The empty body publishes no property here; the concrete types below each list their own, so a
// new command type has to repeat even shared ones such as Path or Quiet.
QL_DEFINE_CLASS(TQLSubversionCommandAction, TQLSubversionBaseAction) {}

// The shape drives the whole action: its sub-command, its operands in order, the output prefixes
// to count and the options that start from the global settings. FCommand has to be set here
// because the base starts with svcAdd, and messages, help topic and help file are all looked up by
// it.
TQLSubversionCommandAction::TQLSubversionCommandAction(const TSvnCommandShape& shape) : FShape(shape) {
  FCommand = shape.Command;
  if (shape.QuietFromGlobal) DefaultQuietFromGlobal();
  // Global defaults are copied once, at construction. A later change of the global options does
  // not reach an action that already exists, and a setter called afterwards overwrites the copied
  // value.
  for (int i = 0; i < kSVNOptionCount; ++i)
    if (shape.FromGlobal.Contains(static_cast<TSVNOption>(i))) DefaultArgumentFromGlobal(static_cast<TSVNOption>(i));
}

// The order is fixed: the base's part, then the type's own switches, then "--", then the operands.
// A switch added after "--" would be read by svn as a path, so derived types add switches in
// AddTrailingSwitches and operands in AddTrailingArguments. A failure in either of the first two
// steps returns before "--" is written.
bool TQLSubversionCommandAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLSubversionBaseAction::GetCommandLine(builder) || !AddTrailingSwitches(builder)) return false;
  AddEndOfOptions(builder);
  return AddTrailingArguments(builder);
}

// Operands go out in the order of the shape's table, which must therefore match the order svn
// expects. The first one that cannot be added ends the walk with false, leaving the earlier ones
// already in the builder.
bool TQLSubversionCommandAction::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  for (const TSvnOperandRule& rule : FShape.Operands) {
    bool added = true;
    switch (rule.Operand) {
      // The first soNone marks the end of the used entries, so no real operand may follow one in a
      // shape.
      case soNone: return true;
      case soPath: added = AddPath(builder, rule.Required); break;
      case soSource: added = AddSource(builder, rule.Required); break;
      case soDestination: added = AddDestination(builder, rule.Required); break;
    }
    if (!added) return false;
  }
  return true;
}

// Counts kept output lines that begin with one of the shape's prefixes. For Checkout, "A
// src/a.c" matches "A  " and counts as one, while "Checked out revision 7." matches nothing. A
// shape without prefixes gives 0.
int TQLSubversionCommandAction::ProcessedFileCount() {
  int count = 0;
  const TStringList& lines = StdOutLines();
  for (int i = 0; i < lines.Count(); ++i)
    for (const Char* prefix : FShape.Counted) {
      // A null entry ends the prefix list, so the used prefixes must stand together at its front.
      if (!prefix) break;
      if (StartsStr(prefix, lines[i])) {
        ++count;
        // Leaving the inner loop at the first match keeps a line from being counted twice when two
        // prefixes overlap.
        break;
      }
    }
  return count;
}

// Reports every missing required operand instead of stopping at the first: a Copy with neither end
// set gets two errors. Only the text as typed is tested. An expression that expands to nothing
// passes here and is refused when the command line is built.
bool TQLSubversionCommandAction::RequireOperands(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = true;
  for (const TSvnOperandRule& rule : FShape.Operands) {
    if (rule.Operand == soNone) break;
    if (!rule.Required) continue;
    const Char* name = rule.Operand == soPath ? u"Path" : rule.Operand == soSource ? u"Source" : u"Destination";
    // The getters return by value, so the const reference binds to a temporary and keeps it alive
    // to the end of the loop body.
    const String& value = rule.Operand == soPath     ? GetPath()
                          : rule.Operand == soSource ? GetSource()
                                                     : GetDestination();
    if (!value.empty()) continue;
    error->AddError(name, String(name) + u" has not been set", nullptr);
    result = false;
  }
  return result;
}

// Both checks run in every case, so one pass shows all errors. RequireOperands stands to the left
// of && for that reason; with the two swapped, a failed base check would hide the missing
// operands.
bool TQLSubversionCommandAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  const bool base = ValidateBase(error, NeedsWorkFolder());
  return RequireOperands(error) && base;
}

// Without global options the quiet flag is set to false rather than left as it was.
void TQLSubversionCommandAction::DefaultQuietFromGlobal() {
  IQLSubversionOptionsPtr global = SubversionOptions();
  SetFlagOption(svoQuiet, global && global->GetQuiet());
}

// Copies one global setting into the matching option. Without global options the argument keeps
// its value, but an empty global setting is still copied.
void TQLSubversionCommandAction::DefaultArgumentFromGlobal(TSVNOption option) {
  IQLSubversionOptionsPtr global = SubversionOptions();
  if (!global) return;
  String value;
  switch (option) {
    case svoConfigDir: value = global->GetConfigDir(); break;
    case svoDiff3Cmd: value = global->GetDiff3Command(); break;
    case svoEditorCmd: value = global->GetEditorCommand(); break;
    case svoEncoding: value = global->GetEncoding(); break;
    case svoFile: value = global->GetArgsFile(); break;
    case svoUsername: value = global->GetDefUser(); break;
    // An option with no case is skipped silently, so adding one to a shape's FromGlobal set has no
    // effect until it gets a case here. The password has none and is not taken from the global
    // options.
    default: return;
  }
  SetArgumentOption(option, value);
}

// ---- Add ------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionAdd, TQLSubversionCommandAction) {
  using T = TQLSubversionAdd;
  b.SerializeAs(u"action.svn.add");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  // The publishing macros use the names b and T from the surrounding body, so T must be an alias
  // of the class being defined. The value lives in the shared options under the TSVNOption, not in
  // a member; the property name may differ from it, as NoRecurse does for svoNonRecursive.
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_FLAG(NoRecurse, svoNonRecursive);
  QL_SVN_FLAG(Force, svoForce);
  QL_SVN_FLAG(AutoProperties, svoAutoprops);
  QL_SVN_FLAG(NoAutoProperties, svoNoAutoprops);
  QL_SVN_ARG(Targets, svoTargets);
}
// The name is passed as a plain literal. The macro puts u"" before it and the compiler joins the
// two into one UTF-16 literal, so a variable cannot be passed instead.
QL_SVN_TYPE_INFO(TQLSubversionAdd, "Subversion Add")

const TSvnCommandShape kAddShape{svcAdd, {{soPath, true}}, {u"A  "}, false, TSVNOptions{svoConfigDir}};
// Path is required even when Targets is set, and the quiet flag does not follow the global
// options.
TQLSubversionAdd::TQLSubversionAdd() : TQLSubversionCommandAction(kAddShape) {}

// ---- Checkout -------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionCheckout, TQLSubversionCommandAction) {
  using T = TQLSubversionCheckout;
  b.SerializeAs(u"action.svn.checkout");
  b.String(u"Source", &T::GetSource, &T::SetSource);
  b.String(u"Destination", &T::GetDestination, &T::SetDestination);
  QL_SVN_ARG(Revision, svoRevision);
  QL_SVN_FLAG(NoRecurse, svoNonRecursive);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_FLAG(IgnoreExternals, svoIgnoreExternals);
  QL_SVN_CREDENTIALS();
}
QL_SVN_TYPE_INFO(TQLSubversionCheckout, "Subversion Checkout")

const TSvnCommandShape kCheckoutShape{svcCheckout,
                                      {{soSource, true}, {soDestination, false}},
                                      {u"A  ", u"U  "},
                                      true,
                                      TSVNOptions{svoDiff3Cmd, svoConfigDir}};
// Only Source is required. With Destination empty, svn gets the URL alone and names the new folder
// after the URL's last part.
TQLSubversionCheckout::TQLSubversionCheckout() : TQLSubversionCommandAction(kCheckoutShape) {}

// ---- Cleanup --------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionCleanup, TQLSubversionCommandAction) {
  using T = TQLSubversionCleanup;
  b.SerializeAs(u"action.svn.cleanup");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  b.Bool(u"OverrideRepository", &T::GetOverrideRepository, &T::SetOverrideRepository);
  // Cleanup's shape does not list this option, so it is not filled from the global options, unlike
  // in Checkout, Switch and Update.
  QL_SVN_ARG(Diff3Command, svoDiff3Cmd);
}
QL_SVN_TYPE_INFO(TQLSubversionCleanup, "Subversion Cleanup")

const TSvnCommandShape kCleanupShape{svcCleanup, {{soPath, false}}, {}, false, TSVNOptions{svoConfigDir}};
// With no counted prefixes the inherited ProcessedFileCount gives 0 for a cleanup, whatever svn
// prints.
TQLSubversionCleanup::TQLSubversionCleanup() : TQLSubversionCommandAction(kCleanupShape) {}
// Composes the address from the global options alone; the action's own Path plays no part. Without
// global options the result is empty, so callers must be ready for that.
String TQLSubversionCleanup::GetRepositoryURL() const {
  IQLSubversionOptionsPtr global = SubversionOptions();
  if (!global) return String();
  String result;
  // The third-from-last argument group is easy to misorder: result, in the middle of the list,
  // receives the text, followed by path, port and host.
  QLSVNBuildConnectionString(global->GetAccessMethod(), global->GetUseSSHTunnel(), global->GetCustomTunnel(), result,
                             global->GetPath(), static_cast<unsigned>(global->GetPort()), global->GetHost());
  return result;
}

// ---- Commit ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionCommit, TQLSubversionCommandAction) {
  using T = TQLSubversionCommit;
  b.SerializeAs(u"action.svn.commit");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_FLAG(NoRecurse, svoNonRecursive);
  // Comment and ArgsFile are the published names of svoMessage and svoFile. ArgsFile may already
  // hold a value on a new action, because the shape takes svoFile from the global options.
  QL_SVN_ARG(Comment, svoMessage);
  QL_SVN_ARG(ArgsFile, svoFile);
  QL_SVN_ARG(Targets, svoTargets);
  QL_SVN_FLAG(NoUnlock, svoNoUnlock);
  QL_SVN_FLAG(ForceLog, svoForceLog);
  QL_SVN_CREDENTIALS();
  QL_SVN_ARG(EditorCommand, svoEditorCmd);
  QL_SVN_ARG(Encoding, svoEncoding);
}
QL_SVN_TYPE_INFO(TQLSubversionCommit, "Subversion Commit")

const TSvnCommandShape kCommitShape{svcCommit,
                                    {{soPath, false}},
                                    {u"Replacing ", u"Sending ", u"Deleting "},
                                    true,
                                    TSVNOptions{svoFile, svoEncoding, svoConfigDir}};
// Prefixes end in a blank so that only the whole word matches: "Sending        a.c" counts,
// "Committed revision 8." does not. EditorCommand is not filled from the global options here,
// though Copy, Import and MkDir do so.
TQLSubversionCommit::TQLSubversionCommit() : TQLSubversionCommandAction(kCommitShape) {}

// ---- Copy -----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionCopy, TQLSubversionCommandAction) {
  using T = TQLSubversionCopy;
  b.SerializeAs(u"action.svn.copy");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  b.String(u"Source", &T::GetSource, &T::SetSource);
  b.String(u"Destination", &T::GetDestination, &T::SetDestination);
  QL_SVN_ARG(Comment, svoMessage);
  QL_SVN_ARG(ArgsFile, svoFile);
  QL_SVN_ARG(Revision, svoRevision);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_CREDENTIALS();
  QL_SVN_FLAG(ForceLog, svoForceLog);
  QL_SVN_ARG(EditorCommand, svoEditorCmd);
  QL_SVN_ARG(Encoding, svoEncoding);
  // ServerSideCopy is the action's own state and not an svn switch, hence the direct getter and
  // setter. It decides in Validate whether a work folder is needed.
  b.Bool(u"ServerSideCopy", &T::GetServerSideCopy, &T::SetServerSideCopy);
}
QL_SVN_TYPE_INFO(TQLSubversionCopy, "Subversion Copy")

const TSvnCommandShape kCopyShape{svcCopy,
                                  {{soSource, true}, {soDestination, true}},
                                  {u"A  "},
                                  true,
                                  TSVNOptions{svoFile, svoEncoding, svoEditorCmd, svoConfigDir}};
TQLSubversionCopy::TQLSubversionCopy() : TQLSubversionCommandAction(kCopyShape) {}
// Replaces the inherited check because the need for a work folder depends on a property. With
// Source, Destination and Work Folder all empty, an ordinary copy gets three errors from the
// checks below, a server-side copy two.
bool TQLSubversionCopy::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // The location, the ends and, unless the copy is done in the repository, the work folder.
  bool result = ValidateBase(error, false);
  // RequireOperands is called first so that it reports its errors even when the base check has
  // already failed.
  result = RequireOperands(error) && result;
  if (!FServerSideCopy && GetWorkFolder().empty()) {
    error->AddError(u"Work Folder", u"Work Folder has not been set", nullptr);
    result = false;
  }
  return result;
}

// ---- Delete ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionDelete, TQLSubversionCommandAction) {
  using T = TQLSubversionDelete;
  b.SerializeAs(u"action.svn.delete");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  QL_SVN_ARG(Comment, svoMessage);
  QL_SVN_ARG(ArgsFile, svoFile);
  QL_SVN_FLAG(Quiet, svoQuiet);
  // The credentials are listed singly because QL_SVN_CREDENTIALS would also publish NoAuthCache,
  // which this type leaves out.
  QL_SVN_ARG(UserName, svoUsername);
  QL_SVN_PASSWORD();
  QL_SVN_FLAG(NonInteractive, svoNonInteractive);
  QL_SVN_FLAG(ForceLog, svoForceLog);
}
QL_SVN_TYPE_INFO(TQLSubversionDelete, "Subversion Delete")

const TSvnCommandShape kDeleteShape{svcDelete, {{soPath, true}}, {}, false, TSVNOptions{}};
// The empty option set and the false before it mean that a delete starts with nothing from the
// global options, not even quiet.
TQLSubversionDelete::TQLSubversionDelete() : TQLSubversionCommandAction(kDeleteShape) {}
// Logs the command line once the operands are in it; any earlier and the paths to be deleted would
// be missing from the log. The result is held back, so the line is logged even when an operand
// could not be added. MaskPassword must stay around the text.
bool TQLSubversionDelete::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  const bool result = TQLSubversionCommandAction::AddTrailingArguments(builder);
  LogInfo(MaskPassword(builder->GetAsLogString()));
  return result;
}
// Takes the place of the inherited check without calling it: an empty Path is the one thing that
// fails here.
bool TQLSubversionDelete::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!GetPath().empty()) return true;
  error->AddError(u"Path", u"A path to the file to delete must be specified", nullptr);
  return false;
}

// ---- Export ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionExport, TQLSubversionCommandAction) {
  using T = TQLSubversionExport;
  b.SerializeAs(u"action.svn.export");
  b.String(u"Source", &T::GetSource, &T::SetSource);
  b.String(u"Destination", &T::GetDestination, &T::SetDestination);
  QL_SVN_ARG(Revision, svoRevision);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_FLAG(NoRecurse, svoNonRecursive);
  QL_SVN_FLAG(Force, svoForce);
  QL_SVN_CREDENTIALS();
  QL_SVN_ARG(NativeEOL, svoNativeEol);
  QL_SVN_FLAG(IgnoreExternals, svoIgnoreExternals);
}
QL_SVN_TYPE_INFO(TQLSubversionExport, "Subversion Export")

const TSvnCommandShape kExportShape{
    svcExport, {{soSource, true}, {soDestination, false}}, {u"A  ", u"U  "}, true, TSVNOptions{svoUsername}};
// Among the shapes here, this one alone takes the user name from the global options. Destination
// may stay empty, as for a checkout.
TQLSubversionExport::TQLSubversionExport() : TQLSubversionCommandAction(kExportShape) {}

// ---- Import ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionImport, TQLSubversionCommandAction) {
  using T = TQLSubversionImport;
  b.SerializeAs(u"action.svn.import");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  b.String(u"Source", &T::GetSource, &T::SetSource);
  b.String(u"Destination", &T::GetDestination, &T::SetDestination);
  QL_SVN_ARG(Comment, svoMessage);
  QL_SVN_ARG(ArgsFile, svoFile);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_FLAG(NoRecurse, svoNonRecursive);
  QL_SVN_CREDENTIALS();
  QL_SVN_FLAG(ForceLog, svoForceLog);
  QL_SVN_ARG(EditorCommand, svoEditorCmd);
  QL_SVN_ARG(Encoding, svoEncoding);
  QL_SVN_FLAG(AutoProperties, svoAutoprops);
  QL_SVN_FLAG(NoAutoProperties, svoNoAutoprops);
}
QL_SVN_TYPE_INFO(TQLSubversionImport, "Subversion Import")

const TSvnCommandShape kImportShape{svcImport,
                                    {{soSource, false}, {soDestination, true}},
                                    {u"Adding "},
                                    true,
                                    TSVNOptions{svoFile, svoEditorCmd, svoEncoding, svoConfigDir}};
// Here the optional operand comes first. With Source empty svn gets only the destination URL and
// imports the current folder, so the starting folder then decides what is imported.
TQLSubversionImport::TQLSubversionImport() : TQLSubversionCommandAction(kImportShape) {}

// ---- MkDir ----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionMkDir, TQLSubversionCommandAction) {
  using T = TQLSubversionMkDir;
  b.SerializeAs(u"action.svn.mkdir");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  QL_SVN_ARG(Comment, svoMessage);
  QL_SVN_ARG(ArgsFile, svoFile);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_CREDENTIALS();
  QL_SVN_ARG(EditorCommand, svoEditorCmd);
  QL_SVN_ARG(Encoding, svoEncoding);
  QL_SVN_FLAG(ForceLog, svoForceLog);
  b.Bool(u"ServerSideDir", &T::GetServerSideDir, &T::SetServerSideDir);
}
QL_SVN_TYPE_INFO(TQLSubversionMkDir, "Subversion MkDir")

const TSvnCommandShape kMkDirShape{
    svcMkdir, {{soPath, true}}, {u"A "}, true, TSVNOptions{svoConfigDir, svoFile, svoEditorCmd, svoEncoding}};
// Path is split into arguments, so one run can create several directories, and each "A " line in
// the output counts as one.
TQLSubversionMkDir::TQLSubversionMkDir() : TQLSubversionCommandAction(kMkDirShape) {}

// ---- Revert ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionRevert, TQLSubversionCommandAction) {
  using T = TQLSubversionRevert;
  b.SerializeAs(u"action.svn.revert");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_ARG(Targets, svoTargets);
  QL_SVN_FLAG(Recursive, svoRecursive);
}
QL_SVN_TYPE_INFO(TQLSubversionRevert, "Subversion Revert")

const TSvnCommandShape kRevertShape{svcRevert, {{soPath, false}}, {u"Reverted "}, true, TSVNOptions{svoConfigDir}};
// Path is optional, so an action with only Targets set passes validation.
TQLSubversionRevert::TQLSubversionRevert() : TQLSubversionCommandAction(kRevertShape) {}

// ---- Switch ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionSwitch, TQLSubversionCommandAction) {
  using T = TQLSubversionSwitch;
  b.SerializeAs(u"action.svn.switch");
  QL_SVN_ARG(Revision, svoRevision);
  QL_SVN_FLAG(NoRecurse, svoNonRecursive);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_ARG(Diff3Command, svoDiff3Cmd);
  QL_SVN_CREDENTIALS();
  b.Bool(u"Relocate", &T::GetRelocate, &T::SetRelocate);
  b.String(u"Source", &T::GetSource, &T::SetSource);
  b.String(u"Destination", &T::GetDestination, &T::SetDestination);
  b.String(u"Path", &T::GetPath, &T::SetPath);
}
QL_SVN_TYPE_INFO(TQLSubversionSwitch, "Subversion Switch")

// Its operands depend on Relocate: the shape gives only the check of the destination.
const TSvnCommandShape kSwitchShape{
    svcSwitch, {{soDestination, true}}, {}, true, TSVNOptions{svoConfigDir, svoDiff3Cmd}};
// With no prefixes in the shape, a switch reports 0 processed files.
TQLSubversionSwitch::TQLSubversionSwitch() : TQLSubversionCommandAction(kSwitchShape) {}
// --relocate has to be added at this point, before GetCommandLine writes "--"; after it svn would
// take the word for an operand.
bool TQLSubversionSwitch::AddTrailingSwitches(const ICommandLineBuilderPtr& builder) {
  if (FRelocate) builder->AddArgument(u"--relocate", String(), TQuoted::qtDouble);
  return true;
}
// Replaces the table walk, since the operands vary. With Source old, Destination new and Path wc,
// the line ends in "--relocate -- old new wc" when Relocate is on and in "-- new wc" when it is
// off. Source is then left out even if it is set.
bool TQLSubversionSwitch::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  if (FRelocate && !AddSource(builder, true)) return false;
  return AddDestination(builder, true) && AddPath(builder, false);
}
// The inherited check covers Destination through the shape. Source is demanded only for a
// relocation, matching what AddTrailingArguments puts on the line.
bool TQLSubversionSwitch::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TQLSubversionCommandAction::Validate(error);
  if (FRelocate && GetSource().empty()) {
    error->AddError(u"Source", u"Source has not been set", nullptr);
    result = false;
  }
  return result;
}
// Relocate is a member of this class and not a TSVNOption, so its alias and help text are added by
// hand. The inherited call comes first and keeps the base's entries.
void TQLSubversionSwitch::GetPropertyAlias(TStringList& alias) {
  TQLSubversionCommandAction::GetPropertyAlias(alias);
  alias.Add(u"Relocate=Relocate");
}
void TQLSubversionSwitch::GetPropertyHelp(TStringList& desc) {
  TQLSubversionCommandAction::GetPropertyHelp(desc);
  desc.Add(u"Relocate=[--relocate] relocate repository for working copy via URL-rewriting");
}

// ---- Update ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionUpdate, TQLSubversionCommandAction) {
  using T = TQLSubversionUpdate;
  b.SerializeAs(u"action.svn.update");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  b.Bool(u"FailOnConflicts", &T::GetFailOnConflicts, &T::SetFailOnConflicts);
  QL_SVN_ARG(Revision, svoRevision);
  QL_SVN_FLAG(NoRecurse, svoNonRecursive);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_ARG(Diff3Command, svoDiff3Cmd);
  QL_SVN_CREDENTIALS();
  QL_SVN_FLAG(IgnoreExternals, svoIgnoreExternals);
  QL_SVN_FLAG(Force, svoForce);
}
QL_SVN_TYPE_INFO(TQLSubversionUpdate, "Subversion Update")

const TSvnCommandShape kUpdateShape{svcUpdate,
                                    {{soPath, false}},
                                    {u"Restored ", u"A ", u"D ", u"U ", u"C ", u"G "},
                                    true,
                                    TSVNOptions{svoConfigDir, svoDiff3Cmd}};
// The single blank after each letter keeps the closing "Updated to revision 5." from matching "U
// ". Conflicted files count as processed too.
TQLSubversionUpdate::TQLSubversionUpdate() : TQLSubversionCommandAction(kUpdateShape) {}
// svn can end with exit code 0 although files are in conflict, so success is checked again against
// the kept output when FailOnConflicts is set. A run that the base already judged failed returns
// at once. The check can see only those item lines that svn printed.
bool TQLSubversionUpdate::InterpretResult(uint32_t exitCode) {
  bool result = TQLSubversionCommandAction::InterpretResult(exitCode);
  if (!result || !FFailOnConflicts) return result;
  const TStringList& lines = StdOutLines();
  for (int i = 0; i < lines.Count(); ++i) {
    // Two blanks are asked for here, against one in the counted prefix, so the letter must stand
    // alone in the status columns.
    if (!StartsStr(u"C  ", lines[i])) continue;
    // For "C    src/a.c", substr(3) leaves "  src/a.c" and Trim gives "src/a.c". The prefix test
    // above guarantees the three characters. The loop goes on, so each conflict gets its own
    // error.
    LogError(Format(u"Conflicting updates in \"%s\"", Trim(StringView(lines[i]).substr(3))));
    result = false;
  }
  return result;
}

// ---- Generic --------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionGeneric, TQLSubversionBaseAction) {
  using T = TQLSubversionGeneric;
  b.SerializeAs(u"action.svn.generic");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  b.String(u"SubVersionCommand", &T::GetSubVersionCommand, &T::SetSubVersionCommand);
  b.String(u"CommandLine", &T::GetCommandLineParameters, &T::SetCommandLineParameters);
  QL_SVN_ARG(UserName, svoUsername);
  QL_SVN_PASSWORD();
  b.Bool(u"ReportSuccess", &T::GetReportSuccess, &T::SetReportSuccess);
}
QL_SVN_TYPE_INFO(TQLSubversionGeneric, "Subversion Generic")

TQLSubversionGeneric::TQLSubversionGeneric() = default;

// Builds the line without the base's version or a shape: sub-command, password, user name, typed
// parameters, "--", Path. A failed expansion only clears result and the later parts are still
// tried, so one run can bring up several problems.
bool TQLSubversionGeneric::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The last argument makes the text required, unlike in the expansions below. The expanded form
  // is kept in a member, while the typed form stays unchanged for the messages.
  bool result = TryExpandExpression(u"Subversion Command", FSubVersionCommand, FExpandedCommand, true);
  if (result) builder->AddArgument(FExpandedCommand, String(), TQuoted::qtNone);
  String password, user;
  if (TryExpandExpression(u"Password", GetArgumentOption(svoPassword), password, false)) {
    if (!password.empty() && !AddPassword(builder, password)) result = false;
  } else {
    result = false;
  }
  if (TryExpandExpression(u"User Name", GetArgumentOption(svoUsername), user, false)) {
    // Quoted when it must be: a user name stays one argument.
    if (!user.empty()) builder->AddArgument(u"--username", user, TQuoted::qtAutoDouble);
  } else {
    result = false;
  }
  // The typed parameters are the user's own switches and operands, after the credentials; Path
  // goes after "--" (the user's own, when the parameters hold one).
  String parameters;
  bool ended = false;
  if (TryExpandExpression(u"Command line parameters", FCommandLine, parameters, false)) {
    // Added without quotes because the text may hold several arguments: "-r 5 --force" in quotes
    // would reach svn as one.
    if (!parameters.empty()) builder->AddArgument(parameters, String(), TQuoted::qtNone);
    // Whole words are compared, so "--force" does not count as the end marker, while "--force --
    // a.c" sets ended.
    for (const String& word : SplitCommandLine(parameters))
      if (word == kEndOfOptions) ended = true;
  } else {
    result = false;
  }
  // A second "--" would be read as an operand, so it is added only if the parameters hold none.
  // Path follows in both cases and may be empty.
  if (!ended) AddEndOfOptions(builder);
  AddPath(builder, false);
  return result;
}

void TQLSubversionGeneric::OnSuccess(int exitCode) {
  if (!FReportSuccess) return;
  (void)exitCode;
  // Names the sub-command as it was typed, so an expression appears unexpanded in the message.
  LogSuccess(u"Subversion " + FSubVersionCommand + u" successful.");
}

// Only the sub-command is checked, in place of the inherited checks. A text that expands to
// nothing is caught later, in GetCommandLine.
bool TQLSubversionGeneric::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FSubVersionCommand.empty()) return true;
  error->AddError(u"SubVersion Command", u"SubVersion command has not been set", nullptr);
  return false;
}

}  // namespace ql::svnpack
