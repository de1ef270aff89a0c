// The runtime's built-in functions, constants and the Err object.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/activescript/vbscript/Builtins.Internal.h"
#include "platform/com/AutoObject.h"
#include "platform/rtl/DateUtils.h"

namespace ql::vbs {

namespace builtins {

// ---- conversions ----------------------------------------------------------------------------------

Value FnCBool(Frame& f, Args& a) { return Value::Bool(Sc(f, a[0]).ToBool()); }
// Converts through Long first, so the range test sees the full number and 256 raises 6 instead of
// wrapping to 0.
Value FnCByte(Frame& f, Args& a) {
  const int32_t v = Sc(f, a[0]).ToLong();
  if (v < 0 || v > 255) Raise(6);
  return Value::Byte(static_cast<uint8_t>(v));
}
// Currency travels as a 64-bit integer in units of 1/10000, so no floating-point value is used
// between the two calls here.
Value FnCCur(Frame& f, Args& a) { return Value::CurrencyScaled(Sc(f, a[0]).ToCurrencyScaled()); }
Value FnCDate(Frame& f, Args& a) { return Value::Date(Sc(f, a[0]).ToDate()); }
Value FnCDbl(Frame& f, Args& a) { return Value::Double(Sc(f, a[0]).ToDouble()); }
Value FnCInt(Frame& f, Args& a) { return Value::Integer(Sc(f, a[0]).ToInteger()); }
Value FnCLng(Frame& f, Args& a) { return Value::Long(Sc(f, a[0]).ToLong()); }
Value FnCSng(Frame& f, Args& a) {
  const double d = Sc(f, a[0]).ToDouble();
  // Tested as a double before the cast, because converting a value outside the range of float has
  // no defined result.
  if (std::fabs(d) > 3.402823466e38) Raise(6);
  return Value::Single(static_cast<float>(d));
}
Value FnCStr(Frame& f, Args& a) { return Value::Str(StrArg(f, a, 0)); }

// The width follows the type of the value. Integer, Byte, Boolean and Empty are shown as 16 bits
// and the rest as 32, so -1 as an Integer gives FFFF in hex and as a Long FFFFFFFF.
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

// Gives the result r the type of the argument v. Integer, Long and Byte return v itself and ignore
// r, so this suits only operations that leave whole numbers unchanged. Booleans and Empty become
// Integer, and types not listed, such as strings, become Double.
Value KeepKind(const Value& v, double r) {
  switch (v.Type()) {
    case vtInteger:
    case vtLong:
    case vtByte: return v;
    case vtBoolean: return Value::Integer(static_cast<int16_t>(v.RawInt()));
    case vtEmpty: return Value::Integer(0);
    case vtSingle: return Value::Single(static_cast<float>(r));
    // r is in whole currency units, while CurrencyScaled expects ten-thousandths.
    case vtCurrency: return Value::CurrencyScaled(static_cast<int64_t>(r * 10000.0));
    case vtDate: return Value::Date(r);
    default: return Value::Double(r);
  }
}
// Cuts toward zero, where FnInt rounds down: -2.5 gives -2 here and -3 there.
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
  // These types are settled by the sign of the raw integer, without a detour through double. A
  // Boolean that is not negative can only be False, which becomes the Integer 0.
  if (v.Type() == vtInteger || v.Type() == vtLong || v.Type() == vtBoolean)
    return v.RawInt() < 0 ? OpNeg(v) : (v.Type() == vtBoolean ? Value::Integer(0) : v);
  // The raw value is the scaled integer, so dropping its sign is exact.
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
  // A string is rounded as a Double; the other types keep their kind through KeepKind.
  if (n == 0) return KeepKind(a[0].IsString() ? Value::Double(0) : a[0], RoundHalfEven(d));
  const double p = std::pow(10.0, n);
  // Moves the wanted digits in front of the decimal point, rounds there and moves them back: 1.237
  // with n = 2 becomes 123.7, then 124, then 1.24.
  const double r = RoundHalfEven(d * p) / p;
  // Whole numbers have no decimals to round, so they are returned as they came.
  return a[0].IsIntegral() ? a[0] : KeepKind(a[0].IsString() ? Value::Double(0) : a[0], r);
}

// ---- inspection ----------------------------------------------------------------------------------------

Value FnIsArray(Frame&, Args& a) { return Value::Bool(a[0].IsArray()); }
Value FnIsEmpty(Frame&, Args& a) { return Value::Bool(a[0].IsEmpty()); }
Value FnIsNull(Frame&, Args& a) { return Value::Bool(a[0].IsNull()); }
// Looks at the argument itself. Going through Sc would replace an object by its default value and
// lose the answer.
Value FnIsObject(Frame&, Args& a) { return Value::Bool(a[0].IsObject()); }
Value FnIsNumeric(Frame& f, Args& a) {
  // An object is judged by its default value. An empty object reference is not asked for one; it
  // keeps its object type and ends in the default case as False.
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
      // Only success matters; the parsed number is thrown away.
      return Value::Bool(ParseNumber(v.StrRef(), d));
    }
    default: return Value::Bool(false);
  }
}
Value FnTypeName(Frame& f, Args& a) { return Value::Str(f.E.TypeName(a[0])); }
Value FnVarType(Frame&, Args& a) { return Value::Integer(static_cast<int16_t>(VarTypeOf(a[0]))); }
// Dimensions count from 1. The check runs for LBound too, so asking for a dimension that the array
// lacks raises 9 even though each valid lower bound is 0.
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
  // The table sets no upper limit for Array, so gaps in the list have to be refused here, or their
  // error values would become items.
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
  // exp signals overflow by returning infinity, which is turned into the script's overflow error,
  // 6.
  if (std::isinf(r)) Raise(6);
  return Value::Double(r);
}
Value FnLog(Frame& f, Args& a) {
  const double d = Num(f, a);
  // Zero is refused as well, since its logarithm would be minus infinity.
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
    // Rnd(0) repeats the last number and leaves the sequence where it was.
    if (n == 0) return Value::Single(e.LastRnd);
    if (n < 0) {
      const float fl = static_cast<float>(n);
      uint32_t bits;
      std::memcpy(&bits, &fl, 4);
      // Folds the top byte of the float, its sign and most of its exponent, into the 24 bits that
      // are kept. The old seed plays no part, so the same negative argument yields the same number
      // each time. For -1 the bits are BF800000 and the seed becomes 8000BF before the step below.
      e.RndSeed = (bits + (bits >> 24)) & 0xFFFFFF;
    }
  }
  // Unsigned overflow does no harm, as the mask keeps only the low 24 bits. From a seed of 0 the
  // next seed is 12820163.
  e.RndSeed = (e.RndSeed * 1140671485u + 12820163u) & 0xFFFFFF;
  // Divides by 2 to the power of 24, so results lie from 0 up to but not including 1; 12820163
  // gives about 0.764. A float holds 24 bits exactly, so nothing is rounded.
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
    // Without an argument the seed is the number of seconds since midnight.
    seed = (n - std::floor(n)) * 86400.0;
  }
  const float fl = static_cast<float>(seed);
  uint32_t bits;
  std::memcpy(&bits, &fl, 4);
  // Replaces the upper 16 bits of the state and keeps its low byte, so the same argument repeats a
  // sequence only if that byte is also the same. Calling Rnd with a negative number first fixes
  // it. For 1 the bits are 3F800000, and the new seed is 3F8000 plus the old low byte.
  e.RndSeed = ((bits ^ (bits >> 16)) << 8 | (e.RndSeed & 0xFF)) & 0xFFFFFF;
  return Value();
}
Value FnRGB(Frame& f, Args& a) {
  // Values above 255 are capped, while negative ones raise 5.
  auto c = [&](size_t i) {
    int32_t v = LongArg(f, a, i);
    if (v < 0) Raise(5);
    return std::min(v, 255);
  };
  // Red sits in the lowest byte, as in the color constants of the table: RGB(255, 128, 0) is 255 +
  // 128 * 256 = 33023.
  return Value::Long(c(0) | c(1) << 8 | c(2) << 16);
}

