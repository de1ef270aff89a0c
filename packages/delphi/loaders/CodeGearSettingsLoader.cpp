// The configuration model of MSBuild project files.
#include "packages/delphi/loaders/CodeGearSettingsLoader.h"

#include "packages/delphi/versions/DelphiText.h"
#include "packages/delphi/xml/DelphiXMLUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql::delphipack {

namespace {

// Resolves build settings from an MSBuild project by looking in the property group of one
// configuration key and then in those of its ancestors. LoadConfigs fills the name and parent
// tables and then has IndexGroups map each key to its elements; the readers answer from that index
// and not from the document passed to them, so loading must come first. They share FindInGroup for
// one level and NextInChain for the step upward. Writers change the document and the index
// together, so a value just set can be read back at once.
constexpr StringView kConditionHead = u"'$(";
constexpr StringView kConditionTail = u")'!=''";

// A dot counts as the start of an extension only after the last slash: "App.dpr" becomes
// "App.dproj", while "lib.d/App" has no extension and becomes "lib.d/App.dproj".
String ChangeExt(const String& fileName, StringView ext) {
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.find_last_of(u'.');
  const size_t stem = dot == String::npos || (slash != String::npos && dot < slash) ? fileName.size() : dot;
  return fileName.substr(0, stem) + String(ext);
}

bool IsTrueText(const String& text) { return text == u"1" || SameText(text, u"true"); }

}  // namespace

String ChangeFileExtension(const String& fileName, StringView ext) { return ChangeExt(fileName, ext); }

// Leaves value untouched when no line matches, so callers start from an empty string and read that
// as "not listed".
bool TNameValueLines::Find(StringView name, String& value) const {
  for (const auto& [n, v] : FLines) {
    if (SameText(n, name)) {
      value = v;
      return true;
    }
  }
  return false;
}

// The match is exact, so extra spaces or another operator yield an empty key. For "'$(Cfg_1)'!=''"
// the head takes 3 characters and the tail 6 of the 14, which leaves the 5 of "Cfg_1". The size
// test also rejects a text of 9 characters or fewer, where the key would be empty or head and tail
// would overlap.
String ConfigKeyOfCondition(StringView condition) {
  if (condition.size() <= kConditionHead.size() + kConditionTail.size() || !condition.starts_with(kConditionHead) ||
      !condition.ends_with(kConditionTail))
    return String();
  return String(condition.substr(kConditionHead.size(), condition.size() - kConditionHead.size() - kConditionTail.size()));
}

String LocalName(const TXMLNode& node) {
  String name = node.NodeName();
  const size_t colon = name.find(u':');
  return colon == String::npos ? name : name.substr(colon + 1);
}

// The parent table is asked first. A key without an entry falls back to itself minus the platform
// suffix: with platform Win32, "Base_Win32" gives "Base", which ends the chain. Without a suffix
// to remove, the key comes back as its own parent, and NextInChain stops there as it does for a
// loop.
String TQLCodeGearSettingsLoader::GetConfigParent(const String& key) {
  if (key == u"Base") return String();
  String parent;
  FConfigParents.Find(key, parent);
  if (parent.empty() && !FCurrentPlatform.empty()) {
    const String suffix = u"_" + FCurrentPlatform;
    const String lower = AsciiLower(key);
    const size_t at = lower.find(AsciiLower(suffix));
    parent = key;
    if (at != String::npos) parent.erase(at, suffix.size());
  }
  return parent;
}

std::shared_ptr<TXMLDocument> TQLCodeGearSettingsLoader::LoadProjectSettingsFile(const String& fileName) {
  const String file = ChangeExt(fileName, GetFileExt());
  if (!winfiles::FileExists(ToUtf8(file))) return nullptr;
  auto doc = std::make_shared<TXMLDocument>();
  if (!doc->Load(file)) {
    const TXMLParseError& e = doc->ParseError();
    throw Exception(u"Error loading settings file : " + e.Reason +
                    (e.Line > 0 ? u" (line " + IntToStr(e.Line) + u")" : String()));
  }
  // Must precede LoadConfigs, whose queries use the "def:" prefix.
  doc->SetSelectionNamespaces(MSBuildSelectionNamespaces());
  LoadConfigs(*doc);
  return doc;
}

