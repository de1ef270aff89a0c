// The values a VBScript program computes with: the variant subtypes, arrays with value semantics,
// the language's conversions and operators, and the run-time error it raises.
// Thread-safety: values are plain data; shared strings and arrays are copied before they change,
// so a value may move to another thread once no other thread holds a copy of it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "platform/com/Dispatch.h"

namespace ql::vbs {

// Subtype codes as VarType answers them.
enum TVbsType : uint16_t {
  vtEmpty = 0,
  vtNull = 1,
  vtInteger = 2,
  vtLong = 3,
  vtSingle = 4,
  vtDouble = 5,
  vtCurrency = 6,
  vtDate = 7,
  vtString = 8,
  vtObject = 9,
  vtError = 10,
  vtBoolean = 11,
  vtVariant = 12,
  vtByte = 17,
  vtArray = 0x2000,
};

// A run-time or compile error: its number, text, and the position once known (zero-based; -1 unknown).
struct VbsError {
  int32_t Number = 0;
  String Description;
  String Source;
  int32_t Line = -1;
  int32_t Column = -1;
  bool Compile = false;
};

// The standard text of an error number ("Type mismatch", ...); "Unknown runtime error" otherwise.
String ErrorText(int32_t number);
[[noreturn]] void Raise(int32_t number);
[[noreturn]] void Raise(int32_t number, const String& detail);  // text + ": '" + detail + "'"

struct Array;

class Value {
 public:
  Value() = default;
  static Value Null() { return Value(vtNull); }
  static Value Int(int32_t v) { return v >= -32768 && v <= 32767 ? I(vtInteger, v) : I(vtLong, v); }
  static Value Integer(int16_t v) { return I(vtInteger, v); }
  static Value Long(int32_t v) { return I(vtLong, v); }
  static Value Byte(uint8_t v) { return I(vtByte, v); }
  static Value Bool(bool v) { return I(vtBoolean, v ? -1 : 0); }
  static Value Double(double v) { return D(vtDouble, v); }
  static Value Single(float v) { return D(vtSingle, static_cast<double>(v)); }
  static Value Date(double v) { return D(vtDate, v); }
  static Value CurrencyScaled(int64_t scaled) { return I(vtCurrency, scaled); }
  static Value ErrorValue(int32_t code) { return I(vtError, code); }
  static Value Str(String s);
  static Value Object(std::shared_ptr<IDispatch> o);
  static Value Nothing() { return Object(nullptr); }
  static Value FromArray(std::shared_ptr<Array> a);

  // Back to Empty, letting go of what it held.
  void Clear() {
    if (FP) FP.reset();
    FType = vtEmpty;
    FI = 0;
  }
  // Assignment without the shared pointer's calls while neither value holds a pointer, as numbers
  // do; the same as operator= otherwise.
  void Set(const Value& o) {
    if (!FP && !o.FP) {
      FType = o.FType;
      FI = o.FI;
    } else {
      *this = o;
    }
  }
  void Set(Value&& o) {
    if (!FP && !o.FP) {
      FType = o.FType;
      FI = o.FI;
    } else {
      *this = std::move(o);
    }
  }
  uint16_t Type() const { return FType; }
  bool IsEmpty() const { return FType == vtEmpty; }
  bool IsNull() const { return FType == vtNull; }
  bool IsString() const { return FType == vtString; }
  bool IsObject() const { return FType == vtObject; }
  bool IsArray() const { return FType == vtArray; }
  bool IsIntegral() const { return FType == vtInteger || FType == vtLong || FType == vtByte || FType == vtBoolean; }
  bool IsNumericType() const;  // a number subtype, Boolean, Date or Empty
  int64_t RawInt() const { return FI; }
  double RawDouble() const { return FD; }

  const String& StrRef() const;  // a String subtype's text
  String* MutableStr();          // the text, unshared first; String subtype only
  std::shared_ptr<IDispatch> Obj() const;
  // The object without a count of its own: valid while this value holds it.
  IDispatch* ObjPtr() const { return FType == vtObject ? static_cast<IDispatch*>(FP.get()) : nullptr; }
  Array& MutableArray();  // unshared first
  const Array& ArrayRef() const;
  std::shared_ptr<Array> ArrayPtr() const;

