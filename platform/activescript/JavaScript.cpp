// JavaScript on SpiderMonkey behind the script-engine contract.
//
// One SpiderMonkey context per thread that runs scripts (a context is bound to its thread), made on
// first use and destroyed when the thread ends; the self-hosted code is compiled once per process
// and handed to every further context. Each opened engine gets a new global in the zone the
// thread's context shares, so that making one stays cheap. The JIT tiers stay off: build scripts
// are short, and the interpreter keeps threads from contending for compiled code.
//
// Dispatch objects are plain objects of a class with a resolve hook: the first read of a name asks
// the object for its id and defines an accessor that reads and writes it through Invoke. A
// late-bound member does not say whether it is a method; a name that the script text calls
// (`name(`) becomes a function, any other name a property.
#include "platform/activescript/JavaScript.h"

#include <jsapi.h>
#include <jsfriendapi.h>
#include <js/Array.h>
#include <js/BuildId.h>
#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Context.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <js/String.h>
#include <js/Warnings.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/activescript/Interfaces.h"

namespace ql {

namespace {

// ---- process and thread set-up ---------------------------------------------------------------

bool BuildId(JS::BuildIdCharVector* id) {
  static const char kId[] = "quillon8-javascript-1";
  return id->append(kId, sizeof kId - 1);
}

std::once_flag gInitOnce;
bool gInitOk = false;

std::mutex gSelfHostedLock;
std::vector<uint8_t> gSelfHosted;

bool KeepSelfHosted(JSContext*, JS::SelfHostedCache cache) {
  std::lock_guard<std::mutex> guard(gSelfHostedLock);
  if (gSelfHosted.empty()) gSelfHosted.assign(cache.begin(), cache.end());
  return true;
}

void EnsureProcessInit() {
  std::call_once(gInitOnce, [] {
    JS::SetProcessBuildIdOp(BuildId);
    gInitOk = JS_Init();
    // The engine's helper threads must end before its own static objects go at exit; the
    // contexts are gone by then (each ends with its thread).
    if (gInitOk) std::atexit([] { JS_ShutDown(); });
  });
}

class TJavaScriptEngine;

// Scripts per context between full collections: without them new globals fail after about 1,250.
constexpr unsigned kScriptsPerGC = 100;

struct TThreadContext {
  JSContext* cx = nullptr;
  JS::PersistentRootedObject* zoneAnchor = nullptr;
  unsigned scriptsSinceGC = 0;
  TJavaScriptEngine* running = nullptr;
  ~TThreadContext() {
    if (!cx) return;
    delete zoneAnchor;
    JS_DestroyContext(cx);
  }
};
thread_local TThreadContext tContext;

bool InterruptCallback(JSContext* cx);

size_t ThreadStackSize() {
  pthread_attr_t attr;
  size_t size = 0;
  void* base = nullptr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
  }
  return size ? size : size_t{1} << 20;
}

bool GlobalResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
bool GlobalMayResolve(const JSAtomState& names, jsid id, JSObject* maybeObj);
const JSClassOps kGlobalClassOps = {nullptr, nullptr, nullptr, JS_NewEnumerateStandardClasses, GlobalResolve,
                                    GlobalMayResolve, nullptr,  nullptr, nullptr, JS_GlobalObjectTraceHook};
const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &kGlobalClassOps, nullptr, nullptr, nullptr};

JSContext* ThreadContext() {
  TThreadContext& t = tContext;
  if (t.cx) return t.cx;
  EnsureProcessInit();
  if (!gInitOk) return nullptr;
  JSContext* cx = JS_NewContext(static_cast<uint32_t>(kJavaScriptHeapLimitBytes));
  if (!cx) return nullptr;
  const size_t stack = ThreadStackSize();
  const size_t margin = size_t{128} << 10;
  JS_SetNativeStackQuota(cx, stack > 2 * margin ? stack - margin : stack / 2);
  JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_BASELINE_ENABLE, 0);
  JS_SetGlobalJitCompilerOption(cx, JSJITCOMPILER_ION_ENABLE, 0);
  JS::SetWarningReporter(cx, [](JSContext*, JSErrorReport*) {});
  bool ok;
  // The cache must live until JS_ShutDown: it is kept for the process and never changed once set.
  JS::SelfHostedCache cache;
  {
    std::lock_guard<std::mutex> guard(gSelfHostedLock);
    if (!gSelfHosted.empty()) cache = JS::SelfHostedCache(gSelfHosted.data(), gSelfHosted.size());
  }
  if (cache.empty())
    ok = JS::InitSelfHostedCode(cx, nullptr, KeepSelfHosted);
  else
    ok = JS::InitSelfHostedCode(cx, cache);
  if (!ok) {
    JS_DestroyContext(cx);
    return nullptr;
  }
  JS_AddInterruptCallback(cx, InterruptCallback);
  JS::RealmOptions options;
  JSObject* anchor = JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::DontFireOnNewGlobalHook, options);
  if (!anchor) {
    JS_DestroyContext(cx);
    return nullptr;
  }
  t.cx = cx;
  t.zoneAnchor = new JS::PersistentRootedObject(cx, anchor);
  return cx;
}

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
  if (!id.isString()) return String();
  return JSStringToString(cx, id.toString());
}

