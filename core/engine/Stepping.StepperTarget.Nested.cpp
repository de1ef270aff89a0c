/*
 * Forwards the stepper target interface to a wrapped target, so the shared command loop can drive
 * it through the wrapper. The wrapped target is looked up again on every call, and may therefore
 * appear or change between calls. Commands are passed on as they come, while interrupts first ask
 * the wrapped state. Without a wrapped target, queries get fixed answers or the fallback state,
 * and the other calls do nothing.
 */
#include "core/engine/Stepping.StepperTarget.Nested.h"

namespace ql {

ISteppingTargetStatePtr TDebugTargetNested::FallBackState() const {
  // Made on first need and then kept, so repeated calls return the same object and a state set on
  // it lasts. The creation takes no lock.
  if (!FFallBackState) FFallBackState = CreateFallBackState();
  return FFallBackState;
}

ISteppingTargetStatePtr TDebugTargetNested::GetStepState() const {
  const IStepperTargetPtr nested = NestedDebugTarget();
  return nested ? nested->GetStepState() : FallBackState();
}

bool TDebugTargetNested::GetRunResult() const {
  const IStepperTargetPtr nested = NestedDebugTarget();
  return nested ? nested->GetRunResult() : true;
}

TSteppingCommand TDebugTargetNested::WaitForCommand() {
  const IStepperTargetPtr nested = NestedDebugTarget();
  // Run is answered without blocking, so a loop with nothing wrapped goes on to HandleCommandRun.
  return nested ? nested->WaitForCommand() : TSteppingCommand::Run;
}

ITargetParamValueListPtr TDebugTargetNested::GetParamValues() const {
  const IStepperTargetPtr nested = NestedDebugTarget();
  return nested ? nested->GetParamValues() : nullptr;
}

void TDebugTargetNested::SetParamValues(const ITargetParamValueListPtr& value) {
  if (const IStepperTargetPtr nested = NestedDebugTarget()) nested->SetParamValues(value);
}

ITargetPtr TDebugTargetNested::GetTarget() const {
  const IStepperTargetPtr nested = NestedDebugTarget();
  return nested ? nested->GetTarget() : nullptr;
}

IVariableNameSpacePtr TDebugTargetNested::GetVariableNamespace() const {
  const IStepperTargetPtr nested = NestedDebugTarget();
  return nested ? nested->GetVariableNamespace() : nullptr;
}

void TDebugTargetNested::SetVariableNamespace(const IVariableNameSpacePtr& value) {
  if (const IStepperTargetPtr nested = NestedDebugTarget()) nested->SetVariableNamespace(value);
}

void TDebugTargetNested::SendRunCommand() {
  if (const IStepperTargetPtr nested = NestedDebugTarget()) nested->SendRunCommand();
}

void TDebugTargetNested::SendStepIntoCommand() {
  if (const IStepperTargetPtr nested = NestedDebugTarget()) nested->SendStepIntoCommand();
}

void TDebugTargetNested::SendStepOverCommand() {
  if (const IStepperTargetPtr nested = NestedDebugTarget()) nested->SendStepOverCommand();
}

void TDebugTargetNested::UpdateRunState(bool runResult, bool paused, bool buildStopped, bool buildStoppedResult,
                                        bool interrupted, const String& errorMsgs, const String& errorActionDesc) {
  // Without a wrapped target the update is dropped; the fallback state does not take it over.
  if (const IStepperTargetPtr nested = NestedDebugTarget())
    nested->UpdateRunState(runResult, paused, buildStopped, buildStoppedResult, interrupted, errorMsgs,
                           errorActionDesc);
}

void TDebugTargetNested::HandleInteruptWithStop(const IStepperPtr& stepper) {
  const IStepperTargetPtr nested = NestedDebugTarget();
  if (nested && nested->GetStepState()->CanPause()) nested->HandleInteruptWithStop(stepper);
}

void TDebugTargetNested::InteruptWithPause() {
  const IStepperTargetPtr nested = NestedDebugTarget();
  if (nested && nested->GetStepState()->CanPause()) nested->InteruptWithPause();
}

void TDebugTargetNested::InteruptWithStop() {
  const IStepperTargetPtr nested = NestedDebugTarget();
  if (nested && nested->GetStepState()->CanStop()) nested->InteruptWithStop();
}

void TDebugTargetNested::InteruptWithSkipPauseInterval() {
  const IStepperTargetPtr nested = NestedDebugTarget();
  if (nested && nested->GetStepState()->CanSkipPauseInterval()) nested->InteruptWithSkipPauseInterval();
}

void TDebugTargetNested::InteruptWithTerminateAction() {
  const IStepperTargetPtr nested = NestedDebugTarget();
  if (!nested || !nested->GetStepState()->CanTerminateAction()) return;
  nested->InteruptWithTerminateAction();
  // The watcher gets the wrapped target, not this wrapper, with its state read again after the
  // termination. An interrupt that was refused above reports nothing.
  DoOnProcessCommandsComplete(nested, nested->GetStepState());
}

void TDebugTargetNested::HandleCompleted() {
  // GetStepState hands out the reading interface, so the setter is found by a cast; a state that
  // does not offer it stays unchanged. The fallback state is stopped the same way.
  if (auto setter = std::dynamic_pointer_cast<ISteppingTargetStateSetter>(GetStepState())) setter->SetTo(asStopped);
}

}  // namespace ql
