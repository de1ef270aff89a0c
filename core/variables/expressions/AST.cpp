// The syntax tree of the expression language.
#include "core/variables/expressions/AST.h"

#include "base/Exception.h"

namespace ql {

String TQuillsightASTNodeBase::ToString() const {
  return EnumTypeInfo<TQuillsightASTNodeType>().NameOf(static_cast<int64_t>(GetNodeType()));
}

// Names, literals, parameters and function calls are refused at the top level; they belong below
// an expression node.
void TSourceASTNode::ChildAdded(const TQuillsightNodePtr& child) {
  switch (child->GetNodeType()) {
    case TQuillsightASTNodeType::VariableExpression:
    case TQuillsightASTNodeType::ObjectExpression:
    case TQuillsightASTNodeType::Escaped: return;
    default: throw EArgumentException(u"Only variable, object, or escapes can be added to the source node.");
  }
}

void TObjectExpressionNode::ChildAdded(const TQuillsightNodePtr& child) {
  // The cast selects the name among children of other kinds, which are passed over. A second name
  // would replace the first.
  if (auto* name = dynamic_cast<IASTObjectNameNode*>(child.get())) FNameNode = name;
}

String TObjectExpressionNode::GetName() const { return FNameNode ? FNameNode->GetName() : String(); }

void TVariableExpressionNode::ChildAdded(const TQuillsightNodePtr& child) {
  if (auto* name = dynamic_cast<IASTVariableNameNode*>(child.get())) FNameNode = name;
}

// This is the name of the bound variable, not the name written in the text, so it is empty until
// SetVariable has been called.
String TVariableExpressionNode::GetVariableName() const { return FVariable ? FVariable->GetName() : String(); }

String TVariableExpressionNode::ToString() const {
  return TQuillsightASTNodeBase::ToString() + u" \"" + GetVariableName() + u"\"";
}

String TVariableExpressionNode::GetDisplayText() const {
  String scope;
  if (FVariable) {
    scope = EnumTypeInfo<TVariableScope>().NameOf(FVariable->GetVariableScope());
    // Drops the two-letter prefix of the enum name: vtProject becomes Project. With no variable
    // bound, the scope stays empty.
    scope.erase(0, 2);
  }
  return u"Variable : " + (FNameNode ? FNameNode->GetName() : String()) + u" Scope    : " + scope;
}

TQuotedTextNode::TQuotedTextNode(const String& text, Char quoteChar)
    : TLiteralNode([&] {
        // Works on the constructor's arguments because the base is built before the members. Quote
        // characters are dropped everywhere, not just at the ends: with a single quote, 'it''s'
        // becomes its.
        String literal;
        literal.reserve(text.size());
        for (Char c : text)
          if (c != quoteChar) literal += c;
        return literal;
      }()),
      FQuotedString(text),
      FQuoteChar(quoteChar) {}

}  // namespace ql
