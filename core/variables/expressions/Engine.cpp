// The expression engine.
#include "core/variables/expressions/Engine.h"
#include "core/variables/AntiRecursion.h"

#include "core/variables/Exceptions.h"
#include "core/variables/expressions/Parser.h"
#include "core/variables/expressions/Scan.h"
#include "core/variables/expressions/ValueDescriptors.h"
#include "core/variables/expressions/VariableValue.h"

namespace ql {
namespace {

using NodeType = TQuillsightASTNodeType;
using NodeBase = TASTNodeBase<NodeType>;

IDescriptorPtr Text(String value) { return std::make_shared<TTextDescriptor>(std::move(value)); }

// Offsets count from 1. The node's own base class is asked first, and the text range serves only
// nodes that do not derive from it.
int32_t StartOf(const TQuillsightNode& node) {
  auto* base = dynamic_cast<const NodeBase*>(&node);
  return base ? base->GetStartOffset() : node.GetTextRange()->GetStartOffset();
}
// The end is one past the last character: in x%A%y the reference starts at 2 and ends at 5, where
// y stands.
int32_t EndOf(const TQuillsightNode& node) {
  auto* base = dynamic_cast<const NodeBase*>(&node);
  return base ? base->GetEndOffset() : node.GetTextRange()->GetEndOffset();
}

// The pieces of one text, gathered in order. When there are several, they are joined as they
// come, and counted against the bound as the direct way counts them: a member call or an object
// computes its text here, not after the last piece. The joined text is then the one piece.
class TPieces {
 public:
  // The list is held by reference and must outlive this object. With joins off, pieces go into the
  // list as they are, so a lone value keeps its own descriptor instead of becoming text.
  TPieces(std::vector<IDescriptorPtr>& list, bool joins) : FList(list), FLevel(joins), FJoins(joins) {}
  // Text as written: around the references, an escape, a reference the parse could not take.
  void AddText(StringView piece) {
    if (!FJoins) {
      FList.push_back(Text(String(piece)));
      return;
    }
    // Counted before it is appended, so the bound is checked before the joined text grows.
    TJoinedLevel::Count(piece.size());
    FJoined += piece;
    FAny = true;
  }
  // A value; `counted` is the count before it was made: a value whose making counted nothing is
  // counted here.
  void Add(IDescriptorPtr piece, size_t counted) {
    // A reference without a value adds nothing and does not mark the text as begun.
    if (!piece) return;
    if (!FJoins) {
      FList.push_back(std::move(piece));
      return;
    }
    // The text must be computed before the counts are compared, since computing it may itself
    // count. If the count has moved, for instance because a nested value joined pieces of its own,
    // counting the text again would charge it twice.
    const String text = piece->ToString();
    if (TJoinedLevel::Counted() == counted) TJoinedLevel::Count(text.size());
    FJoined += text;
    FAny = true;
  }
  // FAny, not the length of the text, decides: two references to empty values must give one empty
  // piece. With an empty list, InternalTryExpand would fall back to the unexpanded text.
  void Finish() {
    if (FAny) FList.push_back(Text(std::move(FJoined)));
  }

 private:
  std::vector<IDescriptorPtr>& FList;
  TJoinedLevel FLevel;
  bool FJoins;
  bool FAny = false;
  String FJoined;
};

// The 1-based inclusive span [from, to] of text, clamped; nothing when empty.
void AddSpan(const String& text, int32_t from, int32_t to, TPieces& pieces) {
  if (from < 1) from = 1;
  const int32_t length = static_cast<int32_t>(text.size());
  if (to > length) to = length;
  // A reference at the very start asks for the span from 1 to 0, and two adjacent references also
  // leave a span that ends before it starts; neither adds a piece.
  if (to < from) return;
  pieces.AddText(StringView(text).substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1)));
}

}  // namespace

