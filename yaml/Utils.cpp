// Character classes, space strings, JSON escaping, ISO 8601 and the library's number format.
#include "yaml/Utils.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/Exception.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "yaml/StreamWriter.h"

namespace ql::yaml {

// Classifies characters through a table computed at compile time, escapes text for JSON, and
// converts numbers and ISO 8601 dates to and from text. Both public date readers go through
// ParseIso, which does its zone arithmetic on a linear day count, because a TDateTime before day 0
// counts its time of day away from zero. The Try functions report bad input by returning false,
// while their throwing counterparts and the date readers raise an exception.
const TYAMLFormatSettings YAMLFormatSettings{};

namespace {

// There is an entry for each 16-bit code unit, so a lookup needs no range check. Bits are combined
// because classes overlap: '7' is a digit, a hex digit, alphanumeric, an identifier character and
// octal. Units outside ASCII keep 0.
constexpr std::array<uint16_t, 65536> MakeClassTable() {
  std::array<uint16_t, 65536> t{};
  using H = TCharClassHelper;
  t[u' '] |= H::kWhitespace;
  t[u'\t'] |= H::kWhitespace;
  t[10] |= H::kLineBreak;
  t[13] |= H::kLineBreak;
  for (int c = '0'; c <= '9'; ++c) t[c] |= H::kDigit | H::kHexDigit | H::kAlphaNumeric | H::kIdentifier;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= H::kAlpha | H::kAlphaNumeric | H::kIdentifier;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= H::kAlpha | H::kAlphaNumeric | H::kIdentifier;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= H::kHexDigit;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= H::kHexDigit;
  for (int c = '0'; c <= '7'; ++c) t[c] |= H::kOctal;
  t[u'0'] |= H::kBinary;
  t[u'1'] |= H::kBinary;
  t[u'_'] |= H::kIdentifier;
  t[u'-'] |= H::kIdentifier;
  return t;
}

constexpr std::array<uint16_t, 65536> kClassTable = MakeClassTable();

void AppendHex4(String& out, unsigned v) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  out += u"\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 15]);
}

// The escaped form of one code unit, or none when it stays as it is.
bool EscapeUnit(Char c, String& out) {
  switch (c) {
    case 8: out += u"\\b"; return true;
    case 9: out += u"\\t"; return true;
    case 10: out += u"\\n"; return true;
    case 12: out += u"\\f"; return true;
    case 13: out += u"\\r"; return true;
    case u'"': out += u"\\\""; return true;
    case u'\\': out += u"\\\\"; return true;
    default: break;
  }
  if (c < 32 || (c >= 0xD800 && c <= 0xDFFF)) {
    AppendHex4(out, c);
    return true;
  }
  return false;
}

// Linear days: the time of day always counts forward, also before 1899-12-30.
double ToLinear(TDateTime v) {
  // For example, -1.25 is day -1 at 06:00: the day is -1, the time 0.25, and the linear value
  // -0.75.
  const double day = std::trunc(v);
  return v >= 0 ? v : day + std::fabs(v - day);
}

// Undoes ToLinear: -0.75 has the floor -1 and the time 0.25, which gives -1.25 again.
TDateTime FromLinear(double linear) {
  const double day = std::floor(linear);
  const double time = linear - day;
  return day >= 0 ? day + time : day - time;
}

// Bad text is not reported here. In ParseIso an unreadable year becomes 0, which the range check
// refuses, while an unreadable month or day becomes 1.
int ReadInt(StringView s, int fallback) {
  int32_t v;
  if (s.empty() || !TryStrToInt(s, v)) return fallback;
  return v;
}

String FormatIso(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", y, mo, d, h, mi, s);
  String out = FromAscii(buf);
  if (ms != 0) {
    std::snprintf(buf, sizeof buf, ".%.3d", ms);
    out += FromAscii(buf);
  }
  return out;
}

TDateTime ParseIso(StringView input, bool toUtc) {
  if (input.empty()) return 0;
  String t = Trim(input);
  bool hasZone = false;
  int offset = 0;  // minutes east of UTC
  // Looks for the zone from the end. A hyphen counts as a sign only from index 10 on, which spares
  // the date's own hyphens at 4 and 7.
  for (size_t i = t.size(); i-- > 0;) {
    const Char c = t[i];
    if (c == u'Z' || c == u'+' || (c == u'-' && i + 1 > 10)) {
      hasZone = true;
      if (c != u'Z') {
        const StringView rest = StringView(t).substr(i + 1);
        int hours = 0, minutes = 0;
        const size_t colon = rest.find(u':');
        if (colon != StringView::npos) {
          hours = ReadInt(rest.substr(0, colon), 0);
          minutes = ReadInt(rest.substr(colon + 1, 2), 0);
        } else {
          hours = ReadInt(rest.substr(0, 2), 0);
          minutes = rest.size() > 2 ? ReadInt(rest.substr(2, 2), 0) : 0;
        }
        // The sign applies to the whole sum: "-03:30" gives -(3 * 60 + 30) = -210.
        offset = (hours * 60 + minutes) * (c == u'-' ? -1 : 1);
      }
      t.resize(i);
      break;
    }
  }
  // Without a separator the whole text is the date and the time stays at midnight.
  size_t sep = t.find_first_of(u"Tt");
  if (sep == String::npos) sep = t.find(u' ');
  const StringView all(t);
  const StringView datePart = all.substr(0, sep);
  StringView timePart = sep == String::npos ? StringView() : all.substr(sep + 1);

  int year, month, day;
  if (datePart.find(u'-') == StringView::npos) {
    if (datePart.size() != 8) throw Exception(u"Invalid ISO 8601 date format: " + String(input));
    year = ReadInt(datePart.substr(0, 4), 0);
    month = ReadInt(datePart.substr(4, 2), 1);
    day = ReadInt(datePart.substr(6, 2), 1);
  } else {
    year = ReadInt(datePart.substr(0, 4), 0);
    // Month and day may be missing, so "2024-05" means 1 May 2024.
    month = datePart.size() > 5 ? ReadInt(datePart.substr(5, 2), 1) : 1;
    day = datePart.size() > 8 ? ReadInt(datePart.substr(8, 2), 1) : 1;
  }
  int hour = 0, minute = 0, second = 0, msec = 0;
  size_t frac = timePart.find(u'.');
  if (frac == StringView::npos) frac = timePart.find(u',');
  if (frac != StringView::npos) {
    const StringView digits = timePart.substr(frac + 1);
    // The first digit is worth 100 ms: ".5" gives 500. Digits after the third are dropped without
    // rounding, so ".1239" gives 123.
    int scale = 100;
    for (size_t i = 0; i < digits.size() && i < 3 && digits[i] >= u'0' && digits[i] <= u'9'; ++i, scale /= 10)
      msec += (digits[i] - u'0') * scale;
    timePart = timePart.substr(0, frac);
  }
  const bool colons = timePart.find(u':') != StringView::npos;
  // The distance between fields: "10:20:30" is read at 0, 3 and 6, "102030" at 0, 2 and 4. A
  // minute or second counts only if both its digits are there.
  const size_t step = colons ? 3 : 2;
  if (!timePart.empty()) hour = ReadInt(timePart.substr(0, 2), 0);
  if (timePart.size() > step + 1) minute = ReadInt(timePart.substr(step, 2), 0);
  if (timePart.size() > 2 * step + 1) second = ReadInt(timePart.substr(2 * step, 2), 0);
  // A coarse check that knows nothing of month lengths; 31 April passes and is left to EncodeDate.
  if (year <= 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    throw Exception(u"Invalid date/time values in ISO 8601 string: " + String(input));
  TDateTime value;
  try {
    value = EncodeDate(year, month, day);
    // Added on the linear scale, since adding 0.25 to day -1 directly would give -0.75, which is
    // 18:00 on day 0.
    if (hour || minute || second || msec) value = FromLinear(ToLinear(value) + EncodeTime(hour, minute, second, msec));
  } catch (const Exception& e) {
    throw Exception(u"Error creating datetime from ISO 8601 string \"" + String(input) + u"\": " + e.Message());
  }
  constexpr double kMinute = 1.0 / 1440.0;
  if (hasZone) {
    // An offset east of UTC is taken off: 10:00+02:00 is 08:00 UTC.
    value = FromLinear(ToLinear(value) - offset * kMinute);
    if (!toUtc) value = FromLinear(ToLinear(value) + TYAMLDateUtils::LocalOffsetMinutesAtUTC(value) * kMinute);
  } else if (toUtc) {
    // Text without a zone counts as local time, so it is shifted only when UTC is wanted.
    value = FromLinear(ToLinear(value) - TYAMLDateUtils::LocalOffsetMinutesAtLocal(value) * kMinute);
  }
  return value;
}

}  // namespace

const uint16_t* const TCharClassHelper::kTable = kClassTable.data();

// Wider than the table's alpha class, which marks ASCII letters only.
bool TYAMLCharUtils::IsAlpha(Char c) {
  if (c < 128) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  // The two exceptions are the multiplication and division signs, which sit among the Latin-1
  // letters.
  if (c < 0x100) return c >= 0xC0 && c != 0xD7 && c != 0xF7;
  // Outside Latin-1: everything but punctuation, symbols, surrogates and private use.
  return !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xD800 && c <= 0xF8FF) &&
         !(c >= 0xFE30 && c <= 0xFE4F) && !(c >= 0xFF00 && c <= 0xFF20) && c != 0xFEFF && c < 0xFFF0;
}

