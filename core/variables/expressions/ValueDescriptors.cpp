// The value descriptors and their member functions.
#include "core/variables/expressions/ValueDescriptors.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

using ValueParams = std::vector<String>;

// The common input of the text members: a string value is used as it is, other kinds go through
// ToText, and a missing parent counts as empty text.
String TextOf(const IDescriptorPtr& parent) {
  if (!parent) return String();
  const TTypedValue v = parent->GetValue();
  return v.IsString() ? v.AsString() : v.ToText();
}

// A text member: the parent's value as text through `f`, as a "string" function.
template <class F>
IDescriptorPtr TextFunction(const IDescriptorPtr& parent, F f) {
  // The parent's text is fetched inside the lambda, when the function runs, not when the member is
  // looked up. The lambda keeps its own copy of f.
  return std::make_shared<TFunctionDescriptor>(
      parent, u"string",
      [f](const IDescriptorPtr& p, const ValueParams& params) { return TTypedValue::OfString(f(TextOf(p), params)); });
}

String AsciiUpper(const String& s, const ValueParams&) { return UpperCase(s); }
String AsciiLower(const String& s, const ValueParams&) { return LowerCase(s); }
String TrimBoth(const String& s, const ValueParams&) { return Trim(s); }
String TrimStart(const String& s, const ValueParams&) { return TrimLeft(s); }
String TrimEnd(const String& s, const ValueParams&) { return TrimRight(s); }
// Appends the first argument unless the text is empty or no argument was given: "ab" with "c"
// gives "abc", while an empty text stays empty.
String Dummy(const String& s, const ValueParams& params) { return !s.empty() && !params.empty() ? s + params[0] : s; }
String Sub(const String& s, const ValueParams& params) { return textfuncs::SubString(s, params); }

// The members shared by text and function descriptors; Length is the caller's.
bool TextMember(StringView name, const IDescriptorPtr& self, IDescriptorPtr& descriptor) {
  // Each member returned here is itself a function descriptor, whose lookup comes back to this
  // list, so calls can be chained, as in Trim followed by ToUpper.
  if (SameText(name, u"ToUpper"))
    descriptor = TextFunction(self, AsciiUpper);
  else if (SameText(name, u"ToLower"))
    descriptor = TextFunction(self, AsciiLower);
  else if (SameText(name, u"Trim"))
    descriptor = TextFunction(self, TrimBoth);
  else if (SameText(name, u"TrimLeft"))
    descriptor = TextFunction(self, TrimStart);
  else if (SameText(name, u"TrimRight"))
    descriptor = TextFunction(self, TrimEnd);
  else if (SameText(name, u"SubString"))
    descriptor = TextFunction(self, Sub);
  else if (SameText(name, u"dummy"))
    descriptor = TextFunction(self, Dummy);
  else
    return false;
  return true;
}

int32_t ClampToInt32(double v) {
  // NaN has to go first, because both comparisons below are false for it and the cast of NaN is
  // undefined.
  if (std::isnan(v)) return 0;
  // Clamping comes before the cast, since converting a double outside the target range is
  // undefined. 3000000000.0 gives 2147483647.
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int64_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  // The limit itself is let through, as -2^63 fits an int64_t exactly; anything lower saturates.
  if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  double r = std::round(v);  // halves away from zero
  // Exact halves are redone to land on the even neighbour. For 2.5, round gives 3, but 2 *
  // round(1.25) is 2; for 3.5 it is 2 * round(1.75) = 4; for -2.5 it is -2.
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return static_cast<int64_t>(r);
}

// Takes a plain function pointer, so a lambda passed here must not capture anything. Call
// arguments are ignored, and the parent must not be null because it is dereferenced without a
// test.
IDescriptorPtr NumberFunction(const IDescriptorPtr& parent, int64_t (*f)(double)) {
  return std::make_shared<TFunctionDescriptor>(parent, u"integer", [f](const IDescriptorPtr& p, const ValueParams&) {
    return TTypedValue::OfInteger(f(p->GetValue().AsDouble()));
  });
}

}  // namespace

String textfuncs::SubString(const String& text, const ValueParams& params) {
  // With fewer than two arguments the text comes back whole; a start without a count does not cut
  // it.
  if (text.empty() || params.size() < 2) return text;
  int32_t index = 1, count = 0;
  // An unreadable start counts as 1 and an unreadable count as 0, which yields the empty text.
  if (!TryStrToInt(params[0], index)) index = 1;
  if (!TryStrToInt(params[1], count)) count = 0;
  if (index < 1) index = 1;
  // The start is 1-based: "abcdef" with 2 and 3 starts at offset 1 and gives "bcd". A start below
  // 1 was raised to 1 above, so the subtraction can't wrap.
  const size_t start = static_cast<size_t>(index) - 1;
  // Tested before substr, which throws when the start lies beyond the end, and before a negative
  // count could turn into a huge size_t.
  if (count <= 0 || start >= text.size()) return String();
  // A count that runs past the end is cut off by substr: "abc" with 2 and 10 gives "bc".
  return text.substr(start, static_cast<size_t>(count));
}

// --- text

std::vector<String> TTextDescriptor::GetMemberNames() const {
  return {u"Length", u"ToUpper", u"ToLower", u"Trim", u"TrimLeft", u"TrimRight", u"SubString", u"Contains"};
}

