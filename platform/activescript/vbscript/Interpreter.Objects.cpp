// The interpreter's objects and procedures: late-bound calls, class instances, arrays, calls of
// script procedures with their locals.
#include <new>
#include <typeinfo>

#include "platform/activescript/ScriptRuntime.h"
#include "platform/activescript/vbscript/Interpreter.Internal.h"
#include "platform/com/AutoObject.h"

namespace ql::vbs {

using namespace detail;

namespace detail {

// Arguments keep their order, and one left out becomes an error variant with the same code, so the
// called object can tell it from an empty value.
std::vector<Variant> ToVariants(const std::vector<Value>& args) {
  std::vector<Variant> out;
  out.reserve(args.size());
  for (const Value& a : args) {
    // Only this one error code marks an argument left out; an error value with another code goes
    // through ToVariant like the rest.
    if (a.Type() == vtError && a.RawInt() == kParamNotFound)
      out.push_back(Variant::Error(kParamNotFound));
    else
      out.push_back(a.ToVariant());
  }
  return out;
}

// A failure comes back as a script error whichever way the object reports it: a failed HRESULT
// goes through RaiseFromResult, a C++ exception is turned into a VbsError here.
Value DispInvoke(IDispatch& d, DISPID id, uint16_t flags, const std::vector<Value>& args, const String& name) {
  std::vector<Variant> vargs = ToVariants(args);
  Variant result;
  TExcepInfo info;
  HRESULT hr;
  // The handler for bad_alloc must stay ahead of the one for std::exception, its base, or running
  // out of memory would be reported as 440 instead of 7.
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

// The pointer is borrowed from the value and owns nothing. Callers that go on to run script must
// hold the object themselves, as InvokeMember and PutMember do.
ClassInst* AsClass(const Value& v) {
  // The class is final: its type is told apart without a search through bases.
  IDispatch* d = v.ObjPtr();
  // The null test comes first because typeid of a dereferenced null pointer throws
  // std::bad_typeid.
  return d && typeid(*d) == typeid(ClassInst) ? static_cast<ClassInst*>(d) : nullptr;
}

}  // namespace detail

namespace {

// A procedure reached through GetRef: calling its default member calls the procedure.
class TProcRefDispatch final : public IDispatch {
 public:
  // The interpreter is held weakly, so a reference stored in one of its own variables makes no
  // ownership cycle.
  TProcRefDispatch(std::weak_ptr<Interp> e, ProcRef p) : FE(std::move(e)), FP(p) {}
  // No name resolves here; the object answers to DISPID_VALUE alone.
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    ids.assign(names.size(), DISPID_UNKNOWN);
    return DISP_E_UNKNOWNNAME;
  }
  // Runs the procedure on copies of the arguments, then writes the copies back into the arguments
  // that came by reference.
  HRESULT Invoke(DISPID id, uint16_t, const std::vector<Variant>& args, Variant* result, TExcepInfo* info,
                 unsigned*) override {
    // The locked pointer keeps the interpreter alive until the call ends, even if the script drops
    // its last other owner.
    std::shared_ptr<Interp> e = FE.lock();
    if (!e) return RPC_E_DISCONNECTED;
    if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
    try {
      Interp::Entry entry(*e);
      std::vector<Value> temps;
      // ptrs takes addresses inside temps, so temps must not reallocate while it is filled;
      // without this reserve the earlier pointers would dangle.
      temps.reserve(args.size());
      std::vector<Value*> ptrs;
      for (const Variant& a : args) {
        temps.push_back(Value::FromVariant(a));
        ptrs.push_back(&temps.back());
      }
      Value r = e->CallProc(FP, nullptr, ptrs);
      // A by-reference parameter wrote straight into its temp, so the new value is copied out from
      // there. If the procedure raises an error this step is skipped and the caller's variables
      // keep their old values.
      for (size_t i = 0; i < args.size(); ++i)
        if (args[i].IsByRef()) args[i].SetRefValue(temps[i].ToVariant());
      if (result) *result = r.ToVariant();
      return S_OK;
    } catch (const VbsError& err) {
      // A script error must not cross the IDispatch boundary as a C++ exception, so it becomes a
      // result code, with info passed along for the details.
      return ErrorToResult(err, info);
    }
  }

