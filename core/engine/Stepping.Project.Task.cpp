// The project task.
#include "core/engine/Stepping.Project.Task.h"

#include <algorithm>
#include <chrono>

#include "base/Exception.h"
#include "core/appservices/ioc/IoC.h"
#include "core/actions/Interfaces.h"
#include "core/engine/ProjectRunnerMessageService.h"
#include "core/engine/Stepping.ActionExceptionStack.h"
#include "core/engine/Stepping.Target.Runner.State.h"
#include "core/messaging/Messages.h"
#include "core/foundation/WindowsUtils.h"
#include "core/project/Proxy.h"
#include "core/interfaces/Variables.h"

namespace ql {

namespace {

// Runs a project, a list of targets or a selection of actions on a separate processing task and
// reports start, failure and end to the host. SetProject builds the target runner, a set-up method
// records where to begin, and a send command then starts the processing task or, if one is up,
// goes to the base class. On that task the Handle methods aim the runner and pass it to the
// stepper. The task control, guarded by FTaskLock, doubles as the sign that processing is going
// on. When the task ends, its errors are sent, a selection run is undone and waiters are woken.
const char16_t kParamStepper[] = u"Stepper";
const char16_t kParamStepperTarget[] = u"StepperTarget";
const char16_t kParamSteppingMode[] = u"SteppingMode";
const char16_t kParamStartAction[] = u"StartAction";

// The task keeps its parameters as long as its control lives, and the project task holds the
// control: the stepper and the target go in as weak references so that neither keeps the other.
template <class T>
TTaskValue WeakValue(const std::shared_ptr<T>& object) {
  // The value owns a small heap object that holds only the weak pointer, so storing it adds no
  // owner to the stepper or the target.
  return TTaskValue(std::make_shared<std::weak_ptr<T>>(object));
}

template <class T>
std::shared_ptr<T> FromWeakValue(const TTaskValue& value) {
  // Null comes back both when the parameter holds no such object and when the object has since
  // been destroyed, so callers need one check for the two cases.
  const auto weak = value.AsObject<std::weak_ptr<T>>();
  return weak ? weak->lock() : nullptr;
}

IQLActionPtr FirstActionOf(const ITargetPtr& target) {
  // A null target or a target without a root action gives null, which RunTarget takes as nothing
  // to run.
  const IQLActionPtr root = target ? target->GetRootAction() : nullptr;
  return root ? root->GetFirstExcutableChildAction() : nullptr;
}

String FileNameOnly(const String& path) {
  // Both separators count, so C:\jobs\nightly.x has its last one at index 7 and substr(8) gives
  // nightly.x. A path without a separator is returned whole, and one that ends in a separator
  // gives an empty string.
  const size_t slash = path.find_last_of(u"/\\");
  return slash == String::npos ? path : path.substr(slash + 1);
}

// The processing task's body: the whole build runs inside the stepper's ProcessCommands.
void CommandProcessing(ITask& task) {
  // The locked pointers are strong and stay in scope until ProcessCommands returns, so the stepper
  // and the target cannot vanish in the middle of a run.
  const IStepperTargetPtr target = FromWeakValue<IStepperTarget>(task.Param(kParamStepperTarget));
  const IStepperPtr stepper = FromWeakValue<IStepper>(task.Param(kParamStepper));
  const TTaskValue modeValue = task.Param(kParamSteppingMode);
  int mode = 0;
  if (modeValue.IsInteger()) mode = static_cast<int>(modeValue.AsInteger());
  const IQLActionPtr startAction = task.Param(kParamStartAction).AsObject<IQLAction>();
  if (!target || !stepper) return;
  // The mode travels as an integer. Only the two stepping values are turned back into the enum; a
  // missing parameter or another number leaves None, which means a plain run.
  TSteppingMode steppingMode = TSteppingMode::None;
  if (mode == static_cast<int>(TSteppingMode::SteppingInto)) steppingMode = TSteppingMode::SteppingInto;
  if (mode == static_cast<int>(TSteppingMode::SteppingOver)) steppingMode = TSteppingMode::SteppingOver;
  stepper->ProcessCommands(target, steppingMode, startAction);
}

}  // namespace

std::shared_ptr<TProjectTask> TProjectTask::Create(const IStepperPtr& stepper,
                                                   const std::shared_ptr<ITaskComm>& replyEndpoint,
                                                   const ICancellationTokenPtr& cancellationToken) {
  // The object has to be owned by a shared_ptr from the start, because Self and the weak callbacks
  // rely on shared_from_this and weak_from_this.
  return std::shared_ptr<TProjectTask>(new TProjectTask(stepper, replyEndpoint, cancellationToken));
}

TProjectTask::TProjectTask(const IStepperPtr& stepper, const std::shared_ptr<ITaskComm>& replyEndpoint,
                           const ICancellationTokenPtr& cancellationToken)
    : FThreadReplyChannel(replyEndpoint), FCancellationToken(cancellationToken), FStepper(stepper) {}

TProjectTask::~TProjectTask() {
  // By now the weak pointer held by the termination callback can no longer be locked, so
  // CommandProcessingCompleted will not come through it to clear the control. The destructor
  // therefore takes the control itself, and releases it outside the lock because that release can
  // block.
  ITaskControlPtr task;
  {
    std::lock_guard<std::mutex> lock(FTaskLock);
    task = std::move(FTaskController);
  }
  // Releasing the control waits for a run that is still going (its token has been signalled).
  task.reset();
}

std::shared_ptr<TProjectTask> TProjectTask::Self() {
  return std::static_pointer_cast<TProjectTask>(shared_from_this());
}

ISteppingTargetStateSetterPtr TProjectTask::CreateFallBackState() const {
  return std::make_shared<TTargetRunnerState>();
}

IStepperTargetPtr TProjectTask::NestedDebugTarget() const {
  // There is no nested target until SetProject has been given both an application and a project.
  return FTargetRunner ? FTargetRunner->GetDebugTarget() : nullptr;
}

ISteppingTargetStatePtr TProjectTask::RunnerState() const { return GetStepState(); }

bool TProjectTask::RunnerStopped() const { return RunnerState()->GetIsStopped(); }

bool TProjectTask::RunnerStoppedOrPaused() const {
  const ISteppingTargetStatePtr state = RunnerState();
  return state->GetIsStopped() || state->GetIsPaused();
}

bool TProjectTask::IsProcessing() const {
  std::lock_guard<std::mutex> lock(FTaskLock);
  // The control is present from EnsureCommandProcessorUp until CommandProcessingCompleted takes it
  // away, so this is true before the body has begun and stays true while it winds down.
  return FTaskController != nullptr;
}

// ---- project and set-ups --------------------------------------------------------------------

void TProjectTask::SetProject(const IQLApplicationInstancePtr& appInstance, const IQLProjectPtr& project) {
  // Everything tied to the previous project goes first, so a null application or project leaves
  // the task empty. The selected actions and the start position are cleared too, so callers that
  // need them must read them before this call or set them after it.
  FProject.reset();
  FApplication.reset();
  FRunFromAction.reset();
  FRunFromActionList.reset();
  FTargetsToRun.clear();
  FSelectedActions.clear();
  FTargetRunner.reset();
  if (!appInstance || !project) return;
  FApplication = appInstance;
  FProject = project;
  const std::shared_ptr<TTargetDependencyRunner> runner = TTargetDependencyRunner::Create(
      appInstance, FStepper.lock(), std::make_shared<TTargetsRunning>(), project->GetVariables(), nullptr, nullptr);
  // The task owns the runner and the runner owns this callback, so a strong capture would keep
  // both alive for good. Once the task is gone, the method passed in is not run.
  std::weak_ptr<TStepperTargetBase> weak = weak_from_this();
  runner->SetSyncMethod([weak](const std::function<void()>& method) {
    if (auto self = std::static_pointer_cast<TProjectTask>(weak.lock())) self->InternalSync(method);
  });
  runner->SetProject(project);
  runner->SetTarget(project->GetActionLists()->GetStartActionList());
  runner->TrySetNextActionToFirstAction_();
  // The two switches live in the task and outlast the runner, so values set before a project was
  // loaded, or under the previous one, are applied to the new runner here.
  runner->SetScriptDebuggerEnable(FEnableScriptDebugger);
  runner->SetEnableBreakPoints(FEnableBreakPoints);
  // The runner is published only when fully configured; if a call above throws, FTargetRunner
  // stays null and the null checks elsewhere hold.
  FTargetRunner = runner;
}

void TProjectTask::SetEnableBreakPoints(bool value) {
  FEnableBreakPoints = value;
  if (FTargetRunner) FTargetRunner->SetEnableBreakPoints(value);
}

void TProjectTask::SetEnableScriptDebugger(bool value) {
  FEnableScriptDebugger = value;
  if (FTargetRunner) FTargetRunner->SetScriptDebuggerEnable(value);
}

void TProjectTask::InternalSync(const std::function<void()>& method) {
  // With the stepper gone the method is dropped, not run on the calling thread.
  if (const IStepperPtr stepper = FStepper.lock()) stepper->InternalSync(method);
}

bool TProjectTask::TrySetNextActionToFirstAction() {
  if (FTargetRunner) FTargetRunner->TrySetNextActionToFirstAction_();
  return true;
}

void TProjectTask::Reset() {
  FSetupDone = false;
  if (FTargetRunner) FTargetRunner->Reset();
  if (FProject) FProject->ResetBuildStatus();
  const IVariableNameSpacePtr variables = FApplication ? FApplication->GetVariableNameSpace() : nullptr;
  if (!variables) return;
  // The counters of an earlier build go back to 0. A name that the application's namespace does
  // not resolve is skipped, not created.
  for (const char16_t* name : {u"QLIGNOREDERRORS", u"QLERRORCOUNT", u"QLIGNOREDBUILDERRORS", u"QLBUILDERRORS"}) {
    IVariablePtr variable;
    if (variables->TryResolveVariable(name, variable) && variable) variable->SetAsVariant(Variant(0));
  }
}

void TProjectTask::SetupAt(const ITargetPtr& target, const IQLActionPtr& action, const std::vector<ITargetPtr>& targets,
                           TProjectStartMode mode) {
  // These fields are the only link between a set-up and the later command. A non-empty target list
  // takes precedence in HandleCommandRun; otherwise the run starts from the recorded target and
  // action.
  FRunFromActionList = target;
  FRunFromAction = action;
  FTargetsToRun = targets;
  FIsAutoBuild = false;
  FStartMode = mode;
}

void TProjectTask::SetupForRun() { SetupForRunTargets({}); }

void TProjectTask::SetupForRunTargets(const std::vector<ITargetPtr>& targets) {
  // A paused runner is accepted here, unlike in the set-ups below, which need a stopped one. In
  // any other state the earlier set-up stays as it was, yet SetupCompleted is still called.
  if (FTargetRunner && FProject && RunnerStoppedOrPaused()) {
    const ITargetPtr start = FProject->GetActionLists()->GetStartActionList();
    SetupAt(start, FirstActionOf(start), targets, smRun);
  }
  SetupCompleted();
}

// Stepping needs no position of its own: the command sent afterwards supplies the stepping mode.
void TProjectTask::SetupForStepInto() { SetupForRun(); }

void TProjectTask::SetupForStepOver() { SetupForRun(); }

void TProjectTask::SetupForRunActionList(const ITargetPtr& target) {
  if (FTargetRunner && RunnerStopped()) SetupAt(target, FirstActionOf(target), {}, smRunSelectedAction);
  SetupCompleted();
}

void TProjectTask::SetupForRunFrom(const ITargetPtr& target, const IQLActionPtr& action) {
  if (FTargetRunner && RunnerStopped()) SetupAt(target, action, {}, smStartFromAction);
  SetupCompleted();
}

void TProjectTask::SetupForRunRestart(const ITargetPtr& target, const IQLActionPtr& action) {
  // This differs from SetupForRunFrom only in the start mode, which is reported in the project
  // started message and does not alter where the run begins.
  if (FTargetRunner && RunnerStopped()) SetupAt(target, action, {}, smRunSelectedAction);
  SetupCompleted();
}

namespace {

// Pairs a copy with the action it was made from, child by child when the children came along.
void PairCopy(const IQLActionPtr& copy, const IQLActionPtr& source, bool includeChildren) {
  copy->Inject(source);
  if (!includeChildren) return;
  // Copy and source may differ in their number of children, so only the common positions are
  // paired: with 2 in the copy and 3 in the source, indexes 0 and 1 are paired and the third
  // source child is left alone.
  const int count = std::min(copy->GetChildActionCount(), source->GetChildActionCount());
  for (int i = 0; i < count; ++i) PairCopy(copy->GetChildAction(i), source->GetChildAction(i), true);
}

}  // namespace

void TProjectTask::SetupForRunSelected(const ITargetPtr& target, const std::vector<IQLActionPtr>& actions,
                                       bool includeChildren) {
  // The selection is run as copies under a temporary target in a project proxy, so the original
  // project's action tree is not rearranged. UndoRunSelected puts the original project back.
  FTargetsToRun.clear();
  if (!FProject) {
    SetupCompleted();
    return;
  }
  const IQLProjectPtr original = FProject;
  const std::shared_ptr<TProjectProxy> proxy = TProjectProxy::CreateProxy(original);
  // SetProject takes its arguments by reference and resets FApplication before it reads them.
  // Passing the member itself would hand over a pointer that has just become null, hence the local
  // copy.
  const IQLApplicationInstancePtr app = FApplication;
  SetProject(app, proxy);
  // A non-null original project is the mark that a selection run is in place; UndoRunSelected does
  // nothing without it.
  FOriginalProject = original;
  if (RunnerStopped()) {
    FRunFromAction.reset();
    FSelectedActions = actions;
    FIncludeChildren = includeChildren;
    FRunFromActionList = target;
    FIsAutoBuild = false;
  }
  // SetProject has cleared this field, so it is set only if the runner was stopped and the target
  // was not null. Past this point the target can be dereferenced.
  if (!FRunFromActionList) throw Exception(u"Target is nil in TDebuggerWorker.RunSelection");
  if (app) app->SetEntryActionListID(FRunFromActionList->GetID());

  const ITargetPtr selection = TCoreIoC::Resolve<ITarget>();
  selection->SetRootObject(proxy);
  if (const ITargetParametersCollectionPtr parameters = selection->GetParameters())
    parameters->SetParentNamespace(original->GetVariables());
  selection->SetID(target->GetID());
  selection->SetTargetID(target->GetTargetID());
  selection->SetParentInstanceID(target->GetParentInstanceID());
  selection->SetListName(includeChildren ? u"Select Actions and Children" : u"Select Actions");
  const IQLActionPtr root = selection->GetRootAction();
  // Each copy is paired with its source before it is hung under the selection's root. Null sources
  // are ignored, because a try action need not have every companion part.
  auto attachCopy = [&](const IQLActionPtr& source) {
    if (!source) return;
    const IQLActionPtr copy = source->CloneAction(includeChildren, proxy, false);
    PairCopy(copy, source, includeChildren);
    copy->SetParent(root);
  };
  for (const IQLActionPtr& action : actions) {
    attachCopy(action);
    // A try action needs its companions to run as a block, so they are copied in after it. A
    // selected try with a catch and an end but no finally adds three copies: try, catch, end.
    if (std::dynamic_pointer_cast<IQLTryAction>(action)) {
      TQLExceptionFrame frame;
      frame.SetTryAction(action);
      attachCopy(frame.GetCatchAction());
      attachCopy(frame.GetFinallyAction());
      attachCopy(frame.GetEndAction());
    }
  }
  // UndoRunSelected pops this same target again, which is why it is also kept in FSelectionTarget.
  proxy->GetActionLists()->PushTarget(selection);
  FSelectionTarget = selection;
  const IQLActionPtr first = root ? root->GetFirstExcutableChildAction() : nullptr;
  if (!first) return;
  // The start position moves from the caller's target to the temporary one, so that the run walks
  // the copies.
  FRunFromActionList = selection;
  FRunFromAction = first;
  FStartMode = includeChildren ? smRunSelectedActionAndChildren : smRunSelectedAction;
  SetupCompleted();
}

void TProjectTask::UndoRunSelected() {
  // This is called after every processing task, so for an ordinary run it has to be a no-op.
  if (!FOriginalProject) return;
  if (FTargetRunner && RunnerStopped()) {
    const ISteppingTargetStatePtr state = RunnerState();
    // The end message carries FProject, so it goes out while the proxy is still in place. If the
    // run has already reported its end, SendEndMessage drops this one.
    SendEndMessage(FTargetRunner->GetDebugTarget()->GetRunResult(), state->GetBuildStopped(), String(), 0, state);
    FTargetRunner->SetTarget(nullptr);
    // This has to come before SetProject below, which empties FSelectedActions.
    for (const IQLActionPtr& action : FSelectedActions) action->LoadDynamicProperties();
  }
  // The selection was pushed on the proxy's lists, so it must be popped before FProject changes
  // back to the original.
  if (FSelectionTarget && FProject) FProject->GetActionLists()->PopTarget(FSelectionTarget);
  FSelectionTarget.reset();
  const IQLProjectPtr original = std::move(FOriginalProject);
  const IQLApplicationInstancePtr app = FApplication;
  SetProject(app, original);
  FOriginalProject.reset();
  FRunFromAction.reset();
  FRunFromActionList.reset();
}

// ---- commands (the stepper's thread) ------------------------------------------------------

void TProjectTask::SendRunCommand() {
  // While a processing task is up the base class handles the command; otherwise a new task is
  // started at the recorded action.
  if (IsProcessing())
    TDebugTargetNested::SendRunCommand();
  else
    EnsureCommandProcessorUp(FRunFromAction, TSteppingMode::None);
}

void TProjectTask::SendStepIntoCommand() {
  // No start action is passed, since StepFromStopped reads the recorded position itself.
  if (IsProcessing())
    TDebugTargetNested::SendStepIntoCommand();
  else
    EnsureCommandProcessorUp(nullptr, TSteppingMode::SteppingInto);
}

void TProjectTask::SendStepOverCommand() {
  if (IsProcessing())
    TDebugTargetNested::SendStepOverCommand();
  else
    EnsureCommandProcessorUp(nullptr, TSteppingMode::SteppingOver);
}

void TProjectTask::EnsureCommandProcessorUp(const IQLActionPtr& startAction, TSteppingMode initialMode) {
  // The lock covers the check, the creation and the start, so two callers cannot both bring up a
  // processing task.
  std::lock_guard<std::mutex> lock(FTaskLock);
  if (FTaskController) return;
  const IStepperPtr stepper = FStepper.lock();
  if (!stepper) return;
  ITaskControlPtr task = CreateTask(CommandProcessing, u"CentralProcessing");
  task->SetParameter(kParamStepper, WeakValue(stepper));
  // The template argument is spelled out so that the stored type is a weak pointer to
  // IStepperTarget, the type that CommandProcessing asks for, and not one to TProjectTask.
  task->SetParameter(kParamStepperTarget, WeakValue<IStepperTarget>(Self()));
  task->SetParameter(kParamSteppingMode, static_cast<int>(initialMode));
  if (startAction) task->SetParameter(kParamStartAction, startAction);
  // The body reads no messages; the timer only matches the stepper's task.
  task->SetTimer(0, 100, 1);
  std::weak_ptr<TStepperTargetBase> weak = weak_from_this();
  task->OnTerminated([weak](const ITaskControlPtr& ended) {
    if (auto self = std::static_pointer_cast<TProjectTask>(weak.lock())) self->CommandProcessingCompleted(ended);
  });
  if (FCancellationToken) task->CancelWith(FCancellationToken);
  // The control is stored before the task runs, so a task that ends at once on its own thread
  // still finds it there to clear.
  FTaskController = task;
  task->Run();
}

bool TProjectTask::WaitForProcessingEnd(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(FTaskLock);
  // The condition is tested under the lock and again after each wake-up, so spurious wake-ups do
  // no harm. The timed form returns false if the control is still there when the time is up.
  auto ended = [this] { return FTaskController == nullptr; };
  if (timeoutMs == kInfinite) {
    FProcessingEnded.wait(lock, ended);
    return true;
  }
  return FProcessingEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), ended);
}

