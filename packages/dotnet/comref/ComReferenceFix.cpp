// The COM reference fix action.
#include "packages/dotnet/comref/ComReferenceFix.h"

#include <algorithm>

#include "core/foundation/XML.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"
#include "platform/win/Registry.h"

namespace ql::dotnetpack {

namespace {

using win::HKEY_CLASSES_ROOT;

// Points a COM reference in a project file at the type library version now registered on the
// machine. Execute expands the three properties, checks the file, then follows the registry from
// ProgID to CLSID to type library GUID to the highest version key. UpdateProject then finds the
// reference in the file and writes the GUID and version into it. The file is patched as raw bytes:
// ScanXmlElements records byte offsets, the changes are collected as TEdit ranges, and these are
// spliced in back to front so that the rest of the text stays as it was.
bool ReadHex(const String& text, uint32_t& value) {
  // Eight hex digits fill a uint32_t exactly, so this length limit is what keeps the loop from
  // overflowing.
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (const Char c : text) {
    const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                               : -1;
    // On failure value may already hold the digits read so far, so callers must not use it: "1g"
    // leaves 1 behind.
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  return true;
}

// The key's default value; nullopt when the key does not open.
std::optional<String> DefaultValueOf(const String& key) {
  try {
    if (!win::TRegistry::KeyExists(HKEY_CLASSES_ROOT, key)) return std::nullopt;
    // A key that exists without a default value yields an empty string, which callers can tell
    // apart from the nullopt of an absent key.
    return win::TRegistry::GetString(HKEY_CLASSES_ROOT, key, String()).value_or(String());
  } catch (const Exception&) {
    // A registry error is reported like an absent key, so callers have one failure case to handle.
    return std::nullopt;
  }
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Writes one code point as one to four UTF-8 bytes: the lead byte carries the length and the top
// bits, and the bytes after it carry six bits apiece. U+20AC, for example, takes the third branch
// and becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The returned pointer refers into element.Attributes, so it is valid only while that element
// lives unchanged. Names are matched exactly, including case.
const TXmlAttributeSpan* FindAttribute(const TXmlElementSpan& element, std::string_view name) {
  for (const TXmlAttributeSpan& a : element.Attributes)
    if (a.Name == name) return &a;
  return nullptr;
}

// One change of the document's bytes.
struct TEdit {
  // A half-open range of offsets into the unedited bytes. Equal values make a pure insertion.
  size_t Begin, End;
  std::string Text;
};

// The result is UTF-8 because it is spliced straight into the file's bytes.
std::string EscapeValue(const String& value) { return ToUtf8(EscapeForXML(value, true, false)); }

}  // namespace

// Splits a version key name at its first dot and reads both halves as hexadecimal, so "1.a" scores
// (1, 10) and "1.10" scores (1, 16). A name without a dot gets no score.
std::optional<std::pair<uint32_t, uint32_t>> ScoreTypeLibVersion(const String& name) {
  const size_t dot = name.find(u'.');
  if (dot == String::npos) return std::nullopt;
  uint32_t major = 0, minor = 0;
  // A half that is not hex counts as zero instead of rejecting the name. The reset is needed
  // because ReadHex can leave a partial value.
  if (!ReadHex(name.substr(0, dot), major)) major = 0;
  if (!ReadHex(name.substr(dot + 1), minor)) minor = 0;
  return std::make_pair(major, minor);
}

// Picks the name with the highest score, comparing major before minor: from "1.9", "1.a" and "2.0"
// it takes "2.0". Returns an empty string when no name scores above zero.
String ChooseTypeLibVersion(const std::vector<String>& names) {
  String best;
  std::pair<uint32_t, uint32_t> bestScore{0, 0};
  for (const String& name : names) {
    const auto score = ScoreTypeLibVersion(name);
    // The strict comparison keeps the first of two equal scores and means that "0.0" is never
    // chosen.
    if (score && *score > bestScore) {
      bestScore = *score;
      best = name;
    }
  }
  return best;
}

// Decodes the five predefined entities and numeric references in a single pass, so "&amp;lt;"
// becomes "&lt;" and is not decoded again.
std::string XmlUnescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An ampersand with no semicolon after it is copied as an ordinary character.
    const size_t semi = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
    if (semi == std::string_view::npos) {
      out += text[i];
      continue;
    }
    const std::string_view entity = text.substr(i + 1, semi - i - 1);
    if (entity == "amp")
      out += '&';
    else if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      // "&#x41;" is parsed from "41" in base 16 and "&#65;" from "65" in base 10; both give "A".
      // The copy into a std::string supplies the terminating null that strtoul needs.
      const bool hex = entity[1] == 'x';
      AppendUtf8(out, static_cast<uint32_t>(
                          std::strtoul(std::string(entity.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10)));
    } else {
      // An unknown entity is kept as written, with its ampersand and semicolon.
      out.append(text.substr(i, semi - i + 1));
    }
    i = semi;
  }
  return out;
}

// Lists the elements in document order with byte offsets into s, so a parent always comes before
// its children. It checks little itself; UpdateProject runs it only on bytes that the XML parser
// has accepted.
std::vector<TXmlElementSpan> ScanXmlElements(const std::string& s) {
  std::vector<TXmlElementSpan> out;
  // Stack of elements whose end tag is still to come. It holds indexes, not pointers, because out
  // may reallocate as it grows.
  std::vector<int> open;
  const size_t n = s.size();
  // Gives the offset just past the end marker, or n when the marker is absent, which ends the
  // scan.
  const auto skipTo = [&](size_t from, const char* end) {
    const size_t at = s.find(end, from);
    return at == std::string::npos ? n : at + std::char_traits<char>::length(end);
  };
  size_t i = 0;
  while (i < n) {
    const size_t lt = s.find('<', i);
    if (lt == std::string::npos) break;
    // Comments and CDATA must be tested before the general "<!" case, which would match them too.
    // Skipping them whole keeps any markup inside from being taken for elements.
    if (s.compare(lt, 4, "<!--") == 0) {
      i = skipTo(lt + 4, "-->");
    } else if (s.compare(lt, 9, "<![CDATA[") == 0) {
      i = skipTo(lt + 9, "]]>");
    } else if (s.compare(lt, 2, "<?") == 0) {
      i = skipTo(lt + 2, "?>");
    } else if (s.compare(lt, 2, "<!") == 0) {
      // A declaration such as DOCTYPE may hold a bracketed subset with its own ">" characters, so
      // only one outside brackets and quotes ends it.
      size_t j = lt + 2;
      int depth = 0;
      for (; j < n; ++j) {
        const char c = s[j];
        if (c == '[')
          ++depth;
        else if (c == ']')
          --depth;
        else if (c == '>' && depth <= 0)
          break;
        else if (c == '"' || c == '\'')
          j = std::min(s.find(c, j + 1), n - 1);
      }
      i = j + 1;
    } else if (s.compare(lt, 2, "</") == 0) {
      // An end tag closes the innermost open element; its name is not compared. The content stops
      // before the tag, the element after it.
      const size_t gt = std::min(s.find('>', lt), n - 1);
      if (!open.empty()) {
        out[open.back()].ContentEnd = lt;
        out[open.back()].ElementEnd = gt + 1;
        open.pop_back();
      }
      i = gt + 1;
    } else {
      // For `<a b="1"/>` at offset 0, the value spans 6 to 7, InsertAt is 8, and the start tag,
      // content and element all end at 10.
      TXmlElementSpan element;
      element.TagBegin = lt;
      size_t j = lt + 1;
      while (j < n && !IsSpace(s[j]) && s[j] != '/' && s[j] != '>') ++j;
      const std::string name = s.substr(lt + 1, j - lt - 1);
      while (j < n) {
        while (j < n && IsSpace(s[j])) ++j;
        if (j >= n) break;
        if (s[j] == '/' || s[j] == '>') {
          // InsertAt sits on the closing "/" or ">", so text inserted there becomes a further
          // attribute of this tag.
          element.InsertAt = j;
          element.Empty = s[j] == '/';
          j = std::min(s.find('>', j), n - 1) + 1;
          break;
        }
        const size_t nameBegin = j;
        while (j < n && !IsSpace(s[j]) && s[j] != '=' && s[j] != '/' && s[j] != '>') ++j;
        TXmlAttributeSpan attribute;
        attribute.Name = s.substr(nameBegin, j - nameBegin);
        while (j < n && (IsSpace(s[j]) || s[j] == '=')) ++j;
        if (j >= n) break;
        // Whichever quote opens the value must also close it, so the other kind may appear inside.
        // The recorded range leaves out both quotes.
        const char quote = s[j];
        attribute.ValueBegin = j + 1;
        attribute.ValueEnd = std::min(s.find(quote, j + 1), n);
        element.Attributes.push_back(attribute);
        j = attribute.ValueEnd + 1;
      }
      element.StartTagEnd = j;
      element.Parent = open.empty() ? -1 : open.back();
      // The parent's path is copied and extended, so Path holds the names from the root down to
      // this element.
      if (element.Parent >= 0) element.Path = out[element.Parent].Path;
      element.Path.push_back(name);
      // A self-closing tag has no end tag to fill in these offsets later, so they are set here and
      // the element is not put on the stack.
      if (element.Empty) element.ContentEnd = element.ElementEnd = j;
      out.push_back(std::move(element));
      // Reads from out.back() because element has just been moved from.
      if (!out.back().Empty) open.push_back(static_cast<int>(out.size()) - 1);
      i = j;
    }
  }
  return out;
}

QL_DEFINE_CLASS(TQLDotNetComReferenceFixAction, TQLAction) {
  using T = TQLDotNetComReferenceFixAction;
  b.SerializeAs(u"action.dotnet.comreference.fix");
  b.String(u"ProgID", &T::GetProgID, &T::SetProgID);
  b.String(u"ReferenceName", &T::GetReferenceName, &T::SetReferenceName);
  b.String(u"ProjectFile", &T::GetProjectFile, &T::SetProjectFile);
}

const TQLActionTypeInfo& TQLDotNetComReferenceFixAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Fix TlbImp Project Reference", u"", false};
  return info;
}

