// The Subversion base action.
#include "packages/subversion/actions/SubversionBase.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "base/Format.h"
#include "core/appservices/options/SettingHint.h"
#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/utils/SubversionUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql::svnpack {

QL_DEFINE_CLASS(TQLSubversionBaseAction, TQLExecuteAbstractAction) {
  using T = TQLSubversionBaseAction;
  QL_SVN_ARG(ConfigDir, svoConfigDir);
  b.String(u"WorkFolder", &T::GetWorkFolder, &T::SetWorkFolder);
  b.String(u"ExtraCommandLineArgs", &T::GetExtraCommandLineArgs, &T::SetExtraCommandLineArgs);
  b.Bool(u"UseAbsolutePaths", &T::GetUseAbsolutePaths, &T::SetUseAbsolutePaths);
}

// Copies the global defaults once, so a later change of these options does not reach an existing
// action. The user name and password are not copied here: AddBaseCommandLine looks them up at each
// build. Both flags are set whatever the sub-command is, since switches it does not take are
// filtered out there.
TQLSubversionBaseAction::TQLSubversionBaseAction() : FOptions(CreateSVNOptions()) {
  FOptions->SetFlag(svoNonInteractive, true);
  FOptions->SetFlag(svoForceLog, true);
  if (IQLSubversionOptionsPtr global = SubversionOptions()) {
    FOptions->SetArgument(svoConfigDir, global->GetConfigDir());
    FWorkFolder = global->GetDefaultWorkFolder();
    FSource = global->GetDefaultRepository();
    FOptions->SetArgument(svoFile, global->GetArgsFile());
  }
  FWaitForCompletion = true;
  FHideWindow = true;
  FCaptureOutput = true;
  FRedirectStdErr = true;
}

// With a location set, the result is the joined path, and nothing here checks that the file
// exists: "/opt/svn" and "svn" give "/opt/svn/svn". Without one, the search path decides. Callers
// take an empty result as "no client", which can therefore only come from the search.
String TQLSubversionBaseAction::ResolveClient(const String& location, const String& command) {
  if (!location.empty()) {
    String path = location;
    if (path.back() != u'/' && path.back() != u'\\') path += u'/';
    return path + command;
  }
  return FindProgramOnPath(command);
}

// The base class builds the command line during its Execute, and AddPassword opens the password
// feed on the way. The feed must stay open until the client has finished, so it is closed only
// afterwards. FInputFile is cleared on both sides so that no run picks up the input of another.
bool TQLSubversionBaseAction::Execute() {
  FInputFile.clear();
  const bool result = TQLExecuteAbstractAction::Execute();
  FPasswordFeed.Close();
  FInputFile.clear();
  return result;
}

// Prepares what the later hooks read: the debug flag and the expanded work folder. The folder is
// cleared first because GetStartingDir keeps a value it finds there, which would otherwise be that
// of the previous run.
bool TQLSubversionBaseAction::BeforeGetCommandLine() {
  if (!TQLExecuteAbstractAction::BeforeGetCommandLine()) return false;
  IQLSubversionOptionsPtr global = SubversionOptions();
  FDebugLogging = global && global->GetSubversionDebugLogging();
  FExpandedWorkFolder.clear();
  if (GetExecutable().empty()) {
    OnExeNotFound(GetCommand());
    return false;
  }
  return TryExpandExpression(u"WorkFolder", FWorkFolder, FExpandedWorkFolder, false);
}

// Hands the password over on standard input, so that it does not appear among the arguments. The
// switch is added only after the feed has opened; otherwise svn would be told to read a password
// that isn't there. On failure the false result ends the build.
bool TQLSubversionBaseAction::AddPassword(const ICommandLineBuilderPtr& builder, const String& password) {
  try {
    FPasswordFeed.Open(password);
  } catch (const Exception& e) {
    LogError(e.Message());
    return false;
  }
  FInputFile = FPasswordFeed.InputFile();
  builder->AddArgument(kPasswordFromStdIn, String(), TQuoted::qtNone);
  return true;
}

