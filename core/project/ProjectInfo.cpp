// The project information side file: in-memory data, the XML side file and the legacy forms.
#include "core/project/ProjectInfo.h"

#include "base/Exception.h"
#include "core/foundation/FileMutex.h"
#include "base/Format.h"
#include "core/foundation/IniFile.h"
#include "core/foundation/XML.h"
#include "core/variables/AntiRecursion.h"
#include "core/interfaces/Variables.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// An empty name, a failed Stat and a directory all count as no file. The query goes through
// CurrentFileSystem(), so it sees the file system a test has put in place.
bool FileExistsOnDisk(const String& fileName) {
  TFileStatus st;
  return !fileName.empty() && CurrentFileSystem().Stat(ToUtf8(fileName), st) && st.IsRegular();
}

// Replaces the extension of the last path component (or appends one).
String ChangeFileExt(const String& fileName, StringView ext) {
  // A dot counts only inside the last path component. In "/work/a.b/Build" the last separator is
  // at 9, so base is 10; the dot at 7 lies before it and the extension is appended instead of
  // cutting the path at "a".
  const size_t sep = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.find_last_of(u'.');
  const size_t base = sep == String::npos ? 0 : sep + 1;
  String stem = (dot != String::npos && dot >= base) ? fileName.substr(0, dot) : fileName;
  return stem + String(ext);
}

// The file's mutex held for one scope.
class TFileLockScope {
 public:
  // The mutex is taken for the whole life of the object, and the destructor gives it back also
  // when an exception leaves the scope, as the throw in Load does.
  explicit TFileLockScope(const String& fileName) { FMutex.Acquire(fileName); }
  ~TFileLockScope() { FMutex.Release(); }

 private:
  TFileMutex FMutex;
};

