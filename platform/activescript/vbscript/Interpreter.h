// The VBScript interpreter: runs compiled units against the globals of one engine, binds names
// to the host's named items, and exposes script procedures and class instances as IDispatch.
// Thread-safety: one thread runs an interpreter; Interrupt may be called from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <unordered_map>

#include "platform/activescript/vbscript/Ast.h"

namespace ql::vbs {

class Interp;
struct UnitInst;
class ClassInst;

struct ProcRef {
  const ProcDecl* Decl = nullptr;
  UnitInst* UI = nullptr;
};

enum TBind : uint8_t { bkNone, bkVar, bkProc, bkClass, bkItem, bkGMember, bkBuiltin };

struct Binding {
  TBind Kind = bkNone;
  Value* Cell = nullptr;
  bool Const = false;
  ProcRef Proc;
  const ClassDecl* Class = nullptr;
  UnitInst* ClassUI = nullptr;
  std::shared_ptr<IDispatch> Disp;
  DISPID Id = DISPID_UNKNOWN;
  int32_t Builtin = -1;
};

struct UnitInst {
  UnitPtr U;
  std::vector<Binding> B;  // by Expr::Gid
};

// The end of a script after an interrupt: nothing in the script catches it.
struct VbsInterrupt {};

// One local of a running procedure: where it lives (its own value, a caller's variable passed by
// reference, or null for an implicit local not made yet) and its own value.
struct TLocal {
  Value* Cell = nullptr;
  Value Own;
};

// The locals of the running procedures, in blocks that never move (a caller's variable passed by
// reference is a pointer into it); procedures take and give back their locals in call order.
class TLocalStack {
 public:
  // n locals, each Empty with its own value as its cell; mark is what Pop needs back.
  TLocal* Push(size_t n, size_t& mark) {
    // Every call takes its locals here: the common case, room in the top block, stays inline.
    if (n <= static_cast<size_t>(FEnd - FFree)) {
      mark = FTop;
      TLocal* l = FFree;
      FFree += n;
      return l;
    }
    return PushBlock(n, mark);
  }
  // Empties the locals (first to last) and gives them back.
  void Pop(TLocal* locals, size_t n, size_t mark) {
    // An object's Class_Terminate may run while a value goes, with frames of its own above these.
    for (size_t i = 0; i < n; ++i) {
      locals[i].Own.Clear();
      locals[i].Cell = &locals[i].Own;
    }
    if (mark == FTop)
      FFree = locals;
    else
      PopBlock(mark);
  }

 private:
  TLocal* PushBlock(size_t n, size_t& mark);
  void PopBlock(size_t mark);
  struct TBlock {
    std::unique_ptr<TLocal[]> Data;
    size_t Size = 0, Used = 0;  // Used is kept while the block is below the top
  };
  std::vector<TBlock> FBlocks;
  size_t FTop = 0;
  TLocal* FFree = nullptr;  // the top block's first free local
  TLocal* FEnd = nullptr;
};

// A With block's object, and the block around it.
struct TWith {
  Value Obj;
  TWith* Outer = nullptr;
};

struct Frame {
  Interp& E;
  UnitInst* UI;
  const ProcDecl* Proc = nullptr;
  TLocal* L = nullptr;  // Proc's locals, by slot
  ClassInst* Me = nullptr;
  Frame* Parent = nullptr;  // the scope Execute and Eval run in
  bool Resume = false;
  TWith* With = nullptr;  // the innermost With block's object
  // Names that Execute made in a procedure whose text has no slot for them.
  using TDynMap = std::unordered_map<String, std::unique_ptr<Value>>;
  struct TDynDelete {
    void operator()(TDynMap* m) const;  // out of line: rare, and kept off every call's path
  };
  std::unique_ptr<TDynMap, TDynDelete> Dyn;
  Frame(Interp& e, UnitInst* ui) : E(e), UI(ui) {}
  // The procedure's own frame: takes its locals, declared ones with their cells, implicit ones not
  // made yet.
  Frame(Interp& e, const ProcRef& p, ClassInst* me);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  size_t FMark = 0, FCount = 0;
};

using TBuiltinFn = Value (*)(Frame& f, std::vector<Value>& args);
struct TBuiltin {
  const char16_t* Name;
  int8_t MinArgs, MaxArgs;  // MaxArgs -1: any number
  TBuiltinFn Fn;
  bool IsConst = false;  // a named constant: Fn answers its value
};
// The runtime's functions and constants by upper-cased name; -1 when none.
int32_t FindBuiltin(const String& uname);
const TBuiltin& BuiltinAt(int32_t index);

using TObjectCreator = std::function<std::shared_ptr<IDispatch>(const String& className)>;
using TMessageBoxHook = std::function<int(const String& text, const String& caption, int style)>;
using TInputBoxHook = std::function<bool(const String& prompt, const String& title, String& value)>;

// What the engine asks of its host.
struct IHostBridge {
  virtual ~IHostBridge() = default;
  // A named item's dispatch; null when the host has none.
  virtual std::shared_ptr<IDispatch> ItemDispatch(const String& name) = 0;
  // Item names whose members are global names, in the order they were added; and visible items.
  virtual const std::vector<std::pair<String, uint32_t>>& Items() = 0;
};

// Array elements whose indexes run nothing (literals, variables that hold no object, operators on
// them; at most four) are read and written without building the general path's argument list;
// off, every index goes through that path. An interpreter reads it when it is made.
//
// A call of a script procedure by name with as many arguments as it has parameters evaluates them
// straight into the callee's locals; off, every call builds the general path's argument list
// first.
struct TInterpOptions {
  bool DirectElements = true;
  bool DirectCalls = true;
};
TInterpOptions& InterpOptions();

struct TErrState {
  int32_t Number = 0;
  String Description, Source, HelpFile;
  int32_t HelpContext = 0;
};

class Interp : public std::enable_shared_from_this<Interp> {
 public:
  explicit Interp(IHostBridge* host);
  ~Interp();