bool TYAMLCharUtils::IsAlphaNumeric(Char c) { return IsAlpha(c) || IsDigit(c) || c == u'_'; }

// Up to 32 spaces come from a shared table that does not change. A wider result refers to a string
// of the calling thread that its next wide call overwrites, so copy it if it must last.
const String& TYAMLCharUtils::SpaceStr(int n) {
  static const std::array<String, 33> kSpaces = [] {
    std::array<String, 33> a;
    for (size_t i = 0; i < a.size(); ++i) a[i] = String(i, u' ');
    return a;
  }();
  if (n < 1) return kSpaces[0];
  if (n <= 32) return kSpaces[n];
  thread_local String wide;
  wide.assign(static_cast<size_t>(n), u' ');
  return wide;
}

String TYAMLCharUtils::StringOfChar(Char c, int n) { return n > 0 ? String(static_cast<size_t>(n), c) : String(); }

String TYAMLCharUtils::EscapeStringForJSON(StringView text) {
  String out;
  EscapeStringForJSON(text, out);
  return out;
}

// Copies unescaped stretches whole; run marks where the pending one starts. The text must not be a
// view into builder, whose memory may move.
void TYAMLCharUtils::EscapeStringForJSON(StringView text, String& builder) {
  builder.reserve(builder.size() + text.size());
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const Char c = text[i];
    // Must let through every unit that EscapeUnit leaves alone: its result is not looked at, so
    // such a unit would be lost.
    if (c >= 32 && c != u'"' && c != u'\\' && (c < 0xD800 || c > 0xDFFF)) continue;
    builder.append(text.substr(run, i - run));
    EscapeUnit(c, builder);
    run = i + 1;
  }
  builder.append(text.substr(run));
}

