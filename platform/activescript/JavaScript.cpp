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
#include "platform/activescript/JavaScript.Internal.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql {

#pragma GCC visibility push(hidden)
namespace jsengine {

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

}  // namespace jsengine
#pragma GCC visibility pop

using jsengine::TJavaScriptEngine;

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
