// The script engine provider and its pool.
#include "core/scripting/Provider.h"

#include <algorithm>

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/ioc/Register.h"
#include "core/scripting/ActiveScriptingEngine.h"
#include "core/scripting/Helper.h"
#include "core/scripting/ShellObject.h"
#include "core/scripting/VariablesScriptObject.h"
#include "platform/activescript/EngineModules.h"
#include "platform/activescript/vbscript/VBScript.h"

namespace ql {

// Lends script engines out by language and takes them back, moving them between a busy and an idle
// list under one lock. RegScriptEngines must run first: it registers the provider, then adds the
// engine classes that GetScriptEngine later looks up. The class list is read without the lock, so
// registration has to be finished before threads ask for engines. A borrowed engine stays on the
// busy list, where GetEngineForAction can find it by its action, until ReleaseScriptEngine resets
// it and either pools or drops it.
TQLScriptEngineProvider::~TQLScriptEngineProvider() {
  std::lock_guard<std::mutex> guard(FLock);
  FFreeEngines.clear();
  FBusyEngines.clear();
  FBusyCount.store(0, std::memory_order_release);
}

IQLActionScriptEnginePtr TQLScriptEngineProvider::GetScriptEngine(const String& language, bool forceNew) {
  const TQLScriptEngineClassPtr engineClass = GetScriptEngineClass(language);
  if (!engineClass) {
    // A misspelt language is the usual cause: the ones there are say what to write.
    String languages;
    for (const auto& c : FScriptEngineClasses) languages += (languages.empty() ? u"" : u", ") + c->EngineLanguage();
    throw Exception(u"No script engine registered for language : " + language + u" (the languages are: " + languages +
                    u")");
  }
  std::shared_ptr<TQLScriptEngine> engine;
  {
    // Searching and moving happen under one lock, so two threads cannot take the same idle engine.
    std::lock_guard<std::mutex> guard(FLock);
    // With forceNew the idle engines are left alone, and a new one is made even if one would fit.
    if (!forceNew && engineClass->CanBeCached()) {
      auto it = std::find_if(FFreeEngines.begin(), FFreeEngines.end(),
                             [&](const auto& e) { return IsScriptLanguage(e->GetLanguage(), language); });
      if (it != FFreeEngines.end()) {
        engine = *it;
        FFreeEngines.erase(it);
      }
    }
    // Create runs while the lock is held and the mutex is not recursive, so making an engine must
    // not call back into the provider's locking methods. If it raises, neither list has gained an
    // entry.
    if (!engine) engine = engineClass->Create();
    if (engine) FBusyEngines.push_back(engine);
    FBusyCount.store(FBusyEngines.size(), std::memory_order_release);
  }
  if (!engine) throw Exception(u"No script engine available for language : " + language);
  // Called after the lock is released, unlike EngineReleased, which runs inside it.
  engine->EngineAllocated();
  return engine;
}

void TQLScriptEngineProvider::ReleaseScriptEngine(const IQLActionScriptEnginePtr& engine, bool returnToPool) {
  auto ours = std::dynamic_pointer_cast<TQLScriptEngine>(engine);
  // Null and engines of a foreign type are ignored.
  if (!ours) return;
  std::lock_guard<std::mutex> guard(FLock);
  FBusyEngines.erase(std::remove(FBusyEngines.begin(), FBusyEngines.end(), ours), FBusyEngines.end());
  FBusyCount.store(FBusyEngines.size(), std::memory_order_release);
  // The reset comes before pooling, so the next borrower does not inherit the action or the
  // disable flags.
  ours->SetAction(nullptr);
  ours->SetDisableDebugger(false);
  ours->SetDisableVariables(false);
  ours->EngineReleased();
  // The limit counts idle engines of all languages together: with four idle, a fifth is not kept
  // and lives only as long as someone else holds it.
  if (returnToPool && ours->GetCanCache() && FFreeEngines.size() < kMaxIdleEngines) FFreeEngines.push_back(ours);
}

IQLActionScriptEnginePtr TQLScriptEngineProvider::GetEngineForAction(const IQLActionPtr& action) {
  // The atomic count lets this return without the lock while nothing is lent out. A null action
  // must stop here, since it would otherwise match a busy engine that has no action yet.
  if (!action || FBusyCount.load(std::memory_order_acquire) == 0) return nullptr;
  std::lock_guard<std::mutex> guard(FLock);
  for (const auto& e : FBusyEngines)
    if (e->GetAction() == action) return e;
  return nullptr;
}

void TQLScriptEngineProvider::RegisterScriptEngineClass(const TQLScriptEngineClassPtr& engineClass) {
  // A second class for a language is silently ignored, also when its name differs only in case.
  if (!engineClass || GetScriptEngineClass(engineClass->EngineLanguage())) return;
  FScriptEngineClasses.push_back(engineClass);
}

TQLScriptEngineClassPtr TQLScriptEngineProvider::GetScriptEngineClass(const String& language) const {
  for (const auto& c : FScriptEngineClasses)
    if (IsScriptLanguage(c->EngineLanguage(), language)) return c;
  return nullptr;
}

void TQLScriptEngineProvider::GetScriptLanguages(TStringList& list) const {
  for (const auto& c : FScriptEngineClasses) list.Add(c->EngineLanguage());
}

size_t TQLScriptEngineProvider::IdleCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FFreeEngines.size();
}

namespace ScriptingProvider {
void RegisterTypes() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<IQLScriptEngineProvider, TQLScriptEngineProvider>(true); });
}
}  // namespace ScriptingProvider

void RegScriptEngines() {
  // The classes live in the provider, which may not be registered yet when the actions are.
  ScriptingProvider::RegisterTypes();
  RegisterJavaScriptOnFirstUse();
  RegisterVBScriptEngine();
  RegisterScriptObjectFactories();
  RegisterActiveScriptGlobals();
  ScriptingVariables::RegisterTypes();
  // Fetched after RegisterTypes above, because the registry is the provider itself.
  const std::shared_ptr<IQLScriptEngineClassRegistry> classes = TCoreScripting::EngineClasses();
  if (!classes) return;
  classes->RegisterScriptEngineClass(std::make_shared<TQLActiveVBScriptEngineClass>());
  classes->RegisterScriptEngineClass(std::make_shared<TQLActiveJavaScriptEngineClass>());
}

}  // namespace ql