void TProjectTask::CommandProcessingCompleted(const ITaskControlPtr& task) {
  ITaskControlPtr ended;
  {
    std::lock_guard<std::mutex> lock(FTaskLock);
    // The control is only moved out under the lock; its release, which joins the thread, waits
    // until the lock is free.
    ended = std::move(FTaskController);
  }
  try {
    if (task)
      if (std::exception_ptr error = task->DetachException())
        if (FThreadReplyChannel) FThreadReplyChannel->Send(kProjectTaskMsgException, TTaskValue::FromException(error));
    // The undo has its own handler so that its failure is reported as a separate exception message
    // and does not keep the completed message from being sent. The host gets the run's error
    // first, then the undo's, and completion last.
    try {
      UndoRunSelected();
    } catch (...) {
      if (FThreadReplyChannel)
        FThreadReplyChannel->Send(kProjectTaskMsgException, TTaskValue::FromException(std::current_exception()));
    }
    if (FThreadReplyChannel) FThreadReplyChannel->Send(kProjectTaskMsgCompleted);
  } catch (const std::exception&) {
    // The host cannot be told; the control is forgotten all the same.
  }
  FProcessingEnded.notify_all();
  // The thread has ended; releasing the control here only joins it.
  ended.reset();
}

// ---- the run (the processing task's thread) ----------------------------------------------

