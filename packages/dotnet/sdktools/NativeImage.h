// The native image generator's three commands: install or uninstall an assembly's native image,
// update the machine's native images.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "packages/dotnet/sdktools/SDKTool.h"

namespace ql::dotnetpack {

// Holds the options of all three commands and builds their command lines; a derived class mainly
// supplies its command word, and the branches in GetCommandLine follow from that word. The logged
// parameters are masked through TMaskedToolAction.
class TQLNGen20BaseAction : public TMaskedToolAction<TQLDotNetAction> {
  QL_CLASS(TQLNGen20BaseAction)
 public:
  TQLNGen20BaseAction();
  String GetMinimumSDKVersion() const override { return u"v2.0"; }
  TQLDotNetToolType GetDotNetToolType() const override { return ttFramework; }
  String GetDotNetTool() const override { return u"ngen.exe"; }
  // The word is both the first argument and the key the code compares: "update" skips the assembly
  // arguments, and "install" adds the queue priority and makes the options page show its priority
  // list. A changed spelling would silently alter those branches.
  virtual String GetNGenCommand() const = 0;

  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  String GetStartingDir(const String& executable) override;
  String GetFormattedDescription() const override;

  String GetAssemblyName() const { return FAssemblyName; }
  void SetAssemblyName(const String& value) { FAssemblyName = value; }
  String GetAssemblyPath() const { return FAssemblyPath; }
  void SetAssemblyPath(const String& value) { FAssemblyPath = value; }
  // True selects the name and false the path. The text that is not selected is kept, so changing
  // the flag back loses nothing.
  bool GetUseAssemblyName() const { return FUseAssemblyName; }
  void SetUseAssemblyName(bool value) { FUseAssemblyName = value; }
  bool GetDebug() const { return FDebug; }
  void SetDebug(bool value) { FDebug = value; }
  bool GetProfile() const { return FProfile; }
  void SetProfile(bool value) { FProfile = value; }
  bool GetNoDep() const { return FNoDep; }
  void SetNoDep(bool value) { FNoDep = value; }
  bool GetUseExecConfig() const { return FUseExecConfig; }
  void SetUseExecConfig(bool value) { FUseExecConfig = value; }
  String GetExeConfigPath() const { return FExeConfigPath; }
  void SetExeConfigPath(const String& value) { FExeConfigPath = value; }
  bool GetUseAppBase() const { return FUseAppBase; }
  void SetUseAppBase(bool value) { FUseAppBase = value; }
  String GetAppBasePath() const { return FAppBasePath; }
  void SetAppBasePath(const String& value) { FAppBasePath = value; }
  bool GetQueued() const { return FQueued; }
  void SetQueued(bool value) { FQueued = value; }
  int GetQueuePriority() const { return FQueuePriority; }
  // Stores the number as given, without a range check; the options page offers 1 to 3.
  void SetQueuePriority(int value) { FQueuePriority = value; }
  bool GetVerbose() const { return FVerbose; }
  void SetVerbose(bool value) { FVerbose = value; }

 private:
  // The assembly and its scenario and configuration switches (install and uninstall); raises.
  void AddAssemblyArguments(const ICommandLineBuilderPtr& builder);

  // Kept as entered, with expressions unexpanded. Expansion happens when the command line or
  // starting folder is built, so the same action can yield different paths from run to run.
  String FAssemblyName, FAssemblyPath, FExeConfigPath, FAppBasePath;
  bool FUseAssemblyName = false, FDebug = false, FProfile = false, FNoDep = false, FUseExecConfig = false,
       FUseAppBase = false, FQueued = false, FVerbose = false;
  // Three is the lowest of the priorities the options page lists, and it must agree with the
  // default registered for QueuePriority.
  int FQueuePriority = 3;
};

// The only command for which FQueuePriority is stored and reaches the tool.
class TQLNGen20InstallAction final : public TQLNGen20BaseAction {
  QL_ACTION_CLASS(TQLNGen20InstallAction)
 public:
  String GetNGenCommand() const override { return u"install"; }
  int GetHelpTopicID() const override { return 5120; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetNGenInstall.html"; }
};

class TQLNGen20UninstallAction final : public TQLNGen20BaseAction {
  QL_ACTION_CLASS(TQLNGen20UninstallAction)
 public:
  String GetNGenCommand() const override { return u"uninstall"; }
  int GetHelpTopicID() const override { return 5130; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetNGenUninstall.html"; }
};

// Replaces the two base methods that depend on the assembly, since this command has none.
class TQLNGen20UpdateAction final : public TQLNGen20BaseAction {
  QL_ACTION_CLASS(TQLNGen20UpdateAction)
 public:
  String GetNGenCommand() const override { return u"update"; }
  int GetHelpTopicID() const override { return 5140; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetNGenUpdate.html"; }
  // The base version would expand the assembly path, which this command neither stores nor uses.
  String GetStartingDir(const String&) override { return String(); }
  // The base version would add brackets around an assembly that was never set.
  String GetFormattedDescription() const override { return ActionTypeInfo().ActionName; }
};

}  // namespace ql::dotnetpack