void TQLCodeGearSettingsLoader::LoadConfigs(TXMLDocument& doc) {
  for (const TXMLNode& item : doc.AsNode().SelectNodes(u"/def:Project/def:ItemGroup/def:BuildConfiguration")) {
    if (item.NodeType() != TXMLNodeType::Element) continue;
    const String name = item.GetAttribute(u"Include");
    const TXMLNode keyNode = item.SelectSingleNode(u"def:Key");
    const TXMLNode parentNode = item.SelectSingleNode(u"def:CfgParent");
    const String key = keyNode ? keyNode.Text() : String();
    const String parent = parentNode ? parentNode.Text() : String();
    FConfigKeys.Add(name, key);
    FConfigParents.Add(key, parent);
    // Platform variants inherit from the same variant of the parent: Cfg_1 under Base also adds
    // Cfg_1_Win32 under Base_Win32. Base_Win32 gets no entry here; GetConfigParent derives its
    // parent from the suffix.
    if (key != u"Base" && !parent.empty())
      for (const Char* suffix : {u"_Win32", u"_Win64", u"_OSX32", u"_Linux64", u"_OSX64"})
        FConfigParents.Add(key + suffix, parent + suffix);
  }
  IndexGroups(doc);
}

// Starts over for the given document, which also forgets the changes recorded so far. The
// configuration tables are not reset.
void TQLCodeGearSettingsLoader::IndexGroups(TXMLDocument& doc) {
  FIndexed = &doc;
  FGroups.clear();
  FAllGroups.clear();
  FChanged.clear();
  FCreated = false;
  for (const TXMLNode& group : doc.AsNode().SelectNodes(u"/def:Project/def:PropertyGroup")) {
    // Each group is listed here, with or without a configuration condition; the keyed index takes
    // those whose condition yields a key.
    FAllGroups.push_back(group);
    const String key = ConfigKeyOfCondition(group.GetAttribute(u"Condition"));
    if (!key.empty()) IndexGroup(key, group);
  }
}

// Several groups may carry the same key. They are merged, and both First and try_emplace keep the
// earliest entry, so a repeated element in a later group has no effect. Names are stored without
// prefix and compared with their case.
void TQLCodeGearSettingsLoader::IndexGroup(const String& key, const TXMLNode& group) {
  TGroupIndex& index = FGroups[key];
  if (!index.First) index.First = group;
  for (const TXMLNode& element : group.SelectNodes(u"def:*")) index.Elements.try_emplace(LocalName(element), element);
}

String TQLCodeGearSettingsLoader::GetConfigKeyFromName(StringView name) const {
  String key;
  FConfigKeys.Find(name, key);
  return key;
}

TXMLNode TQLCodeGearSettingsLoader::FindInGroup(const String& key, StringView elementName) const {
  const auto group = FGroups.find(key);
  if (group == FGroups.end()) return TXMLNode();
  const auto element = group->second.Elements.find(String(elementName));
  return element == group->second.Elements.end() ? TXMLNode() : element->second;
}

void TQLCodeGearSettingsLoader::Warn(const String& text) {
  for (const String& w : FWarnings)
    if (w == text) return;
  FWarnings.push_back(text);
}

// Guarantees that each walk ends. With A under B and B under A, the step from A gives B, and the
// step from B finds A in visited, warns and returns empty. One lookup must keep one set for all
// its steps.
String TQLCodeGearSettingsLoader::NextInChain(const String& key, std::set<String>& visited) {
  visited.insert(key);
  const String parent = GetConfigParent(key);
  if (parent.empty()) return String();
  if (visited.count(parent)) {
    Warn(u"The configuration " + parent + u" is its own ancestor; it is read as the root of " + key);
    return String();
  }
  return parent;
}

// The nearest element decides, even when its text is empty or unknown and so reads as false. The
// default applies when no group on the chain holds the element.
bool TQLCodeGearSettingsLoader::GetCGBooleanNodeValue(const TXMLDocument& doc, StringView prefix, const String& key,
                                                      StringView name, bool defaultValue) {
  const String element = String(prefix) + String(name);
  std::set<String> visited;
  for (String k = key; !k.empty(); k = NextInChain(k, visited))
    if (const TXMLNode node = FindInGroup(k, element)) return IsTrueText(node.Text());
  (void)doc;
  return defaultValue;
}

TCodeGearTriState TQLCodeGearSettingsLoader::GetCGTriStateNodeValue(const TXMLDocument& doc, StringView prefix,
                                                                    const String& key, StringView name,
                                                                    TCodeGearTriState defaultValue) {
  const String element = String(prefix) + String(name);
  std::set<String> visited;
  for (String k = key; !k.empty(); k = NextInChain(k, visited)) {
    if (const TXMLNode node = FindInGroup(k, element)) {
      const String text = node.Text();
      if (IsTrueText(text)) return wsTrue;
      return SameText(text, u"error") ? wsError : wsFalse;
    }
  }
  (void)doc;
  return defaultValue;
}

