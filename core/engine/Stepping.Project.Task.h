// The project task: the stepper's base target for one loaded project. It decides what a run starts
// with, runs each requested target through a dependency runner in a "CentralProcessing" task of
// its own, sends the build's start and end messages once per run, and tells the host (replies 20
// and 99 of the "ProjectRunner" task) when processing has ended.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/engine/Stepping.StepperTarget.Nested.h"
#include "core/engine/Stepping.Summary.State.h"
#include "core/engine/Stepping.Target.DependencyRunner.h"
#include "platform/tasks/Tasks.h"

namespace ql {

// Replies of the "ProjectRunner" task to its host.
inline constexpr uint16_t kProjectTaskMsgCompleted = 20;
inline constexpr uint16_t kProjectTaskMsgException = 99;

// Thread-safety: the set-ups and SetProject run on the host's thread while no run is going; the
// command operations and the end of processing on the stepper's thread; the build itself on the
// "CentralProcessing" task's thread. The processing task's control is guarded.
class TProjectTask : public TDebugTargetNested {
 public:
  // replyEndpoint: where replies 20 and 99 go (they reach the host); token: the run's token.
  static std::shared_ptr<TProjectTask> Create(const IStepperPtr& stepper,
                                              const std::shared_ptr<ITaskComm>& replyEndpoint,
                                              const ICancellationTokenPtr& cancellationToken);
  ~TProjectTask() override;
  TProjectTask(const TProjectTask&) = delete;
  TProjectTask& operator=(const TProjectTask&) = delete;

  // Forgets the earlier project; with both given, makes a dependency runner over the project
  // aimed at its start target.
  void SetProject(const IQLApplicationInstancePtr& appInstance, const IQLProjectPtr& project);

  // Clears the set-up, resets the dependency runner, the project's build status and the error
  // counters. Offered to the host; nothing here calls it.
  void Reset();
  void SetupCompleted() { FSetupDone = true; }
  bool SetupDone() const { return FSetupDone; }

  // The run set-ups; each marks the set-up done, also when the run state keeps it from changing.
  void SetupForRun();
  void SetupForRunTargets(const std::vector<ITargetPtr>& targets);
  void SetupForStepInto();
  void SetupForStepOver();
  void SetupForRunActionList(const ITargetPtr& target);
  void SetupForRunFrom(const ITargetPtr& target, const IQLActionPtr& action);
  void SetupForRunRestart(const ITargetPtr& target, const IQLActionPtr& action);
  // Runs copies of the actions (with their children when asked) in a target that stands in for
  // the given one, over a proxy of the project; the real project comes back when the run ends.
  void SetupForRunSelected(const ITargetPtr& target, const std::vector<IQLActionPtr>& actions, bool includeChildren);

  bool GetIsAutoBuild() const { return FIsAutoBuild; }
  void SetIsAutoBuild(bool value) { FIsAutoBuild = value; }
  bool GetEnableBreakPoints() const { return FEnableBreakPoints; }
  void SetEnableBreakPoints(bool value);
  void SetEnableScriptDebugger(bool value);
  TProjectStartMode GetStartMode() const { return FStartMode; }
  ITargetDependencyRunnerPtr GetDependencyRunner() const { return FTargetRunner; }
  // True while a run's processing task exists.
  bool IsProcessing() const;
  // Waits until no processing task exists; false when timeoutMs passed first.
  bool WaitForProcessingEnd(uint32_t timeoutMs);

  // Runs the method on the host's main thread through the stepper.
  void InternalSync(const std::function<void()>& method);

  // ---- the stepper target
  bool TrySetNextActionToFirstAction() override;
  void SendRunCommand() override;
  void SendStepOverCommand() override;
  void SendStepIntoCommand() override;
  IStepperTargetPtr NestedDebugTarget() const override;

 protected:
  TProjectTask(const IStepperPtr& stepper, const std::shared_ptr<ITaskComm>& replyEndpoint,
               const ICancellationTokenPtr& cancellationToken);

  // Chosen targets run in order even when the start target has no actions of its own.
  void ProcessInitialStepMode(const IStepperPtr& stepper, TSteppingMode mode, const IQLActionPtr& firstAction) override;
  void DoOnProcessCommandsComplete(const IStepperTargetPtr& target, const ISteppingTargetStatePtr& state) override;
  void HandleCommandRunFrom(const IStepperPtr& stepper, const IQLActionPtr& action) override;
  void HandleCommandRun(const IStepperPtr& stepper) override;
  void HandleCommandStepOverFrom(const IStepperPtr& stepper, const IQLActionPtr& action) override;
  void HandleCommandStepIntoFrom(const IStepperPtr& stepper, const IQLActionPtr& action) override;
  void HandleCommandStepOver(const IStepperPtr& stepper) override;
  void HandleCommandStepInto(const IStepperPtr& stepper) override;
  ISteppingTargetStateSetterPtr CreateFallBackState() const override;

 private:
  std::shared_ptr<TProjectTask> Self();
  // The dependency runner's current state; the fallback state without one.
  ISteppingTargetStatePtr RunnerState() const;
  bool RunnerStoppedOrPaused() const;
  bool RunnerStopped() const;
  // The common part of the set-ups that start at a target's first action.
  void SetupAt(const ITargetPtr& target, const IQLActionPtr& action, const std::vector<ITargetPtr>& targets,
               TProjectStartMode mode);
  void RunTargets(const IStepperPtr& stepper, const std::vector<ITargetPtr>& targets);
  void RunTarget(const IStepperPtr& stepper, const ITargetPtr& target, bool first, const IQLActionPtr& startAction);
  void StepFromStopped(const IStepperPtr& stepper, TSteppingMode pausedMode);
  void HandleRunnerFinish(const ISteppingTargetStatePtr& state);
  void SendStartMessage(bool isRestart, const String& startedBy, bool isAutoStart);
  void SendEndMessage(bool buildResult, bool buildStopped, const String& errorActionID, int errorActionInstance,
                      const ISteppingTargetStatePtr& state);
  void EnsureCommandProcessorUp(const IQLActionPtr& startAction, TSteppingMode initialMode);
  void CommandProcessingCompleted(const ITaskControlPtr& task);
  void UndoRunSelected();

  std::atomic<bool> FSetupDone{false};
  std::atomic<bool> FBuildEndMessageSent{false};
  bool FEnableBreakPoints = false;
  bool FEnableScriptDebugger = false;
  mutable std::mutex FTaskLock;  // guards FTaskController
  std::condition_variable FProcessingEnded;
  ITaskControlPtr FTaskController;
  const std::shared_ptr<ITaskComm> FThreadReplyChannel;
  const ICancellationTokenPtr FCancellationToken;
  IQLApplicationInstancePtr FApplication;
  ITargetDependencyRunnerPtr FTargetRunner;
  IQLActionPtr FRunFromAction;
  ITargetPtr FRunFromActionList;
  std::vector<ITargetPtr> FTargetsToRun;
  IQLProjectPtr FProject;
  TProjectStartMode FStartMode = smRun;
  bool FIsAutoBuild = false;
  std::vector<IQLActionPtr> FSelectedActions;
  bool FIncludeChildren = false;
  IQLProjectPtr FOriginalProject;
  ITargetPtr FSelectionTarget;             // the stand-in target of a selected-actions run
  const std::weak_ptr<IStepper> FStepper;  // the stepper holds this task as its base target
};

}  // namespace ql
