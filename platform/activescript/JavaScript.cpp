// JavaScript on SpiderMonkey behind the script-engine contract.
//
// One SpiderMonkey context per thread that runs scripts (a context is bound to its thread), made on
// first use and destroyed when the thread ends; the self-hosted code is compiled once per process
// and handed to every further context. Globals are made once per thread and lent to the engines
// opened on it: each open runs its code on two objects of its own in front of the lent global, a
// scope object that takes its declarations and `this` members and resolves the host's names
// (named items and bare names), and behind it a variables object that takes its undeclared
// assignments. Nothing of an open stays on the global; its built-in objects are shared by the
// scripts of a thread. The Baseline compiler and Ion stay off (the Baseline interpreter runs):
// build scripts are short, and without compiled code threads do not contend for it.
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
#include <js/friend/JSMEnvironment.h>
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
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/activescript/Interfaces.h"
#include "platform/com/AutoObject.h"
#include "platform/com/ObjectFactory.h"
#include "platform/rtl/LazyLibrary.h"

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

// The contexts alive in the process. A thread that ran scripts may still be ending while the
// process exits: the engine is shut down only once its contexts are gone, and a context that ends
// after that is left to the exit. Never destroyed, so that late threads still find it.
struct TLifetime {
  std::mutex Lock;
  std::condition_variable Changed;
  int LiveContexts = 0;
  bool ShutDown = false;
};
TLifetime& Lifetime() {
  static TLifetime* lifetime = new TLifetime;
  return *lifetime;
}

void EnsureProcessInit() {
  std::call_once(gInitOnce, [] {
    Lifetime();
    JS::SetProcessBuildIdOp(BuildId);
    gInitOk = JS_Init();
    // The engine's helper threads must end before its own static objects go at exit.
    if (gInitOk)
      std::atexit([] {
        TLifetime& life = Lifetime();
        std::unique_lock<std::mutex> guard(life.Lock);
        life.Changed.wait_for(guard, std::chrono::seconds(2), [&] { return life.LiveContexts == 0; });
        life.ShutDown = true;
        if (life.LiveContexts == 0) JS_ShutDown();
      });
  });
}

class TJavaScriptEngine;

// Scripts per context between full collections; the engine's own triggers collect in between.
constexpr unsigned kScriptsPerGC = 1000;
// Idle globals a thread keeps: one per engine open at once on it (nested scripts), within reason.
constexpr size_t kIdleGlobalsPerThread = 4;
// Named items an open mostly gets: the action's six and the site's own.
constexpr size_t kItemsAtOpen = 16;

// A global of a thread with the scripts compiled in it, kept by text: conditions and event scripts
// repeat, and compiling costs more than running them. Scripts compiled for a non-syntactic scope
// run in any variables object.
constexpr size_t kCachedScriptsPerGlobal = 64;
struct TLentGlobal {
  JS::PersistentRootedObject Global;
  std::unordered_map<String, std::unique_ptr<JS::PersistentRootedScript>> Scripts;
  TLentGlobal(JSContext* cx, JSObject* global) : Global(cx, global) {}
};

// Roots that an engine closed on another thread leaves to the thread that owns them; that thread
// frees them at its next open or when it ends. Once it has ended nothing may touch them.
struct TOrphans {
  std::mutex Lock;
  bool Alive = true;
  std::vector<JS::PersistentRootedObject*> Roots;
  std::vector<TLentGlobal*> Globals;
};

