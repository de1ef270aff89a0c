// VBScript values: conversions, operators, texts of numbers and dates.
#include "platform/activescript/vbscript/Value.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/rtl/DateUtils.h"

namespace ql::vbs {

// ---- errors ---------------------------------------------------------------------------------------

String ErrorText(int32_t number) {
  // Numbers without a case fall to the default text, so a lookup gives some description whatever
  // number is raised.
  switch (number) {
    case 5: return u"Invalid procedure call or argument";
    case 6: return u"Overflow";
    case 7: return u"Out of memory";
    case 9: return u"Subscript out of range";
    case 10: return u"This array is fixed or temporarily locked";
    case 11: return u"Division by zero";
    case 13: return u"Type mismatch";
    case 14: return u"Out of string space";
    case 17: return u"Can't perform requested operation";
    case 28: return u"Out of stack space";
    case 35: return u"Sub or Function not defined";
    case 51: return u"Internal error";
    case 52: return u"Bad file name or number";
    case 53: return u"File not found";
    case 70: return u"Permission denied";
    case 91: return u"Object variable not set";
    case 92: return u"For loop not initialized";
    case 94: return u"Invalid use of Null";
    case 424: return u"Object required";
    case 429: return u"ActiveX component can't create object";
    case 432: return u"File name or class name not found during Automation operation";
    case 438: return u"Object doesn't support this property or method";
    case 440: return u"Automation error";
    case 450: return u"Wrong number of arguments or invalid property assignment";
    case 451: return u"Object not a collection";
    case 458: return u"Variable uses an Automation type not supported in VBScript";
    case 500: return u"Variable is undefined";
    case 501: return u"Illegal assignment";
    case 505: return u"Invalid or unqualified reference";
    case 506: return u"Class not defined";
    case 1001: return u"Out of memory";
    case 1002: return u"Syntax error";
    case 1005: return u"Expected '('";
    case 1006: return u"Expected ')'";
    case 1010: return u"Expected identifier";
    case 1011: return u"Expected '='";
    case 1012: return u"Expected 'If'";
    case 1013: return u"Expected 'To'";
    case 1014: return u"Expected 'End'";
    case 1015: return u"Expected 'Function'";
    case 1016: return u"Expected 'Sub'";
    case 1017: return u"Expected 'Then'";
    case 1018: return u"Expected 'Wend'";
    case 1019: return u"Expected 'Loop'";
    case 1020: return u"Expected 'Next'";
    case 1021: return u"Expected 'Case'";
    case 1022: return u"Expected 'Select'";
    case 1023: return u"Expected expression";
    case 1024: return u"Expected statement";
    case 1025: return u"Expected end of statement";
    case 1026: return u"Expected integer constant";
    case 1027: return u"Expected 'While' or 'Until'";
    case 1028: return u"Expected 'While', 'Until' or end of statement";
    case 1029: return u"Expected 'With'";
    case 1030: return u"Identifier too long";
    case 1031: return u"Invalid number";
    case 1032: return u"Invalid character";
    case 1033: return u"Unterminated string constant";
    case 1037: return u"Invalid use of 'Me' keyword";
    case 1038: return u"'loop' without 'do'";
    case 1039: return u"Invalid 'exit' statement";
    case 1040: return u"Invalid 'for' loop control variable";
    case 1041: return u"Name redefined";
    case 1042: return u"Must be first statement on the line";
    case 1044: return u"Cannot use parentheses when calling a Sub";
    case 1045: return u"Expected literal constant";
    case 1046: return u"Expected 'In'";
    case 1047: return u"Expected 'Class'";
    case 1048: return u"Must be defined inside a Class";
    case 1049: return u"Expected Let or Set or Get in property declaration";
    case 1050: return u"Expected 'Property'";
    case 1051: return u"Number of arguments must be consistent across properties specification";
    case 1052: return u"Cannot have multiple default property/method in a Class";
    case 1053: return u"Class initialize or terminate do not have arguments";
    case 1054: return u"Property set or let must have at least one argument";
    case 1055: return u"Unexpected 'Next'";
    case 1056: return u"'Default' can be specified only on 'Property' or 'Function' or 'Sub'";
    case 1057: return u"'Default' specification must also specify 'Public'";
    case 1058: return u"'Default' specification can only be on Property Get";
    default: return u"Unknown runtime error";
  }
}

// Ends by throwing a VbsError and never returns. Many functions below use it as the last statement
// of a branch and have no value to return after it, so it must keep throwing.
void Raise(int32_t number) {
  VbsError e;
  e.Number = number;
  e.Description = ErrorText(number);
  throw e;
}

// Appends the detail in quotes after the standard text: number 13 with detail x gives "Type
// mismatch: 'x'".
void Raise(int32_t number, const String& detail) {
  VbsError e;
  e.Number = number;
  e.Description = ErrorText(number) + u": '" + detail + u"'";
  throw e;
}

// Hands out one static object by reference, so a changed limit applies to every later check in
// Redim and OpConcat.
TLimits& Limits() {
  static TLimits limits;
  return limits;
}

// Folds only a to z by subtracting 32; accented and other non-ASCII letters stay as they are, so
// names differing only in the case of such letters remain different.
String UpperName(StringView s) {
  String out(s);
  for (Char& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
  return out;
}

// ---- construction and access -------------------------------------------------------------------------

Value Value::Str(String s) {
  // The text lives in the shared pointer FP, which strings, objects and arrays all use. FType
  // alone tells what FP points to, so the two must be set together.
  Value v(vtString);
  v.FP = std::make_shared<String>(std::move(s));
  return v;
}

// A null pointer is accepted and still gives a value of type vtObject; ToObject then returns null
// instead of raising.
Value Value::Object(std::shared_ptr<IDispatch> o) {
  Value v(vtObject);
  v.FP = std::move(o);
  return v;
}

Value Value::FromArray(std::shared_ptr<Array> a) {
  Value v(vtArray);
  v.FP = std::move(a);
  return v;
}

namespace {
// Gives StrRef something with static lifetime to refer to when the value holds no string.
const String kEmptyText;
}  // namespace

// Returns a reference into the shared string without converting: a number gives the empty text
// here, and ToStr is the call that formats it. The reference is good only while some value keeps
// that string alive.
const String& Value::StrRef() const { return FType == vtString ? *static_cast<const String*>(FP.get()) : kEmptyText; }

// Copy on write: if another holder shares the string, this value gets its own copy first, so the
// edit stays local. The value must already be a vtString, because the cast is not checked.
String* Value::MutableStr() {
  if (FP.use_count() > 1) FP = std::make_shared<String>(*static_cast<const String*>(FP.get()));
  return static_cast<String*>(FP.get());
}

std::shared_ptr<IDispatch> Value::Obj() const {
  if (FType != vtObject) return nullptr;
  return std::static_pointer_cast<IDispatch>(FP);
}

// Same copy on write as MutableStr, for arrays. The copy duplicates the element values, but
// strings or nested arrays inside them stay shared until they are themselves changed. The type
// must be vtArray before the call.
Array& Value::MutableArray() {
  if (FP.use_count() > 1) FP = std::make_shared<Array>(*static_cast<const Array*>(FP.get()));
  return *static_cast<Array*>(FP.get());
}

// Unlike StrRef this has no fallback, so the caller must check for vtArray first.
const Array& Value::ArrayRef() const { return *static_cast<const Array*>(FP.get()); }

// Shares the array without copying, so a write through this pointer is seen by every value holding
// the same array. MutableArray is the path that separates them.
std::shared_ptr<Array> Value::ArrayPtr() const { return std::static_pointer_cast<Array>(FP); }

// Looks at the type only. Empty counts as numeric, while a string does not, even when its text
// would parse as a number.
bool Value::IsNumericType() const {
  switch (FType) {
    case vtEmpty:
    case vtInteger:
    case vtLong:
    case vtSingle:
    case vtDouble:
    case vtCurrency:
    case vtDate:
    case vtBoolean:
    case vtByte: return true;
    default: return false;
  }
}

// ---- arrays --------------------------------------------------------------------------------------------

size_t Array::Count() const {
  // The bounds are inclusive, so each dimension adds a factor of bound plus one: bounds 2 and 3
  // give 3 * 4 = 12 elements. No dimensions at all means 0, not the empty product 1.
  size_t n = 1;
  for (int32_t u : Upper) n *= static_cast<size_t>(u + 1);
  return Upper.empty() ? 0 : n;
}

// Maps the indexes to a position in Data with the first dimension varying fastest. With bounds 2
// and 3, index (1, 2) gives 1 * 1 + 2 * 3 = 7. A wrong number of indexes, or one outside 0 to its
// bound, raises 9.
size_t Array::Offset(const int32_t* idx, size_t n) const {
  if (n != Upper.size()) Raise(9);
  size_t off = 0, stride = 1;
  for (size_t d = 0; d < n; ++d) {
    if (idx[d] < 0 || idx[d] > Upper[d]) Raise(9);
    off += static_cast<size_t>(idx[d]) * stride;
    stride *= static_cast<size_t>(Upper[d] + 1);
  }
  return off;
}

void Array::Redim(const std::vector<int32_t>& upper, bool preserve) {
  size_t n = 1;
  for (int32_t u : upper) {
    // A bound of -1 is allowed and makes a dimension with no elements; anything lower is an error.
    if (u < -1) Raise(9);
    n *= static_cast<size_t>(u + 1);
    // Checked after each factor, so an oversized request stops before anything is allocated and
    // before Data or Upper change.
    if (n > Limits().MaxArrayElements) Raise(7);
  }
  // An array that has no dimensions yet has nothing to keep, so it takes the plain path even with
  // preserve set.
  if (preserve && !Upper.empty()) {
    if (upper.size() != Upper.size()) Raise(9);
    // Only the last dimension may change when contents are kept. It has the largest stride, so
    // growing it adds slots at the end of Data and every old element keeps its offset; changing an
    // earlier bound would shift the strides.
    for (size_t d = 0; d + 1 < upper.size(); ++d)
      if (upper[d] != Upper[d]) Raise(9);
    Data.resize(n);
  } else {
    // Without preserve, every slot is reset to an Empty value, including those that held data
    // before.
    Data.assign(n, Value());
  }
  // Set last, so a failed check or a failed allocation above leaves the old bounds in place.
  Upper = upper;
}

// ---- texts of numbers and dates ----------------------------------------------------------------------

String DoubleToText(double d) {
  if (std::isnan(d)) return u"NaN";
  if (std::isinf(d)) return d > 0 ? u"Infinity" : u"-Infinity";
  // Handled apart so that negative zero prints as "0" and not "-0".
  if (d == 0) return u"0";
  char buf[64];
  // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as 0.3. Values of 1E+15 and
  // up switch to exponent form.
  std::snprintf(buf, sizeof buf, "%.15G", d);
  // "%G" keeps no trailing zeros but writes two-digit exponents as VBScript does.
  return FromAscii(buf);
}

// Takes the amount times 10000 and works in integers only, so no digit is lost. For -12500 the
// whole part is 1 and the fraction 2500, which is trimmed to 25, giving "-1.25".
String CurrencyToText(int64_t scaled) {
  const bool neg = scaled < 0;
  // Adding 1 before negating and again afterwards avoids signed overflow for the smallest int64_t,
  // whose positive counterpart does not fit.
  uint64_t a = neg ? static_cast<uint64_t>(-(scaled + 1)) + 1 : static_cast<uint64_t>(scaled);
  std::string s = std::to_string(a / 10000);
  uint64_t frac = a % 10000;
  if (frac) {
    char buf[8];
    // The padding to four digits matters: a fraction of 500 must become "0500" and then ".05", not
    // ".5".
    std::snprintf(buf, sizeof buf, "%04u", static_cast<unsigned>(frac));
    std::string f = buf;
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return FromAscii((neg ? "-" : "") + s);
}

String DateToText(double d) {
  int y, m, day, h, mi, s, ms;
  // Round to the second, as the engine shows no milliseconds.
  double whole = std::floor(d);
  // For negative dates the whole part counts days backwards while the fraction still runs forward
  // within the day. So -1.25 is day -1 at 6:00, and the day comes from ceil, not floor, which
  // would give -2. ParseDate builds its values the same way.
  double frac = d - whole;
  if (d < 0) frac = std::fabs(d - std::ceil(d));
  long secs = std::lround(frac * 86400.0);
  // A time that rounds up to midnight is held at 23:59:59, because the day has already been taken
  // from the whole part and would not move along.
  if (secs >= 86400) secs = 86399;
  DecodeDate(d < 0 ? std::ceil(d) : whole, y, m, day);
  h = static_cast<int>(secs / 3600);
  mi = static_cast<int>(secs / 60 % 60);
  s = static_cast<int>(secs % 60);
  ms = 0;
  (void)ms;
  char buf[64];
  std::string out;
  // Day 0 means the value is a time alone, so no date is printed for it.
  const bool hasDate = (d < 0 ? std::ceil(d) : whole) != 0;
  if (hasDate) {
    std::snprintf(buf, sizeof buf, "%d/%d/%d", m, day, y);
    out = buf;
  }
  // Midnight is left out after a date, but a value of exactly 0 still prints "12:00:00 AM" so the
  // text is never empty.
  if (secs != 0 || !hasDate) {
    // Hours 0 and 12 both show as 12, with AM or PM telling them apart.
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h % 12 == 0 ? 12 : h % 12, mi, s, h < 12 ? "AM" : "PM");
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return FromAscii(out);
}

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The conversions to Long and Currency
// both round through here, so they agree on ties.
double RoundHalfEven(double d) {
  double r = std::nearbyint(d);  // the default rounding mode rounds half to even
  return r;
}

// Accepts the whole text or nothing, apart from blanks and tabs at the ends. It returns false
// instead of raising, and out is written only on success, so callers can try another reading or
// choose their own error.
bool ParseNumber(StringView text, double& out) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  while (n > i && (text[n - 1] == u' ' || text[n - 1] == u'\t')) --n;
  if (i >= n) return false;
  if (text[i] == u'&' && i + 1 < n) {
    Char k = text[i + 1];
    // A base of 0 marks a letter other than H or O after the ampersand, which is refused.
    int base = (k == u'H' || k == u'h') ? 16 : (k == u'O' || k == u'o') ? 8 : 0;
    if (!base) return false;
    size_t j = i + 2;
    if (j >= n) return false;
    uint64_t v = 0;
    for (; j < n; ++j) {
      Char c = text[j];
      int dgt = c >= u'0' && c <= u'9'   ? c - u'0'
                : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                         : 99;
      // The 99 given to non-digits fails this test for both bases, as do 8, 9 and the letters in
      // an octal number.
      if (dgt >= base) return false;
      v = v * base + dgt;
      // Stops as soon as the value passes 32 bits, which also keeps v from overflowing on long
      // digit strings.
      if (v > 0xFFFFFFFFull) return false;
    }
    // The number of digits picks the width whose sign bit applies: "&HFFFF" has four and gives -1,
    // while "&H0FFFF" has five and gives 65535. Eight F digits give -1 through the 32-bit cast.
    out = v <= 0xFFFF && (j - i - 2) <= 4 ? static_cast<double>(static_cast<int16_t>(v))
                                          : static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    return true;
  }
  // The checked characters are copied into a plain string, so strtod sees only this grammar and
  // not the other forms it would accept, such as "inf" or hexadecimal floats.
  std::string a;
  bool digits = false;
  size_t j = i;
  if (text[j] == u'+' || text[j] == u'-') a += static_cast<char>(text[j++]);
  while (j < n && text[j] >= u'0' && text[j] <= u'9') a += static_cast<char>(text[j++]), digits = true;
  if (j < n && text[j] == u'.') {
    a += '.';
    ++j;
    while (j < n && text[j] >= u'0' && text[j] <= u'9') a += static_cast<char>(text[j++]), digits = true;
  }
  // Digits may stand on either side of the point, so "5." and ".5" pass, but a lone sign or point
  // does not.
  if (!digits) return false;
  if (j < n && (text[j] == u'e' || text[j] == u'E' || text[j] == u'd' || text[j] == u'D')) {
    // The exponent letter D is rewritten to e, the one strtod knows: "1.5D3" becomes "1.5e3",
    // which is 1500.
    a += 'e';
    ++j;
    if (j < n && (text[j] == u'+' || text[j] == u'-')) a += static_cast<char>(text[j++]);
    bool ed = false;
    while (j < n && text[j] >= u'0' && text[j] <= u'9') a += static_cast<char>(text[j++]), ed = true;
    if (!ed) return false;
  }
  if (j != n) return false;
  out = std::strtod(a.c_str(), nullptr);
  return true;
}

namespace {

const char* const kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                               "july",    "august",   "september", "october", "november", "december"};

// Matches any prefix of at least three letters, so "mar", "sept" and "march" all work. Three
// letters are enough to tell the months apart. The word must already be in lower case; 0 means no
// match.
int MonthOfWord(const std::string& w) {
  if (w.size() < 3) return 0;
  for (int m = 0; m < 12; ++m)
    if (std::strncmp(kMonths[m], w.c_str(), w.size()) == 0) return m + 1;
  return 0;
}

}  // namespace

// Works in three passes: split the text into tokens, sort the numbers into date and time parts,
// then check and encode. Returns false for text it cannot read and writes out only on success. The
// result is in days, with the time of day as the fraction.
bool ParseDate(StringView text, double& out) {
  // Tokens: numbers, words and the separators between them.
  struct Tok {
    int kind;  // 0 number, 1 word, 2 sep
    long num;
    std::string word;
    char sep;
  };
  std::vector<Tok> toks;
  for (size_t i = 0; i < text.size();) {
    Char c = text[i];
    // Blanks and commas separate tokens but leave none behind, so "March 5, 2024" and "March 5
    // 2024" read alike.
    if (c == u' ' || c == u'\t' || c == u',') {
      ++i;
      continue;
    }
    if (c >= u'0' && c <= u'9') {
      long v = 0;
      size_t k = 0;
      while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && k < 9) v = v * 10 + (text[i++] - u'0'), ++k;
      // Nine digits fit a 32-bit long; a tenth could overflow it, so a longer run is refused.
      if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') return false;
      toks.push_back({0, v, {}, 0});
    } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      std::string w;
      // Setting bit 0x20 lowers ASCII letters, which the comparisons with "am", "pm" and the month
      // names need.
      while (i < text.size() && ((text[i] >= u'a' && text[i] <= u'z') || (text[i] >= u'A' && text[i] <= u'Z')))
        w += static_cast<char>(text[i++] | 0x20);
      toks.push_back({1, 0, w, 0});
    } else if (c == u'/' || c == u'-' || c == u':' || c == u'.') {
      toks.push_back({2, 0, {}, static_cast<char>(c)});
      ++i;
    } else {
      return false;
    }
  }
  // Dates: numbers joined by '/', '-' or '.' (or a month word); times: numbers joined by ':'.
  std::vector<long> dateNums;
  int monthWord = 0;
  // -1 marks a part that was not given; missing minutes and seconds later count as 0.
  long timeParts[3] = {-1, -1, -1};
  int nTime = 0;
  int ampm = 0;
  for (size_t k = 0; k < toks.size(); ++k) {
    const Tok& t = toks[k];
    if (t.kind == 0) {
      // A colon on either side makes a number part of the time, so in "3/4/2024 10:30" the 10 and
      // the 30 go to timeParts and the rest to dateNums.
      bool isTime = (k + 1 < toks.size() && toks[k + 1].kind == 2 && toks[k + 1].sep == ':') ||
                    (k > 0 && toks[k - 1].kind == 2 && toks[k - 1].sep == ':');
      if (isTime) {
        if (nTime >= 3) return false;
        timeParts[nTime++] = t.num;
      } else if (k + 1 < toks.size() && toks[k + 1].kind == 1 &&
                 (toks[k + 1].word == "am" || toks[k + 1].word == "pm") && dateNums.size() != 2) {
        // An hour on its own, as in "5 pm", is accepted only if no time has been read yet.
        if (nTime) return false;
        timeParts[nTime++] = t.num;
      } else {
        dateNums.push_back(t.num);
      }
    } else if (t.kind == 1) {
      if (t.word == "am" || t.word == "a")
        ampm = 1;
      else if (t.word == "pm" || t.word == "p")
        ampm = 2;
      else if (int m = MonthOfWord(t.word)) {
        if (monthWord) return false;
        monthWord = m;
      } else {
        return false;
      }
    } else if (t.sep == ':') {
      // A colon has to stand directly between two numbers, so "10:" and ":30" are refused.
      if (k == 0 || toks[k - 1].kind != 0 || k + 1 >= toks.size() || toks[k + 1].kind != 0) return false;
    }
  }
  if (dateNums.empty() && !monthWord && nTime == 0) return false;
  int y = 1899, m = 12, d = 30;
  bool hasDate = false;
  if (monthWord) {
    if (dateNums.size() == 2) {
      // A number above 31 cannot be a day, so it is taken as the year: both "5 March 2024" and
      // "2024 March 5" work.
      d = static_cast<int>(dateNums[0] > 31 ? dateNums[1] : dateNums[0]);
      y = static_cast<int>(dateNums[0] > 31 ? dateNums[0] : dateNums[1]);
    } else if (dateNums.size() == 1) {
      d = static_cast<int>(dateNums[0]);
      y = 0;
    } else {
      return false;
    }
    m = monthWord;
    hasDate = true;
  } else if (dateNums.size() == 3) {
    // A first number above 31 signals year, month, day order; otherwise the order is month, day,
    // year.
    if (dateNums[0] > 31) {
      y = static_cast<int>(dateNums[0]);
      m = static_cast<int>(dateNums[1]);
      d = static_cast<int>(dateNums[2]);
    } else {
      m = static_cast<int>(dateNums[0]);
      d = static_cast<int>(dateNums[1]);
      y = static_cast<int>(dateNums[2]);
      // If the first number cannot be a month but the second can, they change places: "25/12/2024"
      // becomes December 25.
      if (m > 12 && d <= 12) std::swap(m, d);
    }
    hasDate = true;
  } else if (dateNums.size() == 2) {
    m = static_cast<int>(dateNums[0]);
    d = static_cast<int>(dateNums[1]);
    y = 0;
    hasDate = true;
  } else if (!dateNums.empty()) {
    return false;
  }
  if (hasDate) {
    // Year 0 is replaced by the current year, so "March 5" gives a different value depending on
    // when it is parsed.
    if (y == 0) {
      int cy, cm, cd;
      DecodeDate(Now(), cy, cm, cd);
      y = cy;
    } else if (y < 100) {
      // Two-digit years split at 30: 29 becomes 2029 and 30 becomes 1930.
      y += y < 30 ? 2000 : 1900;
    }
  }
  TDateTime dv = 0;
  // The encoder does the calendar check, so a day such as February 30 makes the whole parse fail.
  // A text with only a time skips this and keeps day 0.
  if (hasDate && !TryEncodeDate(y, m, d, dv)) return false;
  double tv = 0;
  if (nTime) {
    long h = timeParts[0], mi = timeParts[1] < 0 ? 0 : timeParts[1], s = timeParts[2] < 0 ? 0 : timeParts[2];
    if (ampm) {
      // With am or pm the hour must be 1 to 12, so "13:00 pm" is refused. Then 12 am becomes 0, 12
      // pm stays 12, and 5 pm becomes 17.
      if (h < 1 || h > 12) return false;
      if (ampm == 1 && h == 12) h = 0;
      if (ampm == 2 && h != 12) h += 12;
    }
    if (h > 23 || mi > 59 || s > 59) return false;
    // 18:00 is 64800 seconds, so 0.75 of a day.
    tv = (h * 3600 + mi * 60 + s) / 86400.0;
  } else if (ampm) {
    // An am or pm with no time to apply to makes the text invalid.
    return false;
  }
  // Before day 0 the time is subtracted so that it extends the fraction away from zero: day -1 at
  // 6:00 is -1.25, which DateToText reads back as the same moment.
  out = dv < 0 ? dv - tv : dv + tv;
  return true;
}

