// Shared declarations of the expression language: node types, parser error types, the parser
// options, the resolver through which the parser learns what a name denotes, and the parts of the
// descriptor and variable interfaces that the parser and the syntax tree use.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "core/interfaces/Variables.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// The value a descriptor stands for. Empty is distinct from an empty string; a date-time is
// days since 1899-12-30 tagged as such.
class TTypedValue {
 public:
  enum class TKind : uint8_t { Empty, String, Integer, Double, Boolean, DateTime };

  TTypedValue() = default;
  static TTypedValue OfString(String value) {
    TTypedValue v(TKind::String);
    v.FString = std::move(value);
    return v;
  }
  static TTypedValue OfInteger(int64_t value) {
    TTypedValue v(TKind::Integer);
    v.FInteger = value;
    return v;
  }
  static TTypedValue OfDouble(double value) {
    TTypedValue v(TKind::Double);
    v.FDouble = value;
    return v;
  }
  static TTypedValue OfBoolean(bool value) {
    TTypedValue v(TKind::Boolean);
    v.FBoolean = value;
    return v;
  }
  static TTypedValue OfDateTime(double value) {
    TTypedValue v(TKind::DateTime);
    v.FDouble = value;
    return v;
  }

  TKind Kind() const { return FKind; }
  bool IsEmpty() const { return FKind == TKind::Empty; }
  bool IsString() const { return FKind == TKind::String; }
  const String& AsString() const { return FString; }  // empty unless a string
  int64_t AsInteger() const { return FInteger; }
  double AsDouble() const { return FDouble; }  // also the days of a date-time
  bool AsBoolean() const { return FBoolean; }
  // Decimal integers; doubles, Booleans ("True"/"False") and date-times in their standard forms;
  // empty for the empty value.
  String ToText() const;

 private:
  explicit TTypedValue(TKind kind) : FKind(kind) {}
  TKind FKind = TKind::Empty;
  bool FBoolean = false;
  int64_t FInteger = 0;
  double FDouble = 0;
  String FString;
};

// The object model that expressions navigate. Interfaces that extend another do so virtually, so
// one class may implement several. Member names are matched without case.
class IDescriptor;
using IDescriptorPtr = std::shared_ptr<IDescriptor>;
class IDescriptor {
 public:
  virtual ~IDescriptor() = default;
  virtual String GetDescription() const = 0;
  virtual String GetObjectTypeName() const = 0;
  virtual String GetReturnTypeName() const = 0;
  virtual std::vector<String> GetMemberNames() const = 0;
  virtual bool HasMember(StringView value) const = 0;
  virtual TTypedValue GetValue() const = 0;
  virtual String ToString() const = 0;
  virtual bool TryGetMember(StringView name, IDescriptorPtr& descriptor) = 0;
};
class IDynamicDescriptor : public virtual IDescriptor {
 public:
  // Adds the member or replaces the descriptor of one of the same name (keeping the first spelling).
  virtual void RegisterMember(const String& name, const IDescriptorPtr& descriptor) = 0;
};
using IDynamicDescriptorPtr = std::shared_ptr<IDynamicDescriptor>;
class IHierarchicalDescriptor : public virtual IDescriptor {
 public:
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
};
using IHierarchicalDescriptorPtr = std::shared_ptr<IHierarchicalDescriptor>;
class IRootDescriptor : public virtual IDynamicDescriptor {
 public:
  virtual void AddInHierarchy(const IHierarchicalDescriptorPtr& hierarchicalDesc) = 0;
};
using IRootDescriptorPtr = std::shared_ptr<IRootDescriptor>;
class IVariableNameSpaceDescriptor : public virtual IDescriptor {
 public:
  virtual IVariableNameSpacePtr VariableNamespace() const = 0;
};
class IFunctionDescriptor : public virtual IDescriptor {
 public:
  virtual void SetParameters(const std::vector<String>& params) = 0;
};
using IFunctionDescriptorPtr = std::shared_ptr<IFunctionDescriptor>;
class IVariableDescriptor : public virtual IDescriptor {
 public:
  virtual IVariablePtr Variable() const = 0;
  virtual bool GetUseDefault() const = 0;
  virtual void SetUseDefault(bool value) = 0;
};
using IVariableDescriptorPtr = std::shared_ptr<IVariableDescriptor>;

