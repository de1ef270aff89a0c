// The project compiler actions.
#include "packages/dotnet/compilers/ProjectCompilers.h"

#include "platform/rtl/SysUtils.h"

namespace ql::dotnetpack {

namespace {

// Fits the common project action to C#, VB.NET, J# and C#Builder projects. The load hooks copy
// attributes or options of the project's XML nodes into the option fields, which
// GenerateResponseFile later writes out; GetCommandLine, where overridden here, only picks extra
// switches and passes on to ProjectCommandLine. The namespace detectors scan a source file line by
// line for its first class and return its qualified name, without parsing the language. Settings
// nodes describe the project as a whole and config nodes one configuration, so fields set by both
// kinds of hook would depend on their order.
template <class T>
void ProjectProperties(TClassBuilder<T>& b, bool copyConfig, bool sdkPath) {
  b.String(u"ProjectFile", &T::GetProjectFile, &T::SetProjectFile);
  b.String(u"ConfigName", &T::GetConfigName, &T::SetConfigName);
  b.String(u"LibLocations", &T::GetLibLocations, &T::SetLibLocations);
  b.String(u"CFResGen", &T::GetCFResGen, &T::SetCFResGen);
  // The two flags let an action leave out a property it does not offer, while the four above are
  // registered for each caller.
  if (copyConfig) b.Bool(u"CopyConfigFiles", &T::GetCopyConfigFiles, &T::SetCopyConfigFiles).Default(false);
  if (sdkPath) b.String(u"SDKPath", &T::GetSDKPath, &T::SetSDKPath);
}

// "Library", "Exe", "Module", "WinExe" (with case); any other value leaves the target.
void ReadTarget(const String& type, TDotNetTarget& target) {
  if (type == u"Library") target = Lib;
  if (type == u"Exe") target = Exe;
  if (type == u"Module") target = Module;
  if (type == u"WinExe") target = WindowsExe;
}

// Whatever is not exactly "1" to "4", including "0" and an empty text, means WarnOff.
TDotNetWarningLevels WarningLevelOf(const String& level) {
  if (level == u"1") return WarnLevel1;
  if (level == u"2") return WarnLevel2;
  if (level == u"3") return WarnLevel3;
  if (level == u"4") return WarnLevel4;
  return WarnOff;
}

// A file that cannot be read becomes a plain false, which the detectors pass on with the caller's
// name left unchanged.
bool ReadLines(const String& source, TStringList& lines) {
  try {
    lines.LoadFromFile(source);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The word of `line` after `at`, leading blanks skipped, up to a blank or one of `stops`.
String WordAt(const String& line, size_t at, StringView stops) {
  while (at < line.size() && line[at] == u' ') ++at;
  // Every character of `stops` ends the word: "Main : Form" read with " :" gives "Main", and so
  // does "Main: Form". A start at the very end of the line gives an empty word, but a start beyond
  // it would make substr throw.
  const size_t end = line.find_first_of(stops, at);
  return line.substr(at, end == String::npos ? String::npos : end - at);
}

String Gets(StringView attribute, const TXMLNode& node) {
  return TQLManagedCompilerAction::GetAttributeValueString(attribute, node);
}

bool Getb(StringView attribute, const TXMLNode& node) {
  return TQLManagedCompilerAction::GetAttributeValueBoolean(attribute, node);
}

}  // namespace

// The namespace has to be found before a class counts. "namespace Shop.Forms" followed by "public
// class Main : Form" gives "Shop.Forms.Main". Without such a pair the result is false and the name
// stays as it was.
bool DetectCSharpNameSpace(const String& source, String& name) {
  TStringList lines;
  if (!ReadLines(source, lines)) return false;
  String space;
  for (int i = 0; i < lines.Count(); ++i) {
    const String line = Trim(lines[i]);
    if (line.rfind(u"//", 0) == 0) continue;
    if (space.empty()) {
      if (line.find(u"namespace") == String::npos) continue;
      // Tabs are turned into blanks first, so that a tab after the keyword also separates it from
      // the name.
      String words = line;
      for (Char& c : words)
        if (c == u'\t') c = u' ';
      size_t start = 0;
      std::vector<String> split;
      while (start <= words.size()) {
        const size_t cut = words.find(u' ', start);
        split.push_back(words.substr(start, cut == String::npos ? String::npos : cut - start));
        if (cut == String::npos) break;
        start = cut + 1;
      }
      // A line with nothing after the keyword leaves the namespace empty, and the search goes on
      // with the next line that holds the word.
      if (split.size() > 1) space = split[1];
      continue;
    }
    const size_t at = LowerCase(line).find(u" class ");
    if (at == String::npos) continue;
    // " class " is seven characters long, so the name starts at at + 7: in "public class Main" the
    // match is at 6 and the name at 13. The position comes from the lower-cased copy, but the word
    // is cut from the original and keeps its case.
    name = space + u"." + WordAt(line, at + 7, u" :");
    return true;
  }
  return false;
}

// The result is built from the inside out: class "Main", namespace "Forms" and root "Shop" give
// "Shop.Forms.Main", and an empty part is left out with its dot. The root is needed because the VB
// compiler puts it in front of the namespaces written in the source.
bool DetectVBNameSpace(const String& source, const String& rootNameSpace, String& name) {
  TStringList lines;
  if (!ReadLines(source, lines)) return false;
  String space;
  for (int i = 0; i < lines.Count(); ++i) {
    const String line = Trim(lines[i]);
    if (line.rfind(u"'", 0) == 0) continue;
    const String lower = LowerCase(line);
    // The keyword must start the line, so "End Namespace" is not taken for a new one. Of several
    // Namespace lines, the last before the class is used.
    if (lower.rfind(u"namespace", 0) == 0) {
      space = WordAt(Trim(line.substr(9)), 0, u" ");
      continue;
    }
    const size_t at = lower.find(u" class ");
    if (at == String::npos) continue;
    name = WordAt(line, at + 7, u" ");
    if (!space.empty()) name = space + u"." + name;
    if (!rootNameSpace.empty()) name = rootNameSpace + u"." + name;
    return true;
  }
  return false;
}

// No package line is read here; the qualifier comes from the root namespace alone. The match on
// "public class " respects case, unlike the other two detectors.
bool DetectJSharpNameSpace(const String& source, const String& rootNameSpace, String& name) {
  TStringList lines;
  if (!ReadLines(source, lines)) return false;
  for (int i = 0; i < lines.Count(); ++i) {
    const String line = Trim(lines[i]);
    if (line.rfind(u"//", 0) == 0) continue;
    const size_t at = line.find(u"public class ");
    if (at == String::npos) continue;
    // "public class " has 13 characters. With the root "Shop", the line "public class Main extends
    // Form" gives "Shop.Main".
    name = WordAt(line, at + 13, u" ");
    if (!rootNameSpace.empty()) name = rootNameSpace + u"." + name;
    return true;
  }
  return false;
}

// ---- C# ----------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLCSProjCompilerAction, TQLCustomCSharpCompilerAction) {
  b.SerializeAs(u"action.dotnet.csproj");
  ProjectProperties(b, true, true);
}

const TQLActionTypeInfo& TQLCSProjCompilerAction::StaticActionTypeInfo() {
  // Built once on first use and alive until the program ends, so the returned reference stays
  // valid; the other actions do the same.
  static const TQLActionTypeInfo info{u"Microsoft C# Project Compiler", u"", false};
  return info;
}

// The scripts of the base come first. The added one is given its parameters at once, through the
// override below.
void TQLCSProjCompilerAction::AddActionScripts() {
  TQLCustomCSharpCompilerAction::AddActionScripts();
  InitialiseScriptParams(AddScript(u"OnResolveProjectReference"));
}

// Called for scripts of any name: the base sets up its own, and InitialiseProjectScriptParams acts
// on OnResolveProjectReference alone.
void TQLCSProjCompilerAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLCustomCSharpCompilerAction::InitialiseScriptParams(script);
  InitialiseProjectScriptParams(script);
}

bool TQLCSProjCompilerAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The C# compiler ignores /noconfig inside a response file, so it has to stand on the command
  // line itself. Together the two switches keep the desktop framework's default references and
  // mscorlib out of a Compact Framework build.
  if (IsCompactFramework()) return ProjectCommandLine(builder, {u"/noconfig", u"/nostdlib"});
  return ProjectCommandLine(builder, {});
}

