// One condition's engine cycle, in process, as the target runner does it for every action that has
// a condition: take a JavaScript engine from the provider's pool, give it the action, evaluate the
// condition `1 == 1` (a fresh scope on the thread's pooled global, the compiled script from its
// cache), take the action back and return the engine to the pool. Peer: the same expression
// evaluated again and again on one script component that stays open, which is what running the
// condition costs without the cycle around it.
#include <benchmark/benchmark.h>

#include <mutex>

#include "core/actions/Interfaces.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/builtinactions/GroupAction.h"
#include "core/scripting/Helper.h"
#include "core/startup/CoreModules.h"
#include "platform/activescript/JavaScript.h"
#include "platform/activescript/ScriptingEngine.h"

namespace {

using namespace ql;

std::shared_ptr<TQLAction> ActionWithCondition() {
  static std::once_flag once;
  std::call_once(once, [] { InitializeCoreModules(); });
  auto action = std::make_shared<TGroupAction>();
  action->SetDescription(u"A");
  const IQLActionScriptPtr condition = action->GetCondition();
  condition->SetScript(u"1 == 1");
  condition->SetScriptLanguage(u"JavaScript");
  return action;
}

void BM_ConditionCycle(benchmark::State& state) {
  const std::shared_ptr<TQLAction> action = ActionWithCondition();
  const IQLScriptEngineProviderPtr provider = TCoreScripting::Provider();
  bool ok = true;
  for (auto _ : state) {
    IQLActionScriptEnginePtr engine = provider->GetScriptEngine(u"JavaScript", false);
    engine->SetAction(action);
    engine->SetDisableDebugger(true);
    ok = engine->Evaluate(u"Condition") && ok;
    engine->SetAction(nullptr);
    provider->ReleaseScriptEngine(engine, true);
  }
  if (!ok) state.SkipWithError("the condition did not answer true");
}
BENCHMARK(BM_ConditionCycle);

void BM_EvaluateOnOpenComponent(benchmark::State& state) {
  RegisterJavaScriptEngine();
  TOrvelActiveScriptingEngine component;
  component.SetLanguage(u"JavaScript");
  component.SetScriptText(u"");
  bool ok = true;
  for (auto _ : state) {
    Variant result;
    component.Evaluate(u"1 == 1", result);
    ok = result.AsBoolean() && ok;
  }
  if (!ok) state.SkipWithError("the expression did not answer true");
}
BENCHMARK(BM_EvaluateOnOpenComponent);

}  // namespace

BENCHMARK_MAIN();