void TYAMLCharUtils::EscapeStringForJSONToWriter(StringView text, TYAMLWriter& writer) {
  String piece;
  EscapeStringForJSON(text, piece);
  writer.Write(piece);
}

int TYAMLDateUtils::LocalOffsetMinutesAtLocal(TDateTime local) { return LocalUtcOffsetSeconds(local) / 60; }

// Uses the offset in force at that very instant, so summer time is respected. A failed conversion
// counts as offset 0.
int TYAMLDateUtils::LocalOffsetMinutesAtUTC(TDateTime utc) {
  const time_t t = static_cast<time_t>(DateTimeToUnix(utc));
  struct tm lt;
  if (!localtime_r(&t, &lt)) return 0;
  return static_cast<int>(lt.tm_gmtoff / 60);
}

TDateTime TYAMLDateUtils::ISO8601StrToLocalDateTime(StringView text) { return ParseIso(text, false); }
TDateTime TYAMLDateUtils::ISO8601StrToUTCDateTime(StringView text) { return ParseIso(text, true); }

String TYAMLDateUtils::UTCDateToISO8601Str(TDateTime value) {
  // The value 0 stands for no date, and ParseIso turns empty text back into 0.
  if (value == 0) return {};
  return FormatIso(value) + u"Z";
}

String TYAMLDateUtils::LocalDateToISO8601Str(TDateTime value) {
  if (value == 0) return {};
  String out = FormatIso(value);
  const int offset = LocalOffsetMinutesAtLocal(value);
  if (offset != 0) {
    char buf[16];
    // The sign is written separately; -210 gives 3 and 30, hence "-03:30".
    const int a = std::abs(offset);
    std::snprintf(buf, sizeof buf, "%c%.2d:%.2d", offset < 0 ? '-' : '+', a / 60, a % 60);
    out += FromAscii(buf);
  }
  return out;
}

