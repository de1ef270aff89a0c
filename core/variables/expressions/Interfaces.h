// Shared declarations of the expression language: node types, parser error types, the parser
// options, the resolver through which the parser learns what a name denotes, and the parts of the
// descriptor and variable interfaces that the parser and the syntax tree use.
#pragma once

#include <memory>
#include <vector>

#include "core/foundation/Text.h"
#include "core/variables/Interfaces.h"
#include "platform/rtl/TypInfo.h"

namespace ql {

// Provisional: the descriptor frame owns these; the typed value (GetValue) comes with it.
// Interfaces that extend another do so virtually, so one class may implement several.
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
  virtual String ToString() const = 0;
  virtual bool TryGetMember(StringView name, IDescriptorPtr& descriptor) = 0;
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
QL_ENUM_INFO(TQuillsightASTNodeType, Source, ObjectExpression, ObjectName, ObjectProperty,
             CollectionExpression, CollectionIndex, VariableNamespace, VariableExpression, VariableName,
             FunctionExpression, Parameter, Literal, SingleQuotedText, DoubleQuotedText, Escaped, Unknown)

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
             ExpectedPeriodOrClosingToken, ExpectedOpenParenthesis, ExpectedCloseParenthesis,
             ExpectedClosingToken, ExpectedPeriodOrPercentOrOpenBracket, ExpectedText, ExpectedPeriod,
             EmptyVariableReference, Unclosed, WhitespaceNotAllowed, InvalidChar, UnexpectedLineEnding,
             UnexpectedEscape, UnknownNameSpaceOrObject, UnknownVariableOrObject, UnknownVariable,
             UnknownObject, UnknownProperty, NestingTooDeep)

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
