// The manifest tool: an application or deployment manifest made, or a manifest updated, signed
// with a certificate whose password is never shown. The tool's complaint about an argument it does
// not know fails the action even when it exits with 0.
// Thread-safety: an action runs on one thread at a time; its output is read after the tool ends.
#pragma once

#include <atomic>

#include "packages/dotnet/sdktools/SDKTool.h"

namespace ql::dotnetpack {

QL_ENUM(TQLDotNetManifestMode, mmApplication, mmDeployment, mmUpdate)

class TQLMageAction final : public TMaskedToolAction<TQLDotNetAction> {
  QL_ACTION_CLASS(TQLMageAction)
 public:
  TQLMageAction();
  TQLDotNetToolType GetDotNetToolType() const override { return ttSDK; }
  String GetDotNetTool() const override { return u"mage.exe"; }
  int GetHelpTopicID() const override { return 6900; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetMage.html"; }
  String GetFormattedDescription() const override;

  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetStartingDir(const String& executable) override;
  void OnProcessOutput(const TStringList& output) override;
  bool InterpretResult(uint32_t exitCode) override { return exitCode == 0 && !FUnrecognised; }

  String GetProjectPath() const { return FProjectPath; }
  void SetProjectPath(const String& value) { FProjectPath = value; }
  String GetProjectName() const { return FProjectName; }
  void SetProjectName(const String& value) { FProjectName = value; }
  String GetApplicationFilesPath() const { return FApplicationFilesPath; }
  void SetApplicationFilesPath(const String& value) { FApplicationFilesPath = value; }
  String GetVersion() const { return FVersion; }
  void SetVersion(const String& value) { FVersion = value; }
  bool GetInstallLocal() const { return FInstallLocal; }
  void SetInstallLocal(bool value) { FInstallLocal = value; }
  TQLDotNetManifestMode GetManifestType() const { return FManifestType; }
  void SetManifestType(TQLDotNetManifestMode value) { FManifestType = value; }
  String GetCertificate() const { return FCertificate; }
  void SetCertificate(const String& value) { FCertificate = value; }
  String GetCertPassword() const { return FCertPassword; }
  void SetCertPassword(const String& value) { FCertPassword = value; }
  bool GetSignManifest() const { return FSignManifest; }
  void SetSignManifest(bool value) { FSignManifest = value; }
  String GetProviderUrl() const { return FProviderUrl; }
  void SetProviderUrl(const String& value) { FProviderUrl = value; }
  String GetAppManifestPath() const { return FAppManifestPath; }
  void SetAppManifestPath(const String& value) { FAppManifestPath = value; }
  String GetAppToFile() const { return FAppToFile; }
  void SetAppToFile(const String& value) { FAppToFile = value; }
  String GetDeployToFile() const { return FDeployToFile; }
  void SetDeployToFile(const String& value) { FDeployToFile = value; }
  String GetUpdateTarget() const { return FUpdateTarget; }
  void SetUpdateTarget(const String& value) { FUpdateTarget = value; }
  String GetTargetProcessor() const { return FTargetProcessor; }
  void SetTargetProcessor(const String& value) { FTargetProcessor = value; }
  String GetTrustLevel() const { return FTrustLevel; }
  void SetTrustLevel(const String& value) { FTrustLevel = value; }

 private:
  // The global arguments; false when a required one failed (the rest are still added).
  bool AddCommon(const ICommandLineBuilderPtr& builder);

  String FProjectPath, FProjectName, FApplicationFilesPath, FVersion, FCertificate, FCertPassword, FProviderUrl,
      FAppManifestPath, FAppToFile, FDeployToFile, FUpdateTarget;
  String FTargetProcessor = u"msil";
  String FTrustLevel = u"Intranet";
  bool FInstallLocal = true;
  bool FSignManifest = false;
  TQLDotNetManifestMode FManifestType = mmApplication;
  std::atomic<bool> FUnrecognised{false};
};

}  // namespace ql::dotnetpack