// ---- the engine ------------------------------------------------------------------------------------

struct TDispHolder {
  std::shared_ptr<IDispatch> Dispatch;
};

void DispatchFinalize(JS::GCContext*, JSObject* obj);
bool DispatchResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
bool DispatchMayResolve(const JSAtomState&, jsid id, JSObject*) { return id.isString() || id.isInt(); }
const JSClassOps kDispatchClassOps = {nullptr, nullptr, nullptr, nullptr, DispatchResolve, DispatchMayResolve,
                                      DispatchFinalize, nullptr, nullptr, nullptr};
const JSClass kDispatchClass = {"DispatchObject", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                                &kDispatchClassOps, nullptr, nullptr, nullptr};

class TJavaScriptEngine final : public IActiveScript, public std::enable_shared_from_this<TJavaScriptEngine> {
 public:
  ~TJavaScriptEngine() override { Close(); }

  HRESULT InitNew() override;
  HRESULT SetScriptSite(IActiveScriptSite* site) override {
    FSite = site;
    return S_OK;
  }
  HRESULT SetScriptState(TScriptState state) override;
  HRESULT AddNamedItem(const String& name, uint32_t flags) override;
  HRESULT ParseScriptText(const String& code, uint32_t sourceContext, uint32_t startingLine, uint32_t flags,
                          Variant* result) override;
  std::shared_ptr<IDispatch> GetScriptDispatch() override;
  HRESULT InterruptScriptThread(int32_t threadId, const TExcepInfo& info) override;
  HRESULT Close() override;

  // Used by the hooks and the natives, on the engine's thread.
  bool IsCalledName(const String& name) const { return FCalledNames.count(name) != 0; }
  JSObject* NewDispatchObject(JSContext* cx, const std::shared_ptr<IDispatch>& dispatch);
  bool ResolveGlobalMember(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved);
  bool InterruptRequested() const { return FInterrupt.load(); }
  void NoteInterruptPosition(JSContext* cx);
  bool CallFunction(const String& name, const std::vector<Variant>& args, Variant* result, HRESULT& hr);
  bool HasFunction(const String& name);

 private:
  friend class TJsCodeObject;
  struct TItem {
    String Name;
    uint32_t Flags;
    JS::PersistentRootedObject* Object = nullptr;  // the item's dispatch object, made on first use
  };
  // Runs fn inside the global's realm with this engine marked as running; reports what fails.
  template <class F>
  bool Enter(F&& fn);
  void ReportFailure(JSContext* cx);
  void ReportError(const String& source, const String& description, uint32_t line, int32_t character);
  bool RunPending();
  void ScanCalledNames(const String& code);
  JSObject* ItemObject(JSContext* cx, TItem& item);

  IActiveScriptSite* FSite = nullptr;
  JSContext* FCx = nullptr;
  std::thread::id FOwner;
  JS::PersistentRootedObject* FGlobal = nullptr;
  TScriptState FState = SCRIPTSTATE_UNINITIALIZED;
  std::vector<std::pair<String, uint32_t>> FPending;  // text and starting line
  std::vector<TItem> FItems;
  std::unordered_set<String> FCalledNames;
  std::vector<std::weak_ptr<TDispHolder>> FHolders;
  std::mutex FInterruptLock;  // guards FCx for InterruptScriptThread and FInterruptInfo
  TExcepInfo FInterruptInfo;
  std::atomic<bool> FInterrupt{false};
  uint32_t FInterruptLine = 0;
  int32_t FInterruptColumn = 0;
  bool FOutOfMemory = false;
  int FDepth = 0;
};

