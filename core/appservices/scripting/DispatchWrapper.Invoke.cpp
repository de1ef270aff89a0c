// The generic dispatch wrapper: DispIDs, name look-up, calls, reads and writes, and the
// conversions between a script's variants and a member's values.
#include <algorithm>

#include "core/appservices/scripting/DispatchWrapper.h"
#include "core/reflection/InterfacedDispatchWrapper.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"

namespace ql {

namespace {

// ---- compatibility of an argument with a parameter ----

// The argument's type after following a reference; every text kind counts as VT_BSTR.
uint16_t ArgumentType(const Variant& argument) {
  const uint16_t t = argument.Deref().VarType();
  return t == varUString || t == varString ? static_cast<uint16_t>(varOleStr) : t;
}

struct TVarTypeGroup {
  std::initializer_list<uint16_t> Members;
  bool Contains(uint16_t t) const { return std::find(Members.begin(), Members.end(), t) != Members.end(); }
};

// Types that stand for one another.
const TVarTypeGroup kIntegerGroup{{varSmallint, varInteger, varBoolean, varShortInt, varInt64}};
// varEmpty belongs here so that a script can pass Empty where an object is expected. FindVarType
// gives object parameters varDispatch, both types are in this group, and ConvertArgument then
// yields a value with no object. Null is in no group and is refused for such a parameter.
const TVarTypeGroup kObjectGroup{{varEmpty, varDispatch, varUnknown}};
const TVarTypeGroup kFloatGroup{{varSingle, varDouble, varDate}};
// The integer arguments a text parameter takes as their decimal text.
const TVarTypeGroup kIntegerTexts{{varSmallint, varInteger, varShortInt, varByte, varWord, varInt64, varUInt64}};
// The integer arguments a character parameter takes as a character code.
const TVarTypeGroup kCharacterCodes{{varSmallint, varInteger, varByte, varWord}};

[[noreturn]] void InvalidCast() { throw EInvalidCast(u"Invalid class typecast"); }

// ---- argument conversion ----

TRttiValue ConvertArgument(const Variant& argument, const TRttiType& type) {
  const Variant& a = argument.Deref();
  const uint16_t t = ArgumentType(a);
  TRttiValue v;
  v.Kind = type.Kind;
  switch (type.Kind) {
    case TRttiTypeKind::String:
      // Integers are turned into decimal text here, not by AsString. AsInt64 returns a signed
      // number, so an unsigned 64-bit argument is cast back before printing: a result of -1 gives
      // 18446744073709551615.
      if (kIntegerTexts.Contains(t))
        v.Text = t == varUInt64 ? UIntToStr(static_cast<uint64_t>(a.AsInt64())) : IntToStr(a.AsInt64());
      else
        v.Text = a.AsString();
      return v;
    case TRttiTypeKind::Char:
    case TRttiTypeKind::WChar:
      if (kCharacterCodes.Contains(t)) {
        v.Ordinal = a.AsInt64();
      } else {
        const String s = a.AsString();
        v.Ordinal = s.empty() ? 0 : s[0];
      }
      return v;
    case TRttiTypeKind::Variant: v.Var = a; return v;
    case TRttiTypeKind::Class:
    case TRttiTypeKind::Interface:
    case TRttiTypeKind::Record:
    case TRttiTypeKind::DynArray:
    case TRttiTypeKind::ClassRef:
      if (t == varEmpty) return v;
      if (t == varDispatch) {
        std::shared_ptr<IDispatch> dispatch = a.AsDispatch();
        if (!dispatch) return v;
        // Objects travel back unwrapped.
        if (auto wrapper = std::dynamic_pointer_cast<IDispatchWrapper>(dispatch)) v.Object = wrapper->GetObject();
        v.Dispatch = dispatch;
        // FindVarType maps arrays and records to varDispatch too, so a dispatch argument for them
        // passes the type check and has to be refused here.
        if (type.Kind == TRttiTypeKind::DynArray || type.Kind == TRttiTypeKind::Record) InvalidCast();
        return v;
      }
      InvalidCast();
    case TRttiTypeKind::Enumeration: {
      const int64_t ordinal = a.AsInt64();
      // A Boolean is reduced to 0 or 1. Automation's True is -1, which would otherwise reach the
      // method as an ordinal outside the type.
      if (type.EnumType && type.EnumType->IsBool()) {
        v.Ordinal = ordinal != 0 ? 1 : 0;
      } else {
        if (type.EnumType && (ordinal < 0 || ordinal >= type.EnumType->Count()))
          throw ERangeError(u"Enumeration value " + IntToStr(ordinal) + u" is out of range");
        v.Ordinal = ordinal;
      }
      return v;
    }
    case TRttiTypeKind::Set:
    case TRttiTypeKind::Integer:
    case TRttiTypeKind::Int64: v.Ordinal = a.AsInt64(); return v;
    case TRttiTypeKind::Float: v.Float = a.AsDouble(); return v;
    default: return v;
  }
}

// ---- values to variants ----

Variant WrapObject(const std::shared_ptr<TObject>& object, bool owned) {
  return Variant(TDispatchWrapperRegistry::GetDispatchWrapper(object, owned));
}

// The owned flag matters for class values alone: it says whether the new wrapper keeps the object
// alive. ExecuteMethod passes true for a constructor's result and false for other results and for
// var parameters.
Variant ValueToVariant(const TRttiValue& v, const TRttiType& type, bool owned) {
  switch (type.Kind) {
    case TRttiTypeKind::Integer: return Variant(static_cast<int32_t>(v.Ordinal));
    case TRttiTypeKind::Int64: return Variant::OfType(varInt64, v.Ordinal);
    case TRttiTypeKind::Char:
    case TRttiTypeKind::WChar: return Variant(String(1, static_cast<Char>(v.Ordinal)));
    case TRttiTypeKind::String: return Variant(v.Text);
    case TRttiTypeKind::Enumeration:
      if (type.EnumType && type.EnumType->IsBool()) return Variant(v.Ordinal != 0);
      return Variant(static_cast<int32_t>(v.Ordinal));
    case TRttiTypeKind::Float: return Variant(v.Float);
    case TRttiTypeKind::Class:
      if (v.Object) return WrapObject(v.Object, owned);
      if (v.Foreign) {
        auto wrapper = TDispatchWrapperRegistry::WrapStandIn(v.Foreign, v.ForeignType, owned);
        return wrapper ? Variant(wrapper) : Variant::Null();
      }
      // A nil object becomes a dispatch variant that holds nothing, not Null, so the script still
      // sees an object-typed value.
      return Variant(std::shared_ptr<IDispatch>());
    case TRttiTypeKind::Variant: return v.Var;
    case TRttiTypeKind::Interface:
      if (v.Dispatch) return Variant(v.Dispatch);
      if (v.Object) return WrapObject(v.Object, false);
      return Variant::Null();
    default: return Variant::Null();
  }
}

Variant PropertyToVariant(const std::shared_ptr<TObject>& object, const TPropInfo& p) {
  switch (p.Kind()) {
    case TPropKind::Integer: return Variant(static_cast<int32_t>(p.GetOrdinal(*object)));
    case TPropKind::Int64: return Variant::OfType(varInt64, p.GetOrdinal(*object));
    case TPropKind::Char: return Variant(String(1, static_cast<Char>(p.GetOrdinal(*object))));
    case TPropKind::Enumeration:
      if (p.EnumType() && p.EnumType()->IsBool()) return Variant(p.GetOrdinal(*object) != 0);
      return Variant(static_cast<int32_t>(p.GetOrdinal(*object)));
    case TPropKind::Set: return Variant(static_cast<int32_t>(p.GetOrdinal(*object)));
    case TPropKind::Float: return Variant(p.GetFloat(*object));
    case TPropKind::DateTime: return Variant::Date(p.GetFloat(*object));
    case TPropKind::String:
    case TPropKind::Script: return Variant(p.GetString(*object));
    case TPropKind::Strings: {
      TStringList* list = p.GetStrings(*object);
      if (!list) return Variant(std::shared_ptr<IDispatch>());
      // The list lives inside its owner: the wrapper's weak link expires with the owner.
      auto wrapper = TDispatchWrapperRegistry::GetStandInWrapper(std::shared_ptr<TStringList>(object, list), false);
      return wrapper ? Variant(wrapper) : Variant::Null();
    }
    case TPropKind::Variant: return p.GetVariant<Variant>(*object);
    case TPropKind::Object: {
      std::shared_ptr<TObject> child = p.GetObject(*object);
      return child ? WrapObject(child, false) : Variant(std::shared_ptr<IDispatch>());
    }
    case TPropKind::Interface:
      // The type table keeps interface values untyped: nothing tells whether one is a dispatch.
      return Variant::Null();
  }
  return Variant::Null();
}

// Text must be exactly one character long, so both "" and "ab" throw, while a number is taken as
// the character code: 65 gives A. InvokePropertyPut catches the EVariantTypeCastError and answers
// with DISP_E_TYPEMISMATCH.
Char OneCharacter(const Variant& v) {
  if (v.IsString()) {
    const String s = v.AsString();
    if (s.size() != 1) throw EVariantTypeCastError(u"A character property takes one character");
    return s[0];
  }
  return static_cast<Char>(v.AsInteger());
}

// Sets the property from the value; EVariantTypeCastError when the value does not convert.
void SetPropertyFromVariant(TObject& object, const TPropInfo& p, const Variant& v) {
  switch (p.Kind()) {
    case TPropKind::Integer: p.SetOrdinal(object, v.AsInteger()); return;
    case TPropKind::Int64: p.SetOrdinal(object, v.AsInt64()); return;
    case TPropKind::Char: p.SetOrdinal(object, OneCharacter(v)); return;
    case TPropKind::Enumeration: {
      const TEnumInfo* e = p.EnumType();
      if (e && e->IsBool()) {
        p.SetOrdinal(object, v.AsBoolean() ? 1 : 0);
        return;
      }
      int64_t ordinal;
      // A value name is tried first, and text that names no value falls through to AsInt64. In an
      // enumeration of three values the number 2 is stored as ordinal 2, while 3 fails the range
      // test below and is reported as a type mismatch.
      if (v.IsString() && e && e->ValueOf(v.AsString()) >= 0)
        ordinal = e->ValueOf(v.AsString());
      else
        ordinal = v.AsInt64();
      if (e && (ordinal < 0 || ordinal >= e->Count()))
        throw EVariantTypeCastError(u"Invalid value for " + p.Name() + u": " + VarToStr(v));
      p.SetOrdinal(object, ordinal);
      return;
    }
    case TPropKind::Set: p.SetOrdinal(object, v.AsInt64()); return;
    case TPropKind::Float: p.SetFloat(object, v.AsDouble()); return;
    case TPropKind::DateTime: p.SetFloat(object, v.AsDate()); return;
    case TPropKind::String:
    case TPropKind::Script: p.SetString(object, v.AsString()); return;
    case TPropKind::Strings: {
      TStringList* list = p.GetStrings(object);
      if (!list || !v.IsString()) throw EVariantTypeCastError(u"A string list takes its text");
      list->SetText(v.AsString());
      return;
    }
    case TPropKind::Variant: p.SetVariant<Variant>(object, v); return;
    case TPropKind::Object: {
      std::shared_ptr<TObject> child = v.VarType() == varDispatch ? RttiDispatchTarget(v.AsDispatch()) : nullptr;
      if (!child) throw EVariantTypeCastError(u"The value is no object of the system");
      p.SetObject(object, child);
      return;
    }
    case TPropKind::Interface: throw EVariantTypeCastError(u"An interface property cannot be set");
  }
}

bool HasWriter(const TPropInfo& p) {
  // String lists are written through the list; an interface is never written.
  return p.IsWritable() && p.Kind() != TPropKind::Interface;
}

// Members a wrapper never offers, whatever the table says.
bool IsHousekeeping(StringView name) {
  // BuildDispIDs passes the method's own name, not its script alias, so registering Free under
  // another name still leaves it out.
  for (const Char* n : {u"AfterConstruction", u"BeforeDestruction", u"CleanupInstance", u"FreeInstance", u"Free"})
    if (name == n) return true;
  return false;
}

// Whether a member of a shared table belongs to the object's class: two classes of one simple
// name share a table, and a member of the other class must never run on this object.
bool BelongsTo(const TMemberData& member, const TObject* object) {
  // A class wrapper has no object, so there is nothing to compare and the member passes. Otherwise
  // the object's class must be the member's owner or descend from it. The table cache is keyed by
  // the upper-cased simple name, which is how members of an unrelated class can get into the list.
  if (!object) return true;
  const TClassInfo* owner = member.FMethod     ? member.FMethod->Owner
                            : member.FProperty ? &member.FProperty->Owner()
                                               : nullptr;
  return !owner || object->ClassInfo().InheritsFrom(*owner);
}

}  // namespace

// ---- TDispatchWrapper ----

QL_DEFINE_CLASS(TDispatchWrapper, TObject) {}
QL_DEFINE_CLASS(TBaseWrapper, TDispatchWrapper) {}
QL_DEFINE_CLASS(TGlobalWrapper, TBaseWrapper) {}

// Builds no tables. Self-wrapping descendants fill them later through WrapItself, and until then
// GetIDsOfNames finds no name.
TDispatchWrapper::TDispatchWrapper() = default;

// The weak link is set in either case, and the strong one is added if the wrapper owns the object.
// Without the strong link the object may be destroyed while a script still holds the wrapper, and
// LiveSource then throws.
TDispatchWrapper::TDispatchWrapper(const std::shared_ptr<TObject>& source, bool owns, TMemberListPtr members)
    : FWeak(source) {
  if (owns) FStrong = source;
  BuildDispIDs(std::move(members));
}

// FClass has to be set before the IDs are built, because BuildDispIDs uses it to let in
// class-level members such as constructors and to skip the component scan.
TDispatchWrapper::TDispatchWrapper(const TClassInfo& cls, TMemberListPtr members) : FClass(&cls) {
  BuildDispIDs(std::move(members));
}

TDispatchWrapper::~TDispatchWrapper() = default;

// Numbers the members in table order from 1 and reserves 0, the automation default member, for the
// first default indexed property. Components of the wrapped object follow in a range of their own.
// For members A, B and C with B the default, the IDs are A = 1, B = 0 and C = 2; next is then 3
// and the components start at 4.
void TDispatchWrapper::BuildDispIDs(TMemberListPtr members) {
  FMembers = std::move(members);
  FDispIDs.clear();
  FMemberList.clear();
  FComponentIDStart = -1;
  DISPID next = 1;
  bool haveDefault = false;
  for (const auto& [name, member] : FMembers->Items()) {
    bool isDefault = false;
    if (const TRttiMethod* m = member->FMethod) {
      const bool callable = m->Kind == TRttiMethodKind::Procedure || m->Kind == TRttiMethodKind::Function;
      // Procedures and functions get in unless they are housekeeping. Other kinds of method get in
      // just for a class wrapper, and there they must work at class level.
      if (callable ? IsHousekeeping(m->Name) : !(m->IsClassLevel() && FClass)) continue;
    } else if (!member->FProperty) {
      // A second default accessor gets an ordinary number. Giving it 0 as well would replace the
      // first one in FMemberList.
      isDefault = !haveDefault && member->FAccessor && member->FAccessor->IsDefault();
      haveDefault = haveDefault || isDefault;
    }
    const DISPID id = isDefault ? 0 : next++;
    FMemberList[id] = member;
    FDispIDs[UpperCase(name)] = id;
  }
  if (FClass || FWrapsItself) return;
  std::shared_ptr<TObject> source = FWeak.lock();
  const auto* owner = dynamic_cast<const TComponent*>(source.get());
  if (!owner || owner->GetComponentCount() == 0) return;
  // The ID records a position in the owner's component list, not the component itself.
  // InvokeMethodOrGet subtracts the start and asks the owner again: with a start of 4, ID 5 is
  // whatever component stands at index 1 at the time of the call.
  FComponentIDStart = next + 1;
  for (int i = 0; i < owner->GetComponentCount(); ++i)
    FDispIDs[UpperCase(owner->GetComponent(i)->GetName())] = FComponentIDStart + i;
}

std::shared_ptr<TObject> TDispatchWrapper::GetObject() const {
  if (FWrapsItself) return std::const_pointer_cast<TDispatchWrapper>(shared_from_this());
  if (FClass) return nullptr;
  return FStrong ? FStrong : FWeak.lock();
}

// Gives the call a strong reference, so the object cannot disappear while a member runs. A class
// wrapper yields null, which lets its class-level methods be called without an instance. A dead
// object throws, and Invoke turns the exception into a result code.
std::shared_ptr<TObject> TDispatchWrapper::LiveSource() const {
  if (FClass) return nullptr;
  std::shared_ptr<TObject> object = GetObject();
  if (!object) throw EInvalidOperation(u"object no longer exists");
  return object;
}

HRESULT TDispatchWrapper::GetTypeInfoCount(unsigned& count) {
  count = 0;
  return E_NOTIMPL;
}

HRESULT TDispatchWrapper::GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) {
  if (names.empty()) return E_INVALIDARG;
  try {
    ids.resize(names.size(), DISPID_UNKNOWN);
    for (size_t i = 1; i < names.size(); ++i) ids[i] = DISPID_UNKNOWN;
    auto it = FDispIDs.find(UpperCase(names[0]));
    if (it == FDispIDs.end()) {
      ids[0] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    // Named arguments are not supported: the first id is left as it was.
    if (names.size() > 1) return DISP_E_UNKNOWNNAME;
    ids[0] = it->second;
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;  // out of memory: nothing may unwind into the engine
  }
}

// An assignment arrives with its value last and the index before it: setting item 2 to "x" gives
// args {2, "x"}, which is split into the value "x" and the index {2}. Reads and calls go to
// InvokeMethodOrGet. The catch covers both ways, so an exception from a member becomes a result
// code and does not unwind into the caller.
HRESULT TDispatchWrapper::Invoke(DISPID id, uint16_t flags, const std::vector<Variant>& args, Variant* result,
                                 TExcepInfo* excepInfo, unsigned* argErr) {
  if (id == DISPID_UNKNOWN) return DISP_E_MEMBERNOTFOUND;
  const TInvokeKind kind = InvokeKindOf(flags);
  if (kind == TInvokeKind::Unsupported) return DISP_E_MEMBERNOTFOUND;
  const bool put = kind == TInvokeKind::Put;
  try {
    if (put) {
      if (args.empty()) return DISP_E_BADPARAMCOUNT;
      return InvokePropertyPut(id, args.back(), std::vector<Variant>(args.begin(), args.end() - 1));
    }
    // The work is done on a copy, so the caller's result keeps its old content when the call
    // fails.
    Variant local = result ? *result : Variant();
    const HRESULT hr = InvokeMethodOrGet(id, local, args, argErr);
    if (Succeeded(hr) && result) *result = std::move(local);
    return hr;
  } catch (...) {
    return DispatchExceptionResult(std::current_exception(), excepInfo);
  }
}

// The call flags are not passed on, so the member's own kind decides: a property is read, a method
// runs with typed or packed arguments, and an indexed property asks its accessor. An ID missing
// from FMemberList can still stand for a component.
HRESULT TDispatchWrapper::InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args,
                                            unsigned* argErr) {
  if (!IsValidDispID(id)) return DISP_E_MEMBERNOTFOUND;
  const auto found = FMemberList.find(id);
  if (found == FMemberList.end()) {
    if (FComponentIDStart == -1 || id < FComponentIDStart) return DISP_E_MEMBERNOTFOUND;
    std::shared_ptr<TObject> source = LiveSource();
    auto* owner = dynamic_cast<TComponent*>(source.get());
    const int index = id - FComponentIDStart;
    if (!owner || index >= owner->GetComponentCount()) return DISP_E_MEMBERNOTFOUND;
    result = WrapObject(std::shared_ptr<TObject>(source, owner->GetComponent(index)), false);
    return S_OK;
  }
  const TMemberData& member = *found->second;
  if (member.FProperty) {
    std::shared_ptr<TObject> source = LiveSource();
    if (!BelongsTo(member, source.get()) || !member.FProperty->IsReadable()) return DISP_E_MEMBERNOTFOUND;
    result = PropertyToVariant(source, *member.FProperty);
    return S_OK;
  }
  if (member.FMethod) {
    std::shared_ptr<TObject> self = LiveSource();
    if (!BelongsTo(member, self.get())) return DISP_E_MEMBERNOTFOUND;
    return member.FMemberType == mtRttiMember ? ExecuteMethod(member, self.get(), args, result, argErr)
                                              : ExecuteScriptMethod(member, self.get(), args, result);
  }
  if (!member.FAccessor) return DISP_E_TYPEMISMATCH;
  if (args.empty()) return DISP_E_MEMBERNOTFOUND;
  std::shared_ptr<TObject> source = LiveSource();
  try {
    member.FAccessor->GetValue(*source, args, result);
  } catch (const EVariantTypeCastError&) {
    return DISP_E_TYPEMISMATCH;  // an index of the wrong kind
  }
  return S_OK;
}