// ---- conversions ----------------------------------------------------------------------------------------

namespace {

double StrToDouble(const String& s) {
  double d;
  if (ParseNumber(s, d)) return d;
  Raise(13);
}

}  // namespace

// Null raises 94, while Empty gives an empty text. Arrays and objects end in the type mismatch; a
// default property is not looked up here.
String Value::ToStr() const {
  switch (FType) {
    case vtEmpty: return String();
    case vtNull: Raise(94);
    case vtString: return StrRef();
    case vtBoolean: return FI ? u"True" : u"False";
    case vtInteger:
    case vtLong:
    case vtByte: return FromAscii(std::to_string(FI));
    case vtSingle: {
      char buf[48];
      // Seven digits suit the precision of a Single; the fifteen used for a Double would show
      // noise such as 0.100000001490116 for 0.1.
      std::snprintf(buf, sizeof buf, "%.7G", FD);
      return FD == 0 ? String(u"0") : FromAscii(buf);
    }
    case vtDouble: return DoubleToText(FD);
    case vtCurrency: return CurrencyToText(FI);
    case vtDate: return DateToText(FD);
    case vtError: return u"Error " + FromAscii(std::to_string(FI));
    default: Raise(13);
  }
}

double Value::ToDouble() const {
  switch (FType) {
    case vtEmpty: return 0;
    case vtNull: Raise(94);
    case vtInteger:
    case vtLong:
    case vtByte:
    case vtBoolean: return static_cast<double>(FI);
    case vtSingle:
    case vtDouble:
    case vtDate: return FD;
    // Currency is held as an integer count of ten-thousandths, so 15000 means 1.5.
    case vtCurrency: return static_cast<double>(FI) / 10000.0;
    case vtString: return StrToDouble(StrRef());
    default: Raise(13);
  }
}

