// The built-in functions of texts and dates.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/activescript/vbscript/Builtins.Internal.h"
#include "platform/com/AutoObject.h"
#include "platform/rtl/DateUtils.h"

namespace ql::vbs::builtins {

// ---- strings ----------------------------------------------------------------------------------------

Value FnLen(Frame& f, Args& a) {
  // AnyNull has put the scalar into a[0], so the ToStr below also works for an object with a
  // default value. Null in gives Null out, as in many functions here.
  if (AnyNull(f, a, {0})) return Value::Null();
  return Value::Long(static_cast<int32_t>(a[0].ToStr().size()));
}
Value FnLeft(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const int32_t n = LongArg(f, a, 1);
  if (n < 0) Raise(5);
  // substr cuts a count that runs past the end, so Left("abc", 10) is "abc".
  return Value::Str(a[0].ToStr().substr(0, static_cast<size_t>(n)));
}
Value FnRight(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const int32_t n = LongArg(f, a, 1);
  if (n < 0) Raise(5);
  const String s = a[0].ToStr();
  // The size is compared first because s.size() - n is unsigned and would wrap around when n
  // exceeds the length.
  return Value::Str(static_cast<size_t>(n) >= s.size() ? s : s.substr(s.size() - static_cast<size_t>(n)));
}
Value FnMid(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const int32_t start = LongArg(f, a, 1);
  if (start < 1) Raise(5);
  const String s = a[0].ToStr();
  // Without a length the whole size is passed on, and substr cuts it at the end of the text.
  int32_t len = Given(a, 2) ? LongArg(f, a, 2) : static_cast<int32_t>(s.size());
  if (len < 0) Raise(5);
  // Tested before substr, which throws when its position lies beyond the size.
  if (static_cast<size_t>(start) > s.size()) return Value::Str(String());
  return Value::Str(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len)));
}
Value FnInStr(Frame& f, Args& a) {
  size_t first = 0;
  int32_t start = 1;
  // Three or more arguments mean that the first is the start position, so the two texts move to
  // positions 1 and 2. With two arguments the search starts at 1.
  if (a.size() >= 3) {
    if (AnyNull(f, a, {0})) Raise(94);
    start = LongArg(f, a, 0);
    if (start < 1) Raise(5);
    first = 1;
  }
  if (a.size() < first + 2) Raise(450);
  if (AnyNull(f, a, {first, first + 1})) return Value::Null();
  const String s = a[first].ToStr(), t = a[first + 1].ToStr();
  const bool text = TextCompare(f, a, first + 2);
  // This comes before the test for an empty t, so InStr(1, "", "") is 0 while InStr(2, "abc", "")
  // is 2.
  if (static_cast<size_t>(start) > s.size()) return Value::Long(0);
  if (t.empty()) return Value::Long(start);
  // Converts from one-based to zero-based and back: InStr(3, "abcabc", "a") searches from index 2,
  // finds index 3 and returns 4.
  const size_t p = Find(s, t, static_cast<size_t>(start - 1), text);
  return Value::Long(p == String::npos ? 0 : static_cast<int32_t>(p + 1));
}
Value FnInStrRev(Frame& f, Args& a) {
  if (AnyNull(f, a, {0, 1})) return Value::Null();
  const String s = a[0].ToStr(), t = a[1].ToStr();
  // -1, also the default, stands for the end of the text. 0 and anything below -1 raise 5.
  int32_t start = Given(a, 2) ? LongArg(f, a, 2) : -1;
  if (start == 0 || start < -1) Raise(5);
  const bool text = TextCompare(f, a, 3);
  if (start == -1) start = static_cast<int32_t>(s.size());
  if (t.empty()) return Value::Long(start);
  if (static_cast<size_t>(start) > s.size()) return Value::Long(0);
  // start is the last character a match may cover, so the first candidate ends there.
  // InStrRev("abcabc", "bc", 5) tries index 3, then 2, then matches at 1 and returns 2. If t is
  // longer than start, i begins negative and the result is 0.
  for (int32_t i = start - static_cast<int32_t>(t.size()); i >= 0; --i) {
    size_t k = 0;
    while (k < t.size() &&
           (text ? Up(s[static_cast<size_t>(i) + k]) == Up(t[k]) : s[static_cast<size_t>(i) + k] == t[k]))
      ++k;
    if (k == t.size()) return Value::Long(i + 1);
  }
  return Value::Long(0);
}
Value FnLCase(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  String s = a[0].ToStr();
  // Only A to Z change, in step with Up, which serves the opposite direction.
  for (Char& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
  return Value::Str(std::move(s));
}
Value FnUCase(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  String s = a[0].ToStr();
  for (Char& c : s) c = Up(c);
  return Value::Str(std::move(s));
}
// Shared by the three trim functions, which choose the sides. Only the space character is removed;
// tabs and line ends stay. The b < e and e > b tests stop the scans from crossing in a text made
// of spaces alone.
Value TrimImpl(Frame& f, Args& a, bool left, bool right) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const String s = a[0].ToStr();
  size_t b = 0, e = s.size();
  if (left)
    while (b < e && s[b] == u' ') ++b;
  if (right)
    while (e > b && s[e - 1] == u' ') --e;
  return Value::Str(s.substr(b, e - b));
}
Value FnLTrim(Frame& f, Args& a) { return TrimImpl(f, a, true, false); }
Value FnRTrim(Frame& f, Args& a) { return TrimImpl(f, a, false, true); }
Value FnTrim(Frame& f, Args& a) { return TrimImpl(f, a, true, true); }
Value FnSpace(Frame& f, Args& a) {
  const int32_t n = LongArg(f, a, 0);
  if (n < 0) Raise(5);
  // Checked before the text is built, so an oversized request fails with a script error instead of
  // allocating.
  if (static_cast<size_t>(n) > Limits().MaxStringLength) Raise(14);
  return Value::Str(String(static_cast<size_t>(n), u' '));
}
Value FnString(Frame& f, Args& a) {
  if (AnyNull(f, a, {0, 1})) return Value::Null();
  const int32_t n = a[0].ToLong();
  if (n < 0) Raise(5);
  if (static_cast<size_t>(n) > Limits().MaxStringLength) Raise(14);
  Char c;
  // A text supplies its first character, anything else the low byte of its number: String(3, 321)
  // is "AAA", because 321 & 0xFF is 65.
  if (a[1].IsString()) {
    if (a[1].StrRef().empty()) Raise(5);
    c = a[1].StrRef()[0];
  } else {
    c = static_cast<Char>(a[1].ToLong() & 0xFF);
  }
  return Value::Str(String(static_cast<size_t>(n), c));
}
Value FnStrComp(Frame& f, Args& a) {
  if (AnyNull(f, a, {0, 1})) return Value::Null();
  const bool text = TextCompare(f, a, 2);
  // Both sides are turned into texts first, so Compare receives two strings even when the script
  // passed numbers.
  const int c = Compare(Value::Str(a[0].ToStr()), Value::Str(a[1].ToStr()), text);
  return Value::Integer(static_cast<int16_t>(c));
}
Value FnStrReverse(Frame& f, Args& a) {
  // Null raises 94 here instead of being handed back as in FnLen.
  if (AnyNull(f, a, {0})) Raise(94);
  String s = a[0].ToStr();
  std::reverse(s.begin(), s.end());
  return Value::Str(std::move(s));
}
Value FnReplace(Frame& f, Args& a) {
  if (AnyNull(f, a, {0, 1, 2})) return Value::Null();
  const String s = a[0].ToStr(), find = a[1].ToStr(), repl = a[2].ToStr();
  const int32_t start = Given(a, 3) ? LongArg(f, a, 3) : 1;
  const int32_t count = Given(a, 4) ? LongArg(f, a, 4) : -1;
  if (start < 1 || count < -1) Raise(5);
  const bool text = TextCompare(f, a, 5);
  if (static_cast<size_t>(start) > s.size()) return Value::Str(String());
  // The characters before start are dropped from the result, not just left unsearched:
  // Replace("abcabc", "a", "x", 4) works on "abc" and gives "xbc".
  const String src = s.substr(static_cast<size_t>(start - 1));
  // An empty find must leave here: it would match at pos again and again without moving forward.
  if (find.empty() || count == 0) return Value::Str(src);
  String out;
  size_t pos = 0;
  int32_t done = 0;
  for (;;) {
    if (count >= 0 && done >= count) break;
    const size_t p = Find(src, find, pos, text);
    if (p == String::npos) break;
    out.append(src, pos, p - pos);
    out += repl;
    // The search resumes behind the match in src, so inserted text is not searched again:
    // Replace("aa", "a", "aa") ends with "aaaa".
    pos = p + find.size();
    ++done;
  }
  out.append(src, pos, String::npos);
  return Value::Str(std::move(out));
}
Value FnSplit(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) Raise(94);
  const String s = a[0].ToStr();
  const String delim = Given(a, 1) ? StrArg(f, a, 1) : String(u" ");
  const int32_t count = Given(a, 2) ? LongArg(f, a, 2) : -1;
  if (count < -1) Raise(5);
  const bool text = TextCompare(f, a, 3);
  std::vector<Value> items;
  // The result has no items and an upper bound of -1, so a loop from 0 to UBound does not run.
  if (s.empty() || count == 0) return MakeArray(std::move(items));
  // An empty delimiter would never advance pos, so the whole text becomes the single item.
  if (delim.empty()) return MakeArray({Value::Str(s)});
  size_t pos = 0;
  for (;;) {
    // Stops with one place left, so that the rest, delimiters included, becomes the last item:
    // Split("a,b,c", ",", 2) gives "a" and "b,c".
    if (count > 0 && static_cast<int32_t>(items.size()) == count - 1) break;
    const size_t p = Find(s, delim, pos, text);
    if (p == String::npos) break;
    items.push_back(Value::Str(s.substr(pos, p - pos)));
    pos = p + delim.size();
  }
  // Runs even when nothing is left, so "a," split at the comma gives "a" and an empty item.
  items.push_back(Value::Str(s.substr(pos)));
  return MakeArray(std::move(items));
}
Value FnJoin(Frame& f, Args& a) {
  if (!a[0].IsArray()) Raise(13);
  const String delim = Given(a, 1) ? StrArg(f, a, 1) : String(u" ");
  const Array& arr = a[0].ArrayRef();
  if (arr.Upper.size() > 1) Raise(5);
  String out;
  for (size_t i = 0; i < arr.Data.size(); ++i) {
    if (i) out += delim;
    const Value v = Sc(f, arr.Data[i]);
    // A Null item adds no text, but the delimiter before it has already been written.
    if (!v.IsNull()) out += v.ToStr();
  }
  return Value::Str(std::move(out));
}
Value FnFilter(Frame& f, Args& a) {
  if (!a[0].IsArray()) Raise(13);
  const String t = StrArg(f, a, 1);
  const bool include = Given(a, 2) ? Sc(f, a[2]).ToBool() : true;
  const bool text = TextCompare(f, a, 3);
  std::vector<Value> out;
  for (const Value& v : a[0].ArrayRef().Data) {
    const Value sv = Sc(f, v);
    if (sv.IsNull()) Raise(94);
    const String s = sv.ToStr();
    // Keeps an item when being found agrees with include. An empty t is found in each item, so
    // include then decides between keeping all of them and none.
    if ((Find(s, t, 0, text) != String::npos) == include) out.push_back(Value::Str(s));
  }
  return MakeArray(std::move(out));
}
Value FnAsc(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) Raise(94);
  const String s = a[0].ToStr();
  if (s.empty()) Raise(5);
  const Char c = s[0];
  if (c < 0x80) return Value::Integer(static_cast<int16_t>(c));
  // Codes above 255 do not fit the single-byte range and come back as 63, the code of the question
  // mark.
  return Value::Integer(static_cast<int16_t>(c <= 0xFF ? c : u'?'));
}
Value FnAscW(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) Raise(94);
  const String s = a[0].ToStr();
  if (s.empty()) Raise(5);
  // Code units from 0x8000 up turn negative in the 16-bit result: 0xFFFF gives -1. FnChrW takes
  // such values back.
  return Value::Integer(static_cast<int16_t>(s[0]));
}
Value FnChr(Frame& f, Args& a) {
  const int32_t n = LongArg(f, a, 0);
  if (n < 0 || n > 255) Raise(5);
  return Value::Str(String(1, static_cast<Char>(n)));
}
Value FnChrW(Frame& f, Args& a) {
  const int32_t n = LongArg(f, a, 0);
  // Accepts both the signed form that FnAscW returns and the unsigned one; the mask below makes -1
  // and 65535 the same code unit.
  if (n < -32768 || n > 65535) Raise(5);
  return Value::Str(String(1, static_cast<Char>(n & 0xFFFF)));
}
Value FnEscape(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const String s = a[0].ToStr();
  String out;
  char buf[8];
  for (Char c : s) {
    // The percent sign is not in the list, so it is written as %25, which lets FnUnescape tell it
    // from an escape.
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
        String(u"@*_+-./").find(c) != String::npos) {
      out += c;
    } else if (c < 256) {
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned>(c));
      out += FromAscii(buf);
    } else {
      // The longest output is six characters, as in %u20AC, plus the terminator, which fits buf.
      std::snprintf(buf, sizeof buf, "%%u%04X", static_cast<unsigned>(c));
      out += FromAscii(buf);
    }
  }
  return Value::Str(std::move(out));
}
// -1 marks a character that is not a hex digit; callers test for it before they combine digits.
int HexDigit(Char c) {
  return c >= u'0' && c <= u'9'   ? c - u'0'
         : c >= u'a' && c <= u'f' ? c - u'a' + 10
         : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                  : -1;
}
Value FnUnescape(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const String s = a[0].ToStr();
  String out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'%') {
      // A long escape needs six characters from i on, so i + 5 must still be a valid index.
      if (i + 5 < s.size() + 0 && (s[i + 1] == u'u' || s[i + 1] == u'U')) {
        int v = 0, k = 0;
        for (; k < 4; ++k) {
          const int d = HexDigit(s[i + 2 + static_cast<size_t>(k)]);
          if (d < 0) break;
          v = v * 16 + d;
        }
        // With a bad digit k stays below 4 and control falls to the last line of the loop, which
        // copies the percent sign as plain text.
        if (k == 4) {
          out += static_cast<Char>(v);
          // The loop's own ++i passes over the sixth character.
          i += 5;
          continue;
        }
      } else if (i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
        // Two digits make one character: %41 is 4 * 16 + 1 = 65, an "A".
        out += static_cast<Char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return Value::Str(std::move(out));
}

// Digits with grouping, as the numeric formatting functions write them (en-US).
String FormatFixed(double d, int digits, bool leading, bool group) {
  char buf[400];
  // The sign is dropped here; FormatNum adds a minus or parentheses afterwards.
  std::snprintf(buf, sizeof buf, "%.*f", digits, std::fabs(d));
  std::string s = buf;
  std::string intPart = s.substr(0, s.find('.'));
  std::string frac = s.find('.') == std::string::npos ? "" : s.substr(s.find('.'));
  // Without a leading digit 0.5 is written as ".5". With no decimals the "0" has to stay, or the
  // result would be empty.
  if (intPart == "0" && !leading && digits > 0) intPart.clear();
  if (group && intPart.size() > 3) {
    std::string g;
    int c = 0;
    // Builds the number from its right end, with a comma after each third digit. The i > 0 test
    // keeps a comma from the front: "123456" becomes "123,456", not ",123,456".
    for (size_t i = intPart.size(); i-- > 0;) {
      g.insert(g.begin(), intPart[i]);
      if (++c % 3 == 0 && i > 0) g.insert(g.begin(), ',');
    }
    intPart = g;
  }
  return FromAscii(intPart + frac);
}
// -2, the value of vbUseDefault, has the same effect as leaving the argument out; any other
// nonzero value means true.
bool TriState(Frame& f, const Args& a, size_t i, bool dflt) {
  if (!Given(a, i)) return dflt;
  const int32_t v = Sc(f, a[i]).ToLong();
  return v == -2 ? dflt : v != 0;
}
// kind selects the form: 0 plain, 1 currency, 2 percent. Null raises 13 instead of being returned.
Value FormatNum(Frame& f, Args& a, int kind) {
  if (AnyNull(f, a, {0})) Raise(13);
  double d = a[0].ToDouble();
  if (kind == 2) d *= 100;
  int digits = Given(a, 1) ? LongArg(f, a, 1) : 2;
  if (digits == -1) digits = 2;
  if (digits < -1 || digits > 255) Raise(5);
  // Negative amounts go into parentheses by default for currency only.
  const bool leading = TriState(f, a, 2, true), parens = TriState(f, a, 3, kind == 1), group = TriState(f, a, 4, true);
  const double p = std::pow(10.0, digits);
  const double r = RoundHalfEven(d * p) / p;
  String body = FormatFixed(r, digits, leading, group);
  if (kind == 1) body = u"$" + body;
  if (kind == 2) body += u"%";
  // The sign is read after rounding, so -0.001 with two digits is written as "0.00" without a
  // minus.
  const bool neg = r < 0;
  if (!neg) return Value::Str(body);
  // Example for currency: -1234.567 rounds to -1234.57, FormatFixed gives "1,234.57", and the
  // result is "($1,234.57)".
  return Value::Str(parens ? u"(" + body + u")" : u"-" + body);
}
Value FnFormatNumber(Frame& f, Args& a) { return FormatNum(f, a, 0); }
Value FnFormatCurrency(Frame& f, Args& a) { return FormatNum(f, a, 1); }
Value FnFormatPercent(Frame& f, Args& a) { return FormatNum(f, a, 2); }

// ---- dates ---------------------------------------------------------------------------------------------

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
// Starts with Sunday because WeekdayOf(d, 1) returns 1 for Sunday; the index is that number less
// 1.
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

double DateArg(Frame& f, const Args& a, size_t i) { return Sc(f, a[i]).ToDate(); }

// A date serial taken apart. H, N and S are the hour, minute and second.
struct Parts {
  int Y, M, D, H, N, S;
};
// In a serial below zero the fraction still counts forward from midnight, so the day is found by
// rounding toward zero: -1.25 is day -1 at 6:00, not day -2 at 18:00.
Parts Split(double d) {
  Parts p{};
  double day = d < 0 ? std::ceil(d) : std::floor(d);
  double frac = std::fabs(d - day);
  long secs = std::lround(frac * 86400.0);
  // A time within half a second of midnight rounds to 86400. Holding it at 23:59:59 avoids an hour
  // of 24 without changing the day.
  if (secs >= 86400) secs = 86399;
  DecodeDate(day, p.Y, p.M, p.D);
  p.H = static_cast<int>(secs / 3600);
  p.N = static_cast<int>(secs / 60 % 60);
  p.S = static_cast<int>(secs % 60);
  return p;
}
double TimePart(double d) {
  double day = d < 0 ? std::ceil(d) : std::floor(d);
  return std::fabs(d - day);
}
double Serial(int64_t y, int64_t m, int64_t d) {
  // Months and days outside their range carry into the next unit, as DateSerial allows.
  y += (m - 1) / 12;
  // m is zero-based from here on. Month 14 of 2023 becomes index 1 of 2024, February; month 0
  // gives -1, which the next lines turn into December of the year before.
  m = (m - 1) % 12;
  if (m < 0) {
    m += 12;
    --y;
  }
  TDateTime base;
  if (y < 100 || y > 9999 || !TryEncodeDate(static_cast<int>(y), static_cast<int>(m + 1), 1, base)) Raise(5);
  const double r = base + static_cast<double>(d - 1);
  // The day offset is added after the year check and can carry the date out of range, so the
  // serial is tested again.
  if (r < -657434.0 || r >= 2958466.0) Raise(5);
  return r;
}
// The inverse of Split's rule: day -2 with time 0.25 is -2.25.
double Combine(double day, double time) { return day < 0 ? day - time : day + time; }

Value FnNow(Frame&, Args&) {
  const double n = Now();
  // Rounds the time of day to whole seconds, so that the value carries no hidden fraction of a
  // second.
  return Value::Date(std::floor(n) + std::round((n - std::floor(n)) * 86400.0) / 86400.0);
}
Value FnDate(Frame&, Args&) { return Value::Date(std::floor(Now())); }
Value FnTime(Frame&, Args&) {
  const double n = Now();
  return Value::Date(std::round((n - std::floor(n)) * 86400.0) / 86400.0);
}
Value FnYear(Frame& f, Args& a) {
  // The condition is evaluated first, so DateArg already sees the scalar that AnyNull stored.
  return AnyNull(f, a, {0}) ? Value::Null() : Value::Integer(static_cast<int16_t>(Split(DateArg(f, a, 0)).Y));
}
Value FnMonth(Frame& f, Args& a) {
  return AnyNull(f, a, {0}) ? Value::Null() : Value::Integer(static_cast<int16_t>(Split(DateArg(f, a, 0)).M));
}
Value FnDay(Frame& f, Args& a) {
  return AnyNull(f, a, {0}) ? Value::Null() : Value::Integer(static_cast<int16_t>(Split(DateArg(f, a, 0)).D));
}
Value FnHour(Frame& f, Args& a) {
  return AnyNull(f, a, {0}) ? Value::Null() : Value::Integer(static_cast<int16_t>(Split(DateArg(f, a, 0)).H));
}
Value FnMinute(Frame& f, Args& a) {
  return AnyNull(f, a, {0}) ? Value::Null() : Value::Integer(static_cast<int16_t>(Split(DateArg(f, a, 0)).N));
}
Value FnSecond(Frame& f, Args& a) {
  return AnyNull(f, a, {0}) ? Value::Null() : Value::Integer(static_cast<int16_t>(Split(DateArg(f, a, 0)).S));
}
int WeekdayOf(double d, int first) {
  const int w = DayOfWeek(d < 0 ? std::ceil(d) : std::floor(d));  // 1 = Sunday
  // Renumbers the day so that first becomes 1; the + 7 keeps the remainder from going negative.
  // With Monday (2) as first, Tuesday (3) gives 2 and Sunday (1) gives 7.
  return (w - first + 7) % 7 + 1;
}
int FirstDay(Frame& f, const Args& a, size_t i) {
  int first = Given(a, i) ? LongArg(f, a, i) : 1;
  // 0, the value of vbUseSystemDayOfWeek, is taken as Sunday, as is a missing argument.
  if (first == 0) first = 1;
  if (first < 1 || first > 7) Raise(5);
  return first;
}
Value FnWeekday(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  return Value::Integer(static_cast<int16_t>(WeekdayOf(DateArg(f, a, 0), FirstDay(f, a, 1))));
}
Value FnWeekdayName(Frame& f, Args& a) {
  const int n = LongArg(f, a, 0);
  const bool abbrev = Given(a, 1) && Sc(f, a[1]).ToBool();
  const int first = FirstDay(f, a, 2);
  if (n < 1 || n > 7) Raise(5);
  // n counts from first, so the shift undoes WeekdayOf: n = 1 with first = 2 gives index 1,
  // Monday.
  std::string name = kDayNames[(n - 1 + first - 1) % 7];
  return Value::Str(FromAscii(abbrev ? name.substr(0, 3) : name));
}
Value FnMonthName(Frame& f, Args& a) {
  const int n = LongArg(f, a, 0);
  if (n < 1 || n > 12) Raise(5);
  std::string name = kMonthNames[n - 1];
  return Value::Str(FromAscii(Given(a, 1) && Sc(f, a[1]).ToBool() ? name.substr(0, 3) : name));
}
String Interval(Frame& f, const Args& a) {
  String s = StrArg(f, a, 0);
  for (Char& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<Char>(c + 32);
  return s;
}
Value FnDateAdd(Frame& f, Args& a) {
  if (AnyNull(f, a, {1, 2})) Raise(94);
  const String iv = Interval(f, a);
  // A fraction of the count is dropped toward zero: 1.9 adds 1 and -1.9 takes away 1.
  const double n = std::trunc(Sc(f, a[1]).ToDouble());
  const double d = DateArg(f, a, 2);
  double r;
  if (iv == u"yyyy" || iv == u"q" || iv == u"m") {
    const Parts p = Split(d);
    const int64_t months = static_cast<int64_t>(n) * (iv == u"yyyy" ? 12 : iv == u"q" ? 3 : 1);
    // Counts months from year 0 with January as 0, so adding months carries into the year by plain
    // division.
    int64_t total = p.Y * 12LL + (p.M - 1) + months;
    const int y = static_cast<int>(total / 12), m = static_cast<int>(total % 12) + 1;
    // Also catches a negative total, before its negative remainder could be used as a month.
    if (y < 100 || y > 9999) Raise(5);
    // The day is cut to the length of the new month: 31 January 2023 plus one month is 28 February
    // 2023.
    const int day = std::min(p.D, DaysInMonth(y, m));
    r = Combine(EncodeDate(y, m, day), TimePart(d));
  } else if (iv == u"y" || iv == u"d" || iv == u"w") {
    // "w" adds plain days, the same as "d" and "y".
    r = d + n;
  } else if (iv == u"ww") {
    r = d + n * 7;
  } else if (iv == u"h" || iv == u"n" || iv == u"s") {
    // The three units are brought to seconds so that one calculation carries into the day: noon
    // plus 13 hours is 43200 + 46800 = 90000 seconds, which is 1:00 on the next day.
    const double secs = n * (iv == u"h" ? 3600 : iv == u"n" ? 60 : 1);
    const double day = d < 0 ? std::ceil(d) : std::floor(d);
    const double abs = day * 86400.0 + (d < 0 ? -1 : 1) * std::round(TimePart(d) * 86400.0) + secs;
    const double nd = std::floor(abs / 86400.0);
    r = nd + (abs - nd * 86400.0) / 86400.0;
  } else {
    Raise(5);
  }
  if (r < -657434.0 || r >= 2958466.0) Raise(5);
  return Value::Date(r);
}
// Puts a serial on one continuous scale of seconds, on which later moments are larger even below
// zero: -1.25 gives -86400 + 21600 = -64800. DateDiff can therefore subtract and floor directly.
double AbsSeconds(double d) {
  const double day = d < 0 ? std::ceil(d) : std::floor(d);
  return day * 86400.0 + std::round(TimePart(d) * 86400.0);
}
Value FnDateDiff(Frame& f, Args& a) {
  if (AnyNull(f, a, {1, 2})) return Value::Null();
  const String iv = Interval(f, a);
  const double d1 = DateArg(f, a, 1), d2 = DateArg(f, a, 2);
  const Parts p1 = Split(d1), p2 = Split(d2);
  double r;
  const double s1 = AbsSeconds(d1), s2 = AbsSeconds(d2);
  // The differences count the boundaries crossed, not full periods: from 31 December to 1 January
  // is one year, and from 10:59 to 11:01 is one hour. "w" differs, as it counts full spans of
  // seven days.
  if (iv == u"yyyy")
    r = p2.Y - p1.Y;
  else if (iv == u"q")
    r = (p2.Y * 4 + (p2.M - 1) / 3) - (p1.Y * 4 + (p1.M - 1) / 3);
  else if (iv == u"m")
    r = (p2.Y * 12 + p2.M) - (p1.Y * 12 + p1.M);
  else if (iv == u"y" || iv == u"d")
    r = std::floor(s2 / 86400.0) - std::floor(s1 / 86400.0);
  else if (iv == u"w")
    r = std::trunc((std::floor(s2 / 86400.0) - std::floor(s1 / 86400.0)) / 7);
  else if (iv == u"ww") {
    const int first = FirstDay(f, a, 3);
    // Goes back to the first day of the week of d1. The distance between two such days is a
    // multiple of 7, so "ww" counts week starts: Saturday to the next day is 1 when weeks begin on
    // Sunday.
    const double a1 = std::floor(s1 / 86400.0) - (WeekdayOf(d1, first) - 1);
    const double a2 = std::floor(s2 / 86400.0) - (WeekdayOf(d2, first) - 1);
    r = (a2 - a1) / 7;
  } else if (iv == u"h")
    r = std::floor(s2 / 3600.0) - std::floor(s1 / 3600.0);
  else if (iv == u"n")
    r = std::floor(s2 / 60.0) - std::floor(s1 / 60.0);
  else if (iv == u"s")
    r = s2 - s1;
  else
    Raise(5);
  // Differences too large for a Long, which seconds can reach, are returned as a Double.
  if (std::fabs(r) <= 2147483647.0) return Value::Long(static_cast<int32_t>(r));
  return Value::Double(r);
}
Value FnDatePart(Frame& f, Args& a) {
  if (AnyNull(f, a, {1})) return Value::Null();
  const String iv = Interval(f, a);
  const double d = DateArg(f, a, 1);
  const Parts p = Split(d);
  int r;
  if (iv == u"yyyy")
    r = p.Y;
  else if (iv == u"q")
    r = (p.M - 1) / 3 + 1;
  else if (iv == u"m")
    r = p.M;
  else if (iv == u"y")
    r = static_cast<int>(std::floor(d) - EncodeDate(p.Y, 1, 1)) + 1;
  else if (iv == u"d")
    r = p.D;
  else if (iv == u"w")
    r = WeekdayOf(d, FirstDay(f, a, 2));
  else if (iv == u"ww") {
    const int first = FirstDay(f, a, 2);
    const double jan1 = EncodeDate(p.Y, 1, 1);
    // Week 1 is the week that contains 1 January, so counting starts at that week's first day. In
    // 2024, with weeks from Sunday, that is 31 December, and 7 January falls in week 2.
    const double start = jan1 - (WeekdayOf(jan1, first) - 1);
    r = static_cast<int>((std::floor(d) - start) / 7) + 1;
  } else if (iv == u"h")
    r = p.H;
  else if (iv == u"n")
    r = p.N;
  else if (iv == u"s")
    r = p.S;
  else
    Raise(5);
  return Value::Integer(static_cast<int16_t>(r));
}
Value FnDateSerial(Frame& f, Args& a) {
  if (AnyNull(f, a, {0, 1, 2})) Raise(94);
  int64_t y = a[0].ToLong();
  // Two-digit years are placed in a century: 0 to 29 become 2000 to 2029, and 30 to 99 become 1930
  // to 1999.
  if (y >= 0 && y < 30)
    y += 2000;
  else if (y >= 30 && y < 100)
    y += 1900;
  return Value::Date(Serial(y, a[1].ToLong(), a[2].ToLong()));
}
Value FnTimeSerial(Frame& f, Args& a) {
  if (AnyNull(f, a, {0, 1, 2})) Raise(94);
  // The double factors keep large arguments from overflowing integer arithmetic.
  const double secs = a[0].ToLong() * 3600.0 + a[1].ToLong() * 60.0 + a[2].ToLong();
  const double days = secs / 86400.0;
  if (days >= 0) return Value::Date(days);
  // Before midnight: the day before, with the time of day measured forward.
  const double day = std::floor(days);
  // For -6 hours days is -0.25 and day is -1, so the result is -1.75, which Split reads as day -1
  // at 18:00.
  return Value::Date(day == 0 ? days : day - (days - day));
}
Value FnDateValue(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const double d = a[0].ToDate();
  // Rounding toward zero removes the time on both sides of day zero, by the same rule as Split.
  return Value::Date(d < 0 ? std::ceil(d) : std::floor(d));
}
Value FnTimeValue(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  return Value::Date(TimePart(a[0].ToDate()));
}
Value FnTimer(Frame&, Args&) {
  const double n = Now();
  return Value::Single(static_cast<float>((n - std::floor(n)) * 86400.0));
}
Value FnIsDate(Frame& f, Args& a) {
  const Value v = Sc(f, a[0]);
  // A date value is accepted at once and a text only if it parses; a plain number is not a date
  // here, although other functions convert it.
  if (v.Type() == vtDate) return Value::Bool(true);
  if (!v.IsString()) return Value::Bool(false);
  double d;
  return Value::Bool(ParseDate(v.StrRef(), d));
}
Value FnFormatDateTime(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) Raise(13);
  const double d = a[0].ToDate();
  const int fmt = LongArg(f, a, 1, 0);
  const Parts p = Split(d);
  char buf[96];
  switch (fmt) {
    case 0: return Value::Str(DateToText(d));
    case 1:
      std::snprintf(buf, sizeof buf, "%s, %s %d, %d", kDayNames[WeekdayOf(d, 1) - 1], kMonthNames[p.M - 1], p.D, p.Y);
      return Value::Str(FromAscii(buf));
    case 2: std::snprintf(buf, sizeof buf, "%d/%d/%d", p.M, p.D, p.Y); return Value::Str(FromAscii(buf));
    case 3:
      // Hours 0 and 12 are both written as 12: 0:05:09 becomes "12:05:09 AM".
      std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", p.H % 12 == 0 ? 12 : p.H % 12, p.N, p.S,
                    p.H < 12 ? "AM" : "PM");
      return Value::Str(FromAscii(buf));
    case 4: std::snprintf(buf, sizeof buf, "%02d:%02d", p.H, p.N); return Value::Str(FromAscii(buf));
    default: Raise(5);
  }
}

}  // namespace ql::vbs::builtins
