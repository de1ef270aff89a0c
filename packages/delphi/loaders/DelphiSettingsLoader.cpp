// The older project-settings loaders (.dof, .bdsproj, the 2007 .dproj) and the factories.
#include "packages/delphi/loaders/DelphiSettingsLoader.h"

#include "packages/delphi/loaders/CodeGearSettingsLoader.h"
#include "packages/delphi/loaders/CompilerWarnings.h"
#include "packages/delphi/loaders/Delphi2009SettingsLoader.h"
#include "packages/delphi/versions/DelphiText.h"
#include "packages/delphi/xml/DelphiXMLUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

namespace {

using V = TCompilerVersion;

// These defaults stand in when the file has no alias entry: this one for .dof and the 2007 .dproj,
// the next one, with the Borland.Vcl prefix, for .bdsproj. An entry that is present replaces the
// whole list; the two are not merged.
constexpr const Char* kAliasesA = u"WinTypes=Windows;WinProcs=Windows;DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE;";
constexpr const Char* kAliasesB =
    u"WinTypes=Borland.Vcl.Windows;WinProcs=Borland.Vcl.Windows;DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE;";

// Where a value stands in one of the older formats; the three formats read the same values.
class TValueSource {
 public:
  virtual ~TValueSource() = default;
  // In all three readers def is the answer for an absent entry. A null section has a meaning in
  // the 2007 source alone; the other two use the pointer as a section name, so it must not be null
  // there.
  virtual bool Bool(const Char* section, const Char* key, bool def) = 0;
  virtual int32_t Int(const Char* section, const Char* key, int32_t def) = 0;
  virtual String Str(const Char* section, const Char* key, StringView def) = 0;
};

// .dof: an INI file; Booleans are integers.
class TIniSource final : public TValueSource {
 public:
  explicit TIniSource(const String& file) : FIni(file) {}
  bool Bool(const Char* section, const Char* key, bool def) override {
    // The default travels as 1 or 0 and the answer is a test against zero, so a stored 2 or -1
    // counts as true just like 1.
    return FIni.ReadInteger(section, key, def ? 1 : 0) != 0;
  }
  int32_t Int(const Char* section, const Char* key, int32_t def) override {
    return FIni.ReadInteger(section, key, def);
  }
  String Str(const Char* section, const Char* key, StringView def) override {
    return FIni.ReadString(section, key, def);
  }

 private:
  TMemIniFile FIni;
};

// .bdsproj: "/BorlandProject/Delphi.Personality/<section path>[@Name="<key>"]", section paths
// "Compiler/Compiler", "Linker/Linker", "Directories/Directories".
class TBdsprojSource final : public TValueSource {
 public:
  explicit TBdsprojSource(const TXMLDocument& doc) : FDoc(doc) {}
  bool Bool(const Char* section, const Char* key, bool def) override {
    return GetBooleanNodeValue(FDoc, Path(section, key), def);
  }
  int32_t Int(const Char* section, const Char* key, int32_t def) override {
    return GetIntNodeValue(FDoc, Path(section, key), def);
  }
  String Str(const Char* section, const Char* key, StringView def) override {
    return GetStringNodeValue(FDoc, Path(section, key), def);
  }

