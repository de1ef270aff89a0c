// The MSBuild project loader of Delphi 2009 and later.
#include "packages/delphi/loaders/Delphi2009SettingsLoader.h"

#include "packages/delphi/loaders/CompilerWarnings.h"
#include "packages/delphi/versions/DelphiText.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "packages/delphi/versions/NamespacePrefix.h"
#include "packages/delphi/xml/DelphiXMLUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

namespace {

// Reads a project file and copies its settings for one configuration and platform into compiler
// options. LoadSettings drives this: it loads the document, sets the platform, turns the
// configuration name into a key, builds the parent table for the platform, and then runs the
// reader of each requested area. The readers use the inherited value lookups, which call the
// GetConfigParent override here and so follow that table. The Trove, RIDL and resource queries
// load the file themselves and read fixed places in it, without inheritance.
constexpr const Char* kDcc = u"DCC_";
constexpr const Char* kUnitAliases = u"WinTypes=Windows;WinProcs=Windows;DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE;";

// Compared as exact text by WithCondition, so a condition with other spacing or letter case is not
// found.
String PlatformCondition(StringView platform) { return u"'$(Platform)'=='" + String(platform) + u"'"; }

// The first element among the nodes whose Condition attribute is exactly the text.
TXMLNode WithCondition(const std::vector<TXMLNode>& nodes, const String& condition) {
  for (const TXMLNode& node : nodes)
    if (node.NodeType() == TXMLNodeType::Element && node.GetAttribute(u"Condition") == condition) return node;
  return TXMLNode();
}

}  // namespace

std::vector<String> DelimitedItems(StringView text) {
  TStringList list;
  list.SetDelimiter(u';');
  list.SetDelimitedText(text);
  return list.ToVector();
}

// Keeps the first spelling and the order of the items: "System;Vcl;system" becomes "System;Vcl".
// What the caller puts first therefore wins.
String TQLCodeGearDelphiSettingsLoader::DeDupeNamespacePrefixes(StringView text) {
  std::vector<String> kept;
  for (const String& item : DelimitedItems(text)) {
    if (item.empty()) continue;  // a trailing ";" names no namespace
    bool seen = false;
    for (const String& k : kept) seen = seen || SameText(k, item);
    if (!seen) kept.push_back(item);
  }
  String joined;
  for (const String& item : kept) joined += (joined.empty() ? String() : String(u";")) + item;
  return joined;
}

// Interleaves plain and platform keys. For Win32, with Cfg_1 under Base, the lines link
// Cfg_1_Win32 to Cfg_1, Cfg_1 to Base_Win32 and Base_Win32 to Base, so a platform group overrides
// the plain group of its own configuration, and both override the parent. The table is built once
// per platform from the configurations known at that moment, so the project must be loaded first.
void TQLCodeGearDelphiSettingsLoader::BuildPlatformConfigParents(const String& platform) {
  const String id = AsciiLower(platform);
  if (FPlatformParents.count(id)) return;
  TNameValueLines& lines = FPlatformParents[id];
  for (const auto& [name, key] : FConfigKeys.Lines()) {
    (void)name;
    // The qualified call bypasses the override below, which would look in the table still being
    // filled.
    const String parent = TQLCodeGearSettingsLoader::GetConfigParent(key);
    lines.Add(key + u"_" + platform, key);
    if (!parent.empty()) {
      lines.Add(key, parent + u"_" + platform);
      // Repeated when configurations share a parent. The copies are identical and Find takes the
      // first, so they change nothing.
      lines.Add(parent + u"_" + platform, parent);
    }
  }
}

// With a platform set, the platform table alone decides, and a key without a line ends the chain,
// as Base does. Without one, the plain parent table applies.
String TQLCodeGearDelphiSettingsLoader::GetConfigParent(const String& key) {
  if (FCurrentPlatform.empty()) return TQLCodeGearSettingsLoader::GetConfigParent(key);
  const auto table = FPlatformParents.find(AsciiLower(FCurrentPlatform));
  String parent;
  if (table != FPlatformParents.end()) table->second.Find(key, parent);
  return parent;
}

