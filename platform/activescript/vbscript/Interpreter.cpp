// The VBScript interpreter: statements, expressions, name binding, procedures and classes.
#include "platform/activescript/vbscript/Interpreter.h"

#include <pthread.h>

#include <cmath>
#include <new>

#include "platform/com/AutoObject.h"

namespace ql::vbs {

namespace {

constexpr HRESULT kParamNotFound = DISP_E_PARAMNOTFOUND;

[[noreturn]] void RaiseFromResult(HRESULT hr, const TExcepInfo& info, const String& name) {
  if (hr == DISP_E_EXCEPTION) {
    VbsError e;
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
  VbsError e;
  e.Number = hr;
  e.Description = SysErrorMessageForResult(hr);
  throw e;
}

// The stack left below here: how deep the caller already is varies by thread and by build.
size_t StackLeftBelow(const char* here) {
  pthread_attr_t attr;
  size_t size = 0;
  void* low = nullptr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  if (!size || here <= static_cast<const char*>(low)) return size_t{1} << 20;
  return static_cast<size_t>(here - static_cast<const char*>(low));
}

// A procedure reached through GetRef: calling its default member calls the procedure.
class TProcRefDispatch final : public IDispatch {
 public:
  TProcRefDispatch(std::weak_ptr<Interp> e, ProcRef p) : FE(std::move(e)), FP(p) {}
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    ids.assign(names.size(), DISPID_UNKNOWN);
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, uint16_t, const std::vector<Variant>& args, Variant* result, TExcepInfo* info,
                 unsigned*) override {
    std::shared_ptr<Interp> e = FE.lock();
    if (!e) return RPC_E_DISCONNECTED;
    if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
    try {
      Interp::Entry entry(*e);
      std::vector<Value> temps;
      temps.reserve(args.size());
      std::vector<Value*> ptrs;
      for (const Variant& a : args) {
        temps.push_back(Value::FromVariant(a));
        ptrs.push_back(&temps.back());
      }
      Value r = e->CallProc(FP, nullptr, ptrs);
      for (size_t i = 0; i < args.size(); ++i)
        if (args[i].IsByRef()) args[i].SetRefValue(temps[i].ToVariant());
      if (result) *result = r.ToVariant();
      return S_OK;
    } catch (const VbsError& err) {
      return ErrorToResult(err, info);
    }
  }

 private:
  std::weak_ptr<Interp> FE;
  ProcRef FP;
};

}  // namespace

HRESULT ErrorToResult(const VbsError& e, TExcepInfo* info) {
  if (info) {
    info->wCode = 0;
    info->scode = e.Number;
    info->Description = e.Description;
    info->Source = e.Source.empty() ? String(u"VBScript runtime error") : e.Source;
  }
  return DISP_E_EXCEPTION;
}

// ---- set-up -------------------------------------------------------------------------------------------

Interp::Interp(IHostBridge* host) : Host(host) {}

Interp::~Interp() {
  // Class instances still held by the globals end here; their Terminate must not run any more.
  for (auto& [name, g] : FGlobals)
    if (g.Cell) *g.Cell = Value();
}

Interp::Entry::Entry(Interp& e) : E(e) {
  if (E.FDepth++ == 0) {
    // The frame, not a local: a sanitizer may move locals to a stack of its own.
    char* here = static_cast<char*>(__builtin_frame_address(0));
    E.FStackBase = here;
    const size_t left = StackLeftBelow(here);
    const size_t margin = size_t{256} << 10;
    E.FStackQuota = left > 2 * margin ? left - margin : left / 2;
  }
}

Interp::Entry::~Entry() { --E.FDepth; }

void Interp::StackCheck() {
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  if (FStackBase && FStackBase - here > static_cast<ptrdiff_t>(FStackQuota)) Raise(28);
}

UnitInst* Interp::AddUnit(const UnitPtr& unit) {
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
    if (!g.Cell) g.Cell = std::make_unique<Value>();
    g.Kind = bkVar;
  }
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
  if (unit->OptionExplicit) FExplicit = true;
  Declare(*ui);
  Frame f(*this, ui);
  ExecBody(f, unit->Stmts);
}

