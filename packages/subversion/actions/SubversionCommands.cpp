// The Subversion command actions and the generic action.
#include "packages/subversion/actions/SubversionCommands.h"

#include "base/Format.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/utils/SubversionUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql::svnpack {

QL_DEFINE_CLASS(TQLSubversionCommandAction, TQLSubversionBaseAction) {}

TQLSubversionCommandAction::TQLSubversionCommandAction(TSVNCommand command) { FCommand = command; }

bool TQLSubversionCommandAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  if (!TQLSubversionBaseAction::GetCommandLine(builder) || !AddTrailingSwitches(builder)) return false;
  AddEndOfOptions(builder);
  return AddTrailingArguments(builder);
}

void TQLSubversionCommandAction::DefaultQuietFromGlobal() {
  IQLSubversionOptionsPtr global = SubversionOptions();
  SetFlagOption(svoQuiet, global && global->GetQuiet());
}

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
    default: return;
  }
  SetArgumentOption(option, value);
}

// ---- Add ------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionAdd, TQLSubversionCommandAction) {
  using T = TQLSubversionAdd;
  b.SerializeAs(u"action.svn.add");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  QL_SVN_FLAG(Quiet, svoQuiet);
  QL_SVN_FLAG(NoRecurse, svoNonRecursive);
  QL_SVN_FLAG(Force, svoForce);
  QL_SVN_FLAG(AutoProperties, svoAutoprops);
  QL_SVN_FLAG(NoAutoProperties, svoNoAutoprops);
  QL_SVN_ARG(Targets, svoTargets);
}
QL_SVN_TYPE_INFO(TQLSubversionAdd, "Subversion Add")

TQLSubversionAdd::TQLSubversionAdd() : TQLSubversionCommandAction(svcAdd) {
  SetFlagOption(svoQuiet, false);
  SetFlagOption(svoNonRecursive, false);
  DefaultArgumentFromGlobal(svoConfigDir);
}
bool TQLSubversionAdd::AddTrailingArguments(const ICommandLineBuilderPtr& builder) { return AddPath(builder, true); }
int TQLSubversionAdd::ProcessedFileCount() { return CountLinesWithPrefix({u"A  "}); }
bool TQLSubversionAdd::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = ValidateBase(error, true);
  if (GetPath().empty()) {
    error->AddError(u"Path", u"Path has not been set", nullptr);
    result = false;
  }
  return result;
}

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

TQLSubversionCheckout::TQLSubversionCheckout() : TQLSubversionCommandAction(svcCheckout) {
  DefaultQuietFromGlobal();
  SetFlagOption(svoNonRecursive, false);
  DefaultArgumentFromGlobal(svoDiff3Cmd);
  DefaultArgumentFromGlobal(svoConfigDir);
}
bool TQLSubversionCheckout::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  return AddSource(builder, true) && AddDestination(builder, false);
}
int TQLSubversionCheckout::ProcessedFileCount() { return CountLinesWithPrefix({u"A  ", u"U  "}); }

namespace {
bool RequireSource(TQLSubversionBaseAction& action, const std::shared_ptr<IQLActionValidationError>& error) {
  if (!action.GetSource().empty()) return true;
  error->AddError(u"Source", u"Source has not been set", nullptr);
  return false;
}
bool RequireDestination(TQLSubversionBaseAction& action, const std::shared_ptr<IQLActionValidationError>& error) {
  if (!action.GetDestination().empty()) return true;
  error->AddError(u"Destination", u"Destination has not been set", nullptr);
  return false;
}
}  // namespace

bool TQLSubversionCheckout::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  const bool base = ValidateBase(error, true);
  return RequireSource(*this, error) && base;
}

// ---- Cleanup --------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSubversionCleanup, TQLSubversionCommandAction) {
  using T = TQLSubversionCleanup;
  b.SerializeAs(u"action.svn.cleanup");
  b.String(u"Path", &T::GetPath, &T::SetPath);
  b.Bool(u"OverrideRepository", &T::GetOverrideRepository, &T::SetOverrideRepository);
  QL_SVN_ARG(Diff3Command, svoDiff3Cmd);
}
QL_SVN_TYPE_INFO(TQLSubversionCleanup, "Subversion Cleanup")