TJavaScriptEngine* EngineOf(JSContext* cx) {
  JS::Realm* realm = JS::GetCurrentRealmOrNull(cx);
  return realm ? static_cast<TJavaScriptEngine*>(JS::GetRealmPrivate(realm)) : nullptr;
}

bool InterruptCallback(JSContext* cx) {
  TJavaScriptEngine* engine = tContext.running;
  if (engine && engine->InterruptRequested()) {
    engine->NoteInterruptPosition(cx);
    return false;  // ends the script; nothing in it can catch that
  }
  return true;
}

void TJavaScriptEngine::NoteInterruptPosition(JSContext* cx) {
  unsigned line = 0, column = 0;
  if (JS::DescribeScriptedCaller(cx, nullptr, &line, &column)) {
    FInterruptLine = line;
    FInterruptColumn = static_cast<int32_t>(column);
  }
}

// ---- values --------------------------------------------------------------------------------------

bool ToJS(JSContext* cx, const Variant& value, JS::MutableHandleValue out);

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
        if (!JS_GetElement(cx, obj, i, &item) || !FromJS(cx, item, items[i])) return false;
      }
      out = Variant::Array(std::move(items));
      return true;
    }
    JS::RootedString text(cx, JS::ToString(cx, value));
    if (!text) return false;
    out = Variant(JSStringToString(cx, text));
  } else {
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
    case varDate: out.setDouble(value.AsDouble()); return true;
    case varDispatch: {
      std::shared_ptr<IDispatch> dispatch = value.AsDispatch();
      if (!dispatch) {
        out.setNull();
        return true;
      }
      TJavaScriptEngine* engine = EngineOf(cx);
      JSObject* obj = engine ? engine->NewDispatchObject(cx, dispatch) : nullptr;
      if (!obj) return false;
      out.setObject(*obj);
      return true;
    }
    case varError: out.setUndefined(); return true;
    default: break;
  }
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
  const std::shared_ptr<IDispatch> dispatch = DispatchOfObject(target);
  if (!dispatch) {
    JS_ReportErrorASCII(cx, "The object is no longer available.");
    return false;
  }
  Variant result;
  TExcepInfo info;
  HRESULT hr;
  try {
    hr = dispatch->Invoke(id, flags, args, &result, &info, nullptr);
  } catch (const std::exception& e) {
    JS_ReportErrorUTF8(cx, "%s", e.what());
    return false;
  } catch (...) {
    JS_ReportErrorASCII(cx, "An unknown error ended the call.");
    return false;
  }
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

bool ArgsToVariants(JSContext* cx, const JS::CallArgs& args, std::vector<Variant>& out) {
  out.resize(args.length());
  for (unsigned i = 0; i < args.length(); ++i)
    if (!FromJS(cx, args[i], out[i])) return false;
  return true;
}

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
  if (!FromJS(cx, args.get(0), values[0])) return false;
  return InvokeMember(cx, MemberTarget(args), MemberId(args), DISPATCH_PROPERTYPUT, values, args.rval());
}

bool MemberCall(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::vector<Variant> values;
  if (!ArgsToVariants(cx, args, values)) return false;
  return InvokeMember(cx, MemberTarget(args), MemberId(args), DISPATCH_METHOD | DISPATCH_PROPERTYGET, values,
                      args.rval());
}

JSObject* NewMemberFunction(JSContext* cx, JSNative native, unsigned nargs, JS::HandleId id, JS::HandleObject target,
                            DISPID dispId) {
  JSFunction* fun = js::NewFunctionByIdWithReserved(cx, native, nargs, 0, id);
  if (!fun) return nullptr;
  JSObject* obj = JS_GetFunctionObject(fun);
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
  if (engine->IsCalledName(name)) {
    JS::RootedObject fun(cx, NewMemberFunction(cx, MemberCall, 0, functionId, target, ids[0]));
    if (!fun) return false;
    JS::RootedValue value(cx, JS::ObjectValue(*fun));
    if (!JS_DefinePropertyById(cx, obj, id, value, JSPROP_ENUMERATE)) return false;
  } else {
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
  return DefineMember(cx, obj, obj, id, resolved);
}

void DispatchFinalize(JS::GCContext*, JSObject* obj) {
  delete JS::GetMaybePtrFromReservedSlot<std::shared_ptr<TDispHolder>>(obj, 0);
}

bool GlobalResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved) {
  if (!JS_ResolveStandardClass(cx, obj, id, resolved)) return false;
  if (*resolved || !id.isString()) return true;
  TJavaScriptEngine* engine = EngineOf(cx);
  return engine ? engine->ResolveGlobalMember(cx, obj, id, resolved) : true;
}