void TProjectTask::ProcessInitialStepMode(const IStepperPtr& stepper, TSteppingMode mode,
                                          const IQLActionPtr& firstAction) {
  // With a target list the recorded list decides where to start, not the action passed in.
  // Stepping modes still go through the base class.
  if (!FTargetsToRun.empty() && mode == TSteppingMode::None) {
    HandleCommandRun(stepper);
    return;
  }
  TDebugTargetNested::ProcessInitialStepMode(stepper, mode, firstAction);
}

// The action argument is ignored in these three handlers because the set-up fields already hold
// the start position.
void TProjectTask::HandleCommandRunFrom(const IStepperPtr& stepper, const IQLActionPtr&) { HandleCommandRun(stepper); }

void TProjectTask::HandleCommandStepIntoFrom(const IStepperPtr& stepper, const IQLActionPtr&) {
  HandleCommandStepInto(stepper);
}

void TProjectTask::HandleCommandStepOverFrom(const IStepperPtr& stepper, const IQLActionPtr&) {
  HandleCommandStepOver(stepper);
}

void TProjectTask::HandleCommandRun(const IStepperPtr& stepper) {
  if (!FTargetsToRun.empty())
    RunTargets(stepper, FTargetsToRun);
  else
    RunTarget(stepper, FRunFromActionList, true, FRunFromAction);
}