TQLSubversionCleanup::TQLSubversionCleanup() : TQLSubversionCommandAction(svcCleanup) {
  DefaultArgumentFromGlobal(svoConfigDir);
}
bool TQLSubversionCleanup::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  return AddPath(builder, false);
}
int TQLSubversionCleanup::ProcessedFileCount() { return 0; }
bool TQLSubversionCleanup::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  return ValidateBase(error, true);
}
String TQLSubversionCleanup::GetRepositoryURL() const {
  IQLSubversionOptionsPtr global = SubversionOptions();
  if (!global) return String();
  String result;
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

TQLSubversionCommit::TQLSubversionCommit() : TQLSubversionCommandAction(svcCommit) {
  DefaultQuietFromGlobal();
  SetFlagOption(svoNonRecursive, false);
  for (TSVNOption o : {svoFile, svoEncoding, svoConfigDir}) DefaultArgumentFromGlobal(o);
}
bool TQLSubversionCommit::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  return AddPath(builder, false);
}
int TQLSubversionCommit::ProcessedFileCount() {
  return CountLinesWithPrefix({u"Replacing ", u"Sending ", u"Deleting "});
}
bool TQLSubversionCommit::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  return ValidateBase(error, true);
}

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
  b.Bool(u"ServerSideCopy", &T::GetServerSideCopy, &T::SetServerSideCopy);
}
QL_SVN_TYPE_INFO(TQLSubversionCopy, "Subversion Copy")

TQLSubversionCopy::TQLSubversionCopy() : TQLSubversionCommandAction(svcCopy) {
  DefaultQuietFromGlobal();
  for (TSVNOption o : {svoFile, svoEncoding, svoEditorCmd, svoConfigDir}) DefaultArgumentFromGlobal(o);
}
bool TQLSubversionCopy::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  return AddSource(builder, true) && AddDestination(builder, true);
}
int TQLSubversionCopy::ProcessedFileCount() { return CountLinesWithPrefix({u"A  "}); }
bool TQLSubversionCopy::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  // The location, the ends and, unless the copy is done in the repository, the work folder.
  bool result = ValidateBase(error, false);
  result = RequireSource(*this, error) && result;
  result = RequireDestination(*this, error) && result;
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
  QL_SVN_ARG(UserName, svoUsername);
  QL_SVN_PASSWORD();
  QL_SVN_FLAG(NonInteractive, svoNonInteractive);
  QL_SVN_FLAG(ForceLog, svoForceLog);
}
QL_SVN_TYPE_INFO(TQLSubversionDelete, "Subversion Delete")

TQLSubversionDelete::TQLSubversionDelete() : TQLSubversionCommandAction(svcDelete) {}
bool TQLSubversionDelete::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  const bool result = AddPath(builder, true);
  LogInfo(MaskPassword(builder->GetAsLogString()));
  return result;
}
int TQLSubversionDelete::ProcessedFileCount() { return 0; }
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

TQLSubversionExport::TQLSubversionExport() : TQLSubversionCommandAction(svcExport) {
  DefaultQuietFromGlobal();
  DefaultArgumentFromGlobal(svoUsername);
}
bool TQLSubversionExport::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  return AddSource(builder, true) && AddDestination(builder, false);
}
int TQLSubversionExport::ProcessedFileCount() { return CountLinesWithPrefix({u"A  ", u"U  "}); }
bool TQLSubversionExport::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  const bool base = ValidateBase(error, true);
  return RequireSource(*this, error) && base;
}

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

TQLSubversionImport::TQLSubversionImport() : TQLSubversionCommandAction(svcImport) {
  DefaultQuietFromGlobal();
  for (TSVNOption o : {svoFile, svoEditorCmd, svoEncoding, svoConfigDir}) DefaultArgumentFromGlobal(o);
}
bool TQLSubversionImport::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  return AddSource(builder, false) && AddDestination(builder, true);
}
int TQLSubversionImport::ProcessedFileCount() { return CountLinesWithPrefix({u"Adding "}); }
bool TQLSubversionImport::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  const bool base = ValidateBase(error, true);
  return RequireDestination(*this, error) && base;
}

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

