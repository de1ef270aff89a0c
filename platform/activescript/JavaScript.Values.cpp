// The JavaScript engine's values and objects: text, conversions between script values and
// variants, dispatch objects with their resolve hooks, and the natives every global has.
#include "platform/activescript/JavaScript.Internal.h"

namespace ql {

#pragma GCC visibility push(hidden)
namespace jsengine {

// Carries values between scripts and the host, and lets scripts use IDispatch objects as ordinary
// objects. FromJS and ToJS convert between script values and Variants, wrapping and unwrapping
// dispatch objects on the way. The first lookup of a name runs a resolve hook, and DefineMember
// then puts a function or accessor on the object. Those natives carry their target and DISPID in
// reserved slots and go through InvokeMember. Each wrapper's slot leads to a holder that the
// engine empties on Close, so a wrapper can outlive its dispatch.
bool GlobalResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
bool GlobalMayResolve(const JSAtomState& names, jsid id, JSObject* maybeObj);
const JSClassOps kGlobalClassOps = {
    nullptr, nullptr, nullptr, JS_NewEnumerateStandardClasses, GlobalResolve, GlobalMayResolve,
    nullptr, nullptr, nullptr, JS_GlobalObjectTraceHook};
const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &kGlobalClassOps, nullptr, nullptr, nullptr};
bool ScopeResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
bool ScopeMayResolve(const JSAtomState& names, jsid id, JSObject* maybeObj);
const JSClassOps kScopeClassOps = {nullptr,         nullptr, nullptr, nullptr, ScopeResolve,
                                   ScopeMayResolve, nullptr, nullptr, nullptr, nullptr};
const JSClass kScopeClass = {"Scope", 0, &kScopeClassOps, nullptr, nullptr, nullptr};

void DispatchFinalize(JS::GCContext*, JSObject* obj);
bool DispatchResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
// Must accept whatever DispatchResolve could define, since SpiderMonkey may skip the resolve hook
// where this answers false. No context is passed, so the dispatch object cannot be asked here.
bool DispatchMayResolve(const JSAtomState&, jsid id, JSObject*) { return id.isString() || id.isInt(); }
const JSClassOps kDispatchClassOps = {nullptr,          nullptr, nullptr, nullptr, DispatchResolve, DispatchMayResolve,
                                      DispatchFinalize, nullptr, nullptr, nullptr};
// The reserved slot owns a heap-allocated shared_ptr to the holder. Foreground finalization keeps
// its deletion off the collector's background threads. The address of this class is also how
// wrappers are recognised before slot 0 is read.
const JSClass kDispatchClass = {
    "DispatchObject", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE, &kDispatchClassOps, nullptr, nullptr,
    nullptr};

// ---- text ----------------------------------------------------------------------------------------

String JSStringToString(JSContext* cx, JSString* str) {
  if (!str) return String();
  const size_t len = JS_GetStringLength(str);
  String out(len, u'\0');
  if (len && !JS_CopyStringChars(cx, mozilla::Range<char16_t>(out.data(), len), str)) return String();
  return out;
}

String IdToString(JSContext* cx, JS::HandleId id) {
  // obj[0] on an automation collection asks for the member named "0", as the name lookup does.
  if (id.isInt()) return FromUtf8(std::to_string(id.toInt()));
  // A symbol has no text. The empty name makes DefineMember treat it as a member that does not
  // exist.
  if (!id.isString()) return String();
  return JSStringToString(cx, id.toString());
}

// ---- values --------------------------------------------------------------------------------------

bool ToJS(JSContext* cx, const Variant& value, JS::MutableHandleValue out);

// Returns false only when a SpiderMonkey call fails. Undefined and null stay distinct, as an empty
// and a Null Variant.
bool FromJS(JSContext* cx, JS::HandleValue value, Variant& out) {
  if (value.isUndefined()) {
    out = Variant();
  } else if (value.isNull()) {
    out = Variant::Null();
  } else if (value.isBoolean()) {
    out = Variant(value.toBoolean());
  } else if (value.isInt32()) {
    out = Variant(value.toInt32());
  } else if (value.isDouble()) {
    const double d = value.toDouble();
    // Whole numbers in the int range become integers: 3.0 gives 3, while 2147483648.0 stays a
    // double. Negative zero stays a double because an int would lose its sign. NaN fails the floor
    // comparison and the infinities fail the range.
    if (std::floor(d) == d && d >= -2147483648.0 && d <= 2147483647.0 && !(d == 0 && std::signbit(d)))
      out = Variant(static_cast<int>(d));
    else
      out = Variant(d);
  } else if (value.isString()) {
    out = Variant(JSStringToString(cx, value.toString()));
  } else if (value.isObject()) {
    JS::RootedObject obj(cx, &value.toObject());
    if (JS::GetClass(obj) == &kDispatchClass) {
      auto* holder = JS::GetMaybePtrFromReservedSlot<std::shared_ptr<TDispHolder>>(obj, 0);
      // Hands back the dispatch pointer that was wrapped, not a wrapper of the wrapper. Once Close
      // has emptied the holder, the object converts to an empty Variant.
      out = holder && *holder && (*holder)->Dispatch ? Variant((*holder)->Dispatch) : Variant();
      return true;
    }
    bool isArray = false;
    if (JS::IsArrayObject(cx, obj, &isArray) && isArray) {
      uint32_t length = 0;
      if (!JS::GetArrayLength(cx, obj, &length)) return false;
      std::vector<Variant> items(length);
      for (uint32_t i = 0; i < length; ++i) {
        JS::RootedValue item(cx);
        // Elements convert recursively, so nested arrays become nested Variant arrays. A hole
        // normally reads as undefined: [1,,3] gives three items with the middle one empty.
        if (!JS_GetElement(cx, obj, i, &item) || !FromJS(cx, item, items[i])) return false;
      }
      out = Variant::Array(std::move(items));
      return true;
    }
    // Objects that are neither wrappers nor arrays pass as their string form, so a plain {}
    // arrives as "[object Object]". The conversion can run the script's own toString, which may
    // throw.
    JS::RootedString text(cx, JS::ToString(cx, value));
    if (!text) return false;
    out = Variant(JSStringToString(cx, text));
  } else {
    // What is left is BigInt and symbols: 10n becomes "10", while a symbol makes ToString throw
    // and the conversion fail.
    JS::RootedString text(cx, JS::ToString(cx, value));
    if (!text) return false;
    out = Variant(JSStringToString(cx, text));
  }
  return true;
}

bool ToJS(JSContext* cx, const Variant& input, JS::MutableHandleValue out) {
  const Variant& value = input.Deref();
  if (value.IsArray()) {
    const std::vector<Variant>& items = value.AsArray();
    JS::RootedObject array(cx, JS::NewArrayObject(cx, items.size()));
    if (!array) return false;
    for (size_t i = 0; i < items.size(); ++i) {
      // Rooted because converting an element can allocate and so start a collection. The script
      // gets a new array; changing it does not change the Variant's items.
      JS::RootedValue item(cx);
      if (!ToJS(cx, items[i], &item) || !JS_SetElement(cx, array, static_cast<uint32_t>(i), item)) return false;
    }
    out.setObject(*array);
    return true;
  }
  switch (value.VarType() & varTypeMask) {
    case varEmpty: out.setUndefined(); return true;
    case varNull: out.setNull(); return true;
    case varBoolean: out.setBoolean(value.AsBoolean()); return true;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord: out.setInt32(value.AsInteger()); return true;
    case varLongWord:
    case varInt64:
    case varUInt64: {
      // These types may exceed int32, so the value decides: 7 becomes an int32 and 4294967295 a
      // double. Beyond 2^53 a double cannot hold every integer, so large values may be rounded.
      const int64_t v = value.AsInt64();
      if (v >= INT32_MIN && v <= INT32_MAX)
        out.setInt32(static_cast<int32_t>(v));
      else
        out.setDouble(static_cast<double>(v));
      return true;
    }
    case varSingle:
    case varDouble:
    case varCurrency:
    // A date reaches the script as its plain number, not as a Date object.
    case varDate: out.setDouble(value.AsDouble()); return true;
    case varDispatch: {
      std::shared_ptr<IDispatch> dispatch = value.AsDispatch();
      if (!dispatch) {
        out.setNull();
        return true;
      }
      TJavaScriptEngine* engine = EngineOf(cx);
      // Each conversion makes a new wrapper, so the same dispatch converted twice gives two script
      // objects that are not === to each other.
      JSObject* obj = engine ? engine->NewDispatchObject(cx, dispatch) : nullptr;
      if (!obj) return false;
      out.setObject(*obj);
      return true;
    }
    case varError: out.setUndefined(); return true;
    default: break;
  }
  // Strings and the types not listed above travel as text. The copy goes by length, so an embedded
  // null character does not cut it short.
  const String text = VarToStr(value);
  JSString* str = JS_NewUCStringCopyN(cx, text.data(), text.size());
  if (!str) return false;
  out.setString(str);
  return true;
}

// ---- calls into dispatch objects -----------------------------------------------------------------

std::shared_ptr<IDispatch> DispatchOfObject(JSObject* obj) {
  if (!obj || JS::GetClass(obj) != &kDispatchClass) return nullptr;
  auto* holder = JS::GetMaybePtrFromReservedSlot<std::shared_ptr<TDispHolder>>(obj, 0);
  return holder && *holder ? (*holder)->Dispatch : nullptr;
}

bool InvokeMember(JSContext* cx, JSObject* target, DISPID id, uint16_t flags, const std::vector<Variant>& args,
                  JS::MutableHandleValue rval) {
  // This strong reference keeps the dispatch object alive during Invoke, even if the call leads to
  // Close, which resets the holder.
  const std::shared_ptr<IDispatch> dispatch = DispatchOfObject(target);
  if (!dispatch) {
    JS_ReportErrorASCII(cx, "The object is no longer available.");
    return false;
  }
  Variant result;
  TExcepInfo info;
  HRESULT hr;
  // A C++ exception must not unwind through SpiderMonkey's frames, so it becomes a script error
  // here, which the script can catch.
  try {
    hr = dispatch->Invoke(id, flags, args, &result, &info, nullptr);
  } catch (const std::exception& e) {
    JS_ReportErrorUTF8(cx, "%s", e.what());
    return false;
  } catch (...) {
    JS_ReportErrorASCII(cx, "An unknown error ended the call.");
    return false;
  }
  // Tested before the general failure check, because this code is a failure too and only here is
  // the callee's own description used.
  if (hr == DISP_E_EXCEPTION) {
    JS_ReportErrorUTF8(cx, "%s", ToUtf8(info.Description).c_str());
    return false;
  }
  if (Failed(hr)) {
    JS_ReportErrorUTF8(cx, "%s", ToUtf8(SysErrorMessageForResult(hr)).c_str());
    return false;
  }
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    rval.setUndefined();
    return true;
  }
  return ToJS(cx, result, rval);
}

