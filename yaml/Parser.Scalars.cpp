// The parser's scalar typing and its %YAML and %TAG directives with tag resolution.
#include "base/Format.h"
#include "platform/rtl/SysUtils.h"
#include "yaml/Classes.h"
#include "yaml/Parser.h"
#include "yaml/TagInfo.h"
#include "yaml/Utils.h"

namespace ql::yaml {

namespace {

using CC = TCharClassHelper;

// Two ASCII digits at i as a number, or -1.
int Two(StringView t, size_t i) {
  // The bounds test comes first, so a short text gives -1 instead of a read past its end. "07"
  // gives 7.
  if (i + 1 >= t.size() || !CC::IsDigit(t[i]) || !CC::IsDigit(t[i + 1])) return -1;
  return (t[i] - u'0') * 10 + (t[i + 1] - u'0');
}

bool OneOf(Char c, Char a, Char b) { return c == a || c == b; }

}  // namespace

// ---- scalar typing

bool TYAMLParser::FastIsNumber(StringView t, bool& isFloat) {
  // One pass over sign, digits, fraction and exponent. The flag may already be true when the scan
  // fails, as for "1.2.3", so callers read it only after a true result.
  isFloat = false;
  size_t i = 0;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
    ++i;
    if (i >= t.size()) return false;
  }
  // A digit must come first, so ".5" is no number here.
  if (i >= t.size() || !CC::IsDigit(t[i])) return false;
  while (i < t.size() && CC::IsDigit(t[i])) ++i;
  if (i < t.size() && t[i] == u'.') {
    ++i;
    // A dot needs a digit after it: "1." fails, "1.0" goes on.
    if (i >= t.size() || !CC::IsDigit(t[i])) return false;
    while (i < t.size() && CC::IsDigit(t[i])) ++i;
    isFloat = true;
  }
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    if (i >= t.size() || !CC::IsDigit(t[i])) return false;
    while (i < t.size() && CC::IsDigit(t[i])) ++i;
    // An exponent alone makes a float, so "1e3" is a float although it has no dot.
    isFloat = true;
  }
  // Text left over means it was no number, as with "12ab", where the scan stops at index 2 of 4.
  return i == t.size();
}

bool TYAMLParser::IsTimestampPattern(StringView t) {
  if (t.size() < 10) return false;
  for (size_t i : {0u, 1u, 2u, 3u})
    if (!CC::IsDigit(t[i])) return false;
  // The four digits were checked above, so neither half can be -1: 2024 is 20 * 100 + 24. Month
  // and day may still be -1, which the range tests below turn down.
  const int year = Two(t, 0) * 100 + Two(t, 2);
  const int month = Two(t, 5), day = Two(t, 8);
  if (year < 100 || year > 2400 || t[4] != u'-' || t[7] != u'-' || month < 1 || month > 12 || day < 1 || day > 31)
    return false;
  if (t.size() == 10) return true;
  if (t[10] != u'T' && t[10] != u' ') return false;
  // The zone is cut from the end before the time is read: one character for "Z", six for "+02:00",
  // three for "+02". The length tests keep the sign from being looked for inside the date, whose
  // dashes would pass for a minus. "2024-01-05T10:20:30+02:00" has 25 characters, so end becomes
  // 19 and the time is the 8 characters from index 11.
  size_t end = t.size();
  if (t[end - 1] == u'Z')
    end -= 1;
  else if (t.size() > 15 && OneOf(t[end - 6], u'+', u'-') && t[end - 3] == u':')
    end -= 6;
  else if (t.size() > 12 && OneOf(t[end - 3], u'+', u'-'))
    end -= 3;
  const StringView time = t.substr(11, end > 11 ? end - 11 : 0);
  // Hours and minutes take five characters; a separator with only a zone behind it leaves an empty
  // time and fails here.
  if (time.size() < 5) return false;
  const int hour = Two(time, 0), minute = Two(time, 3);
  if (hour < 0 || hour > 23 || time[2] != u':' || minute < 0 || minute > 59) return false;
  if (time.size() == 5) return true;
  if (time.size() < 8 || time[5] != u':') return false;
  const int second = Two(time, 6);
  // A fraction may follow the seconds, so "10:20:30.25" passes.
  return second >= 0 && second <= 59;
}