bool IsHex(Char c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

// "_xHHHH_" at position i.
bool IsEscapeAt(StringView s, size_t i) {
  // An escape takes exactly seven units, as in "_x0041_". The length test stands first so that the
  // index reads up to i + 6 stay inside the text.
  if (i + 7 > s.size() || s[i] != u'_' || s[i + 1] != u'x' || s[i + 6] != u'_') return false;
  for (size_t k = i + 2; k < i + 6; ++k)
    if (!IsHex(s[k])) return false;
  return true;
}

// XML 1.0 (fifth edition) name characters, per UTF-16 code unit; surrogates are judged in pairs
// by the caller. The colon is left out: a prefix without a bound namespace does not read back.
bool IsNameStartUnit(Char c) {
  // The ranges jump from 0xD7FF to 0xF900, so a surrogate is refused here and a lone one ends up
  // escaped by EncodeElementName.
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD);
}
bool IsNameUnit(Char c) {
  // Digits, hyphen and dot are good anywhere but in first place. That is why "1st" is written as
  // "_x0031_st" while "st1" stays as it is.
  return IsNameStartUnit(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// The element name that stands for an empty name. It is too short to be an escape, so it cannot be
// mistaken for one. A real name "_x_" is kept apart by escaping both its underscores, giving
// "_x005F_x_x005F_".
constexpr StringView kEmptyNameElement = u"_x_";

// Texts holding characters XML 1.0 cannot carry (most control characters, U+FFFE, U+FFFF, lone
// surrogates) would make the whole file unreadable. Such a text is written with those characters
// as "_xHHHH_" (and a literal "_" that would read as one as "_x005F_"), and its element carries
// encoded="1"; every other text is written as it is, so files stay as other readers expect them.
constexpr StringView kEncodedAttribute = u"encoded";

// Judges one unit with a look at its neighbours: a high surrogate needs a low one after it and a
// low one needs a high one before it. Both halves of a pair therefore pass when a loop visits them
// one by one, and a half without its partner fails.
bool IsXmlUnit(StringView s, size_t i) {
  const Char c = s[i];
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (IsHighSurrogate(c)) return i + 1 < s.size() && IsLowSurrogate(s[i + 1]);
  if (IsLowSurrogate(c)) return i > 0 && IsHighSurrogate(s[i - 1]);
  return c != 0xFFFE && c != 0xFFFF;
}

// Only characters that XML cannot carry count here. A text whose sole peculiarity is a literal
// "_x0041_" gives false, is written raw without the attribute, and is therefore not decoded on
// reading.
bool NeedsEncoding(StringView s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (!IsXmlUnit(s, i)) return true;
  return false;
}

String EncodeText(StringView s) {
  String out;
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size(); ++i) {
    // The literal underscore has to be escaped too, since decoding runs over the whole text.
    // "_x0041_" becomes "_x005F_x0041_", which decodes to "_x0041_" again and not to "A".
    if (!IsXmlUnit(s, i) || (s[i] == u'_' && IsEscapeAt(s, i)))
      out += Format(u"_x%.4X_", static_cast<int>(s[i]));
    else
      out += s[i];
  }
  return out;
}

// The reverse of EncodeText, and also of the escapes in element names. Text that forms no full
// escape passes through unchanged.
String DecodeEscapes(StringView s) {
  String out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsEscapeAt(s, i)) {
      // IsEscapeAt has checked the four hex digits, so std::stoi finds a number here and its
      // largest value, 0xFFFF, fits one code unit.
      out += static_cast<Char>(std::stoi(ToUtf8(s.substr(i + 2, 4)), nullptr, 16));
      // Together with the loop's own step this passes all seven units. The decoded character is
      // not scanned again, so an underscore from "_x005F_" cannot start a new escape with the text
      // after it.
      i += 6;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The attribute decides whether a text is decoded at all. Any value but "1" leaves the text as
// read, even if it looks like an escape.
bool IsEncoded(const TXMLNode& element) { return element.GetAttribute(kEncodedAttribute) == u"1"; }

// An element's text (or, for an encoded element, its attribute) as it was before writing.
String Plain(const TXMLNode& element, String text) { return IsEncoded(element) ? DecodeEscapes(text) : text; }

String ChildText(const TXMLNode& node, StringView xpath) {
  // A missing element and an empty one both give an empty string; callers cannot tell them apart.
  TXMLNode n = node.SelectSingleNode(xpath);
  return n ? Plain(n, n.Text()) : String();
}

// The value of an element whose first child is a CDATA section; false otherwise.
bool CDataValue(const TXMLNode& element, String& value) {
  // Only the first child is examined, and value is left alone when the result is false. Save
  // indents the CDATA section onto its own line, so this relies on the parser leaving that white
  // space out of the children.
  TXMLNode first = element.FirstChild();
  if (!first || first.NodeType() != TXMLNodeType::CDATASection) return false;
  // The two layers come off in the reverse order of addCData in Save, which applies the _xHHHH_
  // form first and EscapeForXML second.
  value = Plain(element, UnEscapeForXML(first.Text()));
  return true;
}

}  // namespace

TQLProjectInfo::TQLProjectInfo() = default;

TQLProjectInfo::TQLProjectInfo(const String& projectFile) { SetProjectFilename(projectFile); }

TQLProjectInfo::~TQLProjectInfo() = default;

void TQLProjectInfo::SetProjectFilename(const String& projectFile) {
  FProjectInfoFilename = projectFile.empty() ? String() : ChangeFileExt(projectFile, u".qlpInf");
}

// Turns any name into a valid element name, unit by unit: "my var" becomes "my_x0020_var" and
// "a:b" becomes "a_x003A_b". The order of the branches matters, because surrogate pairs and
// escape-like underscores must be caught before the plain character tests see them.
String TQLProjectInfo::EncodeElementName(StringView name) {
  if (name.empty()) return String(kEmptyNameElement);
  String out;
  out.reserve(name.size());
  auto escape = [&out](Char c) { out += Format(u"_x%.4X_", static_cast<int>(c)); };
  for (size_t i = 0; i < name.size(); ++i) {
    const Char c = name[i];
    if (IsHighSurrogate(c) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
      // Planes 1 to 14 are name characters anywhere; plane 15 and 16 are not.
      if (c < 0xDB80) {
        // 0xDB80 is the high surrogate that begins plane 15: (0xDB80 - 0xD800) * 0x400 + 0x10000
        // is 0xF0000. Below it, both halves are copied unchanged.
        out += c;
        out += name[i + 1];
      } else {
        escape(c);
        escape(name[i + 1]);
      }
      // The low half has been dealt with along with the high one; visited alone it would be
      // escaped a second time.
      ++i;
    } else if (c == u'_' && (IsEscapeAt(name, i) || name == kEmptyNameElement)) {
      escape(c);  // a literal that would read back as an escape
    } else if (i == 0 ? IsNameStartUnit(c) : IsNameUnit(c)) {
      out += c;
    } else {
      escape(c);
    }
  }
  return out;
}

String TQLProjectInfo::DecodeElementName(StringView name) {
  // This test must come before decoding, since DecodeEscapes would return "_x_" unchanged and the
  // empty name would be lost.
  if (name == kEmptyNameElement) return String();
  return DecodeEscapes(name);
}

// ---- persisted values ----------------------------------------------------------------------

const TQLProjectInfo::TSection* TQLProjectInfo::FindSection(const std::vector<TSection>& sections, StringView key) {
  // A linear search in which the first match wins. The pointer leads into the vector, so it must
  // not be kept across an insertion or an erase.
  for (const TSection& s : sections)
    if (SameText(s.Key, key)) return &s;
  return nullptr;
}

void TQLProjectInfo::Persist(std::vector<TSection>& sections, const String& key, const String& name,
                             const String& value) {
  // FindSection also serves the const readers. The cast merely restores the write access this
  // method already has through its non-const vector.
  auto* section = const_cast<TSection*>(FindSection(sections, key));
  if (!section) {
    sections.push_back({key, {{name, value}}});
    return;
  }
  for (auto& [n, v] : section->Values) {
    if (SameText(n, name)) {
      // Only the value is replaced. The entry keeps its position and the spelling of the name it
      // was first stored with, so storing "count" after "Count" leaves the name "Count".
      v = value;
      return;
    }
  }
  section->Values.emplace_back(name, value);
}

// An unknown section, an unknown name and a stored empty value all give an empty string.
String TQLProjectInfo::Retrieve(const std::vector<TSection>& sections, const String& key, const String& name) {
  if (const TSection* section = FindSection(sections, key))
    for (const auto& [n, v] : section->Values)
      if (SameText(n, name)) return v;
  return String();
}

void TQLProjectInfo::ClearSection(std::vector<TSection>& sections, const String& key) {
  for (auto it = sections.begin(); it != sections.end(); ++it) {
    if (SameText(it->Key, key)) {
      // Persist adds a section only when no equal key exists, so one erase is enough. The loop
      // must end here because erase invalidates the iterator.
      sections.erase(it);
      return;
    }
  }
}

void TQLProjectInfo::ActionPersistValue(const String& actionID, const String& valueName, const String& value) {
  Persist(FActionPersist, actionID, valueName, value);
  // Set even if the value is the one already held; no comparison is made.
  FModified = true;
}

String TQLProjectInfo::ActionRetrieveValue(const String& actionID, const String& valueName) const {
  return Retrieve(FActionPersist, actionID, valueName);
}

void TQLProjectInfo::ActionClearPersistValues(const String& actionID) {
  ClearSection(FActionPersist, actionID);
  // Set whether or not there was a section to remove.
  FModified = true;
}

void TQLProjectInfo::PropertySetPersistValue(const String& setName, const String& valueName, const String& value) {
  Persist(FPropertySets, setName, valueName, value);
  FModified = true;
}

String TQLProjectInfo::PropertySetRetrieveValue(const String& setName, const String& valueName) const {
  return Retrieve(FPropertySets, setName, valueName);
}

void TQLProjectInfo::PropertySetClearValues(const String& setName) {
  ClearSection(FPropertySets, setName);
  FModified = true;
}

bool TQLProjectInfo::PropertySetSectionExists(const String& setName) const {
  return FindSection(FPropertySets, setName) != nullptr;
}

void TQLProjectInfo::PropertySetGetNames(const String& setName, TStringList& list) const {
  // Cleared before the search, so an unknown set leaves an empty list and not the caller's old
  // entries.
  list.Clear();
  if (const TSection* section = FindSection(FPropertySets, setName))
    for (const auto& value : section->Values) list.Add(value.first);
}

// ---- watches and nodes ---------------------------------------------------------------------

void TQLProjectInfo::GetWatchesList(TStringList& list) const {
  list.Clear();
  list.AddStrings(FWatches);
}

void TQLProjectInfo::SetWatchesList(const TStringList& list) {
  FWatches.clear();
  for (int i = 0; i < list.Count(); ++i) FWatches.push_back(list[i]);
  FModified = true;
}

// The states are kept as one comma text, the same form that Save writes. They are split into items
// only here.
void TQLProjectInfo::GetCollapsedNodeStates(TStringList& list) const { list.SetCommaText(FCollapsedNodes); }

void TQLProjectInfo::SetCollapsedNodeStates(const TStringList& list) {
  FCollapsedNodes = list.CommaText();
  FModified = true;
}

// ---- persistent variables ------------------------------------------------------------------

String TQLProjectInfo::GetPersistentVariableValue(const String& name) const {
  for (const auto& [n, v] : FPersistentVariables)
    if (SameText(n, name)) return v;
  return String();
}

void TQLProjectInfo::SetPersistentVariableValue(const String& name, const String& value) {
  // The legacy readers store through this method as well, so upgraded data counts as modified
  // until it is saved. After reading an ordinary side file, Load clears the flag again.
  FModified = true;
  for (auto& [n, v] : FPersistentVariables) {
    if (SameText(n, name)) {
      v = value;
      return;
    }
  }
  FPersistentVariables.emplace_back(name, value);
}

// Tells a variable stored with an empty value from one that is not stored, which
// GetPersistentVariableValue cannot do.
bool TQLProjectInfo::PersistentVariableExists(const String& name) const {
  for (const auto& entry : FPersistentVariables)
    if (SameText(entry.first, name)) return true;
  return false;
}

void TQLProjectInfo::ClearPersistentVariables() {
  FPersistentVariables.clear();
  FModified = true;
}

void TQLProjectInfo::LoadPersistentVariables(TCryptoAlgorithm cryptoAlgorithm, const IVariableNameSpacePtr& nameSpace) {
  QL_ASSERT(nameSpace != nullptr);
  for (const IVariablePtr& variable : nameSpace->MadeVariables()) {
    // The existence test protects a variable's current value: without it a variable that has no
    // entry would be set to an empty string. A stored empty value, in contrast, is applied.
    if (variable->GetVariableScope() != vtProject || !variable->GetIsPersistent() || variable->GetIsProxy() ||
        !PersistentVariableExists(variable->GetName()))
      continue;
    String value = GetPersistentVariableValue(variable->GetName());
    // Passwords are held encrypted in the entries, so the algorithm must be the one they were
    // stored with. Other types are held as plain text.
    if (variable->GetVariableType() == btPassword) value = TCryptoUtils::DecryptString(cryptoAlgorithm, value);
    variable->SetAsString(value);
  }
}

void TQLProjectInfo::StorePersistentVariables(TCryptoAlgorithm cryptoAlgorithm,
                                              const IVariableNameSpacePtr& nameSpace) {
  QL_ASSERT(nameSpace != nullptr);
  for (const IVariablePtr& variable : nameSpace->Variables()) {
    // A persistent variable that cannot be converted to text is passed over, and an entry it may
    // already have stays untouched.
    if (!variable->GetIsPersistent() || !variable->CanConvertToString()) continue;
    String value;
    if (variable->GetVariableType() == btPassword) {
      // The plain text form of a password is its default; the value it holds is what persists
      // (else a loaded or changed password would be replaced by the default at the next save).
      value = TCryptoUtils::EncryptString(cryptoAlgorithm,
                                          variable->GetAsString(std::make_shared<TVariableAntiRecursion>(), true));
    } else {
      value = variable->GetAsString();
    }
    SetPersistentVariableValue(variable->GetName(), value);
  }
}

void TQLProjectInfo::SavePersistentVariables(TCryptoAlgorithm cryptoAlgorithm, const IVariableNameSpacePtr& nameSpace) {
  // Clearing first drops the entries of variables the namespace no longer has. That is the whole
  // difference from UpdatePersistentVariables, which stores over the existing entries and keeps
  // the rest.
  ClearPersistentVariables();
  StorePersistentVariables(cryptoAlgorithm, nameSpace);
}

void TQLProjectInfo::UpdatePersistentVariables(TCryptoAlgorithm cryptoAlgorithm,
                                               const IVariableNameSpacePtr& nameSpace) {
  StorePersistentVariables(cryptoAlgorithm, nameSpace);
}

void TQLProjectInfo::ApplyProjectProperties(const String& author, const String& notes, double lastBuildStart,
                                            double lastBuildRun, bool lastBuildState, const String&) {
  FProjectAuthor = author;
  FProjectNotes = notes;
  // Both times are doubles counted in days. The start is a date with a time, while the run is a
  // duration that Save writes as hh:mm:ss, so one of 42 seconds is 42/86400 and becomes
  // "00:00:42".
  FLastBuildStart = lastBuildStart;
  FLastBuildRun = lastBuildRun;
  FLastBuildState = lastBuildState;
  FModified = true;
}

// ---- the side file -------------------------------------------------------------------------

void TQLProjectInfo::Load(bool attemptToUpgrade) {
  if (FileExistsOnDisk(FProjectInfoFilename)) {
    TXMLDocument doc;
    {
      // The lock covers the parse alone; from there on the data comes from the document in memory.
      TFileLockScope lock(FProjectInfoFilename);
      if (!doc.Load(FProjectInfoFilename))
        throw Exception(u"Error loading project information file (" + FProjectInfoFilename + u"): " +
                        doc.ParseError().Reason);
    }
    const TXMLNode root = doc.AsNode();

    FWatches.clear();
    for (const TXMLNode& watch : root.SelectNodes(u"/project/watches/watch"))
      FWatches.push_back(Plain(watch, watch.Text()));
    FCollapsedNodes = ChildText(root, u"/project/collapsedNodes");

    auto readSections = [](const std::vector<TXMLNode>& nodes, StringView keyAttribute,
                           std::vector<TSection>& sections) {
      for (const TXMLNode& node : nodes) {
        // The encoded attribute on a section's element speaks for its key. Each value element
        // carries its own, so a key with control characters does not change how its values are
        // read.
        const String key = Plain(node, node.GetAttribute(keyAttribute));
        for (const TXMLNode& value : node.ChildNodes())
          if (value.NodeType() == TXMLNodeType::Element)
            Persist(sections, key, DecodeElementName(value.NodeName()), Plain(value, value.Text()));
      }
    };
    // Values go through Persist, so names that differ only in case end up as one entry with the
    // last value read.
    readSections(root.SelectNodes(u"/project/actions/action"), u"id", FActionPersist);
    readSections(root.SelectNodes(u"/project/propertysets/propertyset"), u"name", FPropertySets);

    if (TXMLNode variables = root.SelectSingleNode(u"/project/variables")) {
      for (const TXMLNode& variable : variables.ChildNodes()) {
        String value;
        if (variable.NodeType() == TXMLNodeType::Element && CDataValue(variable, value))
          SetPersistentVariableValue(DecodeElementName(variable.NodeName()), value);
      }
    }

    FProjectAuthor = ChildText(root, u"/project/properties/Author");
    if (TXMLNode notes = root.SelectSingleNode(u"/project/properties/Notes")) {
      String value;
      if (CDataValue(notes, value)) FProjectNotes = value;
    }
    TDateTime when = 0;
    // A missing or unreadable time gives 0 and does not fail the load.
    FLastBuildRun = TryStrToDateTime(ChildText(root, u"/project/properties/LastBuildRun"), when) ? when : 0;
    when = 0;
    FLastBuildStart = TryStrToDateTime(ChildText(root, u"/project/properties/LastBuildStart"), when) ? when : 0;
    // A file that does not state the last build's result counts as a successful build, although
    // the field of a new object starts as false.
    bool state = true;
    FLastBuildState = TryStrToBool(ChildText(root, u"/project/properties/LastBuildState"), state) ? state : true;
    // Must stay behind the variables loop above, whose calls to SetPersistentVariableValue set the
    // flag.
    FModified = false;
  } else if (attemptToUpgrade && !FProjectInfoFilename.empty()) {
    // The older files share the project's base name: "Build.qlpInf" leads to "Build.qlv" and
    // "Build.qld". Either may exist without the other.
    const String qlv = ChangeFileExt(FProjectInfoFilename, u".qlv");
    if (FileExistsOnDisk(qlv)) LoadLegacyVariables(qlv);
    const String qld = ChangeFileExt(FProjectInfoFilename, u".qld");
    if (FileExistsOnDisk(qld)) {
      try {
        // LoadLegacyVariables returns quietly from a file that does not parse, so only this call
        // is guarded. Values stored before an exception are kept.
        LoadLegacyPersistedValues(qld);
      } catch (const std::exception&) {
        // A damaged old file must not stop the upgrade.
      }
    }
  }
}

void TQLProjectInfo::LoadLegacyVariables(const String& fileName) {
  TXMLDocument doc;
  if (!doc.Load(fileName)) return;
  // The document's first child may be a declaration or a comment, so the search goes on to the
  // first element. Its name is not checked.
  TXMLNode first = doc.AsNode().FirstChild();
  while (first && first.NodeType() != TXMLNodeType::Element) first = first.NextSibling();
  if (!first) return;
  // Element names are taken as they stand here, without DecodeElementName, and a child without a
  // leading CDATA section is skipped.
  for (const TXMLNode& variable : first.ChildNodes()) {
    String value;
    if (variable.NodeType() == TXMLNodeType::Element && CDataValue(variable, value))
      SetPersistentVariableValue(variable.NodeName(), value);
  }
}

void TQLProjectInfo::LoadLegacyPersistedValues(const String& fileName) {
  TOrvelIniFile ini(fileName);
  TStringList sections;
  ini.ReadSections(sections);
  for (int i = 0; i < sections.Count(); ++i) {
    const String& section = sections[i];
    TStringList lines;
    ini.ReadSectionValues(section, lines);
    // A section name that starts with a brace is an action id, any other is a property set. The
    // braces stay part of the key, so "[{ACT-1}]" is found again as "{ACT-1}".
    const bool isAction = !section.empty() && section[0] == u'{';
    for (int k = 0; k < lines.Count(); ++k) {
      if (isAction)
        ActionPersistValue(section, lines.Names(k), lines.ValueFromIndex(k));
      else
        PropertySetPersistValue(section, lines.Names(k), lines.ValueFromIndex(k));
    }
  }
}

void TQLProjectInfo::Save() {
  // Without a file name there is nowhere to write; the data stays modified.
  if (FProjectInfoFilename.empty()) return;
  TXMLDocument doc;
  TXMLNode root = doc.AsNode().AppendChild(doc.CreateElement(u"project"));
  auto add = [&doc](TXMLNode parent, StringView name) { return parent.AppendChild(doc.CreateElement(name)); };
  // Writes the text raw where XML allows it and in the _xHHHH_ form with the attribute otherwise.
  // An empty text still gets its element, but no text inside it.
  auto addText = [&](TXMLNode parent, StringView name, StringView text) {
    TXMLNode e = add(parent, name);
    if (NeedsEncoding(text)) {
      e.SetAttribute(kEncodedAttribute, u"1");
      e.SetText(EncodeText(text));
    } else if (!text.empty()) {
      e.SetText(text);
    }
    return e;
  };
  // Encoding comes before EscapeForXML, and CDataValue undoes both in reverse. The attribute goes
  // on the element because a CDATA section cannot carry one.
  auto addCData = [&](TXMLNode parent, StringView name, StringView text, bool escapeQuotes) {
    TXMLNode e = add(parent, name);
    const bool encode = NeedsEncoding(text);
    if (encode) e.SetAttribute(kEncodedAttribute, u"1");
    e.AppendChild(doc.CreateCDATASection(EscapeForXML(encode ? EncodeText(text) : String(text), escapeQuotes, false)));
  };

  TXMLNode watches = add(root, u"watches");
  for (const String& watch : FWatches) addText(watches, u"watch", watch);
  addText(root, u"collapsedNodes", FCollapsedNodes);

  auto writeSections = [&](StringView listName, StringView itemName, StringView keyAttribute,
                           const std::vector<TSection>& sections) {
    TXMLNode list = add(root, listName);
    for (const TSection& section : sections) {
      TXMLNode item = add(list, itemName);
      // The key is an attribute, so it needs the same treatment that addText gives to element
      // text.
      if (NeedsEncoding(section.Key)) {
        item.SetAttribute(kEncodedAttribute, u"1");
        item.SetAttribute(keyAttribute, EncodeText(section.Key));
      } else {
        item.SetAttribute(keyAttribute, section.Key);
      }
      // Name and value are escaped independently: the name's escapes are always decoded on
      // reading, the value's only if its element is marked as encoded.
      for (const auto& [name, value] : section.Values) addText(item, EncodeElementName(name), value);
    }
  };
  writeSections(u"actions", u"action", u"id", FActionPersist);
  writeSections(u"propertysets", u"propertyset", u"name", FPropertySets);

  TXMLNode variables = add(root, u"variables");
  for (const auto& [name, value] : FPersistentVariables) addCData(variables, EncodeElementName(name), value, true);

  TXMLNode properties = add(root, u"properties");
  addText(properties, u"Author", FProjectAuthor);
  addCData(properties, u"Notes", FProjectNotes, false);
  addText(properties, u"LastBuildRun", FormatDateTime(u"hh:mm:ss", FLastBuildRun));
  addText(properties, u"LastBuildStart", DateTimeToStr(FLastBuildStart));
  addText(properties, u"LastBuildState", FLastBuildState ? u"True" : u"False");

  int indent = 0;
  // Runs once the tree is complete, so that every element gets its indentation.
  PrettyFormatXML(root, 2, indent);
  try {
    // The lock is taken inside the try block, so a failure to get it is reported as a save error
    // too.
    TFileLockScope lock(FProjectInfoFilename);
    doc.Save(FProjectInfoFilename);
  } catch (const std::exception& e) {
    throw Exception(u"Error saving project info file : " + FProjectInfoFilename + u"\r\n" + FromUtf8(e.what()));
  }
  // Reached only after a successful write. When the exception above is thrown the flag stays as it
  // was, and the caller can try again.
  FModified = false;
}

}  // namespace ql
