// The VBScript parser's statements and declarations: procedures, classes and their members.
#include "platform/activescript/vbscript/Parser.Internal.h"

namespace ql::vbs::parse {

// ---- statements -------------------------------------------------------------------------------------

void Parser::Block(Body& body, std::initializer_list<const char16_t*> ends) {
  // Stops in front of an end word without consuming it, so the caller checks which closing word it
  // is. End of text also returns quietly, and the caller then reports its own missing keyword.
  // Only the first word is compared: END stops the block for End If and End Sub alike.
  for (;;) {
    SkipSeparators();
    if (Cur().Kind == tEof) return;
    for (const char16_t* end : ends)
      if (IsKw(end)) return;
    body.push_back(Statement());
    EndOfStatement();
  }
}

// The slot is the name's position in Locals, and LocalIndex finds it by upper-case name. Both must
// grow together, or slots would point at the wrong local. Needs a current procedure; a second
// declaration of a name fails with 1041.
void Parser::DeclareLocal(const String& name) {
  const String u = UpperName(name);
  ProcDecl& p = *FScope.Proc;
  if (p.LocalIndex.count(u)) Fail(1041);
  p.LocalIndex.emplace(u, static_cast<int32_t>(p.Locals.size()));
  p.Locals.push_back(u);
}

// Serves Dim, ReDim and class fields. Only a plain Dim declares its names here, as locals in a
// procedure or as globals outside one. ReDim leaves that to the binding in FinishProc, and
// ClassDef enters fields in the class itself.
void Parser::DimList(std::vector<DimItem>& out, bool redim, bool isField) {
  for (;;) {
    DimItem d;
    // Kept because the parser has moved past the name and its bounds by the time a duplicate
    // global is reported.
    const Token t = Cur();
    d.Name = Identifier();
    d.UName = UpperName(d.Name);
    if (AcceptPunct(u"(")) {
      d.IsArray = true;
      if (!IsPunct(u")")) {
        for (;;) {
          // A Dim bound has to start with a number, so Dim a(n) fails where ReDim a(n) is
          // accepted.
          if (!redim && Cur().Kind != tNum) Fail(1026);
          d.Bounds.push_back(Expr0());
          if (!AcceptPunct(u",")) break;
        }
      }
      ExpectPunct(u")", 1006);
    }
    // Dim a() declares an array without bounds, but ReDim needs at least one, so both ReDim a and
    // ReDim a() fail.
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
    // The id is taken even for a local, and FinishProc adds the slot later if the procedure
    // declares the name.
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
  // The pointers are collected only once the list is complete, because a growing vector would move
  // its items. From then on the items stay put while the statement is handed on by unique_ptr.
  for (DimItem& d : s->Dims)
    if (FScope.Proc) FProcDims.push_back(&d);
  return s;
}

// Handles statements that begin with a name or a dot: assignments and calls. The target is read
// with Postfix rather than Expr0, so an equals sign after it is left over to mean assignment. In a
// = b = c the second sign falls to Expr0, and a receives the result of the comparison. With isCall
// set, after the Call keyword, an assignment is not considered.
std::unique_ptr<Stmt> Parser::CallOrAssign(bool isCall) {
  const Token start = Cur();
  ExprP target;
  if (IsPunct(u".")) {
    target = Postfix(Primary());
  } else {
    if (Cur().Kind != tId) Fail(1024);
    // Me is the one reserved word that may begin a target, as in Me.Name = 1.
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
      // a & b & c is built as (a & b) & c, so following A leads to the left-most operand. For s =
      // s & a & b that is s, and the flag is set. For s = a & s it is a, and for s = s there is no
      // chain, so neither sets it.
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
    // With Foo (a, b) + 1 the parentheses cannot be read as one operand, so it fails with 1044.
    if (target->Args.size() != 1 || !target->Args[0]) Fail(1044);
    auto call = NewExpr(EK::Call, start);
    auto paren = NewExpr(EK::Paren, start);
    paren->A = std::move(target->Args[0]);
    call->A = std::move(target->A);
    // The expression resumes where Postfix had taken the parentheses for an argument list. In Foo
    // (a) + 1, b the first argument becomes (a) + 1, and Args then reads b after the comma.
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
    // Without Call, parentheses may hold one argument at most: Foo(a, b) fails, while Call Foo(a,
    // b) passes.
    if (!isCall && target->Args.size() > 1) SyntaxError(1044, start.Line, start.Col);
    // Call Foo(x) skips this wrapping, so its argument stays a bare expression.
    if (!isCall && target->Args.size() == 1 && target->Args[0]) {
      // "Foo(x)": the argument is passed by value.
      auto paren = NewExpr(EK::Paren, start);
      paren->A = std::move(target->Args[0]);
      target->Args[0] = std::move(paren);
    }
    s->Target = std::move(target);
    return s;
  }
  // After Call the arguments need parentheses, so Call Foo 1 fails here.
  if (isCall && !AtEos()) Fail(1025);
  // The form without parentheses. A bare Foo also becomes a Call node, with an empty argument
  // list.
  auto call = NewExpr(EK::Call, start);
  call->A = std::move(target);
  Args(*call, false);
  s->Target = std::move(call);
  return s;
}

// Anything after Then on the same line, even a colon, chooses the single-line form; otherwise the
// block form runs to End If. Both store an Else part as a last branch with no condition.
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
    // Lets Args and CallOrAssign treat Else as the end of a call's arguments, as in If a Then Foo
    // 1 Else Bar. The outer value is restored afterwards because single-line Ifs nest.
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
    // The innermost If gets here first, so in If a Then If b Then x Else y the Else belongs to If
    // b.
    if (AcceptKw(u"ELSE")) {
      Branch other;
      lineStmts(other.Stmts);
      s->Branches.push_back(std::move(other));
    }
    // End If is optional in this form; when present on the line it is consumed here, so it does
    // not end an enclosing block.
    if (IsKw(u"END") && IsKwAt(1, u"IF")) {
      Next();
      Next();
    }
    FSingleLine = outer;
    return s;
  }
  const bool outer = FSingleLine;
  // The block has lines of its own, so an enclosing single-line If must not influence how its
  // statements end.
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
      // Only END closes the Else part. A second Else or an ElseIf after it reaches Statement and
      // fails with 1024.
      Block(b.Stmts, {u"END"});
      s->Branches.push_back(std::move(b));
      break;
    } else {
      break;
    }
  }
  if (!AcceptKw(u"END")) Fail(1014);
  // Block stops at any END, so this is where an End Sub in place of End If is caught.
  ExpectKw(u"IF", 1012);
  FSingleLine = outer;
  return s;
}