// CompilerElement looks for this name below the document element; device projects use a different
// element from desktop ones.
String TQLCSProjCompilerAction::GetCompilerTypeInProjectFile(const String& path) const {
  return EndsText(u".csdproj", path) ? u"ECSHARP" : u"CSHARP";
}

void TQLCSProjCompilerAction::LoadSettingsFromProjFile(const TXMLNode& settings) {
  FIcon = Gets(u"ApplicationIcon", settings);
  // This is the bare assembly name from the project, with no folder or extension added here.
  FOutputFile = Gets(u"AssemblyName", settings);
  FRootNameSpace = Gets(u"RootNamespace", settings);
  FMainClass = Gets(u"StartupObject", settings);
  ReadTarget(Gets(u"OutputType", settings), FTarget);
}

// Overwrites the fields of one configuration. Flags such as FChecked are assigned either way, so a
// value from an earlier load does not linger.
void TQLCSProjCompilerAction::LoadConfigCompilerOptionsFromProjFile(const TXMLNode& config) {
  static const Char* const kAlign[] = {u"512", u"1024", u"2048", u"4096", u"8192"};
  FCompileUnsafe = Getb(u"AllowUnsafeBlocks", config);
  FBaseAddress = Gets(u"BaseAddress", config);
  FChecked = Getb(u"CheckForOverflowUnderflow", config);
  FDefines = Gets(u"DefineConstants", config);
  FDocFile = Gets(u"DocumentationFile", config);
  // The project knows just on and off, so the pdb-only setting cannot result from loading it.
  FDebug = Getb(u"DebugSymbols", config) ? DebugFull : DebugOff;
  FFileAlign = faDefault;
  // The position in kAlign plus one is the enum value, "512" giving 1 and "4096" giving 4, so both
  // lists must keep the same order. Any other text leaves faDefault.
  for (int i = 0; i < 5; ++i)
    if (Gets(u"FileAlignment", config) == kAlign[i]) FFileAlign = static_cast<TCSharpFileAlign>(i + 1);
  FIncremental = Getb(u"IncrementalBuild", config);
  FNoSTDLib = Getb(u"NoStdLib", config);
  // The flag is only switched on here; a project without NoStdLib leaves it as it was.
  if (FNoSTDLib && IsCompactFramework()) FNoConfig = true;
  FSupressWarnings = Gets(u"NoWarn", config);
  FOptimize = Getb(u"Optimize", config);
  FWarnAsError = Getb(u"TreatWarningsAsErrors", config);
  FWarningLevel = WarningLevelOf(Gets(u"WarningLevel", config));
}