int32_t Value::ToLong() const {
  // Integer kinds skip the trip through double, since their stored value is already exact and in
  // range.
  if (FType == vtInteger || FType == vtLong || FType == vtByte || FType == vtBoolean) return static_cast<int32_t>(FI);
  if (FType == vtEmpty) return 0;
  const double d = RoundHalfEven(ToDouble());
  // Written as a negated range test so that NaN, which fails both comparisons, also raises. The
  // check comes after rounding and before the cast, which would be undefined for a value out of
  // range.
  if (!(d >= -2147483648.0 && d <= 2147483647.0)) Raise(6);
  return static_cast<int32_t>(d);
}

int16_t Value::ToInteger() const {
  const int32_t v = ToLong();
  if (v < -32768 || v > 32767) Raise(6);
  return static_cast<int16_t>(v);
}

bool Value::ToBool() const {
  switch (FType) {
    case vtEmpty: return false;
    case vtNull: Raise(94);
    case vtString: {
      const String& s = StrRef();
      // The words are tried before the number, in any case. Other text must be numeric: "0" is
      // False, "2" is True and "abc" raises 13.
      if (UpperName(s) == u"TRUE") return true;
      if (UpperName(s) == u"FALSE") return false;
      return StrToDouble(s) != 0;
    }
    default: return ToDouble() != 0;
  }
}