// Keeps the script's order: f(1, "a") gives {1, "a"}. The vector is sized first so that FromJS can
// write each item in place.
bool ArgsToVariants(JSContext* cx, const JS::CallArgs& args, std::vector<Variant>& out) {
  out.resize(args.length());
  for (unsigned i = 0; i < args.length(); ++i)
    if (!FromJS(cx, args[i], out[i])) return false;
  return true;
}

// The target comes from the function's slot, not from `this`. A member defined on the scope
// object, or a method stored in a variable, therefore still reaches its own dispatch object.
JSObject* MemberTarget(const JS::CallArgs& args) {
  const JS::Value& v = js::GetFunctionNativeReserved(&args.callee(), 0);
  return v.isObject() ? &v.toObject() : nullptr;
}
DISPID MemberId(const JS::CallArgs& args) { return js::GetFunctionNativeReserved(&args.callee(), 1).toInt32(); }

bool MemberGet(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  return InvokeMember(cx, MemberTarget(args), MemberId(args), DISPATCH_PROPERTYGET, {}, args.rval());
}

bool MemberSet(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::vector<Variant> values(1);
  // args.get(0) yields undefined when the setter is called without an argument, so the put then
  // carries an empty Variant.
  if (!FromJS(cx, args.get(0), values[0])) return false;
  return InvokeMember(cx, MemberTarget(args), MemberId(args), DISPATCH_PROPERTYPUT, values, args.rval());
}

