// The VBScript lexer and parser's shared parts: tokens and the parser's class, whose expressions
// (Parser.cpp) and statements and declarations (Parser.Statements.cpp) are compiled apart.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/activescript/vbscript/Ast.h"

namespace ql::vbs::parse {

enum TTok : uint8_t { tId, tNum, tStr, tDate, tPunct, tNl, tColon, tEof };

struct Token {
  TTok Kind = tEof;
  String Text;   // identifiers as written; punctuation
  String Upper;  // identifiers upper-cased
  Value Lit;
  int32_t Line = 0, Col = 0;
  bool Space = false;   // white space before it
  bool Dotted = false;  // an identifier right after '.'
};

// A VbsError with Compile set at the position.
[[noreturn]] void SyntaxError(int32_t number, int32_t line, int32_t col);
std::vector<Token> Lex(const String& src);
// The reserved words, upper-cased.
const std::unordered_set<String>& Reserved();

// The scope a name is bound in while parsing.
struct Scope {
  ProcDecl* Proc = nullptr;
  ClassDecl* Class = nullptr;
};

class Parser {
 public:
  explicit Parser(const String& text) : FToks(Lex(text)), FUnit(std::make_shared<Unit>()) {}

  std::shared_ptr<Unit> Program();
  std::shared_ptr<Unit> Expression();

 private:
  const Token& Cur() const { return FToks[FPos]; }
  const Token& Peek(size_t k = 1) const { return FToks[std::min(FPos + k, FToks.size() - 1)]; }
  void Next() {
    if (FPos + 1 < FToks.size()) ++FPos;
  }
  bool IsKw(const char16_t* kw) const { return Cur().Kind == tId && !Cur().Dotted && Cur().Upper == kw; }
  bool IsKwAt(size_t k, const char16_t* kw) const { return Peek(k).Kind == tId && Peek(k).Upper == kw; }
  bool IsPunct(const char16_t* p) const { return Cur().Kind == tPunct && Cur().Text == p; }
  bool AcceptKw(const char16_t* kw) {
    if (!IsKw(kw)) return false;
    Next();
    return true;
  }
  bool AcceptPunct(const char16_t* p) {
    if (!IsPunct(p)) return false;
    Next();
    return true;
  }
  [[noreturn]] void Fail(int32_t number) { SyntaxError(number, Cur().Line, Cur().Col); }
  void ExpectKw(const char16_t* kw, int32_t number) {
    if (!AcceptKw(kw)) Fail(number);
  }
  void ExpectPunct(const char16_t* p, int32_t number) {
    if (!AcceptPunct(p)) Fail(number);
  }
  bool AtEos() const { return Cur().Kind == tNl || Cur().Kind == tColon || Cur().Kind == tEof; }
  void SkipSeparators() {
    while (Cur().Kind == tNl || Cur().Kind == tColon) Next();
  }
  void EndOfStatement() {
    if (FSingleLine && IsKw(u"ELSE")) return;
    if (!AtEos()) Fail(1025);
  }
  String Identifier() {
    if (Cur().Kind != tId || Reserved().count(Cur().Upper)) Fail(1010);
    String s = Cur().Text;
    Next();
    return s;
  }

  // Expressions.
  ExprP NewExpr(EK kind, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->Kind = kind;
    e->Line = at.Line;
    e->Col = at.Col;
    return e;
  }
  ExprP Expr0() { return Binary(0); }
  ExprP Binary(int minPrec);
  ExprP Continue(ExprP lhs, int minPrec);
  ExprP Unary();
  ExprP Postfix(ExprP e);
  ExprP Primary();
  void Args(Expr& call, bool parens);
  ExprP NameRef(const Token& t);
  void Bind(Expr& e);

  // Statements.
  void Block(Body& body, std::initializer_list<const char16_t*> ends);
  std::unique_ptr<Stmt> Statement();
  std::unique_ptr<Stmt> NewStmt(SK kind, const Token& at) {
    auto s = std::make_unique<Stmt>();
    s->Kind = kind;
    s->Line = at.Line;
    s->Col = at.Col;
    return s;
  }
  std::unique_ptr<Stmt> CallOrAssign(bool isCall);
  std::unique_ptr<Stmt> IfStmt();
  std::unique_ptr<Stmt> DimStmt(SK kind);
  void DimList(std::vector<DimItem>& out, bool redim, bool isField);
  void DeclareLocal(const String& name);
  void ProcDef(bool isPublic, bool isDefault);
  void ClassDef();
  void FinishProc(ProcDecl& p);
  void FinishClass(ClassDecl& c);
  int32_t GlobalId(const String& uname);

  std::vector<Token> FToks;
  size_t FPos = 0;
  std::shared_ptr<Unit> FUnit;
  Scope FScope;
  bool FSingleLine = false;
  int FDepth = 0;
  int FLoopDepth = 0;  // Do and For nesting, for Exit
  std::vector<TExit> FLoops;
  std::unordered_map<String, int32_t> FGlobalIds;
  std::vector<Expr*> FProcIdents;                         // identifiers seen in the current procedure
  std::vector<DimItem*> FProcDims;                        // dims of the current procedure
  std::vector<std::pair<Expr*, ProcDecl*>> FClassIdents;  // identifiers of the class's procedures left to members
};

}  // namespace ql::vbs::parse
