// The runtime's built-in functions, constants and the Err object.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/activescript/vbscript/Interpreter.h"
#include "platform/com/AutoObject.h"
#include "platform/rtl/DateUtils.h"

namespace ql::vbs {

namespace {

using Args = std::vector<Value>;

bool Given(const Args& a, size_t i) {
  return i < a.size() && !(a[i].Type() == vtError && a[i].RawInt() == DISP_E_PARAMNOTFOUND);
}
Value Sc(Frame& f, const Value& v) { return v.IsObject() ? f.E.DefaultValue(v) : v; }
String StrArg(Frame& f, const Args& a, size_t i) { return Sc(f, a[i]).ToStr(); }
int32_t LongArg(Frame& f, const Args& a, size_t i, int32_t dflt = 0) {
  return Given(a, i) ? Sc(f, a[i]).ToLong() : dflt;
}
bool AnyNull(Frame& f, Args& a, std::initializer_list<size_t> idx) {
  for (size_t i : idx)
    if (i < a.size()) {
      a[i] = Sc(f, a[i]);
      if (a[i].IsNull()) return true;
    }
  return false;
}

Value MakeArray(std::vector<Value> items) {
  auto arr = std::make_shared<Array>();
  arr->Upper = {static_cast<int32_t>(items.size()) - 1};
  arr->Data = std::move(items);
  return Value::FromArray(std::move(arr));
}

Char Up(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }

size_t Find(const String& s, const String& t, size_t from, bool text) {
  if (!text) return s.find(t, from);
  if (t.empty()) return from <= s.size() ? from : String::npos;
  for (size_t i = from; i + t.size() <= s.size(); ++i) {
    size_t k = 0;
    while (k < t.size() && Up(s[i + k]) == Up(t[k])) ++k;
    if (k == t.size()) return i;
  }
  return String::npos;
}

bool TextCompare(Frame& f, const Args& a, size_t i) {
  if (!Given(a, i)) return false;
  const int32_t c = Sc(f, a[i]).ToLong();
  if (c < 0 || c > 2) Raise(5);
  return c == 1;
}

// ---- conversions ----------------------------------------------------------------------------------

Value FnCBool(Frame& f, Args& a) { return Value::Bool(Sc(f, a[0]).ToBool()); }
Value FnCByte(Frame& f, Args& a) {
  const int32_t v = Sc(f, a[0]).ToLong();
  if (v < 0 || v > 255) Raise(6);
  return Value::Byte(static_cast<uint8_t>(v));
}
Value FnCCur(Frame& f, Args& a) { return Value::CurrencyScaled(Sc(f, a[0]).ToCurrencyScaled()); }
Value FnCDate(Frame& f, Args& a) { return Value::Date(Sc(f, a[0]).ToDate()); }
Value FnCDbl(Frame& f, Args& a) { return Value::Double(Sc(f, a[0]).ToDouble()); }
Value FnCInt(Frame& f, Args& a) { return Value::Integer(Sc(f, a[0]).ToInteger()); }
Value FnCLng(Frame& f, Args& a) { return Value::Long(Sc(f, a[0]).ToLong()); }
Value FnCSng(Frame& f, Args& a) {
  const double d = Sc(f, a[0]).ToDouble();
  if (std::fabs(d) > 3.402823466e38) Raise(6);
  return Value::Single(static_cast<float>(d));
}
Value FnCStr(Frame& f, Args& a) { return Value::Str(StrArg(f, a, 0)); }

String Radix(Frame& f, const Value& in, int bits, int base) {
  const Value v = Sc(f, in);
  uint32_t u;
  if (v.Type() == vtInteger || v.Type() == vtByte || v.Type() == vtBoolean || v.IsEmpty())
    u = static_cast<uint16_t>(v.ToInteger());
  else
    u = static_cast<uint32_t>(v.ToLong());
  (void)bits;
  char buf[40];
  std::snprintf(buf, sizeof buf, base == 16 ? "%X" : "%o", u);
  return FromAscii(buf);
}
Value FnHex(Frame& f, Args& a) { return AnyNull(f, a, {0}) ? Value::Null() : Value::Str(Radix(f, a[0], 32, 16)); }
Value FnOct(Frame& f, Args& a) { return AnyNull(f, a, {0}) ? Value::Null() : Value::Str(Radix(f, a[0], 32, 8)); }

Value KeepKind(const Value& v, double r) {
  switch (v.Type()) {
    case vtInteger:
    case vtLong:
    case vtByte: return v;
    case vtBoolean: return Value::Integer(static_cast<int16_t>(v.RawInt()));
    case vtEmpty: return Value::Integer(0);
    case vtSingle: return Value::Single(static_cast<float>(r));
    case vtCurrency: return Value::CurrencyScaled(static_cast<int64_t>(r * 10000.0));
    case vtDate: return Value::Date(r);
    default: return Value::Double(r);
  }
}
Value FnFix(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  return KeepKind(a[0], std::trunc(a[0].ToDouble()));
}
Value FnInt(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  return KeepKind(a[0], std::floor(a[0].ToDouble()));
}
Value FnAbs(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const Value& v = a[0];
  if (v.Type() == vtInteger || v.Type() == vtLong || v.Type() == vtBoolean)
    return v.RawInt() < 0 ? OpNeg(v) : (v.Type() == vtBoolean ? Value::Integer(0) : v);
  if (v.Type() == vtCurrency) return Value::CurrencyScaled(std::llabs(v.RawInt()));
  const double d = std::fabs(v.ToDouble());
  return v.IsString() ? Value::Double(d) : KeepKind(v, d);
}
Value FnSgn(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const double d = a[0].ToDouble();
  return Value::Integer(d > 0 ? 1 : d < 0 ? -1 : 0);
}
Value FnRound(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const int32_t n = LongArg(f, a, 1, 0);
  if (n < 0) Raise(5);
  const double d = a[0].ToDouble();
  if (n == 0) return KeepKind(a[0].IsString() ? Value::Double(0) : a[0], RoundHalfEven(d));
  const double p = std::pow(10.0, n);
  const double r = RoundHalfEven(d * p) / p;
  return a[0].IsIntegral() ? a[0] : KeepKind(a[0].IsString() ? Value::Double(0) : a[0], r);
}

// ---- strings ----------------------------------------------------------------------------------------

Value FnLen(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  return Value::Long(static_cast<int32_t>(a[0].ToStr().size()));
}
Value FnLeft(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const int32_t n = LongArg(f, a, 1);
  if (n < 0) Raise(5);
  return Value::Str(a[0].ToStr().substr(0, static_cast<size_t>(n)));
}
Value FnRight(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const int32_t n = LongArg(f, a, 1);
  if (n < 0) Raise(5);
  const String s = a[0].ToStr();
  return Value::Str(static_cast<size_t>(n) >= s.size() ? s : s.substr(s.size() - static_cast<size_t>(n)));
}
Value FnMid(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const int32_t start = LongArg(f, a, 1);
  if (start < 1) Raise(5);
  const String s = a[0].ToStr();
  int32_t len = Given(a, 2) ? LongArg(f, a, 2) : static_cast<int32_t>(s.size());
  if (len < 0) Raise(5);
  if (static_cast<size_t>(start) > s.size()) return Value::Str(String());
  return Value::Str(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(len)));
}
Value FnInStr(Frame& f, Args& a) {
  size_t first = 0;
  int32_t start = 1;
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
  if (static_cast<size_t>(start) > s.size()) return Value::Long(0);
  if (t.empty()) return Value::Long(start);
  const size_t p = Find(s, t, static_cast<size_t>(start - 1), text);
  return Value::Long(p == String::npos ? 0 : static_cast<int32_t>(p + 1));
}
Value FnInStrRev(Frame& f, Args& a) {
  if (AnyNull(f, a, {0, 1})) return Value::Null();
  const String s = a[0].ToStr(), t = a[1].ToStr();
  int32_t start = Given(a, 2) ? LongArg(f, a, 2) : -1;
  if (start == 0 || start < -1) Raise(5);
  const bool text = TextCompare(f, a, 3);
  if (start == -1) start = static_cast<int32_t>(s.size());
  if (t.empty()) return Value::Long(start);
  if (static_cast<size_t>(start) > s.size()) return Value::Long(0);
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
  if (static_cast<size_t>(n) > Limits().MaxStringLength) Raise(14);
  return Value::Str(String(static_cast<size_t>(n), u' '));
}
Value FnString(Frame& f, Args& a) {
  if (AnyNull(f, a, {0, 1})) return Value::Null();
  const int32_t n = a[0].ToLong();
  if (n < 0) Raise(5);
  if (static_cast<size_t>(n) > Limits().MaxStringLength) Raise(14);
  Char c;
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
  const int c = Compare(Value::Str(a[0].ToStr()), Value::Str(a[1].ToStr()), text);
  return Value::Integer(static_cast<int16_t>(c));
}
Value FnStrReverse(Frame& f, Args& a) {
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
  const String src = s.substr(static_cast<size_t>(start - 1));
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
  if (s.empty() || count == 0) return MakeArray(std::move(items));
  if (delim.empty()) return MakeArray({Value::Str(s)});
  size_t pos = 0;
  for (;;) {
    if (count > 0 && static_cast<int32_t>(items.size()) == count - 1) break;
    const size_t p = Find(s, delim, pos, text);
    if (p == String::npos) break;
    items.push_back(Value::Str(s.substr(pos, p - pos)));
    pos = p + delim.size();
  }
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
  return Value::Integer(static_cast<int16_t>(c <= 0xFF ? c : u'?'));
}
Value FnAscW(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) Raise(94);
  const String s = a[0].ToStr();
  if (s.empty()) Raise(5);
  return Value::Integer(static_cast<int16_t>(s[0]));
}
Value FnChr(Frame& f, Args& a) {
  const int32_t n = LongArg(f, a, 0);
  if (n < 0 || n > 255) Raise(5);
  return Value::Str(String(1, static_cast<Char>(n)));
}
Value FnChrW(Frame& f, Args& a) {
  const int32_t n = LongArg(f, a, 0);
  if (n < -32768 || n > 65535) Raise(5);
  return Value::Str(String(1, static_cast<Char>(n & 0xFFFF)));
}
Value FnEscape(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const String s = a[0].ToStr();
  String out;
  char buf[8];
  for (Char c : s) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
        String(u"@*_+-./").find(c) != String::npos) {
      out += c;
    } else if (c < 256) {
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned>(c));
      out += FromAscii(buf);
    } else {
      std::snprintf(buf, sizeof buf, "%%u%04X", static_cast<unsigned>(c));
      out += FromAscii(buf);
    }
  }
  return Value::Str(std::move(out));
}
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
      if (i + 5 < s.size() + 0 && (s[i + 1] == u'u' || s[i + 1] == u'U')) {
        int v = 0, k = 0;
        for (; k < 4; ++k) {
          const int d = HexDigit(s[i + 2 + static_cast<size_t>(k)]);
          if (d < 0) break;
          v = v * 16 + d;
        }
        if (k == 4) {
          out += static_cast<Char>(v);
          i += 5;
          continue;
        }
      } else if (i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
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
  std::snprintf(buf, sizeof buf, "%.*f", digits, std::fabs(d));
  std::string s = buf;
  std::string intPart = s.substr(0, s.find('.'));
  std::string frac = s.find('.') == std::string::npos ? "" : s.substr(s.find('.'));
  if (intPart == "0" && !leading && digits > 0) intPart.clear();
  if (group && intPart.size() > 3) {
    std::string g;
    int c = 0;
    for (size_t i = intPart.size(); i-- > 0;) {
      g.insert(g.begin(), intPart[i]);
      if (++c % 3 == 0 && i > 0) g.insert(g.begin(), ',');
    }
    intPart = g;
  }
  return FromAscii(intPart + frac);
}
bool TriState(Frame& f, const Args& a, size_t i, bool dflt) {
  if (!Given(a, i)) return dflt;
  const int32_t v = Sc(f, a[i]).ToLong();
  return v == -2 ? dflt : v != 0;
}
Value FormatNum(Frame& f, Args& a, int kind) {
  if (AnyNull(f, a, {0})) Raise(13);
  double d = a[0].ToDouble();
  if (kind == 2) d *= 100;
  int digits = Given(a, 1) ? LongArg(f, a, 1) : 2;
  if (digits == -1) digits = 2;
  if (digits < -1 || digits > 255) Raise(5);
  const bool leading = TriState(f, a, 2, true), parens = TriState(f, a, 3, kind == 1), group = TriState(f, a, 4, true);
  const double p = std::pow(10.0, digits);
  const double r = RoundHalfEven(d * p) / p;
  String body = FormatFixed(r, digits, leading, group);
  if (kind == 1) body = u"$" + body;
  if (kind == 2) body += u"%";
  const bool neg = r < 0;
  if (!neg) return Value::Str(body);
  return Value::Str(parens ? u"(" + body + u")" : u"-" + body);
}
Value FnFormatNumber(Frame& f, Args& a) { return FormatNum(f, a, 0); }
Value FnFormatCurrency(Frame& f, Args& a) { return FormatNum(f, a, 1); }
Value FnFormatPercent(Frame& f, Args& a) { return FormatNum(f, a, 2); }