struct TThreadContext {
  JSContext* cx = nullptr;
  JS::PersistentRootedObject* zoneAnchor = nullptr;
  std::vector<TLentGlobal*> idleGlobals;
  std::shared_ptr<TOrphans> orphans = std::make_shared<TOrphans>();
  unsigned scriptsSinceGC = 0;
  TJavaScriptEngine* running = nullptr;
  void FreeOrphans() {
    std::vector<JS::PersistentRootedObject*> roots;
    std::vector<TLentGlobal*> globals;
    {
      std::lock_guard<std::mutex> guard(orphans->Lock);
      roots.swap(orphans->Roots);
      globals.swap(orphans->Globals);
    }
    for (JS::PersistentRootedObject* root : roots) delete root;
    for (TLentGlobal* lent : globals) {
      // Its realm may still name its engine, which is gone.
      if (lent->Global) JS::SetRealmPrivate(JS::GetObjectRealmOrNull(lent->Global), nullptr);
      delete lent;
    }
  }
  ~TThreadContext() {
    if (!cx) return;
    FreeOrphans();
    TLifetime& life = Lifetime();
    std::lock_guard<std::mutex> guard(life.Lock);
    // Unless the process is exiting without waiting for this thread.
    if (!life.ShutDown) {
      for (TLentGlobal* lent : idleGlobals) delete lent;
      delete zoneAnchor;
      JS_DestroyContext(cx);
      --life.LiveContexts;
      life.Changed.notify_all();
    }
    // Roots left here meanwhile, and those of engines closed later, belong to no live context any
    // more (its end unlinked them): their closer frees them.
    std::lock_guard<std::mutex> orphanGuard(orphans->Lock);
    orphans->Alive = false;
    for (JS::PersistentRootedObject* root : orphans->Roots) delete root;
    for (TLentGlobal* lent : orphans->Globals) delete lent;
    orphans->Roots.clear();
    orphans->Globals.clear();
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
const JSClassOps kGlobalClassOps = {
    nullptr, nullptr, nullptr, JS_NewEnumerateStandardClasses, GlobalResolve, GlobalMayResolve,
    nullptr, nullptr, nullptr, JS_GlobalObjectTraceHook};
const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &kGlobalClassOps, nullptr, nullptr, nullptr};
bool ScopeResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
bool ScopeMayResolve(const JSAtomState& names, jsid id, JSObject* maybeObj);
const JSClassOps kScopeClassOps = {nullptr,         nullptr, nullptr, nullptr, ScopeResolve,
                                   ScopeMayResolve, nullptr, nullptr, nullptr, nullptr};
const JSClass kScopeClass = {"Scope", 0, &kScopeClassOps, nullptr, nullptr, nullptr};

JSContext* ThreadContext() {
  TThreadContext& t = tContext;
  if (t.cx) return t.cx;
  EnsureProcessInit();
  if (!gInitOk) return nullptr;
  TLifetime& life = Lifetime();
  {
    std::lock_guard<std::mutex> guard(life.Lock);
    if (life.ShutDown) return nullptr;
    ++life.LiveContexts;
  }
  auto giveUp = [&life](JSContext* made) -> JSContext* {
    if (made) JS_DestroyContext(made);
    std::lock_guard<std::mutex> guard(life.Lock);
    --life.LiveContexts;
    life.Changed.notify_all();
    return nullptr;
  };
  JSContext* cx = JS_NewContext(static_cast<uint32_t>(kJavaScriptHeapLimitBytes));
  if (!cx) return giveUp(nullptr);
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
  if (!ok) return giveUp(cx);
  JS_AddInterruptCallback(cx, InterruptCallback);
  JS::RealmOptions options;
  JSObject* anchor = JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::DontFireOnNewGlobalHook, options);
  if (!anchor) return giveUp(cx);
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
const JSClassOps kDispatchClassOps = {nullptr,          nullptr, nullptr, nullptr, DispatchResolve, DispatchMayResolve,
                                      DispatchFinalize, nullptr, nullptr, nullptr};
const JSClass kDispatchClass = {
    "DispatchObject", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE, &kDispatchClassOps, nullptr, nullptr,
    nullptr};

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
  // The open's code runs on its own scope object (FScope) in front of the lent global.
  bool RunStatements(JSContext* cx, const String& code, uint32_t startLine);
  bool EvaluateExpression(JSContext* cx, const String& code, uint32_t startLine, JS::MutableHandleValue rval);
  JSScript* CompiledScript(JSContext* cx, const String& code, uint32_t startLine, bool expression);
  void ScanCalledNames(const String& code);
  JSObject* ItemObject(JSContext* cx, TItem& item);

  IActiveScriptSite* FSite = nullptr;
  JSContext* FCx = nullptr;
  std::thread::id FOwner;
  TLentGlobal* FLent = nullptr;                      // the thread's global this open borrows
  JS::PersistentRootedObject* FGlobal = nullptr;     // &FLent->Global
  JS::PersistentRootedObject* FScope = nullptr;      // this open's scope object: declarations, host names
  JS::PersistentRootedObject* FVariables = nullptr;  // behind it: undeclared assignments
  std::shared_ptr<TOrphans> FOwnerOrphans;
  std::unordered_set<String> FUnresolved;  // names the host does not know, asked once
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
    if (standard) return true;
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
  return ToJS(cx, Variant(enumerator), args.rval());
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
  const String name = IdToString(cx, id);
  // Every name a script reads passes here until found: the host is asked once per open.
  if (name.empty() || FUnresolved.count(name)) return true;
  // A visible item is a global name of its own, made on first use.
  for (TItem& item : FItems) {
    if ((item.Flags & SCRIPTITEM_GLOBALMEMBERS) || item.Name != name) continue;
    JS::RootedObject obj(cx, ItemObject(cx, item));
    if (!obj) return true;
    JS::RootedValue value(cx, JS::ObjectValue(*obj));
    if (!JS_DefinePropertyById(cx, global, id, value, JSPROP_ENUMERATE | JSPROP_READONLY)) return false;
    *resolved = true;
    return true;
  }
  for (TItem& item : FItems) {
    if (!(item.Flags & SCRIPTITEM_GLOBALMEMBERS)) continue;
    JS::RootedObject target(cx, ItemObject(cx, item));
    if (!target) continue;
    if (!DefineMember(cx, global, target, id, resolved)) return false;
    if (*resolved) return true;
  }
  FUnresolved.insert(name);
  return true;
}