double Value::ToDate() const {
  if (FType == vtString) {
    double d;
    // The date reading gets the first try and the number the second: "45000" is no date to
    // ParseDate, since one number alone is refused, so it becomes the serial day 45000.
    if (ParseDate(StrRef(), d)) return d;
    if (ParseNumber(StrRef(), d)) return d;
    Raise(13);
  }
  const double d = ToDouble();
  if (d < -657434.0 || d >= 2958466.0) Raise(6);
  return d;
}

int64_t Value::ToCurrencyScaled() const {
  if (FType == vtCurrency) return FI;
  const double d = ToDouble() * 10000.0;
  // The limit lies just under the largest int64_t, so the cast below is always defined. NaN fails
  // the test and raises too.
  if (!(std::fabs(d) < 9.2233720368547e18)) Raise(6);
  return static_cast<int64_t>(RoundHalfEven(d));
}

// The strict counterpart of Obj: a value that is no object raises 424 here, where Obj returns
// null.
std::shared_ptr<IDispatch> Value::ToObject() const {
  if (FType != vtObject) Raise(424);
  return Obj();
}

Variant Value::ToVariant() const {
  switch (FType) {
    case vtEmpty: return Variant();
    case vtNull: return Variant::Null();
    case vtInteger: return Variant::OfType(varSmallint, FI);
    case vtLong: return Variant(static_cast<int>(FI));
    case vtByte: return Variant::OfType(varByte, FI);
    case vtBoolean: return Variant(FI != 0);
    case vtSingle: return Variant(static_cast<float>(FD));
    case vtDouble: return Variant(FD);
    case vtCurrency: return Variant::Currency(static_cast<double>(FI) / 10000.0);
    case vtDate: return Variant::Date(FD);
    case vtString: return Variant(StrRef());
    case vtObject: return Variant(Obj());
    case vtError: return Variant::Error(static_cast<int32_t>(FI));
    case vtArray: {
      std::vector<Variant> items;
      const Array& a = ArrayRef();
      items.reserve(a.Data.size());
      // Converts nested arrays by recursion. The elements go out as one flat list in Data order,
      // and the bounds are not passed on.
      for (const Value& v : a.Data) items.push_back(v.ToVariant());
      return Variant::Array(std::move(items));
    }
    default: return Variant();
  }
}

