// The documentation builder actions: MRefBuilder (reflection data of assemblies, given as lines or
// a project file set), BuildAssembler (topics from a manifest and a configuration) and
// XslTransform (XSL transforms of an XML file), with one machine option page holding the three
// tool paths, taken from the toolkit's default folder while unset.
// Thread-safety: an action runs on one thread at a time; the options belong to the options service.
#pragma once

#include "core/actions/ExecuteBaseAction.h"
#include "core/appservices/options/Options.h"
#include "platform/rtl/Classes.h"

namespace ql::dotnetpack {

// Declares the options for three SandCastle tool paths and the three actions that run those tools.
// The interface lets the actions read a path without knowing the options class that loads and
// stores it. The actions share no state with each other: each holds its own settings, which its
// setters and list getters fill. From these settings an action derives its command line, its start
// folder and its validation errors.
class IQLSandCastleOptions {
 public:
  virtual ~IQLSandCastleOptions() = default;
  virtual String GetMRefBuilderPath() const = 0;
  virtual void SetMRefBuilderPath(const String& value) = 0;
  virtual String GetBuildAssemblerPath() const = 0;
  virtual void SetBuildAssemblerPath(const String& value) = 0;
  virtual String GetXslTransformPath() const = 0;
  virtual void SetXslTransformPath(const String& value) = 0;
};

// Inherits from both the options base class and the interface, so the one registered object serves
// the options service as well as the actions. The setters go through Change instead of assigning
// the field directly, and a new setter should do the same.
class TQLSandCastleOptions final : public TQLOptionsObject, public IQLSandCastleOptions {
  QL_CLASS(TQLSandCastleOptions)

 public:
  static String GetName() { return u"SandCastle"; }
  static String GetCategory() { return u".Net Tools"; }
  TQLOptionsObjectClassRef GetClass() const override;
  // The same text as GetName returns, but written separately, so changing one does not change the
  // other.
  String GetOptionKey() const override { return u"SandCastle"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  // The tool in "$PROGRAMFILES\Sandcastle\ProductionTools\", or empty when it is not there.
  static String GetInstallPath(const String& fileName);

  String GetMRefBuilderPath() const override { return FMRef; }
  void SetMRefBuilderPath(const String& value) override { Change(FMRef, value); }
  String GetBuildAssemblerPath() const override { return FBuild; }
  void SetBuildAssemblerPath(const String& value) override { Change(FBuild, value); }
  String GetXslTransformPath() const override { return FXsl; }
  void SetXslTransformPath(const String& value) override { Change(FXsl, value); }

 private:
  // An empty path means that nothing was stored and the tool was not in the default folder either.
  // The matching action's GetExecutable then returns an empty string.
  String FMRef, FBuild, FXsl;
};
// The result can be null when no such options are registered, so test it before use.
std::shared_ptr<IQLSandCastleOptions> SandCastleOptions();

// Both the input assemblies and the dependencies come from one of two sources, a list of lines or
// a project file set, and each pair has its own flag. The sources are not merged: the flag picks
// one and the other is ignored.
class TQLSandCastleMRefBuilderAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLSandCastleMRefBuilderAction)

