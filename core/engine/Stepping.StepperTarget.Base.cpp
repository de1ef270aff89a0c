/*
 * Runs a stepper target from its first action to its end, and keeps the run state of targets that
 * own one. ProcessCommands starts the run, loops waiting for a command and handing it to the
 * derived target's handler, then marks completion and tells the watcher. The handlers move the
 * state on, and the loop reads that state to decide whether to wait again. The target must be
 * owned by a shared_ptr, since it passes itself to the watcher.
 */
#include "core/engine/Stepping.StepperTarget.Base.h"

#include "base/Exception.h"
#include "core/variables/TargetParamValues.h"
#include "platform/tasks/Tasks.h"

namespace ql {

void TStepperTargetBase::ProcessCommands(const IStepperPtr& stepper, TSteppingMode initialMode,
                                         const IQLActionPtr& firstAction) {
  try {
    ProcessInitialStepMode(stepper, initialMode, firstAction);
    ProcessCommandsUntilStopped(stepper);
    HandleCompleted();
  } catch (...) {
    // The watcher learns that the loop is over; the failure goes on to the stepper.
    DoOnProcessCommandsComplete(shared_from_this(), GetStepState());
    throw;
  }
  // Stands outside the try, so a watcher that throws here is not called a second time by the
  // catch.
  DoOnProcessCommandsComplete(shared_from_this(), GetStepState());
}

void TStepperTargetBase::ProcessInitialStepMode(const IStepperPtr& stepper, TSteppingMode mode,
                                                const IQLActionPtr& firstAction) {
  IQLActionPtr action = firstAction;
  if (!action) {
    const ITargetPtr target = GetTarget();
    const IQLActionPtr root = target ? target->GetRootAction() : nullptr;
    // An empty root leaves the state as it was; a target still in its initial stopped state then
    // ends the loop at once.
    if (root && !root->GetHasChildActions()) return;
    if (root) action = root->GetFirstExcutableChildAction();
  }
  if (!action) throw Exception(u"ProcessInitialStepMode - first action is nil");
  switch (mode) {
    case TSteppingMode::None: HandleCommandRunFrom(stepper, action); break;
    case TSteppingMode::SteppingInto: HandleCommandStepIntoFrom(stepper, action); break;
    case TSteppingMode::SteppingOver: HandleCommandStepOverFrom(stepper, action); break;
  }
}

void TStepperTargetBase::ProcessCommandsUntilStopped(const IStepperPtr& stepper) {
  while (GetRunResult()) {
    // Read afresh on every pass, because a wrapper may answer with another target's state.
    const ISteppingTargetStatePtr state = GetStepState();
    if (state->GetIsStopped() || state->GetIsFinished()) return;
    const std::shared_ptr<ICancellationToken> token = stepper ? stepper->GetCancellationToken() : nullptr;
    if (token && token->IsSignalled()) {
      HandleInteruptWithStop(stepper);
      return;
    }
    // Sent before the wait, so the watcher sees the current state while the loop sits waiting.
    state->SendStateUpdate();
    ProcessSingleCommand(stepper, WaitForCommand());
  }
}

void TStepperTargetBase::ProcessSingleCommand(const IStepperPtr& stepper, TSteppingCommand command) {
  switch (command) {
    case TSteppingCommand::Run: HandleCommandRun(stepper); break;
    case TSteppingCommand::StepOver: HandleCommandStepOver(stepper); break;
    case TSteppingCommand::StepInto:
      HandleCommandStepInto(stepper);
      if (!stepper || stepper->GetStepMode() != TSteppingMode::SteppingOver) SendRunCommand();
      break;
    default:
      // Pause, stop, terminate and skip come through the Interupt* calls of the stepper.
      break;
  }
}

void TStepperTargetBase::DoOnProcessCommandsComplete(const IStepperTargetPtr& target,
                                                     const ISteppingTargetStatePtr& state) {
  if (FOnProcessCommandsComplete) FOnProcessCommandsComplete(target, state);
}

TStepperTarget::TStepperTarget(const IVariableNameSpacePtr& nameSpace, const ISteppingTargetStateSetterPtr& state)
    : FParamValues(CreateTargetParamValueList()), FVariableNamespace(nameSpace), FState(state) {}

void TStepperTarget::SetParamValues(const ITargetParamValueListPtr& value) {
  FParamValues->Clear();
  if (value) FParamValues->Apply(value);
}

// Also replaces an interrupted state: a run that ended as asInteruptStopped finishes as asStopped.
void TStepperTarget::HandleCompleted() { FState->SetTo(asStopped); }

void TStepperTarget::UpdateRunState(bool runResult, bool paused, bool buildStopped, bool buildStoppedResult,
                                    bool interrupted, const String& errorMsgs, const String& errorActionDesc) {
  if (paused) FState->SetTo(asPaused);
  if (interrupted) FState->SetTo(asInteruptStopped);
  FState->SetRunResult(runResult);
  // The two texts are chosen separately: a state with messages but no description keeps its
  // messages and takes the given description.
  const String messages = FState->GetErrorMsgs().empty() ? errorMsgs : FState->GetErrorMsgs();
  const String description = FState->GetErrorActionDesc().empty() ? errorActionDesc : FState->GetErrorActionDesc();
  FState->SetBuildStopped(buildStopped);
  FState->SetBuildStoppedResult(buildStoppedResult);
  FState->SetErrorActionDesc(description);
  FState->SetErrorMsgs(messages);
}

}  // namespace ql
