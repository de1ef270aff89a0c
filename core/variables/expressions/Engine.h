// The expression engine: parses a text, evaluates every reference in it, expands the values of
// string variables recursively under the recursion guard, and returns one descriptor for the
// whole text.
#pragma once

#include <vector>

#include "base/Exception.h"
#include "core/variables/expressions/AST.h"
#include "core/variables/expressions/VariableValue.h"

namespace ql {

class TQuillsightParser;

// Raised when an expansion that must succeed fails; the message is the expansion's error text.
QL_DECLARE_EXCEPTION(EInvalidExpressionException, Exception);

// The engine options carry the two switches of the parser options.
using IExpressionEngineOptions = IQuillsightParserOptions;
using IExpressionEngineOptionsPtr = IQuillsightParserOptionsPtr;

class IExpressionEngine {
 public:
  virtual ~IExpressionEngine() = default;
  virtual bool TryExpand(const String& text, const IVariableAntiRecursionPtr& antiRecursion, String& errorMessage,
                         IDescriptorPtr& descriptor) = 0;
  virtual bool TryExpandDefaults(const String& text, const IVariableAntiRecursionPtr& antiRecursion,
                                 String& errorMessage, IDescriptorPtr& descriptor) = 0;
  virtual IDescriptorPtr ExpandExpression(const String& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          bool throwIfNotParsable) = 0;
  virtual IDescriptorPtr ExpandExpressionDefaults(const String& text, const IVariableAntiRecursionPtr& antiRecursion,
                                                  bool throwIfNotParsable) = 0;
  virtual IVariableNameSpacePtr GetVariableNameSpace() const = 0;
  virtual void SetVariableNameSpace(const IVariableNameSpacePtr& value) = 0;
  virtual void PushState() = 0;
  virtual void PopState() = 0;
};

// Made for one top-level expansion. Password variables are never expanded: their stored value
// is taken as it is, or "*****" when masking is on. Reference chains deeper than
// kMaxExpansionDepth (counted per thread, across engines), and joined texts longer than
// MaxExpansionLength(), end the expansion with an error.
// Thread-safety: none; one expansion on one thread.
class TExpressionEngine final : public IExpressionEngine {
 public:
  static constexpr int kMaxExpansionDepth = ql::kMaxExpansionDepth;

  TExpressionEngine(const IExpressionEngineOptionsPtr& options, IObjectTypeResolverPtr resolver,
                    IVariableNameSpacePtr variableNamespace, IRootDescriptorPtr rootDescriptor,
                    IVariableAntiRecursionPtr antiRecursion, bool maskPasswordVars);
  ~TExpressionEngine() override;

  bool TryExpand(const String& text, const IVariableAntiRecursionPtr& antiRecursion, String& errorMessage,
                 IDescriptorPtr& descriptor) override;
  bool TryExpandDefaults(const String& text, const IVariableAntiRecursionPtr& antiRecursion, String& errorMessage,
                         IDescriptorPtr& descriptor) override;
  IDescriptorPtr ExpandExpression(const String& text, const IVariableAntiRecursionPtr& antiRecursion,
                                  bool throwIfNotParsable) override;
  IDescriptorPtr ExpandExpressionDefaults(const String& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          bool throwIfNotParsable) override;
  IVariableNameSpacePtr GetVariableNameSpace() const override { return FVariableNameSpace; }
  void SetVariableNameSpace(const IVariableNameSpacePtr& value) override { FVariableNameSpace = value; }
  void PushState() override;
  void PopState() override;

  // The expander callback handed to variables when their value is read; the namespace argument
  // is ignored (the engine's own applies).
  // Expands the value of a string variable met by another expansion, as a nested level of this
  // engine would (raises on errors); `defaults` says whether variables give their defaults.
  String ExpandNested(const String& text, bool defaults);

  String Expand(bool isDefault, const IVariableNameSpacePtr& variableNameSpace,
                const IVariableAntiRecursionPtr& antiRecursion, const String& value, bool raiseExceptions);

 private:
  using NodeList = IASTNodeList<TQuillsightASTNodeType>;
  std::shared_ptr<TQuillsightParser> NewParser() const;
  bool InternalTryExpand(const String& text, const IVariableAntiRecursionPtr& antiRecursion, String& errorMessage,
                         IDescriptorPtr& descriptor);
  IDescriptorPtr InternalExpandExpression(const String& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          bool raise);
  std::vector<IDescriptorPtr> GetDescriptorsIn(const String& text, const IVariableAntiRecursionPtr& antiRecursion,
                                               String& errorMessage);
  static IDescriptorPtr CoerceToSame(const std::vector<IDescriptorPtr>& list);
  IDescriptorPtr GetValueOf(IASTVariableExpressionNode& node, const IVariableAntiRecursionPtr& antiRecursion);
  IDescriptorPtr GetValueOf(IASTObjectExpressionNode& node, const IVariableAntiRecursionPtr& antiRecursion);
  IDescriptorPtr GetValueOf(IASTFunctionParameterNode& node, const IVariableAntiRecursionPtr& antiRecursion);
  std::vector<String> EvaluateParameters(IASTFunctionExpressionNode& node,
                                         const IVariableAntiRecursionPtr& antiRecursion);
  void PopulateFunctionParameters(NodeList& children, const IVariableAntiRecursionPtr& antiRecursion);
  IDescriptorPtr GetVariableValue(const IVariablePtr& variable, const IVariableAntiRecursionPtr& antiRecursion,
                                  bool useDefault, bool expand);

  bool FIgnoreDollar = false;
  bool FIgnorePercent = false;
  std::shared_ptr<TQuillsightParser> FParser;
  std::vector<std::shared_ptr<TQuillsightParser>> FParserStack;
  IObjectTypeResolverPtr FResolver;
  IRootDescriptorPtr FRootDescriptor;
  IVariableNameSpacePtr FVariableNameSpace;
  bool FDefaults = false;
  IVariableAntiRecursionPtr FAntiRecursion;
  bool FMaskPasswordVars;
  TVariableExpanderFunc FExpandFunc;
};

}  // namespace ql