 private:
  // The section name is used twice because the format nests a group inside an element of the same
  // name: section Compiler and key A give
  // /BorlandProject/Delphi.Personality/Compiler/Compiler[@Name="A"].
  static String Path(const Char* section, const Char* key) {
    const String s(section);
    return GetXPath(u"/BorlandProject/Delphi.Personality/%s[@Name=\"%s\"]", s + u"/" + s, key);
  }
  // Held by reference, so the document must outlive this source; LoadSettings keeps the shared
  // pointer in a local declared before it.
  const TXMLDocument& FDoc;
};

// The 2007 .dproj: DCC_<key> in the group of the configuration and platform AnyCPU (a null
// section), or the first DCC_<key> of the file (section "*"). The condition and names are
// compared in code.
class TDproj2007Source final : public TValueSource {
 public:
  // Collects the elements of the chosen configuration once, so that later lookups go to the map
  // instead of the XML. When no group matches, the map stays empty and each value looked up with a
  // null section takes its default.
  TDproj2007Source(const TXMLDocument& doc, const String& configName) : FDoc(doc) {
    // The comparison is exact, including letter case and the blanks at both ends: for Debug the
    // attribute must read " '$(Configuration)|$(Platform)' == 'Debug|AnyCPU' " to match.
    const String condition = u" '$(Configuration)|$(Platform)' == '" + configName + u"|AnyCPU' ";
    for (const TXMLNode& group : doc.AsNode().SelectNodes(u"/def:Project/def:PropertyGroup"))
      if (group.GetAttribute(u"Condition") == condition) {
        // try_emplace keeps the first element of a given name, so a repeated DCC_ element later in
        // the group is ignored. The break below likewise makes the first matching group the one
        // that counts.
        for (const TXMLNode& element : group.SelectNodes(u"def:*")) FValues.try_emplace(LocalName(element), element);
        break;
      }
  }
  bool Bool(const Char* section, const Char* key, bool def) override {
    const TXMLNode node = Find(section, key);
    // The default covers a missing element and nothing else. One that is present with other text,
    // such as "yes" or nothing at all, reads as false even where def is true.
    if (!node) return def;
    const String text = node.Text();
    return text == u"1" || SameText(text, u"true");
  }
  int32_t Int(const Char* section, const Char* key, int32_t def) override {
    const TXMLNode node = Find(section, key);
    // Here def serves twice: for a missing element and for text that is not a number.
    return node ? DelphiStrToIntDef(node.Text(), def) : def;
  }
  String Str(const Char* section, const Char* key, StringView def) override {
    const TXMLNode node = Find(section, key);
    // An element that is present but empty yields an empty string rather than def, so an empty
    // DCC_UnitAlias clears the aliases instead of bringing back the default list.
    return node ? node.Text() : String(def);
  }