TExpressionEngine::TExpressionEngine(const IExpressionEngineOptionsPtr& options, IObjectTypeResolverPtr resolver,
                                     IVariableNameSpacePtr variableNamespace, IRootDescriptorPtr rootDescriptor,
                                     IVariableAntiRecursionPtr antiRecursion, bool maskPasswordVars)
    : FResolver(std::move(resolver)),
      FRootDescriptor(std::move(rootDescriptor)),
      FVariableNameSpace(std::move(variableNamespace)),
      FAntiRecursion(std::move(antiRecursion)),
      FMaskPasswordVars(maskPasswordVars) {
  // Without options both switches stay false, so both reference forms are read.
  if (options) {
    FIgnoreDollar = options->GetIgnoreDollarExpressions();
    FIgnorePercent = options->GetIgnorePercentExpressions();
  }
  if (!FAntiRecursion) FAntiRecursion = std::make_shared<TVariableAntiRecursion>();
  // The parser takes over the switches, the resolver and the guard, so it can be made only after
  // all of them are set.
  FParser = NewParser();
  // The callback holds a bare pointer to this engine, so nobody may call it after the engine is
  // gone. Variables use it to expand their own value while it is being read.
  FExpandFunc = [this](bool isDefault, const IVariableNameSpacePtr& ns, const IVariableAntiRecursionPtr& guard,
                       const String& value, bool raise) { return Expand(isDefault, ns, guard, value, raise); };
}

TExpressionEngine::~TExpressionEngine() = default;

std::shared_ptr<TQuillsightParser> TExpressionEngine::NewParser() const {
  auto options = std::make_shared<TQuillsightParserOptions>();
  options->SetIgnoreDollarExpressions(FIgnoreDollar);
  options->SetIgnorePercentExpressions(FIgnorePercent);
  return std::make_shared<TQuillsightParser>(options, FResolver, FAntiRecursion);
}

bool TExpressionEngine::TryExpand(const String& text, const IVariableAntiRecursionPtr& antiRecursion,
                                  String& errorMessage, IDescriptorPtr& descriptor) {
  return InternalTryExpand(text, antiRecursion, errorMessage, descriptor);
}

bool TExpressionEngine::TryExpandDefaults(const String& text, const IVariableAntiRecursionPtr& antiRecursion,
                                          String& errorMessage, IDescriptorPtr& descriptor) {
  // The old mode is put back on every way out, exceptions included. A call made while defaults are
  // already on restores true, so it does not end the outer call's mode.
  const bool saved = FDefaults;
  FDefaults = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{FDefaults, saved};
  return InternalTryExpand(text, antiRecursion, errorMessage, descriptor);
}

IDescriptorPtr TExpressionEngine::ExpandExpression(const String& text, const IVariableAntiRecursionPtr& antiRecursion,
                                                   bool throwIfNotParsable) {
  String error;
  IDescriptorPtr descriptor;
  // When the caller does not want an exception, a failure still returns what there is: the text
  // with its broken references left as written after a parse error, or null after an exception.
  if (!InternalTryExpand(text, antiRecursion, error, descriptor) && throwIfNotParsable)
    throw EInvalidExpressionException(error);
  return descriptor;
}

IDescriptorPtr TExpressionEngine::ExpandExpressionDefaults(const String& text,
                                                           const IVariableAntiRecursionPtr& antiRecursion,
                                                           bool throwIfNotParsable) {
  String error;
  IDescriptorPtr descriptor;
  if (!TryExpandDefaults(text, antiRecursion, error, descriptor) && throwIfNotParsable)
    throw EInvalidExpressionException(error);
  return descriptor;
}

// Sets the current parser aside and starts a fresh one, so that a nested parse does not disturb
// the level above. Each call is matched by one PopState.
void TExpressionEngine::PushState() {
  if (FParser) FParserStack.push_back(std::move(FParser));
  FParser = NewParser();
}

void TExpressionEngine::PopState() {
  // With nothing set aside, the current parser stays, so the engine is not left without one.
  if (FParserStack.empty()) return;
  FParser = std::move(FParserStack.back());
  FParserStack.pop_back();
}

String TExpressionEngine::Expand(bool isDefault, const IVariableNameSpacePtr&,
                                 const IVariableAntiRecursionPtr& antiRecursion, const String& value,
                                 bool raiseExceptions) {
  const TSeparateExpansion separate;  // the variable's own value, not yet part of any text
  PushState();
  // Restores the parser even when the expansion raises. The result is turned into text by the
  // return statement, before this destructor runs, so the nested parser is still the current one
  // at that point.
  struct Pop {
    TExpressionEngine* self;
    ~Pop() { self->PopState(); }
  } pop{this};
  IDescriptorPtr d = isDefault ? ExpandExpressionDefaults(value, antiRecursion, raiseExceptions)
                               : ExpandExpression(value, antiRecursion, raiseExceptions);
  return d ? d->ToString() : String();
}

