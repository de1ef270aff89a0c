// Version-information filers of the Delphi settings files.
#include "packages/delphi/versioninfo/DelphiVersionInfo.h"

#include <stdexcept>

#include "base/Format.h"
#include "packages/delphi/xml/DelphiXMLUtils.h"
#include "packages/delphi/xml/XMLSplice.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

namespace {

// Loads and saves the version information of a Delphi project in the settings file its compiler
// version uses: an INI-style .dof, or XML in a .bdsproj or .dproj. CreateVersionInfoFiler picks
// the class, and the tables kNumbers and kFlags drive the loading and saving of every format. The
// XML classes keep both the parsed document and the original bytes: updates go into the document
// and are noted in FChanges, and WriteBack splices the new texts into the bytes. LoadDocument
// therefore has to run before anything is read or updated.
constexpr const Char* kInfoSection = u"Version Info";
constexpr const Char* kKeysSection = u"Version Info Keys";
// Passed to the settings loader with each value name, as these projects store the values in
// properties such as VerInfo_MajorVer.
constexpr const Char* kXE2Prefix = u"VerInfo_";
// Used when the project holds no key list of its own. It has the same semicolon-separated form as
// the stored value, so both go through KeysFromDelimited.
constexpr const Char* kXE2DefaultKeys =
    u"CompanyName=;FileDescription=;FileVersion=1.0.0.0;InternalName=;LegalCopyright=;LegalTrademarks=;"
    u"OriginalFilename=;ProductName=;ProductVersion=1.0.0.0;";
constexpr const Char* kSettingsMissing =
    u"Error loading Version numbers from settings file.\r\nSettings File does not exist : ";
constexpr const Char* kSaveError = u"Error saving changes to settings file : ";

// Defaults of the values a file does not hold.
constexpr int32_t kDefaultMajor = 1;
constexpr int32_t kDefaultLocale = 3081;
constexpr int32_t kDefaultCodePage = 1252;

// The six flags beside IncludeVerInfo, in the order they are written.
struct TFlag {
  // Name is the key in the file. Get goes through the read-only interface and Set through the
  // writable one, so savers and loaders can walk the same table.
  const Char* Name;
  bool (IVersionInformation::*Get)() const;
  void (IWritableVersionInformation::*Set)(bool);
};
// An entry added here is loaded and saved by all the formats at once, so its name must be valid in
// each of them.
constexpr TFlag kFlags[] = {
    {u"AutoIncBuild", &IVersionInformation::GetAutoIncBuild, &IWritableVersionInformation::SetAutoIncBuild},
    {u"Debug", &IVersionInformation::GetIsDebugFlag, &IWritableVersionInformation::SetIsDebugFlag},
    {u"PreRelease", &IVersionInformation::GetIsPreReleaseFlag, &IWritableVersionInformation::SetIsPreReleaseFlag},
    {u"Special", &IVersionInformation::GetIsSpecialFlag, &IWritableVersionInformation::SetIsSpecialFlag},
    {u"Private", &IVersionInformation::GetIsPrivateFlag, &IWritableVersionInformation::SetIsPrivateFlag},
    {u"DLL", &IVersionInformation::GetIsDLLFileType, &IWritableVersionInformation::SetIsDLLFileType},
};

struct TNumber {
  const Char* Name;
  // The value a loader sets when the file has no entry of this name.
  int32_t Default;
  int32_t (IVersionInformation::*Get)() const;
  void (IWritableVersionInformation::*Set)(int32_t);
};
// With these defaults a file that holds none of the four numbers loads as 1.0.0.0.
constexpr TNumber kNumbers[] = {
    {u"MajorVer", kDefaultMajor, &IVersionInformation::GetMajorVersion, &IWritableVersionInformation::SetMajorVersion},
    {u"MinorVer", 0, &IVersionInformation::GetMinorVersion, &IWritableVersionInformation::SetMinorVersion},
    {u"Release", 0, &IVersionInformation::GetReleaseVersion, &IWritableVersionInformation::SetReleaseVersion},
    {u"Build", 0, &IVersionInformation::GetBuildVersion, &IWritableVersionInformation::SetBuildVersion},
};

bool VersionFileExists(const String& file) { return winfiles::FileExists(ToUtf8(file)); }

// The version text the numbers make; the same for every container.
String VersionString(const IVersionInformation& info) {
  return Format(u"%d.%d.%d.%d", info.GetMajorVersion(), info.GetMinorVersion(), info.GetReleaseVersion(),
                info.GetBuildVersion());
}

void SetLine(std::vector<std::pair<String, String>>& lines, const String& name, const String& value) {
  // The first line whose name matches, ignoring case, keeps its name and its place and gets the
  // new value. A name that is not found goes to the end.
  for (auto& line : lines)
    if (SameText(line.first, name)) {
      line.second = value;
      return;
    }
  lines.emplace_back(name, value);
}

}  // namespace

