// The syntax tree of the expression language: a source node whose children are the references
// found in a text, in text order, each with its names, members, function calls and arguments.
#pragma once

#include "core/variables/expressions/Interfaces.h"
#include "core/variables/lexing/ASTNode.h"

namespace ql {

using TQuillsightNode = IASTNode<TQuillsightASTNodeType>;
using TQuillsightNodePtr = IASTNodePtr<TQuillsightASTNodeType>;

// The inheritance is virtual throughout, so a concrete node that joins the common base class with
// its own interface still has a single IASTQuillsightNode, and one set of implementations serves
// both.
class IASTQuillsightNode : public virtual IASTNode<TQuillsightASTNodeType> {
 public:
  virtual bool GetIsInvalid() const = 0;
  // A node never marks itself; the flag changes only when a caller sets it.
  virtual void SetIsInvalid(bool value) = 0;
  virtual bool GetHasChildren() const = 0;
};
class IASTSourceNode : public virtual IASTQuillsightNode {};
// Shared by object, namespace and variable names. An expression node finds its name by casting to
// the derived interface, not to this one, so the kinds stay apart.
class IASTNameNode : public virtual IASTQuillsightNode {
 public:
  virtual const String& GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual bool GetNameIsValid() const = 0;
};
class IASTObjectNameNode : public virtual IASTNameNode {
 public:
  virtual IDescriptorPtr GetDescriptor() const = 0;
  virtual void SetDescriptor(const IDescriptorPtr& value) = 0;
};
class IASTObjectExpressionNode : public virtual IASTQuillsightNode {
 public:
  // Null until a name node has been added as a child.
  virtual IASTObjectNameNode* GetNameNode() const = 0;
  // Returned by value, unlike the name of a name node, because an expression without a name node
  // has to answer an empty text.
  virtual String GetName() const = 0;
};
class IASTObjectPropertyNode : public virtual IASTQuillsightNode {
 public:
  virtual IDescriptorPtr GetDescriptor() const = 0;
  virtual void SetDescriptor(const IDescriptorPtr& value) = 0;
};
class IASTVariableNamespaceNode : public virtual IASTNameNode {};
class IASTVariableNameNode : public virtual IASTNameNode {};
class IASTVariableExpressionNode : public virtual IASTQuillsightNode {
 public:
  virtual IDescriptorPtr GetDescriptor() const = 0;
  virtual void SetDescriptor(const IDescriptorPtr& value) = 0;
  // The name of the variable set with SetVariable. The name as written in the text is found
  // through GetNameNode, and the two are independent: one can be present without the other.
  virtual String GetVariableName() const = 0;
  virtual IASTVariableNameNode* GetNameNode() const = 0;
  virtual IVariablePtr GetVariable() const = 0;
  virtual void SetVariable(const IVariablePtr& value) = 0;
  virtual bool GetExpandExpression() const = 0;
  virtual void SetExpandExpression(bool value) = 0;
};
// The name is held by the node itself, so unlike object and variable expressions there is no name
// child to look for.
class IASTFunctionExpressionNode : public virtual IASTQuillsightNode {
 public:
  virtual IFunctionDescriptorPtr GetDescriptor() const = 0;
  virtual void SetDescriptor(const IFunctionDescriptorPtr& value) = 0;
  virtual const String& GetName() const = 0;
  virtual void SetName(const String& value) = 0;
};
class IASTFunctionParameterNode : public virtual IASTQuillsightNode {};
class IASTLiteralNode : public virtual IASTQuillsightNode {
 public:
  virtual const String& GetStringLiteral() const = 0;
};
class IASTEscapedNode : public virtual IASTQuillsightNode {
 public:
  virtual const String& GetUnEscapedValue() const = 0;
  virtual void SetUnEscapedValue(const String& value) = 0;
};

// Nodes are built by one parser on one thread and only read afterwards.
class TQuillsightASTNodeBase : public TASTNodeBase<TQuillsightASTNodeType>, public virtual IASTQuillsightNode {
 public:
  bool GetIsInvalid() const override { return FIsInvalid; }
  void SetIsInvalid(bool value) override { FIsInvalid = value; }
  // Asked of the child list on each call, so it stays right while the parser is still adding
  // nodes.
  bool GetHasChildren() const override { return GetChildNodeCount() > 0; }
  // The name of the node type, e.g. VariableExpression.
  String ToString() const override;

 private:
  bool FIsInvalid = false;
};

// The root of a parse; takes only references and escapes as children.
class TSourceASTNode final : public TQuillsightASTNodeBase, public IASTSourceNode {
 public:
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::Source; }
  // Throws EArgumentException for any other kind of child.
  void ChildAdded(const TQuillsightNodePtr& child) override;
};

class TObjectExpressionNode final : public TQuillsightASTNodeBase, public IASTObjectExpressionNode {
 public:
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::ObjectExpression; }
  // Remembers the child that is an object name; other children, such as properties, pass without
  // effect here.
  void ChildAdded(const TQuillsightNodePtr& child) override;
  IASTObjectNameNode* GetNameNode() const override { return FNameNode; }
  String GetName() const override;

 private:
  // A plain pointer that does not own the node, valid only as long as the child it points to is
  // alive.
  IASTObjectNameNode* FNameNode = nullptr;  // one of the children
};

// Holds the name for the three kinds of name node.
class TNameNode : public TQuillsightASTNodeBase, public virtual IASTNameNode {
 public:
  explicit TNameNode(String name) : FName(std::move(name)) {}
  // The default for object names. The namespace and variable name nodes override it, and a new
  // kind of name must do so too, or it will report itself as an ObjectName.
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::ObjectName; }
  const String& GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }
  bool GetNameIsValid() const override { return FNameIsValid; }

 private:
  String FName;
  bool FNameIsValid = false;
};