 private:
  TXMLNode Find(const Char* section, const Char* key) const {
    // The section's text is never looked at, just whether it is null. Passing a name such as
    // Compiler by mistake would therefore search the whole file and could return another
    // configuration's value.
    if (section) return SelectElement(FDoc, u"/def:Project/def:PropertyGroup/def:DCC_" + String(key));
    const auto it = FValues.find(u"DCC_" + String(key));
    return it == FValues.end() ? TXMLNode() : it->second;
  }
  const TXMLDocument& FDoc;
  std::unordered_map<String, TXMLNode> FValues;
};

constexpr const Char* kCompiler = u"Compiler";
constexpr const Char* kLinker = u"Linker";
constexpr const Char* kDirectories = u"Directories";

// The switch values every older format names with one letter (.dof, .bdsproj) or a DCC_ name.
struct TSettingSwitch {
  const Char* Letter;
  const Char* DprojName;
  // Used when the file has no entry for the switch. ReadCompilerArea calls the setter for each row
  // regardless, so a missing entry overwrites what the option set held before.
  bool Default;
  void (IDelphiCompilerOptions::*Set)(bool);
};
// A new row needs both names, since the same table drives all three formats: the letter is looked
// up in the Compiler section, the long name as DCC_<name>.
const TSettingSwitch kSettingSwitches[] = {
    {u"B", u"FullBooleanEvaluations", false, &IDelphiCompilerOptions::SetBoolEval},
    {u"C", u"AssertionsAtRuntime", true, &IDelphiCompilerOptions::SetAssertions},
    {u"D", u"DebugInformation", true, &IDelphiCompilerOptions::SetDebugInfo},
    {u"H", u"LongStrings", true, &IDelphiCompilerOptions::SetHugeStrings},
    {u"I", u"IOChecking", true, &IDelphiCompilerOptions::SetIOChecking},
    {u"J", u"WriteableConstants", false, &IDelphiCompilerOptions::SetAssignableConst},
    {u"L", u"LocalDebugSymbols", true, &IDelphiCompilerOptions::SetLocalSymbols},
    {u"O", u"Optimize", true, &IDelphiCompilerOptions::SetOptimisation},
    {u"P", u"OpenStringParams", true, &IDelphiCompilerOptions::SetOpenStrings},
    {u"Q", u"IntegerOverflowCheck", false, &IDelphiCompilerOptions::SetOverflowChecking},
    {u"R", u"RangeChecking", false, &IDelphiCompilerOptions::SetRangeChecking},
    {u"T", u"TypedAtParameter", false, &IDelphiCompilerOptions::SetTypedPointers},
    {u"U", u"PentiumSafeDivide", false, &IDelphiCompilerOptions::SetSafeDivide},
    {u"V", u"StrictVarStrings", true, &IDelphiCompilerOptions::SetVarStringChecks},
    {u"W", u"GenerateStackFrames", false, &IDelphiCompilerOptions::SetStackFrames},
    {u"X", u"ExtendedSyntax", true, &IDelphiCompilerOptions::SetExtendedSyntax},
};

enum class TFormat { Dof, Bdsproj, Dproj2007 };

// The linker output of the .dof and .bdsproj bit values: 0 units only, 9 C objects, 44 everything
// for C++ Builder, else C++ objects with namespaces (bit 4) and all symbols exported (bit 16).
void ApplyOutputBits(IDelphiCompilerOptions& o, int32_t bits) {
  // 44 is 32 + 8 + 4 and lacks bit 16, so the bit tests at the end would leave the symbols
  // unexported. It has to be recognised as a whole value before they run.
  const bool all = bits == 44;
  if (bits == 0 || bits == 9 || all) {
    o.SetLinkerOutput(bits == 0 ? loGenerateDCU : bits == 9 ? loGenerateCOBJ : loGenerateAllCBuilder);
    o.SetIncludeNamespaces(all);
    o.SetExportAllSymbols(all);
    o.SetGenerateHPP(all);
    return;
  }
  // For example 20 (16 + 4) turns on both namespaces and exported symbols, while 4 gives
  // namespaces alone. Header generation is not touched on this path; the .bdsproj reader sets it
  // afterwards from its own entry.
  o.SetLinkerOutput(loGenerateCPlusObj);
  o.SetIncludeNamespaces((bits & 4) != 0);
  o.SetExportAllSymbols((bits & 16) != 0);
}

void ReadCompilerArea(TValueSource& src, TFormat format, V version, IDelphiCompilerOptions& o) {
  const bool dproj = format == TFormat::Dproj2007;
  auto key = [&](const TSettingSwitch& s) { return dproj ? s.DprojName : s.Letter; };
  if (format == TFormat::Dof) {
    o.SetRecordFieldAlign(fa8);
    // Up to Delphi 5 the entry is a flag, so 0 means fa1 and anything else fa8. Later releases
    // store a byte count, for which the flag reading would turn 1 into fa8.
    if (version <= V::Delphi5) {
      const bool aligned = src.Bool(kCompiler, u"A", true);
      o.SetAlignFields(aligned);
      o.SetRecordFieldAlign(aligned ? fa8 : fa1);
    } else {
      // 1 means unaligned and also switches field alignment off. A number other than 1, 2 or 4
      // falls to fa8, so 3 is treated like 8.
      const int32_t a = src.Int(kCompiler, u"A", 8);
      o.SetAlignFields(a != 1);
      o.SetRecordFieldAlign(a == 1 ? fa1 : a == 2 ? fa2 : a == 4 ? fa4 : fa8);
    }
  } else {
    // Unlike the .dof branch, an unlisted number such as 16 leaves the record alignment as it was,
    // and SetAlignFields is not called here.
    ApplyAlignment(o, src.Int(dproj ? nullptr : kCompiler, dproj ? u"Alignment" : u"A", 8));
  }
  for (const TSettingSwitch& s : kSettingSwitches) (o.*s.Set)(src.Bool(dproj ? nullptr : kCompiler, key(s), s.Default));
  const Char* section = dproj ? nullptr : kCompiler;
  const Char* refKey = dproj ? u"SymbolReferenceInfo" : u"Y";
  if (format != TFormat::Dof) o.SetReferenceInfo(src.Bool(section, refKey, true));
  // Must follow the flag read above: a number from 0 to 2 overrides it, and the flag's result
  // stays only when the number is outside that range.
  ApplyReferenceInfo(o, src.Int(section, refKey, 1));
  o.SetShowHints(src.Bool(section, dproj ? u"Hints" : format == TFormat::Dof ? u"Showhints" : u"ShowHints", true));
  o.SetShowWarnings(src.Bool(section, dproj ? u"Warnings" : u"ShowWarnings", true));
  // The .dof aliases are not forgotten here: ReadDirectoriesArea reads them, so for that format
  // they follow the directories area and not the compiler area.
  if (format == TFormat::Dof) return;
  o.SetUnitAliases(dproj ? src.Str(nullptr, u"UnitAlias", kAliasesA) : src.Str(kCompiler, u"UnitAliases", kAliasesB));
  o.SetNamespacePrefix(src.Str(section, dproj ? u"Namespace" : u"NamespacePrefix", u""));
  o.SetGenerateDocumentation(src.Bool(section, dproj ? u"OutputXMLDocumentation" : u"GenerateDocumentation", false));
  o.SetDefaultNameSpace(src.Str(section, u"DefaultNamespace", u""));
}

void ReadLinkerArea(TValueSource& src, TFormat format, IDelphiCompilerOptions& o) {
  const bool dproj = format == TFormat::Dproj2007;
  const Char* section = dproj ? nullptr : kLinker;
  o.SetMapfile(src.Int(section, u"MapFile", 0));
  if (format == TFormat::Dof) {
    // The stored flag is inverted: 1 or a missing entry gives SetConsoleApp(false), 0 gives true.
    o.SetConsoleApp(!src.Bool(kLinker, u"ConsoleApp", true));
    ApplyOutputBits(o, src.Int(kLinker, u"Linker", 0));
  } else if (format == TFormat::Bdsproj) {
    src.Bool(kLinker, u"ConsoleApp", false);  // read first as a flag; the number decides
    o.SetConsoleApp(src.Int(kLinker, u"ConsoleApp", 0) != 1);
    const int32_t bits = src.Int(kLinker, u"OutputObjs", 0);
    ApplyOutputBits(o, bits);
    // The condition mirrors the special values in ApplyOutputBits, which has already settled
    // header generation for 0, 9 and 44. A special value added there has to be added here too, or
    // this line would overwrite its result.
    if (bits != 0 && bits != 9 && bits != 44) o.SetGenerateHPP(src.Bool(kLinker, u"GenerateHpps", false));
  } else {
    o.SetConsoleApp(src.Bool(nullptr, u"ConsoleTarget", false));
    ApplyCBuilderOutput(o, src.Str(nullptr, u"CBuilderOutput", u""));
  }
  o.SetIncludeTD32(src.Bool(section, dproj ? u"DebugInfoInExe" : u"DebugInfo", false));
  o.SetIncludeRemoteSymbols(src.Bool(section, dproj ? u"RemoteDebug" : u"RemoteSymbols", false));
  if (dproj) {
    // One element holds both sizes as "min,max": "4096,2000000" sets 4096 and 2000000. A half that
    // is not a number gets its own default, and text without a comma leaves both sizes unchanged.
    const String sizes = src.Str(nullptr, u"StackSize", u"16384,1048576");
    const size_t comma = sizes.find(u',');
    if (comma != String::npos) {
      o.SetMinStackSize(static_cast<uint32_t>(DelphiStrToIntDef(sizes.substr(0, comma), 16384)));
      o.SetMaxStackSize(static_cast<uint32_t>(DelphiStrToIntDef(sizes.substr(comma + 1), 1048576)));
    }
    // This format writes the base in hexadecimal; the default 00400000 is the same address as the
    // decimal 4194304 used below for the older formats.
    o.SetImageBase(static_cast<uint32_t>(DelphiHexFieldToInt(src.Str(nullptr, u"ImageBase", u"00400000"), 0)));
    o.SetExeDescription(src.Str(nullptr, u"Description", u""));
    return;
  }
  o.SetMinStackSize(static_cast<uint32_t>(src.Int(kLinker, u"MinStackSize", 16384)));
  o.SetMaxStackSize(static_cast<uint32_t>(src.Int(kLinker, u"MaxStackSize", 1048576)));
  o.SetImageBase(static_cast<uint32_t>(src.Int(kLinker, u"ImageBase", 4194304)));
  o.SetExeDescription(src.Str(kLinker, u"ExeDescription", u""));
}

void ReadDirectoriesArea(TValueSource& src, TFormat format, IDelphiCompilerOptions& o) {
  const bool dproj = format == TFormat::Dproj2007;
  const Char* section = dproj ? nullptr : kDirectories;
  o.SetSearchPath(src.Str(section, dproj ? u"UnitSearchPath" : u"SearchPath", u""));
  o.SetConditionals(src.Str(section, dproj ? u"Define" : u"Conditionals", u""));
  o.SetOutputDir(src.Str(section, dproj ? u"ExeOutput" : u"OutputDir", u""));
  o.SetUnitOutputDir(src.Str(section, dproj ? u"DcuOutput" : u"UnitOutputDir", u""));
  o.SetBPLOutputDir(src.Str(section, dproj ? u"BplOutput" : u"PackageDLLOutputDir", u""));
  o.SetDCPOutputDir(src.Str(section, dproj ? u"DcpOutput" : u"PackageDCPOutputDir", u""));
  // The entry lives in the Compiler section although it is read with the directories.
  if (format == TFormat::Dof) o.SetUnitAliases(src.Str(kCompiler, u"UnitAliases", kAliasesA));
}

void ReadPackagesArea(TValueSource& src, TFormat format, IDelphiCompilerOptions& o) {
  const bool dproj = format == TFormat::Dproj2007;
  // The 2007 file keeps them outside the configurations.
  const Char* section = dproj ? u"*" : kDirectories;
  o.SetUsePackages(src.Bool(section, dproj ? u"EnabledPackages" : u"UsePackages", false));
  SetPackagesLowerCase(o, src.Str(section, dproj ? u"UsePackage" : u"Packages", u""));
}

void ReadWarningsArea(TValueSource& src, TFormat format, IDelphiCompilerOptions& o) {
  TStringList& warnings = o.GetCompilerWarnings();
  // The list is rebuilt from nothing, so entries the caller had put in the option set are lost
  // whenever the compiler area is loaded.
  warnings.Clear();
  // The two older formats read the first 56 entries of the shared table, so its order matters: an
  // entry inserted among them pushes another out of reach.
  const auto names = format == TFormat::Dproj2007 ? Dproj2007WarningNames() : CompilerWarningNames().first(56);
  for (const TCompilerWarningName& w : names) {
    if (format == TFormat::Dof && !w.InDof) continue;
    // Switching the unsafe-code warnings on is what the newer formats record.
    const bool unsafe = format != TFormat::Dof && IsUnsafeCodeWarning(w.Name);
    const bool on =
        format == TFormat::Dproj2007 ? src.Bool(nullptr, w.Name, !unsafe) : src.Bool(kCompiler, w.Key, !unsafe);
    // The default passed above is !unsafe, so this holds exactly when the stored value differs
    // from the default. A missing entry adds no line; an ordinary warning FOO stored as off adds
    // "-w-FOO=0".
    if (on == unsafe) warnings.Add(u"-w-" + String(w.Name) + u"=0");
  }
}

// An area that was not asked for leaves its options untouched. The warnings have no area of their
// own and come with the compiler area.
void ReadAreas(TValueSource& src, TFormat format, V version, TQLUseProjectSettings areas, IDelphiCompilerOptions& o) {
  if (format == TFormat::Dof && areas.Contains(usPackages)) ReadPackagesArea(src, format, o);
  if (areas.Contains(usCompiler)) ReadCompilerArea(src, format, version, o);
  if (areas.Contains(usLinker)) ReadLinkerArea(src, format, o);
  if (areas.Contains(usDirectories)) ReadDirectoriesArea(src, format, o);
  if (format != TFormat::Dof && areas.Contains(usPackages)) ReadPackagesArea(src, format, o);
  if (areas.Contains(usCompiler)) ReadWarningsArea(src, format, o);
}

// A parse failure raised with the loaders' text.
std::shared_ptr<TXMLDocument> LoadXml(const String& file) {
  auto doc = std::make_shared<TXMLDocument>();
  if (!doc->Load(file)) {
    const TXMLParseError& e = doc->ParseError();
    throw Exception(u"Error loading settings file : " + e.Reason +
                    (e.Line > 0 ? u" (line " + IntToStr(e.Line) + u")" : String()));
  }
  return doc;
}

}  // namespace