bool GlobalMayResolve(const JSAtomState&, jsid id, JSObject*) { return id.isString(); }

// Objects made by class name wait for the native object factory; until it exists they fail clearly.
bool NoActiveXObject(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  const String cls = args.length() > 0 && args[0].isString() ? JSStringToString(cx, args[0].toString()) : String();
  JS_ReportErrorUTF8(cx, "Cannot create the object %s: no native object factory is available.",
                     ToUtf8(cls).c_str());
  return false;
}

bool NoEnumerator(JSContext* cx, unsigned, JS::Value*) {
  JS_ReportErrorASCII(cx, "Cannot create an Enumerator: no native object factory is available.");
  return false;
}

// ---- the engine's operations ----------------------------------------------------------------------

JSObject* TJavaScriptEngine::NewDispatchObject(JSContext* cx, const std::shared_ptr<IDispatch>& dispatch) {
  JSObject* obj = JS_NewObject(cx, &kDispatchClass);
  if (!obj) return nullptr;
  auto holder = std::make_shared<TDispHolder>();
  holder->Dispatch = dispatch;
  FHolders.push_back(holder);
  JS::SetReservedSlot(obj, 0, JS::PrivateValue(new std::shared_ptr<TDispHolder>(std::move(holder))));
  return obj;
}

JSObject* TJavaScriptEngine::ItemObject(JSContext* cx, TItem& item) {
  if (item.Object) return *item.Object;
  std::shared_ptr<IDispatch> dispatch;
  if (!FSite || Failed(FSite->GetItemInfo(item.Name, SCRIPTINFO_IUNKNOWN, dispatch)) || !dispatch) return nullptr;
  JSObject* obj = NewDispatchObject(cx, dispatch);
  if (obj) item.Object = new JS::PersistentRootedObject(cx, obj);
  return obj;
}

bool TJavaScriptEngine::ResolveGlobalMember(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved) {
  *resolved = false;
  for (TItem& item : FItems) {
    if (!(item.Flags & SCRIPTITEM_GLOBALMEMBERS)) continue;
    JS::RootedObject target(cx, ItemObject(cx, item));
    if (!target) continue;
    if (!DefineMember(cx, global, target, id, resolved)) return false;
    if (*resolved) return true;
  }
  return true;
}

HRESULT TJavaScriptEngine::InitNew() {
  JSContext* cx = ThreadContext();
  if (!cx) return E_FAIL;
  FCx = cx;
  FOwner = std::this_thread::get_id();
  JS::RealmOptions options;
  options.creationOptions().setNewCompartmentInExistingZone(*tContext.zoneAnchor);
  JSObject* global = JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::DontFireOnNewGlobalHook, options);
  if (!global) {
    // A failure to make a global is mostly garbage of earlier scripts: collect once and retry.
    JS_GC(cx);
    global = JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::DontFireOnNewGlobalHook, options);
  }
  if (!global) {
    JS_ClearPendingException(cx);
    return E_FAIL;
  }
  FGlobal = new JS::PersistentRootedObject(cx, global);
  JS::SetRealmPrivate(JS::GetObjectRealmOrNull(global), this);
  {
    JSAutoRealm realm(cx, global);
    JS::RootedObject g(cx, global);
    if (!JS_DefineFunction(cx, g, "ActiveXObject", NoActiveXObject, 1, JSFUN_CONSTRUCTOR) ||
        !JS_DefineFunction(cx, g, "Enumerator", NoEnumerator, 1, JSFUN_CONSTRUCTOR))
      JS_ClearPendingException(cx);
  }
  FState = SCRIPTSTATE_UNINITIALIZED;
  return S_OK;
}

