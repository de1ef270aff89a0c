/*
 * Runs a single target on a worker thread whose life is bound to this object. The constructor
 * returns only once the worker has built its runner or failed to, so a later stop finds it through
 * GetTargetRunner. The worker then waits on FEvent, runs the target through the private stepper
 * and copies the outcome into the result fields. FLock covers the runner reference and the error
 * texts, while the flags are atomics.
 */
#include "core/engine/Stepping.Target.Runner.Thread.h"

#include "core/engine/Stepping.Stepper.h"

namespace ql {

TTargetRunnerThread::TTargetRunnerThread(const IQLProjectPtr& project, const ITargetPtr& target,
                                         const IQLApplicationInstancePtr& appInstance,
                                         const IVariableNameSpacePtr& nameSpace,
                                         const ITargetDependencyChainPtr& dependencyChain,
                                         const ICancellationTokenPtr& cancellationToken)
    : FDebugStepper(std::make_shared<TStepper>(cancellationToken)),
      FApplicationInstance(appInstance),
      FProject(project),
      FVariableNamespace(nameSpace),
      FTarget(target),
      FDependencyChain(dependencyChain ? dependencyChain : std::make_shared<TTargetDependencyChain>()) {
  FThread = std::thread([this] { Execute(); });
  FRunnerReady.WaitFor(kInfinite);
}

TTargetRunnerThread::~TTargetRunnerThread() {
  // A thread that was never started still waits at the gate, and the join would not return unless
  // the gate is opened first.
  FEvent.SetEvent();
  if (FThread.joinable()) FThread.join();
}

void TTargetRunnerThread::Start() { FEvent.SetEvent(); }

void TTargetRunnerThread::StopSignalled() {
  // Set before the gate opens, so a worker woken by this call sees the flag and skips the run.
  FStopSignalled = true;
  if (FFinished) return;
  FEvent.SetEvent();
  const std::shared_ptr<TTargetRunner> runner = GetTargetRunner();
  if (runner && runner->GetStepState()->GetIsRunning()) runner->InteruptWithStop();
}

void TTargetRunnerThread::TerminateAction() {
  if (FFinished) return;
  const std::shared_ptr<TTargetRunner> runner = GetTargetRunner();
  if (runner && runner->GetStepState()->CanTerminateAction()) runner->InteruptWithTerminateAction();
}

void TTargetRunnerThread::WaitFor() {
  // The terminate event runs on the worker, and a thread cannot join itself, so a call from there
  // returns at once.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

String TTargetRunnerThread::GetErrors() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FErrors;
}

String TTargetRunnerThread::GetErrorActionDescription() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FErrorActionDescription;
}

std::shared_ptr<TTargetRunner> TTargetRunnerThread::GetTargetRunner() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FTargetRunner;
}

void TTargetRunnerThread::Execute() {
  std::shared_ptr<TTargetRunner> runner;
  try {
    runner = TTargetRunner::Create(FApplicationInstance, FDebugStepper, nullptr, FDependencyChain, FVariableNamespace);
    // SetProject clears the next action and the target, so it has to come before SetTarget and
    // SetNextAction.
    runner->SetProject(FProject);
    runner->SetIsAsync(true);
    runner->SetTarget(FTarget);
    runner->SetEnableBreakPoints(false);
    const IQLActionPtr root = FTarget ? FTarget->GetRootAction() : nullptr;
    runner->SetNextAction(root ? root->GetFirstExcutableChildAction() : nullptr);
    {
      std::lock_guard<std::mutex> lock(FLock);
      FTargetRunner = runner;
    }
  } catch (...) {
    FRunResult = false;
  }
  // Signalled after a failed build too, or the constructor would wait forever.
  FRunnerReady.SetEvent();
  FEvent.WaitFor(kInfinite);
  if (runner && !FStopSignalled) {
    try {
      FDebugStepper->ProcessCommands(runner, TSteppingMode::None, nullptr);
    } catch (const std::exception&) {
      // the runner's results say how far it got
    }
  }
  if (runner) {
    std::lock_guard<std::mutex> lock(FLock);
    FErrors = runner->GetErrors();
    FErrorActionDescription = runner->GetErrorActionDescription();
    FBuildStopped = runner->GetStepState()->GetBuildStopped();
    FBuildStoppedResult = runner->GetStepState()->GetBuildStoppedResult();
    FRunResult = runner->GetRunResult();
    runner->SetProject(nullptr);  // also lets go of the target
    FTargetRunner = nullptr;
  }
  // The worker gives up its last reference, then marks the run finished, then raises the event, so
  // a handler already sees GetFinished return true.
  runner.reset();
  FFinished = true;
  if (FTerminateEvent) FTerminateEvent();
}

}  // namespace ql