// Adds the sub-command, then its switches in the order of TSVNOption, not the order in which they
// were set, then the extra arguments. svnOptions is indexed by the enum and svnCommands by
// FCommand, so the rows of both tables must stay in step with their enums.
bool TQLSubversionBaseAction::AddBaseCommandLine(const ICommandLineBuilderPtr& builder) {
  builder->AddArgument(GetCommandText(), String(), TQuoted::qtDouble);
  IQLSubversionOptionsPtr global = SubversionOptions();
  const TSVNOptions accepted = svnCommands[FCommand].Options;
  for (int i = 0; i < kSVNOptionCount; ++i) {
    const auto option = static_cast<TSVNOption>(i);
    // An option may be set without the sub-command knowing it, such as the flags from the
    // constructor. Passing it on would make svn reject the call.
    if (!accepted.Contains(option)) continue;
    const TSVNOptionProperties& row = svnOptions[option];
    if (row.Kind == svkFlag) {
      if (FOptions->GetFlag(option)) builder->AddArgument(row.Text, String(), TQuoted::qtDouble);
      continue;
    }
    String value;
    // A failed expansion does not end the build at this point: credentials fall back to the global
    // defaults, and other options are left out.
    const bool expanded = TryExpandExpression(row.QLProperty, FOptions->GetArgument(option), value, false);
    if (option == svoPassword || option == svoUsername) {
      // With the default user "ann", an action that says "bob" gets "bob" and one with an empty
      // value gets "ann". If both are empty, the switch is left out.
      if (!expanded || value.empty())
        value = global ? (option == svoPassword ? global->GetDefPassword() : global->GetDefUser()) : String();
      if (value.empty()) continue;
      if (option == svoPassword) {
        if (!AddPassword(builder, value)) return false;
      } else {
        builder->AddArgument(row.Text, value, TQuoted::qtAutoDouble);
      }
      continue;
    }
    if (!expanded || value.empty()) continue;
    // Trimmed before the check, because QLIsSvnRevision refuses surrounding blanks: " 1" would
    // fail although "1" is fine.
    if (option == svoRevision) value = Trim(value);
    if (option == svoRevision && !QLIsSvnRevision(value)) {
      LogError(
          Format(u"Error: Revision (%s) is not a revision: a number, HEAD, BASE, COMMITTED, PREV, a {date}, "
                 u"or two of these joined by \":\"",
                 value));
      return false;
    }
    // Checked before the client starts, so that the log can name the property that holds the wrong
    // path.
    if (row.Flags.Contains(svfIsFileName)) {
      TFileStatus status;
      if (!CurrentFileSystem().Stat(ToUtf8(value), status)) {
        LogError(Format(u"Error: %s file (%s) does not exist", String(row.QLProperty), value));
        return false;
      }
    }
    builder->AddArgument(row.Text, value, TQuoted::qtAutoDouble);
  }
  // Unlike the options above, extra arguments that can't be expanded do end the build. They go in
  // unquoted, so "--depth infinity" becomes two arguments, and any quoting is up to the user.
  String extra;
  if (!TryExpandExpression(u"ExtraCommandLineArgs", FExtraCommandLineArgs, extra, false)) return false;
  if (!extra.empty()) builder->AddArgument(String(), extra, TQuoted::qtNone);
  return true;
}

// Belongs after the last switch and before the first path or URL: behind it svn reads "-R" as a
// name. A switch added later would be taken as an operand too.
void TQLSubversionBaseAction::AddEndOfOptions(const ICommandLineBuilderPtr& builder) {
  builder->AddArgument(kEndOfOptions, String(), TQuoted::qtNone);
}

// Yields the sub-command and switches; the end-of-options mark and the operands are left for
// derived actions to append.
bool TQLSubversionBaseAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLExecuteAbstractAction::GetCommandLine(builder)) return false;
  return AddBaseCommandLine(builder);
}

// Splits the text into separate operands and quotes each where needed, so a "b c" in quotes next
// to a plain name gives two arguments. Empty pieces are skipped, since an empty argument would
// reach svn as a path. Text that can't be split is logged and ends the build.
bool TQLSubversionBaseAction::AddMultiple(const ICommandLineBuilderPtr& builder, const String& text) {
  try {
    FPathSplitter.SetTokenString(text);
  } catch (const EXPToken& e) {
    LogError(e.Message());
    return false;
  }
  for (int i = 0; i < FPathSplitter.Count(); ++i)
    if (!FPathSplitter[i].empty()) builder->AddArgument(String(), FPathSplitter[i], TQuoted::qtAutoDouble);
  return true;
}

// An empty value is an error when required is true and adds nothing when it is false. The result
// true therefore does not mean that an operand was added.
bool TQLSubversionBaseAction::AddExpanded(const ICommandLineBuilderPtr& builder, const Char* caption,
                                          const String& value, bool required) {
  String expanded;
  if (!TryExpandExpression(caption, value, expanded, required)) return false;
  if (expanded.empty()) return true;
  return AddMultiple(builder, expanded);
}