Value Interp::EvalGlobal(const UnitPtr& unit) {
  Entry entry(*this);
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
  temps.reserve(args.size());
  std::vector<Value*> ptrs;
  for (const Variant& a : args) {
    temps.push_back(Value::FromVariant(a));
    ptrs.push_back(&temps.back());
  }
  Value r = CallProc(it->second.Proc, nullptr, ptrs);
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].IsByRef()) args[i].SetRefValue(temps[i].ToVariant());
  return r;
}

// ---- names --------------------------------------------------------------------------------------------

bool Interp::ResolveName(const String& uname, Binding& b) {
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
      if (Succeeded(d->GetIDsOfNames({uname}, ids)) && !ids.empty() && ids[0] != DISPID_UNKNOWN) {
        b.Kind = bkGMember;
        b.Disp = d;
        b.Id = ids[0];
        return true;
      }
    }
  }
  return false;
}

Binding& Interp::Resolve(Frame& f, const Expr& e) {
  Binding& b = f.UI->B[static_cast<size_t>(e.Gid)];
  if (b.Kind == bkNone) ResolveName(e.UName, b);
  return b;
}

Value* Interp::FindLocal(Frame& f, const String& uname) {
  for (Frame* p = &f; p; p = p->Parent) {
    if (p->Proc) {
      auto it = p->Proc->LocalIndex.find(uname);
      if (it != p->Proc->LocalIndex.end()) return p->Cells[static_cast<size_t>(it->second)];
    }
    auto d = p->Dyn.find(uname);
    if (d != p->Dyn.end()) return d->second.get();
    if (p->Me) {
      auto m = p->Me->C->MemberIndex.find(uname);
      if (m != p->Me->C->MemberIndex.end() && p->Me->C->Members[static_cast<size_t>(m->second)].Field >= 0)
        return &p->Me->Fields[static_cast<size_t>(p->Me->C->Members[static_cast<size_t>(m->second)].Field)];
    }
  }
  return nullptr;
}

namespace {
// Marks a name of the procedure's text that is no local of it.
Value gNotLocal;
// The frame whose scope new names land in: the procedure, or the global level.
Frame* ScopeFrame(Frame& f) {
  Frame* p = &f;
  while (p->Parent && !p->Proc) p = p->Parent;
  return p;
}
}  // namespace

Value* Interp::Cell(Frame& f, const Expr& e, bool create) {
  if (e.Slot >= 0) return f.Cells[static_cast<size_t>(e.Slot)];
  if (e.Member >= 0 && f.Me) {
    const ClassMember& m = f.Me->C->Members[static_cast<size_t>(e.Member)];
    if (m.Field >= 0) return &f.Me->Fields[static_cast<size_t>(m.Field)];
    return nullptr;
  }
  if (f.Parent) {
    if (Value* v = FindLocal(f, e.UName)) return v;
  } else if (!f.Dyn.empty()) {
    const size_t g = static_cast<size_t>(e.Gid);
    if (f.DynCache.size() <= g) f.DynCache.resize(f.UI->B.size(), nullptr);
    Value*& cached = f.DynCache[g];
    if (!cached) {
      auto d = f.Dyn.find(e.UName);
      cached = d != f.Dyn.end() ? d->second.get() : &gNotLocal;
    }
    if (cached != &gNotLocal) return cached;
  }
  Binding& b = Resolve(f, e);
  if (b.Kind == bkVar) return b.Cell;
  if (b.Kind != bkNone || !create) return nullptr;
  if (FExplicit) Raise(500, e.Name);
  Frame* scope = ScopeFrame(f);
  if (scope->Proc) {
    auto& slot = scope->Dyn[e.UName];
    if (!slot) slot = std::make_unique<Value>();
    scope->DynCache.clear();
    return slot.get();
  }
  GlobalEntry& g = FGlobals[e.UName];
  if (!g.Cell) g.Cell = std::make_unique<Value>();
  g.Kind = bkVar;
  b.Kind = bkVar;
  b.Cell = g.Cell.get();
  return b.Cell;
}

