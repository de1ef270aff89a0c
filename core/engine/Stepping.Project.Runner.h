// The project runner: what a host drives to run builds of one loaded project. It starts the
// stepper in a "ProjectRunner" task, sends it commands as task messages, and learns about the run
// from the replies that the host pumps on its own thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/Exception.h"
#include "core/engine/Stepping.Project.Task.h"
#include "core/engine/Stepping.Summary.State.h"
#include "platform/tasks/Tasks.h"

namespace ql {

QL_DECLARE_EXCEPTION(EProjectRunnerException, Exception);

// The flags a host shows; each query is false unless a project and the task are both there.
class TProjectRunnerState {
 public:
  bool CanRun() const { return HasProjectAndController() && FProjectState.GetCanRun(); }
  bool CanStepOver() const { return HasProjectAndController() && FProjectState.GetCanStepOver(); }
  bool CanStepInto() const { return HasProjectAndController() && FProjectState.GetCanStepInto(); }
  bool CanPause() const { return HasProjectAndController() && FProjectState.GetCanPause(); }
  bool CanStop() const { return HasProjectAndController() && FProjectState.GetCanStop(); }
  bool CanTerminateAction() const { return HasProjectAndController() && FProjectState.GetCanTerminateAction(); }
  bool CanSkipPauseInterval() const { return HasProjectAndController() && FProjectState.GetCanSkipPauseInterval(); }
  bool CanProcessCommands() const { return HasProjectAndController() && FProjectState.GetCanProcessCommands(); }
  bool IsRunning() const { return HasProjectAndController() && FProjectState.GetIsRunning(); }
  bool IsStopped() const { return HasProjectAndController() && FProjectState.GetIsStopped(); }
  bool IsWaiting() const { return HasProjectAndController() && FProjectState.GetIsWaiting(); }
  bool HasProjectAndController() const { return FHasProject && FHasController; }

  bool GetHasProject() const { return FHasProject; }
  void SetHasProject(bool value) { FHasProject = value; }
  bool GetHasController() const { return FHasController; }
  void SetHasController(bool value) { FHasController = value; }
  void SetProjectState(const TSummaryState& state) { FProjectState.Assign(state); }

 private:
  bool FHasProject = false;
  bool FHasController = false;
  TSummaryState FProjectState;
};

// Thread-safety: every operation belongs to the thread that created the runner (the host's main
// thread); replies are handled only inside Pump, on that thread.
class TProjectRunner {
 public:
  using TOnCompleted = std::function<void(TProjectRunner& sender)>;

  TProjectRunner();
  virtual ~TProjectRunner();
  TProjectRunner(const TProjectRunner&) = delete;
  TProjectRunner& operator=(const TProjectRunner&) = delete;

  // Once: starts the stepper's task and waits until the stepper has initialised.
  void Init(const IStepperPtr& stepper);
  // Again whenever the project changes; without either argument the runner has no project.
  virtual void SetProject(const IQLApplicationInstancePtr& appInstance, const IQLProjectPtr& project);
  // Target ids of the instance's project; none means the project's start target. An id that is
  // no target of the project raises, and the earlier choice stays.
  void SetTargetsToRun(const IQLApplicationInstancePtr& appInstance, const std::vector<String>& targetIDs);
  // Sets the run up unless it is, then sends the run command (which also continues a paused run).
  void Run();
  void Stop();
  void TerminateAction();
  void SkipPauseInterval();
  // Handles the replies that have arrived, waiting up to timeoutMs when none has. A run's
  // exception and a fatal exception of the stepper's task leave this call.
  void Pump(uint32_t timeoutMs = 0);
  // Ends the stepper's task; a second call does nothing.
  void Shutdown();
  void ProjectTargetUpdated();

  const TProjectRunnerState& GetState() const { return FState; }
  bool GetRunResult() const;
  TOnCompleted GetOnCompleted() const { return FOnCompleted; }
  void SetOnCompleted(const TOnCompleted& value) { FOnCompleted = value; }
  // The project task of the current project; none without project.
  std::shared_ptr<TProjectTask> GetProjectTask() const { return FProjectRunnerTask; }

 protected:
  virtual void HandleCommandProcessingCompleted(const ITaskControlPtr& task, TTaskMessage& message);
  // Asked when an included project is to be opened, released and ready; the runner has no answer.
  virtual IQLApplicationInstancePtr DebuggerOnOpenProject(const String& projectFileName,
                                                          const IQLApplicationInstancePtr& parent, bool useLogFile,
                                                          bool hookNamespace);
  virtual bool DebuggerOnReleaseProject(const String& projectFileName, const String& parentProjectFileName);
  virtual void DebuggerOnProjectReady(const IQLApplicationInstancePtr& instance);
  // A derived runner may keep the task and give it another set-up before Run.
  virtual std::shared_ptr<TProjectTask> CreateProjectRunnerTask(const IStepperPtr& stepper,
                                                                const std::shared_ptr<ITaskComm>& replyEndpoint,
                                                                const ICancellationTokenPtr& cancellationToken);
  void SetDebugController(const ITaskControlPtr& control);
  // A host's own command on the stepper's channel (step into, step over, pause), sent as Stop and
  // the others are: only while commands can be processed.
  void SendCommand(uint16_t msgID);

 private:
  void CheckStepper() const;
  void Send(uint16_t msgID);
  void OnTaskMessage(const ITaskControlPtr& task, TTaskMessage& message);
  void OnTaskTerminated(const ITaskControlPtr& task);
  void HandleStateChangeMessage(TTaskMessage& message);
  void HandleTaskExceptionMessage(TTaskMessage& message);
  // Signals the token and ends the stepper's task, waiting for it.
  void EndController();

  IStepperPtr FStepper;
  std::shared_ptr<TTaskWorker> FStepperWorker;
  TProjectRunnerState FState;
  ITaskControlPtr FDebugController;
  std::shared_ptr<TProjectTask> FProjectRunnerTask;
  std::vector<ITargetPtr> FTargetsToRun;
  TOnCompleted FOnCompleted;
  TTaskEventMonitor FMonitor;
};

}  // namespace ql