// ---- dates ---------------------------------------------------------------------------------------------

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

double DateArg(Frame& f, const Args& a, size_t i) { return Sc(f, a[i]).ToDate(); }

struct Parts {
  int Y, M, D, H, N, S;
};
Parts Split(double d) {
  Parts p{};
  double day = d < 0 ? std::ceil(d) : std::floor(d);
  double frac = std::fabs(d - day);
  long secs = std::lround(frac * 86400.0);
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
  m = (m - 1) % 12;
  if (m < 0) {
    m += 12;
    --y;
  }
  TDateTime base;
  if (y < 100 || y > 9999 || !TryEncodeDate(static_cast<int>(y), static_cast<int>(m + 1), 1, base)) Raise(5);
  const double r = base + static_cast<double>(d - 1);
  if (r < -657434.0 || r >= 2958466.0) Raise(5);
  return r;
}
double Combine(double day, double time) { return day < 0 ? day - time : day + time; }

Value FnNow(Frame&, Args&) {
  const double n = Now();
  return Value::Date(std::floor(n) + std::round((n - std::floor(n)) * 86400.0) / 86400.0);
}
Value FnDate(Frame&, Args&) { return Value::Date(std::floor(Now())); }
Value FnTime(Frame&, Args&) {
  const double n = Now();
  return Value::Date(std::round((n - std::floor(n)) * 86400.0) / 86400.0);
}
Value FnYear(Frame& f, Args& a) {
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
  return (w - first + 7) % 7 + 1;
}
int FirstDay(Frame& f, const Args& a, size_t i) {
  int first = Given(a, i) ? LongArg(f, a, i) : 1;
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
  const double n = std::trunc(Sc(f, a[1]).ToDouble());
  const double d = DateArg(f, a, 2);
  double r;
  if (iv == u"yyyy" || iv == u"q" || iv == u"m") {
    const Parts p = Split(d);
    const int64_t months = static_cast<int64_t>(n) * (iv == u"yyyy" ? 12 : iv == u"q" ? 3 : 1);
    int64_t total = p.Y * 12LL + (p.M - 1) + months;
    const int y = static_cast<int>(total / 12), m = static_cast<int>(total % 12) + 1;
    if (y < 100 || y > 9999) Raise(5);
    const int day = std::min(p.D, DaysInMonth(y, m));
    r = Combine(EncodeDate(y, m, day), TimePart(d));
  } else if (iv == u"y" || iv == u"d" || iv == u"w") {
    r = d + n;
  } else if (iv == u"ww") {
    r = d + n * 7;
  } else if (iv == u"h" || iv == u"n" || iv == u"s") {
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
  if (y >= 0 && y < 30)
    y += 2000;
  else if (y >= 30 && y < 100)
    y += 1900;
  return Value::Date(Serial(y, a[1].ToLong(), a[2].ToLong()));
}
Value FnTimeSerial(Frame& f, Args& a) {
  if (AnyNull(f, a, {0, 1, 2})) Raise(94);
  const double secs = a[0].ToLong() * 3600.0 + a[1].ToLong() * 60.0 + a[2].ToLong();
  const double days = secs / 86400.0;
  if (days >= 0) return Value::Date(days);
  // Before midnight: the day before, with the time of day measured forward.
  const double day = std::floor(days);
  return Value::Date(day == 0 ? days : day - (days - day));
}
Value FnDateValue(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) return Value::Null();
  const double d = a[0].ToDate();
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
      std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", p.H % 12 == 0 ? 12 : p.H % 12, p.N, p.S,
                    p.H < 12 ? "AM" : "PM");
      return Value::Str(FromAscii(buf));
    case 4: std::snprintf(buf, sizeof buf, "%02d:%02d", p.H, p.N); return Value::Str(FromAscii(buf));
    default: Raise(5);
  }
}

