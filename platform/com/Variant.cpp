// Variant conversions.
#include "platform/com/Variant.h"

#include <cmath>

#include "base/Format.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Takes type codes rather than the variant, so that each conversion can name the target it was
// reaching for. It does not return, which is why callers can end without a return value.
[[noreturn]] void CastError(uint16_t from, uint16_t to) {
  throw EVariantTypeCastError(
      Format(u"Could not convert variant of type (%s) into type (%s)", VarTypeAsText(from), VarTypeAsText(to)));
}

// varError counts as signed because its code is held in u_.i. The As conversions exclude it by
// hand, so an error code does not turn into a number through them.
bool IsSigned(uint16_t t) {
  return t == varSmallint || t == varInteger || t == varShortInt || t == varInt64 || t == varError;
}
bool IsUnsigned(uint16_t t) { return t == varByte || t == varWord || t == varLongWord || t == varUInt64; }

// Round half to even, as the automation conversions do.
int64_t BankersRound(double v, uint16_t from, uint16_t to) {
  // The upper bound is 2^63, one more than int64_t can hold, so it is refused; -2^63 fits and
  // passes. The check must precede the cast, which is undefined for NaN, infinities and values out
  // of range.
  if (!std::isfinite(v) || v >= 9.2233720368547758e18 || v < -9.2233720368547758e18) CastError(from, to);
  return static_cast<int64_t>(std::nearbyint(v));
}

}  // namespace

Variant::Variant(std::shared_ptr<IDispatch> v) : type_(varDispatch), ptr_(std::move(v)) {}

Variant Variant::Null() {
  Variant v;
  v.type_ = varNull;
  return v;
}

Variant Variant::Date(double d) {
  Variant v(d);
  v.type_ = varDate;
  return v;
}

// For example 1.23456 is scaled to 12345.6, rounded to 12346 and kept as 1.2346.
Variant Variant::Currency(double d) {
  // Currency keeps four decimals.
  Variant v(std::nearbyint(d * 10000.0) / 10000.0);
  v.type_ = varCurrency;
  return v;
}

Variant Variant::Error(int32_t code) {
  Variant v;
  v.type_ = varError;
  v.u_.i = code;
  return v;
}

Variant Variant::Unknown(std::shared_ptr<void> p) {
  Variant v;
  v.type_ = varUnknown;
  v.ptr_ = std::move(p);
  return v;
}

Variant Variant::Array(std::vector<Variant> items) {
  Variant v;
  v.type_ = varArray | varVariant;
  v.ptr_ = std::make_shared<std::vector<Variant>>(std::move(items));
  return v;
}

Variant Variant::Ref(std::shared_ptr<Variant> variable) {
  if (!variable) throw EVariantError(u"A reference needs a variable");
  Variant v;
  v.type_ = varByRef | varVariant;
  v.ptr_ = std::move(variable);
  return v;
}

const Variant& Variant::Deref() const {
  // A reference to a reference is followed to its end.
  return IsByRef() ? static_cast<const Variant*>(ptr_.get())->Deref() : *this;
}

// Walks a chain of references to the last variable and changes that one, which is why the method
// can be const. The value is dereferenced first, so the variable receives plain content and not a
// link to another variable.
void Variant::SetRefValue(const Variant& value) const {
  if (!IsByRef()) throw EVariantError(u"Variant is not a reference");
  auto* target = static_cast<Variant*>(ptr_.get());
  if (target->IsByRef())
    target->SetRefValue(value);
  else
    *target = value.Deref();
}

Variant Variant::OfType(TVarType type, int64_t value) {
  Variant v;
  v.type_ = type;
  v.u_.i = value;
  // The whole word is set first, then b is written on its own: any nonzero value, such as 256 with
  // its zero low byte, must give true.
  if (type == varBoolean) v.u_.b = value != 0;
  return v;
}

bool Variant::IsOrdinal() const { return IsSigned(type_) || IsUnsigned(type_) || type_ == varBoolean; }

