// COM registration of .NET assemblies: the assembly registration tool (register, unregister,
// registry script, type library) and the serviced-components tool (COM+ applications).
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "packages/dotnet/sdktools/SDKTool.h"

namespace ql::dotnetpack {

// Declares the actions that run regasm and regsvcs on a .NET assembly. Both hold their settings as
// plain fields behind getters and setters, and in both a mode value decides which of the other
// fields reach the command line. The setters store without checking, so settings may contradict
// one another until Validate is called, and texts stay unexpanded until the command line or
// starting folder is asked for. The regasm side has a small base class that fixes the tool, while
// the regsvcs action names its tool itself.
QL_ENUM(TRegAsmMode, asmRegister, asmUnregister, asmGenerateRegFile, asmGenAndRegTLB)
QL_ENUM(TSvcCreateMode, raFindCreate, raFindExpect, raCreate, raUninstall)

class TRegasmBaseAction : public TMaskedToolAction<TQLDotNetAction> {
  QL_CLASS(TRegasmBaseAction)
 public:
  // Sets the default version once for the derived action, which therefore needs no constructor of
  // its own.
  TRegasmBaseAction();
  TQLDotNetToolType GetDotNetToolType() const override { return ttFramework; }
  String GetDotNetTool() const override { return u"Regasm.exe"; }
};

// Command line and validation both branch on FRegAsmMode, so a new mode has to be handled in each.
class TQLRegasmAction final : public TRegasmBaseAction {
  QL_ACTION_CLASS(TQLRegasmAction)
 public:
  int GetHelpTopicID() const override { return 2710; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetRegASM.html"; }
  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  TRegAsmMode GetRegAsmMode() const { return FRegAsmMode; }
  // Changing the mode leaves the file names alone; those of another mode are kept and simply not
  // used.
  void SetRegAsmMode(TRegAsmMode value) { FRegAsmMode = value; }
  String GetAssemblyPath() const { return FAssemblyPath; }
  void SetAssemblyPath(const String& value) { FAssemblyPath = value; }
  String GetExportToTLB() const { return FExportToTLB; }
  // Names the library to write in asmGenAndRegTLB mode, and the one passed along when
  // unregistering with FUnregisterTlb set.
  void SetExportToTLB(const String& value) { FExportToTLB = value; }
  String GetGenRegFile() const { return FGenRegFile; }
  void SetGenRegFile(const String& value) { FGenRegFile = value; }
  bool GetCodebase() const { return FCodebase; }
  void SetCodebase(bool value) { FCodebase = value; }
  bool GetRegistered() const { return FRegistered; }
  void SetRegistered(bool value) { FRegistered = value; }
  String GetAsmPath() const { return FAsmPath; }
  void SetAsmPath(const String& value) { FAsmPath = value; }
  bool GetNoLogo() const { return FNoLogo; }
  void SetNoLogo(bool value) { FNoLogo = value; }
  bool GetSilent() const { return FSilent; }
  void SetSilent(bool value) { FSilent = value; }
  bool GetVerbose() const { return FVerbose; }
  void SetVerbose(bool value) { FVerbose = value; }
  bool GetUnregisterTlb() const { return FUnregisterTlb; }
  // Counts in asmUnregister mode alone; the other modes ignore it.
  void SetUnregisterTlb(bool value) { FUnregisterTlb = value; }

 private:
  // These initial values repeat the defaults registered with the properties, so a new action and
  // the registered defaults agree.
  TRegAsmMode FRegAsmMode = asmRegister;
  String FAssemblyPath, FExportToTLB, FGenRegFile, FAsmPath;
  bool FCodebase = false, FRegistered = false, FNoLogo = false, FSilent = false, FVerbose = false,
       FUnregisterTlb = false;
};

// FCreateMode governs the rest: uninstalling uses the application, partition, quiet and assembly
// settings and passes over the others.
class TRegsvcsAction final : public TMaskedToolAction<TQLDotNetAction> {
  QL_ACTION_CLASS(TRegsvcsAction)
 public:
  TRegsvcsAction();
  TQLDotNetToolType GetDotNetToolType() const override { return ttFramework; }
  String GetDotNetTool() const override { return u"regsvcs.exe"; }
  int GetHelpTopicID() const override { return 6740; }
  String GetQuickHelpFilename() const override { return u"Plugins\\Regsvcs.html"; }
  String GetFormattedDescription() const override;
  // Only this action's own rule: the inherited checks do not run.
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  // Returns false when a text cannot be expanded; the builder may already hold earlier options by
  // then.
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;
  // The assembly's folder; raises when the path does not expand.
  String GetStartingDir(const String& executable) override;

  String GetAssemblyFile() const { return FAssemblyFile; }
  // Takes the raw text. It is expanded separately for the command line and for the starting
  // folder.
  void SetAssemblyFile(const String& value) { FAssemblyFile = value; }
  String GetAppRootDir() const { return FAppRootDir; }
  void SetAppRootDir(const String& value) { FAppRootDir = value; }
  String GetAppName() const { return FAppName; }
  void SetAppName(const String& value) { FAppName = value; }
  TSvcCreateMode GetCreateMode() const { return FCreateMode; }
  void SetCreateMode(TSvcCreateMode value) { FCreateMode = value; }
  bool GetComponentsOnly() const { return FComponentsOnly; }
  void SetComponentsOnly(bool value) { FComponentsOnly = value; }
  bool GetUseExistingTypeLibrary() const { return FUseExistingTypeLibrary; }
  void SetUseExistingTypeLibrary(bool value) { FUseExistingTypeLibrary = value; }
  bool GetNoReconfigure() const { return FNoReconfigure; }
  // Matters in the two find modes. False is not silent there: it sends /reconfig, and true sends
  // /noreconfig.
  void SetNoReconfigure(bool value) { FNoReconfigure = value; }
  String GetPartitionName() const { return FPartitionName; }
  void SetPartitionName(const String& value) { FPartitionName = value; }
  String GetTlbFileName() const { return FTlbFileName; }
  // An empty name, or one that expands to nothing, leaves /tlb out.
  void SetTlbFileName(const String& value) { FTlbFileName = value; }
  bool GetQuietMode() const { return FQuietMode; }
  void SetQuietMode(bool value) { FQuietMode = value; }

 private:
  String FAssemblyFile, FAppRootDir, FAppName, FPartitionName, FTlbFileName;
  TSvcCreateMode FCreateMode = raFindCreate;
  bool FComponentsOnly = false, FUseExistingTypeLibrary = false, FNoReconfigure = false, FQuietMode = false;
};

}  // namespace ql::dotnetpack
