// The manifest tool action.
#include "packages/dotnet/sdktools/Mage.h"

#include "core/foundation/Path.h"
#include "core/interfaces/Validation.h"
#include "platform/rtl/Classes.h"

namespace ql::dotnetpack {

// Each row ties a property name to a getter and setter pair. The page models bind their controls
// by these same names, so a name changed here must change there too.
QL_DEFINE_CLASS(TQLMageAction, TQLDotNetAction) {
  using T = TQLMageAction;
  b.SerializeAs(u"action.dotnet.mage");
  b.String(u"ProjectPath", &T::GetProjectPath, &T::SetProjectPath);
  b.String(u"ProjectName", &T::GetProjectName, &T::SetProjectName);
  b.String(u"ApplicationFilesPath", &T::GetApplicationFilesPath, &T::SetApplicationFilesPath);
  b.String(u"Version", &T::GetVersion, &T::SetVersion);
  // This default and the one for ManifestType repeat the initial values of the fields in the
  // class; keep each pair equal.
  b.Bool(u"InstallLocal", &T::GetInstallLocal, &T::SetInstallLocal).Default(true);
  b.Enum<TQLDotNetManifestMode>(u"ManifestType", &T::GetManifestType, &T::SetManifestType).Default(mmApplication);
  b.String(u"Certificate", &T::GetCertificate, &T::SetCertificate);
  b.String(u"CertPassword", &T::GetCertPassword, &T::SetCertPassword).Encrypted();
  b.Bool(u"SignManifest", &T::GetSignManifest, &T::SetSignManifest).Default(false);
  b.String(u"ProviderUrl", &T::GetProviderUrl, &T::SetProviderUrl);
  b.String(u"AppManifestPath", &T::GetAppManifestPath, &T::SetAppManifestPath);
  b.String(u"AppToFile", &T::GetAppToFile, &T::SetAppToFile);
  b.String(u"DeployToFile", &T::GetDeployToFile, &T::SetDeployToFile);
  b.String(u"UpdateTarget", &T::GetUpdateTarget, &T::SetUpdateTarget);
  b.String(u"TargetProcessor", &T::GetTargetProcessor, &T::SetTargetProcessor);
  b.String(u"TrustLevel", &T::GetTrustLevel, &T::SetTrustLevel);
}

const TQLActionTypeInfo& TQLMageAction::StaticActionTypeInfo() {
  // The static is built on the first call and lives until the program ends, so the returned
  // reference stays valid.
  static const TQLActionTypeInfo info{u"Manifest Generation and Editing Tool [MAGE]", u"", false};
  return info;
}

// The whole output is read once the tool has ended, as the complaint may stand on any line.
TQLMageAction::TQLMageAction() {
  InitDefaultVersion();
  FCaptureOutput = true;
  FLiveCapture = false;
}

// The project name is shown as entered, so an expression in it appears unexpanded.
String TQLMageAction::GetFormattedDescription() const {
  return ActionTypeInfo().ActionName + u" [ " + FProjectName + u" ]";
}

// No rule returns early, so one pass reports all the broken settings, and a failure from the base
// check is kept in the result.
bool TQLMageAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TQLDotNetAction::Validate(error);
  auto rule = [&](bool broken, const Char* name, const Char* message) {
    if (!broken) return;
    error->AddError(name, message, nullptr);
    result = false;
  };
  rule(FProjectPath.empty(), u"Project Path", u"Project path is not set");
  rule(FProjectName.empty(), u"Project Name", u"Project name is not set");
  // This path and the next one are needed by one manifest type each. An update manifest passes
  // both rules with the two paths empty.
  rule(FManifestType == mmApplication && FApplicationFilesPath.empty(), u"Application Files",
       u"Application files path is not set");
  rule(FManifestType == mmDeployment && FAppManifestPath.empty(), u"Application Manifest Path", u"Path not set");
  rule(!FCertPassword.empty() && FCertificate.empty(), u"Certificate Password", u"A Certificate has not been set");
  return result;
}

