// The NDoc action, which runs the NDoc console on a project file, a list of assemblies or a folder
// searched for them, and the option that says where the two consoles lie.
// Thread-safety: an action runs on one thread at a time; the option object is the process's.
#pragma once

#include "core/actions/ExecuteBaseAction.h"
#include "core/appservices/options/Options.h"
#include "packages/dotnet/DotNetTypes.h"

namespace ql::dotnetpack {

QL_ENUM(TNDocMode, ndocUseProjectFile, ndocAssemblies, ndocFindAssemblies)
QL_ENUM(TDocumenter, docDefault, docHtmlHelp2, docJavaDoc, docLaTeX, docLinearHtml, docMSDN, docMSDN2003, docXML,
        docVSDotNet2003)

class IQLNDocOptions {
 public:
  virtual ~IQLNDocOptions() = default;
  virtual String GetNDocLocation() const = 0;
  virtual void SetNDocLocation(const String& value) = 0;
  virtual String GetNDoc13Location() const = 0;
  virtual void SetNDoc13Location(const String& value) = 0;
  virtual int GetDefaultNDocVer() const = 0;
  virtual void SetDefaultNDocVer(int value) = 0;
};

class TQLNDocOptions final : public TQLOptionsObject, public IQLNDocOptions {
  QL_CLASS(TQLNDocOptions)
 public:
  static String GetName() { return u"NDoc"; }
  static String GetCategory() { return u"Help Compilers"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"NDoc"; }
  TQLOptionType GetOptionType() const override { return ktMachine; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  TQLOptionsObject* GetImplementation() override { return this; }

  String GetNDocLocation() const override { return FNDocLocation; }
  void SetNDocLocation(const String& value) override { Change(FNDocLocation, value); }
  String GetNDoc13Location() const override { return FNDoc13Location; }
  void SetNDoc13Location(const String& value) override { Change(FNDoc13Location, value); }
  int GetDefaultNDocVer() const override { return FDefaultNDocVer; }
  void SetDefaultNDocVer(int value) override { Change(FDefaultNDocVer, value); }

 private:
  String FNDocLocation;
  String FNDoc13Location;
  int FDefaultNDocVer = 0;
};

// The registered option object; none before the package registered it.
std::shared_ptr<IQLNDocOptions> NDocOptions();

class TQLNDocAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLNDocAction)
 public:
  TQLNDocAction();
  void Loaded() override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 2770; }
  String GetQuickHelpFilename() const override { return u"Plugins\\NDoc.html"; }
  String GetExecutable() override;
  String GetStartingDir(const String& executable) override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;

  // The property list of a documenter; nullptr for docDefault.
  TStringList* DocumenterProps(TDocumenter documenter);

  TNDocMode FNDocMode = ndocUseProjectFile;
  TDocumenter FDocumenter = docDefault;
  TNDocVersion FNDocVersion = NDoc12;
  String FProjectFile, FFindDirectory, FMaximumDepth, FNamespaceSummFile;
  bool FVerbose = false;
  TStringList FAssemblies;
  TStringList FHtmlHelp2Props, FJavaDocProps, FVSDotNet2003Props, FLaTeXProps, FLinearHtmlProps, FMSDNProps,
      FMSDN2003Props, FXMLProps;

 private:
  // Appends every name of each documenter that its list lacks, with an empty value.
  void FillProps();
};

}  // namespace ql::dotnetpack
