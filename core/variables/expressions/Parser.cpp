// The expression parser.
#include "core/variables/expressions/Parser.h"

#include "base/Exception.h"
#include "base/Format.h"

namespace ql {

namespace {

// Turns a kind into one bit of a mask, so a set of kinds is tested with a single AND. The sixteen
// kinds fit in 32 bits; a kind numbered 32 or higher would make the shift undefined.
constexpr uint32_t Bit(TTokenKind kind) { return 1u << kind; }

// Spells the closing token for error messages. Only the three tokens that can end a reference or a
// call have a text; others give an empty one.
StringView ClosingText(TTokenKind closing) {
  switch (closing) {
    case tkPercent: return u"%";
    case tkCloseParenthesis: return u")";
    case tkCloseBracket: return u"]";
    default: return StringView();
  }
}

// Restores the resolver's memory of the enclosing reference and the nesting depth.
class NestedReference {
 public:
  // The depth is raised after PushState, so if PushState throws, neither has to be undone. From
  // then on the destructor undoes both on every way out, early returns and exceptions included.
  NestedReference(IObjectTypeResolver* resolver, int& depth) : resolver_(resolver), depth_(depth) {
    if (resolver_) resolver_->PushState();
    ++depth_;
  }
  ~NestedReference() {
    --depth_;
    if (resolver_) resolver_->PopState();
  }
  NestedReference(const NestedReference&) = delete;
  NestedReference& operator=(const NestedReference&) = delete;