// Expects trimmed, non-empty text from IsScalarValue. The words are compared in fixed spellings,
// and what fits no form at the end is a string.
TYAMLValueType TYAMLParser::IsScalarValueYAML(StringView t) {
  const size_t n = t.size();
  if (t == u"~" || t == u"null" || t == u"Null") return vtNull;
  if (t == u"true" || t == u"True" || t == u"false" || t == u"False") return vtBoolean;
  if (t == u"yes" || (n == 3 && t[0] == u'Y' && OneOf(t[1], u'e', u'E') && OneOf(t[2], u's', u'S'))) return vtBoolean;
  if ((n == 2 && t[0] == u'n' && OneOf(t[1], u'o', u'O')) || t == u"NO") return vtBoolean;
  if (t == u"on" || (n == 2 && t[0] == u'O' && OneOf(t[1], u'n', u'N'))) return vtBoolean;
  if (t == u"off" || (n == 3 && t[0] == u'O' && OneOf(t[1], u'f', u'F') && OneOf(t[2], u'f', u'F'))) return vtBoolean;
  // The leading dot is required, so a bare "nan" or "inf" stays a string. After the dot case does
  // not matter.
  if (n == 4 && t[0] == u'.' && (SameText(t.substr(1), u"nan") || SameText(t.substr(1), u"inf"))) return vtFloat;
  if (n == 5 && OneOf(t[0], u'+', u'-') && t[1] == u'.' && SameText(t.substr(2), u"inf")) return vtFloat;
  if (IsTimestampPattern(t)) return vtTimestamp;
  // The prefix and at least one more character decide; the digits are not checked here. "0x" alone
  // has only two characters and ends as a string.
  if (n > 2 && t[0] == u'0' && StringView(u"bBoOxX").find(t[1]) != StringView::npos) return vtInteger;
  bool isFloat;
  if (FastIsNumber(t, isFloat)) return isFloat ? vtFloat : vtInteger;
  return vtString;
}

TYAMLValueType TYAMLParser::IsScalarValueJSON(StringView t) {
  if (t == u"null") return vtNull;
  if (t == u"true" || t == u"false") return vtBoolean;
  // Prefixed numbers come back as strings so that ParseScalar can refuse them with a message of
  // their own.
  if (t.size() > 2 && t[0] == u'0' && StringView(u"bBoOxX").find(t[1]) != StringView::npos) return vtString;
  if (!t.empty() && (t[0] == u'+' || t[0] == u'-' || CC::IsDigit(t[0]))) {
    bool isFloat;
    if (FastIsNumber(t, isFloat)) return isFloat ? vtFloat : vtInteger;
  }
  return vtString;
}

TYAMLValueType TYAMLParser::IsScalarValue(StringView text, bool jsonMode) {
  const StringView t = YAMLTrim(text);
  // Missing text is null in YAML. JSON has no such form, so it becomes a string, which ParseScalar
  // then rejects when it is unquoted and empty.
  if (t.empty()) return jsonMode ? vtString : vtNull;
  return jsonMode ? IsScalarValueJSON(t) : IsScalarValueYAML(t);
}

// ---- directives

void TYAMLParser::ClearDirectives() {
  // The version object stays as it is; only the flag that guards against a second %YAML goes down.
  FTagDirectives.clear();
  FHasYAMLDirective = false;
}

// Runs at the start of a document, so a %YAML or %TAG of one document has no effect on the next.
void TYAMLParser::InitializeDirectiveDefaults() {
  FYAMLVersion = TYAMLVersionDirective::YAML_1_2();
  ClearDirectives();
  FTagDirectives.push_back(std::make_shared<TYAMLTagDirective>(u"!", u"!"));
  FTagDirectives.push_back(std::make_shared<TYAMLTagDirective>(u"!!", u"tag:yaml.org,2002:"));
}

void TYAMLParser::ProcessDirective(const String& text) {
  const size_t space = text.find(u' ');
  // In "%YAML 1.2" the blank is at index 5, so the name is the 4 characters after the percent
  // sign. A name other than the two below is skipped without an error.
  const String name = text.substr(1, space == String::npos ? String::npos : space - 1);
  const String args = space == String::npos ? String() : Trim(StringView(text).substr(space + 1));
  if (SameText(name, u"YAML"))
    ParseYAMLDirective(args);
  else if (SameText(name, u"TAG"))
    ParseTAGDirective(args);
}