  // Conversions with the language's rules; Raise 13 / 6 / 94 on failure.
  String ToStr() const;  // Empty -> "", Null raises 94
  double ToDouble() const;
  int32_t ToLong() const;  // banker's rounding, range of Long
  int16_t ToInteger() const;
  bool ToBool() const;
  double ToDate() const;
  int64_t ToCurrencyScaled() const;
  std::shared_ptr<IDispatch> ToObject() const;  // 424 for a non-object

  // Automation variants at the boundary to hosts and objects.
  Variant ToVariant() const;
  static Value FromVariant(const Variant& v);

 private:
  static Value I(uint16_t t, int64_t i) {
    Value v(t);
    v.FI = i;
    return v;
  }
  static Value D(uint16_t t, double d) {
    Value v(t);
    v.FD = d;
    return v;
  }
  explicit Value(uint16_t t) : FType(t) {}
  uint16_t FType = vtEmpty;
  union {
    int64_t FI = 0;
    double FD;
  };
  std::shared_ptr<void> FP;  // String, IDispatch or Array
};

// A VBScript array: bounds per dimension (lower bounds are 0); the first index moves fastest, so
// that ReDim Preserve, which may change only the last dimension, keeps every element in place.
struct Array {
  std::vector<int32_t> Upper;  // upper bound of each dimension (-1: empty)
  std::vector<Value> Data;
  bool Fixed = false;  // a Dim a(n) array: no ReDim
  size_t Count() const;
  // Element offset; Raise 9 out of range or wrong number of indexes.
  size_t Offset(const int32_t* idx, size_t n) const;
  // New shape; preserve keeps elements (only the last dimension may change size).
  void Redim(const std::vector<int32_t>& upper, bool preserve);
};

// What one script may hold: longer texts raise 14 (Out of string space), larger arrays 7.
struct TLimits {
  size_t MaxStringLength = size_t{1} << 28;
  size_t MaxArrayElements = size_t{1} << 25;
};
TLimits& Limits();

// Operators.
Value OpAdd(const Value& a, const Value& b);
Value OpSub(const Value& a, const Value& b);
Value OpMul(const Value& a, const Value& b);
Value OpDiv(const Value& a, const Value& b);
Value OpIntDiv(const Value& a, const Value& b);
Value OpMod(const Value& a, const Value& b);
Value OpPow(const Value& a, const Value& b);
Value OpNeg(const Value& a);
Value OpConcat(const Value& a, const Value& b);
Value OpNot(const Value& a);
Value OpAnd(const Value& a, const Value& b);
Value OpOr(const Value& a, const Value& b);
Value OpXor(const Value& a, const Value& b);
Value OpEqv(const Value& a, const Value& b);
Value OpImp(const Value& a, const Value& b);
// Comparison: answers -1, 0, 1, or 2 for Null; textCompare ignores case.
int Compare(const Value& a, const Value& b, bool textCompare = false);
enum TCmp { cmpEq, cmpNe, cmpLt, cmpGt, cmpLe, cmpGe };
Value OpCompare(TCmp op, const Value& a, const Value& b);

// Texts of numbers and dates as CStr makes them.
String DoubleToText(double d);
String DateToText(double d);
String CurrencyToText(int64_t scaled);
// Parses a numeric text ("12", " 1.5e3 ", "&H1F"); false when it is none.
bool ParseNumber(StringView text, double& out);
// Parses a date text (m/d/yyyy, yyyy-mm-dd, month names, times with AM/PM); false when none.
bool ParseDate(StringView text, double& out);
String TypeNameOf(const Value& v);
uint16_t VarTypeOf(const Value& v);
// Banker's rounding to an integer.
double RoundHalfEven(double d);
// ASCII upper case for names.
String UpperName(StringView s);

}  // namespace ql::vbs