void ApplyReferenceInfo(IDelphiCompilerOptions& o, int32_t value) {
  // Out of range, neither option changes, which lets a value set just before the call survive.
  if (value < 0 || value > 2) return;
  o.SetReferenceInfo(value != 0);
  o.SetDefinitionsOnly(value == 1);
}

// "all" matches in any letter case, the other forms must be upper case. "JPN" gives C++ objects
// with namespaces alone, "JPHNE" adds exported symbols and headers. Text that fits no form, such
// as "jp", changes nothing.
void ApplyCBuilderOutput(IDelphiCompilerOptions& o, const String& value) {
  auto set = [&](TLinkerOutputType type, bool n, bool e, bool h) {
    o.SetLinkerOutput(type);
    o.SetIncludeNamespaces(n);
    o.SetExportAllSymbols(e);
    o.SetGenerateHPP(h);
  };
  if (AsciiLower(value) == u"all")
    set(loGenerateAllCBuilder, true, true, true);
  else if (value.empty())
    set(loGenerateDCU, false, false, false);
  else if (value == u"J")
    set(loGenerateCOBJ, false, false, false);
  else if (value.find(u"JP") != String::npos)
    set(loGenerateCPlusObj, value.find(u'N') != String::npos, value.find(u'E') != String::npos,
        value.find(u'H') != String::npos);
}