// ---- values of objects ------------------------------------------------------------------------------

namespace {

std::vector<Variant> ToVariants(const std::vector<Value>& args) {
  std::vector<Variant> out;
  out.reserve(args.size());
  for (const Value& a : args) {
    if (a.Type() == vtError && a.RawInt() == kParamNotFound)
      out.push_back(Variant::Error(kParamNotFound));
    else
      out.push_back(a.ToVariant());
  }
  return out;
}

Value DispInvoke(IDispatch& d, DISPID id, uint16_t flags, const std::vector<Value>& args, const String& name) {
  std::vector<Variant> vargs = ToVariants(args);
  Variant result;
  TExcepInfo info;
  HRESULT hr;
  try {
    hr = d.Invoke(id, flags, vargs, &result, &info, nullptr);
  } catch (const std::bad_alloc&) {
    Raise(7);
  } catch (const std::exception& ex) {
    VbsError e;
    e.Number = 440;
    e.Description = FromUtf8(ex.what());
    throw e;
  }
  if (Failed(hr)) RaiseFromResult(hr, info, name);
  return Value::FromVariant(result);
}

DISPID DispId(IDispatch& d, const String& name) {
  std::vector<DISPID> ids;
  if (Failed(d.GetIDsOfNames({name}, ids)) || ids.empty() || ids[0] == DISPID_UNKNOWN) Raise(438, name);
  return ids[0];
}

ClassInst* AsClass(const Value& v) { return v.IsObject() ? dynamic_cast<ClassInst*>(v.Obj().get()) : nullptr; }

}  // namespace

Value Interp::DefaultValue(const Value& v) {
  if (!v.IsObject()) return v;
  const std::shared_ptr<IDispatch>& d = v.Obj();
  if (!d) Raise(91);
  std::vector<Value> none;
  if (ClassInst* c = AsClass(v)) {
    if (c->C->DefaultMember < 0) Raise(438);
    Value r = InvokeMember(v, c->C->Members[static_cast<size_t>(c->C->DefaultMember)].Name,
                           UpperName(c->C->Members[static_cast<size_t>(c->C->DefaultMember)].Name),
                           DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, nullptr);
    return r.IsObject() ? DefaultValue(r) : r;
  }
  Value r = DispInvoke(*d, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, String());
  if (r.IsObject()) Raise(438);
  return r;
}

Value Interp::CallObjectDefault(const Value& obj, std::vector<Value>& args) {
  const std::shared_ptr<IDispatch>& d = obj.Obj();
  if (!d) Raise(91);
  if (ClassInst* c = AsClass(obj)) {
    if (c->C->DefaultMember < 0) Raise(438);
    const ClassMember& m = c->C->Members[static_cast<size_t>(c->C->DefaultMember)];
    return InvokeMember(obj, m.Name, UpperName(m.Name), DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, nullptr);
  }
  return DispInvoke(*d, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, String());
}