bool TExpressionEngine::InternalTryExpand(const String& text, const IVariableAntiRecursionPtr& givenGuard,
                                          String& errorMessage, IDescriptorPtr& descriptor) {
  // The caller's guard wins over the engine's own, so that nested levels share one record of the
  // variables being expanded.
  const IVariableAntiRecursionPtr& antiRecursion = givenGuard ? givenGuard : FAntiRecursion;
  errorMessage.clear();
  descriptor.reset();
  // No reference can start without one of these; skip the parse.
  if (!MayHoldReference(text)) {
    descriptor = Text(text);
    return true;
  }
  try {
    // An empty list means that the parse found no pieces, and the text then stands for itself.
    const std::vector<IDescriptorPtr> list = GetDescriptorsIn(text, antiRecursion, errorMessage);
    descriptor = list.empty() ? Text(text) : CoerceToSame(list);
  } catch (const Exception& e) {
    // An exception replaces the parse errors gathered so far and drops the descriptor, unlike
    // plain parse errors, which leave both in place.
    errorMessage = e.Message();
    descriptor.reset();
    return false;
  } catch (const std::exception& e) {
    errorMessage = FromUtf8(e.what());
    descriptor.reset();
    return false;
  }
  // Parse errors do not raise: the descriptor is filled by now, and the result is false all the
  // same.
  return errorMessage.empty();
}

IDescriptorPtr TExpressionEngine::InternalExpandExpression(const String& text,
                                                           const IVariableAntiRecursionPtr& antiRecursion, bool raise) {
  String error;
  IDescriptorPtr descriptor;
  // Nested levels raise here, and the InternalTryExpand of the level above turns the exception
  // back into its message. The innermost message thus climbs unchanged to the top level.
  if (!InternalTryExpand(text, antiRecursion, error, descriptor) && raise) throw Exception(error);
  return descriptor;
}

std::vector<IDescriptorPtr> TExpressionEngine::GetDescriptorsIn(const String& text,
                                                                const IVariableAntiRecursionPtr& antiRecursion,
                                                                String& errorMessage) {
  std::vector<IDescriptorPtr> list;
  // The parser of this level is reused by nested expansions; keep it alive for this walk.
  const std::shared_ptr<TQuillsightParser> parser = FParser;
  const auto data = parser->Parse(text);
  const auto errors = data->GetErrors();
  // Several errors are joined with a bar. The walk goes on after them, so the good references in
  // the text are still evaluated.
  for (int32_t i = 0; i < errors->GetCount(); ++i) {
    if (i) errorMessage += u'|';
    errorMessage += errors->GetItem(i)->GetErrorDescription();
  }
  const TQuillsightNodePtr root = data->GetRootNode();
  if (!root || root->GetChildNodeCount() == 0) return list;
  auto& children = root->GetChildNodes();
  const int32_t count = children.GetCount();
  const int32_t length = static_cast<int32_t>(text.size());
  // The end of a child; a reference the parse left open runs to the end of the text.
  auto endOf = [length](const TQuillsightNode& child, int32_t start) {
    // In a text of length 3, an open reference starting at 2 ends at 4, so the slice taken from it
    // covers the last two characters.
    const int32_t end = EndOf(child);
    return end < start ? length + 1 : end;
  };
  const int32_t firstStart = StartOf(*children.GetItem(0));
  const int32_t firstEnd = endOf(*children.GetItem(0), firstStart);
  // False only when a single child covers the whole text: %A% starts at 1 and ends at 4, past its
  // length of 3. Its descriptor is then passed on as it is. In x%A% the start is 2, and in %A%y
  // the end 4 lies within the length 4, so both are joined.
  const bool joins = count > 1 || firstStart > 1 || firstEnd <= length;
  TPieces pieces(list, joins);
  if (!joins) list.reserve(static_cast<size_t>(count) * 2 + 1);
  int32_t gapStart = 1;
  for (int32_t i = 0; i < count; ++i) {
    const TQuillsightNodePtr child = children.GetItem(i);
    const int32_t start = i == 0 ? firstStart : StartOf(*child);
    AddSpan(text, gapStart, start - 1, pieces);
    const int32_t end = i == 0 ? firstEnd : endOf(*child, start);
    // Taken before the value is evaluated, so that Add can tell whether the evaluation has already
    // counted its text.
    const size_t counted = TJoinedLevel::Counted();
    auto* q = dynamic_cast<IASTQuillsightNode*>(child.get());
    // A reference the parser rejected keeps its written form; its error is already in the message.
    if (q && q->GetIsInvalid()) {
      pieces.AddText(StringView(text).substr(static_cast<size_t>(start - 1), static_cast<size_t>(end - start)));
    } else {
      switch (child->GetNodeType()) {
        case NodeType::VariableExpression:
          pieces.Add(GetValueOf(dynamic_cast<IASTVariableExpressionNode&>(*child), antiRecursion), counted);
          break;
        case NodeType::ObjectExpression:
          pieces.Add(GetValueOf(dynamic_cast<IASTObjectExpressionNode&>(*child), antiRecursion), counted);
          break;
        case NodeType::Escaped: pieces.AddText(dynamic_cast<IASTEscapedNode&>(*child).GetUnEscapedValue()); break;
        default: break;
      }
    }
    // The next gap starts right after the child, whatever was made of it, so the text of a node
    // that yields no piece is left out of the result.
    gapStart = end;
  }
  // The text after the last child; when that child reaches the end, gapStart is one past the
  // length and nothing is added.
  AddSpan(text, gapStart, length, pieces);
  pieces.Finish();
  return list;
}