 private:
  std::weak_ptr<Interp> FE;
  ProcRef FP;
};

DISPID DispId(IDispatch& d, const String& name) {
  std::vector<DISPID> ids;
  // The emptiness test guards ids[0]. An object may also report success and still leave the id
  // unknown, which counts as a missing member: error 438 with the name.
  if (Failed(d.GetIDsOfNames({name}, ids)) || ids.empty() || ids[0] == DISPID_UNKNOWN) Raise(438, name);
  return ids[0];
}

// A value as a dictionary's key: a text as it is, anything else as its variant.
struct TDirectKey {
  // Storage for the variant that Key.Other points to when the value is no text; the key is usable
  // only while this object lives.
  Variant Other;
  TDictionaryKey Key;
  explicit TDirectKey(const Value& v) {
    if (v.IsString()) {
      Key.Text = v.StrRef();
    } else {
      Other = v.ToVariant();
      Key.Other = &Other;
    }
  }
  // A copy's Key.Other would still point into the object it was copied from.
  TDirectKey(const TDirectKey&) = delete;
};

// The members of the run-time's dictionary that are called without the late-bound call.
enum TDictMember : uint8_t { dmNone, dmItem, dmAdd, dmExists, dmCount };

// Expects the name in upper case. The length picks the single candidate, so one comparison at most
// is made: KEYS has four letters, is compared with ITEM alone and gives dmNone.
TDictMember DictMemberOf(const String& uname) {
  switch (uname.size()) {
    case 3: return uname == u"ADD" ? dmAdd : dmNone;
    case 4: return uname == u"ITEM" ? dmItem : dmNone;
    case 5: return uname == u"COUNT" ? dmCount : dmNone;
    case 6: return uname == u"EXISTS" ? dmExists : dmNone;
    default: return dmNone;
  }
}

// A call of a dictionary's member made directly; false where the late-bound call must be made
// (another object, another member, a missing argument, or an error the member raises).
bool DirectDictionaryCall(IDispatch& d, TDictMember m, const std::vector<Value>& args, Value& out) {
  // The cheap test on the member comes first, so other names never reach the look-up of the
  // dictionary interface.
  if (m == dmNone) return false;
  IDictionaryDirect* dict = DictionaryDirect(&d);
  if (!dict) return false;
  for (const Value& a : args)
    if (a.Type() == vtError) return false;
  switch (m) {
    case dmItem: {
      if (args.size() != 1) return false;
      TDirectKey key(args[0]);
      const Variant* item = dict->DirectItem(key.Key);
      // A key that isn't there is left to the late-bound call, which then decides the outcome.
      if (!item) return false;
      out = Value::FromVariant(*item);
      return true;
    }
    case dmAdd: {
      if (args.size() != 2) return false;
      TDirectKey key(args[0]);
      if (!dict->DirectAdd(key.Key, args[1].ToVariant())) return false;
      out = Value();
      return true;
    }
    case dmExists: {
      if (args.size() != 1) return false;
      TDirectKey key(args[0]);
      bool exists = false;
      if (!dict->DirectExists(key.Key, exists)) return false;
      out = Value::FromVariant(Variant(exists));
      return true;
    }
    case dmCount:
      if (!args.empty()) return false;
      out = Value::FromVariant(Variant(static_cast<int>(dict->DirectCount())));
      return true;
    default: return false;
  }
}

}  // namespace

// Reduces a value to one that is no object. For script instances it repeats: if the default member
// of one instance returns a second whose default member returns 5, the result is 5. Nothing raises
// 91.
Value Interp::DefaultValue(const Value& v) {
  if (!v.IsObject()) return v;
  const std::shared_ptr<IDispatch>& d = v.Obj();
  if (!d) Raise(91);
  std::vector<Value> none;
  if (ClassInst* c = AsClass(v)) {
    // A negative DefaultMember means the class has none; otherwise it is an index into Members.
    if (c->C->DefaultMember < 0) Raise(438);
    Value r = InvokeMember(v, c->C->Members[static_cast<size_t>(c->C->DefaultMember)].Name,
                           UpperName(c->C->Members[static_cast<size_t>(c->C->DefaultMember)].Name),
                           DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, nullptr);
    return r.IsObject() ? DefaultValue(r) : r;
  }
  Value r = DispInvoke(*d, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, String());
  // Other objects get one step only: an object as the answer is an error, not followed further.
  if (r.IsObject()) Raise(438);
  return r;
}

// Serves an object followed by arguments, as in d("a"). Unlike DefaultValue, it hands back an
// object result as it is.
Value Interp::CallObjectDefault(const Value& obj, std::vector<Value>& args) {
  const std::shared_ptr<IDispatch>& d = obj.Obj();
  if (!d) Raise(91);
  if (ClassInst* c = AsClass(obj)) {
    if (c->C->DefaultMember < 0) Raise(438);
    const ClassMember& m = c->C->Members[static_cast<size_t>(c->C->DefaultMember)];
    return InvokeMember(obj, m.Name, UpperName(m.Name), DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, nullptr);
  }
  // The default member of the dictionary is treated as Item, so d("a") and d.Item("a") take the
  // same short way.
  if (Value out; DirectDictionaryCall(*d, dmItem, args, out)) return out;
  return DispInvoke(*d, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, String());
}

// Script instances are resolved through their own member table and ignore flags; only the
// late-bound call at the end uses them. The uname argument must be the upper-case form of name, as
// it is the key of that table.
Value Interp::InvokeMember(const Value& obj, const String& name, const String& uname, uint16_t flags,
                           std::vector<Value>& args, const Frame* from) {
  if (!obj.IsObject()) Raise(424, name);
  const std::shared_ptr<IDispatch>& d = obj.Obj();
  if (!d) Raise(91);
  if (ClassInst* c = AsClass(obj)) {
    auto it = c->C->MemberIndex.find(uname);
    if (it == c->C->MemberIndex.end()) Raise(438, name);
    const ClassMember& m = c->C->Members[static_cast<size_t>(it->second)];
    // Private members are open only to a frame running on this very instance; another instance of
    // the same class is refused too. A null frame means a call from outside. The error is the same
    // as for a member that doesn't exist.
    if (!m.Public && !(from && from->Me == c)) Raise(438, name);
    if (m.Field >= 0) {
      Value& fv = c->Fields[static_cast<size_t>(m.Field)];
      // With no arguments the field itself is returned, even if it holds an array or object. With
      // arguments, obj.F(2) reads element 2 of an array in F or calls the default member of an
      // object in it.
      if (args.empty()) return fv;
      if (fv.IsArray()) return IndexArray(fv, args);
      if (fv.IsObject()) return CallObjectDefault(fv, args);
      Raise(13, name);
    }
    // A property's Get wins over a method. A property that can only be written has neither and
    // ends in 438.
    const ProcDecl* p = m.Get ? m.Get : m.Method;
    if (!p) Raise(438, name);
    std::vector<Value*> ptrs;
    for (Value& a : args) ptrs.push_back(&a);
    // The procedure may clear the very variable that obj refers to; without this extra owner the
    // instance could be destroyed while its own code runs.
    std::shared_ptr<IDispatch> hold = d;
    return CallProc(ProcRef{p, c->UI}, c, ptrs);
  }
  if (Value out; DirectDictionaryCall(*d, DictMemberOf(uname), args, out)) return out;
  return DispInvoke(*d, DispId(*d, name), flags, args, name);
}

// Stores v in a member, with args as the indexes before it. An empty name stands for the default
// member, both for script instances and for late-bound objects.
void Interp::PutMember(const Value& obj, const String& name, const String& uname, std::vector<Value>& args,
                       const Value& v, bool isSet, const Frame* from) {
  if (!obj.IsObject()) Raise(424, name);
  const std::shared_ptr<IDispatch>& d = obj.Obj();
  if (!d) Raise(91);
  if (ClassInst* c = AsClass(obj)) {
    // Taken before any index is converted or procedure called, since either can run script that
    // releases the instance.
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
      // A field without indexes is simply replaced, whether or not the assignment is a Set.
      if (args.empty()) {
        fv = v;
      } else if (fv.IsArray()) {
        *ElementCell(fv, args) = v;
      } else if (fv.IsObject()) {
        // The field holds an object, so obj.F(1) = v becomes an assignment to that object's
        // default member with index 1.
        PutMember(fv, String(), String(), args, v, isSet, from);
      } else {
        Raise(13, name);
      }
      return;
    }
    const ProcDecl* p = isSet ? m->SetP : m->Let;
    // Without a Let, a plain assignment still reaches the Set procedure if the value is an object.
    // A Set assignment has no such way round to the Let.
    if (!p) p = isSet ? nullptr : m->SetP && v.IsObject() ? m->SetP : nullptr;
    if (!p) Raise(isSet ? 438 : 438, name);
    // The new value travels as the last argument: obj.P(1, 2) = 9 calls the procedure with 1, 2,
    // 9, so it must declare three parameters or CallProc raises 450. Pointers are taken only after
    // the push, which may move the elements.
    std::vector<Value> all = args;
    all.push_back(v);
    std::vector<Value*> ptrs;
    for (Value& a : all) ptrs.push_back(&a);
    CallProc(ProcRef{p, c->UI}, c, ptrs);
    return;
  }
  // Covers d("k") = v and d.Item("k") = v, for Set as well as plain assignment. Error values, and
  // a store the dictionary declines, go on to the late-bound call below.
  if ((name.empty() || DictMemberOf(uname) == dmItem) && args.size() == 1 && args[0].Type() != vtError &&
      v.Type() != vtError)
    if (IDictionaryDirect* dict = DictionaryDirect(d.get()))
      if (dict->DirectSetItem(TDirectKey(args[0]).Key, v.ToVariant())) return;
  const DISPID id = name.empty() ? DISPID_VALUE : DispId(*d, name);
  std::vector<Value> all = args;
  all.push_back(v);
  if (isSet) {
    std::vector<Variant> vargs = ToVariants(all);
    Variant result;
    TExcepInfo info;
    HRESULT hr = d->Invoke(id, DISPATCH_PROPERTYPUTREF, vargs, &result, &info, nullptr);
    // An object may offer only a plain property put, so a Set is tried again that way. Invoke is
    // called directly because DispInvoke would already have raised an error for the first result.
    if (hr == DISP_E_MEMBERNOTFOUND) hr = d->Invoke(id, DISPATCH_PROPERTYPUT, vargs, &result, &info, nullptr);
    if (Failed(hr)) RaiseFromResult(hr, info, name);
    return;
  }
  DispInvoke(*d, id, DISPATCH_PROPERTYPUT, all, name);
}