 public:
  TQLSandCastleMRefBuilderAction() = default;
  String GetExecutable() override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetStartingDir(const String& executable) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 7520; }
  String GetQuickHelpFilename() const override { return u"Plugins\\SandCastle-MRefBuilder.html"; }

  bool GetUseInputFileSet() const { return FUseInputFileSet; }
  void SetUseInputFileSet(bool value) { FUseInputFileSet = value; }
  String GetInputFileSetName() const { return FInputFileSetName; }
  void SetInputFileSetName(const String& value) { FInputFileSetName = value; }
  // Returns the list itself, not a copy, so changes made through the reference change the action.
  TStringList& GetAssemblies() { return FAssemblies; }
  String GetOutputFile() const { return FOutputFile; }
  void SetOutputFile(const String& value) { FOutputFile = value; }
  TStringList& GetDependencyAssemblies() { return FDependencyAssemblies; }
  bool GetUseDependencyFileSet() const { return FUseDependencyFileSet; }
  void SetUseDependencyFileSet(bool value) { FUseDependencyFileSet = value; }
  String GetDependencyFileSetName() const { return FDependencyFileSetName; }
  void SetDependencyFileSetName(const String& value) { FDependencyFileSetName = value; }
  bool GetIncludeInternal() const { return FIncludeInternal; }
  void SetIncludeInternal(bool value) { FIncludeInternal = value; }
  bool GetIncludeNamespace() const { return FIncludeNamespace; }
  void SetIncludeNamespace(bool value) { FIncludeNamespace = value; }

 private:
  // The files of a project file set, held only while its list is read; empty when there is none.
  std::vector<String> FileSetFiles(const String& name);
  // Every line of the list expanded; a line whose expansion fails is left out.
  void AddLines(const ICommandLineBuilderPtr& builder, const TStringList& lines, const Char* caption, const String& sw);

  // Chooses between FInputFileSetName when true and FAssemblies when false. The source not chosen
  // keeps its value, so switching back and forth loses nothing.
  bool FUseInputFileSet = false;
  String FInputFileSetName;
  TStringList FAssemblies;
  // Required, and also the source of the start folder: the tool runs in the folder of this file.
  String FOutputFile;
  TStringList FDependencyAssemblies;
  // Works for the dependencies as FUseInputFileSet does for the input, and is independent of it:
  // assemblies may come from lines while dependencies come from a file set.
  bool FUseDependencyFileSet = false;
  String FDependencyFileSetName;
  // Selects /internal+ when true and /internal- when false.
  bool FIncludeInternal = false;
  bool FIncludeNamespace = true;
};

// The simplest of the three actions: both of its files are required, and a failed expansion of
// either one stops the command line.
class TQLSandCastleBuildAssemblerAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLSandCastleBuildAssemblerAction)

 public:
  TQLSandCastleBuildAssemblerAction() = default;
  String GetExecutable() override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetStartingDir(const String& executable) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override { return u"SandCastle - BuildAssembler [ " + FManifestFile + u" ]"; }
  int GetHelpTopicID() const override { return 7530; }
  String GetQuickHelpFilename() const override { return u"Plugins\\SandCastle-BuildAssembler.html"; }

  String GetManifestFile() const { return FManifestFile; }
  void SetManifestFile(const String& value) { FManifestFile = value; }
  String GetConfigFile() const { return FConfigFile; }
  void SetConfigFile(const String& value) { FConfigFile = value; }

 private:
  // Held unexpanded, as entered. Expansion happens anew for the command line and for the start
  // folder, so both follow the current values of the variables.
  String FManifestFile, FConfigFile;
};

// Needs an input file, an output file and at least one transform; the extra arguments are
// optional.
class TQLSandCastleXslTransformAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLSandCastleXslTransformAction)

 public:
  TQLSandCastleXslTransformAction() = default;
  String GetExecutable() override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetStartingDir(const String& executable) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override { return u"SandCastle - XslTransform [ " + FSourceFile + u" ]"; }
  int GetHelpTopicID() const override { return 7510; }
  String GetQuickHelpFilename() const override { return u"Plugins\\Sandcastle-XslTransform.html"; }

  TStringList& GetArguments() { return FArguments; }
  String GetInputFile() const { return FSourceFile; }
  void SetInputFile(const String& value) { FSourceFile = value; }
  String GetOutputFile() const { return FOutputFile; }
  void SetOutputFile(const String& value) { FOutputFile = value; }
  TStringList& GetTransformFiles() { return FTransformFiles; }

 private:
  // Each line that is not empty becomes one /arg switch.
  TStringList FArguments;
  String FSourceFile, FOutputFile;
  // Each line gives one /xsl switch, in list order, once it has been expanded.
  TStringList FTransformFiles;
};

}  // namespace ql::dotnetpack