TQLBaseVersionInfoFiler::TQLBaseVersionInfoFiler(TCompilerVersion version, TExpandExpressionProc expandProc,
                                                 String configName, String platform)
    : FExpandProc(std::move(expandProc)),
      FCompilerVersion(version),
      FPlatform(std::move(platform)),
      FConfigName(std::move(configName)) {
  // The member is tested and not the parameter, which has already been moved from. With this check
  // in place, the savers can expand values without testing the callback again.
  if (!FExpandProc) throw std::invalid_argument("version info filer: no expansion callback");
}

// Turns the "name=value" text of the info into pairs and then applies the automatic entries. The
// two version switches let a caller leave those keys as they stand in the text.
std::vector<std::pair<String, String>> TQLBaseVersionInfoFiler::KeyLinesToSave(const IVersionInformation& info,
                                                                               bool keepCompileDate, bool fileVersion,
                                                                               bool productVersion) {
  TStringList list;
  list.SetText(info.GetVersionInfoKeys());
  std::vector<std::pair<String, String>> lines;
  for (int i = 0; i < list.Count(); ++i) {
    const String line = list.Get(i);
    // Only the first equals sign splits, so "Comments=a=b" becomes "Comments" and "a=b". A line
    // without one becomes a name with an empty value.
    const size_t eq = line.find(u'=');
    if (eq == String::npos)
      lines.emplace_back(line, String());
    else
      lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  // An included compile date is set or added. Otherwise an existing one is removed, unless the
  // caller asks to keep it, as the .dof filer does.
  if (info.GetIncludeCompileDate()) {
    SetLine(lines, u"CompileDate", info.GetCompileDate());
  } else if (!keepCompileDate) {
    std::erase_if(lines, [](const auto& line) { return SameText(line.first, u"CompileDate"); });
  }
  const String version = VersionString(info);
  if (fileVersion && info.GetAutoUpdateFileVersionString()) SetLine(lines, u"FileVersion", version);
  if (productVersion && info.GetAutoUpdateProductVersionString()) {
    String product = info.GetProductVersion();
    if (info.GetLinkFileAndProductVersion() || product.empty()) product = version;
    SetLine(lines, u"ProductVersion", product);
  }
  return lines;
}

// ---- .dof

bool TQLDOFVersionInfoFiler::LoadVersionInfo(const String& fileName, IWritableVersionInformation& info,
                                             String& errorText, bool numbersOnly) {
  // The extension is replaced, so the caller can pass the name of any project file that sits
  // beside the settings file.
  const String file = ChangeFileExtension(fileName, u".dof");
  if (!VersionFileExists(file)) {
    errorText = u"Error loading version numbers from dof file\r\nSettings file does not exist : " + file;
    return false;
  }
  try {
    TMemIniFile ini(file);
    for (const TNumber& n : kNumbers) (info.*n.Set)(ini.ReadInteger(kInfoSection, n.Name, n.Default));
    // When only the numbers are wanted, the flags, locale, code page and keys of the info stay as
    // the caller left them.
    if (!numbersOnly) {
      info.SetIncludeVerInfo(ini.ReadBool(kInfoSection, u"IncludeVerInfo", false));
      for (const TFlag& f : kFlags) (info.*f.Set)(ini.ReadBool(kInfoSection, f.Name, false));
      info.SetLocale(ini.ReadInteger(kInfoSection, u"Locale", kDefaultLocale));
      info.SetCodePage(ini.ReadInteger(kInfoSection, u"CodePage", kDefaultCodePage));
      TStringList keys;
      // Gives the section as "name=value" lines, the form that KeyLinesToSave splits again when
      // saving.
      ini.ReadSectionValues(kKeysSection, keys);
      info.SetVersionInfoKeys(keys.Text());
    }
  } catch (const Exception& e) {
    errorText = u"Error loading version numbers from dof file : " + e.Message();
    return false;
  }
  return true;
}

bool TQLDOFVersionInfoFiler::SaveVersionInfo(const String& fileName, const IVersionInformation& info, String&,
                                             bool numbersOnly) {
  const String file = ChangeFileExtension(fileName, u".dof");
  // The checks and writes in this method are not wrapped: a failure leaves as an exception, and
  // the error text parameter is not used.
  CheckWritable(file);
  TMemIniFile ini(file);
  ini.WriteBool(kInfoSection, u"IncludeVerInfo", info.GetIncludeVerInfo());
  for (const TNumber& n : kNumbers) ini.WriteInteger(kInfoSection, n.Name, (info.*n.Get)());
  if (info.GetAutoUpdateFileVersionString()) ini.WriteString(kKeysSection, u"FileVersion", VersionString(info));
  if (!numbersOnly) {
    for (const TFlag& f : kFlags) ini.WriteBool(kInfoSection, f.Name, (info.*f.Get)());
    ini.EraseSection(kKeysSection);
    for (const auto& [name, value] : KeyLinesToSave(info, true, false, false))
      ini.WriteString(kKeysSection, name, ExpandValue(value));
    ini.WriteInteger(kInfoSection, u"Locale", info.GetLocale());
    ini.WriteInteger(kInfoSection, u"CodePage", info.GetCodePage());
  }
  // The writes above change only the copy in memory; this call puts them on disk.
  ini.UpdateFile();
  return true;
}

// ---- XML generations

String TQLXMLVersionInfoFiler::ValuePattern() const {
  // Delphi 2007 projects come in two layouts, with the inner BorlandProject and what lies below it
  // either inside the project's XML namespace or outside it. FUseAltXPath selects the second. The
  // first placeholder takes the section and the second the value name.
  if (FCompilerVersion == TCompilerVersion::Delphi2007)
    return FUseAltXPath ? u"/def:Project/def:ProjectExtensions/def:BorlandProject/BorlandProject/"
                          u"Delphi.Personality/%s[@Name=\"%s\"]"
                        : u"/def:Project/def:ProjectExtensions/def:BorlandProject/def:BorlandProject/"
                          u"def:Delphi.Personality/%s[@Name=\"%s\"]";
  // These versions have a single BorlandProject level, and all of it lies in the namespace.
  if (FCompilerVersion >= TCompilerVersion::Delphi2009 && FCompilerVersion <= TCompilerVersion::DelphiXE)
    return u"/def:Project/def:ProjectExtensions/def:BorlandProject/def:Delphi.Personality/%s[@Name=\"%s\"]";
  // Reached for a version outside both ranges. The XE2 class does not come here, because its load
  // and save go through the settings loader.
  throw Exception(u"Invalid delphi version");
}

String TQLXMLVersionInfoFiler::KeyListPattern() const {
  // The value pattern without its name condition.
  String pattern = ValuePattern();
  // Cuts the last 12 characters by length alone, without looking at them. A pattern returned by an
  // override of ValuePattern must end in exactly this condition, unless KeyListPattern is
  // overridden too.
  return pattern.substr(0, pattern.size() - String(u"[@Name=\"%s\"]").size());
}

String TQLXMLVersionInfoFiler::ValueSection() const {
  // The prefixes have to agree with the pattern chosen in ValuePattern, or the query finds
  // nothing. For MajorVer the combined path ends in
  // def:VersionInfo/def:VersionInfo[@Name="MajorVer"].
  return FCompilerVersion == TCompilerVersion::Delphi2007 && FUseAltXPath ? u"VersionInfo/VersionInfo"
                                                                          : u"def:VersionInfo/def:VersionInfo";
}

String TQLXMLVersionInfoFiler::KeySection() const {
  return FCompilerVersion == TCompilerVersion::Delphi2007 && FUseAltXPath ? u"VersionInfoKeys/VersionInfoKeys"
                                                                          : u"def:VersionInfoKeys/def:VersionInfoKeys";
}

// The names formatted into these queries are the fixed value names above, never a file's text.
bool TQLXMLVersionInfoFiler::ReadBoolValue(StringView section, StringView name, bool defaultValue) {
  return GetBooleanNodeValue(*FXMLDoc, GetXPath(ValuePattern(), section, name), defaultValue);
}

int32_t TQLXMLVersionInfoFiler::ReadIntValue(StringView section, StringView name, int32_t defaultValue) {
  return GetIntNodeValue(*FXMLDoc, GetXPath(ValuePattern(), section, name), defaultValue);
}

String TQLXMLVersionInfoFiler::ReadStringValue(StringView section, StringView name, StringView defaultValue) {
  return GetStringNodeValue(*FXMLDoc, GetXPath(ValuePattern(), section, name), defaultValue);
}

void TQLXMLVersionInfoFiler::NoteChange(const TXMLNode& node, StringView text) {
  // A null node is passed over. Each entry pairs an element with the text that will replace its
  // content in the original bytes, so that text has to be the one put into the document.
  if (node) FChanges.emplace_back(node, String(text));
}

void TQLXMLVersionInfoFiler::UpdateIntValue(StringView section, StringView name, int32_t value) {
  NoteChange(UpdateIntNode(*FXMLDoc, ValuePattern(), section, name, value), IntToStr(value));
}

void TQLXMLVersionInfoFiler::UpdateBoolValue(StringView section, StringView name, bool value) {
  // The text noted for the splice is spelled out here, so it has to match the form in which the
  // node itself is written.
  NoteChange(UpdateBoolNode(*FXMLDoc, ValuePattern(), section, name, value, false), value ? u"True" : u"False");
}

void TQLXMLVersionInfoFiler::UpdateStringValue(StringView section, StringView name, StringView value) {
  NoteChange(UpdateStringNode(*FXMLDoc, ValuePattern(), section, name, value), value);
}

String TQLXMLVersionInfoFiler::ReadKeys() {
  TStringList list;
  // The pattern without its name condition has one placeholder, and the query matches all the key
  // elements, not a single one.
  GetStringListNodeValue(*FXMLDoc, Format(KeyListPattern(), KeySection()), list);
  return list.Text();
}

void TQLXMLVersionInfoFiler::UpdateKey(const String& name, const String& value) {
  // Key names come from the project or the user, so they are compared in code and not formatted
  // into the query, where a quote would break it. The match is exact in case, the first one wins,
  // and a key the file does not hold is not added.
  for (TXMLNode& node : FXMLDoc->AsNode().SelectNodes(Format(KeyListPattern(), KeySection())))
    if (node.NodeType() == TXMLNodeType::Element && node.GetAttribute(u"Name") == name) {
      node.SetText(value);
      NoteChange(node, value);
      return;
    }
}

bool TQLXMLVersionInfoFiler::LoadDocument(const String& fileName, String& errorText) {
  // Noted nodes belong to the document loaded before, and must not be spliced into the bytes of
  // this one.
  FChanges.clear();
  if (!VersionFileExists(fileName)) {
    errorText = u"File does not exist : " + fileName;
    return false;
  }
  // The bytes are kept as read: WriteBack splices into them, and the .bdsproj filer looks at their
  // start for a byte order mark.
  FOriginal = CurrentFileSystem().ReadFile(ToUtf8(fileName));
  FXMLDoc = std::make_shared<TXMLDocument>();
  if (!FXMLDoc->LoadBytes(FOriginal)) {
    const TXMLParseError& e = FXMLDoc->ParseError();
    // The line number is added only when the parser gives one above zero.
    errorText =
        u"Error loading dproj file : " + e.Reason + (e.Line > 0 ? u" (line " + IntToStr(e.Line) + u")" : String());
    return false;
  }
  return true;
}

void TQLXMLVersionInfoFiler::ReadValues(IWritableVersionInformation& info, bool numbersOnly) {
  // Asked for after loading, since for Delphi 2007 the answer depends on the layout that
  // LoadDocument detected.
  const String section = ValueSection();
  for (const TNumber& n : kNumbers) (info.*n.Set)(ReadIntValue(section, n.Name, n.Default));
  if (numbersOnly) return;
  info.SetIncludeVerInfo(ReadBoolValue(section, u"IncludeVerInfo", false));
  for (const TFlag& f : kFlags) (info.*f.Set)(ReadBoolValue(section, f.Name, false));
  info.SetLocale(ReadIntValue(section, u"Locale", kDefaultLocale));
  info.SetCodePage(ReadIntValue(section, u"CodePage", kDefaultCodePage));
  info.SetVersionInfoKeys(ReadKeys());
}

void TQLXMLVersionInfoFiler::WriteBack(const String& fileName, bool withBom, bool created) {
  std::string body;
  // Splicing replaces just the noted texts and leaves the rest of the file as it was. New elements
  // have no place in the original bytes, so after a creation, or when splicing fails, the whole
  // document is written out.
  if (created || !SpliceElementTexts(FOriginal, *FXMLDoc, FChanges, body)) body = FXMLDoc->SaveToBytes();
  // The mark is put in front here, so the body has to come without one, whichever way it was made.
  WriteFileBytes(fileName, (withBom ? std::string("\xEF\xBB\xBF") : std::string()) + body);
}

// ---- .bdsproj

String TQLBDSProjVersionInfoFiler::ValuePattern() const {
  // A .bdsproj file uses no namespace, so its paths have no prefixes and there is one layout for
  // both versions.
  return u"/BorlandProject/Delphi.Personality/%s[@Name=\"%s\"]";
}
String TQLBDSProjVersionInfoFiler::KeyListPattern() const { return u"/BorlandProject/Delphi.Personality/%s"; }
String TQLBDSProjVersionInfoFiler::ValueSection() const { return u"VersionInfo/VersionInfo"; }
String TQLBDSProjVersionInfoFiler::KeySection() const { return u"VersionInfoKeys/VersionInfoKeys"; }

bool TQLBDSProjVersionInfoFiler::LoadVersionInfo(const String& fileName, IWritableVersionInformation& info,
                                                 String& errorText, bool numbersOnly) {
  const String file = ChangeFileExtension(fileName, FileExt());
  if (!VersionFileExists(file)) {
    errorText = kSettingsMissing + file;
    return false;
  }
  // LoadDocument has filled in the error text when it answers false, so it is passed on as it is.
  if (!LoadDocument(file, errorText)) return false;
  ReadValues(info, numbersOnly);
  return true;
}

bool TQLBDSProjVersionInfoFiler::SaveVersionInfo(const String& fileName, const IVersionInformation& info,
                                                 String& errorText, bool numbersOnly) {
  const String file = ChangeFileExtension(fileName, FileExt());
  if (!VersionFileExists(file) || !LoadDocument(file, errorText)) return false;
  // The block covers the updates as well as the write, so an exception raised while expanding a
  // value also becomes an error text and leaves the file unwritten.
  try {
    const String section = ValueSection();
    UpdateBoolValue(section, u"IncludeVerInfo", info.GetIncludeVerInfo());
    for (const TNumber& n : kNumbers) UpdateIntValue(section, n.Name, (info.*n.Get)());
    if (info.GetAutoUpdateFileVersionString()) UpdateKey(u"FileVersion", VersionString(info));
    if (!numbersOnly) {
      for (const TFlag& f : kFlags) UpdateBoolValue(section, f.Name, (info.*f.Get)());
      for (const auto& [name, value] : KeyLinesToSave(info, false, false, false)) UpdateKey(name, ExpandValue(value));
      UpdateIntValue(section, u"Locale", info.GetLocale());
      UpdateIntValue(section, u"CodePage", info.GetCodePage());
    }
    // The DOM's own save puts no mark before the text; a file that had one keeps it.
    WriteBack(file, FOriginal.starts_with("\xEF\xBB\xBF"), false);
  } catch (const Exception& e) {
    errorText = kSaveError + e.Message();
    return false;
  }
  return true;
}

// ---- .dproj, 2007 to XE

bool TQLDProjVersionInfoFiler::LoadDocument(const String& fileName, String& errorText) {
  if (!TQLXMLVersionInfoFiler::LoadDocument(fileName, errorText)) return false;
  // The "def" prefix means nothing to the document until this is set, so it has to come before the
  // layout test below and all later queries.
  FXMLDoc->SetSelectionNamespaces(MSBuildSelectionNamespaces());
  // Reset on each load, as the same filer may be given files of different layouts.
  FUseAltXPath = false;
  if (FCompilerVersion == TCompilerVersion::Delphi2007)
    FUseAltXPath =
        !SelectElement(*FXMLDoc, u"/def:Project/def:ProjectExtensions/def:BorlandProject/def:BorlandProject");
  return true;
}

bool TQLDProjVersionInfoFiler::LoadVersionInfo(const String& fileName, IWritableVersionInformation& info,
                                               String& errorText, bool numbersOnly) {
  const String file = ChangeFileExtension(fileName, FileExt());
  if (!VersionFileExists(file)) {
    errorText = kSettingsMissing + file;
    return false;
  }
  if (!LoadDocument(file, errorText)) return false;
  ReadValues(info, numbersOnly);
  return true;
}

bool TQLDProjVersionInfoFiler::SaveVersionInfo(const String& fileName, const IVersionInformation& info,
                                               String& errorText, bool numbersOnly) {
  const String file = ChangeFileExtension(fileName, FileExt());
  if (!LoadDocument(file, errorText)) return false;  // a missing file: "File does not exist : "
  // Has to follow LoadDocument, which decides between the prefixed and the plain section names.
  const String section = ValueSection();
  UpdateBoolValue(section, u"IncludeVerInfo", info.GetIncludeVerInfo());
  for (const TNumber& n : kNumbers) UpdateIntValue(section, n.Name, (info.*n.Get)());
  // Outside the numbersOnly condition, so the FileVersion text follows the numbers even when
  // nothing else is saved.
  if (info.GetAutoUpdateFileVersionString()) UpdateKey(u"FileVersion", VersionString(info));
  if (!numbersOnly) {
    for (const TFlag& f : kFlags) UpdateBoolValue(section, f.Name, (info.*f.Get)());
    // Asking for both version keys puts the same FileVersion into the list as was set above; the
    // text in the info could be older and would overwrite it.
    for (const auto& [name, value] : KeyLinesToSave(info, false, true, true)) UpdateKey(name, ExpandValue(value));
    UpdateIntValue(section, u"Locale", info.GetLocale());
    UpdateIntValue(section, u"CodePage", info.GetCodePage());
  }
  try {
    // A .dproj is written with a byte order mark whether or not it had one before.
    WriteBack(file, true, false);
  } catch (const Exception& e) {
    errorText = kSaveError + e.Message();
    return false;
  }
  return true;
}

// ---- .dproj, XE2 and later

TQLDProjVersionInfoFilerXE2::TQLDProjVersionInfoFilerXE2(TCompilerVersion version, TExpandExpressionProc expandProc,
                                                         String configName, String platform)
    : TQLDProjVersionInfoFiler(version, std::move(expandProc), std::move(configName), std::move(platform)),
      FSettingsLoader(std::make_unique<TQLCodeGearSettingsLoader>()) {
  // Reads the member of the base class, because the platform parameter was moved away in the
  // initializer list.
  FSettingsLoader->SetCurrentPlatform(FPlatform);
}

String TQLDProjVersionInfoFilerXE2::ConfigKey() const {
  // If the project lists the configuration as Cfg_2 and the platform is Win32, the key is
  // "Cfg_2_Win32". LoadConfigs has to run first, as it supplies the configurations that the name
  // is looked up in.
  return FSettingsLoader->GetConfigKeyFromName(GetConfigName()) + u"_" + FPlatform;
}

String KeysFromDelimited(StringView text) {
  String lines;
  size_t start = 0;
  // The last piece needs no closing semicolon, and empty pieces are dropped: "A=1;;B=2" gives the
  // lines "A=1" and "B=2", each ended by CR LF. An empty text gives no lines.
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == StringView::npos) end = text.size();
    if (end > start) lines += String(text.substr(start, end - start)) + u"\r\n";
    start = end + 1;
  }
  return lines;
}