bool TQLCSProjCompilerAction::DetectNameSpace(const String& source, String& name) {
  // No root namespace is passed, because C# sources spell out their namespace in full.
  return DetectCSharpNameSpace(source, name);
}

String TQLCSProjCompilerAction::GetProjectFilter() const {
  return u"C# Project Files (*.csproj)|*.csproj|C# CF Project Files(*.csdproj)|*.csdproj|All Files (*.*)|*.*";
}

// ---- VB.NET ------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLVBProjCompilerAction, TQLCustomVBDotNetCompilerAction) {
  b.SerializeAs(u"action.vb.net.project");
  ProjectProperties(b, true, true);
}

const TQLActionTypeInfo& TQLVBProjCompilerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Microsoft VB.Net Project Compiler", u"Visual Basic", false};
  return info;
}

void TQLVBProjCompilerAction::AddActionScripts() {
  TQLCustomVBDotNetCompilerAction::AddActionScripts();
  InitialiseScriptParams(AddScript(u"OnResolveProjectReference"));
}

void TQLVBProjCompilerAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLCustomVBDotNetCompilerAction::InitialiseScriptParams(script);
  InitialiseProjectScriptParams(script);
}

bool TQLVBProjCompilerAction::GetCommandLine(const ICommandLineBuilderPtr& builder) {
  // The switch that selects the Compact Framework goes ahead of the response file, directly on the
  // command line.
  if (IsCompactFramework()) return ProjectCommandLine(builder, {u"/netcf"});
  return ProjectCommandLine(builder, {});
}