// ---- arrays ---------------------------------------------------------------------------------------------

// The variable may have stopped being an array while its indexes were evaluated or converted (a
// function among them, or an object's default member, assigned it).
Value Interp::IndexArray(const Value& arr, std::vector<Value>& idx) {
  if (!arr.IsArray()) Raise(13);
  int32_t buf[16];
  // Checked before the loop because buf has room for 16 indexes. The count must also match the
  // dimensions: one index on a two-dimensional array raises 9.
  if (idx.size() > 16 || idx.size() != arr.ArrayRef().Upper.size()) Raise(9);
  for (size_t i = 0; i < idx.size(); ++i) buf[i] = DefaultValue(idx[i]).ToLong();
  if (!arr.IsArray()) Raise(13);
  const Array& a = arr.ArrayRef();
  return a.Data[a.Offset(buf, idx.size())];
}

// Gives the address of an element for writing. It should be used at once, as a later change to the
// array can leave it dangling.
Value* Interp::ElementCell(Value& arr, std::vector<Value>& idx) {
  int32_t buf[16];
  if (idx.size() > 16) Raise(9);
  for (size_t i = 0; i < idx.size(); ++i) buf[i] = DefaultValue(idx[i]).ToLong();
  if (!arr.IsArray()) Raise(13);
  // Fetched after the indexes are converted, since that conversion can run script that replaces
  // the array.
  Array& a = arr.MutableArray();
  return &a.Data[a.Offset(buf, idx.size())];
}