// Returns a query template for a supported project extension, ignoring case, or an empty string.
// Execute uses emptiness as its test for support, and UpdateProject cuts the language element's
// name out of the text.
String TQLDotNetComReferenceFixAction::ProjectTypeFromFileExt(const String& fileName) {
  const size_t dot = fileName.find_last_of(u'.');
  const String ext = dot == String::npos ? String() : LowerCase(fileName.substr(dot));
  const Char* language = ext == u".csproj"    ? u"CSHARP"
                         : ext == u".vbproj"  ? u"VisualBasic"
                         : ext == u".vjsproj" ? u"VISUALJSHARP"
                                              : nullptr;
  if (!language) return String();
  return u"/VisualStudioProject/" + String(language) +
         u"/Build/References/Reference[@Name='%s' and @WrapperTool='tlbimp']";
}

String TQLDotNetComReferenceFixAction::GetMSBuildString() {
  return u"/Project/ItemGroup/COMReference[@Include=\"%s\"]";
}

// Every check and lookup comes before UpdateProject, so a failure up to that point leaves the
// project file untouched. Each failure after the property expansion logs its own error.
bool TQLDotNetComReferenceFixAction::Execute() {
  String progID, reference, project;
  if (!TryExpandExpression(u"ProgID", FProgID, progID, true)) return false;
  if (!TryExpandExpression(u"ReferenceName", FReferenceName, reference, true)) return false;
  if (!TryExpandExpression(u"ProjectFile", FProjectFile, project, true)) return false;
  if (ProjectTypeFromFileExt(project).empty()) {
    LogError(u"Project type is not supported by this action!");
    return false;
  }
  // One attribute read answers three questions: whether the path exists, whether it is a directory
  // and whether it is read only.
  const uint32_t attributes = winfiles::FileGetAttr(ToUtf8(project));
  if (attributes == winfiles::kInvalidAttributes || (attributes & winfiles::faDirectory)) {
    LogError(u"Project file not found : " + project);
    return false;
  }
  if (attributes & winfiles::faReadOnly) {
    LogError(u"Cannot update project file, file is read only");
    return false;
  }
  LogInfo(u"Checking registry for CLSID...");
  // A ProgID names one key: a separator in it would reach other keys of the hive.
  const bool plainName = progID.find_first_of(u"\\/") == String::npos;
  // A ProgID with a separator is reported exactly like one that is not registered.
  const std::optional<String> clsid = plainName ? DefaultValueOf(progID + u"\\Clsid") : std::nullopt;
  if (!clsid) {
    LogError(u"Unable to find ProgID : " + progID + u" in Registry.");
    return false;
  }
  LogInfo(u"Found CLSID : " + *clsid);
  LogInfo(u"Checking for TypeLib Guid...");
  const std::optional<String> guid = DefaultValueOf(u"CLSID\\" + *clsid + u"\\TypeLib");
  if (!guid) {
    LogError(u"Unable to find TypeLib Entry for : " + progID + u" in Registry.");
    return false;
  }
  LogInfo(u"Found typelib guid : " + *guid);
  const String typeLibKey = u"TypeLib\\" + *guid;
  // Stays empty if the call throws, so an exception and a result without a value share the error
  // below. A key that opens but has no subkeys is reported separately.
  std::optional<std::vector<String>> versions;
  try {
    versions = win::TRegistry::GetKeyNames(HKEY_CLASSES_ROOT, typeLibKey);
  } catch (const Exception&) {
  }
  if (!versions) {
    LogError(u"Unable to find TypeLib key : " + typeLibKey);
    LogError(u"Unable to update reference!");
    return false;
  }
  LogInfo(u"Checking for current version of TypeLib in registry  key : " + typeLibKey);
  if (versions->empty()) {
    LogError(u"No version keys found under : " + typeLibKey);
    LogError(u"Unable to update reference!");
    return false;
  }
  for (const String& name : *versions) LogInfo(u"Processing Key : " + name);
  const String current = ChooseTypeLibVersion(*versions);
  if (current.empty()) {
    LogError(u"Unable to determine current version of TypeLib...");
    LogError(u"Unable to update reference!");
    return false;
  }
  LogInfo(u"Found current version : " + current);
  // A dot is certain to be found, since only names containing one receive a score.
  const size_t dot = current.find(u'.');
  uint32_t major = 0, minor = 0;
  // Scoring lets a bad half pass as zero, but here it is an error: "2.x" can win with (2, 0) and
  // is then rejected.
  for (const auto& [text, value] : {std::pair{current.substr(0, dot), &major}, {current.substr(dot + 1), &minor}})
    if (!ReadHex(text, *value)) {
      LogError(u"'$" + text + u"' is not a valid integer value");
      return false;
    }
  LogInfo(u"Found TypeLib information, updating project reference..");
  // Registry versions are hexadecimal while the project receives decimal text, so "1.a" is written
  // as 1 and 10.
  return UpdateProject(project, reference, *guid, UIntToStr(major), UIntToStr(minor));
}