void ApplyAlignment(IDelphiCompilerOptions& o, int32_t value) {
  switch (value) {
    case 1: return o.SetRecordFieldAlign(fa1);
    case 2: return o.SetRecordFieldAlign(fa2);
    case 4: return o.SetRecordFieldAlign(fa4);
    case 8: return o.SetRecordFieldAlign(fa8);
    default: return;
  }
}

void SetPackagesLowerCase(IDelphiCompilerOptions& o, const String& packages) {
  o.SetPackages(packages);
  // Lower-cases what the option set hands back rather than the argument, so any change SetPackages
  // makes to the text is kept in the final list.
  o.SetPackages(AnsiLowerCase(o.GetPackages()));
}

// Configuration and platform are ignored, as the format has a single set of values. A missing file
// still runs all the readers, so the requested areas are reset to their defaults. Options set
// before an exception keep their new values.
bool TQLDelphiSettingsLoaderDOF::LoadSettings(const String& fileName, TQLUseProjectSettings areas, const String&,
                                              const String&, IDelphiCompilerOptions& options, String& errorMessage) {
  try {
    TIniSource src(ChangeFileExtension(fileName, u".dof"));
    ReadAreas(src, TFormat::Dof, FCompilerVersion, areas, options);
    return true;
  } catch (const Exception& e) {
    errorMessage = e.Message();
    return false;
  }
}