bool TQLDProjVersionInfoFilerXE2::LoadVersionInfo(const String& fileName, IWritableVersionInformation& info,
                                                  String& errorText, bool numbersOnly) {
  const String file = ChangeFileExtension(fileName, FileExt());
  if (!VersionFileExists(file)) {
    errorText = kSettingsMissing + file;
    return false;
  }
  if (!LoadDocument(file, errorText)) return false;
  TXMLDocument& doc = *FXMLDoc;
  // Fills the configuration list from this document, which ConfigKey needs on the next line.
  FSettingsLoader->LoadConfigs(doc);
  const String key = ConfigKey();
  for (const TNumber& n : kNumbers)
    (info.*n.Set)(FSettingsLoader->GetCGIntNodeValue(doc, kXE2Prefix, key, n.Name, n.Default));
  if (numbersOnly) return true;
  info.SetIncludeVerInfo(FSettingsLoader->GetCGBooleanNodeValue(doc, kXE2Prefix, key, u"IncludeVerInfo", false));
  for (const TFlag& f : kFlags)
    (info.*f.Set)(FSettingsLoader->GetCGBooleanNodeValue(doc, kXE2Prefix, key, f.Name, false));
  info.SetLocale(FSettingsLoader->GetCGIntNodeValue(doc, kXE2Prefix, key, u"Locale", kDefaultLocale));
  info.SetCodePage(FSettingsLoader->GetCGIntNodeValue(doc, kXE2Prefix, key, u"CodePage", kDefaultCodePage));
  // The key list is one property with semicolons between its entries. It is turned into lines
  // here, since the info holds its keys that way.
  info.SetVersionInfoKeys(
      KeysFromDelimited(FSettingsLoader->GetCGStringNodeValue(doc, kXE2Prefix, key, u"Keys", kXE2DefaultKeys)));
  return true;
}

