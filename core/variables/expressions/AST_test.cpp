// Tests of the expression syntax-tree nodes.
#include "core/variables/expressions/AST.h"

#include <gtest/gtest.h>

#include "base/Exception.h"
#include "core/variables/expressions/ParserFakes.h"

namespace ql {
namespace {

// Builds small syntax trees by hand, without a parser, and checks which children a node takes,
// what texts it gives of itself and how it is found by text offset. Nodes are linked by adding
// them to the list GetChildNodes returns, which also gives the child its parent.
TEST(QuillsightAST, SourceNodeAcceptsOnlyReferencesAndEscapes) {
  auto source = std::make_shared<TSourceASTNode>();
  auto& children = source->GetChildNodes();
  children.Add(std::make_shared<TVariableExpressionNode>());
  children.Add(std::make_shared<TObjectExpressionNode>());
  children.Add(std::make_shared<TEscapedNode>(u"%"));
  try {
    // A literal is refused by exception, so reaching FAIL means that the check on child types no
    // longer works.
    children.Add(std::make_shared<TLiteralNode>(u"x"));
    FAIL();
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), u"Only variable, object, or escapes can be added to the source node.");
  }
  // The refused child leaves no trace: the count is still the three accepted nodes.
  EXPECT_EQ(source->GetChildNodeCount(), 3);
  EXPECT_EQ(children.GetItem(0)->GetParentNode(), source.get());
}

TEST(QuillsightAST, QuotedTextDropsItsQuoteCharacter) {
  TQuotedTextNode node(u"a'b'c", u'\'');
  EXPECT_EQ(node.GetStringLiteral(), u"abc");
  EXPECT_EQ(node.GetQuotedStringLiteral(), u"a'b'c");
  EXPECT_EQ(node.GetNodeType(), TQuillsightASTNodeType::Literal);
}

TEST(QuillsightAST, VariableExpressionTexts) {
  auto node = std::make_shared<TVariableExpressionNode>();
  EXPECT_TRUE(node->GetExpandExpression());
  EXPECT_EQ(node->GetDisplayText(), u"Variable :  Scope    : ");
  node->GetChildNodes().Add(std::make_shared<TVariableNameNode>(u"Ver"));
  node->SetVariable(fakes::Variable(u"Version", vtProject));
  EXPECT_EQ(node->GetNameNode()->GetName(), u"Ver");
  // The name node keeps the spelling it was made with, Ver, while GetVariableName gives the name
  // of the variable set on the node, Version.
  EXPECT_EQ(node->GetVariableName(), u"Version");
  EXPECT_EQ(node->ToString(), u"VariableExpression \"Version\"");
  EXPECT_EQ(node->GetDisplayText(), u"Variable : Ver Scope    : Project");
}

TEST(QuillsightAST, ObjectExpressionNameAndTypeTexts) {
  TObjectExpressionNode node;
  EXPECT_EQ(node.GetName(), u"");
  node.GetChildNodes().Add(std::make_shared<TObjectNameNode>(u"QL"));
  EXPECT_EQ(node.GetName(), u"QL");
  EXPECT_EQ(node.ToString(), u"ObjectExpression");
  EXPECT_TRUE(node.GetHasChildren());
  EXPECT_EQ(node.GetChildNodes().GetItem(0)->FindAncestor(TQuillsightASTNodeType::ObjectExpression), &node);
}

TEST(QuillsightAST, FindByOffset) {
  auto source = std::make_shared<TSourceASTNode>();
  auto expr = std::make_shared<TVariableExpressionNode>();
  expr->SetStart(TTextPosition(3, 1, 3));
  expr->SetEnd(TTextPosition(9, 1, 8));
  source->GetChildNodes().Add(expr);
  auto name = std::make_shared<TVariableNameNode>(u"abc");
  name->SetStart(TTextPosition(4, 1, 4));
  name->SetEnd(TTextPosition(7, 1, 6));
  expr->GetChildNodes().Add(name);
  // FindNode stops at the direct child, the expression; the recursive search goes on to the
  // deepest node at the offset, the name. Offset 8 is past the name but inside the expression, and
  // 20 is outside both.
  EXPECT_EQ(source->FindNode(5), expr);
  EXPECT_EQ(source->FindNodeRecursive(5), name);
  EXPECT_EQ(source->FindNodeRecursive(8), expr);
  EXPECT_EQ(source->FindNode(20), nullptr);
  EXPECT_EQ(source->FindDescendant(5, TQuillsightASTNodeType::VariableExpression), expr);
  EXPECT_EQ(source->FindDescendant(5, TQuillsightASTNodeType::VariableName), name);
  // With a type given, an enclosing node of another type is no substitute.
  EXPECT_EQ(source->FindDescendant(8, TQuillsightASTNodeType::VariableName), nullptr);
}

}  // namespace
}  // namespace ql
