// The Dotfuscator and Demeanor actions and their options.
#include "packages/dotnet/obfuscation/Obfuscators.h"

#include "core/appservices/options/SettingHint.h"
#include "core/foundation/Strings.h"
#include "core/interfaces/Validation.h"
#include "core/process/Spawn.h"
#include "packages/dotnet/ToolSupport.h"
#include "packages/dotnet/base/RegistryLookups.h"
#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

constexpr Char kInstallerAssemblies[] = u"\\SOFTWARE\\Microsoft\\Installer\\Assemblies";

// A path found by detection is still missing while it is empty or names no file.
bool Missing(const String& path) { return path.empty() || !FileExistsAt(path); }

void AddLines(TStringList& list, std::initializer_list<const Char*> lines) {
  for (const Char* line : lines) list.Add(line);
}

}  // namespace

// ---- options ----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLDotfuscatorOptions, TQLOptionsObject) {
  // LoadOptions, SaveOptions and the hint in the action's Validate use this same name, so a rename
  // has to reach all of them.
  b.String(u"DotfuscatorExe", &TQLDotfuscatorOptions::GetDotfuscatorExe, &TQLDotfuscatorOptions::SetDotfuscatorExe);
}
TQLOptionsObjectClassRef TQLDotfuscatorOptions::GetClass() const { return OptionsClassOf<TQLDotfuscatorOptions>(); }

// A stored path ends the search even if it names no file; only an empty one starts detection.
// Detection goes from the installer's assembly list through the Visual Studio 7.1 tool entries to
// an installer component record. A later find replaces an earlier one only when that one is
// missing on disk.
void TQLDotfuscatorOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FExe = reader->ReadString(u"DotfuscatorExe", String());
  if (!FExe.empty()) return;
  FExe = FindAssemblyPath(u"Dotfuscator.exe", win::HKEY_CURRENT_USER, kInstallerAssemblies);
  // This entry is read only when the first lookup gave nothing at all. A path that was found but
  // names no file skips it and goes on to the next check, which does look at the disk.
  if (FExe.empty())
    FExe = RegistryText(win::HKEY_CURRENT_USER, u"Software\\Microsoft\\VisualStudio\\7.1\\External Tools", u"ToolCmd2");
  if (Missing(FExe)) {
    const String found = RegistryText(
        win::HKEY_LOCAL_MACHINE,
        u"SOFTWARE\\Microsoft\\VisualStudio\\7.1\\External Tools\\Dot&fuscator Community Edition", u"ToolCmd");
    // An empty answer must not wipe out what was found before, so a path whose file is missing is
    // kept when nothing better turns up.
    if (!found.empty()) FExe = found;
  }
  if (Missing(FExe)) {
    // S-1-5-18 is the local system account, under which Windows Installer records per-machine
    // installs. The component key and the value name are matched literally and must stay exactly
    // as written.
    const String found = RegistryText(win::HKEY_LOCAL_MACHINE,
                                      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\"
                                      u"Components\\16128618CA0D70D44A319D85E0C6ED76",
                                      u"9040160281AC6A14E9129AA38EE27E5C");
    if (!found.empty()) FExe = found;
  }
}

// Writes the path whatever its source, so a detected one is stored too. Once it is read back it
// counts as a set path, and detection no longer runs.
void TQLDotfuscatorOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteString(u"DotfuscatorExe", FExe);
}

// The result can be null, and GetExecutable tests for that before using it.
std::shared_ptr<IQLDotfuscatorOptions> DotfuscatorOptions() {
  return RegisteredOptions<TQLDotfuscatorOptions, IQLDotfuscatorOptions>();
}

QL_DEFINE_CLASS(TQLDemeanorOptions, TQLOptionsObject) {
  b.String(u"DemeanorExe", &TQLDemeanorOptions::GetDemeanorExe, &TQLDemeanorOptions::SetDemeanorExe);
}
TQLOptionsObjectClassRef TQLDemeanorOptions::GetClass() const { return OptionsClassOf<TQLDemeanorOptions>(); }