bool TQLDProjVersionInfoFilerXE2::SaveVersionInfo(const String& fileName, const IVersionInformation& info,
                                                  String& errorText, bool numbersOnly) {
  const String file = ChangeFileExtension(fileName, FileExt());
  if (!VersionFileExists(file)) {
    errorText = kSettingsMissing + file;
    return false;
  }
  if (!LoadDocument(file, errorText)) return false;
  TXMLDocument& doc = *FXMLDoc;
  FSettingsLoader->LoadConfigs(doc);
  // A configuration the project does not list would get a property group of no configuration.
  if (FSettingsLoader->GetConfigKeyFromName(GetConfigName()).empty()) {
    errorText = String(kSaveError) + u"the project has no configuration " + GetConfigName();
    return false;
  }
  // Built only after the check above, because an unknown name would give a key that starts with
  // the underscore and belongs to no configuration.
  const String key = ConfigKey();
  for (const TNumber& n : kNumbers) FSettingsLoader->SetCGIntNodeValue(doc, kXE2Prefix, key, n.Name, (info.*n.Get)());
  if (!numbersOnly) {
    FSettingsLoader->SetCGBooleanNodeValue(doc, kXE2Prefix, key, u"IncludeVerInfo", info.GetIncludeVerInfo());
    for (const TFlag& f : kFlags) FSettingsLoader->SetCGBooleanNodeValue(doc, kXE2Prefix, key, f.Name, (info.*f.Get)());
    FSettingsLoader->SetCGIntNodeValue(doc, kXE2Prefix, key, u"Locale", info.GetLocale());
    FSettingsLoader->SetCGIntNodeValue(doc, kXE2Prefix, key, u"CodePage", info.GetCodePage());
    String keys;
    for (const auto& [name, value] : KeyLinesToSave(info, false, true, true))
      keys += (keys.empty() ? String() : String(u";")) + name + u"=" + value;
    // Removes double quotes from the whole joined text, names and values alike, so ProductName="My
    // App" is stored as ProductName=My App.
    std::erase(keys, u'"');
    FSettingsLoader->SetCGNodeStringValue(doc, kXE2Prefix, key, u"Keys", keys);
  }
  // The settings loader made the updates and not the Update methods of the base class, so its list
  // has to be handed over for WriteBack to splice.
  FChanges = FSettingsLoader->GetChangedElements();
  try {
    // When the loader had to add elements, the third argument makes WriteBack save the whole
    // document.
    WriteBack(file, true, FSettingsLoader->GetCreatedElements());
  } catch (const Exception& e) {
    errorText = kSaveError + e.Message();
    return false;
  }
  return true;
}

std::shared_ptr<IQLDelphiVersionInfoFiler> CreateVersionInfoFiler(TCompilerVersion version, const String& platform,
                                                                  const String& configName,
                                                                  TExpandExpressionProc expandProc) {
  using V = TCompilerVersion;
  // The ranges rely on the enumeration being in order of release.
  if (version >= V::Delphi3 && version <= V::Delphi7)
    return std::make_shared<TQLDOFVersionInfoFiler>(version, std::move(expandProc), configName, platform);
  if (version == V::Delphi2005 || version == V::Delphi2006)
    return std::make_shared<TQLBDSProjVersionInfoFiler>(version, std::move(expandProc), configName, platform);
  if (version >= V::Delphi2007 && version <= V::DelphiXE)
    return std::make_shared<TQLDProjVersionInfoFiler>(version, std::move(expandProc), configName, platform);
  // Without an upper bound, so later versions use this format too.
  if (version >= V::DelphiXE2)
    return std::make_shared<TQLDProjVersionInfoFilerXE2>(version, std::move(expandProc), configName, platform);
  // A version outside all the ranges has no filer, and the caller has to test for null.
  return nullptr;
}

}  // namespace ql::delphipack
