// The project compiler actions: a Visual Studio 2002/2003 C#, VB.NET or J# project, or a C#Builder
// project, read at run time into the options of its language's compiler (ProjectLoader.cpp), then
// compiled as the direct compiler of that language compiles.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "packages/dotnet/compilers/DirectCompilers.h"

namespace ql::dotnetpack {

// What every project compiler adds to its language's compiler: the project file is what it
// validates, describes and (unless it overrides it) turns into a command line.
template <class TLanguageCompiler>
class TQLProjectCompiler : public TLanguageCompiler {
 public:
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override { return this->ProjectCommandLine(builder, {}); }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override {
    return this->ValidateProject(error);
  }
  String GetFormattedDescription() const override {
    return this->GetActionName() + u" [ " + this->FProjectFile + u" ]";
  }
};

class TQLCSProjCompilerAction final : public TQLProjectCompiler<TQLCustomCSharpCompilerAction> {
  QL_ACTION_CLASS(TQLCSProjCompilerAction)
 public:
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  int GetHelpTopicID() const override { return 2520; }
  String GetQuickHelpFilename() const override { return u"Plugins\\CSharpProjectCompiler.html"; }

  String GetCompilerTypeInProjectFile(const String& path) const override;
  bool IsCompactFramework() const override { return ProjectExtension() == u".csdproj"; }
  TDotNetVSVersion DetectVSVersion(const TXMLNode& root) override {
    return InternalDetectVSVersion(CompilerElement(root));
  }
  void LoadSettingsFromProjFile(const TXMLNode& settings) override;
  void LoadConfigCompilerOptionsFromProjFile(const TXMLNode& config) override;
  bool DetectNameSpace(const String& source, String& name) override;
  String GetProjectFilter() const override;
};

class TQLVBProjCompilerAction final : public TQLProjectCompiler<TQLCustomVBDotNetCompilerAction> {
  QL_ACTION_CLASS(TQLVBProjCompilerAction)
 public:
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  int GetHelpTopicID() const override { return 2540; }
  String GetQuickHelpFilename() const override { return u"Plugins\\VBDotNetProjectCompiler.html"; }

  String GetCompilerTypeInProjectFile(const String& path) const override;
  bool IsCompactFramework() const override { return ProjectExtension() == u".vbdproj"; }
  TDotNetVSVersion DetectVSVersion(const TXMLNode& root) override {
    return InternalDetectVSVersion(CompilerElement(root));
  }
  void LoadSettingsFromProjFile(const TXMLNode& settings) override;
  void LoadConfigCompilerOptionsFromProjFile(const TXMLNode& config) override;
  bool LoadCompilerOtherSettings(const TXMLNode& compiler) override;
  bool DetectNameSpace(const String& source, String& name) override;
  String GetProjectFilter() const override;
};

class TQLJSProjCompilerAction final : public TQLProjectCompiler<TQLCustomJSharpCompilerAction> {
  QL_ACTION_CLASS(TQLJSProjCompilerAction)
 public:
  int GetHelpTopicID() const override { return 2560; }
  String GetQuickHelpFilename() const override { return u"Plugins\\JSharpProjectCompiler.html"; }
  void ResetOptions() override;
  bool GenerateResponseFile(const String& projectDir, TStringList& lines) override;

  String GetCompilerTypeInProjectFile(const String&) const override { return u"VISUALJSHARP"; }
  TDotNetVSVersion DetectVSVersion(const TXMLNode& root) override {
    return InternalDetectVSVersion(root.SelectSingleNode(u"VISUALJSHARP"));
  }
  void LoadSettingsFromProjFile(const TXMLNode& settings) override;
  void LoadConfigCompilerOptionsFromProjFile(const TXMLNode& config) override;
  bool DetectNameSpace(const String& source, String& name) override;
  String GetProjectFilter() const override { return u"J# Project Files (*.vjsproj)|*.vjsproj|All Files (*.*)|*.*"; }

 private:
  String FJSharpRootNameSpace;  // names form resources only
  String FAdditionalOptions;
};

class TQLBorlandCSBuilderProjCompilerAction final : public TQLProjectCompiler<TQLCustomCSharpCompilerAction> {
  QL_ACTION_CLASS(TQLBorlandCSBuilderProjCompilerAction)
 public:
  int GetHelpTopicID() const override { return 2570; }
  String GetQuickHelpFilename() const override { return u"Plugins\\BorlandCSBuilderProjCompiler.html"; }

  void LoadConfigCompilerOptionsFromProjFile(const TXMLNode& optionsSet) override;
  bool DetectNameSpace(const String& source, String& name) override;
  String GetProjectFilter() const override { return u"C# Builder Files (*.bdsproj)|*.bdsproj|All Files (*.*)|*.*"; }
};

// The namespace-qualified class of a source file, by the language's rules; false when none.
bool DetectCSharpNameSpace(const String& source, String& name);
bool DetectVBNameSpace(const String& source, const String& rootNameSpace, String& name);
bool DetectJSharpNameSpace(const String& source, const String& rootNameSpace, String& name);

}  // namespace ql::dotnetpack