bool TQLMageAction::AddCommon(const ICommandLineBuilderPtr& builder) {
  bool ok = true;
  String value;
  if (TryExpandExpression(u"ProjectName", FProjectName, value, true))
    builder->AddArgument(u"-Name", value, TQuoted::qtDouble);
  else
    ok = false;
  // Version, certificate and password are optional: when one expands to nothing, its switch is
  // left out and the result is unaffected.
  if (TryExpandExpression(u"Version", FVersion, value, false) && !value.empty())
    builder->AddArgument(u"-Version", value, TQuoted::qtDouble);
  // The field starts as "msil", and that value sends no switch; "x86" gives -Processor with x86.
  if (FTargetProcessor != u"msil") builder->AddArgument(u"-Processor", FTargetProcessor, TQuoted::qtDouble);
  if (TryExpandExpression(u"Certificate", FCertificate, value, false) && !value.empty())
    builder->AddArgument(u"-CertFile", value, TQuoted::qtDouble);
  // The password goes through its own builder call so that it can be masked when the command line
  // is logged.
  if (TryExpandExpression(u"CertPassword", FCertPassword, value, false) && !value.empty())
    builder->AddPasswordArgument(u"-Password", value, TQuoted::qtDouble);
  return ok;
}

bool TQLMageAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Cleared for each run, or a complaint found in an earlier run would fail this one in
  // InterpretResult.
  FUnrecognised = false;
  builder->SetDefValueSep(u" ");
  bool ok = true;
  String value;
  // A failed required value clears ok but does not stop the method, so later arguments are still
  // expanded and added.
  auto required = [&](const Char* caption, const String& raw, const Char* option, bool trimSeparator) {
    if (!TryExpandExpression(caption, raw, value, true)) {
      ok = false;
      return;
    }
    if (trimSeparator) value = TPathUtils::ExcludeTrailingSeparator(value);
    builder->AddArgument(option, value, TQuoted::qtDouble);
  };
  auto optional = [&](const Char* caption, const String& raw, const Char* option) {
    if (TryExpandExpression(caption, raw, value, false) && !value.empty())
      builder->AddArgument(option, value, TQuoted::qtDouble);
  };
  switch (FManifestType) {
    case mmApplication:
      builder->AddArgument(u"-New Application", String(), TQuoted::qtDouble);
      ok &= AddCommon(builder);
      optional(u"ToFilename", FAppToFile, u"-ToFile");
      if (FTrustLevel != u"Intranet") builder->AddArgument(u"-TrustLevel", FTrustLevel, TQuoted::qtDouble);
      required(u"ApplicationFilesPath", FApplicationFilesPath, u"-FromDirectory", true);
      break;
    case mmDeployment:
      builder->AddArgument(u"-New Deployment", String(), TQuoted::qtDouble);
      ok &= AddCommon(builder);
      optional(u"ToFilename", FDeployToFile, u"-ToFile");
      required(u"AppManifestPath", FAppManifestPath, u"-AppManifest", false);
      required(u"ProviderUrl", FProviderUrl, u"-ProviderUrl", false);
      builder->AddArgument(u"-Install", FInstallLocal ? u"true" : u"false", TQuoted::qtDouble);
      break;
    case mmUpdate:
      builder->AddArgument(u"-Update", String(), TQuoted::qtDouble);
      // The target is the operand of -Update, so it is added before the common arguments.
      required(u"TargetManifest", FUpdateTarget, u"", false);
      ok &= AddCommon(builder);
      break;
  }
  // This runs even when ok is false, so the log shows the arguments that were gathered, with the
  // password masked.
  LogInfo(MaskedLogText(builder));
  return ok;
}

// The executable's path is ignored; the folder is derived from the project path.
String TQLMageAction::GetStartingDir(const String&) { return FreeArgumentsFolder(*this, FProjectPath); }

// One matching line settles the outcome, so the loop stops there. InterpretResult then combines
// the flag with the exit code.
void TQLMageAction::OnProcessOutput(const TStringList& output) {
  for (int i = 0; i < output.Count() && !FUnrecognised; ++i)
    if (output[i].find(u"Unrecognized command line argument") != String::npos) FUnrecognised = true;
}

}  // namespace ql::dotnetpack
