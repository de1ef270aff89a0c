// The VBScript interpreter: set-up, the locals of procedures, name binding, Execute and Eval.
#include "platform/activescript/vbscript/Interpreter.h"

#include <pthread.h>

#include "platform/activescript/vbscript/Interpreter.Internal.h"
#include "platform/com/ComTypes.h"
#include "platform/rtl/Environment.h"

namespace ql::vbs {

using namespace detail;

namespace {

// The stack left below here: how deep the caller already is varies by thread and by build.
size_t StackLeftBelow(const char* here) {
  pthread_attr_t attr;
  size_t size = 0;
  void* low = nullptr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  // If the query fails, or the address lies at or below the reported low end, 1 MiB is assumed;
  // without this test the subtraction below could wrap to a huge size_t.
  if (!size || here <= static_cast<const char*>(low)) return size_t{1} << 20;
  return static_cast<size_t>(here - static_cast<const char*>(low));
}

}  // namespace

namespace detail {

[[noreturn]] void RaiseFromResult(HRESULT hr, const TExcepInfo& info, const String& name) {
  if (hr == DISP_E_EXCEPTION) {
    VbsError e;
    // The first non-zero number wins: wCode, then scode, then the HRESULT itself. With wCode 0 and
    // scode 13 the script sees error 13.
    e.Number = info.wCode ? info.wCode : (info.scode ? info.scode : static_cast<int32_t>(hr));
    e.Description = info.Description;
    e.Source = info.Source;
    if (e.Description.empty()) e.Description = ErrorText(e.Number);
    throw e;
  }
  if (hr == DISP_E_UNKNOWNNAME || hr == DISP_E_MEMBERNOTFOUND) Raise(438, name);
  if (hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_PARAMNOTOPTIONAL) Raise(450, name);
  if (hr == DISP_E_TYPEMISMATCH) Raise(13, name);
  if (hr == DISP_E_BADINDEX) Raise(9);
  if (hr == RPC_E_DISCONNECTED) Raise(462);
  // A result not matched above keeps its raw HRESULT as the error number, with the system's text
  // for it.
  VbsError e;
  e.Number = hr;
  e.Description = SysErrorMessageForResult(hr);
  throw e;
}

// Frames of Execute and Eval have a Parent but no Proc, so the climb ends at the enclosing
// procedure's frame, or at the outermost frame for global code. An Execute nested in another
// Execute inside a procedure thus still makes its variables in that procedure.
Frame* ScopeFrame(Frame& f) {
  Frame* p = &f;
  while (p->Parent && !p->Proc) p = p->Parent;
  return p;
}

}  // namespace detail

HRESULT ErrorToResult(const VbsError& e, TExcepInfo* info) {
  if (info) {
    // With wCode zero, RaiseFromResult falls through to scode, so a non-zero error number survives
    // the trip out through a host and back.
    info->wCode = 0;
    info->scode = e.Number;
    info->Description = e.Description;
    info->Source = e.Source.empty() ? String(u"VBScript runtime error") : e.Source;
  }
  return DISP_E_EXCEPTION;
}

// ---- set-up -------------------------------------------------------------------------------------------

TInterpOptions& InterpOptions() {
  // Chosen once per process. Each interpreter copies the options into const members when it is
  // made, so a change through the returned reference reaches only interpreters made later.
  static const bool direct = !PlainPathChosen("QL_VBS_PLAIN");
  static TInterpOptions options{direct, direct};
  return options;
}

Interp::Interp(IHostBridge* host) : Host(host) {}

Interp::~Interp() {
  // Class instances still held by the globals end here; their Terminate must not run any more.
  for (auto& [name, g] : FGlobals)
    if (g.Cell) *g.Cell = Value();
}

Interp::Entry::Entry(Interp& e) : E(e) {
  // Only the outermost entry measures the stack. When the host calls back into a running script,
  // the nested entry keeps the first base, so StackCheck counts the whole depth, host frames
  // included.
  if (E.FDepth++ == 0) {
    // The frame, not a local: a sanitizer may move locals to a stack of its own.
    char* here = static_cast<char*>(__builtin_frame_address(0));
    E.FStackBase = here;
    const size_t left = StackLeftBelow(here);
    const size_t margin = size_t{256} << 10;
    // The margin is room for what runs between two stack checks. With 8 MiB left the quota is 7936
    // KiB; with 512 KiB or less, taking off the full margin would leave too little or wrap below
    // zero, so half is used: 300 KiB gives 150.
    E.FStackQuota = left > 2 * margin ? left - margin : left / 2;
  }
}

Interp::Entry::~Entry() { --E.FDepth; }

void Interp::RaiseStack() { Raise(28); }

// ---- locals ------------------------------------------------------------------------------------------

TLocal* TLocalStack::PushBlock(size_t n, size_t& mark) {
  constexpr size_t kBlockLocals = 1024;
  // The mark is the old top block's index. Pop compares it with the current top to tell whether
  // this push changed blocks.
  mark = FTop;
  // Records how full the block is before leaving it, for PopBlock to restore. With 1000 of 1024
  // locals taken, a call needing 40 stores 1000 here and starts a new block.
  if (!FBlocks.empty()) FBlocks[FTop].Used = static_cast<size_t>(FFree - FBlocks[FTop].Data.get());
  // The blocks above the top are all free: the next one serves if it is large enough.
  const size_t next = FBlocks.empty() ? 0 : FTop + 1;
  // A free block that is too small is replaced, not skipped, so the block in use stays directly
  // above the previous one. No frame points into it, and growing the vector moves only the owning
  // pointers, not the locals.
  if (next == FBlocks.size() || FBlocks[next].Size < n) {
    TBlock b;
    b.Size = std::max(n, kBlockLocals);
    b.Data = std::make_unique<TLocal[]>(b.Size);
    // Push hands out locals without initialising them, so free ones must already be Empty with
    // Cell at their own value. Pop puts them back into the same state.
    for (size_t i = 0; i < b.Size; ++i) b.Data[i].Cell = &b.Data[i].Own;
    if (next == FBlocks.size())
      FBlocks.push_back(std::move(b));
    else
      FBlocks[next] = std::move(b);
  }
  FTop = next;
  TBlock& b = FBlocks[FTop];
  FFree = b.Data.get() + n;
  FEnd = b.Data.get() + b.Size;
  return b.Data.get();
}

void TLocalStack::PopBlock(size_t mark) {
  // The block being left is kept for the next deep call. Marks must come back in reverse order of
  // the pushes, or Used would describe the wrong position.
  FTop = mark;
  TBlock& b = FBlocks[FTop];
  FFree = b.Data.get() + b.Used;
  FEnd = b.Data.get() + b.Size;
}

void Frame::TDynDelete::operator()(TDynMap* m) const { delete m; }

UnitInst* Interp::AddUnit(const UnitPtr& unit) {
  // Allocated on the heap because ProcRef and GlobalEntry hold plain pointers to it, which must
  // stay valid while FUnits grows.
  auto ui = std::make_unique<UnitInst>();
  ui->U = unit;
  ui->B.resize(unit->Names.size());
  FUnits.push_back(std::move(ui));
  return FUnits.back().get();
}

void Interp::Declare(UnitInst& ui) {
  const Unit& u = *ui.U;
  for (const auto& [uname, name] : u.GlobalDims) {
    GlobalEntry& g = FGlobals[uname];
    // An existing cell is kept, so a repeated Dim preserves the value, and Binding::Cell pointers
    // cached by other units stay good.
    if (!g.Cell) g.Cell = std::make_unique<Value>();
    g.Kind = bkVar;
  }
  // Procedures are entered after variables and classes after both, so for a name declared twice in
  // one unit the later kind stands.
  for (const auto& p : u.Procs) {
    GlobalEntry& g = FGlobals[p->UName];
    g.Kind = bkProc;
    g.Proc = ProcRef{p.get(), &ui};
  }
  for (const auto& c : u.Classes) {
    GlobalEntry& g = FGlobals[c->UName];
    g.Kind = bkClass;
    g.Class = c.get();
    g.UI = &ui;
  }
}

void Interp::RunGlobal(const UnitPtr& unit) {
  Entry entry(*this);
  UnitInst* ui = AddUnit(unit);
  // The flag belongs to the interpreter, not the unit: Cell also applies it to code run later from
  // other units.
  if (unit->OptionExplicit) FExplicit = true;
  // Declaring before running lets global code call procedures written further down in the text.
  Declare(*ui);
  Frame f(*this, ui);
  ExecBody(f, unit->Stmts);
}

Value Interp::EvalGlobal(const UnitPtr& unit) {
  Entry entry(*this);
  // An expression declares nothing that could outlive the call, so its bindings can live on the
  // stack and go with it.
  UnitInst ui;
  ui.U = unit;
  ui.B.resize(unit->Names.size());
  Frame f(*this, &ui);
  return Eval(f, *unit->Expr);
}

bool Interp::HasGlobal(const String& uname) const {
  auto it = FGlobals.find(uname);
  return it != FGlobals.end() && it->second.Kind == bkProc;
}

Value Interp::CallGlobal(const String& uname, const std::vector<Variant>& args) {
  auto it = FGlobals.find(uname);
  if (it == FGlobals.end()) Raise(35, uname);
  Entry entry(*this);
  if (it->second.Kind != bkProc) return *it->second.Cell;
  std::vector<Value> temps;
  // Needed for correctness: ptrs holds addresses into temps, and a reallocation during the loop
  // would leave them dangling.
  temps.reserve(args.size());
  std::vector<Value*> ptrs;
  for (const Variant& a : args) {
    temps.push_back(Value::FromVariant(a));
    ptrs.push_back(&temps.back());
  }
  Value r = CallProc(it->second.Proc, nullptr, ptrs);
  // Reached only when the call returns normally; if the procedure throws, the host's references
  // keep their old values.
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].IsByRef()) args[i].SetRefValue(temps[i].ToVariant());
  return r;
}

