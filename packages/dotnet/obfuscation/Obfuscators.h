// The obfuscator actions "Dotfuscator" (a configuration file made in the tool's own editor) and
// "Demeanor" (one assembly with switches set on the pages), each with its machine option naming
// the tool, found in the registry while the options load when nothing is stored.
// Thread-safety: an action runs on one thread at a time; the options belong to the options service.
#pragma once

#include "core/actions/ExecuteBaseAction.h"
#include "core/appservices/options/Options.h"
#include "platform/rtl/Classes.h"

namespace ql::dotnetpack {

class IQLDotfuscatorOptions {
 public:
  virtual ~IQLDotfuscatorOptions() = default;
  virtual String GetDotfuscatorExe() const = 0;
  virtual void SetDotfuscatorExe(const String& value) = 0;
};

// Joins two unrelated bases: TQLOptionsObject gives it the load and save cycle, the interface
// gives callers access to the path. Being final, it is the end of both hierarchies.
class TQLDotfuscatorOptions final : public TQLOptionsObject, public IQLDotfuscatorOptions {
  QL_CLASS(TQLDotfuscatorOptions)

 public:
  static String GetName() { return u"Dotfuscator"; }
  static String GetCategory() { return u".Net Tools"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"Dotfuscator"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  String GetDotfuscatorExe() const override { return FExe; }
  // Hands the field and the new value to Change rather than assigning, as the other option setters
  // here do; a new option should follow the same route.
  void SetDotfuscatorExe(const String& value) override { Change(FExe, value); }

 private:
  String FExe;
};
// Returns the interface, so a caller can read or set the path but cannot trigger loading or saving
// through it.
std::shared_ptr<IQLDotfuscatorOptions> DotfuscatorOptions();

// Same shape as the Dotfuscator interface but a distinct type, so the path of one tool cannot be
// passed where the other is expected.
class IQLDemeanorOptions {
 public:
  virtual ~IQLDemeanorOptions() = default;
  virtual String GetDemeanorExe() const = 0;
  virtual void SetDemeanorExe(const String& value) = 0;
};

class TQLDemeanorOptions final : public TQLOptionsObject, public IQLDemeanorOptions {
  QL_CLASS(TQLDemeanorOptions)

 public:
  static String GetName() { return u"Demeanor"; }
  static String GetCategory() { return u".Net Tools"; }
  TQLOptionsObjectClassRef GetClass() const override;
  String GetOptionKey() const override { return u"Demeanor"; }
  void LoadOptions(const IQLOptionsReaderPtr& reader) override;
  void SaveOptions(const IQLOptionsWriterPtr& writer) override;
  String GetDemeanorExe() const override { return FExe; }
  void SetDemeanorExe(const String& value) override { Change(FExe, value); }

 private:
  // The only state of the object; it is empty until loading or the setter fills it.
  String FExe;
};
std::shared_ptr<IQLDemeanorOptions> DemeanorOptions();

// dvNormal, not the first enumerator, is what a new action starts with, so a zeroed value would
// mean dvQuiet instead.
QL_ENUM(TQLDotfuscatorVerbosity, dvQuiet, dvNormal, dvVerbose)

class TQLDotfuscatorAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLDotfuscatorAction)

 public:
  TQLDotfuscatorAction();

  String GetExecutable() override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  String GetStartingDir(const String& executable) override;
  bool InterpretResult(uint32_t exitCode) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  // Shows the field as stored, without expanding expressions: a value of app.xml gives
  // "Dotfuscator [ app.xml ]", and an empty one leaves the brackets with only spaces between them.
  String GetFormattedDescription() const override { return u"Dotfuscator [ " + FConfigurationFile + u" ]"; }
  int GetHelpTopicID() const override { return 3830; }
  String GetQuickHelpFilename() const override { return u"Plugins\\Dotfuscator.html"; }

  bool GetInvestigateOnly() const { return FInvestigateOnly; }
  void SetInvestigateOnly(bool value) { FInvestigateOnly = value; }
  // Returns a reference to the member, so callers edit the list in place and no setter exists. The
  // reference is valid only as long as the action lives.
  TStringList& GetProperties() { return FProperties; }
  String GetConfigurationFile() const { return FConfigurationFile; }
  void SetConfigurationFile(const String& value) { FConfigurationFile = value; }
  TQLDotfuscatorVerbosity GetVerbosity() const { return FVerbosity; }
  void SetVerbosity(TQLDotfuscatorVerbosity value) { FVerbosity = value; }
  bool GetShowDotfuscatorWindow() const { return FShowDotfuscatorWindow; }
  void SetShowDotfuscatorWindow(bool value) { FShowDotfuscatorWindow = value; }

