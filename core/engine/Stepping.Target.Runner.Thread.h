// Runs one target on a thread of its own with a private stepper: a child of a parallel group. The
// thread waits at a start gate; a stop that arrives first lets it finish without running anything.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/engine/Stepping.Target.Runner.h"
#include "platform/tasks/Tasks.h"

namespace ql {

// Called on the worker thread when the run has ended.
using TTargetRunnerThreadTerminateEvent = std::function<void()>;

// Thread-safety: Start, StopSignalled and TerminateAction come from the owner's thread while the
// run goes on on the worker; the results are read after the terminate event (or WaitFor).
class TTargetRunnerThread {
 public:
  // Starts the thread, which builds its runner and waits at the gate.
  TTargetRunnerThread(const IQLProjectPtr& project, const ITargetPtr& target,
                      const IQLApplicationInstancePtr& appInstance, const IVariableNameSpacePtr& nameSpace,
                      const ITargetDependencyChainPtr& dependencyChain, const ICancellationTokenPtr& cancellationToken);
  // Opens the gate and waits for the thread.
  ~TTargetRunnerThread();
  TTargetRunnerThread(const TTargetRunnerThread&) = delete;
  TTargetRunnerThread& operator=(const TTargetRunnerThread&) = delete;

  void SetTerminateEvent(const TTargetRunnerThreadTerminateEvent& value) { FTerminateEvent = value; }
  void Start();
  void StopSignalled();
  void TerminateAction();
  // Waits until the run has ended.
  void WaitFor();

  bool GetFinished() const { return FFinished; }
  bool GetBuildStopped() const { return FBuildStopped; }
  bool GetBuildStoppedResult() const { return FBuildStoppedResult; }
  bool GetRunResult() const { return FRunResult; }
  String GetErrors() const;
  String GetErrorActionDescription() const;
  // The runner while the thread lives; none before it is built and after the run.
  std::shared_ptr<TTargetRunner> GetTargetRunner() const;

 private:
  void Execute();

  TEvent FEvent{true, false};  // the start gate
  std::atomic<bool> FStopSignalled{false};
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FBuildStopped{false};
  std::atomic<bool> FBuildStoppedResult{true};
  std::atomic<bool> FRunResult{true};
  TTargetRunnerThreadTerminateEvent FTerminateEvent;
  mutable std::mutex FLock;  // guards the runner reference and the error texts
  std::shared_ptr<TTargetRunner> FTargetRunner;
  TEvent FRunnerReady{true, false};
  String FErrors;
  String FErrorActionDescription;
  IStepperPtr FDebugStepper;
  IQLApplicationInstancePtr FApplicationInstance;
  IQLProjectPtr FProject;
  IVariableNameSpacePtr FVariableNamespace;
  ITargetPtr FTarget;
  ITargetDependencyChainPtr FDependencyChain;
  std::thread FThread;
};

}  // namespace ql