Value Interp::InvokeMember(const Value& obj, const String& name, const String& uname, uint16_t flags,
                           std::vector<Value>& args, const Frame* from) {
  if (!obj.IsObject()) Raise(424, name);
  const std::shared_ptr<IDispatch>& d = obj.Obj();
  if (!d) Raise(91);
  if (ClassInst* c = AsClass(obj)) {
    auto it = c->C->MemberIndex.find(uname);
    if (it == c->C->MemberIndex.end()) Raise(438, name);
    const ClassMember& m = c->C->Members[static_cast<size_t>(it->second)];
    if (!m.Public && !(from && from->Me == c)) Raise(438, name);
    if (m.Field >= 0) {
      Value& fv = c->Fields[static_cast<size_t>(m.Field)];
      if (args.empty()) return fv;
      if (fv.IsArray()) return IndexArray(fv, args);
      if (fv.IsObject()) return CallObjectDefault(fv, args);
      Raise(13, name);
    }
    const ProcDecl* p = m.Get ? m.Get : m.Method;
    if (!p) Raise(438, name);
    std::vector<Value*> ptrs;
    for (Value& a : args) ptrs.push_back(&a);
    std::shared_ptr<IDispatch> hold = d;
    return CallProc(ProcRef{p, c->UI}, c, ptrs);
  }
  return DispInvoke(*d, DispId(*d, name), flags, args, name);
}

void Interp::PutMember(const Value& obj, const String& name, const String& uname, std::vector<Value>& args,
                       const Value& v, bool isSet, const Frame* from) {
  if (!obj.IsObject()) Raise(424, name);
  const std::shared_ptr<IDispatch>& d = obj.Obj();
  if (!d) Raise(91);
  if (ClassInst* c = AsClass(obj)) {
    std::shared_ptr<IDispatch> hold = d;
    const ClassMember* m = nullptr;
    if (name.empty()) {
      if (c->C->DefaultMember < 0) Raise(438);
      m = &c->C->Members[static_cast<size_t>(c->C->DefaultMember)];
    } else {
      auto it = c->C->MemberIndex.find(uname);
      if (it == c->C->MemberIndex.end()) Raise(438, name);
      m = &c->C->Members[static_cast<size_t>(it->second)];
    }
    if (!m->Public && !(from && from->Me == c)) Raise(438, name);
    if (m->Field >= 0) {
      Value& fv = c->Fields[static_cast<size_t>(m->Field)];
      if (args.empty()) {
        fv = v;
      } else if (fv.IsArray()) {
        *ElementCell(fv, args) = v;
      } else if (fv.IsObject()) {
        PutMember(fv, String(), String(), args, v, isSet, from);
      } else {
        Raise(13, name);
      }
      return;
    }
    const ProcDecl* p = isSet ? m->SetP : m->Let;
    if (!p) p = isSet ? nullptr : m->SetP && v.IsObject() ? m->SetP : nullptr;
    if (!p) Raise(isSet ? 438 : 438, name);
    std::vector<Value> all = args;
    all.push_back(v);
    std::vector<Value*> ptrs;
    for (Value& a : all) ptrs.push_back(&a);
    CallProc(ProcRef{p, c->UI}, c, ptrs);
    return;
  }
  const DISPID id = name.empty() ? DISPID_VALUE : DispId(*d, name);
  std::vector<Value> all = args;
  all.push_back(v);
  if (isSet) {
    std::vector<Variant> vargs = ToVariants(all);
    Variant result;
    TExcepInfo info;
    HRESULT hr = d->Invoke(id, DISPATCH_PROPERTYPUTREF, vargs, &result, &info, nullptr);
    if (hr == DISP_E_MEMBERNOTFOUND) hr = d->Invoke(id, DISPATCH_PROPERTYPUT, vargs, &result, &info, nullptr);
    if (Failed(hr)) RaiseFromResult(hr, info, name);
    return;
  }
  DispInvoke(*d, id, DISPATCH_PROPERTYPUT, all, name);
}

// ---- arrays ---------------------------------------------------------------------------------------------

Value Interp::IndexArray(const Value& arr, std::vector<Value>& idx) {
  const Array& a = arr.ArrayRef();
  int32_t buf[16];
  if (idx.size() > 16 || idx.size() != a.Upper.size()) Raise(9);
  for (size_t i = 0; i < idx.size(); ++i) buf[i] = DefaultValue(idx[i]).ToLong();
  return a.Data[a.Offset(buf, idx.size())];
}