 private:
  // Not owned: the parser's FResolver keeps it alive, and it may be null.
  IObjectTypeResolver* resolver_;
  int& depth_;
};

// Sets only the start and hands the same pointer back, so a node can be created and placed in one
// expression. The end is left to the caller, which knows it only after matching.
template <class Node>
std::shared_ptr<Node> At(std::shared_ptr<Node> node, const TTextPosition& position) {
  node->SetStart(position);
  return node;
}

}  // namespace

TQuillsightParser::TQuillsightParser(IQuillsightParserOptionsPtr options, IObjectTypeResolverPtr resolver,
                                     IVariableAntiRecursionPtr antiRecursion)
    : FOptions(std::move(options)), FResolver(std::move(resolver)), FAntiRecursion(std::move(antiRecursion)) {
  // The options are read without a check in MatchSource, so they are required. The resolver may be
  // null; Resolve then finds nothing.
  QL_ASSERT(FOptions);
}

// MatchSource casts FLexer statically to TQuillsightLexer, so this must go on returning that type
// or one derived from it.
ILexerPtr<TTokenKind> TQuillsightParser::CreateLexer(const ITextReaderPtr& reader) {
  return std::make_shared<TQuillsightLexer>(reader);
}

// Nodes that carry a text take it from the current token, so call this before advancing past that
// token. Callers must expect null for the two collection types, while Unknown throws.
TQuillsightNodePtr TQuillsightParser::CreateNode(TQuillsightASTNodeType nodeType, const ITextPosition& position) {
  const String text = FCurrentToken ? FCurrentToken->GetText() : String();
  const TTextPosition at = ToTextPosition(position);
  switch (nodeType) {
    case NodeType::Source: return At(std::make_shared<TSourceASTNode>(), at);
    case NodeType::ObjectExpression: return At(std::make_shared<TObjectExpressionNode>(), at);
    case NodeType::ObjectName: return At(std::make_shared<TObjectNameNode>(text), at);
    case NodeType::ObjectProperty: return At(std::make_shared<TObjectPropertyNode>(), at);
    case NodeType::CollectionExpression:
    case NodeType::CollectionIndex: return nullptr;
    case NodeType::VariableNamespace: return At(std::make_shared<TNamespaceNode>(text), at);
    case NodeType::VariableExpression: return At(std::make_shared<TVariableExpressionNode>(), at);
    case NodeType::VariableName: return At(std::make_shared<TVariableNameNode>(text), at);
    case NodeType::FunctionExpression: return At(std::make_shared<TFunctionExpressionNode>(text), at);
    case NodeType::Parameter: return At(std::make_shared<TParameterNode>(), at);
    case NodeType::Literal: return At(std::make_shared<TLiteralNode>(text), at);
    case NodeType::SingleQuotedText: return At(std::make_shared<TQuotedTextNode>(text, u'\''), at);
    case NodeType::DoubleQuotedText: return At(std::make_shared<TQuotedTextNode>(text, u'"'), at);
    case NodeType::Escaped: return At(std::make_shared<TEscapedNode>(text), at);
    default: throw Exception(u"Unknown node type passed to TQuillsightParser.");
  }
}

// tokenText is what was found and extraText what would have been accepted. With the token text "("
// and the extra text "%", ExpectedPeriodOrClosingToken reads: Expected . or % but got "(".
String TQuillsightParser::GetErrorString(TQuillsightParserErrorType errorType, const String& tokenText,
                                         const String& extraText) {
  const String quoted = u"\"" + tokenText + u"\".";
  switch (errorType) {
    case Error::ExpectedPercent: return u"Expected % or . or ( but got " + quoted;
    case Error::ExpectedCommaOrOpenParen: return u"Expected , or ( but got " + quoted;
    case Error::ExpectedCommaOrCloseParen: return u"Expected , or ) but got " + quoted;
    case Error::ExpectedPeriodOrClosingToken: return u"Expected . or " + extraText + u" but got " + quoted;
    case Error::ExpectedOpenParenthesis: return u"Expected ( but got " + quoted;
    case Error::ExpectedCloseParenthesis: return u"Expected ) but got " + quoted;
    case Error::ExpectedClosingToken: return u"Expected " + extraText + u" but got " + quoted;
    case Error::ExpectedPeriodOrPercentOrOpenBracket: return u"Expected Period or Percent but got " + quoted;
    case Error::ExpectedText: return u"Expected text but got [" + tokenText + u"]";
    case Error::ExpectedPeriod: return u"Expected . but got " + quoted;
    case Error::EmptyVariableReference: return u"Empty Variable Reference.";
    case Error::Unclosed: return u"Unclosed Variable reference.";
    case Error::WhitespaceNotAllowed: return u"Whitespace not allowed in variable/object/property names.";
    case Error::InvalidChar: return u"Invalid Characters(s) - \"" + extraText + u"\".";
    case Error::UnexpectedLineEnding: return u"Unexpected line ending.";
    case Error::UnexpectedEscape: return u"Unexpected escape character [" + tokenText + u"]";
    case Error::UnknownNameSpaceOrObject: return u"NameSpace\\Variable \"" + tokenText + u"\" does not exist!";
    case Error::UnknownVariableOrObject: return u"Variable\\Object \"" + tokenText + u"\" does not exist!";
    case Error::UnknownVariable: return u"Variable \"" + tokenText + u"\" does not exist!";
    case Error::UnknownObject: return u"Object \"" + tokenText + u"\" does not exist!";
    case Error::UnknownProperty: return u"Property \"" + tokenText + u"\" does not exist!";
    case Error::NestingTooDeep: return Format(u"References nested more than %d deep.", static_cast<int>(kMaxNesting));
  }
  // The switch has no default, so an enumerator added without a message ends up here and throws.
  throw Exception(Format(u"GetErrorString - Undefined error type [%d].", static_cast<int>(errorType)));
}

// The descriptor is cleared first, so without a resolver the caller gets null and not a leftover
// from an earlier lookup. The hint is both input and output: callers must branch on what comes
// back, not on what they passed.
bool TQuillsightParser::Resolve(StringView name, NodeType& hint, IDescriptorPtr& descriptor) {
  descriptor.reset();
  if (!FResolver) return false;
  return FResolver->Resolve(name, StringView(), FAntiRecursion, hint, descriptor);
}

bool TQuillsightParser::RecoverFromError(TTokenKind closing) { return RecoverFromError(Bit(closing)); }

// Looks one token ahead and stops before a closing token, leaving it unread. The result judges the
// current token, though: from the blank in %a b% it stops on b and gives false, which the callers
// pass up until MatchSource ends the parse. True means the current token is a closing one or the
// end.
bool TQuillsightParser::RecoverFromError(Kinds closing) {
  while (!IsAtEnd()) {
    const TTokenKind next = NextKind();
    if ((closing & Bit(next)) || next == tkEOF) break;
    AdvanceToNext();
  }
  return (closing & Bit(Kind())) || Kind() == tkEOF;
}

// Line ends are a kind of their own and are not skipped here, so a line break between parameters
// is an error.
void TQuillsightParser::EatAnyWhiteSpace() {
  while (Kind() == tkWhiteSpace) AdvanceToNext();
}

// Tests the token after the current one; when its kind is not in the mask, the position stays as
// it was.
bool TQuillsightParser::AdvanceToNextIfIn(Kinds kinds) {
  if (!(kinds & Bit(NextKind()))) return false;
  AdvanceToNext();
  return true;
}

void TQuillsightParser::DoParse(TQuillsightParseData& parseData) {
  FDepth = 0;
  // Hands over the tree from a destructor, so a parse that stops early or throws still delivers
  // the nodes matched so far. The parser then lets go of the root, so the parse data does not
  // share it with the next parse.
  struct Store {
    TQuillsightParser* self;
    TQuillsightParseData& data;
    ~Store() {
      // Null when the parse threw before the root was created; the parse data is then left as it
      // was.
      if (!self->FSourceNode) return;
      data.SetRange(self->FSourceNode->GetTextRange());
      data.SetRootNode(self->FSourceNode);
      self->FSourceNode.reset();
    }
  } store{this, parseData};
  // The result is not needed here: failures have already gone through ReportError, and the partial
  // tree is stored either way.
  MatchSource();
}

// Walks the whole text at the top level. Plain text gets no node; only references and escapes
// become children of the root. Each match leaves the current token just after what it consumed,
// which is why those cases continue without advancing. A false result ends the parse.
bool TQuillsightParser::MatchSource() {
  if (FResolver) FResolver->Reset();
  FLexer->Reset();
  auto* lexer = static_cast<TQuillsightLexer*>(FLexer.get());
  FSourceNode = At(std::make_shared<TSourceASTNode>(), lexer->CurrentTextPosition());
  AdvanceToNext();
  const bool percent = !FOptions->GetIgnorePercentExpressions();
  const bool dollar = !FOptions->GetIgnoreDollarExpressions();
  for (;;) {
    switch (Kind()) {
      // The root ends where the last real token ended. An empty text has no such token, so start
      // and end coincide.
      case tkEOF: FSourceNode->SetEnd(FPrevToken ? EndOf(*FPrevToken) : Here()); return true;
      case tkPercent:
        if (!percent) break;
        if (!MatchPercentExpression(*FSourceNode, Here())) return false;
        continue;
      case tkDollar:
        if (!dollar) break;
        if (!MatchDollarExpression(*FSourceNode, Here())) return false;
        continue;
      default: break;
    }
    AdvanceToNext();
  }
}

// Expects the opening % as current token. Two in a row are an escape and become one node; a % at
// the very end, as in 100%, is an error that ends the parse. Otherwise MatchNested reads up to the
// closing %, which is consumed here.
bool TQuillsightParser::MatchPercentExpression(TQuillsightNode& parent, const TTextPosition& position) {
  const TTokenKind next = NextKind();
  if (next == tkPercent) {
    auto node = At(std::make_shared<TEscapedNode>(FCurrentToken->GetText()), position);
    parent.GetChildNodes().Add(node);
    AdvanceToNext();
    AdvanceToNext();
    node->SetEnd(Here());
    return true;
  }
  if (next == tkEOF) {
    ReportError(Error::EmptyVariableReference);
    return false;
  }
  AdvanceToNext();
  if (!MatchNested(parent, position, tkPercent, u"%")) return false;
  if (AdvanceToNextIf(tkPercent)) return true;
  ReportError(Error::ExpectedPercent);
  return false;
}

bool TQuillsightParser::MatchDollarExpression(TQuillsightNode& parent, const TTextPosition& position) {
  // The mark lets the method look past the first $ and come back. Each path must release it once,
  // by Drop when the second $ is accepted or by Pop when it is not.
  Push();
  AdvanceToNext();
  if (Kind() == tkDollar) {
    AdvanceToNext();
    Drop();
    // $$( becomes an escape node with the text $( and what follows is read as ordinary text. A $$
    // before anything else gets no node.
    if (Kind() == tkOpenParenthesis) {
      AdvanceToNext();
      auto node = At(std::make_shared<TEscapedNode>(u"$("), position);
      parent.GetChildNodes().Add(node);
      node->SetEnd(Here());
    }
    return true;
  }
  Pop();
  // A $ without a parenthesis is plain text, so "costs $5" raises no error.
  if (NextKind() != tkOpenParenthesis) {
    AdvanceToNext();
    return true;
  }
  // Two steps: onto the parenthesis, then onto the first token of the reference.
  AdvanceToNext();
  AdvanceToNext();
  if (!MatchNested(parent, position, tkCloseParenthesis, u"$(")) return false;
  if (AdvanceToNextIf(tkCloseParenthesis)) return true;
  ReportError(Error::ExpectedCloseParenthesis);
  return false;
}

// Every nested reference passes here, so the depth limit bounds the recursion and the tree.
bool TQuillsightParser::MatchNested(TQuillsightNode& parent, const TTextPosition& position, TTokenKind closing,
                                    StringView openingText) {
  // FDepth counts the references already open, so exactly kMaxNesting may be open at once.
  // References nest through function parameters, and the false result ends the parse at the first
  // one too many.
  if (FDepth >= kMaxNesting) {
    ReportError(Error::NestingTooDeep, position, CurrentLexerPosition(), FCurrentToken->ToDisplayString(), String());
    return false;
  }
  NestedReference nested(FResolver.get(), FDepth);
  return MatchExpression(parent, position, closing, openingText);
}

// Expects the first token after the opening and, on success, leaves the closing token current for
// the caller to consume. The first name is resolved here, and the kind found decides which method
// reads the rest.
bool TQuillsightParser::MatchExpression(TQuillsightNode& parent, const TTextPosition& position, TTokenKind closing,
                                        StringView) {
  // %!Foo% marks the variable as not to be expanded. The flag is used in the variable-name case
  // only.
  const bool raw = AdvanceToNextIf(tkExclamation);
  if (Kind() != tkText) {
    ReportError(Error::UnknownVariableOrObject);
    return RecoverFromError(closing);
  }
  // The first name must not be looked up as a member of an earlier reference. The state of an
  // enclosing reference is not lost, as MatchNested has pushed it.
  if (FResolver) FResolver->Reset();
  const TTokenKind next = NextKind();
  // The following token gives the first guess: $(A.B) starts as a namespace, %Foo% as a variable,
  // and %ProgramFiles(x86)% as unknown, because a parenthesis follows.
  NodeType hint = next == tkDot     ? NodeType::VariableNamespace
                  : next == closing ? NodeType::VariableName
                                    : NodeType::Unknown;
  IDescriptorPtr descriptor;
  // An unresolved name goes on as a variable, since MatchVariableExpression may still complete it
  // with parentheses or dotted parts, and reports it if that fails too.
  if (!Resolve(CurrentText(), hint, descriptor)) hint = NodeType::VariableName;

  switch (hint) {
    case NodeType::ObjectName: {
      auto node = At(std::make_shared<TObjectExpressionNode>(), position);
      // Added before its content is matched, so a failed reference still leaves its partial node
      // in the tree.
      parent.GetChildNodes().Add(node);
      if (!MatchObjectExpression(*node, closing, descriptor)) return false;
      // The current token is the closing one here, so the node covers the reference with its
      // delimiters.
      node->SetEnd(EndOf(*FCurrentToken));
      return true;
    }
    case NodeType::VariableNamespace: {
      auto node = At(std::make_shared<TVariableExpressionNode>(), position);
      parent.GetChildNodes().Add(node);
      node->GetChildNodes().Add(At(std::make_shared<TNamespaceNode>(FCurrentToken->GetText()), position));
      if (!MatchVariableNamespaceExpression(*node, closing)) return false;
      node->SetEnd(EndOf(*FCurrentToken));
      return true;
    }
    case NodeType::VariableName: {
      auto node = At(std::make_shared<TVariableExpressionNode>(), position);
      if (raw) node->SetExpandExpression(false);
      parent.GetChildNodes().Add(node);
      const bool ok =
          MatchVariableExpression(*node, closing, std::dynamic_pointer_cast<IVariableDescriptor>(descriptor));
      // Set before the result is checked, so that a failed reference has a range as well.
      node->SetEnd(EndOf(*FCurrentToken));
      if (!ok) return false;
      // Read from the node and not from the local descriptor, because a longer name may have
      // replaced it during matching.
      if (auto variable = std::dynamic_pointer_cast<IVariableDescriptor>(node->GetDescriptor()))
        node->SetVariable(variable->Variable());
      return true;
    }
    // Adds no node and leaves the name current, so the caller finds no closing token and reports
    // the error.
    default: return true;
  }
}

// The object's name is still the current token on entry. A reference may end right after it or go
// on with a dot and a member.
bool TQuillsightParser::MatchObjectExpression(TObjectExpressionNode& node, TTokenKind closing,
                                              const IDescriptorPtr& descriptor) {
  auto name = At(std::make_shared<TObjectNameNode>(FCurrentToken->GetText()), Here());
  node.GetChildNodes().Add(name);
  name->SetDescriptor(descriptor);
  AdvanceToNext();
  if (Kind() != closing && Kind() != tkDot) {
    ReportError(Error::ExpectedPeriodOrClosingToken, String(ClosingText(closing)));
    return RecoverFromError(closing);
  }
  if (Kind() == closing) return true;
  AdvanceToNext();
  if (Kind() == tkText) return MatchPropertiesAndFunctions(node, Bit(closing));
  ReportError(Error::UnknownProperty);
  return RecoverFromError(closing);
}

// A function may be written without arguments; nothing is consumed then and the call counts as
// matched.
bool TQuillsightParser::MatchFunctionCall(TFunctionExpressionNode& node) {
  if (Kind() == tkOpenBracket) return MatchFunctionExpression(node, tkCloseBracket);
  if (Kind() == tkOpenParenthesis) return MatchFunctionExpression(node, tkCloseParenthesis);
  return true;
}

// Reads the members after an object's name, one per turn. The lookups must run from left to right,
// as the resolver keeps state between them.
bool TQuillsightParser::MatchPropertiesAndFunctions(TObjectExpressionNode& node, Kinds closing) {
  for (;;) {
    if (Kind() == tkText) {
      const TTokenKind next = NextKind();
      // ObjectName is only the question here. The resolver has to answer with ObjectProperty or
      // FunctionExpression; any other answer is reported as an unknown property.
      NodeType hint =
          next == tkOpenBracket || next == tkOpenParenthesis ? NodeType::FunctionExpression : NodeType::ObjectName;
      IDescriptorPtr descriptor;
      if (!Resolve(CurrentText(), hint, descriptor)) {
        ReportError(Error::UnknownProperty);
        return RecoverFromError(closing);
      }
      if (hint == NodeType::ObjectProperty) {
        auto property = At(std::make_shared<TObjectPropertyNode>(), Here());
        property->SetDescriptor(descriptor);
        node.GetChildNodes().Add(property);
        AdvanceToNext();
      } else if (hint == NodeType::FunctionExpression) {
        auto function = At(std::make_shared<TFunctionExpressionNode>(FCurrentToken->GetText()), Here());
        function->SetDescriptor(std::dynamic_pointer_cast<IFunctionDescriptor>(descriptor));
        node.GetChildNodes().Add(function);
        AdvanceToNext();
        // The call consumes its own closing token, so in $(Obj.F(x)) the first ) ends the call and
        // the second one ends this loop.
        if (!MatchFunctionCall(*function)) return false;
      } else {
        ReportError(Error::UnknownProperty);
        return RecoverFromError(closing);
      }
    }
    if (Kind() == tkDot) {
      AdvanceToNext();
    } else if (!(closing & Bit(Kind()))) {
      ReportError(Error::ExpectedPeriod);
      return RecoverFromError(closing);
    }
    if (closing & Bit(Kind())) return true;
  }
}

// The namespace node has already been added by MatchExpression, so this only steps over the name
// and its dot and looks up the variable. Failures also mark the node as invalid.
bool TQuillsightParser::MatchVariableNamespaceExpression(TVariableExpressionNode& node, TTokenKind closing) {
  const bool wasText = Kind() == tkText;
  AdvanceToNext();
  if (!wasText) {
    ReportError(Error::UnknownNameSpaceOrObject);
    node.SetIsInvalid(true);
    return RecoverFromError(closing);
  }
  if (!AdvanceToNextIf(tkDot)) {
    ReportError(Error::ExpectedPeriod);
    node.SetIsInvalid(true);
    return RecoverFromError(closing);
  }
  if (Kind() != tkText) {
    ReportError(Error::UnknownVariableOrObject);
    node.SetIsInvalid(true);
    return RecoverFromError(closing);
  }
  NodeType hint = NodeType::VariableName;
  IDescriptorPtr descriptor;
  // The result may be ignored: a null descriptor makes MatchVariableExpression look the name up
  // again and report it if it is still unknown.
  Resolve(CurrentText(), hint, descriptor);
  if (auto variableDescriptor = std::dynamic_pointer_cast<IVariableDescriptor>(descriptor)) {
    IVariablePtr variable = variableDescriptor->Variable();
    node.SetVariable(variable);
    if (variable && variable->GetVariableScope() == vtEnvironment) variableDescriptor->SetUseDefault(true);
  }
  return MatchVariableExpression(node, closing, descriptor);
}

// The descriptor belongs to the single token read so far. It is taken by value because it is
// dropped once the name grows, and null then means that a new lookup is needed.
bool TQuillsightParser::MatchVariableExpression(TVariableExpressionNode& node, TTokenKind closing,
                                                IDescriptorPtr descriptor) {
  auto nameNode = At(std::make_shared<TVariableNameNode>(FCurrentToken->GetText()), Here());
  nameNode->SetEnd(EndOf(*FCurrentToken));
  node.GetChildNodes().Add(nameNode);
  node.SetDescriptor(descriptor);
  if (Kind() != tkText) {
    ReportError(Error::UnknownVariableOrObject);
    return RecoverFromError(closing);
  }
  String name(CurrentText());
  AdvanceToNext();

  // Names hold no blanks but may hold balanced parentheses: %ProgramFiles(x86)%.
  bool longer = false;
  int depth = 0;
  // For %ProgramFiles(x86)% the depth goes from 0 to 1 and back to 0, and the % ends the name. In
  // $(ProgramFiles(x86)) the second ) arrives at depth 0 and is therefore the closing token, not
  // part of the name.
  while (Kind() == tkText || Kind() == tkOpenParenthesis || Kind() == tkCloseParenthesis) {
    descriptor.reset();
    if (Kind() == tkOpenParenthesis) {
      ++depth;
    } else if (Kind() == tkCloseParenthesis) {
      if (depth == 0) {
        if (closing == tkCloseParenthesis) break;
        // Keeps what was read so far in the node before leaving with an error.
        if (longer) nameNode->SetName(name);
        ReportError(Error::ExpectedPeriodOrClosingToken, u"%");
        return RecoverFromError(closing);
      }
      --depth;
    }
    name += CurrentText();
    nameNode->SetEnd(EndOf(*FCurrentToken));
    longer = true;
    AdvanceToNext();
  }
  if (longer) nameNode->SetName(name);

  bool resolved = true;
  if (!descriptor) {
    // The grown name may denote something else than its first token did, so no kind is suggested.
    NodeType hint = NodeType::Unknown;
    IDescriptorPtr found;
    resolved = Resolve(name, hint, found);
    node.SetDescriptor(found);
  }
  if (Kind() == closing) {
    if (resolved) return true;
    // The reference is whole: the text after it is read on, not skipped as a recovery would.
    ReportError(Error::UnknownVariableOrObject, nameNode->Start(), Here(), name, String());
    return true;
  }
  if (Kind() == tkDot) return MatchNamespacedVariableExpression(name, resolved, closing, node, *nameNode);
  ReportError(Error::ExpectedPeriodOrClosingToken, String(ClosingText(closing)));
  return RecoverFromError(closing);
}

// Reads the parts after the first dot. Each text part is tried as a function of what was found
// before it, then as the end of a longer dotted variable name. For $(A.B.C) the names tried are
// A.B and then A.B.C.
bool TQuillsightParser::MatchNamespacedVariableExpression(const String& name, bool resolved, TTokenKind closing,
                                                          TVariableExpressionNode& node, TVariableNameNode& nameNode) {
  if (!AdvanceToNextIf(tkDot)) {
    ReportError(Error::ExpectedPeriod);
    return RecoverFromError(closing);
  }
  String fullName = name + u".";
  if (Kind() != tkText) {
    ReportError(Error::UnknownProperty);
    return RecoverFromError(closing);
  }
  // Tells whether the latest part was resolved. It starts with the result for the first name, and
  // while it is false no function lookup is made.
  bool found = resolved;
  for (;;) {
    fullName += CurrentText();
    if (Kind() == tkDot) {
      AdvanceToNext();
      if (Kind() != tkText && Kind() != closing) {
        ReportError(Error::ExpectedText);
        // The recovery only moves the position; its result is dropped, so the parse ends here in
        // any case.
        RecoverFromError(closing);
        return false;
      }
    } else if (Kind() != tkText && Kind() != closing) {
      ReportError(Error::ExpectedPeriodOrClosingToken, String(ClosingText(closing)));
      RecoverFromError(closing);
      return false;
    } else if (Kind() == tkText) {
      NodeType hint = NodeType::FunctionExpression;
      IDescriptorPtr descriptor;
      bool ok = found && Resolve(CurrentText(), hint, descriptor) && hint == NodeType::FunctionExpression;
      if (!ok) {
        hint = NodeType::VariableName;
        // Every part looks up the whole name so far, so without the length limit a long dotted run
        // would cost quadratic time.
        ok = fullName.size() <= kMaxDottedNameLength && Resolve(fullName, hint, descriptor);
      }
      if (ok && hint == NodeType::FunctionExpression) {
        auto function = At(std::make_shared<TFunctionExpressionNode>(FCurrentToken->GetText()), Here());
        function->SetDescriptor(std::dynamic_pointer_cast<IFunctionDescriptor>(descriptor));
        node.GetChildNodes().Add(function);
        AdvanceToNext();
        if (!MatchFunctionCall(*function)) return false;
      } else if (ok && hint == NodeType::VariableName) {
        // The node now stands for the longest name found, so name, end, descriptor and variable
        // must change together.
        nameNode.SetName(fullName);
        nameNode.SetEnd(EndOf(*FCurrentToken));
        node.SetDescriptor(descriptor);
        if (auto variable = std::dynamic_pointer_cast<IVariableDescriptor>(descriptor))
          node.SetVariable(variable->Variable());
        AdvanceToNext();
      } else {
        // Not an error yet: A.B may be unknown while A.B.C exists. Only the closing token settles
        // it.
        AdvanceToNext();
      }
      found = ok;
    }
    if (Kind() == closing) {
      if (found) return true;
      ReportError(Error::UnknownVariableOrObject, nameNode.Start(), Here(), fullName, String());
      return RecoverFromError(closing);
    }
  }
}

// Steps over the opening token, and on success over the closing one, so that callers continue with
// the token after the call. If the text ends inside the parameters, the missing closing token is
// reported here.
bool TQuillsightParser::MatchFunctionExpression(TFunctionExpressionNode& node, TTokenKind closing) {
  const TTokenKind opening = closing == tkCloseBracket ? tkOpenBracket : tkOpenParenthesis;
  AdvanceToNext();
  if (!MatchFunctionExpressionParameters(node, opening, closing)) return false;
  if (AdvanceToNextIf(closing)) return true;
  ReportError(Error::ExpectedClosingToken, String(ClosingText(closing)));
  return RecoverFromError(closing);
}

bool TQuillsightParser::MatchFunctionExpressionParameters(TFunctionExpressionNode& node, TTokenKind opening,
                                                          TTokenKind closing) {
  AdvanceToNextIf(opening);
  EatAnyWhiteSpace();
  for (;;) {
    // An empty list such as F() adds no parameter node, whereas F(,a) gets an empty first one.
    if (Kind() == closing || Kind() == tkEOF) return true;
    EatAnyWhiteSpace();
    auto parameter = At(std::make_shared<TParameterNode>(), Here());
    if (!MatchParameter(*parameter, closing, tkComma)) return false;
    // Added only after a full match, so a parameter that failed does not appear in the tree.
    node.GetChildNodes().Add(parameter);
    EatAnyWhiteSpace();
    if (AdvanceToNextIf(tkComma)) continue;
    if (Kind() != closing) {
      ReportError(Error::ExpectedCommaOrCloseParen);
      return RecoverFromError(closing);
    }
  }
}

// A parameter is a run of adjoining pieces: a%Foo%'b c' is one parameter with three children. It
// ends before a blank, a comma, the closing token or the end of the text, none of which is
// consumed. Other punctuation is an error, so 1.5 has to be quoted because of its dot.
bool TQuillsightParser::MatchParameter(TParameterNode& parameter, TTokenKind closing, TTokenKind comma) {
  for (;;) {
    const TTokenKind kind = Kind();
    if (kind == closing || kind == comma || kind == tkWhiteSpace || kind == tkEOF) return true;
    bool ok;
    switch (kind) {
      case tkText: ok = MatchLiteralExpression(parameter); break;
      case tkSingleQuote:
      case tkDoubleQuote: ok = MatchQuotedTextExpression(parameter, kind); break;
      // References in parameters recurse through MatchNested, where the depth limit applies.
      case tkPercent: ok = MatchPercentExpression(parameter, Here()); break;
      case tkDollar: ok = MatchDollarExpression(parameter, Here()); break;
      default:
        ReportError(Error::UnknownVariableOrObject);
        // After a true result the current token is the closing one or the end, so the next turn of
        // the loop returns.
        ok = RecoverFromError(closing);
        break;
    }
    if (!ok) return false;
  }
}

bool TQuillsightParser::MatchLiteralExpression(TParameterNode& parameter) {
  auto literal = At(std::make_shared<TLiteralNode>(FCurrentToken->GetText()), Here());
  literal->SetEnd(EndOf(*FCurrentToken));
  parameter.GetChildNodes().Add(literal);
  AdvanceToNext();
  return true;
}

// Collects the text without its quotes and escape characters, so 'it\'s' gives it's. Blanks,
// commas, % and $ are taken literally inside quotes.
bool TQuillsightParser::MatchQuotedTextExpression(TParameterNode& parameter, TTokenKind quote) {
  const TTextPosition start = Here();
  AdvanceToNext();
  String text;
  while (Kind() != quote && Kind() != tkEOF) {
    if (Kind() == tkEscape) {
      const TTokenKind next = NextKind();
      // Only the quote in use and the backslash itself can be escaped; a path in quotes therefore
      // needs doubled backslashes.
      if (next != quote && next != tkEscape) {
        ReportError(Error::UnexpectedEscape);
        return RecoverFromError(quote);
      }
      // Moves onto the escaped token so that it is appended below and an escaped quote does not
      // end the loop.
      AdvanceToNext();
    } else if (Kind() == tkLineEnd) {
      ReportError(Error::UnexpectedLineEnding);
      return RecoverFromError(quote);
    }
    text += CurrentText();
    AdvanceToNext();
  }
  auto literal = At(std::make_shared<TLiteralNode>(std::move(text)), start);
  // The current token is the closing quote, or the end of the text, so the range includes both
  // quotes when they are present.
  literal->SetEnd(FCurrentToken ? EndOf(*FCurrentToken) : start);
  parameter.GetChildNodes().Add(literal);
  // A missing quote is not reported here: the text has then ended, and MatchFunctionExpression
  // reports the unclosed call.
  AdvanceToNextIf(quote);
  return true;
}

}  // namespace ql