bool TTextDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  if (SameText(name, u"Length")) {
    // Counts string elements, not visible characters, so a character stored as a surrogate pair
    // counts twice.
    descriptor = std::make_shared<TIntegerDescriptor>(static_cast<int64_t>(FValue.size()));
    return true;
  }
  if (SameText(name, u"Contains")) {
    descriptor = std::make_shared<TFunctionDescriptor>(
        Self(), u"boolean", [](const IDescriptorPtr& p, const ValueParams& params) {
          // Stays false unless there is exactly one argument and it is not empty; without that
          // test an empty search text would be found everywhere. The comparison respects case.
          bool result = false;
          if (auto text = std::dynamic_pointer_cast<ITextDescriptor>(p);
              text && params.size() == 1 && !params[0].empty())
            result = text->TextValue().find(params[0]) != String::npos;
          return TTypedValue::OfBoolean(result);
        });
    return true;
  }
  return TextMember(name, Self(), descriptor);
}

// --- float

std::vector<String> TNumericDescriptor::GetMemberNames() const { return {u"Round", u"Floor", u"Ceil"}; }

bool TNumericDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  // Round covers the int64_t range, while Floor and Ceil saturate at the int32_t limits. For -2.5
  // Round gives -2, Floor -3 and Ceil -2.
  if (SameText(name, u"Round"))
    descriptor = NumberFunction(Self(), RoundHalfEven);
  else if (SameText(name, u"Floor"))
    descriptor = NumberFunction(Self(), [](double v) -> int64_t { return ClampToInt32(std::floor(v)); });
  else if (SameText(name, u"Ceil"))
    descriptor = NumberFunction(Self(), [](double v) -> int64_t { return ClampToInt32(std::ceil(v)); });
  else
    return false;
  return true;
}

// --- date-time

std::vector<String> TDateTimeDescriptor::GetMemberNames() const {
  return {u"Day", u"Month", u"Year", u"Hour", u"Minute", u"Second", u"ToUTC", u"ToLocal", u"Format"};
}

bool TDateTimeDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  // Stores the part as a number and returns true, so each branch below can set the result and
  // leave in one statement.
  auto part = [&](int value) {
    descriptor = std::make_shared<TNumericDescriptor>(static_cast<double>(value));
    return true;
  };
  const bool isDatePart = SameText(name, u"Day") || SameText(name, u"Month") || SameText(name, u"Year") ||
                          SameText(name, u"Hour") || SameText(name, u"Minute") || SameText(name, u"Second");
  // The names are checked before decoding, so the other members are not affected by a value that
  // has no calendar parts; for such a value each of the six parts is 0.
  if (isDatePart) {
    // Out-of-range days would fail to decode; they have no calendar parts.
    if (!std::isfinite(FValue) || std::fabs(FValue) > 2958465.0) return part(0);
    DecodeDateTime(FValue, year, month, day, hour, minute, second, msec);
    if (SameText(name, u"Day")) return part(day);
    if (SameText(name, u"Month")) return part(month);
    if (SameText(name, u"Year")) return part(year);
    if (SameText(name, u"Hour")) return part(hour);
    if (SameText(name, u"Minute")) return part(minute);
    // Second is the one name left, since isDatePart admitted just these six.
    return part(second);
  }
  if (SameText(name, u"ToUTC")) {
    // Date-times count in days, so the offset in seconds is divided by 86400: an offset of 7200
    // moves the value back by 2 hours. The stored value is taken as local time here.
    descriptor = std::make_shared<TDateTimeDescriptor>(FValue - LocalUtcOffsetSeconds(FValue) / 86400.0);
    return true;
  }
  if (SameText(name, u"ToLocal")) {
    // The offset belongs to the local time; one refinement settles it except inside a shift.
    double local = FValue + LocalUtcOffsetSeconds(FValue) / 86400.0;
    // Looks the offset up again at the estimated local time and applies it to the original value,
    // not to the estimate, so that it isn't added twice.
    local = FValue + LocalUtcOffsetSeconds(local) / 86400.0;
    descriptor = std::make_shared<TDateTimeDescriptor>(local);
    return true;
  }
  if (SameText(name, u"Format")) {
    descriptor = std::make_shared<TFunctionDescriptor>(
        Self(), u"string", [](const IDescriptorPtr& p, const ValueParams& params) {
          const double v = p->GetValue().AsDouble();
          // Without arguments the default text form is used; otherwise the first argument is the
          // pattern and further ones are ignored.
          return TTypedValue::OfString(params.empty() ? DateTimeToStr(v) : FormatDateTime(params[0], v));
        });
    return true;
  }
  return false;
}

// --- function

std::vector<String> TFunctionDescriptor::GetMemberNames() const {
  return {u"Length", u"ToUpper", u"ToLower", u"Trim", u"TrimLeft", u"TrimRight", u"SubString"};
}

bool TFunctionDescriptor::TryGetMember(StringView name, IDescriptorPtr& descriptor) {
  // The value is computed during the lookup, because it decides whether there are members at all:
  // a result that is not a string has none. An exception raised by the evaluation reaches the
  // caller of TryGetMember.
  const TTypedValue value = GetValue();
  if (!value.IsString()) return false;
  if (SameText(name, u"Length")) {
    // The length comes from the value just computed and is a numeric descriptor, so it offers
    // Round, Floor and Ceil.
    descriptor = std::make_shared<TNumericDescriptor>(static_cast<double>(value.AsString().size()));
    return true;
  }
  // The other members receive this descriptor as parent and ask for its value again when they run.
  return TextMember(name, Self(), descriptor);
}

}  // namespace ql