bool TQLDelphiSettingsLoaderBDSPROJ::LoadSettings(const String& fileName, TQLUseProjectSettings areas, const String&,
                                                  const String&, IDelphiCompilerOptions& options,
                                                  String& errorMessage) {
  try {
    const String file = ChangeFileExtension(fileName, u".bdsproj");
    // A missing file counts as success and leaves the option set alone, in contrast to .dof, where
    // defaults are written.
    if (!winfiles::FileExists(ToUtf8(file))) {
      errorMessage.clear();
      return true;
    }
    std::shared_ptr<TXMLDocument> doc = LoadXml(file);
    errorMessage.clear();
    TBdsprojSource src(*doc);
    ReadAreas(src, TFormat::Bdsproj, FCompilerVersion, areas, options);
    return true;
  } catch (const Exception& e) {
    errorMessage = e.Message();
    return false;
  }
}

bool TQLDelphiSettingsLoaderCGPROJ::LoadSettings(const String& fileName, TQLUseProjectSettings areas,
                                                 const String& configName, const String&,
                                                 IDelphiCompilerOptions& options, String& errorMessage) {
  const String file = ChangeFileExtension(fileName, u".dproj");
  // Here a missing file returns false and errorMessage keeps whatever the caller had in it.
  if (!winfiles::FileExists(ToUtf8(file))) return false;
  try {
    std::shared_ptr<TXMLDocument> doc = LoadXml(file);
    // The queries in TDproj2007Source use the def: prefix, so the namespaces have to be set before
    // it is constructed; its constructor already selects nodes.
    doc->SetSelectionNamespaces(MSBuildSelectionNamespaces());
    errorMessage.clear();
    TDproj2007Source src(*doc, configName);
    ReadAreas(src, TFormat::Dproj2007, FCompilerVersion, areas, options);
    return true;
  } catch (const Exception& e) {
    errorMessage = e.Message();
    return false;
  }
}