bool MemberCall(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::vector<Variant> values;
  if (!ArgsToVariants(cx, args, values)) return false;
  // A name followed by "(" may be a method or a property with arguments, such as Items(0). Both
  // flags are passed because the script text cannot tell them apart.
  return InvokeMember(cx, MemberTarget(args), MemberId(args), DISPATCH_METHOD | DISPATCH_PROPERTYGET, values,
                      args.rval());
}

JSObject* NewMemberFunction(JSContext* cx, JSNative native, unsigned nargs, JS::HandleId id, JS::HandleObject target,
                            DISPID dispId) {
  JSFunction* fun = js::NewFunctionByIdWithReserved(cx, native, nargs, 0, id);
  if (!fun) return nullptr;
  JSObject* obj = JS_GetFunctionObject(fun);
  // The collector traces this slot, so the function keeps its target wrapper alive. MemberTarget
  // and MemberId rely on this slot order and on the id being an int32.
  js::SetFunctionNativeReserved(obj, 0, JS::ObjectValue(*target));
  js::SetFunctionNativeReserved(obj, 1, JS::Int32Value(dispId));
  return obj;
}

// Defines the member `id` of the dispatch behind target on obj; false only for a JS failure.
bool DefineMember(JSContext* cx, JS::HandleObject obj, JS::HandleObject target, JS::HandleId id, bool* resolved) {
  *resolved = false;
  const std::shared_ptr<IDispatch> dispatch = DispatchOfObject(target);
  TJavaScriptEngine* engine = EngineOf(cx);
  if (!dispatch || !engine) return true;
  const String name = IdToString(cx, id);
  if (name.empty()) return true;
  std::vector<DISPID> ids;
  HRESULT hr;
  try {
    hr = dispatch->GetIDsOfNames({name}, ids);
  } catch (...) {
    // A lookup that throws counts as a name the object lacks, just like a failed one. The property
    // then reads as undefined, or the next global item is tried.
    return true;
  }
  if (Failed(hr) || ids.empty() || ids[0] == DISPID_UNKNOWN) return true;
  // The member functions need a name that is no index: an item's are named "[N]".
  JS::RootedId functionId(cx, id);
  if (id.isInt()) {
    const String bracketed = u"[" + name + u"]";
    JSString* atom = JS_AtomizeUCStringN(cx, bracketed.data(), bracketed.size());
    if (!atom) return false;
    functionId = JS::PropertyKey::NonIntAtom(atom);
  }
  // The choice goes by name across the parsed text, not by object: with `doc.Save()` in it, Save
  // becomes a function on any dispatch object that has it. Reading such a name without parentheses
  // yields the function and does not call Invoke.
  if (engine->IsCalledName(name)) {
    JS::RootedObject fun(cx, NewMemberFunction(cx, MemberCall, 0, functionId, target, ids[0]));
    if (!fun) return false;
    JS::RootedValue value(cx, JS::ObjectValue(*fun));
    if (!JS_DefinePropertyById(cx, obj, id, value, JSPROP_ENUMERATE)) return false;
  } else {
    // Both functions are rooted before either is checked, since making the second can collect the
    // first. The accessor stores no value, so each read calls Invoke again.
    JS::RootedObject getter(cx, NewMemberFunction(cx, MemberGet, 0, functionId, target, ids[0]));
    JS::RootedObject setter(cx, NewMemberFunction(cx, MemberSet, 1, functionId, target, ids[0]));
    if (!getter || !setter) return false;
    if (!JS_DefinePropertyById(cx, obj, id, getter, setter, JSPROP_ENUMERATE)) return false;
  }
  *resolved = true;
  return true;
}