// ---- inspection ----------------------------------------------------------------------------------------

Value FnIsArray(Frame&, Args& a) { return Value::Bool(a[0].IsArray()); }
Value FnIsEmpty(Frame&, Args& a) { return Value::Bool(a[0].IsEmpty()); }
Value FnIsNull(Frame&, Args& a) { return Value::Bool(a[0].IsNull()); }
Value FnIsObject(Frame&, Args& a) { return Value::Bool(a[0].IsObject()); }
Value FnIsNumeric(Frame& f, Args& a) {
  const Value v = a[0].IsObject() && a[0].Obj() ? Sc(f, a[0]) : a[0];
  switch (v.Type()) {
    case vtEmpty:
    case vtInteger:
    case vtLong:
    case vtSingle:
    case vtDouble:
    case vtCurrency:
    case vtBoolean:
    case vtByte: return Value::Bool(true);
    case vtString: {
      double d;
      return Value::Bool(ParseNumber(v.StrRef(), d));
    }
    default: return Value::Bool(false);
  }
}
Value FnTypeName(Frame& f, Args& a) { return Value::Str(f.E.TypeName(a[0])); }
Value FnVarType(Frame&, Args& a) { return Value::Integer(static_cast<int16_t>(VarTypeOf(a[0]))); }
Value Bound(Frame& f, Args& a, bool upper) {
  if (!a[0].IsArray()) Raise(13);
  const Array& arr = a[0].ArrayRef();
  const int32_t dim = Given(a, 1) ? LongArg(f, a, 1) : 1;
  if (dim < 1 || static_cast<size_t>(dim) > arr.Upper.size()) Raise(9);
  return Value::Long(upper ? arr.Upper[static_cast<size_t>(dim - 1)] : 0);
}
Value FnLBound(Frame& f, Args& a) { return Bound(f, a, false); }
Value FnUBound(Frame& f, Args& a) { return Bound(f, a, true); }
Value FnArray(Frame&, Args& a) {
  for (const Value& v : a)
    if (v.Type() == vtError && v.RawInt() == DISP_E_PARAMNOTFOUND) Raise(1023);
  return MakeArray(a);
}