Value* Interp::ElementCell(Value& arr, std::vector<Value>& idx) {
  int32_t buf[16];
  if (idx.size() > 16) Raise(9);
  for (size_t i = 0; i < idx.size(); ++i) buf[i] = DefaultValue(idx[i]).ToLong();
  Array& a = arr.MutableArray();
  return &a.Data[a.Offset(buf, idx.size())];
}

// ---- procedures --------------------------------------------------------------------------------------

Value Interp::CallProc(const ProcRef& p, ClassInst* me, std::vector<Value*>& args) {
  StackCheck();
  const ProcDecl& d = *p.Decl;
  if (args.size() != d.Params.size()) Raise(450, d.Name);
  Frame f(*this, p.UI);
  f.Proc = &d;
  f.Me = me;
  const size_t n = d.Locals.size();
  f.Own.resize(n);
  f.Cells.resize(n);
  for (size_t i = 0; i < n; ++i) f.Cells[i] = &f.Own[i];
  for (size_t i = 0; i < d.Params.size(); ++i) {
    Value* a = args[i];
    if (a->Type() == vtError && a->RawInt() == kParamNotFound) Raise(450, d.Name);
    if (d.Params[i].ByVal)
      f.Own[i] = *a;
    else
      f.Cells[i] = a;
  }
  ExecBody(f, d.Stmts);
  return d.ResultSlot >= 0 ? std::move(f.Own[static_cast<size_t>(d.ResultSlot)]) : Value();
}

std::vector<Value*> Interp::BindArgs(Frame& f, const std::vector<ExprP>& args, std::vector<Value>& temps,
                                     const ProcDecl* p) {
  // The values of arguments that are no variables passed by reference; room for all of them is
  // made before the first, so that their addresses stay put.
  auto room = [&] {
    if (temps.capacity() < args.size()) temps.reserve(args.size());
  };
  std::vector<Value*> out;
  out.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const Expr* a = args[i].get();
    if (!a) {
      room();
      temps.push_back(Value::ErrorValue(kParamNotFound));
      out.push_back(&temps.back());
      continue;
    }
    const bool byRef = p && i < p->Params.size() && !p->Params[i].ByVal;
    if (byRef && a->Kind == EK::Ident) {
      if (Value* c = Cell(f, *a, true)) {
        out.push_back(c);
        continue;
      }
    }
    Value v = Eval(f, *a);
    room();
    temps.push_back(std::move(v));
    out.push_back(&temps.back());
  }
  return out;
}

Value Interp::NewClass(const ClassDecl* c, UnitInst* ui) {
  auto inst = std::make_shared<ClassInst>(weak_from_this(), c, ui, ui->U);
  inst->Fields.resize(c->Fields.size());
  Frame f(*this, ui);
  for (size_t i = 0; i < c->Fields.size(); ++i) {
    const DimItem& d = c->Fields[i];
    if (!d.IsArray) continue;
    auto a = std::make_shared<Array>();
    std::vector<int32_t> upper;
    for (const auto& b : d.Bounds) upper.push_back(EvalValue(f, *b).ToLong());
    a->Redim(upper, false);
    a->Fixed = !upper.empty();
    inst->Fields[i] = Value::FromArray(std::move(a));
  }
  Value v = Value::Object(inst);
  if (c->Initialize) {
    std::vector<Value*> none;
    CallProc(ProcRef{c->Initialize, ui}, inst.get(), none);
  }
  return v;
}

Value Interp::GetRef(const String& name) {
  auto it = FGlobals.find(UpperName(name));
  if (it == FGlobals.end() || it->second.Kind != bkProc) Raise(5);
  return Value::Object(std::make_shared<TProcRefDispatch>(weak_from_this(), it->second.Proc));
}