Value Value::FromVariant(const Variant& in) {
  // Follows a reference to the actual value first, so the type tests below see the content and not
  // the reference.
  const Variant& v = in.Deref();
  if (v.IsArray()) {
    auto a = std::make_shared<Array>();
    const auto& items = v.AsArray();
    // The incoming list becomes one dimension starting at 0. An empty list gets the bound -1,
    // which Count turns into 0 elements.
    a->Upper = {static_cast<int32_t>(items.size()) - 1};
    for (const Variant& item : items) a->Data.push_back(FromVariant(item));
    return FromArray(std::move(a));
  }
  switch (v.VarType() & varTypeMask) {
    case varEmpty: return Value();
    case varNull: return Null();
    case varSmallint:
    case varShortInt: return Integer(static_cast<int16_t>(v.AsInteger()));
    case varByte: return Byte(static_cast<uint8_t>(v.AsInteger()));
    case varWord:
    case varInteger: return Long(v.AsInteger());
    case varLongWord:
    case varInt64:
    case varUInt64: {
      int64_t i = v.AsInt64();
      // Wide integers stay Long while they fit; 3000000000 does not and becomes a Double.
      if (i >= INT32_MIN && i <= INT32_MAX) return Long(static_cast<int32_t>(i));
      return Double(static_cast<double>(i));
    }
    case varBoolean: return Bool(v.AsBoolean());
    case varSingle: return Single(static_cast<float>(v.AsDouble()));
    case varDouble: return Double(v.AsDouble());
    // The product is rounded, not cut, because an amount such as 1.1 is not exact in binary and
    // could otherwise lose a ten-thousandth.
    case varCurrency: return CurrencyScaled(static_cast<int64_t>(RoundHalfEven(v.AsDouble() * 10000.0)));
    case varDate: return Date(v.AsDate());
    case varDispatch: return Object(v.AsDispatch());
    case varError: return ErrorValue(v.ErrorCode());
    case varUnknown: return Object(nullptr);
    default:
      if (v.IsString()) return Str(v.AsString());
      // Types without a counterpart here arrive as their text.
      return Str(VarToStr(v));
  }
}

