// The Delphi compile action: builds one .dpr, .dpk or .pas with the command-line compiler of a
// release and platform, writing the compiler configuration file beside the project for the run
// and restoring whatever it touched afterwards.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "base/Exception.h"
#include "core/actions/Base.h"
#include "core/foundation/VersionInfo.h"
// The process interfaces come with the public header of the program-running actions.
#include "core/actions/ExecuteBaseAction.h"
#include "packages/delphi/options/BuildDelphiOpt.h"
#include "packages/delphi/options/GenerateCFG.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql {
class TQLEvent;
}

namespace ql::delphipack {

QL_ENUM(TQLDelphiResourceCompiler, rcBorland, rcMicrosoft, rcOther)

// What the compiler's output told: markers are matched with exact case.
struct TCompilerOutputCounts {
  int Warnings = 0;
  int Hints = 0;
  int Errors = 0;
  int Lines = 0;
  int ImplicitImports = 0;
};
// The text of an error: our own exceptions' message, else what() as UTF-8.
inline String MessageOf(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

// Path pieces that take "/" and "\\" alike: the name, the folder with its separator, the
// extension with its dot, and the path with another extension.
String DelphiFileName(StringView path);
String DelphiFolder(StringView path);
String DelphiFileExt(StringView path);
String DelphiChangeExt(StringView path, StringView ext);
// Counts one line of standard output.
void CountCompilerLine(StringView line, bool countImplicitImports, TCompilerOutputCounts& counts);

// The Borland, Microsoft or other resource compiler's parameters for a script and an optional
// output file (the output is named without its folder).
String BorlandResourceParameters(TCompilerVersion version, int32_t codePage, int32_t locale, const String& script,
                                 const String& output);
String TemplateResourceParameters(bool microsoft, const String& options, int32_t codePage, int32_t locale,
                                  const String& script, const String& output);

// The compile run's parameters (each value one argument: a project with a blank is quoted).
struct TCompilerCommand {
  String Project;
  bool BuildAll = true;
  bool NoConfig = false;
  String Extra;
  bool Quiet = true;
  bool EurekaLog = false;
  bool EurekaLogWin64 = false;
  bool EurekaLogVerbose = false;
  String DelphiCompiler;  // the compiler a front end replaced
  bool FastDCC = false;
  String FastDCCOptions;
};
String CompilerParameters(const TCompilerCommand& command);

// The forwarding properties: the option set's own values under the action's names.
#define QL_FORWARD_BOOLS(X)                                                                                          \
  X(Optimisation)                                                                                                    \
  X(AlignFields)                                                                                                     \
  X(StackFrames)                                                                                                     \
  X(SafeDivide)                                                                                                      \
  X(VarStringChecks)                                                                                                 \
  X(BoolEval)                                                                                                        \
  X(ExtendedSyntax) X(TypedPointers) X(OpenStrings) X(HugeStrings) X(AssignableConst) X(RangeChecking) X(IOChecking) \
      X(OverflowChecking) X(DebugInfo) X(LocalSymbols) X(ReferenceInfo) X(DefinitionsOnly) X(Assertions)             \
          X(UseDebugDCU) X(ShowHints) X(ShowWarnings)
#define QL_FORWARD_LINKER_BOOLS(X) X(ConsoleApp) X(IncludeTD32) X(IncludeRemoteSymbols)
#define QL_FORWARD_OUTPUT_BOOLS(X) X(IncludeNamespaces) X(ExportAllSymbols) X(GenerateHPP)
#define QL_FORWARD_SIZES(X) X(MinStackSize) X(MaxStackSize) X(ImageBase)
#define QL_FORWARD_TEXTS(X) \
  X(ExeDescription)         \
  X(OutputDir) X(UnitOutputDir) X(BPLOutputDir) X(DCPOutputDir) X(BPIOutputDir) X(HPPOutputDir) X(OBJOutputDir)
#define QL_FORWARD_PATHS(X) X(Conditionals) X(SearchPath) X(LibraryPath) X(UnitAliases) X(Packages)
#define QL_FORWARD_LAST_BOOLS(X) \
  X(UsePackages)                 \
  X(AlwaysUseDOFSearchPath)      \
  X(AlwaysUseDelphiLibraryPath) X(StringChecks) X(EmitRuntimeTypeInformation)

class TCustomDelphiCompilerAction : public TQLAction, public IStdIOCallback, public ICFGHost, public IQLTimeoutAction {
  QL_CLASS(TCustomDelphiCompilerAction)

 public:
  TCustomDelphiCompilerAction();
  ~TCustomDelphiCompilerAction() override;

  // Serialisation: the option set is the action's child.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;

  String GetFormattedDescription() const override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetPropertyAlias(TStringList& alias) override;
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;
  String GetQuickHelpFilename() const override { return u"Plugins\\Delphi.html"; }
  int GetHelpTopicID() const override { return 650; }
  void TerminateAction() override;
  bool DoExecute() override;

  // Local variables: CONFIG, PLATFORM and the release's IDE variables.
  bool GetLocalVariableValue(const String& name, Variant& value) override;
  bool GetLocalVariableValueAsString(const String& name, String& value) override;
  bool IsVariableDefined(const String& name) const override;
  bool ActionHasVariables() const override { return true; }
  std::unique_ptr<TStringList> GetDefinedVariables() override;
  const String& ActionExpandExpression(const String& value, String& rewritten) override;

  // IQLTimeoutAction
  bool GetEnableTimeout() const override { return FEnableTimeout; }
  void SetEnableTimeout(bool value) override { FEnableTimeout = value; }
  int GetTimeoutLength() const override { return static_cast<int>(FTimeoutLength); }
  void SetTimeoutLength(int value) override { FTimeoutLength = static_cast<uint32_t>(value); }
  bool GetCanTimeout() const override { return true; }
  uint32_t GetTimeoutMinutes() const { return FTimeoutLength; }
  void SetTimeoutMinutes(uint32_t value) { FTimeoutLength = value; }

  // IStdIOCallback: output is counted on the reader's thread.
  bool RequiresSync() override { return false; }
  void OnStdOutData(IProcess& process, const String& data) override;
  void OnStdErrData(IProcess& process, const String& data) override;

  // ICFGHost
  String ExpandExpression(const String& text, bool raiseExceptions) override {
    return TQLAction::ExpandExpression(text, raiseExceptions);
  }
  bool TryExpandExpression(const String& caption, const String& value, String& expanded, bool failIfBlank) override {
    return TQLAction::TryExpandExpression(caption, value, expanded, failIfBlank);
  }
  String RunOnGenerateCFG(const String& libraryPath) override;
  TPlatformSDKType GetPlatformSDKType() const override { return FPlatformSDKType; }
  String GetPlatformSDKFile() const override { return FPlatformSDKFile; }
  void SetPlatformSDKFile(const String& v) { FPlatformSDKFile = v; }
  String GetPlatformSDKSysRoot() const override { return FPlatformSDKSysRoot; }
  void SetPlatformSDKSysRoot(const String& v) { FPlatformSDKSysRoot = v; }
  String GetPlatformSDKLibPath() const override { return FPlatformSDKLibPath; }
  void SetPlatformSDKLibPath(const String& v) { FPlatformSDKLibPath = v; }
  String GetPlatformSDKFrameworkPath() const override { return FPlatformSDKFrameworkPath; }
  void SetPlatformSDKFrameworkPath(const String& v) { FPlatformSDKFrameworkPath = v; }

  // Script methods and the version keys.
  void SetVersionInfoKey(const String& name, const String& value) { FVersionInfo.SetVersionInfoKey(name, value); }
  String GetVersionInfoKey(const String& name) const;
  void ReloadPackageList();
  void SetDelphiVariable(int32_t version, const String& name, const String& value);
  String GetPlatformName() const;
  String GetCompilerExe();
  IDelphiCompilerOptions& Options() const { return *FOptions; }
  // The option set as a script object: scripts read and change the options through it.
  Variant GetCompilerOpt() const;
  TVersionInfoContainer& VersionInfo() { return FVersionInfo; }
  const TVersionInfoContainer& FVersionInfoConst() const { return FVersionInfo; }

  // ---- properties ---------------------------------------------------------------------------
  String GetProjectFile() const { return FProjectFile; }
  void SetProjectFile(const String& v) { FProjectFile = v; }
  String GetSettingsFile() const { return FSettingsFile; }
  void SetSettingsFile(const String& v) { FSettingsFile = v; }
  bool GetBuildAll() const { return FBuildAll; }
  void SetBuildAll(bool v) { FBuildAll = v; }
  int32_t GetCompilerVersion() const;
  void SetCompilerVersion(int32_t value);
  TCompilerVersion GetDelphiVersion() const { return FDelphiVersion; }
  void SetDelphiVersion(TCompilerVersion v) { FDelphiVersion = v; }
  TPlatform GetPlatform() const { return FPlatform; }
  void SetPlatform(TPlatform v) { FPlatform = v; }
  String GetConfigName() const { return FConfigName; }
  void SetConfigName(const String& v) { FConfigName = v; }
  bool GetUpdateDofFile() const { return FUpdateDofFile; }
  void SetUpdateDofFile(bool v) {
    FUpdateDofFile = v;
    if (!v) FUpdateVersionInfoKeys = false;
  }
  bool GetUpdateVersionInfoKeys() const { return FUpdateVersionInfoKeys; }
  void SetUpdateVersionInfoKeys(bool v) { FUpdateVersionInfoKeys = v && FUpdateDofFile; }
  TQLDelphiResourceCompiler GetResourceCompilerType() const { return FResourceCompilerType; }
  void SetResourceCompilerType(TQLDelphiResourceCompiler v) {
    FResourceCompilerType = v;
    if (v == rcMicrosoft && FResourceCompilerOptions.empty()) FResourceCompilerOptions = u"%1%";
  }
  TQLUseProjectSettings GetUseProjectSettings() const { return FUseProjectSettings; }
  void SetUseProjectSettings(TQLUseProjectSettings v) { FUseProjectSettings = v; }
  TFrameWorkType GetFrameWorkType() const { return FFrameWorkType; }
  void SetFrameWorkType(TFrameWorkType v) { FFrameWorkType = v; }
  TPlatformSDKType GetPlatformSDKTypeValue() const { return FPlatformSDKType; }
  void SetPlatformSDKType(TPlatformSDKType v) { FPlatformSDKType = v; }
  int32_t GetCodePage() const { return FVersionInfo.GetCodePage(); }
  void SetCodePage(int32_t v);
  bool GetAutoIncBuild() const { return FVersionInfo.GetAutoIncBuild(); }
  void SetAutoIncBuild(bool v);
  int32_t GetErrorCount() const { return FCounts.Errors; }
  int32_t GetWarningCount() const { return FCounts.Warnings; }
  int32_t GetHintCount() const { return FCounts.Hints; }
  const TCompilerOutputCounts& Counts() const { return FCounts; }

  // The option set's values under the action's property names.
#define QL_OPT(Type, Name)                                    \
  Type GetOpt##Name() const { return FOptions->Get##Name(); } \
  void SetOpt##Name(Type v) { FOptions->Set##Name(v); }
#define QL_OPT_BOOL(Name) QL_OPT(bool, Name)
#define QL_OPT_TEXT(Name)                                       \
  String GetOpt##Name() const { return FOptions->Get##Name(); } \
  void SetOpt##Name(const String& v) { FOptions->Set##Name(v); }
#define QL_OPT_SIZE(Name)                                        \
  int64_t GetOpt##Name() const { return FOptions->Get##Name(); } \
  void SetOpt##Name(int64_t v) { FOptions->Set##Name(static_cast<uint32_t>(v)); }
  QL_FORWARD_BOOLS(QL_OPT_BOOL)
  QL_FORWARD_LINKER_BOOLS(QL_OPT_BOOL)
  QL_FORWARD_OUTPUT_BOOLS(QL_OPT_BOOL)
  QL_FORWARD_LAST_BOOLS(QL_OPT_BOOL)
  QL_OPT_BOOL(NoConfig)
  QL_OPT_BOOL(AlwaysUseConditionalsFromDOF)
  QL_OPT(int32_t, Mapfile)
  QL_OPT(int32_t, LinkerOutput)
  QL_FORWARD_SIZES(QL_OPT_SIZE)
  QL_FORWARD_TEXTS(QL_OPT_TEXT)
  QL_FORWARD_PATHS(QL_OPT_TEXT)
  String GetOptNamspacePrefixes() const { return FOptions->GetNamespacePrefix(); }
  void SetOptNamspacePrefixes(const String& v) { FOptions->SetNamespacePrefix(v); }
  QL_OPT_TEXT(CustomVCLStyles)
#undef QL_OPT
#undef QL_OPT_BOOL
#undef QL_OPT_TEXT
#undef QL_OPT_SIZE

  // The version-information container's values.
#define QL_VI(Type, Get, Set)                         \
  Type VI##Get() const { return FVersionInfo.Get(); } \
  void VI##Set(Type v) { FVersionInfo.Set(v); }
  QL_VI(bool, GetIncludeVerInfo, SetIncludeVerInfo)
  QL_VI(int32_t, GetMajorVersion, SetMajorVersion)
  QL_VI(int32_t, GetMinorVersion, SetMinorVersion)
  QL_VI(int32_t, GetReleaseVersion, SetReleaseVersion)
  QL_VI(int32_t, GetBuildVersion, SetBuildVersion)
  QL_VI(bool, GetIsDebugFlag, SetIsDebugFlag)
  QL_VI(bool, GetIsPreReleaseFlag, SetIsPreReleaseFlag)
  QL_VI(bool, GetIsSpecialFlag, SetIsSpecialFlag)
  QL_VI(bool, GetIsPrivateFlag, SetIsPrivateFlag)
  QL_VI(bool, GetIsDLLFileType, SetIsDLLFileType)
  QL_VI(int32_t, GetLocale, SetLocale)
  QL_VI(bool, GetIncludeCompileDate, SetIncludeCompileDate)
  QL_VI(bool, GetAutoUpdateFileVersionString, SetAutoUpdateFileVersionString)
  QL_VI(bool, GetAutoUpdateProductVersionString, SetAutoUpdateProductVersionString)
  QL_VI(bool, GetLinkFileAndProductVersion, SetLinkFileAndProductVersion)
#undef QL_VI
  String VIGetVersionInfoKeys() const { return FVersionInfo.GetVersionInfoKeys(); }
  void VISetVersionInfoKeys(const String& v) { FVersionInfo.SetVersionInfoKeys(v); }

#define QL_DELPHI_FIELD(Type, Name, Init)    \
  Type Get##Name() const { return F##Name; } \
  void Set##Name(Type v) { F##Name = v; }    \
  Type F##Name = Init;
#define QL_DELPHI_TEXT(Name)                       \
  String Get##Name() const { return F##Name; }     \
  void Set##Name(const String& v) { F##Name = v; } \
  String F##Name;
  QL_DELPHI_TEXT(ExtraCommandline)
  QL_DELPHI_TEXT(IconFile)
  QL_DELPHI_TEXT(StartingDir)
  QL_DELPHI_TEXT(FastDCCOptions)
  QL_DELPHI_TEXT(ResourceCompilerPath)
  QL_DELPHI_TEXT(ResourceCompilerOptions)
  QL_DELPHI_TEXT(VersionInfoPropertySetName)
  QL_DELPHI_TEXT(ManifestFile)
  QL_DELPHI_TEXT(GenTLBOptions)
  QL_DELPHI_FIELD(bool, RegenerateResource, true)
  QL_DELPHI_FIELD(bool, WorkAroundD5Bug, false)
  QL_DELPHI_FIELD(bool, WarningsAsError, false)
  QL_DELPHI_FIELD(bool, HintsAsError, false)
  QL_DELPHI_FIELD(bool, UseEurekaLogCompiler, false)
  QL_DELPHI_FIELD(bool, EurekalogVerboseLogging, false)
  QL_DELPHI_FIELD(bool, UseFastDCCCompiler, false)
  QL_DELPHI_FIELD(bool, KeepCFG, false)
  QL_DELPHI_FIELD(bool, UseVersionFromDOF, false)
  QL_DELPHI_FIELD(bool, AllowImplicitImport, true)
  QL_DELPHI_FIELD(bool, UpdatePackageSource, false)
  QL_DELPHI_FIELD(bool, UsePropertySet, false)
  QL_DELPHI_FIELD(bool, DebugVersionNumbers, false)
  QL_DELPHI_FIELD(bool, IncludeManifest, false)
  QL_DELPHI_FIELD(bool, CompileRIDL, true)
  QL_DELPHI_FIELD(bool, RIDLOutputSameFolder, true)
  QL_DELPHI_FIELD(bool, CompileProjectResources, false)
  QL_DELPHI_FIELD(bool, VerboseOutput, false)
  QL_DELPHI_FIELD(bool, Use64bitCompiler, false)
#undef QL_DELPHI_FIELD
#undef QL_DELPHI_TEXT

 protected:
  bool Execute() override;

  // The resource steps (false fails the run; each has logged why).
  bool GenerateResource(const String& project, const String& workDir);
  bool CompileResource(const String& workDir, const String& script, const String& output);
  bool DoCompileProjectResources(const String& workDir, const String& settingsFile);
  bool DoTypeLibGen(const String& workDir, const String& settingsFile);
  String ExpandTemplate(const String& options);

 private:
  struct TRunFiles;
  bool RunSteps(TRunFiles& run);
  bool CompileAndJudge(TRunFiles& run);
  void OutputCFG(TRunFiles& run);
  void CleanUp(TRunFiles& run);
  bool ValidateOutputDirectories();
  bool DoSetVersionNumbersEvent();
  bool LoadVersionInfoFromPropertySet();
  // Runs a child to its end under the action's time-out; false when it timed out.
  uint32_t RunChild(const String& executable, const String& parameters, const String& workDir, bool fullTimeout,
                    bool& timedOut);
  // Runs the event when its script has text; false when it failed to run.
  bool RunEvent(const String& name, const std::vector<std::pair<String, Variant>>& in,
                std::vector<std::pair<String, Variant>>& out);
  bool BoolEvent(const String& name, const String& param, bool value);
  void CountStdOutLine(StringView line);
  String VariableValue(StringView name) const;

  IDelphiCompilerOptionsPtr FOptions;
  String FPlatformSDKFile, FPlatformSDKSysRoot, FPlatformSDKLibPath, FPlatformSDKFrameworkPath;
  TVersionInfoContainer FVersionInfo;
  String FProjectFile, FSettingsFile, FConfigName = u"Release";
  bool FBuildAll = true;
  TCompilerVersion FDelphiVersion;
  TPlatform FPlatform = TPlatform::Win32;
  bool FUpdateDofFile = false, FUpdateVersionInfoKeys = false;
  TQLDelphiResourceCompiler FResourceCompilerType = rcBorland;
  TQLUseProjectSettings FUseProjectSettings;
  TFrameWorkType FFrameWorkType = TFrameWorkType::VCL;
  TPlatformSDKType FPlatformSDKType = ProjectSDK;
  bool FEnableTimeout = false;
  uint32_t FTimeoutLength = 1;

  // One run's state; the output hooks run on the reader threads.
  std::mutex FOutputLock;
  TCompilerOutputCounts FCounts;
  int FChildSignal = 0;  // the signal that ended the last child RunChild ran; 0: it exited
  uint32_t FStartTick = 0;
  std::shared_ptr<TQLEvent> FProcessTerminate;
  String FRunConfig;
};

class TDelphiCompilerAction final : public TCustomDelphiCompilerAction {
  QL_ACTION_CLASS(TDelphiCompilerAction)
};

// Declares the compile action's script methods and registers them under their own names.
void RegisterCompileActionScriptMethods();

}  // namespace ql::delphipack