// ---- procedures --------------------------------------------------------------------------------------

Value Interp::CallProc(const ProcRef& p, ClassInst* me, std::vector<Value*>& args) {
  StackCheck();
  const ProcDecl& d = *p.Decl;
  // There are no optional parameters: the count must match exactly, and an argument left out,
  // though it fills a place, raises 450 below.
  if (args.size() != d.Params.size()) Raise(450, d.Name);
  Frame f(*this, p, me);
  for (size_t i = 0; i < d.Params.size(); ++i) {
    Value* a = args[i];
    if (a->Type() == vtError && a->RawInt() == kParamNotFound) Raise(450, d.Name);
    // Parameters take the first slots in order. A ByVal one gets its own copy; any other slot
    // points at the caller's value, so whatever args points to must outlive the call.
    if (d.Params[i].ByVal)
      f.L[i].Own = *a;
    else
      f.L[i].Cell = a;
  }
  return RunProc(f);
}

Value Interp::RunProc(Frame& f) {
  ExecBody(f, f.Proc->Stmts);
  // The frame is finished with, so the result can be moved out of its slot. A negative ResultSlot
  // marks a procedure without a result, which gives an empty value.
  return f.Proc->ResultSlot >= 0 ? std::move(f.L[f.Proc->ResultSlot].Own) : Value();
}