// ---- arithmetic ------------------------------------------------------------------------------------------

namespace {

// Numeric kinds in promotion order.
enum TKind { kByte, kInteger, kLong, kCurrency, kSingle, kDouble, kDate };

// Empty and Boolean calculate as Integer, and a string as Double. Null has no kind and would raise
// 13, so operators must deal with Null before calling this.
TKind KindOf(const Value& v) {
  switch (v.Type()) {
    case vtByte: return kByte;
    case vtEmpty:
    case vtInteger:
    case vtBoolean: return kInteger;
    case vtLong: return kLong;
    case vtSingle: return kSingle;
    case vtDouble:
    case vtString: return kDouble;
    case vtCurrency: return kCurrency;
    case vtDate: return kDate;
    default: Raise(13);
  }
}

// Normally the later kind in the enum wins, so its order matters. Currency with Single is the
// exception: it goes to Double, since a Single would keep too few digits of the amount.
TKind Wider(TKind a, TKind b) {
  if (a == kDate || b == kDate) return kDate;
  if ((a == kCurrency && (b == kSingle || b == kDouble)) || (b == kCurrency && (a == kSingle || a == kDouble)))
    return kDouble;
  return a > b ? a : b;
}

// Picks the first type, starting at k, that holds the result, so integer arithmetic widens instead
// of overflowing. Byte 200 + 100 gives Integer 300, Integer 30000 + 30000 gives Long 60000, and
// anything beyond Long becomes a Double. A negative Byte result moves to Integer.
Value FitInt(int64_t r, TKind k) {
  if (k == kByte && r >= 0 && r <= 255) return Value::Byte(static_cast<uint8_t>(r));
  if (k <= kInteger && r >= -32768 && r <= 32767) return Value::Integer(static_cast<int16_t>(r));
  if (r >= INT32_MIN && r <= INT32_MAX) return Value::Long(static_cast<int32_t>(r));
  return Value::Double(static_cast<double>(r));
}

Value FloatResult(double r, TKind k) {
  if (k == kDate) {
    if (r < -657434.0 || r >= 2958466.0) Raise(6);
    return Value::Date(r);
  }
  if (std::isinf(r) || std::isnan(r)) Raise(6);
  // A Single result too large for a float is kept as a Double instead of raising.
  if (k == kSingle && std::fabs(r) <= std::numeric_limits<float>::max()) return Value::Single(static_cast<float>(r));
  return Value::Double(r);
}

// Shared body of add, subtract and multiply: the wider kind of the two operands decides whether
// the integer or the floating operation runs and what type comes back.
template <class IntOp, class FloatOp>
Value Arith(const Value& a, const Value& b, IntOp iop, FloatOp fop, bool currencyScaledMul) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  const TKind k = Wider(KindOf(a), KindOf(b));
  // The operands are 32-bit values widened to 64 bits, so their sum, difference or product cannot
  // overflow before FitInt picks the type.
  if (k <= kLong) return FitInt(iop(static_cast<int64_t>(a.ToLong()), static_cast<int64_t>(b.ToLong())), k);
  if (k == kCurrency) {
    double r = currencyScaledMul ? fop(a.ToDouble(), b.ToDouble()) : fop(a.ToDouble(), b.ToDouble());
    // The result is computed in whole units and scaled afterwards: Currency 1.5 times Integer 3 is
    // 4.5, stored as 45000. Rounding keeps four decimals.
    r = r * 10000.0;
    if (!(std::fabs(r) < 9.2233720368547e18)) Raise(6);
    return Value::CurrencyScaled(static_cast<int64_t>(RoundHalfEven(r)));
  }
  return FloatResult(fop(a.ToDouble(), b.ToDouble()), k);
}

}  // namespace