enum class TQuillsightASTNodeType {
  Source,
  ObjectExpression,
  ObjectName,
  ObjectProperty,
  CollectionExpression,
  CollectionIndex,
  VariableNamespace,
  VariableExpression,
  VariableName,
  FunctionExpression,
  Parameter,
  Literal,
  SingleQuotedText,
  DoubleQuotedText,
  Escaped,
  Unknown,
};
QL_ENUM_INFO(TQuillsightASTNodeType, Source, ObjectExpression, ObjectName, ObjectProperty, CollectionExpression,
             CollectionIndex, VariableNamespace, VariableExpression, VariableName, FunctionExpression, Parameter,
             Literal, SingleQuotedText, DoubleQuotedText, Escaped, Unknown)

// NestingTooDeep ends a parse whose references nest deeper than the parser allows.
enum class TQuillsightParserErrorType {
  ExpectedPercent,
  ExpectedCommaOrOpenParen,
  ExpectedCommaOrCloseParen,
  ExpectedPeriodOrClosingToken,
  ExpectedOpenParenthesis,
  ExpectedCloseParenthesis,
  ExpectedClosingToken,
  ExpectedPeriodOrPercentOrOpenBracket,
  ExpectedText,
  ExpectedPeriod,
  EmptyVariableReference,
  Unclosed,
  WhitespaceNotAllowed,
  InvalidChar,
  UnexpectedLineEnding,
  UnexpectedEscape,
  UnknownNameSpaceOrObject,
  UnknownVariableOrObject,
  UnknownVariable,
  UnknownObject,
  UnknownProperty,
  NestingTooDeep,
};
QL_ENUM_INFO(TQuillsightParserErrorType, ExpectedPercent, ExpectedCommaOrOpenParen, ExpectedCommaOrCloseParen,
             ExpectedPeriodOrClosingToken, ExpectedOpenParenthesis, ExpectedCloseParenthesis, ExpectedClosingToken,
             ExpectedPeriodOrPercentOrOpenBracket, ExpectedText, ExpectedPeriod, EmptyVariableReference, Unclosed,
             WhitespaceNotAllowed, InvalidChar, UnexpectedLineEnding, UnexpectedEscape, UnknownNameSpaceOrObject,
             UnknownVariableOrObject, UnknownVariable, UnknownObject, UnknownProperty, NestingTooDeep)

// Tells the parser what a name denotes at its place in a reference. `nodeTypeHint` comes in as
// what the parser expects and goes out as what the name was found to be.
class IObjectTypeResolver {
 public:
  virtual ~IObjectTypeResolver() = default;
  virtual bool Resolve(StringView value, StringView unused, const IVariableAntiRecursionPtr& antiRecursion,
                       TQuillsightASTNodeType& nodeTypeHint, IDescriptorPtr& descriptor) = 0;
  virtual void Reset() = 0;
  virtual void SetVariableNameSpace(const IVariableNameSpacePtr& value) = 0;
  virtual void PushState() = 0;
  virtual void PopState() = 0;
};
using IObjectTypeResolverPtr = std::shared_ptr<IObjectTypeResolver>;

class IQuillsightParserOptions {
 public:
  virtual ~IQuillsightParserOptions() = default;
  virtual bool GetIgnoreDollarExpressions() const = 0;
  virtual void SetIgnoreDollarExpressions(bool value) = 0;
  virtual bool GetIgnorePercentExpressions() const = 0;
  virtual void SetIgnorePercentExpressions(bool value) = 0;
};
using IQuillsightParserOptionsPtr = std::shared_ptr<IQuillsightParserOptions>;

}  // namespace ql