HRESULT TJavaScriptEngine::AddNamedItem(const String& name, uint32_t flags) {
  if (!FGlobal) return E_UNEXPECTED;
  for (TItem& item : FItems)
    if (item.Name == name) {
      item.Flags = flags;
      return S_OK;
    }
  FItems.push_back(TItem{name, flags});
  if (flags & SCRIPTITEM_GLOBALMEMBERS) return S_OK;
  // A visible item is a global name of its own.
  bool ok = Enter([&](JSContext* cx) {
    JS::RootedObject global(cx, *FGlobal);
    JS::RootedObject obj(cx, ItemObject(cx, FItems.back()));
    if (!obj) return true;
    JS::RootedValue value(cx, JS::ObjectValue(*obj));
    return JS_DefineUCProperty(cx, global, name.data(), name.size(), value, JSPROP_ENUMERATE | JSPROP_READONLY);
  });
  return ok ? S_OK : E_FAIL;
}

void TJavaScriptEngine::ScanCalledNames(const String& code) {
  // Every identifier followed by "(" (blanks between allowed), wherever it stands.
  const size_t n = code.size();
  auto isStart = [](Char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'$'; };
  auto isPart = [&](Char c) { return isStart(c) || (c >= u'0' && c <= u'9'); };
  for (size_t i = 0; i < n;) {
    if (!isStart(code[i]) || (i > 0 && isPart(code[i - 1]))) {
      ++i;
      continue;
    }
    size_t e = i;
    while (e < n && isPart(code[e])) ++e;
    size_t k = e;
    while (k < n && (code[k] == u' ' || code[k] == u'\t')) ++k;
    if (k < n && code[k] == u'(') FCalledNames.insert(code.substr(i, e - i));
    i = e;
  }
}

template <class F>
bool TJavaScriptEngine::Enter(F&& fn) {
  JSContext* cx = FCx;
  if (!cx || !FGlobal || std::this_thread::get_id() != FOwner) return false;
  JSAutoRealm realm(cx, *FGlobal);
  TJavaScriptEngine* outer = tContext.running;
  tContext.running = this;
  ++FDepth;
  bool ok = false;
  if (FInterrupt.load()) {
    NoteInterruptPosition(cx);
  } else {
    try {
      ok = fn(cx);
    } catch (...) {
      ok = false;
      JS_ReportErrorASCII(cx, "An unknown error ended the script.");
    }
  }
  --FDepth;
  tContext.running = outer;
  if (!ok && FDepth == 0) ReportFailure(cx);
  if (!ok) JS_ClearPendingException(cx);
  return ok;
}

void TJavaScriptEngine::ReportError(const String& source, const String& description, uint32_t line,
                                    int32_t character) {
  if (!FSite) return;
  struct TError final : IActiveScriptError {
    TExcepInfo Info;
    uint32_t Line;
    int32_t Character;
    HRESULT GetExceptionInfo(TExcepInfo& info) override {
      info = Info;
      return S_OK;
    }
    HRESULT GetSourcePosition(uint32_t& context, uint32_t& line, int32_t& character) override {
      context = 0;
      line = Line;
      character = Character;
      return S_OK;
    }
  } error;
  error.Info.Source = source;
  error.Info.Description = description;
  error.Info.scode = SCRIPT_E_REPORTED;
  error.Line = line;
  error.Character = character;
  FSite->OnScriptError(&error);
}

void TJavaScriptEngine::ReportFailure(JSContext* cx) {
  if (!JS_IsExceptionPending(cx)) {
    if (FInterrupt.load()) {
      TExcepInfo info;
      {
        std::lock_guard<std::mutex> guard(FInterruptLock);
        info = FInterruptInfo;
      }
      ReportError(info.Source, info.Description.empty() ? String(u"Script execution interrupted.") : info.Description,
                  FInterruptLine ? FInterruptLine - 1 : 0, FInterruptColumn ? FInterruptColumn - 1 : 0);
    } else {
      ReportError(u"JavaScript runtime error", u"The script was ended by an error it could not report.", 0, 0);
    }
    return;
  }
  JS::ExceptionStack stack(cx);
  if (!JS::StealPendingExceptionStack(cx, &stack)) {
    JS_ClearPendingException(cx);
    ReportError(u"JavaScript runtime error", u"The script failed.", 0, 0);
    return;
  }
  JS::ErrorReportBuilder builder(cx);
  if (!builder.init(cx, stack, JS::ErrorReportBuilder::NoSideEffects)) {
    JS_ClearPendingException(cx);
    ReportError(u"JavaScript runtime error", u"The script failed.", 0, 0);
    return;
  }
  JSErrorReport* report = builder.report();
  String message = builder.toStringResult() ? FromUtf8(builder.toStringResult().c_str()) : String();
  if (message.empty() && report && report->message()) message = FromUtf8(report->message().c_str());
  const bool syntax = report && report->exnType == JSEXN_SYNTAXERR;
  if (message == u"uncaught exception: out of memory" || message == u"out of memory") {
    FOutOfMemory = true;
    message = u"Out of memory: the script used more than the " +
              FromUtf8(std::to_string(kJavaScriptHeapLimitBytes >> 20)) + u" MB a script engine may hold.";
  }
  uint32_t line = report && report->lineno ? report->lineno - 1 : 0;
  // A syntax error's column counts from 0, a run-time error's from 1.
  int32_t column = report ? static_cast<int32_t>(report->column) : 0;
  if (!syntax && column > 0) --column;
  JS_ClearPendingException(cx);
  ReportError(syntax ? u"JavaScript compilation error" : u"JavaScript runtime error", message, line, column);
}

