// The base of the actions that run the .NET command-line compilers: the option set of one
// compilation, written as the response file "qlresp.rsp" in the project folder and passed with
// "@"; the compiler's output handed on line by line; the response file removed afterwards unless
// it is to be kept. The project actions fill the option set from a project file first
// (ProjectLoader.cpp).
// Thread-safety: an action runs on one thread at a time; output lines arrive on the reader thread.
#pragma once

#include "core/foundation/XML.h"
#include "packages/dotnet/DotNetTypes.h"
#include "packages/dotnet/base/DotNetAction.h"

namespace ql::dotnetpack {

QL_ENUM(TDotNetVSVersion, vs2002, vs2003, vsInvalid)

class TQLManagedCompilerAction : public TQLDotNetAction {
  QL_CLASS(TQLManagedCompilerAction)

 public:
  TQLManagedCompilerAction();

  TQLDotNetToolType GetDotNetToolType() const override { return ttFramework; }

  // ---- the hooks of the languages and the project actions -------------------------------------
  virtual void AddScripts() {}
  // Appends the response-file lines; false when an expansion failed (already reported).
  virtual bool GenerateResponseFile(const String& projectDir, TStringList& lines);
  virtual void ResetOptions();
  // Counts a line of the compiler's output; answers the status the line stands for.
  virtual TStatusTag OnStdOutLine(const String&) { return TStatusTag::Information; }
  virtual String UnMangleConfigName(const String& configName);
  virtual bool IsCompactFramework() const { return false; }
  virtual void LoadSettingsFromProjFile(const TXMLNode&) {}
  virtual void LoadConfigCompilerOptionsFromProjFile(const TXMLNode&) {}
  virtual bool LoadCompilerOtherSettings(const TXMLNode&) { return true; }
  virtual bool DetectNameSpace(const String&, String&) { return false; }
  virtual TDotNetVSVersion DetectVSVersion(const TXMLNode&) { return vsInvalid; }
  virtual String GetProjectFilter() const { return String(); }
  virtual String GetCompilerTypeInProjectFile(const String&) const { return String(); }

  // The properties whose values go into the response file, by name; a language adds its own.
  virtual void GetResponseFileProperties(std::vector<std::pair<const Char*, String>>& values) const;
  // A line break in any of them is refused: it would start a line of its own in the file.
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;

  // ---- execute hooks ----------------------------------------------------------------------------
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetStartingDir(const String& executable) override;
  void OnSuccess(int exitCode) override;
  void OnFailure(int exitCode) override;
  bool RecognisesOutput() const override { return true; }
  TStatusTag RecogniseOutputLine(StringView line) override { return OnStdOutLine(String(line)); }

  // One line switch:value (value quoted when it holds a blank and no quote, second value after the
  // separator), or the switch alone when empty and addIfEmpty; false when an expansion failed.
  bool AddOptionToResponseFile(const String& option, const String& caption, const String& value, const String& value2,
                               TStringList& lines, bool addIfEmpty, const String& separator);
  // One line /switch:item per item of a ";" or "," separated list.
  bool AddMultiplePathsToResponseFile(const String& caption, const String& switchName, const String& value,
                                      TStringList& lines);

  String GetResponseFileName() const { return FResponseFileName; }

  // ---- project files (ProjectLoader.cpp) --------------------------------------------------------
  // Fills the option set from the project file; false after the reason was reported.
  bool LoadProjectFile(const String& path);
  bool LoadVisualStudioProjectFile(const String& path);
  bool LoadBorlandProjectFile(const String& path);
  // The configuration names the project holds; false when it cannot be read.
  bool LoadConfigListFromProject(const String& path, TStringList& list);
  static TDotNetVSVersion InternalDetectVSVersion(const TXMLNode& compiler);
  static String GetAttributeValueString(StringView attribute, const TXMLNode& element);
  static bool GetAttributeValueBoolean(StringView attribute, const TXMLNode& element);
  static String GetOptionValueString(StringView option, const TXMLNode& optionsSet);
  static bool GetOptionValueBoolean(StringView option, const TXMLNode& optionsSet);
  // resgen of the action's framework SDK; empty after reporting why.
  String GetResgenPath();
  String ResolveProjReferenceEvent(const String& assemblyName);
  bool CompileResx(const IProcessPtr& process, const String& source, const String& quotedOutput);

