// What the sources of the JavaScript engine share: the per-thread contexts, the engine class, the
// object classes and their hooks, and the conversions between script values and variants. Seen
// only by those sources (built as SpiderMonkey is, without RTTI).
#pragma once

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

namespace ql {

// Inside the engine only: hidden from the library's symbol table.
#pragma GCC visibility push(hidden)
namespace jsengine {

// The contexts alive in the process. A thread that ran scripts may still be ending while the
// process exits: the engine is shut down only once its contexts are gone, and a context that ends
// after that is left to the exit. Never destroyed, so that late threads still find it.
struct TLifetime {
  std::mutex Lock;
  std::condition_variable Changed;
  int LiveContexts = 0;
  bool ShutDown = false;
};
TLifetime& Lifetime();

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
extern thread_local TThreadContext tContext;

void EnsureProcessInit();
JSContext* ThreadContext();
bool InterruptCallback(JSContext* cx);

// The classes of the objects scripts see and their hooks (JavaScript.Values.cpp).
extern const JSClass kGlobalClass;
extern const JSClass kScopeClass;
extern const JSClass kDispatchClass;
bool GlobalResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
bool GlobalMayResolve(const JSAtomState& names, jsid id, JSObject* maybeObj);
bool ScopeResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);
bool ScopeMayResolve(const JSAtomState& names, jsid id, JSObject* maybeObj);
void DispatchFinalize(JS::GCContext*, JSObject* obj);
bool DispatchResolve(JSContext* cx, JS::HandleObject obj, JS::HandleId id, bool* resolved);

String JSStringToString(JSContext* cx, JSString* str);
String IdToString(JSContext* cx, JS::HandleId id);
bool FromJS(JSContext* cx, JS::HandleValue value, Variant& out);
bool ToJS(JSContext* cx, const Variant& value, JS::MutableHandleValue out);
bool ArgsToVariants(JSContext* cx, const JS::CallArgs& args, std::vector<Variant>& out);
// Defines the member `id` of the dispatch behind target on obj; false only for a JS failure.
bool DefineMember(JSContext* cx, JS::HandleObject obj, JS::HandleObject target, JS::HandleId id, bool* resolved);
bool NewActiveXObject(JSContext* cx, unsigned argc, JS::Value* vp);
bool NewEnumerator(JSContext* cx, unsigned argc, JS::Value* vp);

struct TDispHolder {
  std::shared_ptr<IDispatch> Dispatch;
};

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

TJavaScriptEngine* EngineOf(JSContext* cx);

}  // namespace jsengine
#pragma GCC visibility pop

}  // namespace ql
