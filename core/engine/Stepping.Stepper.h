// The stepper: the worker of a run's "ProjectRunner" task that takes the host's stepping commands,
// applies each to the innermost target being run, and tells the host when the flags behind its
// buttons change.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/interfaces/Interfaces.h"
#include "core/engine/Stepping.Summary.State.h"
#include "platform/tasks/Tasks.h"

namespace ql {

// Task messages the stepper takes and sends.
inline constexpr uint16_t kStepperMsgTimer = 1;
inline constexpr uint16_t kStepperMsgRun = 10;
inline constexpr uint16_t kStepperMsgStepInto = 11;
inline constexpr uint16_t kStepperMsgStepOver = 12;
inline constexpr uint16_t kStepperMsgPause = 14;
inline constexpr uint16_t kStepperMsgStop = 15;
inline constexpr uint16_t kStepperMsgTerminate = 16;
inline constexpr uint16_t kStepperMsgSkipPauseInterval = 17;
// To the host: a std::shared_ptr<TSummaryState> of its own.
inline constexpr uint16_t kStepperMsgSummaryState = 50;

// Thread-safety: the message handlers run on the task's thread; ProcessCommands on the thread of
// whoever runs a target (one stepper may see several at once); the stack, the base target, the
// summary and the events are guarded, the step mode is atomic. A stepper that sends its summary
// must be running in its task (Run, then WaitForInit) before targets change state on other threads.
class TStepper : public TTaskWorker, public IStepper, public std::enable_shared_from_this<TStepper> {
 public:
  // The host's stepper: sends its summary to the host and stops with its task's token.
  TStepper();
  // The private stepper of a thread without a task: sends nothing and stops with the given token.
  explicit TStepper(const ICancellationTokenPtr& cancellationToken);
  ~TStepper() override;
  TStepper(const TStepper&) = delete;
  TStepper& operator=(const TStepper&) = delete;

  // IStepper
  ICancellationTokenPtr GetCancellationToken() const override;
  TSteppingMode GetStepMode() const override { return FStepMode.load(); }
  void PushTarget(const IStepperTargetPtr& target) override;
  void UpdateStackTarget(bool runResult, bool paused, bool buildStopped, bool buildStoppedResult, bool interrupted,
                         const String& errorMsgs, const String& errorActionDesc) override;
  void ProcessCommands(const IStepperTargetPtr& target, TSteppingMode initialMode,
                       const IQLActionPtr& firstAction) override;
  IStepperTargetPtr PopTarget() override;
  IStepperTargetPtr PeekTarget() const override;
  int TargetCount() const override;
  void Init(const IStepperTargetPtr& baseTarget) override;
  void TargetUpdated() override;
  void Reset() override;
  bool OpenProject(IQLApplicationInstancePtr& instance, const String& projectFileName,
                   const IQLApplicationInstancePtr& parent, bool useLogFile, bool hookNamespace) override;
  bool ReleaseProject(const IQLApplicationInstancePtr& instance, const IQLApplicationInstancePtr& parent) override;
  void ProjectReady(const IQLApplicationInstancePtr& instance) override;
  TOnOpenProject GetOnOpenProject() const override;
  void SetOnOpenProject(const TOnOpenProject& value) override;
  TOnReleaseProject GetOnReleaseProject() const override;
  void SetOnReleaseProject(const TOnReleaseProject& value) override;
  TOnProjectReady GetOnProjectReady() const override;
  void SetOnProjectReady(const TOnProjectReady& value) override;
  void InternalSync(const std::function<void()>& method) override;
  // The task fires message 1 every 100 ms; the stepper knows the task only while its control lives.
  ITaskControlPtr CreateOmniTask(const String& name) override;

  // TTaskWorker
  bool Initialize() override;
  void Cleanup() override;

 protected:
  virtual void OnMessageRun();
  virtual void OnMessageStepInto();
  virtual void OnMessageStepOver();
  virtual void OnMessageStop();
  virtual void OnMessageTerminate();
  virtual void OnMessagePause();
  virtual void OnMessageSkipPauseInterval();

 private:
  void RegisterHandlers();
  // The top of the stack, else the base target; none with neither.
  IStepperTargetPtr CurrentTarget() const;
  // Applies a command to the current target when its state allows it.
  void ApplyCommand(bool (ISteppingTargetState::*allowed)() const, TSteppingMode mode,
                    void (IStepperTarget::*command)());
  // What both the base target's and the stack targets' state callbacks do.
  void HandleStateChanged(const ISteppingTargetStatePtr& state);
  TOnSteppingStateChanged StateHandler();
  // Under FSummaryLock.
  void SendState();
  // The task the stepper works in, none when it has none (or it has ended); keeps it alive.
  ITaskControlPtr OwnTask() const;

  const ICancellationTokenPtr FCancelationTokenOverride;
  const bool FSendState;
  std::atomic<TSteppingMode> FStepMode{TSteppingMode::None};

  mutable std::mutex FTargetStackLock;  // also guards FBaseTarget
  IStepperTargetPtr FBaseTarget;
  std::vector<IStepperTargetPtr> FTargetStack;

  std::mutex FSummaryLock;
  TSummaryState FSummaryState;
  // FSummaryState's flags, written under FSummaryLock: most updates change nothing and are told
  // so without the lock.
  // Shared with the states the stepper watches (TSummaryFlagsWatcher).
  const std::shared_ptr<std::atomic<uint16_t>> FSummaryFlags =
      std::make_shared<std::atomic<uint16_t>>(TSummaryState().Flags());

  mutable std::mutex FEventLock;
  TOnOpenProject FOnOpenProject;
  TOnReleaseProject FOnReleaseProject;
  TOnProjectReady FOnProjectReady;

  mutable std::mutex FTaskLock;
  std::weak_ptr<ITaskControl> FTaskControl;
  bool FHasTaskControl = false;
};

}  // namespace ql