bool DispatchResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
  *resolved = false;
  if (!id.isString() && !id.isInt()) return true;
  // A wrapper is its own target. ResolveGlobalMember instead passes the scope object as the place
  // and the item's wrapper as the target.
  return DefineMember(cx, obj, obj, id, resolved);
}

void DispatchFinalize(JS::GCContext*, JSObject* obj) {
  // The engine's list holds only weak references, so deleting this shared_ptr lets the holder and
  // its dispatch go. A wrapper whose slot was never filled gives null, which delete accepts.
  delete JS::GetMaybePtrFromReservedSlot<std::shared_ptr<TDispHolder>>(obj, 0);
}

bool GlobalResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
  return JS_ResolveStandardClass(cx, obj, id, resolved);
}

bool GlobalMayResolve(const JSAtomState& names, jsid id, JSObject* maybeObj) {
  return JS_MayResolveStandardClass(names, id, maybeObj);
}

// The scope object of an open: the names of the global (its standard classes first) come before
// the host's names, as they would on the global itself.
bool ScopeResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
  *resolved = false;
  if (!id.isString()) return true;
  TJavaScriptEngine* engine = EngineOf(cx);
  if (!engine) return true;
  JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
  if (global) {
    bool standard = false, present = false;
    if (!JS_ResolveStandardClass(cx, global, id, &standard)) return false;
    // Leaving resolved false sends the lookup on to the global behind the scope. A host item named
    // "Date" therefore does not hide the script's Date.
    if (standard) return true;
    // Finds names already on the global without running its resolve hook, such as the
    // ActiveXObject and Enumerator functions that NewGlobal defines.
    if (!JS_AlreadyHasOwnPropertyById(cx, global, id, &present)) return false;
    if (present) return true;
  }
  return engine->ResolveGlobalMember(cx, obj, id, resolved);
}
bool ScopeMayResolve(const JSAtomState&, jsid id, JSObject*) { return id.isString(); }