// ---- names --------------------------------------------------------------------------------------------

bool Interp::ResolveName(const String& uname, Binding& b) {
  // The order decides what hides what: script globals, then visible host items, then built-ins,
  // then members of the items with flag 8. A script function named Len therefore replaces the
  // built-in.
  auto it = FGlobals.find(uname);
  if (it != FGlobals.end()) {
    GlobalEntry& g = it->second;
    b.Kind = g.Kind;
    if (g.Kind == bkVar) {
      b.Cell = g.Cell.get();
      b.Const = g.Const;
    } else if (g.Kind == bkProc) {
      b.Proc = g.Proc;
    } else if (g.Kind == bkClass) {
      b.Class = g.Class;
      b.ClassUI = g.UI;
    }
    return true;
  }
  if (Host) {
    for (const auto& [name, flags] : Host->Items()) {
      if ((flags & 8) == 0 && UpperName(name) == uname) {
        b.Kind = bkItem;
        b.Disp = Host->ItemDispatch(name);
        return true;
      }
    }
  }
  const int32_t bi = FindBuiltin(uname);
  if (bi >= 0) {
    b.Kind = bkBuiltin;
    b.Builtin = bi;
    return true;
  }
  if (Host) {
    for (const auto& [name, flags] : Host->Items()) {
      if ((flags & 8) == 0) continue;
      std::shared_ptr<IDispatch> d = Host->ItemDispatch(name);
      if (!d) continue;
      std::vector<DISPID> ids;
      // A successful call may still answer DISPID_UNKNOWN for the name, which counts as not found.
      if (Succeeded(d->GetIDsOfNames({uname}, ids)) && !ids.empty() && ids[0] != DISPID_UNKNOWN) {
        b.Kind = bkGMember;
        b.Disp = d;
        b.Id = ids[0];
        return true;
      }
    }
  }
  // Kind stays bkNone, so Resolve looks again at the next use and can find a global declared in
  // the meantime.
  return false;
}