IDescriptorPtr TExpressionEngine::CoerceToSame(const std::vector<IDescriptorPtr>& list) {
  // A lone descriptor is handed on untouched, so the caller can still use it as more than text.
  if (list.size() == 1) return list.front();
  String result;
  for (const auto& d : list) result += d->ToString();
  return Text(std::move(result));
}

// Gives each call in a member chain its arguments. GetValueOf runs this before it picks the last
// node, because that node's descriptor may compute its text through the earlier calls, which need
// their parameters by then.
void TExpressionEngine::PopulateFunctionParameters(NodeList& children, const IVariableAntiRecursionPtr& antiRecursion) {
  for (int32_t i = 0; i < children.GetCount(); ++i) {
    const TQuillsightNodePtr& child = children.GetItem(i);
    if (child->GetNodeType() != NodeType::FunctionExpression) continue;
    auto& function = dynamic_cast<IASTFunctionExpressionNode&>(*child);
    std::vector<String> params = EvaluateParameters(function, antiRecursion);
    if (auto d = function.GetDescriptor()) d->SetParameters(params);
  }
}

std::vector<String> TExpressionEngine::EvaluateParameters(IASTFunctionExpressionNode& node,
                                                          const IVariableAntiRecursionPtr& antiRecursion) {
  std::vector<String> params;
  if (node.GetChildNodeCount() == 0) return params;
  const TSeparateExpansion separate;  // arguments are not part of the text around the call
  auto& children = node.GetChildNodes();
  for (int32_t i = 0; i < children.GetCount(); ++i) {
    const TQuillsightNodePtr& child = children.GetItem(i);
    if (child->GetNodeType() != NodeType::Parameter) continue;
    IDescriptorPtr value = GetValueOf(dynamic_cast<IASTFunctionParameterNode&>(*child), antiRecursion);
    // The first argument without a value ends the list; the ones after it are dropped, so that
    // they do not move into an earlier position.
    if (!value) break;
    params.push_back(value->ToString());
  }
  return params;
}

IDescriptorPtr TExpressionEngine::GetValueOf(IASTVariableExpressionNode& node,
                                             const IVariableAntiRecursionPtr& antiRecursion) {
  if (node.GetChildNodeCount() == 0) return nullptr;
  auto& children = node.GetChildNodes();
  PopulateFunctionParameters(children, antiRecursion);
  // The last child decides the result: in a chain, the final member stands for the whole
  // reference, while a bare variable name leads to the variable's value.
  const TQuillsightNodePtr& last = children.GetItem(children.GetCount() - 1);
  switch (last->GetNodeType()) {
    case NodeType::VariableName: {
      if (IVariablePtr variable = node.GetVariable()) {
        auto vd = std::dynamic_pointer_cast<IVariableDescriptor>(node.GetDescriptor());
        return GetVariableValue(variable, antiRecursion, vd && vd->GetUseDefault(), node.GetExpandExpression());
      }
      // A name that no variable is attached to yields the name itself as text.
      return Text(dynamic_cast<IASTNameNode&>(*last).GetName());
    }
    case NodeType::FunctionExpression: return dynamic_cast<IASTFunctionExpressionNode&>(*last).GetDescriptor();
    default: return nullptr;
  }
}