// Null has two meanings: no such file, with failed false and errorMessage as the caller passed it,
// or a file that could not be loaded, with failed true and the reason in errorMessage.
std::shared_ptr<TXMLDocument> TQLCodeGearDelphiSettingsLoader::Load(const String& fileName, String& errorMessage,
                                                                    bool& failed) {
  failed = false;
  try {
    return LoadProjectSettingsFile(fileName);
  } catch (const Exception& e) {
    errorMessage = e.Message();
    failed = true;
    return nullptr;
  }
}

void TQLCodeGearDelphiSettingsLoader::ReadCompiler(const TXMLDocument& doc, const String& key, const String& platform,
                                                   IDelphiCompilerOptions& o) {
  // Both helpers fix the "DCC_" prefix and the key, so b(u"Optimize", true) reads DCC_Optimize
  // along the whole parent chain.
  auto b = [&](const Char* name, bool def) { return GetCGBooleanNodeValue(doc, kDcc, key, name, def); };
  auto s = [&](const Char* name, StringView def) { return GetCGStringNodeValue(doc, kDcc, key, name, def); };
  ApplyAlignment(o, GetCGIntNodeValue(doc, kDcc, key, u"Alignment", 8));
  o.SetBoolEval(b(u"FullBooleanEvaluations", false));
  o.SetAssertions(b(u"AssertionsAtRuntime", true));
  // From XE7 on the element is read as a number and anything above 0 turns debug information on; a
  // missing element counts as 2. The boolean reader would take the text "2" for false, since it
  // accepts just "1" and "true".
  o.SetDebugInfo(FCompilerVersion >= TCompilerVersion::DelphiXE7
                     ? GetCGIntNodeValue(doc, kDcc, key, u"DebugInformation", 2) > 0
                     : b(u"DebugInformation", true));
  o.SetUseDebugDCU(b(u"DebugDCUs", false));
  o.SetHugeStrings(b(u"LongStrings", true));
  o.SetIOChecking(b(u"IOChecking", true));
  o.SetAssignableConst(b(u"WriteableConstants", false));
  o.SetLocalSymbols(b(u"LocalDebugSymbols", true));
  o.SetOptimisation(b(u"Optimize", true));
  o.SetOpenStrings(b(u"OpenStringParams", true));
  o.SetOverflowChecking(b(u"IntegerOverflowCheck", false));
  o.SetRangeChecking(b(u"RangeChecking", false));
  o.SetTypedPointers(b(u"TypedAtParameter", false));
  o.SetSafeDivide(b(u"PentiumSafeDivide", false));
  o.SetVarStringChecks(b(u"StrictVarStrings", true));
  o.SetStackFrames(b(u"GenerateStackFrames", false));
  o.SetExtendedSyntax(b(u"ExtendedSyntax", true));
  o.SetReferenceInfo(b(u"SymbolReferenceInfo", true));
  // The same element is read a second time as a number, because a value of 2 is false to the
  // boolean reader above.
  ApplyReferenceInfo(o, GetCGIntNodeValue(doc, kDcc, key, u"SymbolReferenceInfo", 1));
  // The element's text is completed to an enumerator name, so "On" becomes "inOn". An unknown name
  // gives a negative index and leaves the option as it was.
  const int inlining = EnumTypeInfo<TQLInlining>().ValueOf(u"in" + s(u"Inlining", u"On"));
  if (inlining >= 0) o.SetInlining(static_cast<TQLInlining>(inlining));
  o.SetStringChecks(b(u"StringChecks", true));
  o.SetShowHints(b(u"Hints", true));
  o.SetShowWarnings(b(u"Warnings", true));
  // Read again as three states, because "error" would be plain false to the boolean reader.
  o.SetWarningsLevel(GetCGTriStateNodeValue(doc, kDcc, key, u"Warnings", wsTrue));
  o.SetUnitAliases(s(u"UnitAlias", kUnitAliases));
  o.SetNamespacePrefix(s(u"Namespace", u""));
  // The namespaces the release, platform and framework need, after the project's own.
  String computed;
  if (FCompilerVersion >= TCompilerVersion::DelphiXE2) {
    TPlatform target = TPlatform::Win32;
    // A platform name that is not recognised, such as an empty one, is treated as Win32 when the
    // namespaces are chosen.
    if (!TryPlatformFromString(platform, target)) target = TPlatform::Win32;
    // Found by a fixed path and not through the parent chain, so the framework does not depend on
    // the configuration.
    const TXMLNode frameworkNode = SelectElement(doc, u"/def:Project/def:PropertyGroup/def:FrameworkType");
    const int framework =
        EnumTypeInfo<TFrameWorkType>().ValueOf(frameworkNode ? frameworkNode.Text() : String(u"None"));
    if (framework >= 0) o.SetFrameWorkType(static_cast<TFrameWorkType>(framework));
    // Asks the options for the framework, so it has to follow the setter above; after an unknown
    // framework name the options' earlier value is used.
    computed = TNamespacePrefix::GetNamespacePrefixes(FCompilerVersion, target, o.GetFrameworkType());
  }
  // The project's own prefixes go in front, so they keep their place and spelling when the
  // computed list repeats one. Before XE2 the computed part is empty and this just removes
  // repeats.
  String own = o.GetNamespacePrefix();
  if (!own.empty()) own += u';';
  o.SetNamespacePrefix(DeDupeNamespacePrefixes(own + computed));
  o.SetGenerateDocumentation(b(u"OutputXMLDocumentation", false));
  o.SetDefaultNameSpace(s(u"DefaultNamespace", u""));
}