String TQLVBProjCompilerAction::GetCompilerTypeInProjectFile(const String& path) const {
  return EndsText(u".vbdproj", path) ? u"EVisualBasic" : u"VisualBasic";
}

void TQLVBProjCompilerAction::LoadSettingsFromProjFile(const TXMLNode& settings) {
  FKeyContainer = Gets(u"AssemblyKeyContainerName", settings);
  FIcon = Gets(u"ApplicationIcon", settings);
  FOutputFile = Gets(u"AssemblyName", settings);
  ReadTarget(Gets(u"OutputType", settings), FTarget);
  FRootNameSpace = Gets(u"RootNamespace", settings);
  FMainClass = Gets(u"StartupObject", settings);
  FDelaySign = Getb(u"DelaySign", settings);
  // Anything but exactly "Binary", a missing or differently cased value included, selects text
  // comparison.
  FOptionCompare = Gets(u"OptionCompare", settings) == u"Binary" ? OptCompareBinary : OptCompareText;
  FOptionExplicit = Getb(u"OptionExplicit", settings);
  FOptionStrict = Getb(u"OptionStrict", settings);
}

void TQLVBProjCompilerAction::LoadConfigCompilerOptionsFromProjFile(const TXMLNode& config) {
  FBaseAddress = Gets(u"BaseAddress", config);
  TStringList defines;
  // VB constants are name and value pairs in a comma list. Setting DEBUG and TRACE by name avoids
  // a second entry for a constant the project already defines: "A=1" with DefineTrace on becomes
  // "A=1,TRACE=True".
  defines.SetCommaText(Gets(u"DefineConstants", config));
  if (Getb(u"DefineDebug", config)) defines.SetValue(u"DEBUG", u"True");
  if (Getb(u"DefineTrace", config)) defines.SetValue(u"TRACE", u"True");
  FDefines = defines.CommaText();
  FDebug = Getb(u"DebugSymbols", config) ? DebugFull : DebugOff;
  FSupressWarnings = Gets(u"NoWarn", config);
  FOptimize = Getb(u"Optimize", config);
  FWarnAsError = Getb(u"TreatWarningsAsErrors", config);
  FRemoveIntChecks = Getb(u"RemoveIntegerChecks", config);
}

// Joins the project-wide imports with commas, so two nodes for System and System.Data give
// "System,System.Data". Without any Import node it answers false and leaves FImports as it was.
bool TQLVBProjCompilerAction::LoadCompilerOtherSettings(const TXMLNode& compiler) {
  const std::vector<TXMLNode> imports = compiler.SelectNodes(u"Build/Imports/Import");
  if (imports.empty()) return false;
  // Cleared first, so that loading a second time replaces the list instead of extending it.
  FImports.clear();
  for (const TXMLNode& node : imports) FImports += (FImports.empty() ? u"" : u",") + node.GetAttribute(u"Namespace");
  return true;
}

bool TQLVBProjCompilerAction::DetectNameSpace(const String& source, String& name) {
  return DetectVBNameSpace(source, FRootNameSpace, name);
}

String TQLVBProjCompilerAction::GetProjectFilter() const {
  return u"VB.Net Project Files (*.vbproj)|*.vbproj|VB.NET CF Project Files(*.vbdproj)|*.vbdproj|All Files (*.*)|*.*";
}

// ---- J# ----------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLJSProjCompilerAction, TQLCustomJSharpCompilerAction) {
  b.SerializeAs(u"action.dotnet.jsharp.proj");
  // The flags offer CopyConfigFiles but no SDKPath for J#.
  ProjectProperties(b, true, false);
}

const TQLActionTypeInfo& TQLJSProjCompilerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Microsoft J# Project Compiler", u"", false};
  return info;
}

// The two J# fields are unknown to the base and would otherwise carry over from one project to the
// next.
void TQLJSProjCompilerAction::ResetOptions() {
  TQLCustomJSharpCompilerAction::ResetOptions();
  FJSharpRootNameSpace.clear();
  FAdditionalOptions.clear();
}