// ---- math -----------------------------------------------------------------------------------------------

double Num(Frame& f, Args& a) {
  if (AnyNull(f, a, {0})) Raise(94);
  return a[0].ToDouble();
}
Value FnAtn(Frame& f, Args& a) { return Value::Double(std::atan(Num(f, a))); }
Value FnCos(Frame& f, Args& a) { return Value::Double(std::cos(Num(f, a))); }
Value FnSin(Frame& f, Args& a) { return Value::Double(std::sin(Num(f, a))); }
Value FnTan(Frame& f, Args& a) { return Value::Double(std::tan(Num(f, a))); }
Value FnExp(Frame& f, Args& a) {
  const double r = std::exp(Num(f, a));
  if (std::isinf(r)) Raise(6);
  return Value::Double(r);
}
Value FnLog(Frame& f, Args& a) {
  const double d = Num(f, a);
  if (d <= 0) Raise(5);
  return Value::Double(std::log(d));
}
Value FnSqr(Frame& f, Args& a) {
  const double d = Num(f, a);
  if (d < 0) Raise(5);
  return Value::Double(std::sqrt(d));
}
// The runtime's generator: a 24-bit linear congruential sequence.
Value FnRnd(Frame& f, Args& a) {
  Interp& e = f.E;
  if (Given(a, 0)) {
    const double n = Sc(f, a[0]).ToDouble();
    if (n == 0) return Value::Single(e.LastRnd);
    if (n < 0) {
      const float fl = static_cast<float>(n);
      uint32_t bits;
      std::memcpy(&bits, &fl, 4);
      e.RndSeed = (bits + (bits >> 24)) & 0xFFFFFF;
    }
  }
  e.RndSeed = (e.RndSeed * 1140671485u + 12820163u) & 0xFFFFFF;
  e.LastRnd = static_cast<float>(e.RndSeed) / 16777216.0f;
  return Value::Single(e.LastRnd);
}
Value FnRandomize(Frame& f, Args& a) {
  Interp& e = f.E;
  double seed;
  if (Given(a, 0)) {
    seed = Sc(f, a[0]).ToDouble();
  } else {
    const double n = Now();
    seed = (n - std::floor(n)) * 86400.0;
  }
  const float fl = static_cast<float>(seed);
  uint32_t bits;
  std::memcpy(&bits, &fl, 4);
  e.RndSeed = ((bits ^ (bits >> 16)) << 8 | (e.RndSeed & 0xFF)) & 0xFFFFFF;
  return Value();
}
Value FnRGB(Frame& f, Args& a) {
  auto c = [&](size_t i) {
    int32_t v = LongArg(f, a, i);
    if (v < 0) Raise(5);
    return std::min(v, 255);
  };
  return Value::Long(c(0) | c(1) << 8 | c(2) << 16);
}