HRESULT TDispatchWrapper::ExecuteMethod(const TMemberData& member, TObject* self, const std::vector<Variant>& args,
                                        Variant& result, unsigned* argErr) {
  const TRttiMethod& method = *member.FMethod;
  const TParamTypeList* params = member.FParamList.get();
  // The count is compared with the mappable parameters in FParamList, not with the full
  // declaration. A call without arguments skips the check, and the method then receives an empty
  // list. Past this line params is set whenever there is an argument to convert.
  if (!args.empty() && (!params || params->size() != args.size())) return DISP_E_BADPARAMCOUNT;
  std::vector<TRttiValue> values;
  values.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const TParamTypeRec& param = (*params)[i];
    try {
      if (!IsVarTypeCompatible(args[i], param.VarType)) throw EVariantTypeCastError(u"Type mismatch");
      values.push_back(ConvertArgument(args[i], *param.RttiType));
    } catch (const EVariantTypeCastError&) {
      if (argErr) *argErr = static_cast<unsigned>(i);
      return DISP_E_TYPEMISMATCH;
    }
  }
  TRttiValue out;
  method.Invoke(self, values, out);
  // A constructor's object is owned by its wrapper. The value in out is local, so without
  // ownership nothing in this method would keep the new object alive. A method without a result
  // type leaves Null.
  result = method.ResultType ? ValueToVariant(out, *method.ResultType, method.Kind == TRttiMethodKind::Constructor)
                             : Variant::Null();
  // A var parameter hands its new value back to the variable a reference argument names.
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].IsByRef() && method.Params[(*params)[i].Position].Flag == TRttiParamFlag::Var)
      args[i].SetRefValue(ValueToVariant(values[i], *(*params)[i].RttiType, false));
  return S_OK;
}

