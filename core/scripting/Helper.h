// Per-language texts for generated scripts, answered from the registered engine classes, and the
// accessors of the scripting singletons.
#pragma once

#include <memory>

#include "core/scripting/Provider.h"

namespace ql {

// Thread-safety: stateless; safe from any thread once the engine classes are registered.
class IQLScriptEngineHelper {
 public:
  virtual ~IQLScriptEngineHelper() = default;
  // Empty when no engine class is registered for the language.
  virtual String GetScriptFooter(const String& language) = 0;
  virtual String GetScriptHeader(const String& language, const String& procName, const IQLActionScriptParamsPtr& params,
                                 bool flag) = 0;
};

class TQLScriptEngineHelper final : public IQLScriptEngineHelper {
 public:
  String GetScriptFooter(const String& language) override;
  String GetScriptHeader(const String& language, const String& procName, const IQLActionScriptParamsPtr& params,
                         bool flag) override;
};

namespace ScriptingHelper {
// Registers the helper as a singleton with the IoC container; a second call does nothing.
void RegisterTypes();
}  // namespace ScriptingHelper

// The scripting singletons from the IoC container; EIoCResolutionException before InitCore.
class TCoreScripting {
 public:
  TCoreScripting() = delete;
  static std::shared_ptr<IQLScriptEngineProvider> Provider();
  static std::shared_ptr<IQLScriptEngineHelper> Helper();
  // The provider's engine-class registry.
  static std::shared_ptr<IQLScriptEngineClassRegistry> EngineClasses();
};

}  // namespace ql
