// The VBScript lexer and parser: text to the compiled form of Ast.h.
#include <cmath>
#include <list>
#include <mutex>
#include <unordered_set>

#include "platform/activescript/vbscript/Ast.h"

namespace ql::vbs {

namespace {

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

[[noreturn]] void SyntaxError(int32_t number, int32_t line, int32_t col) {
  VbsError e;
  e.Number = number;
  e.Description = ErrorText(number);
  e.Line = line;
  e.Column = col;
  e.Compile = true;
  throw e;
}

bool IsIdStart(Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0xC0; }
bool IsIdPart(Char c) { return IsIdStart(c) || (c >= u'0' && c <= u'9') || c == u'_'; }

std::vector<Token> Lex(const String& src) {
  std::vector<Token> out;
  size_t i = 0, n = src.size();
  int32_t line = 0;
  size_t lineStart = 0;
  bool space = false;
  auto push = [&](TTok k, size_t start) -> Token& {
    Token t;
    t.Kind = k;
    t.Line = line;
    t.Col = static_cast<int32_t>(start - lineStart);
    t.Space = space;
    space = false;
    out.push_back(std::move(t));
    return out.back();
  };
  while (i < n) {
    Char c = src[i];
    if (c == u' ' || c == u'\t' || c == 0xA0 || c == 0xFEFF) {
      ++i;
      space = true;
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      push(tNl, i);
      if (c == u'\r' && i + 1 < n && src[i + 1] == u'\n') ++i;
      ++i;
      ++line;
      lineStart = i;
      continue;
    }
    if (c == u'\'') {
      while (i < n && src[i] != u'\r' && src[i] != u'\n') ++i;
      continue;
    }
    if (c == u'_' &&
        (i + 1 >= n || src[i + 1] == u'\r' || src[i + 1] == u'\n' || src[i + 1] == u' ' || src[i + 1] == u'\t')) {
      // A line continuation: the rest of the line must be blank.
      size_t j = i + 1;
      while (j < n && (src[j] == u' ' || src[j] == u'\t')) ++j;
      if (j < n && src[j] != u'\r' && src[j] != u'\n') SyntaxError(1032, line, static_cast<int32_t>(i - lineStart));
      if (j < n && src[j] == u'\r') ++j;
      if (j < n && src[j] == u'\n') ++j;
      i = j;
      ++line;
      lineStart = i;
      space = true;
      continue;
    }
    const size_t start = i;
    if (c == u':') {
      push(tColon, i);
      ++i;
      continue;
    }
    if (c == u'"') {
      String s;
      ++i;
      for (;;) {
        if (i >= n || src[i] == u'\r' || src[i] == u'\n')
          SyntaxError(1033, line, static_cast<int32_t>(start - lineStart));
        if (src[i] == u'"') {
          if (i + 1 < n && src[i + 1] == u'"') {
            s += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        s += src[i++];
      }
      Token& t = push(tStr, start);
      t.Lit = Value::Str(std::move(s));
      continue;
    }
    if (c == u'#') {
      size_t j = i + 1;
      while (j < n && src[j] != u'#' && src[j] != u'\r' && src[j] != u'\n') ++j;
      if (j >= n || src[j] != u'#') SyntaxError(1002, line, static_cast<int32_t>(start - lineStart));
      double d;
      if (!ParseDate(StringView(src).substr(i + 1, j - i - 1), d))
        SyntaxError(1002, line, static_cast<int32_t>(start - lineStart));
      Token& t = push(tDate, start);
      t.Lit = Value::Date(d);
      i = j + 1;
      continue;
    }
    if ((c >= u'0' && c <= u'9') ||
        (c == u'.' && i + 1 < n && src[i + 1] >= u'0' && src[i + 1] <= u'9' &&
         !(out.size() && !space && (out.back().Kind == tId || out.back().Kind == tPunct) && out.back().Text == u")"))) {
      size_t j = i;
      bool isFloat = false;
      while (j < n && src[j] >= u'0' && src[j] <= u'9') ++j;
      if (j < n && src[j] == u'.') {
        isFloat = true;
        ++j;
        while (j < n && src[j] >= u'0' && src[j] <= u'9') ++j;
      }
      if (j < n && (src[j] == u'e' || src[j] == u'E')) {
        size_t k = j + 1;
        if (k < n && (src[k] == u'+' || src[k] == u'-')) ++k;
        if (k < n && src[k] >= u'0' && src[k] <= u'9') {
          isFloat = true;
          j = k;
          while (j < n && src[j] >= u'0' && src[j] <= u'9') ++j;
        }
      }
      if (j < n && IsIdPart(src[j])) SyntaxError(1025, line, static_cast<int32_t>(j - lineStart));
      const std::string a = ToUtf8(StringView(src).substr(i, j - i));
      const double d = std::strtod(a.c_str(), nullptr);
      Token& t = push(tNum, start);
      if (!isFloat && d <= 2147483647.0)
        t.Lit = Value::Int(static_cast<int32_t>(d));
      else
        t.Lit = Value::Double(d);
      i = j;
      continue;
    }
    if (c == u'&' && i + 1 < n &&
        (src[i + 1] == u'H' || src[i + 1] == u'h' || src[i + 1] == u'O' || src[i + 1] == u'o' ||
         (src[i + 1] >= u'0' && src[i + 1] <= u'7'))) {
      const bool hex = src[i + 1] == u'H' || src[i + 1] == u'h';
      size_t j = i + ((src[i + 1] >= u'0' && src[i + 1] <= u'7') ? 1 : 2);
      const size_t digitsAt = j;
      uint64_t v = 0;
      while (j < n) {
        Char d = src[j];
        int dv = d >= u'0' && d <= u'9'          ? d - u'0'
                 : hex && d >= u'a' && d <= u'f' ? d - u'a' + 10
                 : hex && d >= u'A' && d <= u'F' ? d - u'A' + 10
                                                 : -1;
        if (dv < 0 || dv >= (hex ? 16 : 8)) break;
        v = v * (hex ? 16 : 8) + static_cast<uint64_t>(dv);
        if (v > 0xFFFFFFFFull) SyntaxError(1031, line, static_cast<int32_t>(start - lineStart));
        ++j;
      }
      if (j == digitsAt) SyntaxError(1031, line, static_cast<int32_t>(start - lineStart));
      bool forceLong = j < n && src[j] == u'&';
      if (forceLong) ++j;
      Token& t = push(tNum, start);
      if (!forceLong && v <= 0xFFFF)
        t.Lit = Value::Integer(static_cast<int16_t>(static_cast<uint16_t>(v)));
      else
        t.Lit = Value::Long(static_cast<int32_t>(static_cast<uint32_t>(v)));
      i = j;
      continue;
    }
    if (IsIdStart(c) || c == u'[') {
      String id;
      if (c == u'[') {
        size_t j = i + 1;
        while (j < n && src[j] != u']' && src[j] != u'\r' && src[j] != u'\n') ++j;
        if (j >= n || src[j] != u']') SyntaxError(1010, line, static_cast<int32_t>(start - lineStart));
        id = src.substr(i + 1, j - i - 1);
        i = j + 1;
      } else {
        size_t j = i;
        while (j < n && IsIdPart(src[j])) ++j;
        id = src.substr(i, j - i);
        i = j;
      }
      if (id.size() > 255) SyntaxError(1030, line, static_cast<int32_t>(start - lineStart));
      const String up = UpperName(id);
      const bool dotted = !out.empty() && out.back().Kind == tPunct && out.back().Text == u"." && !space;
      if (up == u"REM" && c != u'[' && !dotted) {
        while (i < n && src[i] != u'\r' && src[i] != u'\n') ++i;
        continue;
      }
      Token& t = push(tId, start);
      t.Text = std::move(id);
      t.Upper = up;
      t.Dotted = dotted;
      continue;
    }
    static const char16_t* const kTwo[] = {u"<>", u"<=", u">=", u"=<", u"=>"};
    String p(1, c);
    if (i + 1 < n)
      for (const char16_t* two : kTwo)
        if (two[0] == c && two[1] == src[i + 1]) p = two;
    if (p == u"=<") p = u"<=";
    if (p == u"=>") p = u">=";
    if (p.size() == 1 && String(u"+-*/\\^&=<>(),.").find(c) == String::npos)
      SyntaxError(1032, line, static_cast<int32_t>(start - lineStart));
    Token& t = push(tPunct, start);
    t.Text = p;
    i += p.size() == 2 && src[i + 1] != c ? 2 : p.size();
  }
  push(tEof, n);
  out.back().Line = line;
  return out;
}

const std::unordered_set<String>& Reserved() {
  static const std::unordered_set<String> words = {
      u"AND",     u"BYREF",    u"BYVAL",  u"CALL",    u"CASE",   u"CLASS", u"CONST",  u"DIM",  u"DO",
      u"EACH",    u"ELSE",     u"ELSEIF", u"EMPTY",   u"END",    u"EQV",   u"ERASE",  u"EXIT", u"FALSE",
      u"FOR",     u"FUNCTION", u"IF",     u"IMP",     u"IN",     u"IS",    u"LOOP",   u"ME",   u"MOD",
      u"NEW",     u"NEXT",     u"NOT",    u"NOTHING", u"NULL",   u"ON",    u"OPTION", u"OR",   u"PRESERVE",
      u"PRIVATE", u"PUBLIC",   u"REDIM",  u"RESUME",  u"SELECT", u"SET",   u"SUB",    u"THEN", u"TO",
      u"TRUE",    u"UNTIL",    u"WEND",   u"WHILE",   u"WITH",   u"XOR",   u"GOTO",   u"LET"};
  return words;
}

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
  std::vector<Expr*> FProcIdents;   // identifiers seen in the current procedure
  std::vector<DimItem*> FProcDims;  // dims of the current procedure
  std::vector<Expr*> FClassIdents;  // identifiers of the class's procedures left to members
};

int32_t Parser::GlobalId(const String& uname) {
  auto it = FGlobalIds.find(uname);
  if (it != FGlobalIds.end()) return it->second;
  const int32_t id = static_cast<int32_t>(FUnit->Names.size());
  FUnit->Names.push_back(uname);
  FGlobalIds.emplace(uname, id);
  return id;
}

void Parser::Bind(Expr& e) {
  e.Gid = GlobalId(e.UName);
  if (FScope.Proc) FProcIdents.push_back(&e);
}

ExprP Parser::NameRef(const Token& t) {
  auto e = NewExpr(EK::Ident, t);
  e->Name = t.Text;
  e->UName = t.Upper;
  Bind(*e);
  return e;
}

// Precedence, lowest first: Imp Eqv Xor Or And Not comparison & +- Mod \ */ unary-minus ^.
int PrecOf(const Token& t, TOp& op) {
  if (t.Kind == tId && !t.Dotted) {
    const String& u = t.Upper;
    if (u == u"IMP") return op = opImp, 1;
    if (u == u"EQV") return op = opEqv, 2;
    if (u == u"XOR") return op = opXor, 3;
    if (u == u"OR") return op = opOr, 4;
    if (u == u"AND") return op = opAnd, 5;
    if (u == u"IS") return op = opNone, 7;
    if (u == u"MOD") return op = opMod, 10;
    return 0;
  }
  if (t.Kind != tPunct) return 0;
  const String& p = t.Text;
  if (p == u"=") return op = opEq, 7;
  if (p == u"<>") return op = opNe, 7;
  if (p == u"<") return op = opLt, 7;
  if (p == u">") return op = opGt, 7;
  if (p == u"<=") return op = opLe, 7;
  if (p == u">=") return op = opGe, 7;
  if (p == u"&") return op = opConcat, 8;
  if (p == u"+") return op = opAdd, 9;
  if (p == u"-") return op = opSub, 9;
  if (p == u"\\") return op = opIntDiv, 11;
  if (p == u"*") return op = opMul, 12;
  if (p == u"/") return op = opDiv, 12;
  return 0;
}

ExprP Parser::Binary(int minPrec) {
  if (++FDepth > 400) Fail(28);
  ExprP lhs;
  if (IsKw(u"NOT")) {
    const Token t = Cur();
    Next();
    auto e = NewExpr(EK::Unary, t);
    e->Op = opNot;
    e->A = Binary(6);
    lhs = std::move(e);
  } else {
    lhs = Unary();
  }
  lhs = Continue(std::move(lhs), minPrec);
  --FDepth;
  return lhs;
}

ExprP Parser::Continue(ExprP lhs, int minPrec) {
  for (;;) {
    TOp op = opNone;
    const int prec = PrecOf(Cur(), op);
    if (prec == 0 || prec <= minPrec) return lhs;
    const Token t = Cur();
    Next();
    ExprP rhs = prec == 7 && IsKw(u"NOT") ? Binary(prec) : nullptr;
    if (!rhs) {
      if (IsKw(u"NOT")) {
        rhs = Binary(prec);
      } else {
        rhs = Unary();
        rhs = Continue(std::move(rhs), prec);
      }
    }
    auto e = NewExpr(t.Upper == u"IS" && t.Kind == tId ? EK::Is : EK::Binary, t);
    e->Op = op;
    e->A = std::move(lhs);
    e->B = std::move(rhs);
    lhs = std::move(e);
  }
}

ExprP Parser::Unary() {
  if (++FDepth > 400) Fail(28);
  ExprP r;
  if (IsPunct(u"-") || IsPunct(u"+")) {
    const Token t = Cur();
    const bool neg = t.Text == u"-";
    Next();
    ExprP operand = Unary();
    // Negation binds looser than ^ and tighter than * and /.
    if (neg) {
      auto e = NewExpr(EK::Unary, t);
      e->Op = opNeg;
      e->A = std::move(operand);
      r = std::move(e);
    } else {
      r = std::move(operand);
    }
  } else {
    r = Postfix(Primary());
    while (IsPunct(u"^")) {
      const Token t = Cur();
      Next();
      ExprP rhs;
      if (IsPunct(u"-") || IsPunct(u"+")) {
        const Token s = Cur();
        const bool neg = s.Text == u"-";
        Next();
        ExprP operand = Postfix(Primary());
        if (neg) {
          rhs = NewExpr(EK::Unary, s);
          rhs->Op = opNeg;
          rhs->A = std::move(operand);
        } else {
          rhs = std::move(operand);
        }
      } else {
        rhs = Postfix(Primary());
      }
      auto e = NewExpr(EK::Binary, t);
      e->Op = opPow;
      e->A = std::move(r);
      e->B = std::move(rhs);
      r = std::move(e);
    }
  }
  --FDepth;
  return r;
}

ExprP Parser::Primary() {
  const Token t = Cur();
  switch (t.Kind) {
    case tNum:
    case tStr:
    case tDate: {
      Next();
      auto e = NewExpr(EK::Lit, t);
      e->Lit = t.Lit;
      return e;
    }
    case tPunct:
      if (t.Text == u"(") {
        Next();
        auto e = NewExpr(EK::Paren, t);
        e->A = Expr0();
        ExpectPunct(u")", 1006);
        return e;
      }
      if (t.Text == u".") {
        // A member of the With object.
        Next();
        if (Cur().Kind != tId) Fail(1010);
        auto w = NewExpr(EK::WithObj, t);
        auto e = NewExpr(EK::Member, Cur());
        e->Name = Cur().Text;
        e->UName = Cur().Upper;
        e->A = std::move(w);
        Next();
        return e;
      }
      Fail(1023);
    case tId: {
      const String& u = t.Upper;
      if (!t.Dotted) {
        if (u == u"TRUE" || u == u"FALSE") {
          Next();
          auto e = NewExpr(EK::Lit, t);
          e->Lit = Value::Bool(u == u"TRUE");
          return e;
        }
        if (u == u"EMPTY" || u == u"NULL" || u == u"NOTHING") {
          Next();
          auto e = NewExpr(EK::Lit, t);
          e->Lit = u == u"EMPTY" ? Value() : u == u"NULL" ? Value::Null() : Value::Nothing();
          return e;
        }
        if (u == u"ME") {
          if (!FScope.Class) Fail(1037);
          Next();
          return NewExpr(EK::Me, t);
        }
        if (u == u"NEW") {
          Next();
          auto e = NewExpr(EK::New, t);
          if (Cur().Kind != tId) Fail(1010);
          e->Name = Cur().Text;
          e->UName = Cur().Upper;
          e->Gid = GlobalId(e->UName);
          Next();
          return e;
        }
        if (Reserved().count(u)) Fail(1023);
      }
      Next();
      return NameRef(t);
    }
    default: Fail(1023);
  }
}

void Parser::Args(Expr& call, bool parens) {
  // Arguments up to ')' (parens) or the end of the statement; empty places are missing arguments.
  auto atEnd = [&] { return parens ? IsPunct(u")") : (AtEos() || (FSingleLine && IsKw(u"ELSE"))); };
  if (atEnd()) return;
  for (;;) {
    if (IsPunct(u",")) {
      call.Args.push_back(nullptr);
    } else {
      call.Args.push_back(Expr0());
    }
    if (!AcceptPunct(u",")) break;
    if (atEnd()) {
      call.Args.push_back(nullptr);
      break;
    }
  }
}

ExprP Parser::Postfix(ExprP e) {
  for (;;) {
    if (IsPunct(u"(")) {
      const Token t = Cur();
      Next();
      auto c = NewExpr(EK::Call, t);
      c->Parens = true;
      c->A = std::move(e);
      Args(*c, true);
      ExpectPunct(u")", 1006);
      e = std::move(c);
    } else if (IsPunct(u".") && !Cur().Space && Peek().Kind == tId) {
      Next();
      auto m = NewExpr(EK::Member, Cur());
      m->Name = Cur().Text;
      m->UName = Cur().Upper;
      m->A = std::move(e);
      Next();
      e = std::move(m);
    } else {
      return e;
    }
  }
}

// ---- statements -------------------------------------------------------------------------------------

void Parser::Block(Body& body, std::initializer_list<const char16_t*> ends) {
  for (;;) {
    SkipSeparators();
    if (Cur().Kind == tEof) return;
    for (const char16_t* end : ends)
      if (IsKw(end)) return;
    body.push_back(Statement());
    EndOfStatement();
  }
}

void Parser::DeclareLocal(const String& name) {
  const String u = UpperName(name);
  ProcDecl& p = *FScope.Proc;
  if (p.LocalIndex.count(u)) Fail(1041);
  p.LocalIndex.emplace(u, static_cast<int32_t>(p.Locals.size()));
  p.Locals.push_back(u);
}

void Parser::DimList(std::vector<DimItem>& out, bool redim, bool isField) {
  for (;;) {
    DimItem d;
    const Token t = Cur();
    d.Name = Identifier();
    d.UName = UpperName(d.Name);
    if (AcceptPunct(u"(")) {
      d.IsArray = true;
      if (!IsPunct(u")")) {
        for (;;) {
          if (!redim && Cur().Kind != tNum) Fail(1026);
          d.Bounds.push_back(Expr0());
          if (!AcceptPunct(u",")) break;
        }
      }
      ExpectPunct(u")", 1006);
    }
    if (redim && d.Bounds.empty()) Fail(1026);
    if (!redim && !isField) {
      if (FScope.Proc) {
        DeclareLocal(d.Name);
      } else {
        for (const auto& [u, n] : FUnit->GlobalDims)
          if (u == d.UName) SyntaxError(1041, t.Line, t.Col);
        FUnit->GlobalDims.emplace_back(d.UName, d.Name);
      }
    }
    d.Gid = GlobalId(d.UName);
    out.push_back(std::move(d));
    if (!AcceptPunct(u",")) break;
  }
}

std::unique_ptr<Stmt> Parser::DimStmt(SK kind) {
  auto s = NewStmt(kind, Cur());
  Next();
  if (kind == SK::ReDim) s->Preserve = AcceptKw(u"PRESERVE");
  if (kind == SK::Erase) {
    DimItem d;
    d.Name = Identifier();
    d.UName = UpperName(d.Name);
    d.Gid = GlobalId(d.UName);
    s->Dims.push_back(std::move(d));
  } else {
    DimList(s->Dims, kind == SK::ReDim, false);
  }
  for (DimItem& d : s->Dims)
    if (FScope.Proc) FProcDims.push_back(&d);
  return s;
}

std::unique_ptr<Stmt> Parser::CallOrAssign(bool isCall) {
  const Token start = Cur();
  ExprP target;
  if (IsPunct(u".")) {
    target = Postfix(Primary());
  } else {
    if (Cur().Kind != tId) Fail(1024);
    if (Reserved().count(Cur().Upper) && Cur().Upper != u"ME") Fail(isCall ? 1010 : 1024);
    target = Postfix(Primary());
  }
  if (!isCall && IsPunct(u"=")) {
    Next();
    auto s = NewStmt(SK::Assign, start);
    s->Value1 = Expr0();
    if (target->Kind != EK::Ident && target->Kind != EK::Member && target->Kind != EK::Call) Fail(1024);
    // "s = s & a & b": the left-most operand of a chain of & is the target itself.
    if (target->Kind == EK::Ident) {
      const Expr* leaf = s->Value1.get();
      while (leaf->Kind == EK::Binary && leaf->Op == opConcat) leaf = leaf->A.get();
      if (leaf != s->Value1.get() && leaf->Kind == EK::Ident && leaf->UName == target->UName) s->AppendSelf = true;
    }
    s->Target = std::move(target);
    return s;
  }
  auto s = NewStmt(SK::Call, start);
  if (target->Kind == EK::Call && target->Parens && !AtEos() && !(FSingleLine && IsKw(u"ELSE"))) {
    // "Foo (a) + 1, b": the parenthesised text was the first argument.
    if (isCall) Fail(1025);
    if (target->Args.size() != 1 || !target->Args[0]) Fail(1044);
    auto call = NewExpr(EK::Call, start);
    auto paren = NewExpr(EK::Paren, start);
    paren->A = std::move(target->Args[0]);
    call->A = std::move(target->A);
    call->Args.push_back(Continue(Postfix(std::move(paren)), 0));
    if (AcceptPunct(u",")) {
      Expr rest;
      Args(rest, false);
      for (auto& a : rest.Args) call->Args.push_back(std::move(a));
    }
    s->Target = std::move(call);
    return s;
  }
  if (target->Kind == EK::Call && target->Parens) {
    if (!isCall && target->Args.size() > 1) SyntaxError(1044, start.Line, start.Col);
    if (!isCall && target->Args.size() == 1 && target->Args[0]) {
      // "Foo(x)": the argument is passed by value.
      auto paren = NewExpr(EK::Paren, start);
      paren->A = std::move(target->Args[0]);
      target->Args[0] = std::move(paren);
    }
    s->Target = std::move(target);
    return s;
  }
  if (isCall && !AtEos()) Fail(1025);
  auto call = NewExpr(EK::Call, start);
  call->A = std::move(target);
  Args(*call, false);
  s->Target = std::move(call);
  return s;
}

std::unique_ptr<Stmt> Parser::IfStmt() {
  auto s = NewStmt(SK::If, Cur());
  Next();
  Branch first;
  first.Conds.push_back(Expr0());
  ExpectKw(u"THEN", 1017);
  if (!AtEos() || Cur().Kind == tColon) {
    if (Cur().Kind == tColon) Next();
    // The single-line form: statements up to the end of the line, an optional Else part.
    const bool outer = FSingleLine;
    FSingleLine = true;
    auto lineStmts = [&](Body& body) {
      for (;;) {
        while (Cur().Kind == tColon) Next();
        if (Cur().Kind == tNl || Cur().Kind == tEof || IsKw(u"ELSE")) break;
        if (IsKw(u"END") && IsKwAt(1, u"IF")) break;
        body.push_back(Statement());
        EndOfStatement();
      }
    };
    lineStmts(first.Stmts);
    s->Branches.push_back(std::move(first));
    if (AcceptKw(u"ELSE")) {
      Branch other;
      lineStmts(other.Stmts);
      s->Branches.push_back(std::move(other));
    }
    if (IsKw(u"END") && IsKwAt(1, u"IF")) {
      Next();
      Next();
    }
    FSingleLine = outer;
    return s;
  }
  const bool outer = FSingleLine;
  FSingleLine = false;
  Block(first.Stmts, {u"ELSEIF", u"ELSE", u"END"});
  s->Branches.push_back(std::move(first));
  for (;;) {
    if (AcceptKw(u"ELSEIF")) {
      Branch b;
      b.Conds.push_back(Expr0());
      ExpectKw(u"THEN", 1017);
      Block(b.Stmts, {u"ELSEIF", u"ELSE", u"END"});
      s->Branches.push_back(std::move(b));
    } else if (AcceptKw(u"ELSE")) {
      Branch b;
      Block(b.Stmts, {u"END"});
      s->Branches.push_back(std::move(b));
      break;
    } else {
      break;
    }
  }
  if (!AcceptKw(u"END")) Fail(1014);
  ExpectKw(u"IF", 1012);
  FSingleLine = outer;
  return s;
}

std::unique_ptr<Stmt> Parser::Statement() {
  if (++FDepth > 400) Fail(28);
  const Token t = Cur();
  std::unique_ptr<Stmt> r;
  if (t.Kind == tPunct && t.Text == u".") {
    r = CallOrAssign(false);
  } else if (t.Kind != tId) {
    Fail(1024);
  } else {
    const String& u = t.Upper;
    if (u == u"DIM") {
      r = DimStmt(SK::Dim);
    } else if (u == u"REDIM") {
      r = DimStmt(SK::ReDim);
    } else if (u == u"ERASE") {
      r = DimStmt(SK::Erase);
    } else if ((u == u"PRIVATE" || u == u"PUBLIC") && !FScope.Proc && !FScope.Class) {
      Next();
      if (IsKw(u"SUB") || IsKw(u"FUNCTION") || IsKw(u"DEFAULT") || IsKw(u"PROPERTY")) Fail(1024);
      if (IsKw(u"CONST")) {
        r = Statement();
      } else {
        auto s = NewStmt(SK::Dim, t);
        DimList(s->Dims, false, false);
        r = std::move(s);
      }
    } else if (u == u"CONST") {
      auto s = NewStmt(SK::Const, t);
      Next();
      for (;;) {
        DimItem d;
        d.Name = Identifier();
        d.UName = UpperName(d.Name);
        ExpectPunct(u"=", 1011);
        s->Values.push_back(Expr0());
        if (FScope.Proc) {
          DeclareLocal(d.Name);
          FProcDims.push_back(nullptr);
        } else {
          FUnit->GlobalDims.emplace_back(d.UName, d.Name);
        }
        d.Gid = GlobalId(d.UName);
        s->Dims.push_back(std::move(d));
        if (!AcceptPunct(u",")) break;
      }
      for (DimItem& d : s->Dims)
        if (FScope.Proc) FProcDims.push_back(&d);
      r = std::move(s);
    } else if (u == u"SET") {
      Next();
      const Token at = Cur();
      ExprP target = Postfix(Primary());
      ExpectPunct(u"=", 1011);
      auto s = NewStmt(SK::Set, t);
      s->Target = std::move(target);
      s->Value1 = Expr0();
      (void)at;
      r = std::move(s);
    } else if (u == u"LET") {
      Next();
      r = CallOrAssign(false);
      if (r->Kind != SK::Assign) Fail(1011);
    } else if (u == u"CALL") {
      Next();
      r = CallOrAssign(true);
    } else if (u == u"IF") {
      r = IfStmt();
    } else if (u == u"SELECT") {
      Next();
      ExpectKw(u"CASE", 1021);
      auto s = NewStmt(SK::Select, t);
      s->Value1 = Expr0();
      EndOfStatement();
      SkipSeparators();
      while (AcceptKw(u"CASE")) {
        Branch b;
        if (!AcceptKw(u"ELSE")) {
          for (;;) {
            if (IsKw(u"IS")) Fail(1023);
            b.Conds.push_back(Expr0());
            if (IsKw(u"TO")) Fail(1025);
            if (!AcceptPunct(u",")) break;
          }
        }
        Block(b.Stmts, {u"CASE", u"END"});
        const bool isElse = b.Conds.empty();
        s->Branches.push_back(std::move(b));
        if (isElse) break;
      }
      if (!AcceptKw(u"END")) Fail(1014);
      ExpectKw(u"SELECT", 1022);
      r = std::move(s);
    } else if (u == u"FOR") {
      Next();
      if (AcceptKw(u"EACH")) {
        auto s = NewStmt(SK::ForEach, t);
        const Token v = Cur();
        Identifier();
        s->Target = NameRef(v);
        ExpectKw(u"IN", 1046);
        s->Value1 = Expr0();
        FLoops.push_back(exFor);
        Block(s->Stmts, {u"NEXT"});
        FLoops.pop_back();
        ExpectKw(u"NEXT", 1020);
        if (Cur().Kind == tId && !AtEos() && !IsKw(u"ELSE")) Next();
        r = std::move(s);
      } else {
        auto s = NewStmt(SK::For, t);
        const Token v = Cur();
        if (Cur().Kind != tId || Reserved().count(Cur().Upper)) Fail(1040);
        Next();
        s->Target = NameRef(v);
        ExpectPunct(u"=", 1011);
        s->From = Expr0();
        ExpectKw(u"TO", 1013);
        s->To = Expr0();
        if (AcceptKw(u"STEP")) s->StepE = Expr0();
        FLoops.push_back(exFor);
        Block(s->Stmts, {u"NEXT"});
        FLoops.pop_back();
        ExpectKw(u"NEXT", 1020);
        if (Cur().Kind == tId && !AtEos() && !IsKw(u"ELSE")) Next();
        r = std::move(s);
      }
    } else if (u == u"DO") {
      Next();
      auto s = NewStmt(SK::Do, t);
      if (IsKw(u"WHILE") || IsKw(u"UNTIL")) {
        s->Until = IsKw(u"UNTIL");
        Next();
        s->Value1 = Expr0();
      }
      FLoops.push_back(exDo);
      Block(s->Stmts, {u"LOOP"});
      FLoops.pop_back();
      ExpectKw(u"LOOP", 1019);
      if (IsKw(u"WHILE") || IsKw(u"UNTIL")) {
        if (s->Value1) Fail(1025);
        s->Until = IsKw(u"UNTIL");
        s->PreTest = false;
        Next();
        s->Value1 = Expr0();
      }
      r = std::move(s);
    } else if (u == u"WHILE") {
      Next();
      auto s = NewStmt(SK::While, t);
      s->Value1 = Expr0();
      FLoops.push_back(exNone);
      Block(s->Stmts, {u"WEND"});
      FLoops.pop_back();
      ExpectKw(u"WEND", 1018);
      r = std::move(s);
    } else if (u == u"WITH") {
      Next();
      auto s = NewStmt(SK::With, t);
      s->Value1 = Expr0();
      Block(s->Stmts, {u"END"});
      if (!AcceptKw(u"END")) Fail(1014);
      ExpectKw(u"WITH", 1029);
      r = std::move(s);
    } else if (u == u"EXIT") {
      Next();
      auto s = NewStmt(SK::Exit, t);
      auto inLoop = [&](TExit k) {
        for (TExit l : FLoops)
          if (l == k) return true;
        return false;
      };
      if (IsKw(u"DO")) {
        if (!inLoop(exDo)) Fail(1039);
        Next();
        s->Exit = exDo;
      } else if (IsKw(u"FOR")) {
        if (!inLoop(exFor)) Fail(1039);
        Next();
        s->Exit = exFor;
      } else if (AcceptKw(u"SUB")) {
        if (!FScope.Proc || FScope.Proc->Kind != pkSub) Fail(1039);
        s->Exit = exSub;
      } else if (AcceptKw(u"FUNCTION")) {
        if (!FScope.Proc || FScope.Proc->Kind != pkFunction) Fail(1039);
        s->Exit = exFunction;
      } else if (AcceptKw(u"PROPERTY")) {
        if (!FScope.Proc || FScope.Proc->Kind < pkGet) Fail(1039);
        s->Exit = exProperty;
      } else {
        Fail(1039);
      }
      r = std::move(s);
    } else if (u == u"ON") {
      Next();
      ExpectKw(u"ERROR", 1002);
      if (AcceptKw(u"RESUME")) {
        ExpectKw(u"NEXT", 1002);
        r = NewStmt(SK::OnErrorResume, t);
      } else if (AcceptKw(u"GOTO")) {
        if (Cur().Kind != tNum || Cur().Lit.RawInt() != 0) Fail(1002);
        Next();
        r = NewStmt(SK::OnErrorGoto0, t);
      } else {
        Fail(1002);
      }
    } else if (u == u"OPTION") {
      Next();
      ExpectKw(u"EXPLICIT", 1002);
      if (FScope.Proc || FScope.Class) Fail(1042);
      FUnit->OptionExplicit = true;
      r = NewStmt(SK::Nop, t);
    } else if (u == u"SUB" || u == u"FUNCTION" || u == u"CLASS" || u == u"PROPERTY" ||
               ((u == u"PUBLIC" || u == u"PRIVATE") && FScope.Class && !FScope.Proc)) {
      Fail(1024);
    } else if (u == u"LOOP") {
      Fail(1038);
    } else if (u == u"NEXT") {
      Fail(1055);
    } else if (u == u"END" || u == u"ELSE" || u == u"ELSEIF" || u == u"WEND" || u == u"CASE") {
      Fail(1024);
    } else {
      r = CallOrAssign(false);
    }
  }
  --FDepth;
  return r;
}

void Parser::FinishProc(ProcDecl& p) {
  // Names the procedure declares are its locals; the rest are bound later (class members) or at
  // run time (globals).
  for (Expr* e : FProcIdents) {
    auto it = p.LocalIndex.find(e->UName);
    if (it != p.LocalIndex.end())
      e->Slot = it->second;
    else if (p.Class)
      FClassIdents.push_back(e);
  }
  for (DimItem* d : FProcDims) {
    if (!d) continue;
    auto it = p.LocalIndex.find(d->UName);
    if (it != p.LocalIndex.end())
      d->Slot = it->second;
    else if (p.Class) {
      auto m = p.Class->MemberIndex.find(d->UName);
      if (m != p.Class->MemberIndex.end()) d->Member = m->second;
    }
  }
  FProcIdents.clear();
  FProcDims.clear();
}

void Parser::ProcDef(bool isPublic, bool isDefault) {
  const Token t = Cur();
  auto p = std::make_unique<ProcDecl>();
  p->Public = isPublic;
  p->Default = isDefault;
  p->Line = t.Line;
  p->Class = FScope.Class;
  const char16_t* endWord;
  if (AcceptKw(u"SUB")) {
    p->Kind = pkSub;
    endWord = u"SUB";
  } else if (AcceptKw(u"FUNCTION")) {
    p->Kind = pkFunction;
    endWord = u"FUNCTION";
  } else {
    ExpectKw(u"PROPERTY", 1050);
    if (!FScope.Class) SyntaxError(1048, t.Line, t.Col);
    if (AcceptKw(u"GET"))
      p->Kind = pkGet;
    else if (AcceptKw(u"LET"))
      p->Kind = pkLet;
    else if (AcceptKw(u"SET"))
      p->Kind = pkSet;
    else
      Fail(1049);
    endWord = u"PROPERTY";
  }
  if (isDefault && p->Kind != pkGet && p->Kind != pkFunction && p->Kind != pkSub) SyntaxError(1058, t.Line, t.Col);
  p->Name = Identifier();
  p->UName = UpperName(p->Name);
  const Scope outer = FScope;
  FScope.Proc = p.get();
  if (AcceptPunct(u"(")) {
    if (!IsPunct(u")")) {
      for (;;) {
        Param prm;
        if (AcceptKw(u"BYVAL"))
          prm.ByVal = true;
        else
          AcceptKw(u"BYREF");
        const Token at = Cur();
        prm.Name = Identifier();
        if (p->LocalIndex.count(UpperName(prm.Name))) SyntaxError(1041, at.Line, at.Col);
        if (AcceptPunct(u"(")) {
          ExpectPunct(u")", 1006);
          prm.IsArray = true;
        }
        DeclareLocal(prm.Name);
        p->Params.push_back(std::move(prm));
        if (!AcceptPunct(u",")) break;
      }
    }
    ExpectPunct(u")", 1006);
  }
  if ((p->Kind == pkLet || p->Kind == pkSet) && p->Params.empty()) SyntaxError(1054, t.Line, t.Col);
  if (p->Kind == pkFunction || p->Kind == pkGet) {
    if (p->LocalIndex.count(p->UName)) SyntaxError(1041, t.Line, t.Col);
    p->ResultSlot = static_cast<int32_t>(p->Locals.size());
    p->LocalIndex.emplace(p->UName, p->ResultSlot);
    p->Locals.push_back(p->UName);
  }
  EndOfStatement();
  std::vector<TExit> loops;
  loops.swap(FLoops);
  Block(p->Stmts, {u"END"});
  FLoops.swap(loops);
  if (!AcceptKw(u"END")) Fail(1014);
  if (!AcceptKw(endWord)) Fail(p->Kind == pkSub ? 1016 : p->Kind == pkFunction ? 1015 : 1050);
  FScope = outer;
  if (!p->Class) FinishProc(*p);
  if (p->Class) {
    ClassDecl& c = *p->Class;
    // Procedures of a class keep their identifiers until the class knows all its members.
    for (Expr* e : FProcIdents) {
      auto it = p->LocalIndex.find(e->UName);
      if (it != p->LocalIndex.end())
        e->Slot = it->second;
      else
        FClassIdents.push_back(e);
    }
    for (DimItem* d : FProcDims) {
      if (!d) continue;
      auto it = p->LocalIndex.find(d->UName);
      if (it != p->LocalIndex.end()) d->Slot = it->second;
    }
    FProcIdents.clear();
    FProcDims.clear();
    auto it = c.MemberIndex.find(p->UName);
    int32_t idx;
    if (it == c.MemberIndex.end()) {
      idx = static_cast<int32_t>(c.Members.size());
      c.MemberIndex.emplace(p->UName, idx);
      ClassMember m;
      m.Name = p->Name;
      m.Public = isPublic;
      c.Members.push_back(m);
    } else {
      idx = it->second;
    }
    ClassMember& m = c.Members[static_cast<size_t>(idx)];
    ProcDecl*& slot = p->Kind == pkGet ? m.Get : p->Kind == pkLet ? m.Let : p->Kind == pkSet ? m.SetP : m.Method;
    if (slot || m.Field >= 0 || (p->Kind <= pkFunction && (m.Get || m.Let || m.SetP)) || (p->Kind >= pkGet && m.Method))
      SyntaxError(1041, t.Line, t.Col);
    slot = p.get();
    if (isPublic) m.Public = true;
    if (isDefault) {
      if (c.DefaultMember >= 0 && c.DefaultMember != idx) SyntaxError(1052, t.Line, t.Col);
      c.DefaultMember = idx;
    }
    if (p->UName == u"CLASS_INITIALIZE" || p->UName == u"CLASS_TERMINATE") {
      if (!p->Params.empty()) SyntaxError(1053, t.Line, t.Col);
      (p->UName == u"CLASS_INITIALIZE" ? c.Initialize : c.Terminate) = p.get();
    }
    c.Procs.push_back(std::move(p));
  } else {
    for (const auto& q : FUnit->Procs)
      if (q->UName == p->UName) SyntaxError(1041, t.Line, t.Col);
    FUnit->Procs.push_back(std::move(p));
  }
}

void Parser::FinishClass(ClassDecl& c) {
  for (Expr* e : FClassIdents) {
    auto it = c.MemberIndex.find(e->UName);
    if (it != c.MemberIndex.end()) e->Member = it->second;
  }
  FClassIdents.clear();
}

void Parser::ClassDef() {
  const Token t = Cur();
  Next();
  auto c = std::make_unique<ClassDecl>();
  c->Name = Identifier();
  c->UName = UpperName(c->Name);
  for (const auto& k : FUnit->Classes)
    if (k->UName == c->UName) SyntaxError(1041, t.Line, t.Col);
  EndOfStatement();
  const Scope outer = FScope;
  FScope.Class = c.get();
  for (;;) {
    SkipSeparators();
    if (Cur().Kind == tEof) Fail(1014);
    if (AcceptKw(u"END")) {
      ExpectKw(u"CLASS", 1047);
      break;
    }
    bool isPublic = true, isDefault = false, explicitScope = false;
    if (AcceptKw(u"PUBLIC")) {
      explicitScope = true;
      if (AcceptKw(u"DEFAULT")) isDefault = true;
    } else if (AcceptKw(u"PRIVATE")) {
      isPublic = false;
      explicitScope = true;
    } else if (IsKw(u"DEFAULT")) {
      Fail(1057);
    }
    if (IsKw(u"SUB") || IsKw(u"FUNCTION") || IsKw(u"PROPERTY")) {
      ProcDef(isPublic, isDefault);
    } else if (isDefault) {
      Fail(1056);
    } else if (IsKw(u"DIM") || explicitScope) {
      AcceptKw(u"DIM");
      std::vector<DimItem> fields;
      DimList(fields, false, true);
      for (DimItem& d : fields) {
        if (c->MemberIndex.count(d.UName)) Fail(1041);
        ClassMember m;
        m.Name = d.Name;
        m.Public = isPublic;
        m.Field = static_cast<int32_t>(c->Fields.size());
        c->MemberIndex.emplace(d.UName, static_cast<int32_t>(c->Members.size()));
        c->Members.push_back(m);
        c->Fields.push_back(std::move(d));
      }
    } else if (IsKw(u"CONST")) {
      Fail(1024);
    } else {
      Fail(1024);
    }
    EndOfStatement();
  }
  FScope = outer;
  FinishClass(*c);
  FUnit->Classes.push_back(std::move(c));
}

std::shared_ptr<Unit> Parser::Program() {
  for (;;) {
    SkipSeparators();
    if (Cur().Kind == tEof) break;
    if (IsKw(u"CLASS")) {
      ClassDef();
    } else if (IsKw(u"SUB") || IsKw(u"FUNCTION") || IsKw(u"PROPERTY")) {
      ProcDef(true, false);
    } else if ((IsKw(u"PUBLIC") || IsKw(u"PRIVATE")) &&
               (IsKwAt(1, u"SUB") || IsKwAt(1, u"FUNCTION") || IsKwAt(1, u"DEFAULT") || IsKwAt(1, u"PROPERTY"))) {
      const bool isPublic = IsKw(u"PUBLIC");
      Next();
      if (IsKw(u"DEFAULT")) Fail(1048);
      ProcDef(isPublic, false);
    } else if (IsKw(u"END") || IsKw(u"ELSE") || IsKw(u"ELSEIF") || IsKw(u"WEND") || IsKw(u"CASE")) {
      Fail(1024);
    } else {
      FUnit->Stmts.push_back(Statement());
    }
    EndOfStatement();
  }
  return FUnit;
}

std::shared_ptr<Unit> Parser::Expression() {
  SkipSeparators();
  FUnit->Expression = true;
  FUnit->Expr = Expr0();
  SkipSeparators();
  if (Cur().Kind != tEof) Fail(1025);
  return FUnit;
}

}  // namespace

UnitPtr CompileUncached(const String& text, bool expression) {
  Parser p(text);
  return expression ? p.Expression() : p.Program();
}

UnitPtr Compile(const String& text, bool expression) {
  // The compiled form of each text, most recent last; pooled engines run the same texts again.
  static std::mutex lock;
  static std::list<std::pair<std::pair<String, bool>, UnitPtr>> cache;
  constexpr size_t kMax = 256;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = cache.begin(); it != cache.end(); ++it)
      if (it->first.second == expression && it->first.first == text) {
        cache.splice(cache.end(), cache, it);
        return it->second;
      }
  }
  UnitPtr unit = CompileUncached(text, expression);
  if (text.size() > (size_t{1} << 20)) return unit;
  std::lock_guard<std::mutex> guard(lock);
  cache.emplace_back(std::make_pair(text, expression), unit);
  if (cache.size() > kMax) cache.pop_front();
  return unit;
}

}  // namespace ql::vbs