IQLDelphiSettingsLoaderPtr CreateSettingsLoader(TCompilerVersion version) {
  // The check comes first so that CompilerVersionInfo is asked about valid versions alone. Callers
  // must expect null here, whereas the two factories below raise.
  if (!IsValidCompilerVersion(Ord(version))) return nullptr;
  switch (CompilerVersionInfo(version).SettingsFile) {
    case TSettingsFileKind::Dof: return std::make_shared<TQLDelphiSettingsLoaderDOF>(version);
    case TSettingsFileKind::Bdsproj: return std::make_shared<TQLDelphiSettingsLoaderBDSPROJ>(version);
    case TSettingsFileKind::Dproj2007: return std::make_shared<TQLDelphiSettingsLoaderCGPROJ>(version);
    case TSettingsFileKind::Dproj: return std::make_shared<TQLCodeGearDelphiSettingsLoader>(version);
    default: return nullptr;
  }
}

IQLDelphiRIDLLocatorPtr CreateRIDLLocator(TCompilerVersion version) {
  // The order of the two tests matters: the validity check short-circuits the lookup. The same
  // class serves all three factories for these releases, and each call makes a new object, so
  // nothing is shared between loaders.
  if (!IsValidCompilerVersion(Ord(version)) || CompilerVersionInfo(version).SettingsFile != TSettingsFileKind::Dproj)
    throw Exception(u"No RIDL Locator registered for Delphi version");
  return std::make_shared<TQLCodeGearDelphiSettingsLoader>(version);
}

IQLDelphiProjectResourcesLoaderPtr CreateProjectResourceLoader(TCompilerVersion version) {
  if (!IsValidCompilerVersion(Ord(version)) || CompilerVersionInfo(version).SettingsFile != TSettingsFileKind::Dproj)
    throw Exception(u"No Project Resource Locator registered for Delphi version");
  return std::make_shared<TQLCodeGearDelphiSettingsLoader>(version);
}

}  // namespace ql::delphipack