void TProjectTask::RunTargets(const IStepperPtr& stepper, const std::vector<ITargetPtr>& targets) {
  // For targets A, B and C the flag is true, false, false, so only A's call can set the entry list
  // ID and send the start message within RunTarget itself.
  bool first = true;
  for (const ITargetPtr& target : targets) {
    RunTarget(stepper, target, first, FirstActionOf(target));
    first = false;
  }
}

void TProjectTask::RunTarget(const IStepperPtr& stepper, const ITargetPtr& target, bool first,
                             const IQLActionPtr& startAction) {
  if (!FTargetRunner || !FProject) return;
  const IStepperTargetPtr debugTarget = FTargetRunner->GetDebugTarget();
  // A stopped runner is aimed afresh at the target, while a paused one goes on from where it
  // stands. Any other state is an error.
  if (RunnerStopped()) {
    if (!FRunFromActionList) AssertionFailed("FRunFromActionList in nil in TDebuggerWorker.DoRun", __FILE__, __LINE__);
    FTargetRunner->Reset();
    FTargetRunner->SetTarget(target);
    if (first && target && FApplication) FApplication->SetEntryActionListID(target->GetID());
    if (!startAction) return;
    FTargetRunner->SetNextAction(startAction);
    // If the start action meets a break condition, the run turns into a step. StepFromStopped aims
    // the runner again and sends its own start message, so none is sent here.
    if (FTargetRunner->CheckBreakCondition(startAction)) {
      HandleCommandStepInto(stepper);
      return;
    }
    if (first) SendStartMessage(false, TWindowsUtils::WindowsUserID(), FIsAutoBuild);
    stepper->ProcessCommands(debugTarget, TSteppingMode::None, startAction);
    return;
  }
  if (!RunnerState()->GetIsPaused())
    throw Exception(u"Invalid ActionListRunner state when TDebuggerWorker.DoRun Called. ");
  stepper->ProcessCommands(debugTarget, TSteppingMode::None, nullptr);
}