// Unlike the Dotfuscator search, this one stops at the first non-empty answer without looking at
// the disk. The action's Validate makes that check later.
void TQLDemeanorOptions::LoadOptions(const IQLOptionsReaderPtr& reader) {
  TQLOptionsObject::LoadOptions(reader);
  FExe = reader->ReadString(u"DemeanorExe", String());
  if (!FExe.empty()) return;
  FExe = FindAssemblyPath(u"Demeanor.exe", win::HKEY_CURRENT_USER, kInstallerAssemblies);
  if (!FExe.empty()) return;
  const String folder = RegistryText(win::HKEY_CURRENT_USER,
                                     u"Software\\Wise Owl, Inc.\\Demeanor for .NET, Personal Edition", u"InstallDir");
  // The registry holds only the install folder here, so the file name is added. For a folder
  // C:\Demeanor the path becomes C:\Demeanor\Demeanor.exe, with one separator whether or not the
  // folder ended in one.
  if (!folder.empty()) FExe = WithTrailingSeparator(folder) + u"Demeanor.exe";
}

void TQLDemeanorOptions::SaveOptions(const IQLOptionsWriterPtr& writer) {
  TQLOptionsObject::SaveOptions(writer);
  writer->WriteString(u"DemeanorExe", FExe);
}

std::shared_ptr<IQLDemeanorOptions> DemeanorOptions() {
  return RegisteredOptions<TQLDemeanorOptions, IQLDemeanorOptions>();
}

// ---- Dotfuscator ------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLDotfuscatorAction, TQLExecuteAbstractAction) {
  using T = TQLDotfuscatorAction;
  // The names given to the properties here are the keys of the lines in GetPropertyAlias and
  // GetPropertyHelp. A property renamed in one place only would lose its label or its help text.
  b.SerializeAs(u"action.dotfuscator.execute");
  b.Bool(u"InvestigateOnly", &T::GetInvestigateOnly, &T::SetInvestigateOnly).Default(false);
  b.Strings(u"Properties", &T::GetProperties);
  b.String(u"ConfigurationFile", &T::GetConfigurationFile, &T::SetConfigurationFile);
  b.Enum<TQLDotfuscatorVerbosity>(u"Verbosity", &T::GetVerbosity, &T::SetVerbosity);
  b.Bool(u"ShowDotfuscatorWindow", &T::GetShowDotfuscatorWindow, &T::SetShowDotfuscatorWindow).Default(false);
}

const TQLActionTypeInfo& TQLDotfuscatorAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Dotfuscator", u"", false};
  return info;
}

TQLDotfuscatorAction::TQLDotfuscatorAction() {
  FLiveCapture = true;
  FRedirectStdErr = true;
}

// Without a registered options object the path is empty, which Validate reports in the same way as
// a path that was not set.
String TQLDotfuscatorAction::GetExecutable() {
  const auto options = DotfuscatorOptions();
  return options ? options->GetDotfuscatorExe() : String();
}

