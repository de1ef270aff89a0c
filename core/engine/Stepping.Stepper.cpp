// The stepper.
#include "core/engine/Stepping.Stepper.h"

#include <exception>

#include "base/Exception.h"
#include "core/engine/MainThread.h"
#include "core/engine/Stepping.Target.State.h"

namespace ql {

// Runs targets on a stack and steers the current one. Command messages go through ApplyCommand,
// which asks that target's state for leave, stores the step mode and calls the target; with an
// empty stack the base target given to Init stands in. ProcessCommands pushes a target, runs it,
// pops it and hands its outcome to the target below. State changes arrive in HandleStateChanged,
// which sends a summary to the host when it differs from the last one kept. The stack, the task
// control, the summary and the host's event handlers each have their own lock.
IStepperPtr NewStepper() { return std::make_shared<TStepper>(); }

TStepper::TStepper() : FSendState(true) { RegisterHandlers(); }

// With a token given, GetCancellationToken answers with it whatever task the stepper runs in. No
// summary goes to the host, since SendState returns at once, but FSummaryState is still kept up to
// date.
TStepper::TStepper(const ICancellationTokenPtr& cancellationToken)
    : FCancelationTokenOverride(cancellationToken), FSendState(false) {
  RegisterHandlers();
}

TStepper::~TStepper() = default;

void TStepper::RegisterHandlers() {
  // The timer only keeps the task's loop turning.
  RegisterMessageHandler(kStepperMsgTimer, [](TTaskMessage&) {});
  // The handlers capture the bare this because they are registered from the constructors, where
  // shared_from_this cannot be used yet.
  RegisterMessageHandler(kStepperMsgRun, [this](TTaskMessage&) { OnMessageRun(); });
  RegisterMessageHandler(kStepperMsgStepInto, [this](TTaskMessage&) { OnMessageStepInto(); });
  RegisterMessageHandler(kStepperMsgStepOver, [this](TTaskMessage&) { OnMessageStepOver(); });
  RegisterMessageHandler(kStepperMsgPause, [this](TTaskMessage&) { OnMessagePause(); });
  RegisterMessageHandler(kStepperMsgStop, [this](TTaskMessage&) { OnMessageStop(); });
  RegisterMessageHandler(kStepperMsgTerminate, [this](TTaskMessage&) { OnMessageTerminate(); });
  RegisterMessageHandler(kStepperMsgSkipPauseInterval, [this](TTaskMessage&) { OnMessageSkipPauseInterval(); });
}

// ---- the task -------------------------------------------------------------------------------

ITaskControlPtr TStepper::CreateOmniTask(const String& name) {
  // The task shares ownership of the stepper, so the stepper must already be held by a shared_ptr
  // here.
  ITaskControlPtr task = CreateTask(shared_from_this(), name);
  task->SetTimer(0, 100, kStepperMsgTimer);
  std::lock_guard<std::mutex> lock(FTaskLock);
  FTaskControl = task;
  // FTaskControl does not keep the task alive and locks to null both before a task exists and
  // after it has gone. This flag tells the two cases apart.
  FHasTaskControl = true;
  return task;
}

ITaskControlPtr TStepper::OwnTask() const {
  std::lock_guard<std::mutex> lock(FTaskLock);
  return FTaskControl.lock();
}

bool TStepper::Initialize() {
  // No apartment to join here: the worker's own start-up is all there is.
  return TTaskWorker::Initialize();
}

void TStepper::Cleanup() { TTaskWorker::Cleanup(); }

ICancellationTokenPtr TStepper::GetCancellationToken() const {
  if (FCancelationTokenOverride) return FCancelationTokenOverride;
  if (ITaskControlPtr task = OwnTask()) return task->CancellationToken();
  bool hadControl;
  {
    std::lock_guard<std::mutex> lock(FTaskLock);
    // Once CreateOmniTask has made a task, a control that no longer locks means that task has
    // ended. The answer is then null, and Task() is not consulted.
    hadControl = FHasTaskControl;
  }
  // A task made by other code than CreateOmniTask is known only from inside.
  if (!hadControl && Task()) return Task()->CancellationToken();
  return nullptr;
}

// ---- the stack ------------------------------------------------------------------------------

void TStepper::PushTarget(const IStepperTargetPtr& target) {
  // A null entry must be kept out: PeekTarget and PopTarget return null to say that the stack is
  // empty.
  if (!target) throw Exception(u"Nil target is being pushed on the stack!");
  std::lock_guard<std::mutex> lock(FTargetStackLock);
  FTargetStack.push_back(target);
}

IStepperTargetPtr TStepper::PopTarget() {
  std::lock_guard<std::mutex> lock(FTargetStackLock);
  if (FTargetStack.empty()) return nullptr;
  IStepperTargetPtr top = std::move(FTargetStack.back());
  FTargetStack.pop_back();
  return top;
}

IStepperTargetPtr TStepper::PeekTarget() const {
  std::lock_guard<std::mutex> lock(FTargetStackLock);
  return FTargetStack.empty() ? nullptr : FTargetStack.back();
}

int TStepper::TargetCount() const {
  std::lock_guard<std::mutex> lock(FTargetStackLock);
  return static_cast<int>(FTargetStack.size());
}

void TStepper::UpdateStackTarget(bool runResult, bool paused, bool buildStopped, bool buildStoppedResult,
                                 bool interrupted, const String& errorMsgs, const String& errorActionDesc) {
  // The top is called outside the lock: a wrapper target may pass the call on to the stepper.
  const IStepperTargetPtr top = PeekTarget();
  if (top)
    top->UpdateRunState(runResult, paused, buildStopped, buildStoppedResult, interrupted, errorMsgs, errorActionDesc);
}

IStepperTargetPtr TStepper::CurrentTarget() const {
  std::lock_guard<std::mutex> lock(FTargetStackLock);
  // The base target is not on the stack unless it is pushed as well, so it gets the commands only
  // while nothing is stacked.
  return FTargetStack.empty() ? FBaseTarget : FTargetStack.back();
}

void TStepper::ProcessCommands(const IStepperTargetPtr& target, TSteppingMode initialMode,
                               const IQLActionPtr& firstAction) {
  // A null target throws here, before it is dereferenced below.
  PushTarget(target);
  const ISteppingTargetStatePtr state = target->GetStepState();
  // The handler is replaced for the length of the run and put back by handOver, on the normal path
  // and on both exception paths.
  const TOnSteppingStateChanged keptHandler = state ? state->GetOnStateChanged() : nullptr;
  // What the caller learns when the target does not get as far as reporting.
  bool buildStopped = true;
  // Together with buildStopped these defaults mean a stopped, failed build. They are what the
  // target below gets when the run throws anything but a parameter error, or when the target has
  // no state.
  bool buildStoppedResult = false;
  bool runResult = false;
  bool interrupted = false;
  bool paused = false;
  String errorMsgs;
  String errorActionDesc;
  auto handOver = [&] {
    // The pop must come before the update, so that the result reaches the caller's target. With A
    // and then B on the stack, B is popped and A gets B's outcome; if B was alone, nobody is told.
    PopTarget();
    UpdateStackTarget(runResult, paused, buildStopped, buildStoppedResult, interrupted, errorMsgs, errorActionDesc);
    if (state) state->SetOnStateChanged(keptHandler);
  };
  try {
    if (state) {
      state->ResetErrors();
      state->SetOnStateChanged(StateHandler());
    }
    target->ProcessCommands(shared_from_this(), initialMode, firstAction);
    // The mode is read after the run and not taken from initialMode, because commands may have
    // changed it meanwhile. A run that ends in SteppingOver counts as paused, one that ends in
    // None does not.
    paused = GetStepMode() != TSteppingMode::None;
    if (state) {
      buildStopped = state->GetBuildStopped();
      buildStoppedResult = state->GetBuildStoppedResult();
      runResult = state->GetRunResult();
      errorMsgs = state->GetErrorMsgs();
      errorActionDesc = state->GetErrorActionDesc();
      interrupted = state->GetIsInteruptedStopped() || state->GetIsInteruptedStopping();
    }
  } catch (const ETargetParameterException&) {
    // A parameter failure is the caller's error, not a stop of the build.
    buildStopped = false;
    // runResult stays false, so the target below sees a run that failed without the build being
    // stopped.
    buildStoppedResult = true;
    handOver();
    throw;
  } catch (...) {
    handOver();
    throw;
  }
  handOver();
}

// ---- commands -------------------------------------------------------------------------------

void TStepper::ApplyCommand(bool (ISteppingTargetState::*allowed)() const, TSteppingMode mode,
                            void (IStepperTarget::*command)()) {
  const IStepperTargetPtr target = CurrentTarget();
  if (!target) return;
  const ISteppingTargetStatePtr state = target->GetStepState();
  // A refused command leaves FStepMode as it was: a step over that CanStepOver denies does not
  // turn a plain run into stepping. The state is dereferenced first because shared_ptr has no ->*
  // operator.
  if (!state || !((*state).*allowed)()) return;
  // The mode is stored before the command goes out, so a target that reacts at once already finds
  // the new one.
  FStepMode.store(mode);
  ((*target).*command)();
}

void TStepper::OnMessageRun() {
  ApplyCommand(&ISteppingTargetState::CanRun, TSteppingMode::None, &IStepperTarget::SendRunCommand);
}

void TStepper::OnMessageStepInto() {
  ApplyCommand(&ISteppingTargetState::CanStepInto, TSteppingMode::SteppingInto, &IStepperTarget::SendStepIntoCommand);
}

void TStepper::OnMessageStepOver() {
  ApplyCommand(&ISteppingTargetState::CanStepOver, TSteppingMode::SteppingOver, &IStepperTarget::SendStepOverCommand);
}

void TStepper::OnMessagePause() {
  // Like every command but the two steps, a pause sets the mode to None and so ends stepping.
  ApplyCommand(&ISteppingTargetState::CanPause, TSteppingMode::None, &IStepperTarget::InteruptWithPause);
}

void TStepper::OnMessageStop() {
  ApplyCommand(&ISteppingTargetState::CanStop, TSteppingMode::None, &IStepperTarget::InteruptWithStop);
}

void TStepper::OnMessageTerminate() {
  ApplyCommand(&ISteppingTargetState::CanTerminateAction, TSteppingMode::None,
               &IStepperTarget::InteruptWithTerminateAction);
}

void TStepper::OnMessageSkipPauseInterval() {
  ApplyCommand(&ISteppingTargetState::CanSkipPauseInterval, TSteppingMode::None,
               &IStepperTarget::InteruptWithSkipPauseInterval);
}

// ---- the base target and the summary -------------------------------------------------------

void TStepper::Init(const IStepperTargetPtr& baseTarget) {
  if (!baseTarget) throw EArgumentException(u"ABaseTarget in TStepper.Init was passed as nil");
  {
    std::lock_guard<std::mutex> lock(FTargetStackLock);
    FBaseTarget = baseTarget;
  }
  const ISteppingTargetStatePtr state = baseTarget->GetStepState();
  if (!state) return;
  state->SetOnStateChanged(StateHandler());
  // Takes in the state the base target already has; otherwise the summary would wait for its first
  // change.
  HandleStateChanged(state);
}

void TStepper::TargetUpdated() {
  IStepperTargetPtr base;
  {
    std::lock_guard<std::mutex> lock(FTargetStackLock);
    // Copied under the lock and used outside it, since GetStepState is the target's own code and
    // might call back into the stepper.
    base = FBaseTarget;
  }
  if (base) HandleStateChanged(base->GetStepState());
}

void TStepper::Reset() {
  std::lock_guard<std::mutex> lock(FTargetStackLock);
  // Without a stack and a base target, commands are ignored until the next Init. The summary is
  // kept, so a later state equal to it is not sent again.
  FTargetStack.clear();
  FBaseTarget.reset();
}

TOnSteppingStateChanged TStepper::StateHandler() {
  // Weak: the state belongs to a target the stepper holds.
  return TSummaryFlagsWatcher{[weak = weak_from_this()](const ISteppingTargetStatePtr& state) {
                                if (std::shared_ptr<TStepper> self = weak.lock()) self->HandleStateChanged(state);
                              },
                              FSummaryFlags};
}

void TStepper::HandleStateChanged(const ISteppingTargetStatePtr& state) {
  if (!state) return;
  TSummaryState taken;
  taken.Assign(*state);
  // A cheap way out without the lock for the frequent case that no flag has changed.
  if (taken.Flags() == FSummaryFlags->load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(FSummaryLock);
  // Checked again under the lock: two threads bringing the same change can both pass the flag
  // test, and the second finds the summary already taken over.
  if (!FSummaryState.IsDifferent(taken)) return;
  FSummaryState.Assign(taken);
  FSummaryFlags->store(taken.Flags(), std::memory_order_release);
  // Sent while FSummaryLock is held, so that messages leave in the order of the changes and
  // SendState copies a summary nobody is writing.
  SendState();
}

void TStepper::SendState() {
  if (!FSendState) return;
  try {
    bool hadControl;
    ITaskControlPtr control;
    {
      // FTaskLock is taken here inside FSummaryLock, so code that holds FTaskLock must not report
      // a state change, or the two could deadlock.
      std::lock_guard<std::mutex> lock(FTaskLock);
      hadControl = FHasTaskControl;
      control = FTaskControl.lock();
    }
    // The control keeps the task alive while the message goes out.
    if (hadControl && !control) return;
    ITask* task = Task();
    if (!task) return;
    // The message gets its own copy, because FSummaryState may change as soon as the lock is
    // released.
    auto copy = std::make_shared<TSummaryState>();
    copy->Assign(FSummaryState);
    task->Comm().Send(kStepperMsgSummaryState, copy);
  } catch (const std::exception&) {
    // The host keeps the flags it had.
  }
}

// ---- the host's events ----------------------------------------------------------------------

bool TStepper::OpenProject(IQLApplicationInstancePtr& instance, const String& projectFileName,
                           const IQLApplicationInstancePtr& parent, bool useLogFile, bool hookNamespace) {
  // Cleared first, so that the caller holds null when there is no handler or the handler throws.
  // The same variable must not be passed as instance and parent, as this would clear the parent
  // too.
  instance = nullptr;
  const TOnOpenProject handler = GetOnOpenProject();
  if (!handler) return false;
  IQLApplicationInstancePtr opened;
  // The lambda writes to a local by reference, so Execute must not return before it has run.
  MainThreadExecutor()->Execute([&] { opened = handler(projectFileName, parent, useLogFile, hookNamespace); });
  instance = opened;
  return instance != nullptr;
}

bool TStepper::ReleaseProject(const IQLApplicationInstancePtr& instance, const IQLApplicationInstancePtr& parent) {
  const TOnReleaseProject handler = GetOnReleaseProject();
  if (!handler) return false;
  bool released = false;
  // A missing instance or parent reaches the handler as an empty file name. Without a handler the
  // answer is false.
  MainThreadExecutor()->Execute([&] {
    released =
        handler(instance ? instance->GetProjectFileName() : String(), parent ? parent->GetProjectFileName() : String());
  });
  return released;
}

void TStepper::ProjectReady(const IQLApplicationInstancePtr& instance) {
  const TOnProjectReady handler = GetOnProjectReady();
  if (handler) MainThreadExecutor()->Execute([&] { handler(instance); });
}

void TStepper::InternalSync(const std::function<void()>& method) { MainThreadExecutor()->Execute(method); }

TOnOpenProject TStepper::GetOnOpenProject() const {
  // The getters return a copy, so the lock is free while a handler runs, and a handler replaced
  // meanwhile still finishes its call.
  std::lock_guard<std::mutex> lock(FEventLock);
  return FOnOpenProject;
}

void TStepper::SetOnOpenProject(const TOnOpenProject& value) {
  std::lock_guard<std::mutex> lock(FEventLock);
  FOnOpenProject = value;
}

TOnReleaseProject TStepper::GetOnReleaseProject() const {
  std::lock_guard<std::mutex> lock(FEventLock);
  return FOnReleaseProject;
}

void TStepper::SetOnReleaseProject(const TOnReleaseProject& value) {
  std::lock_guard<std::mutex> lock(FEventLock);
  FOnReleaseProject = value;
}

TOnProjectReady TStepper::GetOnProjectReady() const {
  std::lock_guard<std::mutex> lock(FEventLock);
  return FOnProjectReady;
}

void TStepper::SetOnProjectReady(const TOnProjectReady& value) {
  std::lock_guard<std::mutex> lock(FEventLock);
  FOnProjectReady = value;
}

}  // namespace ql