void TQLCodeGearDelphiSettingsLoader::ReadLinker(const TXMLDocument& doc, const String& key,
                                                 IDelphiCompilerOptions& o) {
  auto b = [&](const Char* name, bool def) { return GetCGBooleanNodeValue(doc, kDcc, key, name, def); };
  o.SetMapfile(GetCGIntNodeValue(doc, kDcc, key, u"MapFile", 0));
  ApplyCBuilderOutput(o, GetCGStringNodeValue(doc, kDcc, key, u"CBuilderOutput", u""));
  o.SetIncludeTD32(b(u"DebugInfoInExe", false));
  o.SetExternalTD32(b(u"DebugInfoInTds", false));
  o.SetIncludeRemoteSymbols(b(u"RemoteDebug", false));
  o.SetMinStackSize(static_cast<uint32_t>(GetCGIntNodeValue(doc, kDcc, key, u"MinStackSize", 16384)));
  o.SetMaxStackSize(static_cast<uint32_t>(GetCGIntNodeValue(doc, kDcc, key, u"MaxStackSize", 1048576)));
  // Read as text because the digits are hexadecimal: "00400000" means 4194304, which a decimal
  // reading would miss.
  o.SetImageBase(static_cast<uint32_t>(
      DelphiHexFieldToInt(GetCGStringNodeValue(doc, kDcc, key, u"ImageBase", u"00400000"), 0)));
  o.SetExeDescription(GetCGStringNodeValue(doc, kDcc, key, u"Description", u""));
  o.SetConsoleApp(b(u"ConsoleTarget", false));
}

// Lists such as the search path may extend the parent's through a reference to themselves. Other
// references in the text are not expanded here.
void TQLCodeGearDelphiSettingsLoader::ReadDirectories(const TXMLDocument& doc, const String& key,
                                                      IDelphiCompilerOptions& o) {
  auto s = [&](const Char* name) { return GetCGStringNodeValue(doc, kDcc, key, name, u""); };
  o.SetSearchPath(s(u"UnitSearchPath"));
  o.SetConditionals(s(u"Define"));
  o.SetOutputDir(s(u"ExeOutput"));
  o.SetUnitOutputDir(s(u"DcuOutput"));
  o.SetBPLOutputDir(s(u"BplOutput"));
  o.SetDCPOutputDir(s(u"DcpOutput"));
  o.SetOBJOutputDir(s(u"ObjOutput"));
  o.SetBPIOutputDir(s(u"BpiOutput"));
  o.SetHPPOutputDir(s(u"HppOutput"));
}