// Adds the switches first, then the properties as one argument, and the configuration file last.
// Returns false when the configuration file's name cannot be expanded or names no file.
bool TQLDotfuscatorAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // Refreshed whenever the command line is built, so the property's value at that moment decides.
  FHideWindow = !FShowDotfuscatorWindow;
  if (FVerbosity == dvQuiet) builder->AddArgument(u"/q", String(), TQuoted::qtNone);
  if (FVerbosity == dvVerbose) builder->AddArgument(u"/v", String(), TQuoted::qtNone);
  if (FInvestigateOnly) builder->AddArgument(u"/i", String(), TQuoted::qtNone);
  String properties;
  for (int i = 0; i < FProperties.Count(); ++i) {
    const String& line = FProperties[i];
    // A useful line needs at least a name, an equals sign and one character: "a=1" has three and
    // is kept, while "a=" and empty lines are dropped.
    if (line.size() <= 2) continue;
    // The split is at the first equals sign and comes before expansion. "path=x=y" gives the name
    // path and the value x=y, and an equals sign that comes out of an expanded variable cannot
    // move the split. A line with no equals sign becomes a name with an empty value.
    const size_t eq = line.find(u'=');
    const String name = ExpandExpression(eq == String::npos ? line : line.substr(0, eq), true);
    const String value = ExpandExpression(eq == String::npos ? String() : line.substr(eq + 1), true);
    properties += name + u"=" + DoubleQuoteString(value, true) + u",";
  }
  // Each pair ended in a comma, so the last one is cut off. The test also keeps pop_back away from
  // an empty string and leaves out the switch when no line was usable.
  if (!properties.empty()) {
    properties.pop_back();
    // Added without further quoting because each value was already quoted on its own; the lines
    // "a=1" and "b=2" share this single argument.
    builder->AddArgument(u"/p=" + properties, String(), TQuoted::qtNone);
  }
  String config;
  if (!TryExpandExpression(u"Configuration File", FConfigurationFile, config, true)) return false;
  // Checked here rather than in Validate, which sees only the unexpanded text and can tell no more
  // than whether it is empty.
  if (!FileExistsAt(config)) {
    LogError(u"Error: Configuration file does not exists or not specified");
    return false;
  }
  // Quotes already around the path are removed first, so that they do not double up with those the
  // builder adds.
  builder->AddArgument(String(), OperandPath(StripQuotes(config)), TQuoted::qtDouble);
  // Logged after the last argument so that the line shows the whole command.
  if (FVerbosity != dvQuiet) LogInfo(u"Using commandline: " + builder->GetAsLogString());
  return true;
}

// The run starts in the configuration file's folder, not the executable's. The name is expanded
// again here, so this does not depend on GetCommandLine having run; if that fails, the folder is
// empty.
String TQLDotfuscatorAction::GetStartingDir(const String&) {
  String config;
  if (!TryExpandExpression(u"Configuration File", FConfigurationFile, config, true)) return String();
  return FolderOf(config);
}

// The quiet setting shortens only the success message. A failure still shows its exit code in
// hexadecimal.
bool TQLDotfuscatorAction::InterpretResult(uint32_t exitCode) {
  if (exitCode == 0 && FVerbosity == dvQuiet)
    LogSuccess(u"Done");
  else if (exitCode == 0)
    LogSuccess(u"Return value is: $" + Hex8(exitCode));
  else
    LogError(u"Return value is: $" + Hex8(exitCode));
  return exitCode == 0;
}

// Both checks run even if the first fails, so one pass reports everything. The error about the
// path carries the options object it concerns, while the one about the action's own property
// passes null.
bool TQLDotfuscatorAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = true;
  if (GetExecutable().empty()) {
    error->AddError(
        u"Dotfuscation Option",
        WithOptionSettingHint<TQLDotfuscatorOptions>(u"Dotfuscator Executable path not set", u"DotfuscatorExe"),
        RegisteredOptionsObject<TQLDotfuscatorOptions>());
    result = false;
  }
  if (FConfigurationFile.empty()) {
    error->AddError(u"Configuration File", u"Configuration file is not set", nullptr);
    result = false;
  }
  return result;
}

// A line in brackets opens a group, and the others pair a property name with the label shown for
// it. The base class adds its lines first.
void TQLDotfuscatorAction::GetPropertyAlias(TStringList& alias) {
  TQLExecuteAbstractAction::GetPropertyAlias(alias);
  AddLines(alias, {u"[Dotfuscator]", u"InvestigateOnly=Investigate Only", u"Properties=Properties",
                   u"ConfigurationFile=Configuration File", u"Verbosity=Verbosity",
                   u"ShowDotfuscatorWindow=Show Dotfuscator Window"});
}

void TQLDotfuscatorAction::GetPropertyHelp(TStringList& desc) {
  TQLExecuteAbstractAction::GetPropertyHelp(desc);
  AddLines(desc,
           {u"InvestigateOnly=If activated, Dotfuscator runs without writing anything to the output. For testing only",
            u"Properties=List of additional properties need\u00e9d to configure the configuration file. Optional",
            u"ConfigurationFile=THe file containing the configuration for the obfuscation. This file should be "
            u"created in the Dotfuscator GUI. Required",
            u"Verbosity=Sets the analysis report level.",
            u"ShowDotfuscatorWindow=Show Dotfuscator window, useful for community edition as it pops up a dialog"});
}