bool TQLJSProjCompilerAction::GenerateResponseFile(const String& projectDir, TStringList& lines) {
  // Goes in as one unquoted line ahead of the common ones, since it may hold several switches and
  // quotes would join them into a single argument. RspQuoted is therefore not applied to it.
  if (!FAdditionalOptions.empty()) lines.Add(FAdditionalOptions);
  return TQLCustomJSharpCompilerAction::GenerateResponseFile(projectDir, lines);
}

void TQLJSProjCompilerAction::LoadSettingsFromProjFile(const TXMLNode& settings) {
  FOutputFile = Gets(u"AssemblyName", settings);
  ReadTarget(Gets(u"OutputType", settings), FTarget);
  // Kept apart from FRootNameSpace, which AddResourceLines reads, so this name serves
  // DetectNameSpace and does not by itself give resources a derived name.
  FJSharpRootNameSpace = Gets(u"RootNamespace", settings);
}

void TQLJSProjCompilerAction::LoadConfigCompilerOptionsFromProjFile(const TXMLNode& config) {
  FBaseAddress = Gets(u"BaseAddress", config);
  FDefines = Gets(u"DefineConstants", config);
  FDebug = Getb(u"DebugSymbols", config) ? DebugFull : DebugOff;
  FSupressWarnings = Gets(u"NoWarn", config);
  FOptimize = Getb(u"Optimize", config);
  FWarnAsError = Getb(u"TreatWarningsAsErrors", config);
  FWarningLevel = WarningLevelOf(Gets(u"WarningLevel", config));
  FAdditionalOptions = Gets(u"AdditionalOptions", config);
}

bool TQLJSProjCompilerAction::DetectNameSpace(const String& source, String& name) {
  return DetectJSharpNameSpace(source, FJSharpRootNameSpace, name);
}

// ---- C#Builder ---------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLBorlandCSBuilderProjCompilerAction, TQLCustomCSharpCompilerAction) {
  b.SerializeAs(u"action.borland.csharp.project");
  // Here CopyConfigFiles is the property left out, while SDKPath is offered.
  ProjectProperties(b, false, true);
}

const TQLActionTypeInfo& TQLBorlandCSBuilderProjCompilerAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Build C# Builder Project", u"", false};
  return info;
}

// One option set carries what the other formats split into settings and configuration, so the
// namespace, output name, target and main class are read here too.
void TQLBorlandCSBuilderProjCompilerAction::LoadConfigCompilerOptionsFromProjFile(const TXMLNode& set) {
  FWarningLevel = WarningLevelOf(GetOptionValueString(u"Warning", set));
  FIncremental = GetOptionValueBoolean(u"Incremental", set);
  FDocFile = GetOptionValueString(u"DocumentationFile", set);
  FRootNameSpace = GetOptionValueString(u"DefaultNamespace", set);
  FDebug = Getb(u"DebugInformation", set) ? DebugFull : DebugOff;
  FOptimize = GetOptionValueBoolean(u"Optimization", set);
  FChecked = GetOptionValueBoolean(u"Overflow", set);
  FCompileUnsafe = GetOptionValueBoolean(u"ivUnsafe", set);
  FWarnAsError = GetOptionValueBoolean(u"WarningAsError", set);
  FDefines = GetOptionValueString(u"Defines", set);
  FOutputFile = GetOptionValueString(u"TargetName", set);
  const String type = GetOptionValueString(u"TargetType", set);
  // These target names differ from those ReadTarget knows, "Assembly" standing for a library and
  // "Windows" for a windowed program. An unknown name leaves FTarget unchanged.
  if (type == u"Assembly") FTarget = Lib;
  if (type == u"Console") FTarget = Exe;
  if (type == u"Module") FTarget = Module;
  if (type == u"Windows") FTarget = WindowsExe;
  FMainClass = GetOptionValueString(u"Main", set);
  FBaseAddress = Gets(u"BaseAddress", set);
}

bool TQLBorlandCSBuilderProjCompilerAction::DetectNameSpace(const String& source, String& name) {
  return DetectCSharpNameSpace(source, name);
}

}  // namespace ql::dotnetpack