  // Loads a unit's declarations as globals and runs its global code.
  void RunGlobal(const UnitPtr& unit);
  // Evaluates an expression unit at global scope.
  Value EvalGlobal(const UnitPtr& unit);
  // Declares without running (syntax checks keep nothing).
  void Interrupt() { FInterrupt.store(true); }
  bool Interrupted() const { return FInterrupt.load(std::memory_order_relaxed); }
  void ClearInterrupt() { FInterrupt.store(false); }

  // Host calls into global procedures; args may be references written back.
  bool HasGlobal(const String& uname) const;
  Value CallGlobal(const String& uname, const std::vector<Variant>& args);
  std::shared_ptr<IDispatch> CodeObject();

  // Used by the statements, expressions and built-ins.
  Value Eval(Frame& f, const Expr& e);
  Value EvalValue(Frame& f, const Expr& e);  // an object becomes its default value
  TExit ExecBody(Frame& f, const Body& body);
  Value CallProc(const ProcRef& p, ClassInst* me, std::vector<Value*>& args);
  Value DefaultValue(const Value& v);
  Value InvokeMember(const Value& obj, const String& name, const String& uname, uint16_t flags,
                     std::vector<Value>& args, const Frame* from);
  void PutMember(const Value& obj, const String& name, const String& uname, std::vector<Value>& args, const Value& v,
                 bool isSet, const Frame* from);
  Value CallObjectDefault(const Value& obj, std::vector<Value>& args);
  Value NewClass(const ClassDecl* c, UnitInst* ui);
  Value GetRef(const String& name);
  void ExecuteText(Frame& f, const String& text, bool global);
  Value EvalText(Frame& f, const String& text);
  void StackCheck() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (FStackBase && FStackBase - here > static_cast<ptrdiff_t>(FStackQuota)) RaiseStack();
  }
  String TypeName(const Value& v);
  void ForEach(Frame& f, const Value& coll, const std::function<bool(const Value&)>& body);

  TErrState Err;
  std::mt19937 Rng{12345};
  float LastRnd = 0;
  uint32_t RndSeed = 0x50000;
  TObjectCreator ObjectCreator;
  TMessageBoxHook MessageBox;
  TInputBoxHook InputBox;
  std::shared_ptr<IDispatch> ErrObject;
  IHostBridge* Host;