ClassInst::ClassInst(std::weak_ptr<Interp> e, const ClassDecl* c, UnitInst* ui, UnitPtr keep)
    : E(std::move(e)), C(c), UI(ui), Keep(std::move(keep)) {}

ClassInst::~ClassInst() {
  if (!C->Terminate || Terminated) return;
  Terminated = true;
  std::shared_ptr<Interp> e = E.lock();
  if (!e) return;
  try {
    Interp::Entry entry(*e);
    std::vector<Value*> none;
    e->CallProc(ProcRef{C->Terminate, UI}, this, none);
  } catch (...) {
    // An error inside Class_Terminate is lost, as it has no caller to reach.
  }
}

HRESULT ClassInst::GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) {
  ids.assign(names.size(), DISPID_UNKNOWN);
  if (names.empty()) return DISP_E_UNKNOWNNAME;
  auto it = C->MemberIndex.find(UpperName(names[0]));
  if (it == C->MemberIndex.end() || !C->Members[static_cast<size_t>(it->second)].Public) return DISP_E_UNKNOWNNAME;
  ids[0] = it->second + 1;
  return names.size() == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT ClassInst::Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result,
                          TExcepInfo* info, unsigned*) {
  std::shared_ptr<Interp> e = E.lock();
  if (!e) return RPC_E_DISCONNECTED;
  int32_t idx = id == DISPID_VALUE ? C->DefaultMember : id - 1;
  if (idx < 0 || static_cast<size_t>(idx) >= C->Members.size()) return DISP_E_MEMBERNOTFOUND;
  const ClassMember& m = C->Members[static_cast<size_t>(idx)];
  try {
    Interp::Entry entry(*e);
    Value self = Value::Object(shared_from_this());
    std::vector<Value> vals;
    for (const Variant& a : args) vals.push_back(Value::FromVariant(a));
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (vals.empty()) return DISP_E_BADPARAMCOUNT;
      Value v = vals.back();
      vals.pop_back();
      e->PutMember(self, m.Name, UpperName(m.Name), vals, v, (flags & DISPATCH_PROPERTYPUTREF) != 0, nullptr);
      return S_OK;
    }
    Value r = e->InvokeMember(self, m.Name, UpperName(m.Name), flags, vals, nullptr);
    if (result) *result = r.ToVariant();
    return S_OK;
  } catch (const VbsError& err) {
    return ErrorToResult(err, info);
  }
}

String Interp::TypeName(const Value& v) {
  switch (v.Type()) {
    case vtEmpty: return u"Empty";
    case vtNull: return u"Null";
    case vtInteger: return u"Integer";
    case vtLong: return u"Long";
    case vtSingle: return u"Single";
    case vtDouble: return u"Double";
    case vtCurrency: return u"Currency";
    case vtDate: return u"Date";
    case vtString: return u"String";
    case vtBoolean: return u"Boolean";
    case vtByte: return u"Byte";
    case vtError: return u"Error";
    case vtArray: return u"Variant()";
    case vtObject: {
      if (!v.Obj()) return u"Nothing";
      if (ClassInst* c = AsClass(v)) return c->C->Name;
      if (v.Obj() == ErrObject) return u"ErrObject";
      return u"Object";
    }
    default: return u"Unknown";
  }
}