void TYAMLParser::ParseYAMLDirective(const String& args) {
  // The flag goes up at the end of this method and down again in ClearDirectives, so the limit
  // counts per document.
  if (FHasYAMLDirective) Error(u"Multiple YAML directives are not allowed in the same document");
  const size_t dot = args.find(u'.');
  if (dot == String::npos) Error(u"Invalid YAML directive format, expected \"major.minor\"");
  int32_t major, minor;
  // The split is at the first dot, so "1.2.3" leaves "2.3" as the minor part, which is no integer
  // and fails.
  if (!TryStrToInt(StringView(args).substr(0, dot), major) || !TryStrToInt(StringView(args).substr(dot + 1), minor))
    Error(u"Invalid YAML version numbers");
  const String version = Format(u"%d.%d", major, minor);
  if (major > 1) Error(Format(u"Unsupported YAML version %s - major version %d not supported", version, major));
  auto directive = std::make_shared<TYAMLVersionDirective>(major, minor);
  // A later minor version such as 1.3 is taken without the compatibility test; 1.2 and below must
  // pass it.
  if (!(major == 1 && minor > 2) && !directive->IsCompatible(TYAMLVersionDirective::YAML_1_2()))
    Error(Format(u"Incompatible YAML version %s", version));
  FYAMLVersion = directive;
  FHasYAMLDirective = true;
}

void TYAMLParser::ParseTAGDirective(const String& args) {
  if (args.empty()) Error(u"TAG directive requires handle and prefix");
  std::vector<String> words;
  // Words end at blanks or control characters, except that a word opening with a quote runs to the
  // closing quote and may hold blanks: !e! "x y" gives the words !e! and x y.
  for (size_t i = 0; i < args.size();) {
    while (i < args.size() && args[i] <= 32) ++i;
    if (i >= args.size()) break;
    String word;
    if (args[i] == u'"') {
      for (++i; i < args.size() && args[i] != u'"'; ++i) word.push_back(args[i]);
      // Steps over the closing quote. If there was none, the index passes the end, which the loop
      // tests allow for.
      ++i;
    } else {
      for (; i < args.size() && args[i] > 32; ++i) word.push_back(args[i]);
    }
    words.push_back(std::move(word));
  }
  if (words.size() < 2) Error(u"TAG directive requires both handle and prefix");
  const String& handle = words[0];
  if (handle.empty() || handle[0] != u'!') Error(u"TAG handle must start with \"!\"");
  // The single "!" is exempt, being both the start and the end of its handle.
  if (handle.size() > 1 && handle.back() != u'!') Error(u"Named TAG handle must end with \"!\"");
  auto directive = std::make_shared<TYAMLTagDirective>(handle, words[1]);
  for (PYAMLTagDirective& d : FTagDirectives)
    if (d->GetHandle() == handle) {
      // Replacing in place keeps one entry per handle, and the last %TAG for a handle wins.
      d = directive;
      return;
    }
  FTagDirectives.push_back(directive);
}

// A named handle ("!e!") is tried before "!" and "!!": the first of those leads every tag text.
static const IYAMLTagDirective* LeadingDirective(const TYAMLTagDirectives& list, const String& tagText) {
  // A length above 2 leaves out "!" and "!!". The returned pointer belongs to the list and is good
  // only while the list is unchanged.
  for (const PYAMLTagDirective& d : list)
    if (d->GetHandle().size() > 2 && tagText.starts_with(d->GetHandle())) return d.get();
  for (const PYAMLTagDirective& d : list)
    if (tagText.starts_with(d->GetHandle())) return d.get();
  return nullptr;
}

String TYAMLParser::ResolveTag(const String& tagText) const {
  // With "!e!" mapped to "x:", the text "!e!thing" becomes "x:thing". By default "!!str" is led by
  // "!", whose prefix is "!" too, so it comes back unchanged; ParseTagged relies on that when it
  // compares with "!!str" and "!!set".
  if (const IYAMLTagDirective* d = LeadingDirective(FTagDirectives, tagText))
    return d->GetPrefix() + tagText.substr(d->GetHandle().size());
  return tagText;
}

PYAMLTagInfo TYAMLParser::CreateTagInfo(const String& tagText) const {
  if (tagText.empty() || tagText == u"?") return TYAMLTagInfoFactory::CreateUnresolvedTag(tagText);
  if (const IYAMLTagDirective* d = LeadingDirective(FTagDirectives, tagText)) {
    const String& handle = d->GetHandle();
    const String rest = tagText.substr(handle.size());
    if (handle == u"!!") return TYAMLTagInfoFactory::CreateStandardTag(rest);
    if (handle != u"!") return TYAMLTagInfoFactory::CreateCustomTag(handle, rest, d->GetPrefix());
    return TYAMLTagInfoFactory::CreateLocalTag(rest);
  }
  // With "!" in the list, only text that does not begin with "!" gets this far.
  return TYAMLTagInfoFactory::ParseTag(tagText);
}

}  // namespace ql::yaml