// Keeps up to 15 significant digits and strips the exponent of its plus sign and leading zeros:
// "1E+20" becomes "1E20" and "1E-07" becomes "1E-7".
String YAMLFloatToStr(double value) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", value);
  String s = FromAscii(buf);
  const size_t e = s.find(u'E');
  if (e == String::npos) return s;
  String exp = s.substr(e + 1);
  const bool negative = !exp.empty() && exp[0] == u'-';
  if (!exp.empty() && (exp[0] == u'-' || exp[0] == u'+')) exp.erase(0, 1);
  while (exp.size() > 1 && exp[0] == u'0') exp.erase(0, 1);
  return s.substr(0, e) + u"E" + (negative ? u"-" : u"") + exp;
}

bool YAMLTryStrToInt64(StringView text, int64_t& value) {
  StringView t = text;
  bool negative = false;
  if (!t.empty() && (t[0] == u'-' || t[0] == u'+')) {
    negative = t[0] == u'-';
    t.remove_prefix(1);
  }
  if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
    uint64_t v = 0;
    StringView digits = t.substr(2);
    // Sixteen hex digits fill all 64 bits, and leading zeros count too. The top bit becomes the
    // sign, so sixteen F digits give -1.
    if (digits.size() > 16) return false;
    for (Char c : digits) {
      const int d = HexDigitValue(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
    }
    value = static_cast<int64_t>(negative ? 0 - v : v);
    return true;
  }
  return TryStrToInt64(text, value);
}

int64_t YAMLStrToInt64(StringView text) {
  int64_t v;
  if (!YAMLTryStrToInt64(text, v)) throw EConvertError(u"'" + String(text) + u"' is not a valid integer value");
  return v;
}

bool YAMLTryStrToUInt64(StringView text, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (Char c : text) {
    if (c < u'0' || c > u'9') return false;
    const uint64_t d = c - u'0';
    // Tested before multiplying, as the product could wrap. With v at 1844674407370955161 a final
    // 5 just fits, while a 6 lowers the limit to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  // Assigned only on success, so a failed call leaves the caller's value alone.
  value = v;
  return true;
}

bool YAMLTryStrToFloat(StringView text, double& value) { return TryStrToFloat(text, value); }

double YAMLStrToFloat(StringView text) {
  double v;
  if (!TryStrToFloat(text, v)) throw EConvertError(u"'" + String(text) + u"' is not a valid floating point value");
  return v;
}

// Strips control characters as well as spaces. The result is a view into text and is valid only as
// long as that is.
StringView YAMLTrim(StringView text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] <= 32) ++b;
  while (e > b && text[e - 1] <= 32) --e;
  return text.substr(b, e - b);
}

}  // namespace ql::yaml