// ---- the engine's services -----------------------------------------------------------------------------

Value FnGetRef(Frame& f, Args& a) { return f.E.GetRef(StrArg(f, a, 0)); }
Value FnCreateObject(Frame& f, Args& a) {
  const String cls = StrArg(f, a, 0);
  std::shared_ptr<IDispatch> obj;
  if (f.E.ObjectCreator) {
    try {
      obj = f.E.ObjectCreator(cls);
    } catch (const VbsError&) {
      throw;
    } catch (const EScriptRuntimeError& ex) {
      VbsError e;
      e.Number = ex.Number();
      e.Description = ex.Message();
      throw e;
    } catch (const std::exception& ex) {
      VbsError e;
      e.Number = 429;
      e.Description = ErrorText(429) + u": '" + cls + u"': " + FromUtf8(ex.what());
      throw e;
    }
  }
  if (!obj) Raise(429, cls);
  return Value::Object(std::move(obj));
}
Value FnGetObject(Frame& f, Args& a) {
  const String what = Given(a, 0) ? StrArg(f, a, 0) : Given(a, 1) ? StrArg(f, a, 1) : String();
  Raise(429, what);
}
Value FnMsgBox(Frame& f, Args& a) {
  const String text = StrArg(f, a, 0);
  const int style = LongArg(f, a, 1, 0);
  const String title = Given(a, 2) ? StrArg(f, a, 2) : String(u"VBScript");
  if (!f.E.MessageBox) {
    VbsError e;
    e.Number = 70;
    e.Description = u"This function is not available when running from the command line.";
    throw e;
  }
  return Value::Integer(static_cast<int16_t>(f.E.MessageBox(text, title, style)));
}
Value FnInputBox(Frame& f, Args& a) {
  const String prompt = StrArg(f, a, 0);
  const String title = Given(a, 1) ? StrArg(f, a, 1) : String(u"VBScript");
  String value = Given(a, 2) ? StrArg(f, a, 2) : String();
  if (!f.E.InputBox) {
    VbsError e;
    e.Number = 70;
    e.Description = u"This function is not available when running from the command line.";
    throw e;
  }
  if (!f.E.InputBox(prompt, title, value)) return Value::Str(String());
  return Value::Str(value);
}
Value FnEval(Frame& f, Args& a) { return f.E.EvalText(f, StrArg(f, a, 0)); }
Value FnExecute(Frame& f, Args& a) {
  f.E.ExecuteText(f, StrArg(f, a, 0), false);
  return Value();
}
Value FnExecuteGlobal(Frame& f, Args& a) {
  f.E.ExecuteText(f, StrArg(f, a, 0), true);
  return Value();
}
Value FnErr(Frame& f, Args&) { return Value::Object(f.E.ErrObject); }
Value FnScriptEngine(Frame&, Args&) { return Value::Str(u"VBScript"); }
Value FnMajor(Frame&, Args&) { return Value::Long(5); }
Value FnMinor(Frame&, Args&) { return Value::Long(8); }
Value FnBuild(Frame&, Args&) { return Value::Long(16384); }
Value FnGetLocale(Frame&, Args&) { return Value::Long(1033); }
Value FnSetLocale(Frame&, Args&) { return Value::Long(1033); }