bool TQLSubversionBaseAction::AddPath(const ICommandLineBuilderPtr& builder, bool required) {
  return AddExpanded(builder, u"Path", FPath, required);
}

bool TQLSubversionBaseAction::AddSource(const ICommandLineBuilderPtr& builder, bool required) {
  return AddExpanded(builder, u"Source", FSource, required);
}

bool TQLSubversionBaseAction::AddDestination(const ICommandLineBuilderPtr& builder, bool required) {
  return AddExpanded(builder, u"Destination", FDestination, required);
}

String TQLSubversionBaseAction::GetExecutable() {
  IQLSubversionOptionsPtr global = SubversionOptions();
  return ResolveClient(global ? global->GetSubversionLocation() : String(), GetCommand());
}

// Falls back to the base class when no work folder is set and keeps the answer in
// FExpandedWorkFolder, where BeforeExecute reads it for the log and for absolute paths.
String TQLSubversionBaseAction::GetStartingDir(const String& executable) {
  if (FExpandedWorkFolder.empty()) FExpandedWorkFolder = TQLExecuteAbstractAction::GetStartingDir(executable);
  return FExpandedWorkFolder;
}

void TQLSubversionBaseAction::BeforeExecute(const ICommandLineBuilderPtr& builder) {
  TQLExecuteAbstractAction::BeforeExecute(builder);
  // Drops the output of an earlier run, as the same action object can be executed again.
  FStdOut.Clear();
  FStdErr.Clear();
  if (FDebugLogging) {
    LogInfo(u"SVN Work Folder = " + FExpandedWorkFolder);
    LogInfo(u"SVN Command = " + GetExecutable() + u" " + MaskPassword(builder->GetAsLogString()));
  }
  if (FOptions->GetFlag(svoDryRun))
    LogInfo(u"SVN --dry-run enabled. Command will have no effect on disk files or repository");
  // The command line is complete by now, so the work folder becomes its last argument, behind any
  // operands.
  if (FUseAbsolutePaths) {
    LogInfo(u"SVN Using Absolute Paths to work around path length limitation");
    builder->AddArgument(String(), FExpandedWorkFolder, TQuoted::qtAutoDouble);
  }
}

void TQLSubversionBaseAction::OnStdOutData(IProcess& process, const String& data) {
  TQLExecuteAbstractAction::OnStdOutData(process, data);
  // A batch is whole lines joined by line breaks.
  ForEachLine(data, [this](StringView part) {
    // Trimming also removes leading blanks, so column positions are lost in FStdOut; code that
    // reads columns has to work on the data itself.
    const String line = Trim(part);
    if (!line.empty()) FStdOut.Add(line);
  });
}

void TQLSubversionBaseAction::OnStdErrData(IProcess& process, const String& data) {
  TQLExecuteAbstractAction::OnStdErrData(process, data);
  FStdErr.Add(data);
}