void TProjectTask::StepFromStopped(const IStepperPtr& stepper, TSteppingMode pausedMode) {
  if (!FTargetRunner || !FProject) return;
  const IStepperTargetPtr debugTarget = FTargetRunner->GetDebugTarget();
  if (RunnerStopped()) {
    FTargetRunner->Reset();
    FTargetRunner->SetTarget(FRunFromActionList);
    if (FRunFromActionList && FApplication) FApplication->SetEntryActionListID(FRunFromActionList->GetID());
    if (!FRunFromAction) return;
    FTargetRunner->SetNextAction(FRunFromAction);
    SendStartMessage(false, TWindowsUtils::WindowsUserID(), FIsAutoBuild);
    // From a stopped runner the first step goes in with SteppingInto, whatever pausedMode says.
    // Step over thus uses SteppingOver only when the runner is already paused, and then from its
    // next action.
    stepper->ProcessCommands(debugTarget, TSteppingMode::SteppingInto, FRunFromAction);
    return;
  }
  if (!RunnerState()->GetIsPaused())
    throw Exception(u"Invalid ActionListRunner state when TDebuggerWorker.DoRun Called. ");
  stepper->ProcessCommands(debugTarget, pausedMode, FTargetRunner->GetNextAction());
}

void TProjectTask::HandleCommandStepInto(const IStepperPtr& stepper) {
  StepFromStopped(stepper, TSteppingMode::SteppingInto);
}