// A global of the thread's zone with the natives every script sees.
JSObject* NewGlobal(JSContext* cx) {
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
    return nullptr;
  }
  {
    JSAutoRealm realm(cx, global);
    JS::RootedObject g(cx, global);
    if (!JS_DefineFunction(cx, g, "ActiveXObject", NewActiveXObject, 1, JSFUN_CONSTRUCTOR) ||
        !JS_DefineFunction(cx, g, "Enumerator", NewEnumerator, 1, JSFUN_CONSTRUCTOR))
      JS_ClearPendingException(cx);
  }
  return global;
}

HRESULT TJavaScriptEngine::InitNew() {
  JSContext* cx = ThreadContext();
  if (!cx) return E_FAIL;
  if (FGlobal) Close();
  TThreadContext& t = tContext;
  t.FreeOrphans();
  TLentGlobal* lent = nullptr;
  if (!t.idleGlobals.empty()) {
    lent = t.idleGlobals.back();
    t.idleGlobals.pop_back();
  } else if (JSObject* made = NewGlobal(cx)) {
    lent = new TLentGlobal(cx, made);
  }
  if (!lent) return E_FAIL;
  JSObject* scope = nullptr;
  JSObject* variables = nullptr;
  {
    JSAutoRealm realm(cx, lent->Global);
    variables = JS::NewJSMEnvironment(cx);
    if (variables) scope = JS_NewObjectWithGivenProto(cx, &kScopeClass, nullptr);
  }
  if (!scope) {
    JS_ClearPendingException(cx);
    t.idleGlobals.push_back(lent);
    return E_FAIL;
  }
  FCx = cx;
  FOwner = std::this_thread::get_id();
  FLent = lent;
  FGlobal = &lent->Global;
  FScope = new JS::PersistentRootedObject(cx, scope);
  FVariables = new JS::PersistentRootedObject(cx, variables);
  FOwnerOrphans = t.orphans;
  FOutOfMemory = false;
  FItems.reserve(kItemsAtOpen);
  JS::SetRealmPrivate(JS::GetObjectRealmOrNull(*FGlobal), this);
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
  // Names resolve on first use (ResolveGlobalMember), so an item the script never names costs nothing.
  FItems.push_back(TItem{name, flags});
  return S_OK;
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

bool TJavaScriptEngine::RunStatements(JSContext* cx, const String& code, uint32_t startLine) {
  // An open without text (an engine that only evaluates) has nothing to compile.
  if (code.find_first_not_of(u" \t\r\n") == String::npos) return true;
  JS::RootedScript script(cx, CompiledScript(cx, code, startLine, false));
  if (!script) return false;
  JS::RootedObject variables(cx, *FVariables);
  JS::RootedObjectVector targets(cx);
  if (!targets.append(*FScope)) return false;
  return JS::ExecuteInJSMEnvironment(cx, script, variables, targets);
}

bool TJavaScriptEngine::EvaluateExpression(JSContext* cx, const String& code, uint32_t startLine,
                                           JS::MutableHandleValue rval) {
  JS::RootedScript script(cx, CompiledScript(cx, code, startLine, true));
  if (!script) return false;
  JS::RootedObjectVector chain(cx);
  if (!chain.append(*FScope)) return false;
  return JS_ExecuteScript(cx, chain, script, rval);
}

JSScript* TJavaScriptEngine::CompiledScript(JSContext* cx, const String& code, uint32_t startLine, bool expression) {
  // The key holds what the compilation depends on: the kind, the first line, the text.
  String key(1, expression ? u'E' : u'S');
  key += FromUtf8(std::to_string(startLine));
  key += u':';
  key += code;
  auto it = FLent->Scripts.find(key);
  if (it != FLent->Scripts.end()) return *it->second;
  JS::CompileOptions options(cx);
  options.setFileAndLine("script", startLine + 1).setNonSyntacticScope(true);
  JS::SourceText<char16_t> source;
  if (!source.init(cx, code.data(), code.size(), JS::SourceOwnership::Borrowed)) return nullptr;
  JSScript* script = JS::Compile(cx, options, source);
  if (!script) return nullptr;
  if (FLent->Scripts.size() >= kCachedScriptsPerGlobal) FLent->Scripts.clear();
  FLent->Scripts.emplace(std::move(key), std::make_unique<JS::PersistentRootedScript>(cx, script));
  return script;
}

void TJavaScriptEngine::ReportError(const String& source, const String& description, uint32_t line, int32_t character) {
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
  // Plain members: clang 14 does not let a lambda capture structured bindings.
  for (const auto& entry : pending) {
    const bool ok = Enter([&](JSContext* cx) { return RunStatements(cx, entry.first, entry.second); });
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
    if (!expression) return RunStatements(cx, code, startingLine);
    JS::RootedValue rval(cx);
    if (!EvaluateExpression(cx, code, startingLine, &rval)) return false;
    return FromJS(cx, rval, value);
  });
  if (!ok) return SCRIPT_E_REPORTED;
  if (result) *result = value;
  return S_OK;
}

