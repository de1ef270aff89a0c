// Set values as bracketed name lists ("[a,b]") over the enumeration tables of the type layer.
#include "core/foundation/Sets.h"

#include "platform/rtl/TypInfo.h"

namespace ql {

namespace {

constexpr int kSetBits = 32;

bool IsNameDelimiter(Char c) { return c == u' ' || c == u',' || c == u']'; }

// The next name at pos; pos then moves past the delimiters that follow it.
StringView NextName(StringView text, size_t& pos) {
  const size_t start = pos;
  while (pos < text.size() && !IsNameDelimiter(text[pos])) ++pos;
  const StringView name = text.substr(start, pos - start);
  while (pos < text.size() && IsNameDelimiter(text[pos])) ++pos;
  return name;
}

// Calls onUnknown (which raises) for a name the type lacks; ordinals above 31 are dropped.
template <class OnUnknown>
uint32_t ParseSet(const TEnumInfo& typeInfo, StringView text, OnUnknown onUnknown) {
  uint32_t result = 0;
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'[')) ++pos;
  for (StringView name = NextName(text, pos); !name.empty(); name = NextName(text, pos)) {
    const int ordinal = typeInfo.ValueOf(name);
    if (ordinal < 0) onUnknown(name);
    if (ordinal < kSetBits) result |= uint32_t(1) << ordinal;
  }
  return result;
}

}  // namespace

String TSetUtils::SetToStringQL(const TEnumInfo* ATypeInfo, uint32_t Value) {
  if (!ATypeInfo) return String();
  return SetToString(*ATypeInfo, Value, true);
}

uint32_t TSetUtils::StringToSetQL(const TEnumInfo& ATypeInfo, StringView Value) {
  return ParseSet(ATypeInfo, Value, [](StringView) { throw Exception(u"Invalid Enum Value!"); });
}

String SetToString(const TEnumInfo& typeInfo, uint32_t value, bool brackets) {
  String result;
  const int count = typeInfo.Count() < kSetBits ? typeInfo.Count() : kSetBits;
  for (int i = 0; i < count; ++i) {
    if ((value & (uint32_t(1) << i)) == 0) continue;
    if (!result.empty()) result += u',';
    result += typeInfo.Names()[static_cast<size_t>(i)];
  }
  return brackets ? u"[" + result + u"]" : result;
}

uint32_t StringToSet(const TEnumInfo& typeInfo, StringView value) {
  return ParseSet(typeInfo, value,
                  [](StringView name) { throw EPropertyConvertError(u"Invalid property element: " + String(name)); });
}

}  // namespace ql
