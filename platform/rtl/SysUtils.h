// The run-time library's text and number routines that the system's code calls by name.
// Case rules: UpperCase/LowerCase/SameText/CompareText touch ASCII letters only; the Ansi forms map
// every code unit that has a simple one-unit case mapping. No routine changes a text's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "base/Text.h"

namespace ql {

// Asks for 2 MB pages over the whole huge pages inside a large buffer that is about to be filled:
// first touches of 4 KB pages otherwise dominate filling a buffer of many megabytes. Only a hint.
void AdviseHugePages(void* data, size_t bytes);

Char UpCaseChar(Char c);      // ASCII letters only
Char LoCaseChar(Char c);      // ASCII letters only
Char AnsiUpCaseChar(Char c);  // any code unit with a one-unit mapping
Char AnsiLoCaseChar(Char c);

String UpperCase(StringView s);
String LowerCase(StringView s);
String AnsiUpperCase(StringView s);
String AnsiLowerCase(StringView s);

// Ordinal comparisons: < 0, 0, > 0.
int CompareStr(StringView a, StringView b);
int CompareText(StringView a, StringView b);      // ASCII case ignored
int AnsiCompareStr(StringView a, StringView b);   // ordinal by code unit
int AnsiCompareText(StringView a, StringView b);  // every code unit's case ignored
bool SameStr(StringView a, StringView b);
bool SameText(StringView a, StringView b);
bool AnsiSameText(StringView a, StringView b);
bool AnsiSameStr(StringView a, StringView b);

bool StartsStr(StringView prefix, StringView s);
bool EndsStr(StringView suffix, StringView s);
bool StartsText(StringView prefix, StringView s);  // ASCII case ignored
bool EndsText(StringView suffix, StringView s);
bool ContainsStr(StringView s, StringView sub);
bool ContainsText(StringView s, StringView sub);

// Characters at or below space are trimmed, as the platform's Trim does.
String Trim(StringView s);
String TrimLeft(StringView s);
String TrimRight(StringView s);
// The same, as views into s (no copy).
StringView TrimView(StringView s);
StringView TrimLeftView(StringView s);
StringView TrimRightView(StringView s);

// 1-based position of sub in s at or after offset; 0 when absent or sub is empty.
size_t Pos(StringView sub, StringView s, size_t offset = 1);
// The part of s from 1-based index, at most count units; out-of-range parts are clipped.
String Copy(StringView s, std::ptrdiff_t index, std::ptrdiff_t count = PTRDIFF_MAX);

String IntToStr(int64_t value);
String UIntToStr(uint64_t value);
// Upper-case hex, at least `digits` digits.
String IntToHex(uint64_t value, int digits = 0);

// Integer parsing as the platform does it: optional blanks before, sign, decimal or "$"/"0x"
// hexadecimal; nothing after. StrToInt raises EConvertError "'<s>' is not a valid integer value".
bool TryStrToInt(StringView s, int32_t& value);
bool TryStrToInt64(StringView s, int64_t& value);
int32_t StrToInt(StringView s);
int64_t StrToInt64(StringView s);
int32_t StrToIntDef(StringView s, int32_t def);
int64_t StrToInt64Def(StringView s, int64_t def);

// A running total of counts read from a tool's output: the figures are outside input, so the sum
// stops at the bounds of its type instead of overflowing.
template <typename T>
constexpr T AddCount(T total, int64_t count) {
  static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
  T sum = 0;
  if (!__builtin_add_overflow(total, count, &sum)) return sum;
  return count < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

// Floats with '.' as the decimal separator whatever the locale. StrToFloat raises EConvertError
// "'<s>' is not a valid floating point value". FloatToStr prints up to 15 significant digits.
bool TryStrToFloat(StringView s, double& value);
double StrToFloat(StringView s);
double StrToFloatDef(StringView s, double def);
String FloatToStr(double value);

// Booleans: "True"/"False" (case ignored) or a number (0 is false). StrToBool raises EConvertError
// "'<s>' is not a valid boolean value". BoolToStr gives "True"/"False", or "-1"/"0" unless useBoolStrs.
bool TryStrToBool(StringView s, bool& value);
bool StrToBool(StringView s);
bool StrToBoolDef(StringView s, bool def);
String BoolToStr(bool value, bool useBoolStrs = false);

// Wraps in quote characters, doubling the ones inside.
String QuotedStr(StringView s, Char quote = u'\'');
String AnsiQuotedStr(StringView s, Char quote);
// Removes the quotes and undoubles the ones inside; returns s unchanged when it is not quoted.
String AnsiDequotedStr(StringView s, Char quote);
// Reads a quoted run starting at s[pos] (which must be the quote); pos moves past it.
String AnsiExtractQuotedStr(StringView s, size_t& pos, Char quote);

String StringOfChar(Char c, size_t count);

}  // namespace ql
