// The project runner.
#include "core/engine/Stepping.Project.Runner.h"

#include "core/engine/MainThread.h"
#include "core/engine/Stepping.Stepper.h"
#include "platform/tasks/Sync.h"

namespace ql {

namespace {

// The stepper's task side, as far as the task is alive: a reply sent after the runner ended the
// task goes nowhere.
class TReplyEndpoint final : public ITaskComm {
 public:
  TReplyEndpoint(const ITaskControlPtr& control, const std::shared_ptr<TTaskWorker>& worker)
      : FControl(control), FWorker(worker) {}
  void Send(uint16_t msgID, TTaskValue value) override {
    const ITaskControlPtr control = FControl.lock();  // keeps the task alive while it sends
    const std::shared_ptr<TTaskWorker> worker = FWorker.lock();
    if (!control || !worker || !worker->Task()) return;
    worker->Task()->Comm().Send(msgID, std::move(value));
  }
  bool Receive(TTaskMessage&) override { return false; }

 private:
  const std::weak_ptr<ITaskControl> FControl;
  const std::weak_ptr<TTaskWorker> FWorker;
};

}  // namespace

TProjectRunner::TProjectRunner() {
  FMonitor.SetOnTaskMessage(
      [this](const ITaskControlPtr& task, TTaskMessage& message) { OnTaskMessage(task, message); });
  FMonitor.SetOnTaskTerminated([this](const ITaskControlPtr& task) { OnTaskTerminated(task); });
}

TProjectRunner::~TProjectRunner() {
  try {
    EndController();
  } catch (...) {
    // Destruction goes on.
  }
  if (FStepper) {
    FStepper->Reset();
    // The stepper may outlive the runner: its events must not call back into it.
    try {
      FStepper->SetOnOpenProject(nullptr);
      FStepper->SetOnReleaseProject(nullptr);
      FStepper->SetOnProjectReady(nullptr);
    } catch (const std::exception&) {
    }
  }
  FStepper.reset();
  FStepperWorker.reset();
  FTargetsToRun.clear();
  FProjectRunnerTask.reset();
}

void TProjectRunner::CheckStepper() const {
  if (!FStepper)
    throw EProjectRunnerException(
        u"Init needs to be called before interacting with the Project Runner. The stepper has not been initialise.");
}

void TProjectRunner::SetDebugController(const ITaskControlPtr& control) {
  FDebugController = control;
  FState.SetHasController(control != nullptr);
}

void TProjectRunner::Init(const IStepperPtr& stepper) {
  if (FStepper) throw EProjectRunnerException(u"Init can only be called once for the project runner.");
  const std::shared_ptr<TTaskWorker> worker = std::dynamic_pointer_cast<TTaskWorker>(stepper);
  if (!worker)
    throw EProjectRunnerException(u"The debug stepper passed to TProjectRunner is not an omni thread worker.");
  FStepper = stepper;
  FStepperWorker = worker;
  FStepper->SetOnOpenProject(
      [this](const String& projectFileName, const IQLApplicationInstancePtr& parent, bool useLogFile,
             bool hookNamespace) { return DebuggerOnOpenProject(projectFileName, parent, useLogFile, hookNamespace); });
  FStepper->SetOnReleaseProject([this](const String& projectFileName, const String& parentProjectFileName) {
    return DebuggerOnReleaseProject(projectFileName, parentProjectFileName);
  });
  FStepper->SetOnProjectReady([this](const IQLApplicationInstancePtr& instance) { DebuggerOnProjectReady(instance); });
  const ITaskControlPtr control = FStepper->CreateOmniTask(u"ProjectRunner");
  if (!control) throw EProjectRunnerException(u"The ProjectRunner could not create a controller for the stepper.");
  control->MonitorWith(FMonitor);
  SetDebugController(control);
  control->Run();
  control->WaitForInit();
}

void TProjectRunner::SetProject(const IQLApplicationInstancePtr& appInstance, const IQLProjectPtr& project) {
  CheckStepper();
  // Dropping the project task under a running build would leave the build without its base.
  if (FProjectRunnerTask && FProjectRunnerTask->IsProcessing())
    throw EProjectRunnerException(u"SetProject cannot be called while a build is running.");
  FState.SetHasProject(false);
  FStepper->Reset();
  FProjectRunnerTask.reset();
  if (!appInstance || !project) return;
  if (!FDebugController)
    throw EProjectRunnerException(u"SetProject cannot be called after Shutdown: the ProjectRunner task has ended.");
  const auto endpoint = std::make_shared<TReplyEndpoint>(FDebugController, FStepperWorker);
  std::shared_ptr<TProjectTask> task =
      CreateProjectRunnerTask(FStepper, endpoint, FDebugController->CancellationToken());
  task->SetProject(appInstance, project);
  FStepper->Init(task);
  FProjectRunnerTask = std::move(task);
  FState.SetHasProject(true);
}

std::shared_ptr<TProjectTask> TProjectRunner::CreateProjectRunnerTask(const IStepperPtr& stepper,
                                                                      const std::shared_ptr<ITaskComm>& replyEndpoint,
                                                                      const ICancellationTokenPtr& cancellationToken) {
  return TProjectTask::Create(stepper, replyEndpoint, cancellationToken);
}

void TProjectRunner::SetTargetsToRun(const IQLApplicationInstancePtr& appInstance,
                                     const std::vector<String>& targetIDs) {
  const IQLProjectPtr project = appInstance ? appInstance->GetProject() : nullptr;
  const ITargetCollectionPtr targets = project ? project->GetActionLists() : nullptr;
  std::vector<ITargetPtr> chosen;
  for (const String& id : targetIDs) {
    ITargetPtr target = targets ? targets->GetListByTargetID(id) : nullptr;
    // Running the start target instead of a target that is not there would run the wrong build.
    if (!target) throw EProjectRunnerException(u"Target [" + id + u"] to run does not exist in the project.");
    chosen.push_back(std::move(target));
  }
  FTargetsToRun = std::move(chosen);
}

void TProjectRunner::Send(uint16_t msgID) { FDebugController->Comm().Send(msgID); }

void TProjectRunner::SendCommand(uint16_t msgID) {
  CheckStepper();
  if (FState.CanProcessCommands()) Send(msgID);
}

void TProjectRunner::Run() {
  CheckStepper();
  if (!FState.CanProcessCommands()) return;
  if (!FProjectRunnerTask->SetupDone()) {
    if (FTargetsToRun.empty())
      FProjectRunnerTask->SetupForRun();
    else
      FProjectRunnerTask->SetupForRunTargets(FTargetsToRun);
  }
  Send(kStepperMsgRun);
}

void TProjectRunner::Stop() {
  CheckStepper();
  if (!FState.CanProcessCommands()) return;
  // The token first: the stop request wakes the running action, and the build, finishing it on
  // another thread, must already see the token or it ends as if never stopped.
  FDebugController->CancellationToken()->Signal();
  Send(kStepperMsgStop);
}

void TProjectRunner::TerminateAction() {
  CheckStepper();
  if (FState.CanProcessCommands()) Send(kStepperMsgTerminate);
}

void TProjectRunner::SkipPauseInterval() {
  CheckStepper();
  if (FState.CanProcessCommands()) Send(kStepperMsgSkipPauseInterval);
}

void TProjectRunner::Pump(uint32_t timeoutMs) { FMonitor.ProcessMessages(timeoutMs); }

bool TProjectRunner::GetRunResult() const { return FProjectRunnerTask && FProjectRunnerTask->GetRunResult(); }

void TProjectRunner::ProjectTargetUpdated() {
  if (FStepper) FStepper->TargetUpdated();
}

void TProjectRunner::Shutdown() {
  CheckStepper();
  EndController();
}

void TProjectRunner::EndController() {
  if (!FDebugController) return;
  // A build still going is stopped and waited for first: a paused build would otherwise never end,
  // and the project task would wait for it when it goes.
  if (FProjectRunnerTask && FProjectRunnerTask->IsProcessing()) {
    FDebugController->CancellationToken()->Signal();  // before the request, as in Stop
    Send(kStepperMsgStop);
    // The build may be waiting for a call on this thread (an action's Synchronize).
    while (!FProjectRunnerTask->WaitForProcessingEnd(10)) {
      if (const auto pumped = std::dynamic_pointer_cast<TPumpedMainThreadExecutor>(MainThreadExecutor()))
        pumped->Pump();
      CheckSynchronize(0);
    }
  }
  FDebugController->CancellationToken()->Signal();
  FDebugController->Terminate(kInfinite);
  SetDebugController(nullptr);
}

void TProjectRunner::OnTaskMessage(const ITaskControlPtr& task, TTaskMessage& message) {
  switch (message.MsgID) {
    case kProjectTaskMsgCompleted: HandleCommandProcessingCompleted(task, message); break;
    case kStepperMsgSummaryState: HandleStateChangeMessage(message); break;
    case kProjectTaskMsgException: HandleTaskExceptionMessage(message); break;
    default: break;
  }
}

void TProjectRunner::HandleCommandProcessingCompleted(const ITaskControlPtr&, TTaskMessage&) {
  // The token is cleared also when the host's handler raises, so that the next run is not stopped.
  struct TClearToken {
    TProjectRunner& Runner;
    ~TClearToken() {
      if (Runner.FDebugController) Runner.FDebugController->CancellationToken()->Clear();
    }
  } clearToken{*this};
  if (FOnCompleted) FOnCompleted(*this);
}

void TProjectRunner::HandleStateChangeMessage(TTaskMessage& message) {
  if (const auto state = message.MsgData.AsObject<TSummaryState>()) FState.SetProjectState(*state);
}

void TProjectRunner::HandleTaskExceptionMessage(TTaskMessage& message) {
  if (std::exception_ptr error = message.MsgData.AsException()) std::rethrow_exception(error);
}

void TProjectRunner::OnTaskTerminated(const ITaskControlPtr& task) {
  if (!task) return;
  if (std::exception_ptr error = task->DetachException()) std::rethrow_exception(error);
}

IQLApplicationInstancePtr TProjectRunner::DebuggerOnOpenProject(const String&, const IQLApplicationInstancePtr&, bool,
                                                                bool) {
  return nullptr;
}

bool TProjectRunner::DebuggerOnReleaseProject(const String&, const String&) { return false; }

void TProjectRunner::DebuggerOnProjectReady(const IQLApplicationInstancePtr&) {}

}  // namespace ql
