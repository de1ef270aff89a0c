// The configuration model of an MSBuild project file (.dproj): which property group belongs to
// which build configuration and platform, how a configuration inherits from its parent, and
// inheritance-aware readers and writers of single values.
//
// Every query with a name or key in it is answered in code, from an index of the property groups
// built once per loaded document; XPath is used only with fixed texts, so no value from a project
// or an action can change what a query means. Not thread-safe: one caller at a time.
#pragma once

#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "core/foundation/XML.h"
#include "packages/delphi/versions/DelphiTypes.h"

namespace ql::delphipack {

// "name=value" lines looked up by name without case; the first matching line wins.
class TNameValueLines {
 public:
  void Add(String name, String value) { FLines.emplace_back(std::move(name), std::move(value)); }
  // The value of the first line of that name; false when none.
  bool Find(StringView name, String& value) const;
  const std::vector<std::pair<String, String>>& Lines() const { return FLines; }

 private:
  std::vector<std::pair<String, String>> FLines;
};

class TQLCodeGearSettingsLoader {
 public:
  virtual ~TQLCodeGearSettingsLoader() = default;

  virtual String GetFileExt() const { return u".dproj"; }
  virtual String GetPersonality() const { return u"Delphi.Personality"; }
  // Empty at the root.
  virtual String GetConfigParent(const String& key);

  // The file with GetFileExt as its extension; none when it does not exist. Raises Exception
  // "Error loading settings file : <reason> (line <n>)" when it is not well-formed.
  std::shared_ptr<TXMLDocument> LoadProjectSettingsFile(const String& fileName);
  // Appends the configurations of the document and indexes its property groups.
  void LoadConfigs(TXMLDocument& doc);
  // The key of a configuration's display name (case ignored); empty when not listed.
  String GetConfigKeyFromName(StringView name) const;

  void SetCurrentPlatform(const String& platform) { FCurrentPlatform = platform; }
  const String& GetCurrentPlatform() const { return FCurrentPlatform; }

  // Inheritance-aware readers of prefix+name, starting at the configuration key.
  bool GetCGBooleanNodeValue(const TXMLDocument& doc, StringView prefix, const String& key, StringView name,
                             bool defaultValue);
  TCodeGearTriState GetCGTriStateNodeValue(const TXMLDocument& doc, StringView prefix, const String& key,
                                           StringView name, TCodeGearTriState defaultValue);
  int32_t GetCGIntNodeValue(const TXMLDocument& doc, StringView prefix, const String& key, StringView name,
                            int32_t defaultValue);
  // A value naming itself ("$(DCC_UnitSearchPath)") extends the inherited one, which comes first.
  String GetCGStringNodeValue(const TXMLDocument& doc, StringView prefix, const String& key, StringView name,
                              StringView defaultValue);
  // Whether the configuration's own groups hold prefix+name (no inheritance).
  bool HasNode(const TXMLDocument& doc, StringView prefix, StringView name, const String& key);

  // The configuration's property group, created (last child of the project) when missing.
  TXMLNode EnsureConfigNode(TXMLDocument& doc, const String& key);
  // Set prefix+name in the configuration's own group, creating the element when missing.
  bool SetCGNodeStringValue(TXMLDocument& doc, StringView prefix, const String& key, StringView name,
                            StringView value);
  bool SetCGBooleanNodeValue(TXMLDocument& doc, StringView prefix, const String& key, StringView name, bool value);
  bool SetCGIntNodeValue(TXMLDocument& doc, StringView prefix, const String& key, StringView name, int32_t value);

  // The elements set and whether any was created since the document was indexed (a save that
  // created none can keep the file's own bytes around its changes).
  const std::vector<std::pair<TXMLNode, String>>& GetChangedElements() const { return FChanged; }
  bool GetCreatedElements() const { return FCreated; }

  // Parent chains that came back to a key already visited, as warnings (each once).
  const std::vector<String>& GetWarnings() const { return FWarnings; }

 protected:
  // The configuration's element of that full name, or none.
  TXMLNode FindInGroup(const String& key, StringView elementName) const;
  // The next key up the chain; empty at the root or when the chain loops (warned).
  String NextInChain(const String& key, std::set<String>& visited);
  // The property groups with no configuration condition, in file order.
  const std::vector<TXMLNode>& AllGroups() const { return FAllGroups; }
  void Warn(const String& text);
  String ReadStringChain(const String& key, const String& element, const String& self, StringView defaultValue,
                         std::set<String>& visited);

  TNameValueLines FConfigKeys;     // display name = key
  TNameValueLines FConfigParents;  // key = parent key
  String FCurrentPlatform;

 private:
  void IndexGroups(TXMLDocument& doc);
  void IndexGroup(const String& key, const TXMLNode& group);

  struct TGroupIndex {
    TXMLNode First;  // the first group of the key
    std::unordered_map<String, TXMLNode> Elements;  // local name -> first element, in file order
  };
  const TXMLDocument* FIndexed = nullptr;
  std::unordered_map<String, TGroupIndex> FGroups;
  std::vector<TXMLNode> FAllGroups;
  std::vector<std::pair<TXMLNode, String>> FChanged;
  bool FCreated = false;
  std::vector<String> FWarnings;
};

// The file name with its extension replaced (or added).
String ChangeFileExtension(const String& fileName, StringView ext);
// The key in a configuration group's condition "'$(KEY)'!=''"; empty for any other condition.
String ConfigKeyOfCondition(StringView condition);
// The element's name without its namespace prefix.
String LocalName(const TXMLNode& node);

}  // namespace ql::delphipack