Value* Interp::FindLocal(Frame& f, const String& uname) {
  for (Frame* p = &f; p; p = p->Parent) {
    if (p->Proc) {
      auto it = p->Proc->LocalIndex.find(uname);
      // A slot with a null cell is an implicit local not made yet. It counts as absent and the
      // search goes on.
      if (it != p->Proc->LocalIndex.end())
        if (Value* c = p->L[it->second].Cell) return c;
    }
    if (p->Dyn) {
      auto d = p->Dyn->find(uname);
      if (d != p->Dyn->end()) return d->second.get();
    }
    if (p->Me) {
      auto m = p->Me->C->MemberIndex.find(uname);
      if (m != p->Me->C->MemberIndex.end() && p->Me->C->Members[static_cast<size_t>(m->second)].Field >= 0)
        return &p->Me->Fields[static_cast<size_t>(p->Me->C->Members[static_cast<size_t>(m->second)].Field)];
    }
  }
  return nullptr;
}

// The scope must have a Proc. A name that has a slot in the procedure's text uses that slot, so
// executed text and the procedure share one variable; other names go to Dyn, whose values sit on
// the heap and keep their address when the map rehashes.
Value* Interp::MakeLocal(Frame& scope, const String& uname) {
  auto it = scope.Proc->LocalIndex.find(uname);
  if (it != scope.Proc->LocalIndex.end()) {
    TLocal& l = scope.L[it->second];
    if (!l.Cell) l.Cell = &l.Own;
    return l.Cell;
  }
  if (!scope.Dyn) scope.Dyn.reset(new Frame::TDynMap());
  auto& slot = (*scope.Dyn)[uname];
  if (!slot) slot = std::make_unique<Value>();
  return slot.get();
}