TQLSubversionMkDir::TQLSubversionMkDir() : TQLSubversionCommandAction(svcMkdir) {
  DefaultQuietFromGlobal();
  for (TSVNOption o : {svoConfigDir, svoFile, svoEditorCmd, svoEncoding}) DefaultArgumentFromGlobal(o);
}
bool TQLSubversionMkDir::AddTrailingArguments(const ICommandLineBuilderPtr& builder) { return AddPath(builder, true); }
int TQLSubversionMkDir::ProcessedFileCount() { return CountLinesWithPrefix({u"A "}); }
bool TQLSubversionMkDir::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = ValidateBase(error, !FServerSideDir);
  if (GetPath().empty()) {
    error->AddError(u"Path", u"Path has not been set", nullptr);
    result = false;
  }
  return result;
}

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

TQLSubversionRevert::TQLSubversionRevert() : TQLSubversionCommandAction(svcRevert) {
  DefaultQuietFromGlobal();
  DefaultArgumentFromGlobal(svoConfigDir);
}
bool TQLSubversionRevert::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  return AddPath(builder, false);
}
int TQLSubversionRevert::ProcessedFileCount() { return CountLinesWithPrefix({u"Reverted "}); }
bool TQLSubversionRevert::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  return ValidateBase(error, true);
}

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

TQLSubversionSwitch::TQLSubversionSwitch() : TQLSubversionCommandAction(svcSwitch) {
  DefaultArgumentFromGlobal(svoConfigDir);
  DefaultQuietFromGlobal();
  SetFlagOption(svoNonRecursive, false);
  DefaultArgumentFromGlobal(svoDiff3Cmd);
}
bool TQLSubversionSwitch::AddTrailingSwitches(const ICommandLineBuilderPtr& builder) {
  if (FRelocate) builder->AddArgument(u"--relocate", String(), TQuoted::qtDouble);
  return true;
}
bool TQLSubversionSwitch::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  if (FRelocate && !AddSource(builder, true)) return false;
  return AddDestination(builder, true) && AddPath(builder, false);
}
int TQLSubversionSwitch::ProcessedFileCount() { return 0; }
bool TQLSubversionSwitch::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = ValidateBase(error, true);
  result = RequireDestination(*this, error) && result;
  if (FRelocate) result = RequireSource(*this, error) && result;
  return result;
}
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

TQLSubversionUpdate::TQLSubversionUpdate() : TQLSubversionCommandAction(svcUpdate) {
  DefaultArgumentFromGlobal(svoConfigDir);
  DefaultQuietFromGlobal();
  SetFlagOption(svoNonRecursive, false);
  DefaultArgumentFromGlobal(svoDiff3Cmd);
}
bool TQLSubversionUpdate::AddTrailingArguments(const ICommandLineBuilderPtr& builder) {
  return AddPath(builder, false);
}
int TQLSubversionUpdate::ProcessedFileCount() {
  return CountLinesWithPrefix({u"Restored ", u"A ", u"D ", u"U ", u"C ", u"G "});
}
bool TQLSubversionUpdate::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  return ValidateBase(error, true);
}
bool TQLSubversionUpdate::InterpretResult(uint32_t exitCode) {
  bool result = TQLSubversionCommandAction::InterpretResult(exitCode);
  if (!result || !FFailOnConflicts) return result;
  const TStringList& lines = StdOutLines();
  for (int i = 0; i < lines.Count(); ++i) {
    if (!StartsStr(u"C  ", lines[i])) continue;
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

bool TQLSubversionGeneric::GetCommandLine(const ICommandLineBuilderPtr& builder) {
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
    if (!parameters.empty()) builder->AddArgument(parameters, String(), TQuoted::qtNone);
    for (const String& word : SplitCommandLine(parameters))
      if (word == kEndOfOptions) ended = true;
  } else {
    result = false;
  }
  if (!ended) AddEndOfOptions(builder);
  AddPath(builder, false);
  return result;
}

void TQLSubversionGeneric::OnSuccess(int exitCode) {
  if (!FReportSuccess) return;
  (void)exitCode;
  LogSuccess(u"Subversion " + FSubVersionCommand + u" successful.");
}

bool TQLSubversionGeneric::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (!FSubVersionCommand.empty()) return true;
  error->AddError(u"SubVersion Command", u"SubVersion command has not been set", nullptr);
  return false;
}

}  // namespace ql::svnpack
