/*
 * Keeps a snapshot of the current and next action and answers from it, together with the run
 * state, which stepping commands are allowed. SetCurrentAction and SetNextAction copy what the
 * queries need out of the action, so the queries never touch the action itself. The engine flags
 * are likewise read only at those calls and stay as they were until the next one. Clone and Assign
 * carry the snapshot over to another state object.
 */
#include "core/engine/Stepping.Target.Runner.State.h"

#include "core/actions/Interfaces.h"
#include "core/engine/Stepping.Summary.State.h"

namespace ql {

TTargetRunnerState::TTargetRunnerState(TScriptEngineProviderSource providerSource)
    : FProviderSource(std::move(providerSource)) {}

bool TTargetRunnerState::Running() const {
  const TTargetState state = GetRunState();
  return state == asStepping || state == asRunning;
}

bool TTargetRunnerState::EngineIsRunning(const IQLActionPtr& action) const {
  // An empty source, a null provider and an action without an engine all count as not running.
  IQLScriptEngineProvider* const provider = FProviderSource ? FProviderSource() : nullptr;
  if (!provider) return false;
  const IQLActionScriptEnginePtr engine = provider->GetEngineForAction(action);
  return engine && engine->IsRunning();
}

// A new state has no next action, so it reads as finished until SetNextAction is given one.
bool TTargetRunnerState::GetIsFinished() const { return TSteppingTargetState::GetIsFinished() || !FHasNextAction; }

bool TTargetRunnerState::CanRun() const {
  const TTargetState state = GetRunState();
  return state == asStopped || state == asPaused;
}

bool TTargetRunnerState::CanStepOver() const { return CanRun() && FHasNextAction; }

bool TTargetRunnerState::CanStepInto() const {
  if (!CanStepOver()) return false;
  const TQLActionType type = FNextActionType;
  return type == atAsyncAction || type == atRunActionListAction || type == atIncludeProjectAction;
}

bool TTargetRunnerState::CanPause() const {
  if (!Running()) return false;
  // The current action decides alone when there is one; the next is asked only between actions.
  // With neither, a running target can be paused.
  if (FHasCurrentAction) return FCurrentActionType != atAsyncAction;
  if (FHasNextAction) return FNextActionType != atAsyncAction;
  return true;
}

bool TTargetRunnerState::CanStop() const {
  const TTargetState state = GetRunState();
  // Unlike Running(), this includes asPaused: a paused target can be stopped but not paused again.
  return state == asPaused || state == asStepping || state == asRunning;
}

bool TTargetRunnerState::CanTerminateAction() const {
  // A current action that fails this test gives false even if the next one could be terminated.
  if (FHasCurrentAction) return GetCanTerminate() && (FCurrentActionCanTerminate || FCurrentActionEngineIsRunning);
  if (FHasNextAction) return GetCanTerminate() && (FNextActionCanTerminate || FNextActionEngineIsRunning);
  return false;
}

bool TTargetRunnerState::CanSkipPauseInterval() const {
  return Running() && FHasNextAction && FCurrentActionCanSkipPause;
}

uint16_t TTargetRunnerState::SummaryFlags() const {
  // Taken through the final class: the queries are called directly, not through the interface.
  TSummaryState taken;
  taken.Assign(*this);
  return taken.Flags();
}

ISteppingTargetStatePtr TTargetRunnerState::Clone() const {
  // Assign does not copy the provider source, so it is handed over through the constructor.
  auto copy = std::make_shared<TTargetRunnerState>(FProviderSource);
  copy->Assign(*this);
  return copy;
}

void TTargetRunnerState::Assign(const TSteppingTargetState& source) {
  TSteppingTargetState::Assign(source);
  const auto* other = dynamic_cast<const TTargetRunnerState*>(&source);
  // A source of another class has only the base part to give; the action fields here then keep
  // their values.
  if (!other) return;
  FHasNextAction = other->FHasNextAction.load();
  FNextActionType = other->FNextActionType.load();
  FHasCurrentAction = other->FHasCurrentAction.load();
  FCurrentActionType = other->FCurrentActionType.load();
  FCurrentActionCanTerminate = other->FCurrentActionCanTerminate.load();
  FCurrentActionEngineIsRunning = other->FCurrentActionEngineIsRunning.load();
  FCurrentActionCanSkipPause = other->FCurrentActionCanSkipPause.load();
}

void TTargetRunnerState::SetCurrentAction(const IQLActionPtr& action) {
  if (!action) {
    FHasCurrentAction = false;
    FCurrentActionType = TQLActionType{};
    FCurrentActionCanTerminate = false;
    FCurrentActionEngineIsRunning = false;
    FCurrentActionCanSkipPause = false;
    return;
  }
  FHasCurrentAction = true;
  FCurrentActionType = action->GetActionType();
  FCurrentActionCanTerminate = action->GetCanTerminate();
  // This overwrites whatever SetCurrentActionCanSkipPause set for the action before.
  FCurrentActionCanSkipPause = action->CanSkipPause();
  FCurrentActionEngineIsRunning = EngineIsRunning(action);
}

void TTargetRunnerState::SetNextAction(const IQLActionPtr& action) {
  if (!action) {
    FHasNextAction = false;
    FNextActionType = TQLActionType{};
    FNextActionCanTerminate = false;
    FNextActionEngineIsRunning = false;
    return;
  }
  FHasNextAction = true;
  FNextActionType = action->GetActionType();
  FNextActionCanTerminate = action->GetCanTerminate();
  FNextActionEngineIsRunning = EngineIsRunning(action);
}

}  // namespace ql