std::unique_ptr<Stmt> Parser::Statement() {
  // The depth is shared with Binary and Unary, so nested blocks and nested expressions draw on one
  // limit of 400. This stops deeply nested text from using up the native stack.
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
        // The value is parsed before the name is declared.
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
      // As in DimStmt, the addresses are taken after the list has stopped growing.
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
      // Let reuses the general path, then refuses the result if it turned out to be a call.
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
            // Case lists hold plain values only: Case Is > 5 fails with 1023 and Case 1 To 5 with
            // 1025.
            if (IsKw(u"IS")) Fail(1023);
            b.Conds.push_back(Expr0());
            if (IsKw(u"TO")) Fail(1025);
            if (!AcceptPunct(u",")) break;
          }
        }
        Block(b.Stmts, {u"CASE", u"END"});
        // A normal Case has at least one value, so an empty list marks Case Else. It must come
        // last, since a further Case then fails the test for END.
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
        // Identifier checks the name and moves past it; the copy in v is what NameRef binds.
        Identifier();
        s->Target = NameRef(v);
        ExpectKw(u"IN", 1046);
        s->Value1 = Expr0();
        // FLoops holds the loops open around the current statement, innermost last, so Exit can be
        // checked while parsing. Each push needs its pop once the body is read.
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
        // The test may stand after Do or after Loop, but not both. With neither, Value1 stays null
        // and the loop has no condition of its own.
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
      // Exit has no form for While, so the entry matches neither exDo nor exFor.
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
        // All open loops are searched, not just the innermost, so Exit Do is accepted inside a For
        // that sits in a Do.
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
        // Relies on the order of the kinds: Sub and Function come before Get, and the property
        // kinds follow. ProcDef compares kinds in the same way.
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
      // The option is recorded on the whole unit; the statement itself becomes a Nop.
      FUnit->OptionExplicit = true;
      r = NewStmt(SK::Nop, t);
    } else if (u == u"SUB" || u == u"FUNCTION" || u == u"CLASS" || u == u"PROPERTY" ||
               ((u == u"PUBLIC" || u == u"PRIVATE") && FScope.Class && !FScope.Proc)) {
      // Program and ClassDef pick up definitions before calling Statement, so one that arrives
      // here is nested where it may not stand.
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

namespace {
// A name the procedure's text uses without declaring it: a local the procedure makes when it first
// assigns to it (unless a global or a name of the host has it by then).
int32_t ImplicitSlot(ProcDecl& p, const String& uname) {
  // emplace leaves an existing entry alone, so repeated uses of a name share one slot.
  auto [it, added] = p.LocalIndex.emplace(uname, static_cast<int32_t>(p.Locals.size()));
  if (added) p.Locals.push_back(uname);
  return it->second;
}
}  // namespace

// Turns the names collected while parsing one procedure into slots. Declared names fill slots 0 to
// Declared - 1 and implicit ones follow. With Sub F(a), Dim b and c = a, the slots are a 0, b 1
// and c 2, with Declared at 2. The lists are emptied at the end, so this must run before the next
// procedure is parsed.
void Parser::FinishProc(ProcDecl& p) {
  // Names the procedure declares are its locals; of the rest, a class's members are bound once the
  // class knows them all, and every other name gets the slot of an implicit local.
  p.Declared = static_cast<int32_t>(p.Locals.size());
  for (Expr* e : FProcIdents) {
    auto it = p.LocalIndex.find(e->UName);
    // The comparison with Declared is needed because ImplicitSlot adds entries to the same index
    // during this loop.
    if (it != p.LocalIndex.end() && it->second < p.Declared)
      e->Slot = it->second;
    else if (p.Class)
      FClassIdents.emplace_back(e, &p);
    else
      e->Slot = ImplicitSlot(p, e->UName);
  }
  for (DimItem* d : FProcDims) {
    if (!d) continue;
    // A ReDim or Erase of a name the procedure does not declare gets no slot here and keeps its
    // global id.
    auto it = p.LocalIndex.find(d->UName);
    if (it != p.LocalIndex.end() && it->second < p.Declared) d->Slot = it->second;
  }
  FProcIdents.clear();
  FProcDims.clear();
}

// Parses one Sub, Function or Property after any Public, Private or Default has been consumed,
// then enters it in its class or in the unit. The order of slots is fixed here: parameters first,
// then the result, then locals declared in the body.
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
  // Default is allowed on Sub, Function and Property Get, but not on Let or Set.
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
  // Let and Set need a parameter to receive the assigned value.
  if ((p->Kind == pkLet || p->Kind == pkSet) && p->Params.empty()) SyntaxError(1054, t.Line, t.Col);
  if (p->Kind == pkFunction || p->Kind == pkGet) {
    if (p->LocalIndex.count(p->UName)) SyntaxError(1041, t.Line, t.Col);
    // The result is a local under the procedure's own name. In Function Add(a, b), a and b take
    // slots 0 and 1 and Add takes 2, so Add = a + b in the body writes slot 2. A parameter with
    // the same name would clash and fails with 1041.
    p->ResultSlot = static_cast<int32_t>(p->Locals.size());
    p->LocalIndex.emplace(p->UName, p->ResultSlot);
    p->Locals.push_back(p->UName);
  }
  EndOfStatement();
  std::vector<TExit> loops;
  // The body starts with no open loops, so an Exit Do or Exit For in it must find a loop of its
  // own.
  loops.swap(FLoops);
  Block(p->Stmts, {u"END"});
  FLoops.swap(loops);
  if (!AcceptKw(u"END")) Fail(1014);
  if (!AcceptKw(endWord)) Fail(p->Kind == pkSub ? 1016 : p->Kind == pkFunction ? 1015 : 1050);
  FScope = outer;
  // Runs while p still owns the procedure, because both branches below move it away.
  FinishProc(*p);
  if (p->Class) {
    ClassDecl& c = *p->Class;
    // The accessors of a property share one member: Get X and Let X find the same entry and fill
    // different pointers in it.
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
    // Fetched by index after the possible push_back, which may have moved the members.
    ClassMember& m = c.Members[static_cast<size_t>(idx)];
    ProcDecl*& slot = p->Kind == pkGet ? m.Get : p->Kind == pkLet ? m.Let : p->Kind == pkSet ? m.SetP : m.Method;
    // Refuses a second procedure of the same kind, a name already used by a field, and a mix of
    // method and property under one name.
    if (slot || m.Field >= 0 || (p->Kind <= pkFunction && (m.Get || m.Let || m.SetP)) || (p->Kind >= pkGet && m.Method))
      SyntaxError(1041, t.Line, t.Col);
    slot = p.get();
    // One public accessor makes the whole member public, even if another was declared Private.
    if (isPublic) m.Public = true;
    if (isDefault) {
      if (c.DefaultMember >= 0 && c.DefaultMember != idx) SyntaxError(1052, t.Line, t.Col);
      c.DefaultMember = idx;
    }
    if (p->UName == u"CLASS_INITIALIZE" || p->UName == u"CLASS_TERMINATE") {
      // The raw pointers stored here stay good after the move below, which hands over ownership
      // without moving the procedure itself.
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

// Runs once all members are known, so a method can use a field declared further down. A name that
// matches a member is bound to it; the others become implicit locals of the procedure that used
// them. Declared locals never reach this list, so they hide members of the same name.
void Parser::FinishClass(ClassDecl& c) {
  for (auto [e, p] : FClassIdents) {
    auto it = c.MemberIndex.find(e->UName);
    if (it != c.MemberIndex.end())
      e->Member = it->second;
    else
      e->Slot = ImplicitSlot(*p, e->UName);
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
  // Lets ProcDef attach what it parses to this class and lets Primary accept Me.
  FScope.Class = c.get();
  for (;;) {
    SkipSeparators();
    if (Cur().Kind == tEof) Fail(1014);
    if (AcceptKw(u"END")) {
      ExpectKw(u"CLASS", 1047);
      break;
    }
    // Members are public unless marked Private. The word Default needs Public in front of it and a
    // procedure after it.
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
        // Field is the position in Fields, while MemberIndex gives the position in Members. The
        // two differ as soon as a method comes before a field.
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

}  // namespace ql::vbs::parse