// ---- the engine's services -----------------------------------------------------------------------------

Value FnGetRef(Frame& f, Args& a) { return f.E.GetRef(StrArg(f, a, 0)); }
Value FnCreateObject(Frame& f, Args& a) {
  const String cls = StrArg(f, a, 0);
  std::shared_ptr<IDispatch> obj;
  // With no creator installed obj stays null and the call ends in error 429 below.
  if (f.E.ObjectCreator) {
    try {
      obj = f.E.ObjectCreator(cls);
    } catch (const VbsError&) {
      // A script error is passed on unchanged; its clause comes first so that the later ones
      // cannot wrap it again.
      throw;
    } catch (const EScriptRuntimeError& ex) {
      VbsError e;
      // The component's own number and message reach the script, so its Err object can report
      // them.
      e.Number = ex.Number();
      e.Description = ex.Message();
      throw e;
    } catch (const std::exception& ex) {
      VbsError e;
      e.Number = 429;
      // Other exceptions carry no script number, so they become 429 with the class name and the
      // exception's text in the description.
      e.Description = ErrorText(429) + u": '" + cls + u"': " + FromUtf8(ex.what());
      throw e;
    }
  }
  // Covers both a missing creator and one that returned nothing.
  if (!obj) Raise(429, cls);
  return Value::Object(std::move(obj));
}
Value FnGetObject(Frame& f, Args& a) {
  // The text for the error is the first argument, or the second when the first is left out, as in
  // GetObject(, "name").
  const String what = Given(a, 0) ? StrArg(f, a, 0) : Given(a, 1) ? StrArg(f, a, 1) : String();
  Raise(429, what);
}
Value FnMsgBox(Frame& f, Args& a) {
  const String text = StrArg(f, a, 0);
  const int style = LongArg(f, a, 1, 0);
  const String title = Given(a, 2) ? StrArg(f, a, 2) : String(u"VBScript");
  // The host supplies the dialog. Without one the call fails with error 70 at once instead of
  // waiting for an answer that nobody can give.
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
  // value goes in as the default text and comes back as the entry. A false result gives an empty
  // text, which the script cannot tell from an empty entry.
  if (!f.E.InputBox(prompt, title, value)) return Value::Str(String());
  return Value::Str(value);
}
// The frame is passed along so that the text can be evaluated in the context of the calling
// procedure.
Value FnEval(Frame& f, Args& a) { return f.E.EvalText(f, StrArg(f, a, 0)); }
Value FnExecute(Frame& f, Args& a) {
  // The last argument is the only difference from ExecuteGlobal, which passes true.
  f.E.ExecuteText(f, StrArg(f, a, 0), false);
  return Value();
}
Value FnExecuteGlobal(Frame& f, Args& a) {
  f.E.ExecuteText(f, StrArg(f, a, 0), true);
  return Value();
}
// Hands out the interpreter's own Err object, so scripts read and change the same error state that
// the engine holds.
Value FnErr(Frame& f, Args&) { return Value::Object(f.E.ErrObject); }
Value FnScriptEngine(Frame&, Args&) { return Value::Str(u"VBScript"); }
Value FnMajor(Frame&, Args&) { return Value::Long(5); }
Value FnMinor(Frame&, Args&) { return Value::Long(8); }
Value FnBuild(Frame&, Args&) { return Value::Long(16384); }
Value FnGetLocale(Frame&, Args&) { return Value::Long(1033); }
// The argument is not read: the locale stays at 1033, the same value that GetLocale reports.
Value FnSetLocale(Frame&, Args&) { return Value::Long(1033); }

