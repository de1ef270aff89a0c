// The script engine helper and the scripting accessors.
#include "core/scripting/Helper.h"

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/ioc/Register.h"

namespace ql {

namespace {
// Answers header and footer texts for a script language and gives access to the scripting
// singletons held by the IoC container. Both text methods look the engine class up through
// EngineClasses at call time, so a class registered later is found without a restart. With no
// registry or no class for the language, the answer is an empty string and not an error.
TQLScriptEngineClassPtr ClassFor(const String& language) {
  std::shared_ptr<IQLScriptEngineClassRegistry> classes = TCoreScripting::EngineClasses();
  return classes ? classes->GetScriptEngineClass(language) : nullptr;
}
}  // namespace

String TQLScriptEngineHelper::GetScriptFooter(const String& language) {
  const TQLScriptEngineClassPtr c = ClassFor(language);
  return c ? c->GetScriptFooter() : String();
}

String TQLScriptEngineHelper::GetScriptHeader(const String& language, const String& procName,
                                              const IQLActionScriptParamsPtr& params, bool flag) {
  const TQLScriptEngineClassPtr c = ClassFor(language);
  return c ? c->GetScriptHeader(procName, params, flag) : String();
}

namespace ScriptingHelper {
void RegisterTypes() {
  static TIoCOnceFlag once;
  once.Run([] { TCoreIoCRegister::RegisterType<IQLScriptEngineHelper, TQLScriptEngineHelper>(true); });
}
}  // namespace ScriptingHelper

std::shared_ptr<IQLScriptEngineProvider> TCoreScripting::Provider() {
  return TCoreIoC::Resolve<IQLScriptEngineProvider>();
}

std::shared_ptr<IQLScriptEngineHelper> TCoreScripting::Helper() { return TCoreIoC::Resolve<IQLScriptEngineHelper>(); }

std::shared_ptr<IQLScriptEngineClassRegistry> TCoreScripting::EngineClasses() {
  // The registry is reached as a second interface of the provider object. The cast gives null when
  // the provider does not implement it, so callers test the result.
  return std::dynamic_pointer_cast<IQLScriptEngineClassRegistry>(Provider());
}

}  // namespace ql
