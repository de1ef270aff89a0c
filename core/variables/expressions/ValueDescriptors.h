// The value descriptors (text, integer, float, Boolean, date-time) and the function descriptor
// through which expressions call members such as ToUpper, SubString or Round.
#pragma once

#include <functional>
#include <memory>

#include "core/variables/expressions/Descriptors.h"

namespace ql {

class ITextDescriptor : public virtual IDescriptor {
 public:
  virtual const String& TextValue() const = 0;
  virtual void SetTextValue(const String& value) = 0;
};
class IIntegerDescriptor : public virtual IDescriptor {
 public:
  virtual int64_t IntegerValue() const = 0;
};
class INumericDescriptor : public virtual IDescriptor {
 public:
  virtual double NumericValue() const = 0;
};
class IBooleanDescriptor : public virtual IDescriptor {
 public:
  virtual bool BoolValue() const = 0;
};
class IDateTimeDescriptor : public virtual IDescriptor {
 public:
  virtual double DateTimeValue() const = 0;
};

// Base of the value descriptors: members refer back to their parent through shared_from_this, so
// these are always made with std::make_shared. Thread-safety: none.
class TValueDescriptor : public TBaseDescriptor, public std::enable_shared_from_this<TValueDescriptor> {
 protected:
  IDescriptorPtr Self() { return shared_from_this(); }
};

// Members: Length, ToUpper, ToLower, Trim, TrimLeft, TrimRight, SubString, Contains (and the
// hidden "dummy"). Lengths and positions count UTF-16 code units, 1-based.
class TTextDescriptor final : public TValueDescriptor, public ITextDescriptor {
 public:
  explicit TTextDescriptor(String value) : FValue(std::move(value)) {}
  String ClassName() const override { return u"TTextDescriptor"; }
  String GetObjectTypeName() const override { return u"string"; }
  std::vector<String> GetMemberNames() const override;
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override { return TTypedValue::OfString(FValue); }
  String ToString() const override { return FValue; }
  const String& TextValue() const override { return FValue; }
  void SetTextValue(const String& value) override { FValue = value; }

 private:
  String FValue;
};

class TIntegerDescriptor final : public TValueDescriptor, public IIntegerDescriptor {
 public:
  explicit TIntegerDescriptor(int64_t value) : FValue(value) {}
  String ClassName() const override { return u"TIntegerDescriptor"; }
  String GetObjectTypeName() const override { return u"integer"; }
  std::vector<String> GetMemberNames() const override { return {}; }
  bool TryGetMember(StringView, IDescriptorPtr&) override { return false; }
  TTypedValue GetValue() const override { return TTypedValue::OfInteger(FValue); }
  int64_t IntegerValue() const override { return FValue; }

 private:
  int64_t FValue;
};

// Members: Round (half to even, 64-bit), Floor and Ceil (32-bit, clamped).
class TNumericDescriptor final : public TValueDescriptor, public INumericDescriptor {
 public:
  explicit TNumericDescriptor(double value) : FValue(value) {}
  String ClassName() const override { return u"TNumericDescriptor"; }
  String GetObjectTypeName() const override { return u"float"; }
  std::vector<String> GetMemberNames() const override;
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override { return TTypedValue::OfDouble(FValue); }
  double NumericValue() const override { return FValue; }

 private:
  double FValue;
};

class TBooleanDescriptor final : public TValueDescriptor, public IBooleanDescriptor {
 public:
  explicit TBooleanDescriptor(bool value) : FValue(value) {}
  String ClassName() const override { return u"TBooleanDescriptor"; }
  String GetObjectTypeName() const override { return u"boolean"; }
  std::vector<String> GetMemberNames() const override { return {}; }
  bool TryGetMember(StringView, IDescriptorPtr&) override { return false; }
  TTypedValue GetValue() const override { return TTypedValue::OfBoolean(FValue); }
  bool BoolValue() const override { return FValue; }

 private:
  bool FValue;
};

// Members: Day, Month, Year, Hour, Minute, Second, ToUTC, ToLocal, Format.
class TDateTimeDescriptor final : public TValueDescriptor, public IDateTimeDescriptor {
 public:
  explicit TDateTimeDescriptor(double value) : FValue(value) {}
  String ClassName() const override { return u"TDateTimeDescriptor"; }
  String GetObjectTypeName() const override { return u"datetime"; }
  std::vector<String> GetMemberNames() const override;
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override { return TTypedValue::OfDateTime(FValue); }
  double DateTimeValue() const override { return FValue; }

 private:
  double FValue;
};

// A member's function of its parent and the call's arguments.
using TConstFunc = std::function<TTypedValue(const IDescriptorPtr& parent, const std::vector<String>& params)>;

// A member call; its value is computed anew on every GetValue. While that value is a string it
// offers the text members Length, ToUpper, ToLower, Trim, TrimLeft, TrimRight, SubString.
class TFunctionDescriptor final : public TValueDescriptor, public IFunctionDescriptor {
 public:
  TFunctionDescriptor(IDescriptorPtr parent, String returnType, TConstFunc func)
      : FParent(std::move(parent)), FFunc(std::move(func)), FReturnType(std::move(returnType)) {}
  String ClassName() const override { return u"TFunctionDescriptor"; }
  String GetObjectTypeName() const override { return FReturnType; }
  std::vector<String> GetMemberNames() const override;
  bool TryGetMember(StringView name, IDescriptorPtr& descriptor) override;
  TTypedValue GetValue() const override { return FFunc ? FFunc(FParent, FParameters) : TTypedValue(); }
  void SetParameters(const std::vector<String>& params) override { FParameters = params; }

 private:
  IDescriptorPtr FParent;
  TConstFunc FFunc;
  std::vector<String> FParameters;
  String FReturnType;
};

// The text functions on their own, for reuse by other descriptors.
namespace textfuncs {
String SubString(const String& text, const std::vector<String>& params);
}

}  // namespace ql