bool TJavaScriptEngine::HasFunction(const String& name) {
  bool found = false;
  Enter([&](JSContext* cx) {
    JS::RootedObject scope(cx, *FScope);
    JS::RootedValue value(cx);
    bool has = false;
    if (!JS_HasUCProperty(cx, scope, name.data(), name.size(), &has)) return false;
    if (!has) return true;
    if (!JS_GetUCProperty(cx, scope, name.data(), name.size(), &value)) return false;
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
    JS::RootedObject scope(cx, *FScope);
    JS::RootedValue fun(cx);
    if (!JS_GetUCProperty(cx, scope, name.data(), name.size(), &fun)) return false;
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
  for (std::weak_ptr<TDispHolder>& weak : FHolders)
    if (std::shared_ptr<TDispHolder> holder = weak.lock()) holder->Dispatch.reset();
  FHolders.clear();
  if (std::this_thread::get_id() != FOwner) {
    // Only the owning thread may free the engine's roots: they wait for it there.
    std::vector<JS::PersistentRootedObject*> roots;
    for (TItem& item : FItems)
      if (item.Object) roots.push_back(item.Object);
    roots.push_back(FScope);
    roots.push_back(FVariables);
    if (FOwnerOrphans) {
      std::lock_guard<std::mutex> guard(FOwnerOrphans->Lock);
      if (FOwnerOrphans->Alive) {
        FOwnerOrphans->Roots.insert(FOwnerOrphans->Roots.end(), roots.begin(), roots.end());
        FOwnerOrphans->Globals.push_back(FLent);
      } else {
        // The owner's context has ended and unlinked them: only the holders are left to free.
        for (JS::PersistentRootedObject* root : roots) delete root;
        delete FLent;
      }
    }
    FItems.clear();
    FUnresolved.clear();
    FScope = nullptr;
    FVariables = nullptr;
    FLent = nullptr;
    FGlobal = nullptr;
    {
      std::lock_guard<std::mutex> guard(FInterruptLock);
      FCx = nullptr;
    }
    FPending.clear();
    FState = SCRIPTSTATE_CLOSED;
    return S_OK;
  }
  for (TItem& item : FItems) delete item.Object;
  FItems.clear();
  TThreadContext& t = tContext;
  FUnresolved.clear();
  JS::SetRealmPrivate(JS::GetObjectRealmOrNull(*FGlobal), nullptr);
  delete FScope;
  FScope = nullptr;
  delete FVariables;
  FVariables = nullptr;
  if (!FOutOfMemory && t.cx == FCx && t.idleGlobals.size() < kIdleGlobalsPerThread)
    t.idleGlobals.push_back(FLent);
  else
    delete FLent;
  FLent = nullptr;
  FGlobal = nullptr;
  {
    std::lock_guard<std::mutex> guard(FInterruptLock);
    FCx = nullptr;
  }
  FPending.clear();
  FCalledNames.clear();
  FState = SCRIPTSTATE_CLOSED;
  if (t.cx) {
    if (++t.scriptsSinceGC >= kScriptsPerGC || FOutOfMemory) {
      t.scriptsSinceGC = 0;
      JS_GC(t.cx);
    } else {
      JS_MaybeGC(t.cx);
    }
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

// The entry of the engine's library, through which the core's factory makes engines
// (EngineModules.h).
QL_MODULE_ENTRY void QLNewJavaScriptEngine(IActiveScriptPtr& engine) { engine = std::make_shared<TJavaScriptEngine>(); }

}  // namespace ql