// Records deviations only. UNSAFE_TYPE is off by default, so leaving it out or setting it to false
// adds no line, while true or error adds one with the numeric state.
void TQLCodeGearDelphiSettingsLoader::ReadWarnings(const TXMLDocument& doc, const String& key,
                                                   IDelphiCompilerOptions& o) {
  TStringList& warnings = o.GetCompilerWarnings();
  warnings.Clear();
  for (const TCompilerWarningName& w : CompilerWarningNames()) {
    const TCodeGearTriState def = w.DefaultOff ? wsFalse : wsTrue;
    const TCodeGearTriState state = GetCGTriStateNodeValue(doc, kDcc, key, w.Name, def);
    // Treated apart from the other names: it gets a fixed line when switched off and none when set
    // to error.
    if (String(w.Name) == u"SYMBOL_LIBRARY") {
      if (state == wsFalse) warnings.Add(u"-w-SYMBOL_LIBRARY=0");
    } else if (state != def) {
      warnings.Add(PrefixFromTriState(state) + w.Name + u"=" + IntToStr(static_cast<int>(state)));
    }
  }
}

// Returns false with an unchanged errorMessage when the file does not exist. If an exception
// interrupts the reading, the options set up to that point stay set.
bool TQLCodeGearDelphiSettingsLoader::LoadSettings(const String& fileName, TQLUseProjectSettings areas,
                                                   const String& configName, const String& platformName,
                                                   IDelphiCompilerOptions& options, String& errorMessage) {
  bool failed = false;
  std::shared_ptr<TXMLDocument> doc = Load(fileName, errorMessage, failed);
  if (!doc) return false;
  // Must precede the readers, because GetConfigParent picks its table by the current platform.
  SetCurrentPlatform(platformName);
  String key = GetConfigKeyFromName(configName);
  if (!platformName.empty()) {
    BuildPlatformConfigParents(platformName);
    // "Release" listed as Cfg_2 becomes Cfg_2_Win32, the most specific key, from which the chain
    // starts. A name that is not listed leaves just "_Win32", which has no parent in the table.
    key += u"_" + platformName;
  }
  errorMessage.clear();
  try {
    if (FCompilerVersion >= TCompilerVersion::DelphiXE2) {
      options.SetProjectIcon(GetCGStringNodeValue(*doc, u"", key, u"Icon_MainIcon", u"$(BDS)\\bin\\delphi_PROJECTICON.ico"));
      String styles = GetCGStringNodeValue(*doc, u"", key, u"Custom_Styles", u"");
      // Consulted when the first element gives nothing along the entire chain.
      if (styles.empty()) styles = GetCGStringNodeValue(*doc, u"", key, u"VCL_Custom_Styles", u"");
      String kept;
      for (const String& item : DelimitedItems(styles)) {
        const size_t at = item.find(u"VCLSTYLE|");
        // The mark is 9 characters long, so what follows it is kept. Items without the mark are
        // dropped.
        if (at != String::npos) kept += (kept.empty() ? String() : String(u";")) + item.substr(at + 9);
      }
      options.SetCustomVCLStyles(kept);
    }
    // Set before the areas are read, so it stands when the compiler area is not requested and is
    // replaced by ReadCompiler when it is.
    options.SetWarningsLevel(wsTrue);
    if (areas.Contains(usCompiler)) ReadCompiler(*doc, key, platformName, options);
    if (areas.Contains(usLinker)) ReadLinker(*doc, key, options);
    if (areas.Contains(usDirectories)) ReadDirectories(*doc, key, options);
    if (areas.Contains(usPackages)) {
      options.SetUsePackages(GetCGBooleanNodeValue(*doc, u"", key, u"UsePackages", false));
      // DCC_UsePackage is the list of packages; UsePackages above, without the prefix, is the
      // switch.
      SetPackagesLowerCase(options, GetCGStringNodeValue(*doc, kDcc, key, u"UsePackage", u""));
    }
    if (FCompilerVersion >= TCompilerVersion::DelphiXE6) {
      const std::vector<TXMLNode> sdks = doc->AsNode().SelectNodes(u"/def:Project/def:PropertyGroup/def:PlatformSDK");
      // All four are looked up whatever platform was asked for, and one without a matching element
      // keeps its earlier SDK.
      for (TPlatform p : {TPlatform::OSX32, TPlatform::Linux64, TPlatform::OSX64, TPlatform::OSXARM64})
        if (const TXMLNode sdk = WithCondition(sdks, PlatformCondition(PlatformToString(p))))
          options.SetPlatformSDK(p, sdk.Text());
    }
    if (areas.Contains(usCompiler)) ReadWarnings(*doc, key, options);
    return true;
  } catch (const Exception& e) {
    errorMessage = e.Message();
    return false;
  }
}