// Adds only the descriptor; the node type comes from the base class.
class TObjectNameNode final : public TNameNode, public IASTObjectNameNode {
 public:
  using TNameNode::TNameNode;
  IDescriptorPtr GetDescriptor() const override { return FDescriptor; }
  void SetDescriptor(const IDescriptorPtr& value) override { FDescriptor = value; }

 private:
  IDescriptorPtr FDescriptor;
};

// Carries no name of its own, only the descriptor, which is empty until it is set.
class TObjectPropertyNode final : public TQuillsightASTNodeBase, public IASTObjectPropertyNode {
 public:
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::ObjectProperty; }
  IDescriptorPtr GetDescriptor() const override { return FDescriptor; }
  void SetDescriptor(const IDescriptorPtr& value) override { FDescriptor = value; }

 private:
  IDescriptorPtr FDescriptor;
};

// Differs from a variable name in its node type and interface. The interface is what keeps
// TVariableExpressionNode from taking a namespace for the variable's name.
class TNamespaceNode final : public TNameNode, public IASTVariableNamespaceNode {
 public:
  using TNameNode::TNameNode;
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::VariableNamespace; }
};

// Its interface is the one TVariableExpressionNode casts to when it looks for its name among the
// children.
class TVariableNameNode final : public TNameNode, public IASTVariableNameNode {
 public:
  using TNameNode::TNameNode;
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::VariableName; }
};

// Joins what was written, the name child, with what it refers to, the variable and descriptor set
// from outside. Adding children fills in only the first; nothing here looks a variable up.
class TVariableExpressionNode final : public TQuillsightASTNodeBase, public IASTVariableExpressionNode {
 public:
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::VariableExpression; }
  void ChildAdded(const TQuillsightNodePtr& child) override;
  // The base text, a blank and the variable's name in double quotes.
  String ToString() const override;
  // "Variable : <name> Scope    : <scope>", as the hosts show it.
  String GetDisplayText() const override;
  IDescriptorPtr GetDescriptor() const override { return FDescriptor; }
  void SetDescriptor(const IDescriptorPtr& value) override { FDescriptor = value; }
  String GetVariableName() const override;
  IASTVariableNameNode* GetNameNode() const override { return FNameNode; }
  IVariablePtr GetVariable() const override { return FVariable; }
  // Changes the answers of GetVariableName and ToString, and the scope shown by GetDisplayText,
  // whose name part still comes from the name node.
  void SetVariable(const IVariablePtr& value) override { FVariable = value; }
  bool GetExpandExpression() const override { return FExpandExpression; }
  void SetExpandExpression(bool value) override { FExpandExpression = value; }

 private:
  IDescriptorPtr FDescriptor;
  IVariablePtr FVariable;
  IASTVariableNameNode* FNameNode = nullptr;  // one of the children
  // Expansion is on unless a caller turns it off.
  bool FExpandExpression = true;
};

// The name is required at construction, while the descriptor starts empty and is set separately.
class TFunctionExpressionNode final : public TQuillsightASTNodeBase, public IASTFunctionExpressionNode {
 public:
  explicit TFunctionExpressionNode(String name) : FName(std::move(name)) {}
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::FunctionExpression; }
  IFunctionDescriptorPtr GetDescriptor() const override { return FDescriptor; }
  void SetDescriptor(const IFunctionDescriptorPtr& value) override { FDescriptor = value; }
  const String& GetName() const override { return FName; }
  void SetName(const String& value) override { FName = value; }

 private:
  String FName;
  IFunctionDescriptorPtr FDescriptor;
};

// Has no data of its own, so whatever the argument consists of has to be found in its children.
class TParameterNode final : public TQuillsightASTNodeBase, public IASTFunctionParameterNode {
 public:
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::Parameter; }
};

// The base of quoted texts and numbers, which keep its node type. Code that must tell them apart
// needs the class, since GetNodeType answers Literal for all three.
class TLiteralNode : public TQuillsightASTNodeBase, public virtual IASTLiteralNode {
 public:
  explicit TLiteralNode(String literal) : FStringLiteral(std::move(literal)) {}
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::Literal; }
  const String& GetStringLiteral() const override { return FStringLiteral; }

 private:
  String FStringLiteral;
};

// A literal that keeps its quoted form; the literal is the text without the quote character.
class TQuotedTextNode final : public TLiteralNode {
 public:
  // Takes the text with its quotes; GetStringLiteral then gives it without them and
  // GetQuotedStringLiteral as it was passed in.
  TQuotedTextNode(const String& text, Char quoteChar);
  const String& GetQuotedStringLiteral() const { return FQuotedString; }
  Char GetQuoteChar() const { return FQuoteChar; }

 private:
  String FQuotedString;
  Char FQuoteChar;
};

// The number stays as text and is neither parsed nor checked here.
class TNumberNode final : public TLiteralNode {
 public:
  using TLiteralNode::TLiteralNode;
};

class TEscapedNode final : public TQuillsightASTNodeBase, public IASTEscapedNode {
 public:
  // Expects the value already unescaped; the node does no unescaping and does not keep the escaped
  // form.
  explicit TEscapedNode(String value) : FUnEscapedValue(std::move(value)) {}
  TQuillsightASTNodeType GetNodeType() const override { return TQuillsightASTNodeType::Escaped; }
  const String& GetUnEscapedValue() const override { return FUnEscapedValue; }
  void SetUnEscapedValue(const String& value) override { FUnEscapedValue = value; }

 private:
  String FUnEscapedValue;
};

}  // namespace ql
