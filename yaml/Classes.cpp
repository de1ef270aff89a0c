// Scalar values, directives, option records and documents.
#include "yaml/Classes.h"

#include <cmath>
#include <limits>

#include "base/Format.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "yaml/NodeArena.h"
#include "yaml/Path.h"
#include "yaml/TagInfo.h"
#include "yaml/Utils.h"

namespace ql::yaml {

// The currency is held as an integer count of ten-thousandths. llround rounds halves away from
// zero, so 1.23456 becomes 12345.6 and is stored as 12346. The scaled value must fit in int64,
// which is why AsCurrency turns NaN and the infinities away first.
TCurrency TCurrency::FromDouble(double v) { return TCurrency{static_cast<int64_t>(std::llround(v * 10000.0))}; }

String YAMLBoolText(bool value) { return value ? u"true" : u"false"; }

// Integer arithmetic alone makes the text, so no digit is lost through a double. Scaled 15000
// splits into 1 and 5000 and gives "1.5"; -20000 has no fraction and gives "-2".
String YAMLCurrencyText(TCurrency value) {
  const bool negative = value.Scaled < 0;
  // The magnitude is taken in unsigned arithmetic, because the lowest int64 has no positive
  // counterpart and negating it as a signed value would overflow.
  const uint64_t a = negative ? 0 - static_cast<uint64_t>(value.Scaled) : static_cast<uint64_t>(value.Scaled);
  String out = (negative ? u"-" : u"") + UIntToStr(a / 10000);
  uint64_t frac = a % 10000;
  if (frac != 0) {
    String digits = UIntToStr(frac);
    // The fraction needs its leading zeros back: scaled 500 leaves "500", padded to "0500" and
    // then trimmed to "05" for "0.05". Without the padding it would read 0.5. The trimming loop
    // stops on a nonzero digit, as frac is not 0 here.
    digits.insert(0, 4 - digits.size(), u'0');
    while (digits.back() == u'0') digits.pop_back();
    out += u"." + digits;
  }
  return out;
}

// ---- values

TYAMLValue::TYAMLValue(const PYAMLValue& parent, TYAMLValueType valueType, String&& rawValue, const String& tag)
    : FValueType(valueType), FRawValue(std::move(rawValue)), FParent(parent) {
  if (!tag.empty()) {
    SetTag(tag);
    ApplyTagConversion();
  }
}

TYAMLValue::TYAMLValue(const PYAMLValue& parent, TYAMLValueType valueType, String&& rawValue,
                       const PYAMLTagInfo& tagInfo)
    : FValueType(valueType), FRawValue(std::move(rawValue)), FParent(parent) {
  if (tagInfo) {
    SetTagInfo(tagInfo);
    // SetTagInfo fills the tag text from the info, so the text has to be tested afterwards. An
    // info with empty text is kept but leaves the value type as given.
    if (!GetTag().empty()) ApplyTagConversion();
  }
}

PYAMLValue TYAMLValue::CreateNull() { return NewNode<TYAMLValue>(nullptr, vtNull, String(), String()); }

PYAMLValue TYAMLValue::Make(const PYAMLValue& parent, TYAMLValueType valueType, String rawValue, const String& tag) {
  return NewNode<TYAMLValue>(parent, valueType, std::move(rawValue), tag);
}

PYAMLValue TYAMLValue::Make(const PYAMLValue& parent, TYAMLValueType valueType, String rawValue,
                            const PYAMLTagInfo& tagInfo) {
  return NewNode<TYAMLValue>(parent, valueType, std::move(rawValue), tagInfo);
}

namespace {

// The YAML spellings, and the library's own text form of NaN and the infinities.
bool IsSpecialFloat(StringView t) {
  // AsFloat tests for the same seven spellings. A spelling added here alone would pass the !!float
  // check and then reach YAMLStrToFloat as ordinary number text.
  for (const Char* s : {u".nan", u".inf", u"+.inf", u"-.inf", u"nan", u"inf", u"-inf"})
    if (SameText(t, s)) return true;
  return false;
}

bool IsBoolText(StringView t) {
  for (const Char* s : {u"true", u"false", u"yes", u"no", u"on", u"off"})
    if (SameText(t, s)) return true;
  return false;
}

}  // namespace

// The tag overrides the type the caller gave: text "5" made as vtString with the tag !!int ends as
// vtInteger. Both constructors run this, so text that does not suit its tag throws before the node
// exists. Other tags change nothing.
void TYAMLValue::ApplyTagConversion() {
  if (IsTaggedAs(u"!!str")) {
    FValueType = vtString;
  } else if (IsTaggedAs(u"!!int")) {
    FValueType = vtInteger;
    int64_t v;
    // The parsed number is dropped; only the text is kept, and AsInteger parses it again on each
    // call.
    if (!YAMLTryStrToInt64(FRawValue, v))
      throw Exception(Format(u"Invalid integer value \"%s\" for !!int tag", FRawValue));
  } else if (IsTaggedAs(u"!!float")) {
    FValueType = vtFloat;
    double v;
    const String t = Trim(FRawValue);
    if (!IsSpecialFloat(t) && !YAMLTryStrToFloat(t, v))
      throw Exception(Format(u"Invalid float value \"%s\" for !!float tag", FRawValue));
  } else if (IsTaggedAs(u"!!bool")) {
    FValueType = vtBoolean;
    if (!IsBoolText(FRawValue)) throw Exception(Format(u"Invalid boolean value \"%s\" for !!bool tag", FRawValue));
  } else if (IsTaggedAs(u"!!timestamp")) {
    FValueType = vtTimestamp;
    try {
      TYAMLDateUtils::ISO8601StrToUTCDateTime(FRawValue);
    } catch (const Exception&) {
      throw Exception(Format(u"Invalid timestamp value \"%s\" for !!timestamp tag", FRawValue));
    }
  } else if (IsTaggedAs(u"!!null")) {
    FValueType = vtNull;
    FRawValue.clear();
  }
}

// With a parsed tag, either its resolved or its original spelling may match; otherwise the stored
// text is compared. Case is ignored. A node without extras counts as having the empty tag.
bool TYAMLValue::IsTaggedAs(StringView text) const {
  if (!FExtras) return text.empty();
  if (const PYAMLTagInfo& info = FExtras->TagInfo)
    return SameText(text, info->GetResolvedTag()) || SameText(text, info->GetOriginalText());
  return SameText(text, FExtras->Tag);
}

PYAMLValue TYAMLValue::GetValue(const String&) { throw Exception(u"Cannot access Values on non-mapping type"); }

PYAMLValue TYAMLValue::GetNodes(int32_t) { throw Exception(u"Cannot access Nodes on non-sequence type"); }

bool TYAMLValue::TryGetValue(const String&, PYAMLValue& value) {
  // The output is cleared before the throw, so the caller is not left with a stale value. A scalar
  // throws here instead of returning false.
  value = nullptr;
  throw Exception(u"Cannot access values on non-mapping type");
}

bool TYAMLValue::AsBoolean() const {
  if (FValueType != vtBoolean) throw Exception(u"Value is not a boolean");
  return SameText(FRawValue, u"true") || SameText(FRawValue, u"yes") || SameText(FRawValue, u"on");
}

int64_t TYAMLValue::AsInteger() const {
  if (FValueType != vtInteger) throw Exception(u"Value is not an integer");
  const String t = Trim(FRawValue);
  if (t.empty()) return 0;
  // A prefix counts only in front of at least one more character and without a sign. "0b101" runs
  // 1, 2, 5 and "0o17" gives 1 * 8 + 7 = 15; a leading zero alone, as in "017", goes on to the
  // parsers below.
  if (t.size() >= 3 && t[0] == u'0') {
    const Char p = AsciiLower(t[1]);
    if (p == u'x') return YAMLStrToInt64(t);
    if (p == u'o' || p == u'b') {
      const int base = p == u'o' ? 8 : 2;
      uint64_t v = 0;
      for (size_t i = 2; i < t.size(); ++i) {
        const Char c = t[i];
        if (c < u'0' || c >= u'0' + base)
          throw Exception(Format(base == 8 ? u"Invalid octal digit \"%s\" in value \"%s\""
                                           : u"Invalid binary digit \"%s\" in value \"%s\"",
                                 String(1, c), FRawValue));
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(c - u'0');  // wraps in 64 bits
      }
      return static_cast<int64_t>(v);
    }
  }
  // Long unsigned text is tried as uint64 first, so 18446744073709551615 comes back as -1 with all
  // 64 bits intact and GetULong can cast it back. Shorter decimal text cannot exceed the signed
  // range.
  if (t[0] != u'+' && t[0] != u'-' && t.size() >= 13) {
    uint64_t u;
    if (YAMLTryStrToUInt64(t, u)) return static_cast<int64_t>(u);
  }
  return StrToInt64(t);
}

double TYAMLValue::AsFloat() const {
  // An integer value is not widened: "5" typed vtInteger throws here.
  if (FValueType != vtFloat) throw Exception(u"Value is not a float");
  const String t = Trim(FRawValue);
  if (SameText(t, u".nan") || SameText(t, u"nan")) return std::numeric_limits<double>::quiet_NaN();
  if (SameText(t, u".inf") || SameText(t, u"+.inf") || SameText(t, u"inf"))
    return std::numeric_limits<double>::infinity();
  if (SameText(t, u"-.inf") || SameText(t, u"-inf")) return -std::numeric_limits<double>::infinity();
  return YAMLStrToFloat(t);
}

TCurrency TYAMLValue::AsCurrency() const {
  if (FValueType != vtFloat) throw Exception(u"Value is not a float");
  const String t = Trim(FRawValue);
  // NaN and the infinities have no count of ten-thousandths, so a default TCurrency is returned
  // for them.
  if (IsSpecialFloat(t)) return TCurrency{};
  return TCurrency::FromDouble(YAMLStrToFloat(t));
}

String TYAMLValue::AsString() const { return FValueType == vtNull ? String() : FRawValue; }

PYAMLSequence TYAMLValue::AsSequence() {
  // The type is tested before the cast, so a value typed vtSet is refused although TYAMLSet
  // derives from TYAMLSequence. The cast in turn refuses a plain TYAMLValue that was merely given
  // the type vtSequence.
  auto s = FValueType == vtSequence ? std::dynamic_pointer_cast<IYAMLSequence>(Self()) : nullptr;
  if (!s) throw Exception(u"Value is not a sequence");
  return s;
}

PYAMLMapping TYAMLValue::AsMapping() {
  auto m = FValueType == vtMapping ? std::dynamic_pointer_cast<IYAMLMapping>(Self()) : nullptr;
  if (!m) throw Exception(u"Value is not a mapping : ");
  return m;
}

PYAMLCollection TYAMLValue::AsCollection() {
  auto c = IsCollection() ? std::dynamic_pointer_cast<IYAMLCollection>(Self()) : nullptr;
  if (!c) throw Exception(u"Value is not a collection");
  return c;
}

PYAMLSet TYAMLValue::AsSet() {
  auto s = FValueType == vtSet ? std::dynamic_pointer_cast<IYAMLSet>(Self()) : nullptr;
  if (!s) throw Exception(u"Value is not a set");
  return s;
}

TDateTime TYAMLValue::AsLocalDateTime() const {
  if (FValueType != vtTimestamp) throw Exception(u"Value is not a timestamp");
  return TYAMLDateUtils::ISO8601StrToLocalDateTime(FRawValue);
}

TDateTime TYAMLValue::AsUTCDateTime() const {
  if (FValueType != vtTimestamp) throw Exception(u"Value is not a timestamp");
  return TYAMLDateUtils::ISO8601StrToUTCDateTime(FRawValue);
}

String TYAMLValue::ToString() const {
  String text;
  switch (FValueType) {
    case vtNull: text = u"null"; break;
    case vtSequence: text = u"[Sequence]"; break;
    case vtMapping: text = u"[Mapping]"; break;
    case vtSet: text = u"[Set]"; break;
    case vtAlias: text = u"*" + FRawValue; break;
    default: text = FRawValue; break;
  }
  return GetTag().empty() ? text : GetTag() + u" " + text;
}

// One shared empty string lets the getters return a reference even when a node has no extras.
const String& TYAMLValue::NoText() {
  static const String none;
  return none;
}

TYAMLValue::TExtras& TYAMLValue::Extras() {
  if (!FExtras) FExtras = std::make_unique<TExtras>();
  return *FExtras;
}

void TYAMLValue::SetComment(const String& text) {
  if (FExtras || !text.empty()) Extras().Comment = text;
}

void TYAMLValue::StoreTag(String text, PYAMLTagInfo info) {
  if (!FExtras && text.empty() && !info) return;
  Extras().Tag = std::move(text);
  FExtras->TagInfo = std::move(info);
}

void TYAMLValue::SetTag(const String& text) {
  // The tag is parsed before anything is stored, so the old tag stays if ParseTag throws. The
  // value type is not converted again.
  StoreTag(text, text.empty() ? nullptr : TYAMLTagInfoFactory::ParseTag(text));
}

void TYAMLValue::SetTagInfo(const PYAMLTagInfo& info) { StoreTag(info ? info->ToString() : String(), info); }

void TYAMLValue::ClearTag() { StoreTag(String(), nullptr); }

PYAMLValue TYAMLValue::FindRoot() {
  PYAMLValue node = Self();
  for (PYAMLValue up = node->GetParent(); up; up = up->GetParent()) node = up;
  return node;
}

// ---- directives and options

String TYAMLVersionDirective::ToString() const { return Format(u"%d.%d", FMajor, FMinor); }

// 1.1 and 1.2 are compatible with each other as well as with themselves; other versions and a null
// directive are not.
bool TYAMLVersionDirective::IsCompatible(const PYAMLVersionDirective& other) const {
  const auto ok = [](int major, int minor) { return major == 1 && (minor == 1 || minor == 2); };
  return other && ok(FMajor, FMinor) && ok(other->GetMajor(), other->GetMinor());
}

std::shared_ptr<const TEncoding> TYAMLEmitOptions::StandardEncoding(const TEncoding* encoding) {
  return std::shared_ptr<const TEncoding>(encoding, [](const TEncoding*) {});
}

TYAMLEmitOptions::TYAMLEmitOptions() : FEncoding(StandardEncoding(TEncoding::UTF8())) {}

// Reads through the interface, so any implementation can be the source. A new option needs its
// line here too, or the copy would silently take its default.
TYAMLEmitOptions::TYAMLEmitOptions(const IYAMLEmitOptions& s)
    : FEncoding(s.GetEncoding()),
      FFormat(s.GetFormat()),
      FIndentSize(s.GetIndentSize()),
      FQuoteStrings(s.GetQuoteStrings()),
      FEmitDocumentMarkers(s.GetEmitDocumentMarkers()),
      FMaxLineLength(s.GetMaxLineLength()),
      FWriteBOM(s.GetWriteBOM()),
      FEmitTags(s.GetEmitTags()),
      FEmitExplicitNull(s.GetEmitExplicitNull()),
      FEmitTagDirectives(s.GetEmitTagDirectives()),
      FEmitYAMLDirective(s.GetEmitYAMLDirective()),
      FPrettyPrint(s.GetPrettyPrint()),
      FBlockScalarStyle(s.GetBlockScalarStyle()),
      FBlockChompingIndicator(s.GetBlockChompingIndicator()) {}

void TYAMLEmitOptions::SetEncoding(std::shared_ptr<const TEncoding> v) {
  // A null encoding selects UTF-8.
  FEncoding = v ? std::move(v) : StandardEncoding(TEncoding::UTF8());
}

// ---- documents

TYAMLDocument::TYAMLDocument()
    : FRoot(TYAMLSequence::Create()),
      FOptions(std::make_shared<TYAMLEmitOptions>()),
      FYAMLVersion(TYAMLVersionDirective::YAML_1_2()) {}

TYAMLDocument::TYAMLDocument(PYAMLValue root, PYAMLVersionDirective yamlVersion,
                             const TYAMLTagDirectives* tagDirectives)
    : FRoot(std::move(root)),
      FOptions(std::make_shared<TYAMLEmitOptions>()),
      FYAMLVersion(yamlVersion ? std::move(yamlVersion) : TYAMLVersionDirective::YAML_1_2()) {
  // The root queries such as GetIsMapping dereference FRoot untested, so it must not stay null.
  if (!FRoot) FRoot = TYAMLValue::CreateNull();
  if (tagDirectives && !tagDirectives->empty()) FTagDirectives = std::make_unique<TYAMLTagDirectives>(*tagDirectives);
}

TYAMLTagDirectives& TYAMLDocument::GetTagDirectives() {
  // Merely asking for the table creates it, after which HasTagDirectives returns true.
  if (!FTagDirectives) FTagDirectives = std::make_unique<TYAMLTagDirectives>();
  return *FTagDirectives;
}

PYAMLSequence TYAMLDocument::Query(const String& path) { return TYAMLPathProcessor::Query(FRoot, path); }

bool TYAMLDocument::QuerySingle(const String& path, PYAMLValue& match) {
  return TYAMLPathProcessor::QuerySingle(FRoot, path, match);
}

}  // namespace ql::yaml