bool TJavaScriptEngine::RunPending() {
  std::vector<std::pair<String, uint32_t>> pending;
  pending.swap(FPending);
  for (const auto& [code, startLine] : pending) {
    const bool ok = Enter([&](JSContext* cx) {
      JS::CompileOptions options(cx);
      options.setFileAndLine("script", startLine + 1);
      JS::SourceText<char16_t> source;
      if (!source.init(cx, code.data(), code.size(), JS::SourceOwnership::Borrowed)) return false;
      JS::RootedValue rval(cx);
      return JS::Evaluate(cx, options, source, &rval);
    });
    if (!ok) return false;
  }
  return true;
}

HRESULT TJavaScriptEngine::SetScriptState(TScriptState state) {
  if (!FGlobal) return E_UNEXPECTED;
  FState = state;
  if (state == SCRIPTSTATE_STARTED && !FPending.empty()) RunPending();
  return S_OK;
}

HRESULT TJavaScriptEngine::ParseScriptText(const String& code, uint32_t, uint32_t startingLine, uint32_t flags,
                                           Variant* result) {
  if (!FGlobal) return E_UNEXPECTED;
  ScanCalledNames(code);
  if (result) *result = Variant();
  const bool expression = (flags & SCRIPTTEXT_ISEXPRESSION) != 0;
  if (FState == SCRIPTSTATE_INITIALIZED) {
    // Checked, never run.
    const bool ok = Enter([&](JSContext* cx) {
      JS::CompileOptions options(cx);
      options.setFileAndLine("script", startingLine + 1);
      JS::SourceText<char16_t> source;
      if (!source.init(cx, code.data(), code.size(), JS::SourceOwnership::Borrowed)) return false;
      return JS::Compile(cx, options, source) != nullptr;
    });
    return ok ? S_OK : SCRIPT_E_REPORTED;
  }
  if (FState != SCRIPTSTATE_STARTED && !expression) {
    FPending.emplace_back(code, startingLine);
    return S_OK;
  }
  Variant value;
  const bool ok = Enter([&](JSContext* cx) {
    JS::CompileOptions options(cx);
    options.setFileAndLine("script", startingLine + 1);
    JS::SourceText<char16_t> source;
    if (!source.init(cx, code.data(), code.size(), JS::SourceOwnership::Borrowed)) return false;
    JS::RootedValue rval(cx);
    if (!JS::Evaluate(cx, options, source, &rval)) return false;
    return FromJS(cx, rval, value);
  });
  if (!ok) return SCRIPT_E_REPORTED;
  if (result) *result = value;
  return S_OK;
}

bool TJavaScriptEngine::HasFunction(const String& name) {
  bool found = false;
  Enter([&](JSContext* cx) {
    JS::RootedObject global(cx, *FGlobal);
    JS::RootedValue value(cx);
    bool has = false;
    if (!JS_HasUCProperty(cx, global, name.data(), name.size(), &has)) return false;
    if (!has) return true;
    if (!JS_GetUCProperty(cx, global, name.data(), name.size(), &value)) return false;
    found = value.isObject() && JS::IsCallable(&value.toObject());
    return true;
  });
  return found;
}