String Variant::AsString() const {
  if (IsByRef()) return Deref().AsString();
  switch (type_) {
    case varEmpty: return String();
    case varBoolean: return u_.b ? u"True" : u"False";
    case varSingle:
    case varDouble:
    case varCurrency: return FloatToStr(u_.d);
    case varDate: return DateTimeToStr(u_.d);
    case varOleStr:
    case varString:
    case varUString: return s_;
    default: break;
  }
  if (IsSigned(type_) && type_ != varError) return IntToStr(u_.i);
  if (IsUnsigned(type_)) return UIntToStr(u_.u);
  CastError(type_, varUString);
}

int64_t Variant::AsInt64() const {
  if (IsByRef()) return Deref().AsInt64();
  switch (type_) {
    case varEmpty: return 0;
    case varBoolean: return u_.b ? -1 : 0;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate: return BankersRound(u_.d, type_, varInt64);
    case varOleStr:
    case varString:
    case varUString: {
      int64_t v;
      // The integer parse goes first so that long digit strings keep every digit; a double holds
      // all integers exactly only up to 2^53. After that "2.5" gives 2 through the float parse and
      // "True" gives -1 through the boolean one.
      if (TryStrToInt64(s_, v)) return v;
      double d;
      if (TryStrToFloat(s_, d)) return BankersRound(d, type_, varInt64);
      bool b;
      if (TryStrToBool(s_, b)) return b ? -1 : 0;
      CastError(type_, varInt64);
    }
    default: break;
  }
  if (IsSigned(type_) && type_ != varError) return u_.i;
  if (IsUnsigned(type_)) {
    // A value above INT64_MAX would come out negative after the cast, so it is refused.
    if (u_.u > static_cast<uint64_t>(INT64_MAX)) CastError(type_, varInt64);
    return static_cast<int64_t>(u_.u);
  }
  CastError(type_, varInt64);
}

// Goes through AsInt64, so text that parses as nothing is reported as a failed conversion to
// Int64, while a number out of the 32-bit range is reported as Integer.
int32_t Variant::AsInteger() const {
  if (IsByRef()) return Deref().AsInteger();
  const int64_t v = AsInt64();
  // A varLongWord of 4294967295 becomes -1, but the same number held as varInt64 raises the error.
  if (v < INT32_MIN || v > INT32_MAX) {
    // Unsigned 32-bit values wrap as the automation conversion does.
    if (v > INT32_MAX && v <= static_cast<int64_t>(UINT32_MAX) && IsUnsigned(type_))
      return static_cast<int32_t>(static_cast<uint32_t>(v));
    CastError(type_, varInteger);
  }
  return static_cast<int32_t>(v);
}

double Variant::AsDouble() const {
  if (IsByRef()) return Deref().AsDouble();
  switch (type_) {
    case varEmpty: return 0;
    case varBoolean: return u_.b ? -1 : 0;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate: return u_.d;
    case varOleStr:
    case varString:
    case varUString: {
      double d;
      if (TryStrToFloat(s_, d)) return d;
      bool b;
      if (TryStrToBool(s_, b)) return b ? -1 : 0;
      CastError(type_, varDouble);
    }
    default: break;
  }
  if (IsSigned(type_) && type_ != varError) return static_cast<double>(u_.i);
  if (IsUnsigned(type_)) return static_cast<double>(u_.u);
  CastError(type_, varDouble);
}

bool Variant::AsBoolean() const {
  if (IsByRef()) return Deref().AsBoolean();
  switch (type_) {
    case varEmpty: return false;
    case varBoolean: return u_.b;
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate: return u_.d != 0;
    case varOleStr:
    case varString:
    case varUString: {
      // Text is offered to the boolean parser alone; there is no separate numeric fallback as in
      // AsInt64.
      bool b;
      if (TryStrToBool(s_, b)) return b;
      CastError(type_, varBoolean);
    }
    default: break;
  }
  if (IsSigned(type_) && type_ != varError) return u_.i != 0;
  if (IsUnsigned(type_)) return u_.u != 0;
  CastError(type_, varBoolean);
}

double Variant::AsDate() const {
  if (IsByRef()) return Deref().AsDate();
  if (IsString()) {
    // A date text is tried first; a plain number is then taken as the date value itself, where
    // 45293 stands for 1/2/2024.
    TDateTime d;
    if (TryStrToDateTime(s_, d)) return d;
    double f;
    if (TryStrToFloat(s_, f)) return f;
    CastError(type_, varDate);
  }
  if (type_ == varEmpty || IsNumeric() || type_ == varDate) return AsDouble();
  CastError(type_, varDate);
}