// ---- Demeanor ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLDemeanorAction, TQLExecuteAbstractAction) {
  using T = TQLDemeanorAction;
  // As with the other action, these names must match the alias and help lists. GetHiddenProperties
  // repeats the names from IsEnterprise onwards.
  b.SerializeAs(u"action.demeanor.execute");
  b.String(u"AssemblyName", &T::GetAssemblyName, &T::SetAssemblyName);
  b.Bool(u"ObfuscateAll", &T::GetObfuscateAll, &T::SetObfuscateAll).Default(false);
  b.Bool(u"CompilerControlled", &T::GetCompilerControlled, &T::SetCompilerControlled).Default(false);
  b.Strings(u"Exclude", &T::GetExclude);
  b.Bool(u"InSitu", &T::GetInSitu, &T::SetInSitu).Default(false);
  b.String(u"OutputFolder", &T::GetOutputFolder, &T::SetOutputFolder);
  b.Enum<TDemeanorNamingOption>(u"Naming", &T::GetNaming, &T::SetNaming).Default(dnoName);
  b.String(u"ReportFile", &T::GetReportFile, &T::SetReportFile);
  // No default is declared here; the starting set, with all eight categories, comes from the
  // constructor.
  b.Set<TDemeanorCategory>(u"ObfuscateCategories", u"TDemeanorCategories", &T::GetObfuscateCategories,
                           &T::SetObfuscateCategories);
  b.Bool(u"ForceParameters", &T::GetForceParameters, &T::SetForceParameters).Default(false);
  b.Strings(u"RegularExpressions", &T::GetRegularExpressions);
  b.Bool(u"Verbose", &T::GetVerbose, &T::SetVerbose).Default(false);
  b.Bool(u"IsEnterprise", &T::GetIsEnterprise, &T::SetIsEnterprise).Default(false);
  b.String(u"EnterpriseAssemblyName", &T::GetEnterpriseAssemblyName, &T::SetEnterpriseAssemblyName);
  b.Strings(u"EnterpriseExcludeAssemblyName", &T::GetEnterpriseExcludeAssemblyName);
  b.Bool(u"EnterpriseApplication", &T::GetEnterpriseApplication, &T::SetEnterpriseApplication).Default(false);
  b.String(u"EnterpriseConfigFile", &T::GetEnterpriseConfigFile, &T::SetEnterpriseConfigFile);
  b.Bool(u"EnterpriseEncryptStrings", &T::GetEnterpriseEncryptStrings, &T::SetEnterpriseEncryptStrings).Default(false);
  b.Bool(u"EnterpriseNoSerializable", &T::GetEnterpriseNoSerializable, &T::SetEnterpriseNoSerializable).Default(false);
  b.Strings(u"EnterpriseSatelliteAssemblies", &T::GetEnterpriseSatelliteAssemblies);
}

const TQLActionTypeInfo& TQLDemeanorAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Demeanor", u"", false};
  return info;
}

// A full set is the neutral state: GetCommandLine adds a switch for each category that is absent,
// so a new action adds none.
TQLDemeanorAction::TQLDemeanorAction()
    : FObfuscateCategories{dcEnumerations, dcEvents,     dcFields, dcMethods,
                           dcParameters,   dcProperties, dcTypes,  dcResources} {}

String TQLDemeanorAction::GetExecutable() {
  const auto options = DemeanorOptions();
  return options ? options->GetDemeanorExe() : String();
}

