// The interpreter's expressions, assignments and statements.
#include <cmath>

#include "platform/activescript/vbscript/Interpreter.Internal.h"

namespace ql::vbs {

using namespace detail;

// ---- expressions ---------------------------------------------------------------------------------------

namespace {

// An operand read where it stands: a literal, or a variable of the procedure that holds no object
// (reading it runs nothing). Null where it must be evaluated.
[[gnu::always_inline]] inline const Value* Peek(const Frame& f, const Expr& e) {
  // The result points into the syntax tree or into the variable's own cell and is no copy. It has
  // to be used or copied before any code that could assign the variable runs.
  if (e.Kind == EK::Lit) return &e.Lit;
  if (e.Kind == EK::Ident && e.Slot >= 0) {
    const Value* c = f.L[e.Slot].Cell;
    // A null cell means the procedure has no variable of its own for the name, so the caller must
    // resolve it. An object is refused because its value may have to come from its default member,
    // which can run script.
    if (c && !c->IsObject()) return c;
  }
  return nullptr;
}

inline bool IsIntOrLong(uint16_t t) { return t == vtInteger || t == vtLong; }

// The sum, difference or product of Integer and Long operands, typed as the general operators
// type it: Integer while both are Integer and it fits, then Long, then Double.
[[gnu::always_inline]] inline Value FitIntResult(int64_t r, bool wide) {
  // Two Integers 32767 and 1 give 32768, which fails this test and becomes a Long. With one Long
  // operand even 1 + 1 stays a Long, since wide skips the test.
  if (!wide && r >= -32768 && r <= 32767) return Value::Integer(static_cast<int16_t>(r));
  if (r >= INT32_MIN && r <= INT32_MAX) return Value::Long(static_cast<int32_t>(r));
  // 2147483647 + 1 ends here as the Double 2147483648 and raises no overflow. The largest product
  // of two Longs is 2^62 in size, so r can hold it.
  return Value::Double(static_cast<double>(r));
}

// A comparison of two whole numbers (Integer, Long, Byte, Boolean), as Compare answers it.
[[gnu::always_inline]] inline bool CompareInts(TOp op, int64_t x, int64_t y) {
  switch (op) {
    case opEq: return x == y;
    case opNe: return x != y;
    case opLt: return x < y;
    case opGt: return x > y;
    case opLe: return x <= y;
    // The default stands for opGe, so callers have to test the operator with IsCompare first; any
    // other operator would be answered as >=.
    default: return x >= y;
  }
}

// This relies on the comparison operators standing together in TOp, from opEq to opGe, with
// nothing else between them.
inline bool IsCompare(TOp op) { return op >= opEq && op <= opGe; }

// Whether evaluating an index runs nothing that could change a variable or the array it indexes:
// an operand read in place, or an operator on such operands (which may raise, and nothing more).
bool IndexRunsNothing(const Frame& f, const Expr& e, int depth) {
  if (Peek(f, e)) return true;
  // The depth limit bounds the recursion on long index expressions. An index nested deeper is
  // reported as one that may run something, which only sends it down the general path.
  return e.Kind == EK::Binary && depth < 4 && IndexRunsNothing(f, *e.A, depth + 1) &&
         IndexRunsNothing(f, *e.B, depth + 1);
}

[[gnu::noinline]] Value BinaryOp(TOp op, const Value& a, const Value& b) {
  if (IsCompare(op) && a.IsIntegral() && b.IsIntegral()) return Value::Bool(CompareInts(op, a.RawInt(), b.RawInt()));
  switch (op) {
    case opAdd:
      // Only a Double on the left is taken here. A sum that comes out infinite or not a number is
      // dropped and left to OpAdd, which then decides the result or the error.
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
      // Two strings are measured before they are joined, so a result over the limit raises 14
      // without ever being built.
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

// + - * and the comparisons of whole numbers, the common case, without a call; the rest through
// BinaryOp.
[[gnu::always_inline]] inline Value Apply(TOp op, const Value& a, const Value& b) {
  if (IsIntOrLong(a.Type()) && IsIntOrLong(b.Type())) {
    // With the standard type codes, 2 for Integer and 3 for Long, 2|2 is 2 while 2|3 and 3|3 are
    // 3. One comparison thus tells whether at least one operand is a Long.
    const bool wide = (a.Type() | b.Type()) == vtLong;
    if (op == opAdd) return FitIntResult(a.RawInt() + b.RawInt(), wide);
    if (op == opSub) return FitIntResult(a.RawInt() - b.RawInt(), wide);
    if (op == opMul) return FitIntResult(a.RawInt() * b.RawInt(), wide);
  }
  if (IsCompare(op) && a.IsIntegral() && b.IsIntegral()) return Value::Bool(CompareInts(op, a.RawInt(), b.RawInt()));
  return BinaryOp(op, a, b);
}

}  // namespace

// The element's offset in `arr`, with the errors and their order of the general path: every index
// evaluated before any is converted, the count checked before the conversion on a read
// (IndexArray) and after it on a write (ElementCell). False, with nothing evaluated, where an
// index is missing or may run something, or there are more than the buffer holds.
bool Interp::DirectOffset(Frame& f, const std::vector<ExprP>& args, const Array& arr, bool read, size_t& offset) {
  constexpr size_t kMaxDirect = 4;
  const size_t n = args.size();
  if (n == 0 || n > kMaxDirect) return false;
  // A single index read in place is the usual case and is settled here, without the value buffers
  // DirectOffsetOf needs.
  if (n == 1) {
    if (const Value* p = args[0] ? Peek(f, *args[0]) : nullptr) {
      if (arr.Upper.size() != 1) {
        // The converted number is thrown away; the call is made for its error. On a write an index
        // that cannot be converted must fail with that error before the wrong count raises 9.
        if (!read) (void)p->ToLong();
        Raise(9);
      }
      const int32_t i = p->IsIntegral() ? static_cast<int32_t>(p->RawInt()) : p->ToLong();
      // Upper holds the last valid index, not the length: an upper bound of 5 admits 0 to 5, six
      // elements.
      if (i < 0 || i > arr.Upper[0]) Raise(9);
      offset = static_cast<size_t>(i);
      return true;
    }
  }
  // All indexes are examined before the first is evaluated. A false answer therefore leaves no
  // side effects, and the caller can evaluate the same arguments again on the general path without
  // running anything twice.
  for (const ExprP& a : args)
    if (!a || !IndexRunsNothing(f, *a, 0)) return false;
  offset = DirectOffsetOf(f, args, arr, read);
  return true;
}

// DirectOffset's indexes with operators among them, each evaluated into a value of its own.
[[gnu::noinline]] size_t Interp::DirectOffsetOf(Frame& f, const std::vector<ExprP>& args, const Array& arr, bool read) {
  // This has to stay equal to the limit in DirectOffset, which guarantees one to four indexes,
  // none of them left out. The arrays below are not checked against n again.
  constexpr size_t kMaxDirect = 4;
  const size_t n = args.size();
  Value held[kMaxDirect];
  const Value* vals[kMaxDirect];
  for (size_t i = 0; i < n; ++i) {
    // These pointers stay good while later indexes are evaluated, because DirectOffset has let
    // through only indexes that change no variable.
    vals[i] = Peek(f, *args[i]);
    if (!vals[i]) {
      held[i] = Eval(f, *args[i]);
      vals[i] = &held[i];
    }
  }
  // On a read the count is compared before ToLong can raise, so a wrong count wins over a bad
  // index. On a write the conversions come first and the count goes to Offset with the numbers.
  if (read && arr.Upper.size() != n) Raise(9);
  int32_t idx[kMaxDirect];
  for (size_t i = 0; i < n; ++i) idx[i] = vals[i]->ToLong();
  return arr.Offset(idx, n);
}

// Unlike Eval, this replaces an object that evaluation yields by its default value, so it may run
// script. Use it where an operator, a bound or a condition needs a plain value.
Value Interp::EvalValue(Frame& f, const Expr& e) {
  if (const Value* p = Peek(f, e)) return *p;
  Value v = Eval(f, e);
  if (v.IsObject()) return DefaultValue(v);
  return v;
}

// An expression's value as Eval answers it, with no call for an operand read in place.
[[gnu::always_inline]] inline Value Interp::Fetch(Frame& f, const Expr& e) {
  if (const Value* p = Peek(f, e)) return *p;
  if (e.Kind == EK::Binary) {
    const Value* a = Peek(f, *e.A);
    if (a)
      if (const Value* b = Peek(f, *e.B)) return Apply(e.Op, *a, *b);
    // The left operand already found is handed on so that it is not looked up again; null tells
    // EvalOperands to evaluate it.
    return EvalOperands(f, e, a);
  }
  if (e.Kind == EK::Call) return EvalCall(f, e);
  return Eval(f, e);
}

Value Interp::EvalBinary(Frame& f, const Expr& e) {
  const Value* a = Peek(f, *e.A);
  if (a)
    if (const Value* b = Peek(f, *e.B)) return Apply(e.Op, *a, *b);
  return EvalOperands(f, e, a);
}

// `a` is the left operand if the caller could read it in place, or null. In x + F(), where F
// assigns x, the copy made below keeps the x from before the call.
Value Interp::EvalOperands(Frame& f, const Expr& e, const Value* a) {
  // Operands are values, the left one taken before the right one is evaluated; one read in place
  // is copied when what follows could change it.
  // Both operands of the choice are values of their own, so that a call's result is made in place.
  Value left = a ? Value(*a) : Fetch(f, *e.A);
  // The left object's default value is taken before the right operand runs, so the side effects of
  // both sides happen from left to right.
  if (left.IsObject()) left = DefaultValue(left);
  if (const Value* b = Peek(f, *e.B)) return Apply(e.Op, left, *b);
  Value right = Fetch(f, *e.B);
  if (right.IsObject()) right = DefaultValue(right);
  return Apply(e.Op, left, right);
}

bool Interp::Test(Frame& f, const Expr& e) {
  if (e.Kind == EK::Binary && IsCompare(e.Op)) {
    // Whole numbers read in place are compared without building a Boolean Value. Whatever does not
    // fit falls through to EvalValue, and nothing has been evaluated by then.
    const Value* a = Peek(f, *e.A);
    const Value* b = a ? Peek(f, *e.B) : nullptr;
    if (b && a->IsIntegral() && b->IsIntegral()) return CompareInts(e.Op, a->RawInt(), b->RawInt());
  }
  const Value c = EvalValue(f, e);
  if (c.Type() == vtBoolean) return c.RawInt() != 0;
  // Null counts as false and raises no error: an If on Null goes on to its next branch, and a Do
  // Until on Null keeps looping.
  return !c.IsNull() && c.ToBool();
}

Value Interp::EvalIdent(Frame& f, const Expr& e) {
  // A name is looked for first as an existing variable, then as a member of the current instance,
  // and last through the global binding. A variable therefore hides a procedure or host item of
  // the same name.
  if (Value* c = Cell(f, e, false)) return *c;
  std::vector<Value> none;
  if (e.Member >= 0 && f.Me) {
    Value self = Value::Object(f.Me->shared_from_this());
    return InvokeMember(self, e.Name, e.UName, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, &f);
  }
  Binding& b = Resolve(f, e);
  switch (b.Kind) {
    case bkProc: {
      // A procedure's name standing alone in an expression is a call with no arguments.
      std::vector<Value*> args;
      return CallProc(b.Proc, nullptr, args);
    }
    case bkItem: return Value::Object(b.Disp);
    case bkGMember: return DispInvoke(*b.Disp, b.Id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, e.Name);
    case bkBuiltin: {
      const TBuiltin& bi = BuiltinAt(b.Builtin);
      // A built-in function that needs arguments cannot be used as a bare name, so this raises 450
      // and Fn is never entered with too few.
      if (bi.MinArgs > 0) Raise(450, e.Name);
      return bi.Fn(f, none);
    }
    case bkClass: Raise(13, e.Name);
    default: break;
  }
  // What is left can only be a variable. The result is dereferenced untested, so Cell, asked with
  // true, must either give a cell or raise.
  return *Cell(f, e, true);
}

// Calls of procedures by name, the common case, straight to the call; the rest, with the stack
// check the call makes too, through EvalCallOther.
[[gnu::always_inline]] inline Value Interp::EvalCall(Frame& f, const Expr& e) {
  const Expr& t = *e.A;
  if (t.Kind == EK::Ident && t.Slot >= 0) {
    // Parens tells F() from F. With neither parentheses nor arguments the name means the result
    // variable, and the code goes on to read its cell.
    if (f.Proc && t.Slot == f.Proc->ResultSlot && (e.Parens || !e.Args.empty())) {
      // Inside a function its name with arguments is a call of the function itself.
      return CallWith(f, ProcRef{f.Proc, f.UI}, f.Me, e.Args);
    }
    Value* c = f.L[t.Slot].Cell;
    if (!c) {
      // A procedure's name the procedure has no variable for: the global procedure, found once.
      Binding& b = Resolve(f, t);
      if (b.Kind == bkProc) return CallWith(f, b.Proc, nullptr, e.Args);
    } else if (c->IsArray() && FDirectElements) {
      size_t offset;
      // If DirectOffset declines, no argument has been evaluated, so falling through to
      // EvalCallOther evaluates each of them for the first time.
      if (DirectOffset(f, e.Args, c->ArrayRef(), true, offset)) return c->ArrayRef().Data[offset];
    }
  }
  return EvalCallOther(f, e);
}

Value Interp::EvalCallOther(Frame& f, const Expr& e) {
  // Calls that do not pass through CallWith, such as built-ins and object members, get their stack
  // check here, before the arguments are evaluated and can nest further.
  StackCheck();
  const Expr& t = *e.A;
  std::vector<Value> args;
  auto evalArgs = [&] {
    args.reserve(e.Args.size());
    // An argument left out keeps its position as an error value holding kParamNotFound, so the
    // arguments after it do not shift.
    for (const auto& a : e.Args) args.push_back(a ? Eval(f, *a) : Value::ErrorValue(kParamNotFound));
  };
  if (t.Kind == EK::Ident) {
    if (t.Slot >= 0 && f.Proc && t.Slot == f.Proc->ResultSlot && (e.Parens || !e.Args.empty())) {
      // Inside a function its name with arguments is a call of the function itself.
      return CallWith(f, ProcRef{f.Proc, f.UI}, f.Me, e.Args);
    }
    if (Value* c = Cell(f, t, false)) {
      if (c->IsArray()) {
        size_t offset;
        if (FDirectElements && DirectOffset(f, e.Args, c->ArrayRef(), true, offset)) return c->ArrayRef().Data[offset];
        evalArgs();
        return IndexArray(*c, args);
      }
      if (c->IsObject()) {
        // The object is copied out of the variable first, because evaluating the arguments can run
        // script that assigns the variable something else.
        Value obj = *c;
        evalArgs();
        // Without parentheses the name gives the object itself; with empty parentheses its default
        // member is called.
        if (args.empty() && !e.Parens) return obj;
        return CallObjectDefault(obj, args);
      }
      if (e.Args.empty()) return *c;
      Raise(13, t.Name);
    }
    if (t.Member >= 0 && f.Me) {
      const ClassMember& m = f.Me->C->Members[static_cast<size_t>(t.Member)];
      // A property's Get is preferred to a method. A member with neither, such as one that can
      // only be assigned, raises 438.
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
        // The count is checked after the arguments have been evaluated, so their side effects
        // happen even when the call fails. A negative MaxArgs means there is no upper limit.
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
        // A member that is not public is reached directly only when the caller runs on this very
        // instance; another instance of the same class does not qualify. What is refused here goes
        // on to InvokeMember.
        if (p && (m.Public || f.Me == c)) {
          // The argument expressions are passed unevaluated so that CallWith can bind variables by
          // reference. InvokeMember, below, receives finished values instead.
          return CallWith(f, ProcRef{p, c->UI}, c, e.Args);
        }
      }
    }
    evalArgs();
    return InvokeMember(obj, t.Name, t.UName, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, &f);
  }
  // The target is itself an expression, as in f(1)(2): it is evaluated first, then the arguments
  // are applied to its result as indexes or as a default member call.
  Value v = Eval(f, t);
  evalArgs();
  if (v.IsArray()) return IndexArray(v, args);
  if (v.IsObject()) return args.empty() ? v : CallObjectDefault(v, args);
  if (args.empty()) return v;
  Raise(13);
}

// An object comes back as it is, without its default member being read. Set, Is and member access
// depend on that; use EvalValue where a plain value is wanted.
Value Interp::Eval(Frame& f, const Expr& e) {
  switch (e.Kind) {
    case EK::Lit: return e.Lit;
    case EK::Ident:
      if (e.Slot >= 0)
        if (const Value* c = f.L[e.Slot].Cell) return *c;
      return EvalIdent(f, e);
    case EK::Binary: return EvalBinary(f, e);
    case EK::Call: return EvalCall(f, e);
    default: return EvalOther(f, e);
  }
}

Value Interp::EvalOther(Frame& f, const Expr& e) {
  switch (e.Kind) {
    // The parentheses matter to CallWith: (x) is not a bare name, so it is passed as a value and
    // the procedure cannot change the caller's x.
    case EK::Paren: return Eval(f, *e.A);
    case EK::Member: {
      Value obj = Eval(f, *e.A);
      std::vector<Value> none;
      return InvokeMember(obj, e.Name, e.UName, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, &f);
    }
    case EK::WithObj:
      if (!f.With) {
        // Code running in a nested frame may have no With of its own, so the nearest enclosing
        // frame that has one supplies the object.
        for (Frame* p = f.Parent; p; p = p->Parent)
          if (p->With) return p->With->Obj;
        Raise(505);
      }
      return f.With->Obj;
    case EK::Me: return Value::Object(f.Me->shared_from_this());
    case EK::New: {
      Binding& b = f.UI->B[static_cast<size_t>(e.Gid)];
      // The class name is resolved at the first New and kept in the unit's binding, so later ones
      // skip the lookup. A name that is still unbound can therefore be found by a later attempt.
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
      // Is compares identity, not content: two instances with equal fields give False.
      return Value::Bool(a.Obj() == b.Obj());
    }
    default: break;
  }
  Raise(51);
}

// ---- assignment -----------------------------------------------------------------------------------------

void Interp::Assign(Frame& f, const Expr& t, const Value& v, bool isSet) {
  if (t.Kind == EK::Ident) {
    // The cell is asked for without creating one, so that a class member or a host object's
    // property of that name gets its chance before a new variable is made.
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
          // Set offers the object as a reference first and falls back to a plain property put if
          // that is refused. If both fail, the second result is the one reported.
          HRESULT hr = b.Disp->Invoke(b.Id, DISPATCH_PROPERTYPUTREF, vargs, &result, &info, nullptr);
          if (Failed(hr)) hr = b.Disp->Invoke(b.Id, DISPATCH_PROPERTYPUT, vargs, &result, &info, nullptr);
          if (Failed(hr)) RaiseFromResult(hr, info, t.Name);
        } else {
          DispInvoke(*b.Disp, b.Id, DISPATCH_PROPERTYPUT, one, t.Name);
        }
        return;
      }
      // A name bound to something other than a variable, such as a procedure or a built-in, cannot
      // be assigned. Only an unbound name goes on to become a variable.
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
  // The value was evaluated by the caller, so in a(i) = F() the function runs before the index is
  // read and a change it makes to i counts.
  if (t.Kind == EK::Call) {
    const Expr& a = *t.A;
    if (FDirectElements && a.Kind == EK::Ident) {
      Value* c = a.Slot >= 0 && f.L[a.Slot].Cell ? f.L[a.Slot].Cell : Cell(f, a, false);
      size_t offset;
      // Passing false for read selects the order of errors for a write. When this declines,
      // nothing has been evaluated and the arguments are evaluated below.
      if (c && c->IsArray() && DirectOffset(f, t.Args, c->ArrayRef(), false, offset)) {
        c->MutableArray().Data[offset] = v;
        return;
      }
    }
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
        // A property put takes the new value as the last argument, after the indexes.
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

void Interp::Caught(Frame& f, const Stmt& s, VbsError& e) {
  // A negative line means no position yet. The innermost statement sets it first, and the
  // enclosing statements the error passes on its way out leave it alone.
  if (e.Line < 0) {
    e.Line = s.Line;
    e.Column = s.Col;
  }
  // The bare throw passes on the exception being handled, with the position just stored in it, so
  // this may be called only from inside a catch block.
  if (!f.Resume) throw;
  Err.Number = e.Number;
  Err.Description = e.Description;
  Err.Source = e.Source.empty() ? String(u"VBScript runtime error") : e.Source;
  Err.HelpFile.clear();
  Err.HelpContext = 0;
}

void Interp::Caught(Frame& f, const Stmt& s, const std::exception& ex) {
  // Out of memory, or a failure inside the runtime: an error like any other.
  const bool memory = dynamic_cast<const std::bad_alloc*>(&ex) != nullptr;
  // The failure is turned into a VbsError. If it is thrown on, outer bodies catch it as a script
  // error that already has its position.
  VbsError e;
  e.Number = memory ? 7 : 51;
  e.Description = memory ? ErrorText(7) : ErrorText(51) + u": " + FromUtf8(ex.what());
  e.Line = s.Line;
  e.Column = s.Col;
  if (!f.Resume) throw e;
  Err.Number = e.Number;
  Err.Description = e.Description;
  Err.Source = u"VBScript runtime error";
}

// x = expression: a variable of the procedure takes the value straight.
[[gnu::always_inline]] inline void Interp::ExecAssign(Frame& f, const Stmt& s) {
  // A true answer means the whole statement is done. False means none of its parts has been
  // evaluated, so the ordinary assignment can start from the beginning.
  if (s.AppendSelf && AppendInPlace(f, s)) return;
  const Expr& t = *s.Target;
  if (s.Value1->Kind == EK::Ident && t.Kind == EK::Ident && t.Slot >= 0)
    if (const Value* p = Peek(f, *s.Value1))
      if (Value* c = f.L[t.Slot].Cell) {
        // x = y of two variables of the procedure: reading y runs nothing, it goes straight into x.
        c->Set(*p);
        return;
      }
  // The expression is finished before the target's cell is fetched below, so no pointer to the
  // cell is held while script code runs.
  Value v = Fetch(f, *s.Value1);
  if (v.IsObject()) v = DefaultValue(v);
  if (t.Kind == EK::Ident && t.Slot >= 0)
    if (Value* c = f.L[t.Slot].Cell) {
      c->Set(std::move(v));
      return;
    }
  Assign(f, t, v, false);
}

// The statements of a body in turn; an error stops the body unless On Error Resume Next is on.
// Inline where a call or an If runs a body, the most frequent ways in.
[[gnu::always_inline]] inline TExit Interp::RunBody(Frame& f, const Body& body) {
  for (const auto& sp : body) {
    // The flag is read before each statement, so a request to stop takes effect at the next one.
    // Relaxed order is enough, as no other data is read on the strength of the flag.
    if (FInterrupt.load(std::memory_order_relaxed)) throw VbsInterrupt{};
    try {
      // Assignments skip Exec and its switch. For the rest, an exit code other than exNone ends
      // the body at once and goes to the enclosing loop or call, which relies on exNone being
      // zero.
      if (sp->Kind == SK::Assign)
        ExecAssign(f, *sp);
      else if (const TExit x = Exec(f, *sp))
        return x;
    } catch (VbsError& e) {
      // Caught either throws on or returns, and on return the loop takes the next statement. An
      // error that leaves a called procedure arrives here at the calling statement, so Resume in
      // the caller continues after the call.
      Caught(f, *sp, e);
    } catch (const std::exception& ex) {
      Caught(f, *sp, ex);
    }
  }
  return exNone;
}

TExit Interp::ExecBody(Frame& f, const Body& body) { return RunBody(f, body); }

// A call through the argument list: any count (a wrong one fails once every argument is
// evaluated), arguments left out.
[[gnu::noinline]] Value Interp::CallGeneral(Frame& f, const ProcRef& p, ClassInst* me, const std::vector<ExprP>& args) {
  // temps belongs to this function so that argument values kept in it last until CallProc has
  // returned, since ptrs holds only pointers.
  std::vector<Value> temps;
  std::vector<Value*> ptrs = BindArgs(f, args, temps, p.Decl);
  return CallProc(p, me, ptrs);
}

Value Interp::CallWith(Frame& f, const ProcRef& p, ClassInst* me, const std::vector<ExprP>& args) {
  const ProcDecl& d = *p.Decl;
  // The direct way needs exactly as many arguments as parameters; any other count goes to
  // CallGeneral before anything has been evaluated.
  if (!FDirectCalls || args.size() != d.Params.size()) return CallGeneral(f, p, me, args);
  Frame callee(*this, p, me);
  bool missing = false;  // an argument left out, or one that may hold the mark of one
  for (size_t i = 0; i < args.size(); ++i) {
    // Parameter i is the callee's slot i. The missing-argument check below reads through Cell, so
    // Cell must point at Own from the frame's construction until a by-reference argument replaces
    // it.
    TLocal& l = callee.L[i];
    const Expr* a = args[i].get();
    if (!a) {
      l.Own = Value::ErrorValue(kParamNotFound);
      missing = true;
      continue;
    }
    // A bare variable name is bound to the caller's cell, so what the callee assigns is seen by
    // the caller at once. Expressions and ByVal parameters get a value of their own in Own.
    if (!d.Params[i].ByVal && a->Kind == EK::Ident)
      if (Value* c = a->Slot >= 0 && f.L[a->Slot].Cell ? f.L[a->Slot].Cell : Cell(f, *a, true)) {
        l.Cell = c;
        missing = true;
        continue;
      }
    l.Own = Fetch(f, *a);
    if (l.Own.Type() == vtError) missing = true;
  }
  StackCheck();
  // The check waits until every argument is evaluated: F(, G()) runs G and then raises 450. It
  // also catches a variable that already holds the mark, as when a procedure passes on its own
  // omitted parameter.
  if (missing)
    for (size_t i = 0; i < args.size(); ++i) {
      const Value& a = *callee.L[i].Cell;
      if (a.Type() == vtError && a.RawInt() == kParamNotFound) Raise(450, d.Name);
    }
  // The exit code is dropped on purpose: an exit out of the procedure ends this body and must not
  // end a loop in the caller.
  RunBody(callee, d.Stmts);
  // The result is moved out, as the frame is about to be destroyed. A procedure with no result
  // slot yields an Empty value.
  return d.ResultSlot >= 0 ? std::move(callee.L[d.ResultSlot].Own) : Value();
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
      // No slot or field was assigned ahead, so the name is looked up while running. Inside a
      // procedure a Dim makes a missing local, whereas ReDim and Erase only search and may end at
      // a global.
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
            // Under Option Explicit only Dim may bring a new global into being; otherwise ReDim
            // creates it too.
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
      // A plain Dim has nothing left to do once the cell exists. One that meets an array already
      // there leaves it alone, so running Dim a(5) again in a loop does not clear the elements.
      if (!d.IsArray || c->IsArray()) continue;
      std::vector<int32_t> upper;
      for (const auto& b : d.Bounds) upper.push_back(EvalValue(f, *b).ToLong());
      auto a = std::make_shared<Array>();
      a->Redim(upper, false);
      // Dim a(5) makes a fixed array, which ReDim refuses with 10. Dim a() has no bounds and stays
      // open to ReDim.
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
      // Erase keeps the size of a fixed array and empties its elements. A dynamic one loses its
      // dimensions as well, so a(0) then raises 9 until the next ReDim.
      if (a.Fixed) {
        for (Value& v : a.Data) v = Value();
      } else {
        a.Upper.clear();
        a.Data.clear();
      }
    }
  }
}

// s = s & a & b ...: the parts are appended to the variable's own text; false where the general
// assignment must run.
bool Interp::AppendInPlace(Frame& f, const Stmt& s) {
  Value* c = Cell(f, *s.Target, false);
  if (c && c->IsString()) {
    // The right operands of the chain, in the order they are evaluated.
    const Expr* chain[32];
    size_t n = 0;
    // The chain leans left: s & a & b is ((s & a) & b), so walking down the left side collects b
    // and then a. The loop below goes backwards to evaluate a before b.
    for (const Expr* e = s.Value1.get(); e->Kind == EK::Binary && e->Op == opConcat && n < 32; e = e->A.get())
      chain[n++] = e->B.get();
    // A chain that fills the buffer may be longer than what was collected, so it is left to the
    // general assignment, with nothing evaluated yet.
    if (n < 32) {
      String add;
      for (size_t k = n; k-- > 0;) {
        Value rhs = EvalValue(f, *chain[k]);
        // Null adds no text, as with the & operator. For s = "x", the statement s = s & "b" & Null
        // & "c" builds "bc" here and leaves "xbc".
        if (!rhs.IsNull()) add += rhs.IsString() ? rhs.StrRef() : rhs.ToStr();
      }
      // The parts may have run script that gave the variable another value, so its cell and type
      // are checked again before the text is changed.
      c = Cell(f, *s.Target, false);
      if (c && c->IsString()) {
        String* str = c->MutableStr();
        if (str->size() + add.size() > Limits().MaxStringLength) Raise(14);
        str->append(add);
        return true;
      }
      // The variable no longer holds a string, but the parts have already run and must not run
      // twice. The join is finished here with the variable's present value.
      Value v = OpConcat(c ? *c : Value(), Value::Str(std::move(add)));
      Assign(f, *s.Target, v, false);
      return true;
    }
  }
  return false;
}

TExit Interp::Exec(Frame& f, const Stmt& s) {
  switch (s.Kind) {
    case SK::If:
      // Branches are tried in order, and one without conditions is the Else. An error in a
      // condition leaves the whole If, so with Resume on the statement after it runs next.
      for (const Branch& b : s.Branches) {
        if (!b.Conds.empty()) {
          const Expr& c = *b.Conds[0];
          const Value *x = nullptr, *y = nullptr;
          // The same shortcut as in Test, repeated here to save the call for the most common
          // conditions.
          if (c.Kind == EK::Binary && IsCompare(c.Op) && (x = Peek(f, *c.A)) && (y = Peek(f, *c.B)) &&
              x->IsIntegral() && y->IsIntegral()) {
            if (!CompareInts(c.Op, x->RawInt(), y->RawInt())) continue;
          } else if (!Test(f, c)) {
            continue;
          }
        }
        return RunBody(f, b.Stmts);
      }
      return exNone;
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
          // A variable without an object cannot be called as a statement.
          Raise(13, t.A->Name);
        }
      }
      // The stack is checked where the call is made (CallWith, EvalCallOther).
      EvalCall(f, t);
      return exNone;
    }
    case SK::Assign: {
      ExecAssign(f, s);
      return exNone;
    }
    default: return ExecOther(f, s);
  }
}