bool TQLCodeGearDelphiSettingsLoader::LoadTroveSettings(const String& fileName, const String& platformName,
                                                        TStringList& lines, String& errorMessage) {
  bool failed = false;
  std::shared_ptr<TXMLDocument> doc = Load(fileName, errorMessage, failed);
  if (!doc) return false;
  errorMessage.clear();
  const TXMLNode trove = SelectElement(*doc, u"/def:Project/def:PropertyGroup/def:Trove");
  // A project without this element returns false with an empty message, which tells it apart from
  // an incomplete one, where the message names the missing element.
  if (!trove) return false;
  // The cache and search elements are sought in the group of the first Trove element, not across
  // the project.
  const TXMLNode group = trove.ParentNode();
  const TXMLNode cache = group.SelectSingleNode(u"def:TroveCache[@Condition != '']");
  if (!cache || cache.NodeType() != TXMLNodeType::Element) {
    errorMessage = u"TroveCache element missing";
    return false;
  }
  lines.Add(u"TroveCache=" + cache.Text());
  lines.Add(u"Trove=" + trove.Text());
  // The cache and Trove lines have already been added here, so lines may hold both even when the
  // result is false.
  const TXMLNode search = WithCondition(group.SelectNodes(u"def:TroveSearch"), PlatformCondition(platformName));
  if (!search) {
    errorMessage = u"TroveSearch element missing";
    return false;
  }
  lines.Add(u"TroveSearch=" + search.Text());
  return true;
}

// Takes the first RidlCompile item and returns its path as written in the project, not resolved
// against the project's folder. A project without one gives false and no message of its own.
bool TQLCodeGearDelphiSettingsLoader::GetRIDLFileName(const String& fileName, String& ridlFile,
                                                      String& errorMessage) {
  bool failed = false;
  std::shared_ptr<TXMLDocument> doc = Load(fileName, errorMessage, failed);
  if (!doc) return false;
  const TXMLNode ridl = SelectElement(*doc, u"/def:Project/def:ItemGroup/def:RidlCompile");
  if (!ridl || !ridl.HasAttribute(u"Include")) return false;
  ridlFile = ridl.GetAttribute(u"Include");
  return true;
}

// Builds one resource script line per item and skips items that lack a file, an id or a type. A
// project without resources still returns true.
bool TQLCodeGearDelphiSettingsLoader::GetProjectResources(const String& fileName, TStringList& lines,
                                                          String& errorMessage) {
  bool failed = false;
  std::shared_ptr<TXMLDocument> doc = Load(fileName, errorMessage, failed);
  if (!doc) return false;
  try {
    for (const TXMLNode& item : doc->AsNode().SelectNodes(u"/def:Project/def:ItemGroup/def:RcItem")) {
      if (item.NodeType() != TXMLNodeType::Element || !item.HasAttribute(u"Include")) continue;
      const TXMLNode id = item.SelectSingleNode(u"def:ResourceId");
      const TXMLNode type = item.SelectSingleNode(u"def:ResourceType");
      if (!id || !type) continue;
      String path;
      // The path goes inside a quoted string where a backslash starts an escape, so quotes are
      // dropped and backslashes doubled: res\logo.png is written as res\\logo.png.
      for (Char c : item.GetAttribute(u"Include")) {
        if (c == u'"') continue;
        path += c;
        if (c == u'\\') path += c;
      }
      lines.Add(id.Text() + u" " + type.Text() + u" \"" + path + u"\"");
    }
    return true;
  } catch (const Exception& e) {
    errorMessage = e.Message();
    return false;
  }
}

}  // namespace ql::delphipack