namespace {

// "<prefix><letter><six digits>:", the form of the client's numbered messages.
bool HasSvnCode(StringView line, StringView prefix, Char letter) {
  if (line.substr(0, prefix.size()) != prefix) return false;
  line.remove_prefix(prefix.size());
  // Eight characters are the letter, six digits and the colon, as in "E155007:". The length test
  // must come first, because line[7] is read right after it.
  if (line.size() < 8 || line[0] != letter || line[7] != u':') return false;
  return std::all_of(line.begin() + 1, line.begin() + 7, [](Char c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// A warning can't be taken for an error: after "svn: " it goes on with "warning", not with "E".
// Lines without a code, even those starting with "svn: ", count as information.
TStatusTag TQLSubversionBaseAction::RecogniseOutputLine(StringView line) {
  if (HasSvnCode(line, u"svn: ", u'E')) return TStatusTag::Error;
  if (HasSvnCode(line, u"svn: warning: ", u'W')) return TStatusTag::Warning;
  return TStatusTag::Information;
}

// The count is only reported and does not change the result, so it is logged for a failed run too.
// A count of 0 logs nothing.
bool TQLSubversionBaseAction::InterpretResult(uint32_t exitCode) {
  const bool result = TQLExecuteAbstractAction::InterpretResult(exitCode);
  const int n = ProcessedFileCount();
  if (n == 1)
    LogSuccess(u"1 file processed");
  else if (n > 1)
    LogSuccess(IntToStr(n) + u" files processed");
  return result;
}

void TQLSubversionBaseAction::OnSuccess(int) { LogSuccess(u"Subversion " + GetCommandText() + u" successful"); }

// In debug mode BeforeExecute has already logged the command line, so the return code is enough.
// Otherwise the command is added here, masked because it may hold a password in the extra
// arguments.
void TQLSubversionBaseAction::OnFailure(int exitCode) {
  if (FDebugLogging) {
    LogError(u"Svn.exe failed with return code " + IntToStr(exitCode));
    return;
  }
  LogError(u"Subversion " + GetCommandText() + u" failed with return code " + IntToStr(exitCode));
  LogInfo(u"Command line was : " + GetCommand() + u" " + MaskPassword(LastCommandLine()));
}

void TQLSubversionBaseAction::OnExeNotFound(const String& executable) {
  LogError(u"Error executing " + executable + u" - file does not exist!");
  LogError(WithOptionSettingHint<TSubversionOptions>(
      u"Please make sure you have Subversion installed, and that the Subversion binaries path is configured "
      u"correctly under Tools | Options | Version Control Systems",
      u"SubversionPath (the folder of svn; empty: svn is looked for on PATH)"));
}

String TQLSubversionBaseAction::GetParametersStrToLog(const ICommandLineBuilderPtr& builder) {
  return MaskPassword(builder->GetAsString());
}

void TQLSubversionBaseAction::GetHiddenProperties(TStringList& props) {
  TQLExecuteAbstractAction::GetHiddenProperties(props);
  for (const Char* name : {u"RevisionType", u"OverrideRepository", u"PromptForComment", u"Cookie"}) props.Add(name);
}

void TQLSubversionBaseAction::GetPropertyAlias(TStringList& alias) {
  TQLExecuteAbstractAction::GetPropertyAlias(alias);
  alias.Add(u"[Subversion]");
  // Built from svnOptions, as is the help below, so a new row there appears in both lists without
  // a change here.
  for (const TSVNOptionProperties& row : svnOptions) alias.Add(String(row.QLProperty) + u"=" + row.QLProperty);
  for (const Char* line : {u"Path=Path", u"Source=Source", u"Destination=Destination", u"WorkFolder=WorkFolder"})
    alias.Add(line);
}

void TQLSubversionBaseAction::GetPropertyHelp(TStringList& desc) {
  TQLExecuteAbstractAction::GetPropertyHelp(desc);
  for (const TSVNOptionProperties& row : svnOptions)
    desc.Add(Format(u"%s=[%s] %s", String(row.QLProperty), String(row.Text), String(row.QLPropertyHelp)));
  for (const Char* line : {u"Path=Starting folder for action (relative to WorkFolder)",
                           u"Source=URL or path to be used as the source for the action",
                           u"Destination=URL or path to be used as the destination for the action",
                           u"WorkFolder=Current directory when action is executed"})
    desc.Add(line);
}

// Goes through all checks instead of stopping at the first failure, so the user sees every problem
// at once. With checkWorkFolder false, an action that can do without a work folder skips that
// check.
bool TQLSubversionBaseAction::ValidateBase(const std::shared_ptr<IQLActionValidationError>& error,
                                           bool checkWorkFolder) {
  bool result = true;
  // The search path stands in for an unset location.
  if (GetExecutable().empty()) {
    error->AddError(u"Subversion Location",
                    WithOptionSettingHint<TSubversionOptions>(
                        u"Subversion location has not been set, please check location in Tools->Options",
                        u"SubversionPath (the folder of svn; empty: svn is looked for on PATH)"),
                    nullptr);
    result = false;
  }
  if (checkWorkFolder && FWorkFolder.empty()) {
    error->AddError(u"Work Folder", u"Work Folder has not been set", nullptr);
    result = false;
  }
  // A value with a variable in it is checked once expanded, before the client starts.
  const String revision = Trim(FOptions->GetArgument(svoRevision));
  // Applies only if the sub-command takes a revision, and an empty one is fine. AddBaseCommandLine
  // repeats the check on the expanded value.
  if (svnCommands[FCommand].Options.Contains(svoRevision) && !revision.empty() && !QLStringContainsVariable(revision) &&
      !QLIsSvnRevision(revision)) {
    error->AddError(u"Revision", Format(u"Revision (%s) is not a revision", revision), nullptr);
    result = false;
  }
  return result;
}

bool TQLSubversionBaseAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  return ValidateBase(error, true);
}

}  // namespace ql::svnpack