IDescriptorPtr TExpressionEngine::GetValueOf(IASTObjectExpressionNode& node,
                                             const IVariableAntiRecursionPtr& antiRecursion) {
  if (node.GetChildNodeCount() == 0) return nullptr;
  auto& children = node.GetChildNodes();
  PopulateFunctionParameters(children, antiRecursion);
  const TQuillsightNodePtr& last = children.GetItem(children.GetCount() - 1);
  switch (last->GetNodeType()) {
    case NodeType::ObjectName: return dynamic_cast<IASTObjectNameNode&>(*last).GetDescriptor();
    case NodeType::ObjectProperty: return dynamic_cast<IASTObjectPropertyNode&>(*last).GetDescriptor();
    case NodeType::FunctionExpression: return dynamic_cast<IASTFunctionExpressionNode&>(*last).GetDescriptor();
    // A node kind that cannot end an object reference raises, whereas the variable form above
    // returns null for it.
    default: throw Exception(u"Unknown node type passed to GetValueOf IASTObjectExpressionNode.");
  }
}

IDescriptorPtr TExpressionEngine::GetValueOf(IASTFunctionParameterNode& node,
                                             const IVariableAntiRecursionPtr& antiRecursion) {
  if (node.GetChildNodeCount() == 0) return nullptr;
  auto& children = node.GetChildNodes();
  // An argument may hold calls of its own, so the same steps run again inside it, down to the
  // innermost call.
  PopulateFunctionParameters(children, antiRecursion);
  const TQuillsightNodePtr& last = children.GetItem(children.GetCount() - 1);
  switch (last->GetNodeType()) {
    case NodeType::ObjectExpression: return GetValueOf(dynamic_cast<IASTObjectExpressionNode&>(*last), antiRecursion);
    case NodeType::ObjectName: return dynamic_cast<IASTObjectNameNode&>(*last).GetDescriptor();
    case NodeType::ObjectProperty: return dynamic_cast<IASTObjectPropertyNode&>(*last).GetDescriptor();
    case NodeType::VariableExpression:
      return GetValueOf(dynamic_cast<IASTVariableExpressionNode&>(*last), antiRecursion);
    case NodeType::FunctionExpression: return dynamic_cast<IASTFunctionExpressionNode&>(*last).GetDescriptor();
    case NodeType::Literal: return Text(dynamic_cast<IASTLiteralNode&>(*last).GetStringLiteral());
    default: throw Exception(u"Unknown node type passed to GetValueOf IASTFunctionParameterNode.");
  }
}

IDescriptorPtr TExpressionEngine::GetVariableValue(const IVariablePtr& variable,
                                                   const IVariableAntiRecursionPtr& antiRecursion, bool useDefault,
                                                   bool expand) {
  QL_ASSERT(variable);
  // Defaults apply when this one reference asks for them or when the whole expansion runs in that
  // mode.
  const bool defaults = useDefault || FDefaults;
  const TVariableType kind = ExpressionKindOf(variable);
  auto asString = [&] { return variable->GetAsString(FExpandFunc, antiRecursion, true); };
  switch (kind) {
    case btString: break;
    case btPassword:
      // A secret is never expanded: masked, or its stored text as it stands.
      if (FMaskPasswordVars) return Text(u"*****");
      return Text(defaults ? variable->GetDefaultValue() : asString());
    // Kinds other than text and password are converted directly; their result is not searched for
    // references.
    default: return ScalarValueOf(variable, kind, FExpandFunc, antiRecursion);
  }
  // The stored text is final here: either the reference asked for no expansion or the variable is
  // a literal, so percent signs in it stay as they are.
  if (!expand || variable->GetIsLiteral()) return Text(defaults ? variable->GetDefaultValue() : asString());

  // The level is entered before the value is read, so a variable that leads back to itself meets
  // the guard, and a value without references still counts towards the depth limit.
  TNestedVariableExpansion nested(variable, antiRecursion);
  const String text = defaults ? variable->GetDefaultValue() : asString();
  IDescriptorPtr result = InternalExpandExpression(text, antiRecursion, true);
  // Reached only when the value was expanded; an exception passes it by.
  nested.Finish();
  return result;
}

String TExpressionEngine::ExpandNested(const String& text, bool defaults) {
  FDefaults = defaults;
  // Uses the engine's own guard, so the caller must have built the engine with the guard of the
  // expansion that met this value; otherwise a cycle running through both would not be seen as
  // one.
  const IDescriptorPtr d = InternalExpandExpression(text, FAntiRecursion, true);
  return d ? d->ToString() : String();
}

}  // namespace ql
