// The VBScript parser: text to the compiled form of Ast.h; here the names and expressions, the
// program as a whole and the compile cache.
#include <list>
#include <mutex>

#include "platform/activescript/vbscript/Parser.Internal.h"

namespace ql::vbs {

namespace parse {

// Gives each upper-case name one number per unit: its position in Names. Spellings that differ
// only in case share an id, because callers pass the folded name.
int32_t Parser::GlobalId(const String& uname) {
  auto it = FGlobalIds.find(uname);
  if (it != FGlobalIds.end()) return it->second;
  const int32_t id = static_cast<int32_t>(FUnit->Names.size());
  FUnit->Names.push_back(uname);
  FGlobalIds.emplace(uname, id);
  return id;
}

// The slot cannot be chosen yet, since a Dim may follow the first use. The node is remembered by
// address until FinishProc, so it must not be destroyed or copied in between.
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

namespace {

// Precedence, lowest first: Imp Eqv Xor Or And Not comparison & +- Mod \ */ unary-minus ^.
int PrecOf(const Token& t, TOp& op) {
  // Returns 0 when the token is no binary operator, which ends the expression in Continue. A word
  // directly after a dot is a member name, so obj.Mod is not taken for the operator. The power
  // sign is missing here because Unary handles it.
  if (t.Kind == tId && !t.Dotted) {
    const String& u = t.Upper;
    if (u == u"IMP") return op = opImp, 1;
    if (u == u"EQV") return op = opEqv, 2;
    if (u == u"XOR") return op = opXor, 3;
    if (u == u"OR") return op = opOr, 4;
    if (u == u"AND") return op = opAnd, 5;
    // Is has no operator code; Continue gives it a node kind of its own.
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

}  // namespace

ExprP Parser::Binary(int minPrec) {
  if (++FDepth > 400) Fail(28);
  ExprP lhs;
  if (IsKw(u"NOT")) {
    const Token t = Cur();
    Next();
    auto e = NewExpr(EK::Unary, t);
    e->Op = opNot;
    // Level 6 lies between And and the comparisons. So Not a = b negates the comparison, while Not
    // a And b negates only a.
    e->A = Binary(6);
    lhs = std::move(e);
  } else {
    lhs = Unary();
  }
  lhs = Continue(std::move(lhs), minPrec);
  --FDepth;
  return lhs;
}

// Extends lhs with operators that bind tighter than minPrec. In 2 + 3 * 4 the right side starts at
// 3 and goes on with level 9, so it takes the * of level 12 first. In 1 - 2 - 3 the second minus
// is not above 9, so the inner call returns 2 and the result is (1 - 2) - 3. CallOrAssign also
// calls this to resume a half-read expression.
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
        // Unary does not know Not, so an operand that starts with it must go through Binary.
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
    // The operand takes in any power that follows, so -2 ^ 2 is -(2 ^ 2), or -4. A leading plus
    // leaves no node behind.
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
    // The loop groups powers from the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, or 64. An exponent may carry
    // one sign of its own, as in 2 ^ -1.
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
        // Parentheses are kept as a node rather than dropped, because CallOrAssign uses the same
        // node to mark an argument passed by value.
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
          // Me needs an enclosing class and fails with 1037 outside one.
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
          // Only the class name is recorded, so New may refer to a class that is defined later in
          // the text.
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
      // The comma is left for AcceptPunct below, so F(,b) gives a null and then b. A comma before
      // the end adds a null as well: F(a,) has two arguments.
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

// Adds call parentheses and member names to e, left to right: a.b(1).c is member c of the call of
// a.b with 1. Calls and array indexing look alike in the text and share the Call node.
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

// Sorts the top level into classes, procedures and plain statements, which end up in separate
// lists of the unit. A Property here goes to ProcDef, which rejects it because there is no class
// around it.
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

// The text must be one expression, with nothing but separators around it; anything left over fails
// with 1025.
std::shared_ptr<Unit> Parser::Expression() {
  SkipSeparators();
  FUnit->Expression = true;
  FUnit->Expr = Expr0();
  SkipSeparators();
  if (Cur().Kind != tEof) Fail(1025);
  return FUnit;
}

}  // namespace parse

UnitPtr CompileUncached(const String& text, bool expression) {
  parse::Parser p(text);
  return expression ? p.Expression() : p.Program();
}

// The key is the text together with the expression flag, since the same text can be compiled both
// ways. A compile error leaves by exception before anything is stored, so a failing text is parsed
// again each time.
UnitPtr Compile(const String& text, bool expression) {
  // The compiled form of each text, most recent last; pooled engines run the same texts again.
  static std::mutex lock;
  static std::list<std::pair<std::pair<String, bool>, UnitPtr>> cache;
  constexpr size_t kMax = 256;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = cache.begin(); it != cache.end(); ++it)
      if (it->first.second == expression && it->first.first == text) {
        // Moves the entry to the recent end without copying; splice keeps the iterator valid for
        // the return.
        cache.splice(cache.end(), cache, it);
        return it->second;
      }
  }
  // Compiled without the lock, so a long text does not hold up other threads. Two threads may
  // compile the same text at once and both store it, which costs an entry but does no harm.
  UnitPtr unit = CompileUncached(text, expression);
  // Texts longer than 1048576 characters are not kept, which limits the memory the cache can hold.
  if (text.size() > (size_t{1} << 20)) return unit;
  std::lock_guard<std::mutex> guard(lock);
  cache.emplace_back(std::make_pair(text, expression), unit);
  // Drops the entry unused for longest. Units are shared, so one still held by a caller lives on.
  if (cache.size() > kMax) cache.pop_front();
  return unit;
}

}  // namespace ql::vbs