// ---- constants -------------------------------------------------------------------------------------------

#define QL_VBS_CONST(name, expr) \
  Value name(Frame&, Args&) { return expr; }
// Each line defines a function with the signature of a built-in, so a constant can stand in the
// same table as the functions. The value is built anew on each use.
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
  // One instance is made per number, so each table row gets a plain function pointer and needs no
  // separate place for its value.
  return Value::Int(N);
}

// A row holds the upper-cased name, the least and greatest number of arguments (-1 for no limit),
// the function, and true for a constant. The functions read their required arguments without
// checking the size, so a minimum set too low would let them read past the end of the list.
// Several names may share a function, as VBCRLF and VBNEWLINE do.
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
  // Built on the first call and only read afterwards. C++ makes this initialization happen once
  // even when several threads arrive together.
  static const std::unordered_map<String, int32_t> index = [] {
    std::unordered_map<String, int32_t> m;
    // The count comes from the array itself, so a new row is found without changes here. emplace
    // keeps the first entry, so a repeated name would leave its later row unreachable.
    for (size_t i = 0; i < sizeof kBuiltins / sizeof kBuiltins[0]; ++i)
      m.emplace(kBuiltins[i].Name, static_cast<int32_t>(i));
    return m;
  }();
  return index;
}

}  // namespace builtins

using namespace builtins;

// The name must already be upper-cased, because the lookup is exact. -1 means that there is no
// such built-in.
int32_t FindBuiltin(const String& uname) {
  const auto& index = BuiltinIndex();
  auto it = index.find(uname);
  return it == index.end() ? -1 : it->second;
}

// Takes an index from FindBuiltin and does not check it, so the caller has to sort out -1
// beforehand.
const TBuiltin& BuiltinAt(int32_t index) { return kBuiltins[index]; }

}  // namespace ql::vbs
