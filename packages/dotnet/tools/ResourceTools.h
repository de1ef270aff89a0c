// The resource compiler (resgen) and IL assembler (ilasm) actions: one SDK or framework tool each,
// found for the chosen version and bitness by the .NET tool base.
// Thread-safety: an action runs on one thread at a time.
#pragma once

#include "packages/dotnet/ToolSupport.h"
#include "packages/dotnet/base/DotNetAction.h"

namespace ql::dotnetpack {

// Defines two actions that each run one .NET command-line tool: resgen.exe to compile resources
// and ilasm.exe to assemble IL source. Both call InitDefaultVersion on construction and tell the
// base class which tool to find and where it belongs. Their options are kept as unexpanded text,
// flags and numbers, which Validate checks and GetCommandLine turns into arguments. Options
// therefore have to be set before those calls, and a run does not write expanded values back.
class TQLResGenAction final : public TQLDotNetAction {
  QL_ACTION_CLASS(TQLResGenAction)
 public:
  TQLResGenAction() { InitDefaultVersion(); }
  TQLDotNetToolType GetDotNetToolType() const override { return ttSDK; }
  String GetDotNetTool() const override { return u"resgen.exe"; }
  // resgen's "Error: ..." and "Warning: ..." lines.
  bool RecognisesOutput() const override { return true; }
  TStatusTag RecogniseOutputLine(StringView line) override { return ToolOwnLineStatus(line); }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 2890; }
  String GetQuickHelpFilename() const override { return u"Plugins\\DotNetResGen.html"; }
  // Prefers the expanded WorkingDirectory and uses the base class's folder when that is blank.
  String GetStartingDir(const String& executable) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  // Gives out the action's own list for editing in place; the reference is valid only as long as
  // the action.
  TStringList& GetInputFiles() { return FInputFiles; }
  String GetOutputFile() const { return FOutputFile; }
  void SetOutputFile(const String& value) { FOutputFile = value; }
  String GetTypeFile() const { return FTypeFile; }
  void SetTypeFile(const String& value) { FTypeFile = value; }
  bool GetCreateClassFile() const { return FCreateClassFile; }
  void SetCreateClassFile(bool value) { FCreateClassFile = value; }
  String GetClassLanguage() const { return FClassLanguage; }
  void SetClassLanguage(const String& value) { FClassLanguage = value; }
  bool GetIsPublicClass() const { return FIsPublicClass; }
  void SetIsPublicClass(bool value) { FIsPublicClass = value; }
  String GetNamespace() const { return FNamespace; }
  void SetNamespace(const String& value) { FNamespace = value; }
  String GetStrongClassName() const { return FStrongClassName; }
  void SetStrongClassName(const String& value) { FStrongClassName = value; }
  String GetClassFileName() const { return FClassFileName; }
  void SetClassFileName(const String& value) { FClassFileName = value; }
  String GetTypeAssemblyFileName() const { return FTypeAssemblyFileName; }
  void SetTypeAssemblyFileName(const String& value) { FTypeAssemblyFileName = value; }
  String GetWorkingDirectory() const { return FWorkingDirectory; }
  void SetWorkingDirectory(const String& value) { FWorkingDirectory = value; }

 private:
  // The number of entries matters as well as their text: it decides whether a class file is
  // allowed and takes part in choosing the /compile form.
  TStringList FInputFiles;
  String FOutputFile, FTypeFile, FClassLanguage, FNamespace, FStrongClassName, FClassFileName, FTypeAssemblyFileName,
      FWorkingDirectory;
  // Switches on the /str: argument; while it is off, the language, namespace, class and class file
  // texts are ignored.
  bool FCreateClassFile = false;
  bool FIsPublicClass = false;
};

// Unlike resgen, this tool is looked up as a framework tool. Its options are public fields with no
// accessors, so a change to one takes effect without any check until Validate or GetCommandLine
// runs.
class TQLMSILAssemblerAction final : public TQLDotNetAction {
  QL_ACTION_CLASS(TQLMSILAssemblerAction)
 public:
  TQLMSILAssemblerAction() { InitDefaultVersion(); }
  TQLDotNetToolType GetDotNetToolType() const override { return ttFramework; }
  String GetDotNetTool() const override { return u"ilasm.exe"; }
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override { return GetActionName() + u" [ " + FSourceFile + u" ]"; }
  int GetHelpTopicID() const override { return 6600; }
  String GetQuickHelpFilename() const override { return u"Plugins\\MSIL.html"; }
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  void BeforeExecute(const ICommandLineBuilderPtr& builder) override;

  // FSourceFile may hold several files, one on each line; the other three hold a single value
  // each.
  String FSourceFile, FKey, FResourceFile, FOutputFile;
  bool FOverrideFileAlignment = false, FOverrideImageBase = false, FOverrideImageFlags = false,
       FOverrideImageSubsystem = false, FUseKey = false, FBuildDLL = false, FDebug = false, FQuiet = false;
  // Each number counts only while its override flag is on: an FImageBase of 4194304 with
  // FOverrideImageBase off adds no /base. As signed 32-bit values, they cannot exceed 2147483647.
  int32_t FFileAlignment = 0, FImageBase = 0, FImageFlags = 0, FImageSubsystem = 0;
};

}  // namespace ql::dotnetpack