void TProjectTask::HandleCommandStepOver(const IStepperPtr& stepper) {
  StepFromStopped(stepper, TSteppingMode::SteppingOver);
}

void TProjectTask::DoOnProcessCommandsComplete(const IStepperTargetPtr& target, const ISteppingTargetStatePtr& state) {
  if (FTargetRunner) {
    const ISteppingTargetStatePtr runnerState = FTargetRunner->GetDebugTarget()->GetStepState();
    HandleRunnerFinish(runnerState);
    // The runner stops without telling its watcher; the host must still see the run's end.
    if (runnerState) runnerState->SendStateUpdate();
  }
  TDebugTargetNested::DoOnProcessCommandsComplete(target, state);
}

void TProjectTask::HandleRunnerFinish(const ISteppingTargetStatePtr& state) {
  // A merely paused run gets no end message and keeps its target, so that it can be resumed.
  if (!state || !(state->GetIsFinished() || state->GetIsStopped())) return;
  // The error details are read from the runner before its target is taken away below.
  SendEndMessage(state->GetRunResult(), state->GetBuildStopped(), FTargetRunner->GetErrorActionID(),
                 FTargetRunner->GetErrorActionInstance(), state);
  FTargetRunner->SetTarget(nullptr);
}

// ---- the build's start and end -------------------------------------------------------------