 private:
  bool FInvestigateOnly = false;
  TStringList FProperties;
  String FConfigurationFile;
  TQLDotfuscatorVerbosity FVerbosity = dvNormal;
  bool FShowDotfuscatorWindow = false;
};

QL_ENUM(TDemeanorNamingOption, dnoName, dnoNumeric, dnoUnicode)
QL_ENUM(TDemeanorCategory, dcEnumerations, dcEvents, dcFields, dcMethods, dcParameters, dcProperties, dcTypes,
        dcResources)
using TDemeanorCategories = TEnumSet<TDemeanorCategory>;

class TQLDemeanorAction final : public TQLExecuteAbstractAction {
  QL_ACTION_CLASS(TQLDemeanorAction)

 public:
  TQLDemeanorAction();

  String GetExecutable() override;
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override;
  // Ignores the executable and returns an empty string, unlike the Dotfuscator action, which has
  // its own implementation; the result here therefore never depends on the settings.
  String GetStartingDir(const String&) override { return String(); }
  bool InterpretResult(uint32_t exitCode) override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& error) override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetPropertyHelp(TStringList& desc) override;
  String GetFormattedDescription() const override { return u"Demeanor [ " + FAssemblyName + u" ]"; }
  int GetHelpTopicID() const override { return 3840; }
  String GetQuickHelpFilename() const override { return u"Plugins\\Demeanor.html"; }

// Generates a getter that returns a copy and a setter that assigns to the field with the same name
// after an F. AssemblyName, for example, becomes GetAssemblyName and SetAssemblyName over
// FAssemblyName, so a new property needs both a line here and a matching private field. The macro
// is undefined after the list to keep it out of including files.
#define QL_DEMEANOR_PROP(Type, Name)         \
  Type Get##Name() const { return F##Name; } \
  void Set##Name(const Type& value) { F##Name = value; }
  QL_DEMEANOR_PROP(String, AssemblyName)
  QL_DEMEANOR_PROP(bool, ObfuscateAll)
  QL_DEMEANOR_PROP(bool, CompilerControlled)
  QL_DEMEANOR_PROP(bool, InSitu)
  QL_DEMEANOR_PROP(String, OutputFolder)
  QL_DEMEANOR_PROP(TDemeanorNamingOption, Naming)
  QL_DEMEANOR_PROP(String, ReportFile)
  QL_DEMEANOR_PROP(TDemeanorCategories, ObfuscateCategories)
  QL_DEMEANOR_PROP(bool, ForceParameters)
  QL_DEMEANOR_PROP(bool, Verbose)
  QL_DEMEANOR_PROP(bool, IsEnterprise)
  QL_DEMEANOR_PROP(String, EnterpriseAssemblyName)
  QL_DEMEANOR_PROP(bool, EnterpriseApplication)
  QL_DEMEANOR_PROP(String, EnterpriseConfigFile)
  QL_DEMEANOR_PROP(bool, EnterpriseEncryptStrings)
  QL_DEMEANOR_PROP(bool, EnterpriseNoSerializable)
#undef QL_DEMEANOR_PROP
  TStringList& GetExclude() { return FExclude; }
  // The list properties are written by hand because the macro's getter would return a copy, and
  // edits made to a copy would be lost.
  TStringList& GetRegularExpressions() { return FRegularExpressions; }
  TStringList& GetEnterpriseExcludeAssemblyName() { return FEnterpriseExcludeAssemblyName; }
  TStringList& GetEnterpriseSatelliteAssemblies() { return FEnterpriseSatelliteAssemblies; }

 private:
  String FAssemblyName, FOutputFolder, FReportFile, FEnterpriseAssemblyName, FEnterpriseConfigFile;
  // The initialisers matter: plain bool members would otherwise hold indeterminate values. All
  // switches start off.
  bool FObfuscateAll = false, FCompilerControlled = false, FInSitu = false, FForceParameters = false;
  bool FVerbose = false, FIsEnterprise = false, FEnterpriseApplication = false, FEnterpriseEncryptStrings = false;
  bool FEnterpriseNoSerializable = false;
  TDemeanorNamingOption FNaming = dnoName;
  TDemeanorCategories FObfuscateCategories;
  TStringList FExclude, FRegularExpressions, FEnterpriseExcludeAssemblyName, FEnterpriseSatelliteAssemblies;
};

}  // namespace ql::dotnetpack