// The first element found ends the walk. Its text is converted with the caller's default as the
// fallback, so an unreadable number does not lead on to the parent.
int32_t TQLCodeGearSettingsLoader::GetCGIntNodeValue(const TXMLDocument& doc, StringView prefix, const String& key,
                                                     StringView name, int32_t defaultValue) {
  const String element = String(prefix) + String(name);
  std::set<String> visited;
  for (String k = key; !k.empty(); k = NextInChain(k, visited))
    if (const TXMLNode node = FindInGroup(k, element)) return DelphiStrToIntDef(node.Text(), defaultValue);
  (void)doc;
  return defaultValue;
}

String TQLCodeGearSettingsLoader::GetCGStringNodeValue(const TXMLDocument& doc, StringView prefix, const String& key,
                                                       StringView name, StringView defaultValue) {
  (void)doc;
  const String element = String(prefix) + String(name);
  std::set<String> visited;
  return ReadStringChain(key, element, u"$(" + element + u")", defaultValue, visited);
}

// Recursion runs up the chain while the element is absent or names itself. With "A;B" in Base and
// "C;$(DCC_Define)" in Cfg_1, removing the reference leaves "C;", the parent's text becomes
// "A;B;", and the joined "A;B;C;" loses its last separator.
String TQLCodeGearSettingsLoader::ReadStringChain(const String& key, const String& element, const String& self,
                                                  StringView defaultValue, std::set<String>& visited) {
  const TXMLNode node = FindInGroup(key, element);
  String value = node ? node.Text() : String();
  // The offset is found in the lowered copy but applied to the original text, so lowering must
  // keep the length.
  const size_t at = AsciiLower(value).find(AsciiLower(self));
  if (!node || at != String::npos) {
    if (at != String::npos) value.erase(at, self.size());
    const String parent = NextInChain(key, visited);
    if (!parent.empty()) {
      String inherited = ReadStringChain(parent, element, self, defaultValue, visited);
      if (!inherited.empty() && inherited.back() != u';') inherited += u';';
      value = inherited + value;
    }
  }
  // Applied at each level, so the default also serves as the inherited part when the root has no
  // value. An element that is present but empty reads as the default and not as the parent's
  // value.
  if (value.empty()) value = String(defaultValue);
  if (!value.empty() && value.back() == u';') value.pop_back();
  return value;
}

bool TQLCodeGearSettingsLoader::HasNode(const TXMLDocument& doc, StringView prefix, StringView name,
                                        const String& key) {
  (void)doc;
  return static_cast<bool>(FindInGroup(key, String(prefix) + String(name)));
}

TXMLNode TQLCodeGearSettingsLoader::EnsureConfigNode(TXMLDocument& doc, const String& key) {
  // Switching to another document rebuilds the index, which clears the recorded changes of the
  // previous one.
  if (FIndexed != &doc) IndexGroups(doc);
  TGroupIndex& index = FGroups[key];
  if (index.First) return index.First;
  TXMLNode group = doc.CreateElement(u"PropertyGroup");
  // Written in the form ConfigKeyOfCondition accepts, so the group is found under this key when
  // the file is loaded again.
  group.SetAttribute(u"Condition", String(kConditionHead) + key + String(kConditionTail));
  doc.DocumentElement().AppendChild(group);
  index.First = group;
  FAllGroups.push_back(group);
  FCreated = true;
  return group;
}

bool TQLCodeGearSettingsLoader::SetCGNodeStringValue(TXMLDocument& doc, StringView prefix, const String& key,
                                                     StringView name, StringView value) {
  // Comes before FindInGroup because it may rebuild the index for this document.
  TXMLNode group = EnsureConfigNode(doc, key);
  const String elementName = String(prefix) + String(name);
  TXMLNode element = FindInGroup(key, elementName);
  if (!element) {
    element = group.AppendChild(doc.CreateElement(elementName));
    FGroups[key].Elements.emplace(elementName, element);
    FCreated = true;
  }
  element.SetText(value);
  // One entry per call: setting an element twice records both values, in order.
  FChanged.emplace_back(element, String(value));
  return true;
}

bool TQLCodeGearSettingsLoader::SetCGBooleanNodeValue(TXMLDocument& doc, StringView prefix, const String& key,
                                                      StringView name, bool value) {
  return SetCGNodeStringValue(doc, prefix, key, name, value ? u"True" : u"False");
}

bool TQLCodeGearSettingsLoader::SetCGIntNodeValue(TXMLDocument& doc, StringView prefix, const String& key,
                                                  StringView name, int32_t value) {
  return SetCGNodeStringValue(doc, prefix, key, name, IntToStr(value));
}

}  // namespace ql::delphipack
