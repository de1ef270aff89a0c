// The interpreter's expressions, assignments and statements.
#include <cmath>

#include "platform/activescript/vbscript/Interpreter.Internal.h"

namespace ql::vbs {

using namespace detail;

// ---- expressions ---------------------------------------------------------------------------------------

Value Interp::EvalValue(Frame& f, const Expr& e) {
  Value v = Eval(f, e);
  return v.IsObject() ? DefaultValue(v) : v;
}

Value Interp::EvalIdent(Frame& f, const Expr& e) {
  if (Value* c = Cell(f, e, false)) return *c;
  std::vector<Value> none;
  if (e.Member >= 0 && f.Me) {
    Value self = Value::Object(f.Me->shared_from_this());
    return InvokeMember(self, e.Name, e.UName, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, &f);
  }
  Binding& b = Resolve(f, e);
  switch (b.Kind) {
    case bkProc: {
      std::vector<Value*> args;
      return CallProc(b.Proc, nullptr, args);
    }
    case bkItem: return Value::Object(b.Disp);
    case bkGMember: return DispInvoke(*b.Disp, b.Id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, e.Name);
    case bkBuiltin: {
      const TBuiltin& bi = BuiltinAt(b.Builtin);
      if (bi.MinArgs > 0) Raise(450, e.Name);
      return bi.Fn(f, none);
    }
    case bkClass: Raise(13, e.Name);
    default: break;
  }
  return *Cell(f, e, true);
}

Value Interp::EvalCall(Frame& f, const Expr& e) {
  const Expr& t = *e.A;
  std::vector<Value> args;
  auto evalArgs = [&] {
    args.reserve(e.Args.size());
    for (const auto& a : e.Args) args.push_back(a ? Eval(f, *a) : Value::ErrorValue(kParamNotFound));
  };
  if (t.Kind == EK::Ident) {
    if (t.Slot >= 0 && f.Proc && t.Slot == f.Proc->ResultSlot && (e.Parens || !e.Args.empty())) {
      // Inside a function its name with arguments is a call of the function itself.
      return CallWith(f, ProcRef{f.Proc, f.UI}, f.Me, e.Args);
    }
    if (Value* c = Cell(f, t, false)) {
      if (c->IsArray()) {
        evalArgs();
        return IndexArray(*c, args);
      }
      if (c->IsObject()) {
        Value obj = *c;
        evalArgs();
        if (args.empty() && !e.Parens) return obj;
        return CallObjectDefault(obj, args);
      }
      if (e.Args.empty()) return *c;
      Raise(13, t.Name);
    }
    if (t.Member >= 0 && f.Me) {
      const ClassMember& m = f.Me->C->Members[static_cast<size_t>(t.Member)];
      const ProcDecl* p = m.Get ? m.Get : m.Method;
      if (!p) Raise(438, t.Name);
      return CallWith(f, ProcRef{p, f.Me->UI}, f.Me, e.Args);
    }
    Binding& b = Resolve(f, t);
    switch (b.Kind) {
      case bkProc: {
        return CallWith(f, b.Proc, nullptr, e.Args);
      }
      case bkBuiltin: {
        const TBuiltin& bi = BuiltinAt(b.Builtin);
        evalArgs();
        if (static_cast<int>(args.size()) < bi.MinArgs ||
            (bi.MaxArgs >= 0 && static_cast<int>(args.size()) > bi.MaxArgs))
          Raise(450, t.Name);
        if (bi.IsConst && !args.empty()) Raise(13, t.Name);
        return bi.Fn(f, args);
      }
      case bkItem:
        evalArgs();
        if (args.empty()) return Value::Object(b.Disp);
        return CallObjectDefault(Value::Object(b.Disp), args);
      case bkGMember:
        evalArgs();
        return DispInvoke(*b.Disp, b.Id, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, t.Name);
      default: break;
    }
    if (FExplicit && b.Kind == bkNone) Raise(500, t.Name);
    Raise(13, t.Name);
  }
  if (t.Kind == EK::Member) {
    Value obj = Eval(f, *t.A);
    if (ClassInst* c = AsClass(obj)) {
      auto it = c->C->MemberIndex.find(t.UName);
      if (it != c->C->MemberIndex.end()) {
        const ClassMember& m = c->C->Members[static_cast<size_t>(it->second)];
        const ProcDecl* p = m.Get ? m.Get : m.Method;
        if (p && (m.Public || f.Me == c)) {
          return CallWith(f, ProcRef{p, c->UI}, c, e.Args);
        }
      }
    }
    evalArgs();
    return InvokeMember(obj, t.Name, t.UName, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &f);
  }
  Value v = Eval(f, t);
  evalArgs();
  if (v.IsArray()) return IndexArray(v, args);
  if (v.IsObject()) return args.empty() ? v : CallObjectDefault(v, args);
  if (args.empty()) return v;
  Raise(13);
}

Value Interp::Eval(Frame& f, const Expr& e) {
  switch (e.Kind) {
    case EK::Lit: return e.Lit;
    case EK::Ident:
      if (e.Slot >= 0)
        if (const Value* c = f.L[e.Slot].Cell) return *c;
      return EvalIdent(f, e);
    case EK::Paren: return Eval(f, *e.A);
    case EK::Call: StackCheck(); return EvalCall(f, e);
    case EK::Member: {
      Value obj = Eval(f, *e.A);
      std::vector<Value> none;
      return InvokeMember(obj, e.Name, e.UName, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, &f);
    }
    case EK::WithObj:
      if (f.With.empty()) {
        for (Frame* p = f.Parent; p; p = p->Parent)
          if (!p->With.empty()) return p->With.back();
        Raise(505);
      }
      return f.With.back();
    case EK::Me: return Value::Object(f.Me->shared_from_this());
    case EK::New: {
      Binding& b = f.UI->B[static_cast<size_t>(e.Gid)];
      if (b.Kind == bkNone) ResolveName(e.UName, b);
      if (b.Kind != bkClass) Raise(506, e.Name);
      return NewClass(b.Class, b.ClassUI);
    }
    case EK::Unary: {
      Value a = EvalValue(f, *e.A);
      return e.Op == opNeg ? OpNeg(a) : OpNot(a);
    }
    case EK::Is: {
      Value a = Eval(f, *e.A), b = Eval(f, *e.B);
      if (!a.IsObject() || !b.IsObject()) Raise(424);
      return Value::Bool(a.Obj() == b.Obj());
    }
    case EK::Binary: {
      Value a = EvalValue(f, *e.A);
      Value b = EvalValue(f, *e.B);
      switch (e.Op) {
        case opAdd:
          if (a.Type() == vtInteger && b.Type() == vtInteger) {
            const int32_t r = static_cast<int32_t>(a.RawInt() + b.RawInt());
            return r >= -32768 && r <= 32767 ? Value::Integer(static_cast<int16_t>(r)) : Value::Long(r);
          }
          if (a.Type() == vtDouble && (b.Type() == vtDouble || b.Type() == vtInteger || b.Type() == vtLong)) {
            const double r = a.RawDouble() + (b.Type() == vtDouble ? b.RawDouble() : static_cast<double>(b.RawInt()));
            if (!std::isinf(r) && !std::isnan(r)) return Value::Double(r);
          }
          return OpAdd(a, b);
        case opSub: return OpSub(a, b);
        case opMul: return OpMul(a, b);
        case opDiv: return OpDiv(a, b);
        case opIntDiv: return OpIntDiv(a, b);
        case opMod: return OpMod(a, b);
        case opPow: return OpPow(a, b);
        case opConcat: {
          const String* limitA = a.IsString() ? &a.StrRef() : nullptr;
          if (limitA && b.IsString() && limitA->size() + b.StrRef().size() > Limits().MaxStringLength) Raise(14);
          return OpConcat(a, b);
        }
        case opEq: return OpCompare(cmpEq, a, b);
        case opNe: return OpCompare(cmpNe, a, b);
        case opLt: return OpCompare(cmpLt, a, b);
        case opGt: return OpCompare(cmpGt, a, b);
        case opLe: return OpCompare(cmpLe, a, b);
        case opGe: return OpCompare(cmpGe, a, b);
        case opAnd: return OpAnd(a, b);
        case opOr: return OpOr(a, b);
        case opXor: return OpXor(a, b);
        case opEqv: return OpEqv(a, b);
        case opImp: return OpImp(a, b);
        default: break;
      }
      Raise(51);
    }
  }
  Raise(51);
}

// ---- assignment -----------------------------------------------------------------------------------------

void Interp::Assign(Frame& f, const Expr& t, const Value& v, bool isSet) {
  if (t.Kind == EK::Ident) {
    Value* c = Cell(f, t, false);
    if (!c) {
      if (t.Member >= 0 && f.Me) {
        Value self = Value::Object(f.Me->shared_from_this());
        std::vector<Value> none;
        PutMember(self, t.Name, t.UName, none, v, isSet, &f);
        return;
      }
      Binding& b = Resolve(f, t);
      if (b.Kind == bkGMember) {
        std::vector<Value> one{v};
        if (isSet) {
          std::vector<Variant> vargs = ToVariants(one);
          Variant result;
          TExcepInfo info;
          HRESULT hr = b.Disp->Invoke(b.Id, DISPATCH_PROPERTYPUTREF, vargs, &result, &info, nullptr);
          if (Failed(hr)) hr = b.Disp->Invoke(b.Id, DISPATCH_PROPERTYPUT, vargs, &result, &info, nullptr);
          if (Failed(hr)) RaiseFromResult(hr, info, t.Name);
        } else {
          DispInvoke(*b.Disp, b.Id, DISPATCH_PROPERTYPUT, one, t.Name);
        }
        return;
      }
      if (b.Kind != bkNone) Raise(501);
      c = Cell(f, t, true);
    } else if (t.Member < 0 && (t.Slot < 0 || f.L[t.Slot].Cell != c)) {
      // A global's cell: a constant stays as it is.
      Binding& b = f.UI->B[static_cast<size_t>(t.Gid)];
      if (b.Kind == bkVar && b.Const) Raise(501);
    }
    *c = v;
    return;
  }
  if (t.Kind == EK::Member) {
    Value obj = Eval(f, *t.A);
    std::vector<Value> none;
    PutMember(obj, t.Name, t.UName, none, v, isSet, &f);
    return;
  }
  if (t.Kind == EK::Call) {
    const Expr& a = *t.A;
    std::vector<Value> args;
    for (const auto& x : t.Args) args.push_back(x ? Eval(f, *x) : Value::ErrorValue(kParamNotFound));
    if (a.Kind == EK::Ident) {
      if (Value* c = Cell(f, a, false)) {
        if (c->IsArray()) {
          *ElementCell(*c, args) = v;
          return;
        }
        if (c->IsObject()) {
          PutMember(*c, String(), String(), args, v, isSet, &f);
          return;
        }
        Raise(13, a.Name);
      }
      if (a.Member >= 0 && f.Me) {
        Value self = Value::Object(f.Me->shared_from_this());
        PutMember(self, a.Name, a.UName, args, v, isSet, &f);
        return;
      }
      Binding& b = Resolve(f, a);
      if (b.Kind == bkGMember) {
        args.push_back(v);
        DispInvoke(*b.Disp, b.Id, DISPATCH_PROPERTYPUT, args, a.Name);
        return;
      }
      if (b.Kind == bkItem) {
        PutMember(Value::Object(b.Disp), String(), String(), args, v, isSet, &f);
        return;
      }
      if (FExplicit && b.Kind == bkNone) Raise(500, a.Name);
      Raise(13, a.Name);
    }
    if (a.Kind == EK::Member) {
      Value obj = Eval(f, *a.A);
      PutMember(obj, a.Name, a.UName, args, v, isSet, &f);
      return;
    }
    Raise(501);
  }
  Raise(501);
}

// ---- statements ------------------------------------------------------------------------------------------

TExit Interp::ExecBody(Frame& f, const Body& body) {
  for (const auto& sp : body) {
    if (FInterrupt.load(std::memory_order_relaxed)) throw VbsInterrupt{};
    try {
      if (const TExit x = Exec(f, *sp)) return x;
    } catch (VbsError& e) {
      if (e.Line < 0) {
        e.Line = sp->Line;
        e.Column = sp->Col;
      }
      if (!f.Resume) throw;
      Err.Number = e.Number;
      Err.Description = e.Description;
      Err.Source = e.Source.empty() ? String(u"VBScript runtime error") : e.Source;
      Err.HelpFile.clear();
      Err.HelpContext = 0;
    } catch (const std::exception& ex) {
      // Out of memory, or a failure inside the runtime: an error like any other.
      const bool memory = dynamic_cast<const std::bad_alloc*>(&ex) != nullptr;
      VbsError e;
      e.Number = memory ? 7 : 51;
      e.Description = memory ? ErrorText(7) : ErrorText(51) + u": " + FromUtf8(ex.what());
      e.Line = sp->Line;
      e.Column = sp->Col;
      if (!f.Resume) throw e;
      Err.Number = e.Number;
      Err.Description = e.Description;
      Err.Source = u"VBScript runtime error";
    }
  }
  return exNone;
}

void Interp::DimItems(Frame& f, const Stmt& s) {
  for (const DimItem& d : s.Dims) {
    Value* c = nullptr;
    if (d.Slot >= 0) {
      c = f.L[d.Slot].Cell;
    } else if (d.Member >= 0 && f.Me) {
      const ClassMember& m = f.Me->C->Members[static_cast<size_t>(d.Member)];
      if (m.Field >= 0) c = &f.Me->Fields[static_cast<size_t>(m.Field)];
    }
    if (!c) {
      Frame* scope = ScopeFrame(f);
      if (scope->Proc) {
        if (s.Kind == SK::Dim && !FindLocal(*scope, d.UName)) {
          c = MakeLocal(*scope, d.UName);
        } else {
          c = FindLocal(f, d.UName);
        }
      }
      if (!c) {
        if (Value* local = FindLocal(f, d.UName)) {
          c = local;
        } else {
          GlobalEntry& g = FGlobals[d.UName];
          if (!g.Cell) {
            if (s.Kind != SK::Dim && FExplicit) Raise(500, d.Name);
            g.Cell = std::make_unique<Value>();
            g.Kind = bkVar;
          }
          if (g.Kind != bkVar) Raise(1041);
          c = g.Cell.get();
        }
      }
    }
    if (s.Kind == SK::Dim) {
      if (!d.IsArray || c->IsArray()) continue;
      std::vector<int32_t> upper;
      for (const auto& b : d.Bounds) upper.push_back(EvalValue(f, *b).ToLong());
      auto a = std::make_shared<Array>();
      a->Redim(upper, false);
      a->Fixed = !upper.empty();
      *c = Value::FromArray(std::move(a));
    } else if (s.Kind == SK::ReDim) {
      std::vector<int32_t> upper;
      for (const auto& b : d.Bounds) upper.push_back(EvalValue(f, *b).ToLong());
      if (c->IsArray()) {
        if (c->ArrayRef().Fixed) Raise(10);
        c->MutableArray().Redim(upper, s.Preserve);
      } else {
        auto a = std::make_shared<Array>();
        a->Redim(upper, false);
        *c = Value::FromArray(std::move(a));
      }
    } else {  // Erase
      if (!c->IsArray()) Raise(13, d.Name);
      Array& a = c->MutableArray();
      if (a.Fixed) {
        for (Value& v : a.Data) v = Value();
      } else {
        a.Upper.clear();
        a.Data.clear();
      }
    }
  }
}

TExit Interp::Exec(Frame& f, const Stmt& s) {
  switch (s.Kind) {
    case SK::Call: {
      const Expr& t = *s.Target;
      if (t.Kind == EK::Call && t.A->Kind == EK::Ident && t.Args.empty() && !t.Parens) {
        // A bare name: a procedure, or a variable's object called for its default member.
        if (Value* c = Cell(f, *t.A, false)) {
          if (c->IsObject()) {
            std::vector<Value> none;
            CallObjectDefault(*c, none);
            return exNone;
          }
          Raise(13, t.A->Name);
        }
      }
      StackCheck();
      EvalCall(f, t);
      return exNone;
    }
    case SK::Assign: {
      if (s.AppendSelf) {
        Value* c = Cell(f, *s.Target, false);
        if (c && c->IsString()) {
          // The right operands of the chain, in the order they are evaluated.
          const Expr* chain[32];
          size_t n = 0;
          for (const Expr* e = s.Value1.get(); e->Kind == EK::Binary && e->Op == opConcat && n < 32; e = e->A.get())
            chain[n++] = e->B.get();
          if (n < 32) {
            String add;
            for (size_t k = n; k-- > 0;) {
              Value rhs = EvalValue(f, *chain[k]);
              if (!rhs.IsNull()) add += rhs.IsString() ? rhs.StrRef() : rhs.ToStr();
            }
            c = Cell(f, *s.Target, false);
            if (c && c->IsString()) {
              String* str = c->MutableStr();
              if (str->size() + add.size() > Limits().MaxStringLength) Raise(14);
              str->append(add);
              return exNone;
            }
            Value v = OpConcat(c ? *c : Value(), Value::Str(std::move(add)));
            Assign(f, *s.Target, v, false);
            return exNone;
          }
        }
      }
      Value v = Eval(f, *s.Value1);
      if (v.IsObject()) v = DefaultValue(v);
      Assign(f, *s.Target, v, false);
      return exNone;
    }
    case SK::Set: {
      Value v = Eval(f, *s.Value1);
      if (!v.IsObject()) Raise(424);
      Assign(f, *s.Target, v, true);
      return exNone;
    }
    case SK::Dim:
    case SK::ReDim:
    case SK::Erase: DimItems(f, s); return exNone;
    case SK::Const:
      for (size_t i = 0; i < s.Dims.size(); ++i) {
        const DimItem& d = s.Dims[i];
        Value v = EvalValue(f, *s.Values[i]);
        if (d.Slot >= 0) {
          *f.L[d.Slot].Cell = v;
        } else if (Value* local = (f.Parent ? FindLocal(f, d.UName) : nullptr)) {
          *local = v;
        } else {
          GlobalEntry& g = FGlobals[d.UName];
          if (!g.Cell) g.Cell = std::make_unique<Value>();
          g.Kind = bkVar;
          *g.Cell = v;
          g.Const = true;
          Binding& b = f.UI->B[static_cast<size_t>(d.Gid)];
          b.Kind = bkVar;
          b.Cell = g.Cell.get();
          b.Const = true;
        }
      }
      return exNone;
    case SK::If:
      for (const Branch& b : s.Branches) {
        if (!b.Conds.empty()) {
          Value c = EvalValue(f, *b.Conds[0]);
          if (c.IsNull() || !c.ToBool()) continue;
        }
        return ExecBody(f, b.Stmts);
      }
      return exNone;
    case SK::Select: {
      Value v = EvalValue(f, *s.Value1);
      for (const Branch& b : s.Branches) {
        bool match = b.Conds.empty();
        for (const auto& c : b.Conds) {
          Value cv = EvalValue(f, *c);
          if (Compare(v, cv) == 0) {
            match = true;
            break;
          }
        }
        if (match) return ExecBody(f, b.Stmts);
      }
      return exNone;
    }
    case SK::For: {
      Value from = EvalValue(f, *s.From), to = EvalValue(f, *s.To);
      Value step = s.StepE ? EvalValue(f, *s.StepE) : Value::Integer(1);
      if (from.IsNull() || to.IsNull() || step.IsNull()) Raise(94);
      Value* cell = Cell(f, *s.Target, true);
      if (!cell) Raise(13, s.Target->Name);
      auto isInt = [](const Value& v) {
        return v.Type() == vtInteger || v.Type() == vtLong || v.Type() == vtByte || v.Type() == vtEmpty;
      };
      if (isInt(from) && isInt(to) && isInt(step)) {
        const int64_t end = to.RawInt(), st = step.RawInt();
        const bool wide = from.Type() == vtLong || to.Type() == vtLong || step.Type() == vtLong;
        int64_t i = from.RawInt();
        for (;;) {
          *cell = wide ? Value::Long(static_cast<int32_t>(i)) : Value::Int(static_cast<int32_t>(i));
          if (st >= 0 ? i > end : i < end) break;
          const TExit x = ExecBody(f, s.Stmts);
          if (x == exFor) break;
          if (x) return x;
          cell = Cell(f, *s.Target, true);
          i = cell->IsIntegral() ? cell->RawInt() : cell->ToLong();
          i += st;
          if (i > INT32_MAX || i < INT32_MIN) Raise(6);
        }
        return exNone;
      }
      Value i = from.IsString() ? Value::Double(from.ToDouble()) : from;
      const double end = to.ToDouble(), st = step.ToDouble();
      for (;;) {
        const double cur = i.ToDouble();
        *cell = i;
        if (st >= 0 ? cur > end : cur < end) break;
        const TExit x = ExecBody(f, s.Stmts);
        if (x == exFor) break;
        if (x) return x;
        cell = Cell(f, *s.Target, true);
        i = OpAdd(*cell, step);
      }
      return exNone;
    }
    case SK::ForEach: {
      Value coll = Eval(f, *s.Value1);
      TExit out = exNone;
      ForEach(f, coll, [&](const Value& item) {
        Assign(f, *s.Target, item, item.IsObject());
        const TExit x = ExecBody(f, s.Stmts);
        if (x == exFor) return false;
        if (x) {
          out = x;
          return false;
        }
        return true;
      });
      return out;
    }
    case SK::Do:
      for (;;) {
        if (s.Value1 && s.PreTest) {
          Value c = EvalValue(f, *s.Value1);
          const bool t = !c.IsNull() && c.ToBool();
          if (t == s.Until) break;
        }
        const TExit x = ExecBody(f, s.Stmts);
        if (x == exDo) break;
        if (x) return x;
        if (FInterrupt.load(std::memory_order_relaxed)) throw VbsInterrupt{};
        if (s.Value1 && !s.PreTest) {
          Value c = EvalValue(f, *s.Value1);
          const bool t = !c.IsNull() && c.ToBool();
          if (t == s.Until) break;
        }
      }
      return exNone;
    case SK::While:
      for (;;) {
        Value c = EvalValue(f, *s.Value1);
        if (c.IsNull() || !c.ToBool()) break;
        const TExit x = ExecBody(f, s.Stmts);
        if (x) return x;
        if (FInterrupt.load(std::memory_order_relaxed)) throw VbsInterrupt{};
      }
      return exNone;
    case SK::With: {
      f.With.push_back(Eval(f, *s.Value1));
      struct TPop {
        std::vector<Value>& W;
        ~TPop() { W.pop_back(); }
      } pop{f.With};
      return ExecBody(f, s.Stmts);
    }
    case SK::Exit: return s.Exit;
    case SK::OnErrorResume:
      f.Resume = true;
      Err = TErrState();
      return exNone;
    case SK::OnErrorGoto0:
      f.Resume = false;
      Err = TErrState();
      return exNone;
    case SK::Nop: return exNone;
  }
  return exNone;
}

}  // namespace ql::vbs