TExit Interp::ExecOther(Frame& f, const Stmt& s) {
  switch (s.Kind) {
    case SK::Set: {
      // Eval is used so that the object itself arrives, not its default value; anything else
      // raises 424.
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
          // The unit's binding is updated along with the global entry. Later lookups then find the
          // cell directly, and the Const mark is what makes Assign raise 501.
          Binding& b = f.UI->B[static_cast<size_t>(d.Gid)];
          b.Kind = bkVar;
          b.Cell = g.Cell.get();
          b.Const = true;
        }
      }
      return exNone;
    case SK::Select: {
      // The tested value is computed once. Case expressions are evaluated in order only until one
      // is equal, so those after the match never run.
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
      // Start, end and step are evaluated once, before the first pass; changing variables used in
      // them inside the body does not alter the loop's limits.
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
          // The variable was stored before this test, so For i = 1 To 3 leaves i at 4. A step of 0
          // counts as upward, and a loop that starts within its end is then never finished by
          // counting.
          if (st >= 0 ? i > end : i < end) break;
          const TExit x = ExecBody(f, s.Stmts);
          if (x == exFor) break;
          if (x) return x;
          cell = s.Target->Slot >= 0 && f.L[s.Target->Slot].Cell ? f.L[s.Target->Slot].Cell : Cell(f, *s.Target, true);
          // The counter is read back from the variable, so an assignment in the body moves the
          // loop: setting i to 10 in a loop to 5 ends it after that pass.
          i = cell->IsIntegral() ? cell->RawInt() : cell->ToLong();
          i += st;
          // The sum is made in 64 bits so that passing the Long range is noticed: a loop to
          // 2147483647 raises 6 after its last pass and does not wrap around.
          if (i > INT32_MAX || i < INT32_MIN) Raise(6);
        }
        return exNone;
      }
      // A string start becomes a Double, since OpAdd would join two strings where the loop must
      // add.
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
        // Only the end test works in doubles. The counter itself advances through OpAdd, which
        // decides the type it has on the next pass.
        i = OpAdd(*cell, step);
      }
      return exNone;
    }
    case SK::ForEach: {
      Value coll = Eval(f, *s.Value1);
      TExit out = exNone;
      ForEach(f, coll, [&](const Value& item) {
        // An object item is assigned as with Set, so the loop variable holds the object and not
        // its default value.
        Assign(f, *s.Target, item, item.IsObject());
        const TExit x = ExecBody(f, s.Stmts);
        // Returning false ends the enumeration. Exit For leaves `out` at exNone, while other exits
        // are kept in it for the enclosing body.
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
        // The loop ends when the test equals Until: While stops on false, Until on true. Without a
        // condition only an exit, an error or an interrupt ends it.
        if (s.Value1 && s.PreTest && Test(f, *s.Value1) == s.Until) break;
        const TExit x = ExecBody(f, s.Stmts);
        if (x == exDo) break;
        if (x) return x;
        // An empty body never reaches the check in RunBody, so the loop has to look at the flag
        // itself or it could not be stopped.
        if (FInterrupt.load(std::memory_order_relaxed)) throw VbsInterrupt{};
        if (s.Value1 && !s.PreTest && Test(f, *s.Value1) == s.Until) break;
      }
      return exNone;
    case SK::While:
      for (;;) {
        if (!Test(f, *s.Value1)) break;
        const TExit x = ExecBody(f, s.Stmts);
        if (x) return x;
        if (FInterrupt.load(std::memory_order_relaxed)) throw VbsInterrupt{};
      }
      return exNone;
    case SK::With: {
      // The object is evaluated while f.With is still the outer block, so a leading dot in it
      // refers to that block.
      TWith with{Eval(f, *s.Value1), f.With};
      f.With = &with;
      // The block lives on this C++ stack frame, so f.With must be restored however the body ends.
      // The destructor does it for errors too; otherwise Resume would go on with a pointer to a
      // dead block.
      struct TPop {
        Frame& F;
        ~TPop() { F.With = F.With->Outer; }
      } pop{f};
      return ExecBody(f, s.Stmts);
    }
    // The code travels up through the enclosing bodies until a loop of that kind takes it or the
    // procedure's call drops it.
    case SK::Exit: return s.Exit;
    case SK::OnErrorResume:
      // The setting belongs to this frame and is read when an error is caught. Turning it on or
      // off also clears the last error.
      f.Resume = true;
      Err = TErrState();
      return exNone;
    case SK::OnErrorGoto0:
      f.Resume = false;
      Err = TErrState();
      return exNone;
    case SK::Nop: return exNone;
    default: break;
  }
  return exNone;
}

}  // namespace ql::vbs