 private:
  friend class ClassInst;
  void Declare(UnitInst& ui);
  Binding& Resolve(Frame& f, const Expr& e) {
    Binding& b = f.UI->B[static_cast<size_t>(e.Gid)];
    if (b.Kind == bkNone) ResolveName(e.UName, b);
    return b;
  }
  bool ResolveName(const String& uname, Binding& b);
  Value* Cell(Frame& f, const Expr& e, bool create);
  Value EvalCall(Frame& f, const Expr& e);
  Value EvalCallOther(Frame& f, const Expr& e);
  Value EvalIdent(Frame& f, const Expr& e);
  Value EvalBinary(Frame& f, const Expr& e);
  Value Fetch(Frame& f, const Expr& e);
  Value EvalOperands(Frame& f, const Expr& e, const Value* left);
  Value EvalOther(Frame& f, const Expr& e);
  bool Test(Frame& f, const Expr& e);  // a condition: Null counts as False
  TExit ExecOther(Frame& f, const Stmt& s);
  bool AppendInPlace(Frame& f, const Stmt& s);
  TExit RunBody(Frame& f, const Body& body);
  void ExecAssign(Frame& f, const Stmt& s);
  void Caught(Frame& f, const Stmt& s, VbsError& e);
  void Caught(Frame& f, const Stmt& s, const std::exception& ex);
  [[noreturn]] static void RaiseStack();
  void Assign(Frame& f, const Expr& target, const Value& v, bool isSet);
  TExit Exec(Frame& f, const Stmt& s);
  void DimItems(Frame& f, const Stmt& s);
  std::vector<Value*> BindArgs(Frame& f, const std::vector<ExprP>& args, std::vector<Value>& temps, const ProcDecl* p);
  // Calls a procedure with the arguments as written: each lands in the callee's own local, or
  // passes the caller's variable by reference.
  Value CallWith(Frame& f, const ProcRef& p, ClassInst* me, const std::vector<ExprP>& args);
  Value CallGeneral(Frame& f, const ProcRef& p, ClassInst* me, const std::vector<ExprP>& args);
  Value RunProc(Frame& callee);
  Value* MakeLocal(Frame& scope, const String& uname);
  Value IndexArray(const Value& arr, std::vector<Value>& idx);
  Value* ElementCell(Value& arr, std::vector<Value>& idx);
  bool DirectOffset(Frame& f, const std::vector<ExprP>& args, const Array& arr, bool read, size_t& offset);
  size_t DirectOffsetOf(Frame& f, const std::vector<ExprP>& args, const Array& arr, bool read);
  Value* FindLocal(Frame& f, const String& uname);
  UnitInst* AddUnit(const UnitPtr& unit);

  struct GlobalEntry {
    TBind Kind = bkVar;
    std::unique_ptr<Value> Cell;
    bool Const = false;
    ProcRef Proc;
    const ClassDecl* Class = nullptr;
    UnitInst* UI = nullptr;
  };
  std::unordered_map<String, GlobalEntry> FGlobals;
  std::vector<std::unique_ptr<UnitInst>> FUnits;
  std::atomic<bool> FInterrupt{false};
  bool FExplicit = false;
  const bool FDirectElements = InterpOptions().DirectElements;
  const bool FDirectCalls = InterpOptions().DirectCalls;
  char* FStackBase = nullptr;
  size_t FStackQuota = 0;
  int FDepth = 0;
  TLocalStack FLocals;
  friend struct TopLevel;
  friend struct Frame;

 public:
  int Depth() const { return FDepth; }
  // Marks the outermost entry: the stack base for the stack check.
  struct Entry {
    Interp& E;
    explicit Entry(Interp& e);
    ~Entry();
  };
};

inline Frame::Frame(Interp& e, const ProcRef& p, ClassInst* me) : E(e), UI(p.UI), Proc(p.Decl), Me(me) {
  FCount = Proc->Locals.size();
  L = E.FLocals.Push(FCount, FMark);
  for (size_t i = static_cast<size_t>(Proc->Declared); i < FCount; ++i) L[i].Cell = nullptr;
}

inline Frame::~Frame() {
  if (Dyn) Dyn.reset();
  if (L) E.FLocals.Pop(L, FCount, FMark);
}

// A script class instance, also seen by the host as IDispatch.
class ClassInst final : public IDispatch, public std::enable_shared_from_this<ClassInst> {
 public:
  ClassInst(std::weak_ptr<Interp> e, const ClassDecl* c, UnitInst* ui, UnitPtr keep);
  ~ClassInst() override;
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override;
  HRESULT Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result, TExcepInfo* info,
                 unsigned* argErr) override;

  std::weak_ptr<Interp> E;
  const ClassDecl* C;
  UnitInst* UI;
  UnitPtr Keep;
  std::vector<Value> Fields;
  bool Terminated = false;
};

// Converts a run-time error to the automation failure a host sees.
HRESULT ErrorToResult(const VbsError& e, TExcepInfo* info);

}  // namespace ql::vbs