// ---- constants -------------------------------------------------------------------------------------------

#define QL_VBS_CONST(name, expr) \
  Value name(Frame&, Args&) { return expr; }
QL_VBS_CONST(CvbCrLf, Value::Str(u"\r\n"))
QL_VBS_CONST(CvbCr, Value::Str(u"\r"))
QL_VBS_CONST(CvbLf, Value::Str(u"\n"))
QL_VBS_CONST(CvbTab, Value::Str(u"\t"))
QL_VBS_CONST(CvbNullString, Value::Str(String()))
QL_VBS_CONST(CvbNullChar, Value::Str(String(1, u'\0')))
QL_VBS_CONST(CvbFormFeed, Value::Str(u"\f"))
QL_VBS_CONST(CvbVerticalTab, Value::Str(u"\v"))
QL_VBS_CONST(CvbTrue, Value::Integer(-1))
QL_VBS_CONST(CvbFalse, Value::Integer(0))
QL_VBS_CONST(CvbUseDefault, Value::Integer(-2))
QL_VBS_CONST(CvbObjectError, Value::Long(static_cast<int32_t>(0x80040000u)))
#undef QL_VBS_CONST

template <int N>
Value IntConst(Frame&, Args&) {
  return Value::Int(N);
}

const TBuiltin kBuiltins[] = {
    {u"CBOOL", 1, 1, FnCBool},
    {u"CBYTE", 1, 1, FnCByte},
    {u"CCUR", 1, 1, FnCCur},
    {u"CDATE", 1, 1, FnCDate},
    {u"CDBL", 1, 1, FnCDbl},
    {u"CINT", 1, 1, FnCInt},
    {u"CLNG", 1, 1, FnCLng},
    {u"CSNG", 1, 1, FnCSng},
    {u"CSTR", 1, 1, FnCStr},
    {u"HEX", 1, 1, FnHex},
    {u"OCT", 1, 1, FnOct},
    {u"FIX", 1, 1, FnFix},
    {u"INT", 1, 1, FnInt},
    {u"ABS", 1, 1, FnAbs},
    {u"SGN", 1, 1, FnSgn},
    {u"ROUND", 1, 2, FnRound},
    {u"LEN", 1, 1, FnLen},
    {u"LEFT", 2, 2, FnLeft},
    {u"RIGHT", 2, 2, FnRight},
    {u"MID", 2, 3, FnMid},
    {u"INSTR", 2, 4, FnInStr},
    {u"INSTRREV", 2, 4, FnInStrRev},
    {u"LCASE", 1, 1, FnLCase},
    {u"UCASE", 1, 1, FnUCase},
    {u"LTRIM", 1, 1, FnLTrim},
    {u"RTRIM", 1, 1, FnRTrim},
    {u"TRIM", 1, 1, FnTrim},
    {u"SPACE", 1, 1, FnSpace},
    {u"STRING", 2, 2, FnString},
    {u"STRCOMP", 2, 3, FnStrComp},
    {u"STRREVERSE", 1, 1, FnStrReverse},
    {u"REPLACE", 3, 6, FnReplace},
    {u"SPLIT", 1, 4, FnSplit},
    {u"JOIN", 1, 2, FnJoin},
    {u"FILTER", 2, 4, FnFilter},
    {u"ASC", 1, 1, FnAsc},
    {u"ASCW", 1, 1, FnAscW},
    {u"ASCB", 1, 1, FnAsc},
    {u"CHR", 1, 1, FnChr},
    {u"CHRW", 1, 1, FnChrW},
    {u"CHRB", 1, 1, FnChr},
    {u"ESCAPE", 1, 1, FnEscape},
    {u"UNESCAPE", 1, 1, FnUnescape},
    {u"FORMATNUMBER", 1, 5, FnFormatNumber},
    {u"FORMATCURRENCY", 1, 5, FnFormatCurrency},
    {u"FORMATPERCENT", 1, 5, FnFormatPercent},
    {u"FORMATDATETIME", 1, 2, FnFormatDateTime},
    {u"NOW", 0, 0, FnNow},
    {u"DATE", 0, 0, FnDate},
    {u"TIME", 0, 0, FnTime},
    {u"YEAR", 1, 1, FnYear},
    {u"MONTH", 1, 1, FnMonth},
    {u"DAY", 1, 1, FnDay},
    {u"HOUR", 1, 1, FnHour},
    {u"MINUTE", 1, 1, FnMinute},
    {u"SECOND", 1, 1, FnSecond},
    {u"WEEKDAY", 1, 2, FnWeekday},
    {u"WEEKDAYNAME", 1, 3, FnWeekdayName},
    {u"MONTHNAME", 1, 2, FnMonthName},
    {u"DATEADD", 3, 3, FnDateAdd},
    {u"DATEDIFF", 3, 5, FnDateDiff},
    {u"DATEPART", 2, 4, FnDatePart},
    {u"DATESERIAL", 3, 3, FnDateSerial},
    {u"DATEVALUE", 1, 1, FnDateValue},
    {u"TIMESERIAL", 3, 3, FnTimeSerial},
    {u"TIMEVALUE", 1, 1, FnTimeValue},
    {u"TIMER", 0, 0, FnTimer},
    {u"ISDATE", 1, 1, FnIsDate},
    {u"ISARRAY", 1, 1, FnIsArray},
    {u"ISEMPTY", 1, 1, FnIsEmpty},
    {u"ISNULL", 1, 1, FnIsNull},
    {u"ISNUMERIC", 1, 1, FnIsNumeric},
    {u"ISOBJECT", 1, 1, FnIsObject},
    {u"TYPENAME", 1, 1, FnTypeName},
    {u"VARTYPE", 1, 1, FnVarType},
    {u"LBOUND", 1, 2, FnLBound},
    {u"UBOUND", 1, 2, FnUBound},
    {u"ARRAY", 0, -1, FnArray},
    {u"ATN", 1, 1, FnAtn},
    {u"COS", 1, 1, FnCos},
    {u"SIN", 1, 1, FnSin},
    {u"TAN", 1, 1, FnTan},
    {u"EXP", 1, 1, FnExp},
    {u"LOG", 1, 1, FnLog},
    {u"SQR", 1, 1, FnSqr},
    {u"RND", 0, 1, FnRnd},
    {u"RANDOMIZE", 0, 1, FnRandomize},
    {u"RGB", 3, 3, FnRGB},
    {u"GETREF", 1, 1, FnGetRef},
    {u"CREATEOBJECT", 1, 2, FnCreateObject},
    {u"GETOBJECT", 0, 2, FnGetObject},
    {u"MSGBOX", 1, 5, FnMsgBox},
    {u"INPUTBOX", 1, 7, FnInputBox},
    {u"EVAL", 1, 1, FnEval},
    {u"EXECUTE", 1, 1, FnExecute},
    {u"EXECUTEGLOBAL", 1, 1, FnExecuteGlobal},
    {u"ERR", 0, 0, FnErr},
    {u"SCRIPTENGINE", 0, 0, FnScriptEngine},
    {u"SCRIPTENGINEMAJORVERSION", 0, 0, FnMajor},
    {u"SCRIPTENGINEMINORVERSION", 0, 0, FnMinor},
    {u"SCRIPTENGINEBUILDVERSION", 0, 0, FnBuild},
    {u"GETLOCALE", 0, 0, FnGetLocale},
    {u"SETLOCALE", 0, 1, FnSetLocale},
    {u"VBCRLF", 0, 0, CvbCrLf, true},
    {u"VBNEWLINE", 0, 0, CvbCrLf, true},
    {u"VBCR", 0, 0, CvbCr, true},
    {u"VBLF", 0, 0, CvbLf, true},
    {u"VBTAB", 0, 0, CvbTab, true},
    {u"VBNULLSTRING", 0, 0, CvbNullString, true},
    {u"VBNULLCHAR", 0, 0, CvbNullChar, true},
    {u"VBFORMFEED", 0, 0, CvbFormFeed, true},
    {u"VBVERTICALTAB", 0, 0, CvbVerticalTab, true},
    {u"VBTRUE", 0, 0, CvbTrue, true},
    {u"VBFALSE", 0, 0, CvbFalse, true},
    {u"VBUSEDEFAULT", 0, 0, CvbUseDefault, true},
    {u"VBOBJECTERROR", 0, 0, CvbObjectError, true},
    {u"VBBINARYCOMPARE", 0, 0, IntConst<0>, true},
    {u"VBTEXTCOMPARE", 0, 0, IntConst<1>, true},
    {u"VBSUNDAY", 0, 0, IntConst<1>, true},
    {u"VBMONDAY", 0, 0, IntConst<2>, true},
    {u"VBTUESDAY", 0, 0, IntConst<3>, true},
    {u"VBWEDNESDAY", 0, 0, IntConst<4>, true},
    {u"VBTHURSDAY", 0, 0, IntConst<5>, true},
    {u"VBFRIDAY", 0, 0, IntConst<6>, true},
    {u"VBSATURDAY", 0, 0, IntConst<7>, true},
    {u"VBUSESYSTEMDAYOFWEEK", 0, 0, IntConst<0>, true},
    {u"VBFIRSTJAN1", 0, 0, IntConst<1>, true},
    {u"VBFIRSTFOURDAYS", 0, 0, IntConst<2>, true},
    {u"VBFIRSTFULLWEEK", 0, 0, IntConst<3>, true},
    {u"VBGENERALDATE", 0, 0, IntConst<0>, true},
    {u"VBLONGDATE", 0, 0, IntConst<1>, true},
    {u"VBSHORTDATE", 0, 0, IntConst<2>, true},
    {u"VBLONGTIME", 0, 0, IntConst<3>, true},
    {u"VBSHORTTIME", 0, 0, IntConst<4>, true},
    {u"VBEMPTY", 0, 0, IntConst<0>, true},
    {u"VBNULL", 0, 0, IntConst<1>, true},
    {u"VBINTEGER", 0, 0, IntConst<2>, true},
    {u"VBLONG", 0, 0, IntConst<3>, true},
    {u"VBSINGLE", 0, 0, IntConst<4>, true},
    {u"VBDOUBLE", 0, 0, IntConst<5>, true},
    {u"VBCURRENCY", 0, 0, IntConst<6>, true},
    {u"VBDATE", 0, 0, IntConst<7>, true},
    {u"VBSTRING", 0, 0, IntConst<8>, true},
    {u"VBOBJECT", 0, 0, IntConst<9>, true},
    {u"VBERROR", 0, 0, IntConst<10>, true},
    {u"VBBOOLEAN", 0, 0, IntConst<11>, true},
    {u"VBVARIANT", 0, 0, IntConst<12>, true},
    {u"VBDATAOBJECT", 0, 0, IntConst<13>, true},
    {u"VBBYTE", 0, 0, IntConst<17>, true},
    {u"VBARRAY", 0, 0, IntConst<8192>, true},
    {u"VBOKONLY", 0, 0, IntConst<0>, true},
    {u"VBOKCANCEL", 0, 0, IntConst<1>, true},
    {u"VBABORTRETRYIGNORE", 0, 0, IntConst<2>, true},
    {u"VBYESNOCANCEL", 0, 0, IntConst<3>, true},
    {u"VBYESNO", 0, 0, IntConst<4>, true},
    {u"VBRETRYCANCEL", 0, 0, IntConst<5>, true},
    {u"VBCRITICAL", 0, 0, IntConst<16>, true},
    {u"VBQUESTION", 0, 0, IntConst<32>, true},
    {u"VBEXCLAMATION", 0, 0, IntConst<48>, true},
    {u"VBINFORMATION", 0, 0, IntConst<64>, true},
    {u"VBDEFAULTBUTTON1", 0, 0, IntConst<0>, true},
    {u"VBDEFAULTBUTTON2", 0, 0, IntConst<256>, true},
    {u"VBDEFAULTBUTTON3", 0, 0, IntConst<512>, true},
    {u"VBDEFAULTBUTTON4", 0, 0, IntConst<768>, true},
    {u"VBAPPLICATIONMODAL", 0, 0, IntConst<0>, true},
    {u"VBSYSTEMMODAL", 0, 0, IntConst<4096>, true},
    {u"VBOK", 0, 0, IntConst<1>, true},
    {u"VBCANCEL", 0, 0, IntConst<2>, true},
    {u"VBABORT", 0, 0, IntConst<3>, true},
    {u"VBRETRY", 0, 0, IntConst<4>, true},
    {u"VBIGNORE", 0, 0, IntConst<5>, true},
    {u"VBYES", 0, 0, IntConst<6>, true},
    {u"VBNO", 0, 0, IntConst<7>, true},
    {u"VBBLACK", 0, 0, IntConst<0>, true},
    {u"VBRED", 0, 0, IntConst<255>, true},
    {u"VBGREEN", 0, 0, IntConst<65280>, true},
    {u"VBYELLOW", 0, 0, IntConst<65535>, true},
    {u"VBBLUE", 0, 0, IntConst<16711680>, true},
    {u"VBMAGENTA", 0, 0, IntConst<16711935>, true},
    {u"VBCYAN", 0, 0, IntConst<16776960>, true},
    {u"VBWHITE", 0, 0, IntConst<16777215>, true},
};

const std::unordered_map<String, int32_t>& BuiltinIndex() {
  static const std::unordered_map<String, int32_t> index = [] {
    std::unordered_map<String, int32_t> m;
    for (size_t i = 0; i < sizeof kBuiltins / sizeof kBuiltins[0]; ++i)
      m.emplace(kBuiltins[i].Name, static_cast<int32_t>(i));
    return m;
  }();
  return index;
}

}  // namespace

int32_t FindBuiltin(const String& uname) {
  const auto& index = BuiltinIndex();
  auto it = index.find(uname);
  return it == index.end() ? -1 : it->second;
}

const TBuiltin& BuiltinAt(int32_t index) { return kBuiltins[index]; }

}  // namespace ql::vbs