bool TQLDemeanorAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The switches that take a value carry their own colon, so name and value must be joined with
  // nothing between them: "/out:" and C:\out give /out:C:\out. This has to be set before such
  // arguments are added.
  builder->SetDefValueSep(String());
  const auto add = [&](const String& name) { builder->AddArgument(name, String(), TQuoted::qtNone); };
  if (FObfuscateAll) add(u"/all");
  if (FCompilerControlled) add(u"/cc");
  if (FInSitu) add(u"/insitu");
  if (FVerbose) add(u"/v");
  // The exclusions share one comma-separated switch, while each regular expression gets its own,
  // so a comma inside one, as in ^Get.{1,3}$, does not act as a separator. Neither list is
  // expanded for variables.
  if (FExclude.Count() > 0) add(u"/x:" + FExclude.CommaText());
  for (int i = 0; i < FRegularExpressions.Count(); ++i) add(u"/xr:" + FRegularExpressions[i]);
  // One naming switch is added in every case; a value other than the first two selects Unicode
  // names.
  add(FNaming == dnoName ? u"/names:alpha" : FNaming == dnoNumeric ? u"/names:numeric" : u"/names:unicode");
  if (!FOutputFolder.empty()) {
    const String folder = ExpandExpression(FOutputFolder, true);
    // Building the command line has an effect on the disk: the output folder, and below it the
    // report's folder, are created before the tool starts.
    ForceFolders(folder);
    builder->AddArgument(u"/out:", folder, TQuoted::qtAutoDouble);
  }
  if (!FReportFile.empty()) {
    const String report = ExpandExpression(FReportFile, true);
    // A bare file name such as report.xml has no folder part, so there is nothing to create.
    if (!FolderOf(report).empty()) ForceFolders(FolderOf(report));
    builder->AddArgument(u"/report:", report, TQuoted::qtAutoDouble);
  }
  // Indexed by the value of TDemeanorCategory, so the order here must follow the enumeration,
  // which has to begin at 0. Leaving dcEvents out of the set adds /noEvents. A new category needs
  // its switch at the same position and, if it comes last, a new upper bound in the loop.
  static const Char* const kNo[] = {u"/noEnumerations", u"/noEvents",     u"/noFields", u"/noMethods",
                                    u"/noParameters",   u"/noProperties", u"/noTypes",  u"/noResources"};
  for (int c = dcEnumerations; c <= dcResources; ++c)
    if (!FObfuscateCategories.Contains(static_cast<TDemeanorCategory>(c))) add(kNo[c]);
  if (FForceParameters) add(u"/forceparameters");
  // Quotes are stripped after expansion, so those that come from a variable's value go as well.
  // The assembly is the nameless argument and follows all switches.
  builder->AddArgument(String(), OperandPath(StripQuotes(ExpandExpression(FAssemblyName, true))), TQuoted::qtDouble);
  if (FVerbose) LogInfo(u"Using commandline: " + builder->GetAsLogString());
  // Nothing here stops the run; an assembly name that was left empty is caught by Validate.
  return true;
}

// Success is silent, and only a nonzero code is logged.
bool TQLDemeanorAction::InterpretResult(uint32_t exitCode) {
  if (exitCode != 0) LogError(u"ReturnValue is $" + Hex8(exitCode));
  return exitCode == 0;
}

// Starts from the base class's verdict, so a failure found there stands even if both checks below
// pass.
bool TQLDemeanorAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  bool result = TQLExecuteAbstractAction::Validate(error);
  // Tests the disk and not just for an empty path, since detection may have put the path together
  // from an install folder without checking it.
  if (!FileExistsAt(GetExecutable())) {
    error->AddError(
        u"Demeanor Options",
        WithOptionSettingHint<TQLDemeanorOptions>(u"Path to demeanor.exe not specified or not found", u"DemeanorExe"),
        RegisteredOptionsObject<TQLDemeanorOptions>());
    result = false;
  }
  if (FAssemblyName.empty()) {
    error->AddError(u"Assembly Name", u"Assembly name has not been set", nullptr);
    result = false;
  }
  return result;
}

// These properties stay part of the class definition and keep their labels and help; this list
// only adds them to the hidden ones.
void TQLDemeanorAction::GetHiddenProperties(TStringList& props) {
  TQLExecuteAbstractAction::GetHiddenProperties(props);
  AddLines(props, {u"IsEnterprise", u"EnterpriseAssemblyName", u"EnterpriseExcludeAssemblyName",
                   u"EnterpriseApplication", u"EnterpriseConfigFile", u"EnterpriseEncryptStrings",
                   u"EnterpriseNoSerializable", u"EnterpriseSatelliteAssemblies"});
}