  // ---- the option set ---------------------------------------------------------------------------
#define QL_MC_STRING(Name)                     \
  String Get##Name() const { return F##Name; } \
  void Set##Name(const String& value) { F##Name = value; }
#define QL_MC_BOOL(Name)                     \
  bool Get##Name() const { return F##Name; } \
  void Set##Name(bool value) { F##Name = value; }
  QL_MC_BOOL(KeepResponseFile)
  QL_MC_BOOL(NoLogo)
  QL_MC_BOOL(OutputInUTF8)
  QL_MC_STRING(ConfigName)
  QL_MC_STRING(ProjectFile)
  QL_MC_STRING(CFResGen)
  QL_MC_BOOL(CopyConfigFiles)
  QL_MC_BOOL(Optimize)
  QL_MC_STRING(OutputFile)
  QL_MC_STRING(Modules)
  QL_MC_STRING(LibLocations)
  QL_MC_STRING(References)
  QL_MC_STRING(SupressWarnings)
  QL_MC_BOOL(WarnAsError)
  QL_MC_STRING(Defines)
  QL_MC_STRING(LinkResources)
  QL_MC_STRING(Resources)
  QL_MC_STRING(Icon)
  QL_MC_STRING(Win32Resources)
  QL_MC_STRING(BaseAddress)
  QL_MC_STRING(CodePage)
  QL_MC_STRING(MainClass)
  QL_MC_STRING(RecurseDir)
  QL_MC_STRING(RecurseFiles)
  QL_MC_STRING(Files)
  QL_MC_STRING(ProjectDir)
  QL_MC_STRING(RootNameSpace)
  QL_MC_STRING(SDKPath)
  QL_MC_STRING(CompiledLicenses)
  QL_MC_STRING(NameSpaceResources)
#undef QL_MC_STRING
#undef QL_MC_BOOL
  TDotNetTarget GetTarget() const { return FTarget; }
  void SetTarget(TDotNetTarget value) { FTarget = value; }
  TDotNetDebugOptions GetDebug() const { return FDebug; }
  void SetDebug(TDotNetDebugOptions value) { FDebug = value; }

 protected:
  // A project action's command line: the project loaded, the switches that stand before the
  // response file, then the response file of the project's folder.
  bool ProjectCommandLine(const ICommandLineBuilderPtr& builder, std::initializer_list<const Char*> switches);
  bool ValidateProject(const std::shared_ptr<IQLActionValidationError>& error);
  // The extension of the stored project file, lower-cased.
  String ProjectExtension() const;
  // The project's compiler element below the document element.
  TXMLNode CompilerElement(const TXMLNode& root) const;
  void InitialiseProjectScriptParams(const IQLActionScriptPtr& script);

  // The project folder expanded, with its trailing separator; false when it does not expand.
  bool ExpandProjectDir(String& folder);
  // The compile's error and warning counts as the two metrics.
  void SendCounts(int errors, int warnings);
  void RemoveResponseFile();
  // A response file that is not kept goes also when the compiler never ran (missing, not started).
  bool Execute() override;

  bool FKeepResponseFile = true;
  bool FNoLogo = false;
  bool FOutputInUTF8 = false;
  String FConfigName, FProjectFile, FCFResGen;
  bool FCopyConfigFiles = false;
  bool FOptimize = false;
  String FOutputFile;
  TDotNetTarget FTarget = Lib;
  String FModules, FLibLocations, FReferences;
  TDotNetDebugOptions FDebug = DebugFull;
  String FSupressWarnings;
  bool FWarnAsError = false;
  String FDefines, FLinkResources, FResources, FIcon, FWin32Resources, FBaseAddress, FCodePage, FMainClass, FRecurseDir,
      FRecurseFiles, FFiles, FProjectDir, FRootNameSpace, FSDKPath, FCompiledLicenses, FNameSpaceResources,
      FResponseFileName;

 private:
  struct TLoad;
  bool LoadReference(TLoad& load, TXMLNode node);
  bool AddAssemblyReference(TLoad& load, const TXMLNode& node);
  bool AddComReference(TLoad& load, const TXMLNode& node);
  String GetPrimaryInterop(const TLoad& load, const TXMLNode& node);
  bool GenerateInterop(TLoad& load, const TXMLNode& node, bool activeX);
  bool ProcessVSEmbeddedResource(TLoad& load, const TXMLNode& node);
  bool ProcessResx(TLoad& load, const String& resx);
  bool ProcessFormResx(TLoad& load, const String& resx, const String& dependentUpon);
  bool ProcessLicx(TLoad& load, const String& licx);
  void CopyConfigFiles(const TLoad& load);
  bool PrepareOutput(TLoad& load, String outputFolder);
  // The node of |nodes| whose Name is |name| (any case); logs and returns an empty node when there
  // is none, |kind| naming the nodes in the message.
  TXMLNode ChooseConfig(const std::vector<TXMLNode>& nodes, const String& name, StringView kind);
  bool AddResourceLines(const String& value, bool alwaysNamed, TStringList& lines, const String& projectDir);
};

// A value of a response-file line: in double quotes when it holds a blank, a tab or an apostrophe,
// else as it is. A value with a line break or a double quote raises, naming the caption.
String RspQuoted(const String& text, const String& caption);

}  // namespace ql::dotnetpack