Value OpAdd(const Value& a, const Value& b) {
  // Only two strings are joined. A string with a number goes to Arith as a Double, so "5" + 3 is 8
  // and "a" + 3 raises 13.
  if (a.IsString() && b.IsString()) return Value::Str(a.StrRef() + b.StrRef());
  if (a.IsString() && b.IsEmpty()) return a;
  if (b.IsString() && a.IsEmpty()) return b;
  return Arith(
      a, b, [](int64_t x, int64_t y) { return x + y; }, [](double x, double y) { return x + y; }, false);
}

Value OpSub(const Value& a, const Value& b) {
  // The distance between two dates is a plain number of days. A date minus a number stays a Date
  // through Arith.
  if (a.Type() == vtDate && b.Type() == vtDate) return Value::Double(a.ToDouble() - b.ToDouble());
  return Arith(
      a, b, [](int64_t x, int64_t y) { return x - y; }, [](double x, double y) { return x - y; }, false);
}

Value OpMul(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  if (a.Type() == vtDate || b.Type() == vtDate) return Value::Double(a.ToDouble() * b.ToDouble());
  return Arith(
      a, b, [](int64_t x, int64_t y) { return x * y; }, [](double x, double y) { return x * y; }, true);
}

Value OpDiv(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  const double y = b.ToDouble();
  const double x = a.ToDouble();
  // Zero divided by zero raises overflow, while any other number divided by zero raises division
  // by zero.
  if (y == 0) Raise(x == 0 ? 6 : 11);
  const double r = x / y;
  if (std::isinf(r)) Raise(6);
  // Division gives a Double even for two integers, so 6 / 3 is Double 2; only two Singles keep
  // their type.
  if (a.Type() == vtSingle && b.Type() == vtSingle) return Value::Single(static_cast<float>(r));
  return Value::Double(r);
}

namespace {
// Kind for the operators that work on whole numbers. Everything wider than Integer, fractions and
// strings included, counts as Long because ToLong has already rounded it.
TKind IntKind(const Value& a, const Value& b) {
  TKind ka = KindOf(a), kb = KindOf(b);
  if (ka == kByte && kb == kByte) return kByte;
  if (ka <= kInteger && kb <= kInteger) return kInteger;
  return kLong;
}
}  // namespace

Value OpIntDiv(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  const int64_t x = a.ToLong(), y = b.ToLong();
  if (y == 0) Raise(11);
  return FitInt(x / y, IntKind(a, b));
}

Value OpMod(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  const int64_t x = a.ToLong(), y = b.ToLong();
  if (y == 0) Raise(11);
  // The sign follows the left operand: -7 Mod 3 is -1 and 7 Mod -3 is 1.
  return FitInt(x % y, IntKind(a, b));
}

Value OpPow(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  const double x = a.ToDouble(), y = b.ToDouble();
  if (x == 0 && y < 0) Raise(5);
  // A negative base has a real result only for a whole exponent: (-2) ^ 3 is -8, but (-2) ^ 0.5
  // raises 5.
  if (x < 0 && y != std::floor(y)) Raise(5);
  const double r = std::pow(x, y);
  if (std::isinf(r)) Raise(6);
  return Value::Double(r);
}

Value OpNeg(const Value& a) {
  switch (a.Type()) {
    case vtNull: return a;
    case vtEmpty: return Value::Integer(0);
    case vtInteger:
    case vtBoolean:
    // Starts from Integer because a Byte cannot be negative. Integer -32768 negates to 32768,
    // which FitInt returns as a Long.
    case vtByte: return FitInt(-a.RawInt(), kInteger);
    case vtLong: return FitInt(-a.RawInt(), kLong);
    case vtSingle: return Value::Single(static_cast<float>(-a.RawDouble()));
    case vtDouble: return Value::Double(-a.RawDouble());
    case vtDate: return Value::Date(-a.RawDouble());
    case vtCurrency: return Value::CurrencyScaled(-a.RawInt());
    case vtString: return Value::Double(-a.ToDouble());
    default: Raise(13);
  }
}

// Null counts as an empty text when the other side is not Null; only two Nulls give Null. This
// differs from the arithmetic operators, where a single Null is enough.
Value OpConcat(const Value& a, const Value& b) {
  if (a.IsNull() && b.IsNull()) return Value::Null();
  String s = a.IsNull() ? String() : a.ToStr();
  if (!b.IsNull()) {
    const String t = b.ToStr();
    // Checked before appending, so an oversized result is refused without being built.
    if (s.size() + t.size() > Limits().MaxStringLength) Raise(14);
    s += t;
  }
  return Value::Str(std::move(s));
}

// ---- logic ----------------------------------------------------------------------------------------------

namespace {

bool BothBool(const Value& a, const Value& b) { return a.Type() == vtBoolean && b.Type() == vtBoolean; }

// Yields the 32-bit pattern the logical operators combine. The word "true" in any case means all
// bits set, other text must be numeric, and fractions are rounded. Null would raise, so callers
// test for it first.
int32_t Bits(const Value& v) {
  if (v.IsString()) {
    const String up = UpperName(v.StrRef());
    if (up == u"TRUE") return -1;
    if (up == u"FALSE") return 0;
  }
  return v.ToLong();
}

// Two Booleans give a Boolean; other operands give the integer type that IntKind names. The cast
// drops the extra high bits: for two Bytes, 5 Eqv 5 yields -1 in 32 bits and comes back as Byte
// 255.
Value BitResult(int64_t r, const Value& a, const Value& b) {
  if (BothBool(a, b)) return Value::Bool(r != 0);
  const TKind k = IntKind(a.IsNull() ? b : a, b.IsNull() ? a : b);
  if (k == kByte) return Value::Byte(static_cast<uint8_t>(r));
  if (k == kInteger) return Value::Integer(static_cast<int16_t>(r));
  return Value::Long(static_cast<int32_t>(r));
}

}  // namespace

