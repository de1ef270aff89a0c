// The project text parser: builds the project object tree while it reads the grammar.
#pragma once

#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/project/dsl/DSLLexer.h"
#include "core/project/dsl/DSLReader.h"
#include "core/variables/lexing/ASTNode.h"
#include "core/variables/lexing/BaseParser.h"

namespace ql {

class ICustomPropertyObject;
class ISerializable;
class TDSLOpaqueObject;
class TObject;
class TPropInfo;
class TClassInfo;
enum class TCryptoAlgorithm : int;

// The root node of a parse: the project being built and the text range of its block.
class IProjectASTNode : public virtual IASTNode<TDSLASTNodeType> {
 public:
  virtual std::shared_ptr<ISerializable> GetProject() const = 0;
};

class TProjectASTNode final : public TASTNodeBase<TDSLASTNodeType>, public IProjectASTNode {
 public:
  explicit TProjectASTNode(std::shared_ptr<ISerializable> project) : FProject(std::move(project)) {}
  TDSLASTNodeType GetNodeType() const override { return dsl::atProject; }
  String ToString() const override { return u"project"; }
  std::shared_ptr<ISerializable> GetProject() const override { return FProject; }

 private:
  std::shared_ptr<ISerializable> FProject;
};

// Parses one project text. Syntax errors go to the parse result; values that cannot be applied,
// failed decryptions and blocks of unregistered types go to Warnings() (and the first kind also
// to standard output) while the load goes on. A text that ends inside a block is a syntax error.
// One parse at a time; not thread-safe.
class TDSLParser final : public TBaseParser<TDSLTokenKind, TDSLASTNodeType, TDSLParserErrorType> {
 public:
  // Blocks, the project's included, nested deeper than this end the parse with NestingTooDeep:
  // the grammar recurses once per level, and a damaged or hostile file must not exhaust the stack.
  static constexpr int kMaxNesting = 1000;

  // Classes of the stored type ids come from `classLookup` (empty: the serialization registry).
  explicit TDSLParser(TDSLClassLookup classLookup = {}) : FClassLookup(std::move(classLookup)) {}

  // "[line],[column] message" per warning of the last parse, in text order.
  const std::vector<String>& Warnings() const { return FWarnings; }

  static String DecryptString(TCryptoAlgorithm algorithm, const String& value);
  static String DecryptStringWithKey(TCryptoAlgorithm algorithm, const String& value, const String& key);

 protected:
  ILexerPtr<TDSLTokenKind> CreateLexer(const ITextReaderPtr& reader) override;
  void DoParse(IParseData<TDSLASTNodeType, TDSLParserErrorType>& parseData) override;
  String GetErrorString(TDSLParserErrorType errorType, const String& tokenText, const String& extraText) override;

  // Advances until the look-ahead is of that kind or the end; true when the current one is.
  bool RecoverFromError(TDSLTokenKind kind);

 private:
  using Lookup = std::unordered_map<String, const TPropInfo*>;
  using SerPtr = std::shared_ptr<ISerializable>;

  // The object whose body is being read, with what its members need, worked out once per body.
  struct Target {
    const SerPtr& object;
    TObject* impl;
    TDSLOpaqueObject* opaque;       // a kept block of an unknown type: takes every line as it is
    ICustomPropertyObject* custom;  // takes "as." lines
    const Lookup* lookup;           // nullptr for a kept block
  };

  TDSLTokenKind Kind() const { return FCurrentToken ? FCurrentToken->GetTokenKind() : dsl::tkEOF; }
  // Where the current token starts; the lexer is always the project text's own, whose tokens are
  // TDSLLexer::Token, so no cast needs to ask.
  const TTextPosition& CurrentStart() const { return static_cast<const TDSLLexer::Token&>(*FCurrentToken).Start(); }
  void SkipWhiteSpace();
  void SkipNewLine();
  void SkipWhiteSpaceAndNewLines();
  void SkipToToken(TDSLTokenKind kind);
  const Lookup& GeneratePropertyLookupFor(const TClassInfo& cls);
  void Warn(const TTextPosition& at, const String& message);
  const TClassInfo* FindClass(const String& typeId);

  bool MatchProject();
  bool MatchObject(const SerPtr& object, const SerPtr& root);
  bool MatchProperty(const Target& target, const SerPtr& root);
  bool MatchPropertyValue(const Target& target, const String& name);
  bool ReadPropertyValue(String& value);
  bool MatchScriptProperty(const Target& target, const String& name);
  // `at`: where the type id stands.
  bool MatchObjectWithRecovery(const String& typeId, const TTextPosition& at, const SerPtr& parent, const SerPtr& root);
  void ApplyValue(TObject& object, const TPropInfo& prop, const String& text, const TTextPosition& at);

  TDSLClassLookup FClassLookup;
  std::shared_ptr<TProjectASTNode> FProjectNode;
  std::shared_ptr<ISerializable> FProject;
  std::unordered_map<const TClassInfo*, Lookup> FLookups;
  std::unordered_map<String, const TClassInfo*> FClasses;  // type ids found in this parse
  struct TypeKind {
    bool Opaque;
    bool Custom;
  };
  std::unordered_map<const std::type_info*, TypeKind> FKinds;  // by the dynamic type of a block's object
  std::vector<String> FWarnings;
  int FDepth = 0;  // blocks open at the current token
  // Buffers reused from line to line: the lower-cased name and the value of the current line.
  String FName;
  String FValue;
};

}  // namespace ql