// Returns one pointer per argument, to a script variable or into temps. The caller must keep temps
// alive and unchanged until the call is over, and should pass it in empty, since room is made for
// args.size() values in all.
std::vector<Value*> Interp::BindArgs(Frame& f, const std::vector<ExprP>& args, std::vector<Value>& temps,
                                     const ProcDecl* p) {
  // The values of arguments that are no variables passed by reference; room for all of them is
  // made before the first, so that their addresses stay put.
  auto room = [&] {
    // Done only when a temporary is needed, so a call that passes nothing but variables by
    // reference allocates none.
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
    // Without a known procedure, or past its last parameter, arguments are evaluated into
    // temporaries; CallProc reports the wrong count later.
    const bool byRef = p && i < p->Params.size() && !p->Params[i].ByVal;
    if (byRef && a->Kind == EK::Ident) {
      // Where Cell gives no variable, the name is evaluated like any other expression.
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

// The order matters: array fields get their storage first, so Class_Initialize already finds them
// dimensioned.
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
    // An array field declared with bounds is fixed; one declared with empty brackets is not.
    a->Fixed = !upper.empty();
    inst->Fields[i] = Value::FromArray(std::move(a));
  }
  Value v = Value::Object(inst);
  if (c->Initialize) {
    std::vector<Value*> none;
    // An error in Class_Initialize leaves NewClass and the new instance is released, which runs
    // its Class_Terminate if it has one.
    CallProc(ProcRef{c->Initialize, ui}, inst.get(), none);
  }
  return v;
}

// The procedure is looked up now and copied into the reference, so the name isn't searched again
// when the reference is called. A name that is unknown or no procedure raises 5.
Value Interp::GetRef(const String& name) {
  auto it = FGlobals.find(UpperName(name));
  if (it == FGlobals.end() || it->second.Kind != bkProc) Raise(5);
  return Value::Object(std::make_shared<TProcRefDispatch>(weak_from_this(), it->second.Proc));
}

ClassInst::ClassInst(std::weak_ptr<Interp> e, const ClassDecl* c, UnitInst* ui, UnitPtr keep)
    : E(std::move(e)), C(c), UI(ui), Keep(std::move(keep)) {}

// Runs Class_Terminate when the last owner lets go, provided the interpreter still exists.
ClassInst::~ClassInst() {
  if (!C->Terminate || Terminated) return;
  // Set before the call, so that the procedure can't be started a second time.
  Terminated = true;
  std::shared_ptr<Interp> e = E.lock();
  if (!e) return;
  // Destructors are noexcept by default, so an exception leaving this one would end the process.
  try {
    Interp::Entry entry(*e);
    std::vector<Value*> none;
    // The instance goes in as a plain pointer because shared_from_this would throw here: its last
    // owner is already gone.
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
  // Ids are the member index plus one, since 0 is DISPID_VALUE: the member at index 2 gets id 3,
  // and Invoke takes the one off again.
  ids[0] = it->second + 1;
  // Further names would be those of arguments, which aren't supported; ids[0] is filled in even
  // so.
  return names.size() == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT ClassInst::Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result,
                          TExcepInfo* info, unsigned*) {
  std::shared_ptr<Interp> e = E.lock();
  if (!e) return RPC_E_DISCONNECTED;
  int32_t idx = id == DISPID_VALUE ? C->DefaultMember : id - 1;
  // Turns away a class without a default member, whose index is negative, as well as ids that
  // GetIDsOfNames never gave out.
  if (idx < 0 || static_cast<size_t>(idx) >= C->Members.size()) return DISP_E_MEMBERNOTFOUND;
  const ClassMember& m = C->Members[static_cast<size_t>(idx)];
  try {
    Interp::Entry entry(*e);
    // An owner for the length of the call, so the instance survives even if the script drops its
    // other references.
    Value self = Value::Object(shared_from_this());
    std::vector<Value> vals;
    for (const Variant& a : args) vals.push_back(Value::FromVariant(a));
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
      if (vals.empty()) return DISP_E_BADPARAMCOUNT;
      // The value to store is the last argument, the same order PutMember uses when it calls out.
      Value v = vals.back();
      vals.pop_back();
      // The null frame marks an outside caller, so a private member is refused even when called by
      // its id.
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
      // Nothing must be told apart first, before the object is looked into; a script instance then
      // answers with its class name.
      if (!v.Obj()) return u"Nothing";
      if (ClassInst* c = AsClass(v)) return c->C->Name;
      if (v.Obj() == ErrObject) return u"ErrObject";
      return u"Object";
    }
    default: return u"Unknown";
  }
}

// Calls body for each element until it returns false or the elements run out.
void Interp::ForEach(Frame&, const Value& coll, const std::function<bool(const Value&)>& body) {
  if (coll.IsArray()) {
    // Shares ownership of the array, so it stays alive if the body assigns something else to the
    // variable.
    const std::shared_ptr<Array> snapshot = coll.ArrayPtr();
    for (size_t i = 0; i < snapshot->Data.size(); ++i)
      if (!body(snapshot->Data[i])) return;
    return;
  }
  if (!coll.IsObject()) Raise(451);
  // A copy rather than a reference, as the body may reassign the variable that holds the
  // collection.
  const std::shared_ptr<IDispatch> d = coll.Obj();
  if (!d) Raise(91);
  if (AsClass(coll)) Raise(451);
  Variant result;
  TExcepInfo info;
  std::vector<Variant> none;
  HRESULT hr = d->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, none, &result, &info, nullptr);
  if (Failed(hr)) {
    // An error the object raised itself keeps its details; any other failure just means it can't
    // be enumerated, 451.
    if (hr == DISP_E_EXCEPTION) RaiseFromResult(hr, info, String());
    Raise(451);
  }
  // Some objects answer with a whole array instead of an enumerator; its elements are walked
  // directly.
  if (result.IsArray()) {
    const Value arr = Value::FromVariant(result);
    for (const Value& item : arr.ArrayRef().Data)
      if (!body(item)) return;
    return;
  }
  // The mask strips the flag bits, so a dispatch passed by reference is recognised too.
  std::shared_ptr<IDispatch> enumDisp = (result.VarType() & varTypeMask) == varDispatch ? result.AsDispatch() : nullptr;
  std::shared_ptr<IEnumVARIANT> en = std::dynamic_pointer_cast<IEnumVARIANT>(enumDisp);
  if (!en) Raise(451);
  for (Variant item; en->Next(item);)
    if (!body(Value::FromVariant(item))) return;
}

}  // namespace ql::vbs