Value OpNot(const Value& a) {
  if (a.IsNull()) return a;
  if (a.Type() == vtBoolean) return Value::Bool(a.RawInt() == 0);
  // The bits are flipped within the operand's own width: Not of Byte 5 is 250, while Not of
  // Integer 5 is -6.
  if (a.Type() == vtByte) return Value::Byte(static_cast<uint8_t>(~a.RawInt()));
  if (a.Type() == vtInteger || a.IsEmpty()) return Value::Integer(static_cast<int16_t>(~a.RawInt()));
  return Value::Long(~Bits(a));
}

Value OpAnd(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) {
    const Value& o = a.IsNull() ? b : a;
    // A zero settles the result whatever the unknown side is, so 0 And Null is 0. The known
    // operand is passed twice so that it alone sets the type.
    if (!o.IsNull() && Bits(o) == 0) return BitResult(0, o, o);
    return Value::Null();
  }
  return BitResult(Bits(a) & Bits(b), a, b);
}

Value OpOr(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) {
    const Value& o = a.IsNull() ? b : a;
    // The mirror case of OpAnd: only a side with all bits set hides the unknown one. 5 Or Null
    // remains Null.
    if (!o.IsNull() && Bits(o) == -1) return BitResult(-1, o, o);
    return Value::Null();
  }
  return BitResult(Bits(a) | Bits(b), a, b);
}

Value OpXor(const Value& a, const Value& b) {
  // Each bit depends on both sides, so one Null always makes the result unknown; the same holds
  // for Eqv.
  if (a.IsNull() || b.IsNull()) return Value::Null();
  return BitResult(Bits(a) ^ Bits(b), a, b);
}

Value OpEqv(const Value& a, const Value& b) {
  if (a.IsNull() || b.IsNull()) return Value::Null();
  return BitResult(~(Bits(a) ^ Bits(b)), a, b);
}

// Computes (Not a) Or b. With one side Null the result is known only if the right side has all
// bits set or the left side is 0.
Value OpImp(const Value& a, const Value& b) {
  if (a.IsNull()) {
    if (!b.IsNull() && Bits(b) == -1) return BitResult(-1, b, b);
    return Value::Null();
  }
  if (b.IsNull()) {
    if (Bits(a) == 0) return BitResult(-1, a, a);
    return Value::Null();
  }
  return BitResult(~Bits(a) | Bits(b), a, b);
}

// ---- comparison -----------------------------------------------------------------------------------------

namespace {

// Returns -1, 0 or 1. Characters are compared by code unit, so "B" sorts before "a" unless text is
// set, which folds a to z only. When one string begins the other, the shorter is less.
int CompareText(const String& x, const String& y, bool text) {
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    Char c = x[i], d = y[i];
    if (text) {
      if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
      if (d >= u'a' && d <= u'z') d = static_cast<Char>(d - 32);
    }
    if (c != d) return c < d ? -1 : 1;
  }
  return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
}

}  // namespace

int Compare(const Value& a, const Value& b, bool textCompare) {
  // The result 2 means unknown and lies outside -1, 0 and 1, so callers must test for it before
  // using the sign. The test comes first, so Null against an array gives 2 and not an error.
  if (a.IsNull() || b.IsNull()) return 2;
  if (a.IsObject() || b.IsObject() || a.IsArray() || b.IsArray()) Raise(13);
  const bool sa = a.IsString(), sb = b.IsString();
  if (sa && sb) return CompareText(a.StrRef(), b.StrRef(), textCompare);
  if (sa || sb) {
    const Value& other = sa ? b : a;
    // Empty behaves as the empty text next to a string, so Empty equals "".
    if (other.IsEmpty())
      return sa ? CompareText(a.StrRef(), String(), textCompare) : CompareText(String(), b.StrRef(), textCompare);
    // The string is not parsed here: 5 and "5" are unequal, and 5 is the smaller.
    return sa ? 1 : -1;  // a number is less than a text
  }
  // Integer kinds and pairs of Currency compare their raw stored integers, which is exact; a
  // Currency turned into a double could lose its last digits.
  if (a.IsIntegral() && b.IsIntegral()) return a.RawInt() < b.RawInt() ? -1 : a.RawInt() > b.RawInt() ? 1 : 0;
  if (a.Type() == vtCurrency && b.Type() == vtCurrency)
    return a.RawInt() < b.RawInt() ? -1 : a.RawInt() > b.RawInt() ? 1 : 0;
  const double x = a.ToDouble(), y = b.ToDouble();
  return x < y ? -1 : x > y ? 1 : 0;
}

Value OpCompare(TCmp op, const Value& a, const Value& b) {
  const int c = Compare(a, b);
  // Null is passed on for every operator, so even Null = Null gives Null and not True.
  if (c == 2) return Value::Null();
  switch (op) {
    case cmpEq: return Value::Bool(c == 0);
    case cmpNe: return Value::Bool(c != 0);
    case cmpLt: return Value::Bool(c < 0);
    case cmpGt: return Value::Bool(c > 0);
    case cmpLe: return Value::Bool(c <= 0);
    case cmpGe: return Value::Bool(c >= 0);
  }
  return Value();
}

// ---- inspection ----------------------------------------------------------------------------------------

uint16_t VarTypeOf(const Value& v) {
  // An array reports the array flag combined with the Variant element type, since its elements can
  // be of mixed types.
  if (v.IsArray()) return vtArray | vtVariant;
  return v.Type();
}

}  // namespace ql::vbs