// Returns null when the name is not a variable, or does not exist and create is false. In a
// procedure without a Dim for x, assigning x reaches a global x if there is one; otherwise it
// makes the local, and later uses take the slot at once.
Value* Interp::Cell(Frame& f, const Expr& e, bool create) {
  TLocal* implicit = nullptr;
  if (e.Slot >= 0) {
    TLocal& l = f.L[e.Slot];
    if (l.Cell) return l.Cell;
    implicit = &l;  // not made yet: the name may be a global's
  } else if (e.Member >= 0 && f.Me) {
    const ClassMember& m = f.Me->C->Members[static_cast<size_t>(e.Member)];
    if (m.Field >= 0) return &f.Me->Fields[static_cast<size_t>(m.Field)];
    return nullptr;
  } else if (f.Parent) {
    // Looked up by name at each use, ahead of the cached binding, so a local made between two uses
    // is found.
    if (Value* v = FindLocal(f, e.UName)) return v;
  }
  Binding& b = Resolve(f, e);
  if (b.Kind == bkVar) return b.Cell;
  if (b.Kind != bkNone || !create) return nullptr;
  if (FExplicit) Raise(500, e.Name);
  if (implicit) return implicit->Cell = &implicit->Own;
  Frame* scope = ScopeFrame(f);
  if (scope->Proc) return MakeLocal(*scope, e.UName);
  GlobalEntry& g = FGlobals[e.UName];
  if (!g.Cell) g.Cell = std::make_unique<Value>();
  g.Kind = bkVar;
  // Resolve has already left this binding empty; filling it here spares the next use the lookup.
  b.Kind = bkVar;
  b.Cell = g.Cell.get();
  return b.Cell;
}

// ---- Execute and Eval ----------------------------------------------------------------------------------

void Interp::ExecuteText(Frame& f, const String& text, bool global) {
  UnitPtr unit;
  try {
    unit = Compile(text, false);
  } catch (VbsError& e) {
    // The position refers to the executed text, not to the calling script, so it is wiped;
    // clearing Compile lets the failure pass as a run-time error.
    e.Line = -1;
    e.Column = -1;
    e.Compile = false;
    throw;
  }
  // FGlobals will point into a unit that defines procedures or classes, so it must outlive this
  // call. Other local text gets a temporary instance that is dropped on return.
  const bool keeps = !unit->Procs.empty() || !unit->Classes.empty();
  std::unique_ptr<UnitInst> temp;
  UnitInst* ui;
  if (keeps || global) {
    ui = AddUnit(unit);
  } else {
    temp = std::make_unique<UnitInst>();
    temp->U = unit;
    temp->B.resize(unit->Names.size());
    ui = temp.get();
  }
  if (global) {
    Declare(*ui);
  } else {
    // Procedures and classes become global even from a local Execute; only its Dim names go to the
    // caller's scope.
    for (const auto& p : unit->Procs) {
      GlobalEntry& g = FGlobals[p->UName];
      g.Kind = bkProc;
      g.Proc = ProcRef{p.get(), ui};
    }
    for (const auto& c : unit->Classes) {
      GlobalEntry& g = FGlobals[c->UName];
      g.Kind = bkClass;
      g.Class = c.get();
      g.UI = ui;
    }
    Frame* scope = ScopeFrame(f);
    for (const auto& [uname, name] : unit->GlobalDims) {
      if (scope->Proc) {
        // A Dim of a variable the scope can already see leaves it and its value alone.
        if (!FindLocal(*scope, uname)) MakeLocal(*scope, uname);
      } else {
        GlobalEntry& g = FGlobals[uname];
        if (!g.Cell) g.Cell = std::make_unique<Value>();
        g.Kind = bkVar;
      }
    }
  }
  Frame ef(*this, ui);
  if (!global) {
    // The parent link is what makes the caller's locals visible. Global execution leaves it null
    // and so sees only globals.
    ef.Parent = &f;
    ef.Me = f.Me;
  }
  ef.Resume = false;
  try {
    ExecBody(ef, unit->Stmts);
  } catch (VbsError& e) {
    e.Line = -1;
    e.Column = -1;
    throw;
  }
}

Value Interp::EvalText(Frame& f, const String& text) {
  UnitPtr unit;
  try {
    unit = Compile(text, true);
  } catch (VbsError& e) {
    e.Line = -1;
    e.Column = -1;
    e.Compile = false;
    throw;
  }
  UnitInst ui;
  ui.U = unit;
  ui.B.resize(unit->Names.size());
  Frame ef(*this, &ui);
  // As in ExecuteText, names reach the caller's variables through the parent, which must outlive
  // this frame.
  ef.Parent = &f;
  ef.Me = f.Me;
  return Eval(ef, *unit->Expr);
}

}  // namespace ql::vbs
