// The process-wide script engine provider: one registered engine class per language and a small
// pool of idle engines shared by every build of the process.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/scripting/Engine.h"

namespace ql {

// The engine classes behind the provider.
class IQLScriptEngineClassRegistry {
 public:
  virtual ~IQLScriptEngineClassRegistry() = default;
  // The first class registered for a language wins.
  virtual void RegisterScriptEngineClass(const TQLScriptEngineClassPtr& engineClass) = 0;
  // None when no class is registered for the language (ASCII case ignored).
  virtual TQLScriptEngineClassPtr GetScriptEngineClass(const String& language) const = 0;
  // Appends each class's language, in registration order.
  virtual void GetScriptLanguages(TStringList& list) const = 0;
};

// Engines of a language whose class may be pooled return to a pool of at most kMaxIdleEngines
// (all languages together) when released; the rest are dropped. Thread-safety: GetScriptEngine,
// ReleaseScriptEngine and GetEngineForAction take the provider's lock (GetEngineForAction not
// while no engine is out: the runner asks it twice for every action); classes are registered at
// start-up, before any build thread asks for an engine.
class TQLScriptEngineProvider final : public IQLScriptEngineProvider, public IQLScriptEngineClassRegistry {
 public:
  static constexpr size_t kMaxIdleEngines = 4;

  ~TQLScriptEngineProvider() override;

  // Raises "No script engine registered for language : " + language for a language without a
  // class, and "No script engine available for language : " + language when its class made none;
  // what the class's engine raises while being made goes on.
  IQLActionScriptEnginePtr GetScriptEngine(const String& language, bool forceNew) override;
  void ReleaseScriptEngine(const IQLActionScriptEnginePtr& engine, bool returnToPool) override;
  IQLActionScriptEnginePtr GetEngineForAction(const IQLActionPtr& action) override;

  void RegisterScriptEngineClass(const TQLScriptEngineClassPtr& engineClass) override;
  TQLScriptEngineClassPtr GetScriptEngineClass(const String& language) const override;
  void GetScriptLanguages(TStringList& list) const override;

  size_t IdleCount() const;

 private:
  mutable std::mutex FLock;
  std::vector<std::shared_ptr<TQLScriptEngine>> FFreeEngines;
  std::vector<std::shared_ptr<TQLScriptEngine>> FBusyEngines;
  std::atomic<size_t> FBusyCount{0};  // FBusyEngines.size(), written under the lock
  std::vector<TQLScriptEngineClassPtr> FScriptEngineClasses;
};

namespace ScriptingProvider {
// Registers the provider as a singleton with the IoC container; a second call does nothing.
void RegisterTypes();
}  // namespace ScriptingProvider

// Registers the VBScript and JavaScript engine classes with the provider (the VBScript class's
// engine has no interpreter yet: opening one fails with "Invalid class string").
void RegScriptEngines();

}  // namespace ql
