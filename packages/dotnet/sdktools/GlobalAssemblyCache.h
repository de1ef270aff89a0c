// The global assembly cache tool: install an assembly or a list of them, uninstall by name, file or
// list (each with an optional reference-counting entry), list or delete the download cache.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "packages/dotnet/sdktools/SDKTool.h"

namespace ql::dotnetpack {

class TQLGACAction : public TMaskedToolAction<TQLDotNetAction> {
  QL_ACTION_CLASS(TQLGACAction)
 public:
  TQLGACAction();
  TQLDotNetToolType GetDotNetToolType() const override { return ttSDK; }
  String GetDotNetTool() const override { return u"gacutil.exe"; }
  // The force switch and the reference entry that install and uninstall share.
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  String GetAssemblyName() const { return FAssemblyName; }
  void SetAssemblyName(const String& value) { FAssemblyName = value; }
  String GetAssemblyPath() const { return FAssemblyPath; }
  void SetAssemblyPath(const String& value) { FAssemblyPath = value; }
  String GetAssemblyListFile() const { return FAssemblyListFile; }
  void SetAssemblyListFile(const String& value) { FAssemblyListFile = value; }
  bool GetUseListFile() const { return FUseListFile; }
  void SetUseListFile(bool value) { FUseListFile = value; }
  bool GetForce() const { return FForce; }
  void SetForce(bool value) { FForce = value; }
  bool GetReferenceCount() const { return FReferenceCount; }
  void SetReferenceCount(bool value) { FReferenceCount = value; }
  String GetRefScheme() const { return FRefScheme; }
  void SetRefScheme(const String& value) { FRefScheme = value; }
  String GetRefID() const { return FRefID; }
  void SetRefID(const String& value) { FRefID = value; }
  String GetRefDescription() const { return FRefDescription; }
  void SetRefDescription(const String& value) { FRefDescription = value; }

 protected:
  // The expanded value (required) behind the switch; false when it does not expand.
  // A path (isPath) that begins with "-" goes as "./-..."; an assembly name goes as it is.
  bool AddFile(const ICommandLineBuilderPtr& builder, const Char* caption, const String& raw, const Char* option,
               bool isPath = true);

 private:
  String FAssemblyName, FAssemblyPath, FAssemblyListFile, FRefScheme, FRefID, FRefDescription;
  bool FUseListFile = false, FForce = false, FReferenceCount = false;
};

class TGACInstallAction final : public TQLGACAction {
  QL_ACTION_CLASS(TGACInstallAction)
 public:
  int GetHelpTopicID() const override { return 2630; }
  String GetQuickHelpFilename() const override { return u"Plugins\\GACInstall.html"; }
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
};

class TGACUninstallAction final : public TQLGACAction {
  QL_ACTION_CLASS(TGACUninstallAction)
 public:
  int GetHelpTopicID() const override { return 2640; }
  String GetQuickHelpFilename() const override { return u"Plugins\\GACUninstall.html"; }
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  bool GetUseAssemblyPath() const { return FUseAssemblyPath; }
  void SetUseAssemblyPath(bool value) { FUseAssemblyPath = value; }

 private:
  bool FUseAssemblyPath = false;
};

class TGACListAction final : public TQLGACAction {
  QL_ACTION_CLASS(TGACListAction)
 public:
  int GetHelpTopicID() const override { return 2650; }
  String GetQuickHelpFilename() const override { return u"Plugins\\GACList.html"; }
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  bool GetDeleteDownloadCache() const { return FDeleteDownloadCache; }
  void SetDeleteDownloadCache(bool value) { FDeleteDownloadCache = value; }

 private:
  bool FDeleteDownloadCache = false;
};

}  // namespace ql::dotnetpack
