// Option definitions: flags, the Boolean words and the text-to-value conversions.
#include "core/appservices/commandline/OptionDef.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/appservices/commandline/Utils.h"
#include "base/Exception.h"
#include "base/Format.h"

namespace ql {

namespace {

// Converts option text to typed values and implements the part of an option that does not depend
// on its value type. Invoke marks the option found and hands the text to InvokeAction, whose typed
// override calls these conversions when the text is not empty. Both integer conversions share one
// digit parser and differ only in their limits. Text that does not fit raises an exception, so no
// conversion reports failure through its return value.
constexpr StringView kTrueStrings[] = {u"True",   u"T",       u"+", u"Yes", u"Y", u"On",
                                       u"Enable", u"Enabled", u"1", u"-1",  u""};
constexpr StringView kFalseStrings[] = {u"False", u"F", u"-", u"No", u"N", u"Off", u"Disable", u"Disabled", u"0"};

[[noreturn]] void RaiseInvalidInteger(StringView text) {
  throw EConvertError(Format(u"'%s' is not a valid integer value", text));
}

// Optional leading blanks and sign, then decimal digits only.
bool TryParseDecimal(StringView text, int64_t low, int64_t high, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  // The index moves past either sign, but only a minus sets the flag.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  // Refuses empty text, blanks alone and a sign without digits.
  if (i == text.size()) return false;
  // Accumulate towards the sign so that the lowest 64-bit value fits.
  int64_t result = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    int digit = text[i] - u'0';
    if (negative) {
      // Tests before multiplying, since signed overflow is undefined. After -922337203685477580 a
      // digit 8 passes and gives the lowest value, while a digit 9 moves the limit to
      // -922337203685477579 and is refused.
      if (result < (std::numeric_limits<int64_t>::min() + digit) / 10) return false;
      result = result * 10 - digit;
    } else {
      if (result > (std::numeric_limits<int64_t>::max() - digit) / 10) return false;
      result = result * 10 + digit;
    }
  }
  // Narrower types are limited here: "2147483648" fits 64 bits but exceeds the upper limit given
  // by ParseInteger.
  if (result < low || result > high) return false;
  value = result;
  return true;
}

}  // namespace

bool StringToBoolean(StringView text) {
  for (StringView word : kTrueStrings)
    if (cmdline::SameText(text, word)) return true;
  for (StringView word : kFalseStrings)
    if (cmdline::SameText(text, word)) return false;
  throw Exception(u"Invalid value, not boolean");
}

namespace cmdline {

int32_t ParseInteger(StringView text) {
  int64_t value = 0;
  if (!TryParseDecimal(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), value))
    RaiseInvalidInteger(text);
  return static_cast<int32_t>(value);
}

int64_t ParseInt64(StringView text) {
  int64_t value = 0;
  if (!TryParseDecimal(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value))
    RaiseInvalidInteger(text);
  return value;
}

double ParseFloat(StringView text) {
  // The message quotes the text as given, before trimming. The declared double result lets callers
  // write "return fail()".
  auto fail = [&]() -> double { throw EConvertError(Format(u"'%s' is not a valid floating point value", text)); };
  String trimmed = Trim(text);
  std::string ascii;
  for (Char c : trimmed) {
    // Keeps out words such as "inf" and "nan", which from_chars would accept.
    bool allowed = (c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-';
    if (!allowed) return fail();
    ascii.push_back(static_cast<char>(c));
  }
  const char* first = ascii.data();
  const char* last = first + ascii.size();
  // from_chars does not accept a leading plus sign.
  if (first != last && *first == '+') ++first;
  double value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // The end check refuses leftovers: "1.5e" is read as 1.5 and stops at the "e".
  if (first == last || error != std::errc() || end != last || !std::isfinite(value)) return fail();
  return value;
}

size_t ParseEnum(StringView text, std::span<const StringView> names) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(text, names[i])) return i;
  throw Exception(u"Invalid Enum Value : " + String(text));
}

std::vector<size_t> ParseSet(StringView text, std::span<const StringView> names) {
  String body = Trim(text);
  // Brackets are removed only as a pair; a single one stays and becomes part of a member name.
  if (body.size() >= 2 && body.front() == u'[' && body.back() == u']') body = body.substr(1, body.size() - 2);
  std::vector<size_t> members;
  for (const String& piece : TStringUtils::Split(body, u",")) {
    String name = Trim(piece);
    // Empty pieces are skipped, so "[]" gives an empty set and "[a,,b]" the same members as "a,b".
    if (name.empty()) continue;
    size_t i = 0;
    while (i < names.size() && !SameText(name, names[i])) ++i;
    if (i == names.size()) throw EConvertError(u"Invalid property element: " + name);
    // Repeated names stay repeated here; TOptionValue merges them when it fills its std::set.
    members.push_back(i);
  }
  return members;
}

void RaiseInvalidOptionType() { throw Exception(u"invalid option type"); }

void RaiseUnsupportedOptionType() {
  throw Exception(u"Invalid Option type - only string, integer, float, boolean, enum and sets are supported");
}

}  // namespace cmdline

// InitDefault is left to the derived constructor, because a virtual call from here would not reach
// the override.
TOptionDefinitionBase::TOptionDefinitionBase(const String& longName, const String& shortName, const String& helpText)
    : FLongName(longName), FShortName(shortName), FHelpText(helpText) {}

void TOptionDefinitionBase::SetHasValue(bool value) {
  FHasValue = value;
  // Must follow the assignment: a Boolean option's default is the opposite of HasValue, so
  // SetHasValue(false) makes the bare flag deliver true.
  InitDefault();
}

void TOptionDefinitionBase::Invoke(const String& value) {
  // Set before the action runs, so the option counts as found even if the conversion or the action
  // throws.
  FWasFound = true;
  InvokeAction(value);
}

}  // namespace ql