// Handles two layouts: a Reference element that keeps the data in attributes, and a COMReference
// element that keeps it in child elements. Nothing is written until all edits are known.
bool TQLDotNetComReferenceFixAction::UpdateProject(const String& path, const String& reference, const String& guid,
                                                   const String& major, const String& minor) {
  std::string bytes;
  TXMLDocument document;
  try {
    bytes = RealFileSystem().ReadFile(ToUtf8(path));
  } catch (const Exception& e) {
    LogError(u"Error Loading project file");
    LogError(e.Message());
    return false;
  }
  // The parsed document serves only to confirm that the bytes load as XML; the edits work on the
  // bytes themselves.
  if (!document.LoadBytes(bytes)) {
    LogError(u"Error Loading project file");
    LogError(document.ParseError().Reason);
    return false;
  }
  // Names are compared here, never pasted into a query.
  const std::string name = ToUtf8(reference);
  const String vsPath = ProjectTypeFromFileExt(path);
  // 21 is the length of "/VisualStudioProject/", so this must change together with the template.
  // For a .csproj file the next slash is at 27, which leaves "CSHARP".
  const size_t languageEnd = vsPath.find(u'/', 21);
  const std::string language = ToUtf8(vsPath.substr(21, languageEnd - 21));
  const std::vector<TXmlElementSpan> elements = ScanXmlElements(bytes);
  const std::vector<std::string> vsReference = {"VisualStudioProject", language, "Build", "References", "Reference"};
  const std::vector<std::string> comReference = {"Project", "ItemGroup", "COMReference"};
  // Values are unescaped before comparison because the reference name is plain text. An absent
  // attribute reads as an empty string.
  const auto valueOf = [&](const TXmlAttributeSpan* a) {
    return a ? XmlUnescape(std::string_view(bytes).substr(a->ValueBegin, a->ValueEnd - a->ValueBegin)) : std::string();
  };
  std::vector<TEdit> edits;
  for (const TXmlElementSpan& e : elements) {
    if (e.Path != vsReference || !FindAttribute(e, "Name") || !FindAttribute(e, "WrapperTool")) continue;
    if (valueOf(FindAttribute(e, "Name")) != name || valueOf(FindAttribute(e, "WrapperTool")) != "tlbimp") continue;
    // An existing attribute has its value replaced and a missing one is inserted. Several
    // insertions may share one offset; their order does not matter, as each brings its own leading
    // space.
    for (const auto& [attribute, value] : {std::pair{"Guid", guid}, {"VersionMajor", major}, {"VersionMinor", minor}}) {
      if (const TXmlAttributeSpan* a = FindAttribute(e, attribute))
        edits.push_back({a->ValueBegin, a->ValueEnd, EscapeValue(value)});
      else
        edits.push_back({e.InsertAt, e.InsertAt, std::string(" ") + attribute + "=\"" + EscapeValue(value) + "\""});
    }
    // Only the first matching reference is updated.
    break;
  }
  // A match above always adds three edits, so an empty list means that layout was not found and
  // the other is tried.
  if (edits.empty()) {
    int found = -1;
    for (size_t i = 0; i < elements.size() && found < 0; ++i)
      if (elements[i].Path == comReference && valueOf(FindAttribute(elements[i], "Include")) == name)
        found = static_cast<int>(i);
    if (found < 0) {
      LogError(u"Unable to locate reference in project file!");
      return false;
    }
    // Unlike the attributes above, a missing child element is not created: the method stops here,
    // and edits already collected are dropped.
    for (const auto& [child, value, missing] :
         {std::tuple{"Guid", guid, u"Unable to locate guid key in reference!"},
          {"VersionMajor", major, u"Unable to locate VersionMajor key in reference!"},
          {"VersionMinor", minor, u"Unable to locate VersionMinor key in reference!"}}) {
      // A named copy: clang before 16 cannot capture a structured binding.
      const auto name = child;
      // Comparing Parent limits the search to direct children of the reference found.
      const auto at = std::find_if(elements.begin(), elements.end(), [&](const TXmlElementSpan& e) {
        return e.Parent == found && e.Path.back() == name;
      });
      if (at == elements.end()) {
        LogError(missing);
        return false;
      }
      // A self-closing child has no content range to fill, so the whole tag gives way to a start
      // tag, value and end tag.
      if (at->Empty)
        edits.push_back({at->TagBegin, at->ElementEnd,
                         "<" + std::string(child) + ">" + EscapeValue(value) + "</" + std::string(child) + ">"});
      else
        edits.push_back({at->StartTagEnd, at->ContentEnd, EscapeValue(value)});
    }
  }
  // Working from the end of the file keeps the remaining offsets valid. If an edit at 40 added
  // three bytes first, one recorded at 100 would land three bytes too early.
  std::sort(edits.begin(), edits.end(), [](const TEdit& a, const TEdit& b) { return a.Begin > b.Begin; });
  for (const TEdit& edit : edits) bytes.replace(edit.Begin, edit.End - edit.Begin, edit.Text);
  try {
    RealFileSystem().ReplaceFile(ToUtf8(path), bytes);
  } catch (const Exception& e) {
    LogError(e.Message());
    return false;
  }
  LogSuccess(u"Project Reference for " + reference + u" Updated OK.");
  return true;
}

}  // namespace ql::dotnetpack
