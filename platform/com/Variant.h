// Variant: the automation value kinds that variables, scripts and late-bound objects exchange.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {

class IDispatch;

// Variant type codes as automation defines them.
enum TVarType : uint16_t {
  varEmpty = 0,
  varNull = 1,
  varSmallint = 2,
  varInteger = 3,
  varSingle = 4,
  varDouble = 5,
  varCurrency = 6,
  varDate = 7,
  varOleStr = 8,
  varDispatch = 9,
  varError = 10,
  varBoolean = 11,
  varVariant = 12,
  varUnknown = 13,
  varShortInt = 16,
  varByte = 17,
  varWord = 18,
  varLongWord = 19,
  varInt64 = 20,
  varUInt64 = 21,
  varString = 256,
  varUString = 258,
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
  varByRef = 0x4000,
};

// "Could not convert variant of type (<from>) into type (<to>)".
QL_DECLARE_EXCEPTION(EVariantTypeCastError, Exception);
QL_DECLARE_EXCEPTION(EVariantError, Exception);

// A value of one of the kinds above. Copies share dispatch objects and arrays' elements are
// copied. Not thread-safe for concurrent mutation; copies may move between threads.
class Variant {
 public:
  Variant() = default;
  Variant(std::nullptr_t) = delete;
  Variant(bool v) : type_(varBoolean) { u_.b = v; }
  Variant(int v) : type_(varInteger) { u_.i = v; }
  Variant(unsigned v) : type_(varLongWord) { u_.u = v; }
  Variant(long v) : type_(varInt64) { u_.i = v; }
  Variant(long long v) : type_(varInt64) { u_.i = v; }
  Variant(unsigned long v) : type_(varUInt64) { u_.u = v; }
  Variant(unsigned long long v) : type_(varUInt64) { u_.u = v; }
  Variant(double v) : type_(varDouble) { u_.d = v; }
  Variant(float v) : type_(varSingle) { u_.d = v; }
  Variant(const String& v) : type_(varUString), s_(v) {}
  Variant(String&& v) : type_(varUString), s_(std::move(v)) {}
  Variant(StringView v) : type_(varUString), s_(v) {}
  Variant(const Char* v) : type_(varUString), s_(v ? v : u"") {}
  Variant(std::shared_ptr<IDispatch> v);

  static Variant Null();
  static Variant Date(double v);
  static Variant Currency(double v);
  static Variant Error(int32_t code);
  static Variant Unknown(std::shared_ptr<void> v);
  // An array of variants (varArray | varVariant).
  static Variant Array(std::vector<Variant> items);
  // A reference to a variable of the caller (varByRef | varVariant): the callee reads the variable
  // through it and may store a new value into it. Copies refer to the same variable.
  static Variant Ref(std::shared_ptr<Variant> variable);
  // Any integer code with its value (varSmallint, varByte, ...).
  static Variant OfType(TVarType type, int64_t value);

  uint16_t VarType() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsEmptyOrNull() const { return type_ == varEmpty || type_ == varNull; }
  bool IsArray() const { return (type_ & varArray) != 0; }
  bool IsByRef() const { return (type_ & varByRef) != 0; }
  // The referenced variable's value for a reference, else the variant itself.
  const Variant& Deref() const;
  // Stores into the referenced variable; EVariantError for a variant that is no reference.
  void SetRefValue(const Variant& value) const;
  bool IsString() const { return type_ == varUString || type_ == varOleStr || type_ == varString; }
  bool IsOrdinal() const;  // every integer type and Boolean
  bool IsFloat() const { return type_ == varSingle || type_ == varDouble || type_ == varCurrency; }
  bool IsNumeric() const { return IsOrdinal() || IsFloat(); }

  // Conversions with the automation rules (a reference converts its variable's value);
  // EVariantTypeCastError when impossible.
  // Booleans convert to -1 / 0; texts parse as numbers ("." decimal), booleans ("True"/"False")
  // or dates; floats convert to integers by rounding half to even.
  String AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  double AsDate() const;
  std::shared_ptr<IDispatch> AsDispatch() const;
  std::shared_ptr<void> AsUnknown() const { return ptr_; }
  const std::vector<Variant>& AsArray() const;
  int32_t ErrorCode() const { return static_cast<int32_t>(u_.i); }

  // A new variant of another type (VarAsType).
  Variant AsType(uint16_t type) const;
  // Same type and value; texts compared exactly; references are equal when they share the variable.
  bool operator==(const Variant& other) const;

 private:
  uint16_t type_ = varEmpty;
  union {
    int64_t i;
    uint64_t u;
    double d;
    bool b;
  } u_{};
  String s_;
  std::shared_ptr<void> ptr_;  // dispatch, unknown, the array's std::vector<Variant> or the referenced Variant
};

// The run-time library's names of variant types ("Integer", "OleStr", "UnicodeString", ...).
String VarTypeAsText(uint16_t type);
// Text of a variant; Null and Empty give "".
String VarToStr(const Variant& v);
// Whether AsString would succeed.
bool VarCanConvertToString(const Variant& v);

}  // namespace ql
