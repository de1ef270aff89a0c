// The built-in functions' shared parts: argument helpers, and the functions of texts and dates
// (Builtins.Text.cpp) that the table of Builtins.cpp names.
#pragma once

#include <vector>

#include "platform/activescript/vbscript/Interpreter.h"

namespace ql::vbs::builtins {

using Args = std::vector<Value>;

// An optional argument counts as absent in two ways: the call has no position i, or that position
// holds the error value DISP_E_PARAMNOTFOUND, which marks a gap in the argument list.
inline bool Given(const Args& a, size_t i) {
  return i < a.size() && !(a[i].Type() == vtError && a[i].RawInt() == DISP_E_PARAMNOTFOUND);
}
// Reduces an object to its default value through the interpreter. Other values pass as they are,
// Null included, so callers still have to test for Null.
inline Value Sc(Frame& f, const Value& v) { return v.IsObject() ? f.E.DefaultValue(v) : v; }
// Reads a[i] without a Given test, so it suits required arguments, or optional ones that the
// caller has already tested.
inline String StrArg(Frame& f, const Args& a, size_t i) { return Sc(f, a[i]).ToStr(); }
inline int32_t LongArg(Frame& f, const Args& a, size_t i, int32_t dflt = 0) {
  return Given(a, i) ? Sc(f, a[i]).ToLong() : dflt;
}
// Writes the scalar back into a, so after a false result the caller may use a[i] directly. It
// stops at the first Null, leaving later positions unconverted, and skips positions beyond the
// call's arguments.
inline bool AnyNull(Frame& f, Args& a, std::initializer_list<size_t> idx) {
  for (size_t i : idx)
    if (i < a.size()) {
      a[i] = Sc(f, a[i]);
      if (a[i].IsNull()) return true;
    }
  return false;
}

inline Value MakeArray(std::vector<Value> items) {
  auto arr = std::make_shared<Array>();
  // Upper holds the highest index, so an empty list gives -1. The size has to be read before the
  // next line moves the items away.
  arr->Upper = {static_cast<int32_t>(items.size()) - 1};
  arr->Data = std::move(items);
  return Value::FromArray(std::move(arr));
}

// Folds ASCII letters only; accented and other letters compare as they stand.
inline Char Up(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }

// Positions are zero-based here, while the script functions count from 1. In text mode an empty t
// matches at from itself, unless from lies past the end.
inline size_t Find(const String& s, const String& t, size_t from, bool text) {
  if (!text) return s.find(t, from);
  if (t.empty()) return from <= s.size() ? from : String::npos;
  for (size_t i = from; i + t.size() <= s.size(); ++i) {
    size_t k = 0;
    while (k < t.size() && Up(s[i + k]) == Up(t[k])) ++k;
    if (k == t.size()) return i;
  }
  return String::npos;
}

inline bool TextCompare(Frame& f, const Args& a, size_t i) {
  if (!Given(a, i)) return false;
  const int32_t c = Sc(f, a[i]).ToLong();
  // 2 is accepted but compares exactly, like 0.
  if (c < 0 || c > 2) Raise(5);
  return c == 1;
}

Value FnLen(Frame& f, Args& a);
Value FnLeft(Frame& f, Args& a);
Value FnRight(Frame& f, Args& a);
Value FnMid(Frame& f, Args& a);
Value FnInStr(Frame& f, Args& a);
Value FnInStrRev(Frame& f, Args& a);
Value FnLCase(Frame& f, Args& a);
Value FnUCase(Frame& f, Args& a);
Value FnLTrim(Frame& f, Args& a);
Value FnRTrim(Frame& f, Args& a);
Value FnTrim(Frame& f, Args& a);
Value FnSpace(Frame& f, Args& a);
Value FnString(Frame& f, Args& a);
Value FnStrComp(Frame& f, Args& a);
Value FnStrReverse(Frame& f, Args& a);
Value FnReplace(Frame& f, Args& a);
Value FnSplit(Frame& f, Args& a);
Value FnJoin(Frame& f, Args& a);
Value FnFilter(Frame& f, Args& a);
Value FnAsc(Frame& f, Args& a);
Value FnAscW(Frame& f, Args& a);
Value FnChr(Frame& f, Args& a);
Value FnChrW(Frame& f, Args& a);
Value FnEscape(Frame& f, Args& a);
Value FnUnescape(Frame& f, Args& a);
Value FnFormatNumber(Frame& f, Args& a);
Value FnFormatCurrency(Frame& f, Args& a);
Value FnFormatPercent(Frame& f, Args& a);
Value FnNow(Frame& f, Args& a);
Value FnDate(Frame& f, Args& a);
Value FnTime(Frame& f, Args& a);
Value FnYear(Frame& f, Args& a);
Value FnMonth(Frame& f, Args& a);
Value FnDay(Frame& f, Args& a);
Value FnHour(Frame& f, Args& a);
Value FnMinute(Frame& f, Args& a);
Value FnSecond(Frame& f, Args& a);
Value FnWeekday(Frame& f, Args& a);
Value FnWeekdayName(Frame& f, Args& a);
Value FnMonthName(Frame& f, Args& a);
Value FnDateAdd(Frame& f, Args& a);
Value FnDateDiff(Frame& f, Args& a);
Value FnDatePart(Frame& f, Args& a);
Value FnDateSerial(Frame& f, Args& a);
Value FnTimeSerial(Frame& f, Args& a);
Value FnDateValue(Frame& f, Args& a);
Value FnTimeValue(Frame& f, Args& a);
Value FnTimer(Frame& f, Args& a);
Value FnIsDate(Frame& f, Args& a);
Value FnFormatDateTime(Frame& f, Args& a);

}  // namespace ql::vbs::builtins