// The two bracketed headings matter because labels repeat: AssemblyName and EnterpriseAssemblyName
// are both shown as "Assembly Name" and differ only by their group.
void TQLDemeanorAction::GetPropertyAlias(TStringList& alias) {
  TQLExecuteAbstractAction::GetPropertyAlias(alias);
  AddLines(alias, {u"[Demeanor (All Versions)]",
                   u"AssemblyName=Assembly Name",
                   u"ObfuscateAll=Obfuscate All",
                   u"CompilerControlled=Compiler Controlled Obfuscation",
                   u"Exclude=Exclude",
                   u"InSitu=Obfuscate In Situ",
                   u"OutputFolder=Output Folder",
                   u"Naming=Naming",
                   u"ReportFile=Report File",
                   u"ObfuscateCategories=Obfuscate Elements",
                   u"ForceParameters=Force Parameters",
                   u"RegularExpressions=Regular Expressions",
                   u"Verbose=Verbose Output",
                   u"IsEnterprise=Is Enterprise",
                   u"[Demeanor (Enterprise Only)]",
                   u"EnterpriseAssemblyName=Assembly Name",
                   u"EnterpriseExcludeAssemblyName=Exclude Assembly Name",
                   u"EnterpriseApplication=Obfuscate Application",
                   u"EnterpriseConfigFile=Configuration File",
                   u"EnterpriseEncryptStrings=Encrypt Strings",
                   u"EnterpriseNoSerializable=No Serializable",
                   u"EnterpriseSatelliteAssemblies=Satellite Assemblies"});
}

// Each entry is one string with the property name before the first equals sign. Neighbouring
// literals without a comma between them join into one entry, so a missing comma would merge two
// properties' help.
void TQLDemeanorAction::GetPropertyHelp(TStringList& desc) {
  TQLExecuteAbstractAction::GetPropertyHelp(desc);
  AddLines(
      desc,
      {u"AssemblyName=Filename of the assembly to obfuscate.",
       u"ObfuscateAll=Obfuscate as many symbols as possible ignoring the visibility of the type.",
       u"CompilerControlled=Requests to change the accessibility of obfuscated methods and fields to "
       u"compiler-controlled (a.k.a. privatescope) accessibility.",
       u"Exclude=Do not obfuscate the specified types or members",
       u"InSitu=Obfuscate the metadata in situ and leave the rest of the portable-executable (PE) file untouched",
       u"OutputFolder=Directory in which to place the obfuscated assembly. The directory cannot be the same as the "
       u"directory containing the input assembly.",
       u"Naming=Forces obfuscation to use either alphabetic Latin characters, numbers or Unicode code points as the "
       u"obfuscated names.",
       u"ReportFile=Creates an XML-based obfuscation report file in the output directory.",
       u"ObfuscateCategories=These diagnostic options allow you to disable all obfuscation of the specified category "
       u"of types or members.",
       u"ForceParameters=Forces all parameter names to be obfuscated, for obfuscated and unobfuscated methods.",
       u"RegularExpressions=Do not obfuscate types and members that match the specified regular expressions.",
       u"Verbose=Display obfuscation statistics to the console.",
       u"IsEnterprise=Specifies whether the Personal or the Enterprise Edition is installed. Some options are only "
       u"supported in the Enterpise Edition.",
       u"EnterpriseAssemblyName=Adds an assembly to the set of assemblies obfuscated when you specify the Obfuscate "
       u"Application option.",
       u"EnterpriseExcludeAssemblyName=Excludes an assembly from the set of assemblies obfuscated when you specify "
       u"the Obfuscate Application option.",
       u"EnterpriseApplication=Requests obfuscation of an entire application plus all dependent private assemblies "
       u"that are statically referenced by the specified application, plus their statically referenced dependent "
       u"private assemblies, and so on.",
       u"EnterpriseConfigFile=Reads a previously written report file and use the information in the file when "
       u"performing the current obfuscation.",
       u"EnterpriseEncryptStrings=Encrypts the literal strings present in the obfuscated assemblies.",
       u"EnterpriseNoSerializable=Does not obfuscate the name of types to which you have applied the [Serializable] "
       u"attribute.",
       u"EnterpriseSatelliteAssemblies=Updates the names of managed resources in culture-specific satellite resource "
       u"assemblies."});
}

}  // namespace ql::dotnetpack
