// Text and number routines of the run-time library.
#include "platform/rtl/SysUtils.h"

#include <locale.h>
#include <sys/mman.h>
#include <wctype.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/Exception.h"

namespace ql {

// Only whole 2 MiB blocks inside the buffer are advised: the start is rounded up and the end down,
// so neighbouring memory is left out. A 4 MiB buffer at 3 MiB ends at 7 MiB, which leaves the
// block from 4 to 6 MiB. A buffer holding no whole block is skipped.
void AdviseHugePages(void* data, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

namespace {

// Created once, thread-safely, and kept for the life of the process. Only the character class
// category is set, and the process locale is not touched.
locale_t Utf8Locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

// Maps one unit to one unit, so the length never changes.
template <class F>
String MapUnits(StringView s, F f) {
  String out(s);
  for (auto& c : out) c = f(c);
  return out;
}

template <class F>
int CompareMapped(StringView a, StringView b, F f) {
  // The first differing unit decides, by its mapped value; if there is none, the shorter text
  // comes first. Under upper-casing "a_" follows "ab", since '_' (0x5F) is above 'B' (0x42).
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const Char x = f(a[i]), y = f(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

Char Identity(Char c) { return c; }

// Counts every control character as blank, tabs and line ends included, but not the no-break space
// (U+00A0).
bool IsBlank(Char c) { return c <= u' '; }

// Parses an integer the way the platform does; false on any stray character or overflow.
bool ParseInt(StringView s, int64_t minV, uint64_t maxPos, int64_t& value) {
  // Leading blanks are skipped, while a trailing one fails as a stray character in the digit loop.
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
    neg = s[i] == u'-';
    ++i;
  }
  unsigned base = 10;
  if (i < s.size() && s[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  } else if (i < s.size() && (s[i] == u'x' || s[i] == u'X')) {
    base = 16;
    ++i;
  }
  // Rejects empty or blank text, a lone sign and a prefix without digits, such as "0x".
  if (i >= s.size()) return false;
  uint64_t acc = 0;
  // The largest magnitude allowed. The lower bound is raised by one before it is negated, because
  // negating INT64_MIN itself would overflow; INT32_MIN gives 2147483647 + 1.
  const uint64_t limit = neg ? static_cast<uint64_t>(-(minV + 1)) + 1 : maxPos;
  for (; i < s.size(); ++i) {
    const Char c = s[i];
    unsigned d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    // Tests by division, before multiplying, so the accumulator cannot overflow. With the limit
    // 2147483647 and 214748364 read so far, a further 7 passes, but 8 fails, as (2147483647 - 8) /
    // 10 is 214748363.
    if (acc > (limit - d) / base) {
      // Hex literals may fill the unsigned range, as the platform allows ($FFFFFFFF = -1).
      if (base == 16 && !neg && acc <= ((maxPos * 2 + 1) - d) / 16) {
        acc = acc * 16 + d;
        continue;
      }
      return false;
    }
    acc = acc * base + d;
  }
  // The negative branch takes one off before negating and one after, so a magnitude of 2^63 is
  // never held as a positive int64_t. For the hex wrap, $FFFFFFFF less 2^32 gives -1 in 32 bits;
  // in 64 bits the subtrahend itself wraps to 0 and the cast alone sets the sign.
  if (neg)
    value = acc == 0 ? 0 : -static_cast<int64_t>(acc - 1) - 1;
  else if (acc > maxPos)
    value = static_cast<int64_t>(acc - (maxPos * 2 + 2));  // hex wrap
  else
    value = static_cast<int64_t>(acc);
  return true;
}

}  // namespace

Char UpCaseChar(Char c) { return AsciiUpper(c); }
Char LoCaseChar(Char c) { return AsciiLower(c); }

Char AnsiUpCaseChar(Char c) {
  if (c < 0x80) return UpCaseChar(c);
  // Half of a surrogate pair is no character by itself, so characters beyond U+FFFF keep their
  // case.
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return c;
  const wint_t r = towupper_l(c, Utf8Locale());
  // A result that does not fit one unit is dropped in favour of the original character.
  return r <= 0xFFFF ? static_cast<Char>(r) : c;
}

Char AnsiLoCaseChar(Char c) {
  if (c < 0x80) return LoCaseChar(c);
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return c;
  const wint_t r = towlower_l(c, Utf8Locale());
  return r <= 0xFFFF ? static_cast<Char>(r) : c;
}

String UpperCase(StringView s) { return AsciiUpper(s); }
String LowerCase(StringView s) { return AsciiLower(s); }
String AnsiUpperCase(StringView s) { return MapUnits(s, AnsiUpCaseChar); }
String AnsiLowerCase(StringView s) { return MapUnits(s, AnsiLoCaseChar); }

int CompareStr(StringView a, StringView b) { return CompareMapped(a, b, Identity); }
int CompareText(StringView a, StringView b) { return CompareMapped(a, b, UpCaseChar); }
int AnsiCompareStr(StringView a, StringView b) { return CompareMapped(a, b, Identity); }
int AnsiCompareText(StringView a, StringView b) { return CompareMapped(a, b, AnsiUpCaseChar); }
bool SameStr(StringView a, StringView b) { return a == b; }
// Case mapping keeps the length, so texts of different sizes cannot match and are not scanned.
bool SameText(StringView a, StringView b) { return a.size() == b.size() && CompareText(a, b) == 0; }
bool AnsiSameText(StringView a, StringView b) { return a.size() == b.size() && AnsiCompareText(a, b) == 0; }
bool AnsiSameStr(StringView a, StringView b) { return a == b; }

bool StartsStr(StringView prefix, StringView s) { return s.substr(0, prefix.size()) == prefix; }
bool EndsStr(StringView suffix, StringView s) {
  // The size is tested first because the subtraction would wrap around for a shorter text.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool StartsText(StringView prefix, StringView s) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}
bool EndsText(StringView suffix, StringView s) {
  return s.size() >= suffix.size() && SameText(s.substr(s.size() - suffix.size()), suffix);
}
bool ContainsStr(StringView s, StringView sub) { return s.find(sub) != StringView::npos; }
// Builds two upper-cased copies on every call. An empty `sub` is found in any text, whereas Pos
// answers 0 for it.
bool ContainsText(StringView s, StringView sub) { return UpperCase(s).find(UpperCase(sub)) != String::npos; }

// The trimmed views point into the caller's text and must not outlive it; Trim and its siblings
// return copies. An all-blank text gives an empty view.
StringView TrimLeftView(StringView s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}
StringView TrimRightView(StringView s) {
  size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}
StringView TrimView(StringView s) { return TrimRightView(TrimLeftView(s)); }
String Trim(StringView s) { return String(TrimView(s)); }
String TrimLeft(StringView s) { return String(TrimLeftView(s)); }
String TrimRight(StringView s) { return String(TrimRightView(s)); }

// Positions count from 1, and 0 means not found, also for an empty `sub` or an offset outside the
// text. Looking for "b" in "abcb" from offset 3 gives 4.
size_t Pos(StringView sub, StringView s, size_t offset) {
  if (sub.empty() || offset < 1 || offset > s.size()) return 0;
  const size_t p = s.find(sub, offset - 1);
  return p == StringView::npos ? 0 : p + 1;
}

String Copy(StringView s, std::ptrdiff_t index, std::ptrdiff_t count) {
  // An index below 1 moves to the start without shortening the count: index -1 and count 3 on
  // "hello" give "hel". A count past the end is cut by substr.
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<size_t>(index) > s.size()) return String();
  return String(s.substr(index - 1, static_cast<size_t>(count)));
}

String IntToStr(int64_t value) { return FromAscii(std::to_string(value)); }
String UIntToStr(uint64_t value) { return FromAscii(std::to_string(value)); }

String IntToHex(uint64_t value, int digits) {
  char buf[32];
  // `digits` is a minimum width: 255 with 4 gives "00FF", and longer values are not cut. A
  // negative width would mean left alignment to printf, so it becomes 0.
  std::snprintf(buf, sizeof buf, "%0*llX", digits < 0 ? 0 : digits, static_cast<unsigned long long>(value));
  return FromAscii(buf);
}

bool TryStrToInt(StringView s, int32_t& value) {
  int64_t v;
  if (!ParseInt(s, INT32_MIN, INT32_MAX, v)) return false;
  // The cast loses nothing: the limits passed to ParseInt keep the result, wrapped hex included,
  // within 32 bits. On failure `value` is left alone.
  value = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(StringView s, int64_t& value) { return ParseInt(s, INT64_MIN, INT64_MAX, value); }

int32_t StrToInt(StringView s) {
  int32_t v;
  if (!TryStrToInt(s, v)) throw EConvertError(u"'" + String(s) + u"' is not a valid integer value");
  return v;
}

int64_t StrToInt64(StringView s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) throw EConvertError(u"'" + String(s) + u"' is not a valid integer value");
  return v;
}

int32_t StrToIntDef(StringView s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64Def(StringView s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

bool TryStrToFloat(StringView s, double& value) {
  const String t = Trim(s);
  if (t.empty()) return false;
  std::string a;
  a.reserve(t.size());
  for (Char c : t) {
    // Only what a decimal number may hold; this also keeps strtod's locale out of it.
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) return false;
    a.push_back(static_cast<char>(c));
  }
  // Only the decimal point matters here, and the "C" locale fixes it as '.' whatever the process
  // uses.
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  char* end = nullptr;
  errno = 0;
  const double v = strtod_l(a.c_str(), &end, c);
  freelocale(c);
  // The end test refuses leftovers the character filter lets through, such as "1e" or "1-2".
  // Overflow like "1e999" is refused, but a number too small for a double is accepted as the tiny
  // value or zero that strtod gives.
  if (end != a.c_str() + a.size() || (errno == ERANGE && std::isinf(v))) return false;
  value = v;
  return true;
}

double StrToFloat(StringView s) {
  double v;
  if (!TryStrToFloat(s, v)) throw EConvertError(u"'" + String(s) + u"' is not a valid floating point value");
  return v;
}

double StrToFloatDef(StringView s, double def) {
  double v;
  return TryStrToFloat(s, v) ? v : def;
}

String FloatToStr(double value) {
  // These names do not read back: TryStrToFloat refuses their letters.
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  char buf[64];
  // Keeps 15 significant digits, so 0.1 + 0.2 gives "0.3". Exponent form starts at 1E+15 for large
  // numbers.
  std::snprintf(buf, sizeof buf, "%.15G", value);
  String s = FromAscii(buf);
  // The platform writes exponents as E+NN / E-NN without padding beyond two digits.
  const size_t e = s.find(u'E');
  if (e != String::npos) {
    String mant = s.substr(0, e);
    String exp = s.substr(e + 1);
    const Char sign = exp[0];
    exp = exp.substr(1);
    while (exp.size() > 2 && exp[0] == u'0') exp.erase(exp.begin());
    s = mant + u"E" + sign + exp;
  }
  return s;
}

bool TryStrToBool(StringView s, bool& value) {
  // The words must match whole, without blanks around them, but numbers are trimmed by
  // TryStrToFloat: " True" fails and " 0 " is false.
  if (SameText(s, u"True")) {
    value = true;
    return true;
  }
  if (SameText(s, u"False")) {
    value = false;
    return true;
  }
  double d;
  if (TryStrToFloat(s, d)) {
    value = d != 0;
    return true;
  }
  return false;
}

bool StrToBool(StringView s) {
  bool v;
  if (!TryStrToBool(s, v)) throw EConvertError(u"'" + String(s) + u"' is not a valid boolean value");
  return v;
}

bool StrToBoolDef(StringView s, bool def) {
  bool v;
  return TryStrToBool(s, v) ? v : def;
}

String BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return value ? u"True" : u"False";
  // Both forms read back through TryStrToBool, where any nonzero number is true.
  return value ? u"-1" : u"0";
}

String QuotedStr(StringView s, Char quote) { return AnsiQuotedStr(s, quote); }

String AnsiQuotedStr(StringView s, Char quote) {
  String out;
  out.reserve(s.size() + 2);
  out.push_back(quote);
  for (Char c : s) {
    out.push_back(c);
    // Doubling inner quotes lets the reader tell them from the closing one: it's becomes 'it''s'.
    if (c == quote) out.push_back(quote);
  }
  out.push_back(quote);
  return out;
}

String AnsiExtractQuotedStr(StringView s, size_t& pos, Char quote) {
  String out;
  // Without an opening quote `pos` stays put, which sets this case apart from an empty quoted
  // text, where it moves by 2.
  if (pos >= s.size() || s[pos] != quote) return out;
  ++pos;
  while (pos < s.size()) {
    if (s[pos] == quote) {
      // A doubled quote stands for one literal quote and does not end the run.
      if (pos + 1 < s.size() && s[pos + 1] == quote) {
        out.push_back(quote);
        pos += 2;
        continue;
      }
      ++pos;
      return out;
    }
    out.push_back(s[pos++]);
  }
  // The text ended before a closing quote: what was gathered is returned, with `pos` at the end of
  // the text.
  return out;
}

String AnsiDequotedStr(StringView s, Char quote) {
  if (s.size() < 2 || s.front() != quote) return String(s);
  // The extraction reports through `pos` where the run ended. For 'a'b' it stops at 3 of 5 units,
  // so the text is returned unchanged.
  size_t pos = 0;
  String out = AnsiExtractQuotedStr(s, pos, quote);
  // Not a single quoted run from end to end: leave it as it was.
  if (pos != s.size() || s.back() != quote) return String(s);
  return out;
}

String StringOfChar(Char c, size_t count) { return String(count, c); }

}  // namespace ql