bool TJavaScriptEngine::CallFunction(const String& name, const std::vector<Variant>& args, Variant* result,
                                     HRESULT& hr) {
  Variant value;
  const bool ok = Enter([&](JSContext* cx) {
    JS::RootedObject global(cx, *FGlobal);
    JS::RootedValue fun(cx);
    if (!JS_GetUCProperty(cx, global, name.data(), name.size(), &fun)) return false;
    JS::RootedValueVector argv(cx);
    for (const Variant& arg : args) {
      JS::RootedValue v(cx);
      if (!ToJS(cx, arg, &v) || !argv.append(v)) return false;
    }
    JS::RootedValue rval(cx);
    if (!JS_CallFunctionValue(cx, global, fun, JS::HandleValueArray(argv), &rval)) return false;
    return FromJS(cx, rval, value);
  });
  hr = ok ? S_OK : SCRIPT_E_REPORTED;
  if (ok && result) *result = value;
  return ok;
}

HRESULT TJavaScriptEngine::InterruptScriptThread(int32_t, const TExcepInfo& info) {
  std::lock_guard<std::mutex> guard(FInterruptLock);
  FInterruptInfo = info;
  FInterrupt = true;
  if (FCx) JS_RequestInterruptCallback(FCx);
  return S_OK;
}

HRESULT TJavaScriptEngine::Close() {
  if (!FGlobal) return S_OK;
  // Only the engine's own thread may touch its objects; elsewhere the global is left to its thread.
  if (std::this_thread::get_id() != FOwner) return S_OK;
  for (std::weak_ptr<TDispHolder>& weak : FHolders)
    if (std::shared_ptr<TDispHolder> holder = weak.lock()) holder->Dispatch.reset();
  FHolders.clear();
  for (TItem& item : FItems) delete item.Object;
  FItems.clear();
  JS::SetRealmPrivate(JS::GetObjectRealmOrNull(*FGlobal), nullptr);
  delete FGlobal;
  FGlobal = nullptr;
  {
    std::lock_guard<std::mutex> guard(FInterruptLock);
    FCx = nullptr;
  }
  FPending.clear();
  FState = SCRIPTSTATE_CLOSED;
  TThreadContext& t = tContext;
  if (t.cx && (++t.scriptsSinceGC >= kScriptsPerGC || FOutOfMemory)) {
    t.scriptsSinceGC = 0;
    JS_GC(t.cx);
  }
  return S_OK;
}

// The script's global functions as a dispatch object.
class TJsCodeObject final : public IDispatch {
 public:
  explicit TJsCodeObject(std::weak_ptr<TJavaScriptEngine> engine) : FEngine(std::move(engine)) {}
  HRESULT GetIDsOfNames(const std::vector<String>& names, std::vector<DISPID>& ids) override {
    ids.assign(names.size(), DISPID_UNKNOWN);
    std::shared_ptr<TJavaScriptEngine> engine = FEngine.lock();
    if (!engine || names.empty()) return DISP_E_UNKNOWNNAME;
    for (size_t i = 0; i < names.size(); ++i) {
      if (!engine->HasFunction(names[i])) return DISP_E_UNKNOWNNAME;
      FNames.push_back(names[i]);
      ids[i] = static_cast<DISPID>(FNames.size());
    }
    return S_OK;
  }
  HRESULT Invoke(DISPID id, uint16_t, const std::vector<Variant>& args, Variant* result, TExcepInfo*,
                 unsigned*) override {
    std::shared_ptr<TJavaScriptEngine> engine = FEngine.lock();
    if (!engine) return RPC_E_DISCONNECTED;
    if (id < 1 || static_cast<size_t>(id) > FNames.size()) return DISP_E_MEMBERNOTFOUND;
    HRESULT hr = S_OK;
    engine->CallFunction(FNames[static_cast<size_t>(id) - 1], args, result, hr);
    return hr;
  }

 private:
  std::weak_ptr<TJavaScriptEngine> FEngine;
  std::vector<String> FNames;
};

std::shared_ptr<IDispatch> TJavaScriptEngine::GetScriptDispatch() {
  if (!FGlobal) return nullptr;
  return std::make_shared<TJsCodeObject>(weak_from_this());
}

}  // namespace

void RegisterJavaScriptEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto factory = []() -> IActiveScriptPtr { return std::make_shared<TJavaScriptEngine>(); };
    RegisterActiveScriptLanguage(u"JavaScript", factory);
    RegisterActiveScriptLanguage(u"JScript", factory);
  });
}

}  // namespace ql
