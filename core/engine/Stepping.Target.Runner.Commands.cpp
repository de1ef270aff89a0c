// The target runner's side of the stepping protocol: starting, running and stepping, the command
// event, and the pause, stop, terminate and skip-pause interrupts from the stepper's thread.
#include <chrono>
#include <thread>

#include "core/engine/Stepping.Target.Runner.h"
#include "platform/tasks/Tasks.h"

namespace ql {
namespace {

// Moves a target's run between stopped, running, stepping, paused and stopping as commands and
// interrupts arrive. ProcessInitialStepMode picks the first action and passes it to a command
// handler; the handler runs or steps, and CommonTail then reports how that ended. The Interupt
// methods are called on the stepper's thread: those that touch an action first copy it under
// FCurrentLock, and all finish with PostCommand, which wakes the thread blocked in WaitForCommand.
// A target without child actions passes through the handlers without running anything, which is
// what HasChildren tests.
bool HasChildren(const ITargetPtr& target) {
  return target && target->GetRootAction() && target->GetRootAction()->GetHasChildActions();
}

}  // namespace

void TTargetRunner::PostCommand(TSteppingCommand command) {
  // Written before the event is set, so the woken thread finds the new command. There is one slot
  // and no queue: a Stop posted before a Pause has been read replaces it.
  FStepperCommand = command;
  FCommandEvent.SetEvent();
}

TSteppingCommand TTargetRunner::WaitForCommand() {
  // No timeout: the thread stays here until some interrupt posts a command.
  FCommandEvent.WaitFor(kInfinite);
  return FStepperCommand;
}

// Reads the state that DoRun or DoStepOnce left behind, so it belongs after them. A run that has
// only paused gets a pausing message and no end message.
void TTargetRunner::CommonTail() {
  if (FState->GetIsFinished()) SendTargetEndMessage();
  if (FState->GetIsPaused()) SendBuildPausingMessage(FNextAction);
}

void TTargetRunner::ProcessInitialStepMode(const IStepperPtr& stepper, TSteppingMode mode,
                                           const IQLActionPtr& firstAction) {
  IQLActionPtr start = firstAction;
  if (!start) {
    if (!HasChildren(FTarget)) return;
    start = FTarget->GetRootAction()->GetFirstExcutableChildAction();
  }
  // Tested before the mode is looked at, so a breakpoint on the first action holds even a plain
  // run. The start message must go out here, because resuming from asPaused sends only a
  // continuing message.
  if (CheckBreakCondition(start)) {
    SetNextAction(start);
    SendTargetStartMessage();
    SendActionBreakPointMessage(start);
    SetRunState(asPaused);
    return;
  }
  switch (mode) {
    // RunFrom and not Run, since Run from stopped would go back to the first child and lose a
    // chosen start action.
    case TSteppingMode::None: HandleCommandRunFrom(stepper, start); break;
    case TSteppingMode::SteppingInto: HandleCommandStepIntoFrom(stepper, start); break;
    case TSteppingMode::SteppingOver: HandleCommandStepOverFrom(stepper, start); break;
  }
}

// Runs from the next action, unless it has a breakpoint: then the run waits before it.
void TTargetRunner::StartAt(const IQLActionPtr& action, bool positionOnly) {
  SetNextAction(action);
  // Null means there is nothing to run: the state stays as it was and no message is sent.
  if (!FNextAction) return;
  UpdateCallStack(FNextAction);
  if (positionOnly || CheckBreakCondition(FNextAction)) {
    SetRunState(asPaused);
    SendActionBreakPointMessage(FNextAction);
    return;
  }
  // Set before DoRun because InteruptWithStop and StopSignalled read this state to decide whether
  // the current action has to be told.
  SetRunState(asRunning);
  SendTargetStartMessage();
  DoRun();
  CommonTail();
}

void TTargetRunner::HandleCommandRun(const IStepperPtr&) {
  switch (FState->GetRunState()) {
    case asStopped:
      ResetBuildStatus(true);
      // HandleInteruptWithStop leaves this flag true, so a new run has to clear it.
      FState->SetBuildStopped(false);
      if (HasChildren(FTarget)) StartAt(FTarget->GetRootAction()->GetFirstExcutableChildAction(), false);
      break;
    case asPaused:
      if (!FNextAction) break;
      SendBuildContinuingMessage(FNextAction);
      SetRunState(asRunning);
      DoRun();
      CommonTail();
      break;
    default: throw EActionListRunnerException(u"TTargetRunner.Run Called when not stopped or paused!");
  }
}

void TTargetRunner::HandleCommandRunFrom(const IStepperPtr&, const IQLActionPtr& action) {
  switch (FState->GetRunState()) {
    case asStopped:
      ResetBuildStatus(false);
      FState->SetBuildStopped(false);
      FExitActionList = false;
      if (HasChildren(FTarget)) StartAt(action, false);
      break;
    case asPaused:
      if (!HasChildren(FTarget)) break;
      // From paused the run jumps straight to the given action. It does not pass through StartAt
      // and its breakpoint test, so a breakpoint there does not pause the run again at this point.
      SetNextAction(action);
      if (!FNextAction) break;
      UpdateCallStack(FNextAction);
      SendBuildContinuingMessage(FNextAction);
      SetRunState(asRunning);
      DoRun();
      CommonTail();
      break;
    default: throw EActionListRunnerException(u"TTargetRunner.RunFrom Called when not stopped");
  }
}

void TTargetRunner::DoStepOnce() {
  if (!FNextAction) return;
  FRunResult = StepAction(FNextAction);
  // StepAction can itself finish or stop the run, so the state is read only afterwards. A
  // successful step with more to do ends in asPaused, ready for the next one; a failed step ends
  // in asStopped.
  if (FRunResult && !FState->GetIsFinished() && !FState->GetIsStopped())
    SetRunState(asPaused);
  else
    SetRunState(asStopped);
}

// A step: from stopped it only positions the run before its first action.
void TTargetRunner::StepCommand(const IStepperPtr&, const IQLActionPtr& from, const char16_t* misuse) {
  switch (FState->GetRunState()) {
    case asStopped: {
      // True for a run from the beginning and false from a chosen action, matching
      // HandleCommandRun and HandleCommandRunFrom.
      ResetBuildStatus(from == nullptr);
      if (!HasChildren(FTarget)) break;
      SetNextAction(from ? from : FTarget->GetRootAction()->GetFirstExcutableChildAction());
      if (!FNextAction) break;
      if (from) UpdateCallStack(FNextAction);
      SendTargetStartMessage();
      SendActionBreakPointMessage(FNextAction);
      // No action has run yet, so waiting before the first one must not read as a failure.
      FRunResult = true;
      SetRunState(asPaused);
      break;
    }
    case asPaused:
      if (from) SetNextAction(from);
      if (!FNextAction) break;
      SendBuildContinuingMessage(FNextAction);
      SetRunState(asStepping);
      DoStepOnce();
      CommonTail();
      break;
    default: throw EActionListRunnerException(misuse);
  }
}

void TTargetRunner::HandleCommandStepInto(const IStepperPtr& stepper) {
  // Step into and step over make the same call: StepCommand is not told which of the two was asked
  // for. The text is used only if the state is neither stopped nor paused.
  StepCommand(stepper, nullptr, u"TTargetRunner.Run Called when not stopped or paused!");
}
void TTargetRunner::HandleCommandStepOver(const IStepperPtr& stepper) {
  StepCommand(stepper, nullptr, u"TTargetRunner.Run Called when not stopped or paused!");
}
void TTargetRunner::HandleCommandStepIntoFrom(const IStepperPtr& stepper, const IQLActionPtr& action) {
  StepCommand(stepper, action, u"TTargetRunner.StepFrom Called when not stopped or paused!");
}
void TTargetRunner::HandleCommandStepOverFrom(const IStepperPtr& stepper, const IQLActionPtr& action) {
  StepCommand(stepper, action, u"TTargetRunner.StepFrom Called when not stopped or paused!");
}

void TTargetRunner::DoOnProcessCommandsComplete(const IStepperTargetPtr& target, const ISteppingTargetStatePtr& state) {
  if (FSafeTerminateInitialised) {
    // Cleared along with the release, so a second completion does not release the lock again.
    FSafeTerminateInitialised = false;
    FSafeTerminateLock.Release();
  }
  TStepperTarget::DoOnProcessCommandsComplete(target, state);
}

void TTargetRunner::HandleCompleted() {
  // Covers runs that ended without reaching CommonTail's end message, so a target that was opened
  // is also closed.
  if (FTargetOpen) SendTargetEndMessage();
  TStepperTarget::HandleCompleted();
}

void TTargetRunner::HandleInteruptWithStop(const IStepperPtr&) {
  // With no next action, a later run or step command from paused would find nothing to do.
  SetNextAction(nullptr);
  FState->SetBuildStopped(true);
  FState->SetBuildStoppedResult(false);
  SetRunState(asInteruptStopped);
  FRunResult = false;
  // Sent last, so the update already carries the stopped flag, its false result and the new state.
  FState->SendStateUpdate();
}

// ---- interrupts, from the stepper's thread ------------------------------------------------

void TTargetRunner::InteruptWithPause() {
  const TTargetState state = FState->GetRunState();
  // A run already paused must not fall back to asPausing. The command is posted either way.
  if (state != asPaused && state != asPausing) FState->SetTo(asPausing);
  PostCommand(TSteppingCommand::Pause);
}

void TTargetRunner::InteruptWithStop() {
  IQLActionPtr current, next;
  {
    // The copies keep both actions alive, and the lock is dropped before they are called, so a
    // slow action cannot block the running thread on it.
    std::lock_guard<TQueueLock> lock(FCurrentLock);
    current = FCurrentForInterrupts;
    next = FNextForInterrupts;
  }
  const TTargetState state = FState->GetRunState();
  if (state == asPaused || state == asStepping) {
    if (next) {
      next->SetActionStatus(bsReady);
      SendActionEndBreakPointMessage(next);
    }
  } else if (state == asRunning && current &&
             (current->GetActionStatus() == bsRunning || current->GetActionStatus() == bsReady ||
              current->GetIsPausingAfterRun())) {
    // An action that has started but not yet begun its work (still ready) is told too: its work
    // then sees the stop at once instead of running its full course.
    try {
      current->StopSignalled();
    } catch (const Exception&) {
      // the stop goes on through the cancellation token
    }
  }
  // A script of the current action (its condition, an event script) would otherwise run on
  // however long it takes: a stop interrupts it.
  if (current) {
    const IQLScriptEngineProviderPtr provider = Provider();
    const IQLActionScriptEnginePtr engine = provider ? provider->GetEngineForAction(current) : nullptr;
    if (engine && engine->IsRunning()) engine->InterruptScript();
  }
  // Comes after the action and its script have been told, so whoever wakes finds the stop under
  // way.
  PostCommand(TSteppingCommand::Stop);
}

void TTargetRunner::DoTerminateAction() {
  IQLActionPtr current;
  {
    std::lock_guard<TQueueLock> lock(FCurrentLock);
    current = FCurrentForInterrupts;
  }
  if (!FState->GetCanTerminate() || !current) return;
  // Tries and does not wait: if another thread holds the lock, this request returns at once
  // without blocking the stepper's thread. The caller still posts TerminateAction.
  if (!FSafeTerminateLock.TryEnter()) return;
  // Leaves the lock on every way out, including an exception from TerminateAction.
  struct TLeave {
    TCriticalSection& Lock;
    ~TLeave() { Lock.Leave(); }
  } leave{FSafeTerminateLock};
  const IQLScriptEngineProviderPtr provider = Provider();
  auto interruptEngine = [&] {
    const IQLActionScriptEnginePtr engine = provider ? provider->GetEngineForAction(current) : nullptr;
    if (engine && engine->IsRunning()) engine->InterruptScript();
  };
  // A custom user action keeps its script running for now and gets its chance at TerminateAction
  // first; for other actions the script is interrupted before that.
  if (!dynamic_cast<IQLCustomUserAction*>(current.get())) interruptEngine();
  // Gives the running thread a moment to react to the interrupt before its status is read. The
  // action may complete meanwhile, and bsCompleted is accepted below.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const TQLActionStatus status = current->GetActionStatus();
  if ((status == bsRunning || status == bsCompleted) && current->GetCanTerminate()) current->TerminateAction();
  // Catches a script that started after the first attempt, and is the only attempt for a custom
  // user action.
  interruptEngine();
  SetRunState(asInteruptStopping);
}

void TTargetRunner::InteruptWithTerminateAction() {
  DoTerminateAction();
  PostCommand(TSteppingCommand::TerminateAction);
}

void TTargetRunner::InteruptWithSkipPauseInterval() {
  IQLActionPtr current;
  {
    std::lock_guard<TQueueLock> lock(FCurrentLock);
    current = FCurrentForInterrupts;
  }
  if (current) current->SkipPause();
  PostCommand(TSteppingCommand::SkipPauseInterval);
}

// Changes the state itself and posts no command, unlike InteruptWithStop. A paused run has no work
// in progress and goes directly to asInteruptStopped; a running or stepping one becomes
// asInteruptStopping while its action winds down.
void TTargetRunner::StopSignalled() {
  IQLActionPtr current, next;
  {
    std::lock_guard<TQueueLock> lock(FCurrentLock);
    current = FCurrentForInterrupts;
    next = FNextForInterrupts;
  }
  switch (FState->GetRunState()) {
    case asPaused:
      if (next) next->SetActionStatus(bsReady);
      SetRunState(asInteruptStopped);
      if (next) SendActionEndBreakPointMessage(next);
      break;
    case asStepping:
    case asRunning:
      // Set before the action is signalled, so the stop is already visible when the action
      // returns.
      SetRunState(asInteruptStopping);
      if (current && current->GetActionStatus() == bsRunning) {
        try {
          current->StopSignalled();
        } catch (const Exception&) {
        }
      }
      break;
    default: break;
  }
}

void TTargetRunner::RunSelection(const std::vector<IQLActionPtr>& actions) {
  if (!FState->GetIsStopped()) throw EActionListRunnerException(u"TTargetRunner.RunFrom Called when not stopped");
  const bool breakPoints = FEnableBreakPoints;
  FEnableBreakPoints = false;
  // Puts the breakpoint setting back even when StepAction throws. Without it, one failed selection
  // would leave breakpoints off for later runs.
  struct TRestore {
    bool& Flag;
    bool Value;
    ~TRestore() { Flag = Value; }
  } restore{FEnableBreakPoints, breakPoints};
  ResetBuildStatus(true);
  // An empty selection resets the build status but sends neither a start nor an end message.
  if (actions.empty()) return;
  SetRunState(asRunning);
  SendTargetStartMessage();
  for (const IQLActionPtr& action : actions) {
    SetNextAction(action);
    UpdateCallStack(action);
    // Passed over without counting as a failure: FRunResult keeps the result of the action before
    // it.
    if (action->GetActionType() == atRunActionListAction) continue;
    FRunResult = StepAction(action);
    // Ends at the first failure, or once the state is no longer running, so a stop takes effect
    // between two actions.
    if (!FRunResult || !FState->GetIsRunning()) break;
  }
  SetRunState(asStopped);
  SendTargetEndMessage();
}

}  // namespace ql