void TProjectTask::SendStartMessage(bool isRestart, const String& startedBy, bool isAutoStart) {
  const String fileName = FProject->GetFileName();
  // Without an application or a message channel only this message is skipped; the log title and
  // the project message still go out.
  if (const IMessageChannelPtr channel = FApplication ? FApplication->GetActionMessageChannel() : nullptr)
    channel->GetQueue().Send(TCoreBuildStartMessage(fileName, String(), startedBy, isRestart, isAutoStart));
  FTargetRunner->SendSetLogTitleMessage(fileName.empty() ? String(u"Unsaved Project") : FileNameOnly(fileName));
  ProjectRunnerMessageService()->SendProjectMessage(TProjectStartedMessage(FProject, FStartMode, false));
  // Clearing the flag re-arms SendEndMessage for the new build.
  FBuildEndMessageSent = false;
}

void TProjectTask::SendEndMessage(bool buildResult, bool buildStopped, const String& errorActionID,
                                  int errorActionInstance, const ISteppingTargetStatePtr& state) {
  // Both HandleRunnerFinish and UndoRunSelected may report the same end; the first to succeed
  // wins.
  if (FBuildEndMessageSent) return;
  if (!state || !(state->GetIsStopped() || state->GetIsFinished())) return;
  if (const IMessageChannelPtr channel = FApplication ? FApplication->GetActionMessageChannel() : nullptr)
    channel->GetQueue().Send(TCoreBuildEndMessage(errorActionID, errorActionInstance, buildResult, buildStopped));
  ProjectRunnerMessageService()->SendProjectMessage(TProjectCompletedMessage(FProject, buildResult, false));
  // The flag is set after both messages, so if a send throws, a later call can try again.
  FBuildEndMessageSent = true;
}

}  // namespace ql