void Interp::ForEach(Frame&, const Value& coll, const std::function<bool(const Value&)>& body) {
  if (coll.IsArray()) {
    const std::shared_ptr<Array> snapshot = coll.ArrayPtr();
    for (size_t i = 0; i < snapshot->Data.size(); ++i)
      if (!body(snapshot->Data[i])) return;
    return;
  }
  if (!coll.IsObject()) Raise(451);
  const std::shared_ptr<IDispatch> d = coll.Obj();
  if (!d) Raise(91);
  if (AsClass(coll)) Raise(451);
  Variant result;
  TExcepInfo info;
  std::vector<Variant> none;
  HRESULT hr = d->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, &result, &info, nullptr);
  if (Failed(hr)) {
    if (hr == DISP_E_EXCEPTION) RaiseFromResult(hr, info, String());
    Raise(451);
  }
  if (result.IsArray()) {
    const Value arr = Value::FromVariant(result);
    for (const Value& item : arr.ArrayRef().Data)
      if (!body(item)) return;
    return;
  }
  std::shared_ptr<IDispatch> enumDisp = (result.VarType() & varTypeMask) == varDispatch ? result.AsDispatch() : nullptr;
  std::shared_ptr<IEnumVARIANT> en = std::dynamic_pointer_cast<IEnumVARIANT>(enumDisp);
  if (!en) Raise(451);
  for (Variant item; en->Next(item);)
    if (!body(Value::FromVariant(item))) return;
}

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
      std::vector<Value> temps;
      std::vector<Value*> ptrs = BindArgs(f, e.Args, temps, f.Proc);
      return CallProc(ProcRef{f.Proc, f.UI}, f.Me, ptrs);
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
      std::vector<Value> temps;
      std::vector<Value*> ptrs = BindArgs(f, e.Args, temps, p);
      return CallProc(ProcRef{p, f.Me->UI}, f.Me, ptrs);
    }
    Binding& b = Resolve(f, t);
    switch (b.Kind) {
      case bkProc: {
        std::vector<Value> temps;
        std::vector<Value*> ptrs = BindArgs(f, e.Args, temps, b.Proc.Decl);
        return CallProc(b.Proc, nullptr, ptrs);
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
          std::vector<Value> temps;
          std::vector<Value*> ptrs = BindArgs(f, e.Args, temps, p);
          return CallProc(ProcRef{p, c->UI}, c, ptrs);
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
      if (e.Slot >= 0) return *f.Cells[static_cast<size_t>(e.Slot)];
      // A name a procedure made by assigning to it, found before: what Cell answers, without the
      // search that found it.
      if (!f.Parent && !(e.Member >= 0 && f.Me) && static_cast<size_t>(e.Gid) < f.DynCache.size())
        if (const Value* c = f.DynCache[static_cast<size_t>(e.Gid)]; c && c != &gNotLocal) return *c;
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
    } else if (t.Slot < 0 && t.Member < 0) {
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
      c = f.Cells[static_cast<size_t>(d.Slot)];
    } else if (d.Member >= 0 && f.Me) {
      const ClassMember& m = f.Me->C->Members[static_cast<size_t>(d.Member)];
      if (m.Field >= 0) c = &f.Me->Fields[static_cast<size_t>(m.Field)];
    }
    if (!c) {
      Frame* scope = ScopeFrame(f);
      if (scope->Proc) {
        if (s.Kind == SK::Dim && !FindLocal(*scope, d.UName)) {
          auto& slot = scope->Dyn[d.UName];
          if (!slot) slot = std::make_unique<Value>();
          scope->DynCache.clear();
          c = slot.get();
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
          *f.Cells[static_cast<size_t>(d.Slot)] = v;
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

// ---- Execute and Eval ----------------------------------------------------------------------------------

void Interp::ExecuteText(Frame& f, const String& text, bool global) {
  UnitPtr unit;
  try {
    unit = Compile(text, false);
  } catch (VbsError& e) {
    e.Line = -1;
    e.Column = -1;
    e.Compile = false;
    throw;
  }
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
        if (!FindLocal(*scope, uname)) {
          scope->Dyn[uname] = std::make_unique<Value>();
          scope->DynCache.clear();
        }
      } else {
        GlobalEntry& g = FGlobals[uname];
        if (!g.Cell) g.Cell = std::make_unique<Value>();
        g.Kind = bkVar;
      }
    }
  }
  Frame ef(*this, ui);
  if (!global) {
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
  ef.Parent = &f;
  ef.Me = f.Me;
  return Eval(ef, *unit->Expr);
}

}  // namespace ql::vbs
