// The expression parser: finds the percent and dollar references in a text and builds their
// syntax tree, resolving every name while it parses so that an unknown name is a parse error.
#pragma once

#include "core/variables/expressions/AST.h"
#include "core/variables/expressions/Lexer.h"
#include "core/variables/lexing/BaseParser.h"

namespace ql {

// Both switches off at creation. Not thread-safe.
class TQuillsightParserOptions final : public IQuillsightParserOptions {
 public:
  bool GetIgnoreDollarExpressions() const override { return FIgnoreDollarExpressions; }
  void SetIgnoreDollarExpressions(bool value) override { FIgnoreDollarExpressions = value; }
  bool GetIgnorePercentExpressions() const override { return FIgnorePercentExpressions; }
  void SetIgnorePercentExpressions(bool value) override { FIgnorePercentExpressions = value; }

 private:
  bool FIgnoreDollarExpressions = false;
  bool FIgnorePercentExpressions = false;
};

using TQuillsightParseData = IParseData<TQuillsightASTNodeType, TQuillsightParserErrorType>;
using TQuillsightParseDataPtr = IParseDataPtr<TQuillsightASTNodeType, TQuillsightParserErrorType>;
using TQuillsightParseError = IParseError<TQuillsightParserErrorType>;

// One parse at a time on one thread. Errors are collected in the parse data, never raised;
// exceptions of the resolver or of descriptors pass out of Parse.
class TQuillsightParser final : public TBaseParser<TTokenKind, TQuillsightASTNodeType, TQuillsightParserErrorType> {
 public:
  // References nested deeper than this end the parse with NestingTooDeep.
  static constexpr int kMaxNesting = 100;
  // Longer dotted names are not looked up as variable names (no variable is named so).
  static constexpr size_t kMaxDottedNameLength = 1024;

  // `options` is required; without a resolver no name resolves.
  TQuillsightParser(IQuillsightParserOptionsPtr options, IObjectTypeResolverPtr resolver,
                    IVariableAntiRecursionPtr antiRecursion);

  // A node of the type named by the current token, starting at `position`; none for the
  // collection types.
  TQuillsightNodePtr CreateNode(TQuillsightASTNodeType nodeType, const ITextPosition& position);

 protected:
  ILexerPtr<TTokenKind> CreateLexer(const ITextReaderPtr& reader) override;
  void DoParse(TQuillsightParseData& parseData) override;
  String GetErrorString(TQuillsightParserErrorType errorType, const String& tokenText,
                        const String& extraText) override;

 private:
  using Kinds = uint32_t;  // a set of token kinds, one bit per kind
  using NodeType = TQuillsightASTNodeType;
  using Error = TQuillsightParserErrorType;

  TTokenKind Kind() const { return FCurrentToken ? FCurrentToken->GetTokenKind() : tkEOF; }
  TTokenKind NextKind() { return FLexer->PeekNextID(); }
  TTextPosition Here() const { return StartOf(*FCurrentToken); }
  StringView CurrentText() const { return FCurrentToken ? FCurrentToken->GetTextView() : StringView(); }
  bool Resolve(StringView name, NodeType& hint, IDescriptorPtr& descriptor);

  bool RecoverFromError(TTokenKind closing);
  bool RecoverFromError(Kinds closing);
  void EatAnyWhiteSpace();
  bool AdvanceToNextIfIn(Kinds kinds);

  bool MatchSource();
  bool MatchPercentExpression(TQuillsightNode& parent, const TTextPosition& position);
  bool MatchDollarExpression(TQuillsightNode& parent, const TTextPosition& position);
  bool MatchNested(TQuillsightNode& parent, const TTextPosition& position, TTokenKind closing, StringView openingText);
  bool MatchExpression(TQuillsightNode& parent, const TTextPosition& position, TTokenKind closing,
                       StringView openingText);
  bool MatchObjectExpression(TObjectExpressionNode& node, TTokenKind closing, const IDescriptorPtr& descriptor);
  bool MatchPropertiesAndFunctions(TObjectExpressionNode& node, Kinds closing);
  bool MatchVariableNamespaceExpression(TVariableExpressionNode& node, TTokenKind closing);
  bool MatchVariableExpression(TVariableExpressionNode& node, TTokenKind closing, IDescriptorPtr descriptor);
  bool MatchNamespacedVariableExpression(const String& name, bool resolved, TTokenKind closing,
                                         TVariableExpressionNode& node, TVariableNameNode& nameNode);
  bool MatchFunctionCall(TFunctionExpressionNode& node);
  bool MatchFunctionExpression(TFunctionExpressionNode& node, TTokenKind closing);
  bool MatchFunctionExpressionParameters(TFunctionExpressionNode& node, TTokenKind opening, TTokenKind closing);
  bool MatchParameter(TParameterNode& parameter, TTokenKind closing, TTokenKind comma);
  bool MatchLiteralExpression(TParameterNode& parameter);
  bool MatchQuotedTextExpression(TParameterNode& parameter, TTokenKind quote);

  IQuillsightParserOptionsPtr FOptions;
  IObjectTypeResolverPtr FResolver;
  IVariableAntiRecursionPtr FAntiRecursion;
  std::shared_ptr<TSourceASTNode> FSourceNode;
  int FDepth = 0;
};

}  // namespace ql