// Script methods take the whole argument list as one array, so neither its count nor its types are
// checked, and changes are not written back to reference arguments.
HRESULT TDispatchWrapper::ExecuteScriptMethod(const TMemberData& member, TObject* self,
                                              const std::vector<Variant>& args, Variant& result) {
  const TParamTypeList* params = member.FParamList.get();
  // Empty serves as a probe for the first parameter. An array parameter has varDispatch, which
  // shares a group with varEmpty, and so passes; an integer or text parameter is refused.
  // MappableParams returns null in place of an empty list, so front() has an element.
  if (!params || !IsVarTypeCompatible(Variant(), params->front().VarType)) return DISP_E_TYPEMISMATCH;
  std::vector<TRttiValue> values(1);
  values[0].Kind = TRttiTypeKind::DynArray;
  values[0].Array = args;
  TRttiValue out;
  member.FMethod->Invoke(self, values, out);
  const TRttiType* resultType = member.FMethod->ResultType;
  result = member.FMemberType == mtScriptFunc && resultType ? ValueToVariant(out, *resultType, false) : Variant::Null();
  return S_OK;
}

HRESULT TDispatchWrapper::InvokePropertyPut(DISPID id, const Variant& value, const std::vector<Variant>& index) {
  if (!IsValidDispID(id)) return E_FAIL;
  const auto found = FMemberList.find(id);
  if (found == FMemberList.end()) return E_FAIL;
  const TMemberData& member = *found->second;
  if (member.FProperty) {
    const TPropInfo& p = *member.FProperty;
    std::shared_ptr<TObject> source = LiveSource();
    if (!BelongsTo(member, source.get())) return E_FAIL;
    if (!HasWriter(p)) return DISP_E_TYPEMISMATCH;
    const Variant& v = value.Deref();
    // Empty and Null are turned away before conversion, so they cannot be taken for zero or empty
    // text. A variant property accepts them as values in their own right.
    if (v.IsEmptyOrNull() && p.Kind() != TPropKind::Variant) return DISP_E_TYPEMISMATCH;
    try {
      SetPropertyFromVariant(*source, p, v);
    } catch (const EVariantTypeCastError&) {
      return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
  }
  if (member.FMethod || !member.FAccessor || index.empty()) return E_FAIL;
  std::shared_ptr<TObject> source = LiveSource();
  try {
    member.FAccessor->SetValue(*source, index, value);
  } catch (const EVariantTypeCastError&) {
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// The relation is not symmetric for text: the integer 5 fits a text parameter, but the text "5"
// does not fit an integer parameter. ExecuteMethod uses the answer to refuse an argument before
// converting it.
bool IsVarTypeCompatible(const Variant& argument, uint16_t paramVarType) {
  const uint16_t t = ArgumentType(argument);
  if (t == paramVarType || paramVarType == varVariant) return true;
  for (const TVarTypeGroup* group : {&kIntegerGroup, &kObjectGroup, &kFloatGroup})
    if (group->Contains(t) && group->Contains(paramVarType)) return true;
  // A text parameter takes an integer as its decimal text.
  return paramVarType == varOleStr && kIntegerTexts.Contains(t);
}

// ---- wrappers that wrap themselves ----

void TDispatchWrapper::WrapItself(TMemberListPtr members) {
  // The flag has to come first, since BuildDispIDs tests it before looking for components.
  // GetObject later uses it to return the wrapper itself.
  FWrapsItself = true;
  BuildDispIDs(std::move(members));
}

// The members come from the wrapper's own class, not from the class of the wrapped object. The
// object and the ownership flag are not used at this level.
void TBaseWrapper::CreateWrapper(const std::shared_ptr<void>&, bool, const TMemberListFilter& filter) {
  WrapItself(TDispatchWrapperData::GetMemberListForClass(ClassInfo(), filter));
}

void TGlobalWrapper::CreateGlobalWrapper() {
  static const TMemberListFilter globalMethods = MakeMemberFilter({mvPublic}, {});
  WrapItself(TDispatchWrapperData::GetMemberListForClass(ClassInfo(), globalMethods));
}

}  // namespace ql