std::shared_ptr<IDispatch> Variant::AsDispatch() const {
  if (IsByRef()) return Deref().AsDispatch();
  // The void pointer can be cast back statically because the dispatch constructor fills ptr_ from
  // a shared pointer to IDispatch. Empty gives a null pointer below instead of an error.
  if (type_ == varDispatch) return std::static_pointer_cast<IDispatch>(ptr_);
  if (type_ == varEmpty) return nullptr;
  CastError(type_, varDispatch);
}

const std::vector<Variant>& Variant::AsArray() const {
  if (IsByRef()) return Deref().AsArray();
  if (!IsArray()) CastError(type_, varArray | varVariant);
  // The reference points into the vector that ptr_ owns, so it stays valid only while something
  // still holds that vector.
  return *std::static_pointer_cast<std::vector<Variant>>(ptr_);
}

Variant Variant::AsType(uint16_t type) const {
  // Tested before the reference is followed, so asking a reference for its own type code gives a
  // reference to the same variable.
  if (type == type_) return *this;
  if (IsByRef()) return Deref().AsType(type);
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varBoolean: return Variant(AsBoolean());
    case varSingle: return Variant(static_cast<float>(AsDouble()));
    case varDouble: return Variant(AsDouble());
    case varCurrency: return Currency(AsDouble());
    case varDate: return Date(AsDate());
    case varOleStr:
    case varString:
    case varUString: {
      Variant v(AsString());
      v.type_ = type;
      return v;
    }
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64: {
      const int64_t i = AsInt64();
      return OfType(static_cast<TVarType>(type), i);
    }
    default: break;
  }
  CastError(type_, type);
}

bool Variant::operator==(const Variant& other) const {
  // No conversion takes place: Integer 5 and Int64 5 differ. Arrays compare element by element,
  // while objects and references compare by identity.
  if (type_ != other.type_) return false;
  if (IsString()) return s_ == other.s_;
  // Setting a Boolean writes only the b member, so only that member is compared.
  if (type_ == varBoolean) return u_.b == other.u_.b;
  if (IsFloat() || type_ == varDate) return u_.d == other.u_.d;
  if (IsByRef()) return ptr_ == other.ptr_;
  if (IsArray()) return AsArray() == other.AsArray();
  if (type_ == varDispatch || type_ == varUnknown) return ptr_ == other.ptr_;
  return u_.i == other.u_.i;
}

String VarTypeAsText(uint16_t type) {
  static const char16_t* const names[] = {u"Empty",    u"Null",     u"Smallint", u"Integer",  u"Single",   u"Double",
                                          u"Currency", u"Date",     u"OleStr",   u"Dispatch", u"Error",    u"Boolean",
                                          u"Variant",  u"Unknown",  u"Decimal",  u"$0F",      u"ShortInt", u"Byte",
                                          u"Word",     u"Cardinal", u"Int64",    u"UInt64"};
  const uint16_t base = type & varTypeMask;
  String s;
  // The table is indexed by the base code, so its order must follow the numbers in TVarType. The
  // code 0x400C is masked to 12, "Variant", and the flag adds the prefix to give "Ref Variant".
  if (base < sizeof names / sizeof names[0])
    s = names[base];
  else if (base == varString)
    s = u"String";
  else if (base == varUString)
    s = u"UnicodeString";
  else
    s = u"$" + IntToHex(base, 4);
  if (type & varArray) s = u"Array " + s;
  if (type & varByRef) s = u"Ref " + s;
  return s;
}

String VarToStr(const Variant& v) {
  // Null has to be caught behind a reference too, because AsString raises an error for it.
  if (v.Deref().IsNull()) return String();
  return v.AsString();
}

bool VarCanConvertToString(const Variant& value) {
  const Variant& v = value.Deref();
  if (v.IsNull() || v.IsEmpty()) return true;
  if (v.IsArray() || v.VarType() == varUnknown || v.VarType() == varDispatch || v.VarType() == varError) return false;
  return true;
}

}  // namespace ql