// `new ActiveXObject(name)`: an object of the native object factory.
bool NewActiveXObject(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  JS::RootedString name(cx, args.length() > 0 ? JS::ToString(cx, args[0]) : nullptr);
  if (!name) {
    // Without an argument the name is null and no error is pending, so one is raised here. If the
    // argument's toString threw, that exception is kept.
    if (!JS_IsExceptionPending(cx)) JS_ReportErrorASCII(cx, "ActiveXObject needs a class name.");
    return false;
  }
  std::shared_ptr<IDispatch> object;
  try {
    object = CreateObjectByName(JSStringToString(cx, name));
  } catch (const std::exception& e) {
    JS_ReportErrorUTF8(cx, "%s", e.what());
    return false;
  }
  return ToJS(cx, Variant(object), args.rval());
}

// `new Enumerator(collection)`: atEnd(), item(), moveNext() and moveFirst() over its items.
bool NewEnumerator(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  Variant collection;
  if (args.length() > 0 && !FromJS(cx, args[0], collection)) return false;
  std::shared_ptr<IDispatch> enumerator;
  try {
    enumerator = NewEnumeratorObject(collection);
  } catch (const std::exception& e) {
    JS_ReportErrorUTF8(cx, "%s", e.what());
    return false;
  }
  // The enumerator is wrapped like any other dispatch object. Its atEnd() and moveNext() become
  // functions because the script text calls them.
  return ToJS(cx, Variant(enumerator), args.rval());
}

}  // namespace jsengine
#pragma GCC visibility pop

}  // namespace ql
