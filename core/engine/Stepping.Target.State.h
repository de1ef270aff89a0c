// The run state every stepper target shares: where the run stands, whether the build was stopped
// and with which result, and the texts of the action that failed. What may be done next (the Can*
// answers) and the copy belong to the target runner's state, which derives from this one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/interfaces/Interfaces.h"

namespace ql {

// A watcher that keeps the summary flags it last took where the state can read them: an update that
// would leave them as they are need not call it (the stepper's handler is one).
struct TSummaryFlagsWatcher {
  TOnSteppingStateChanged Call;
  std::shared_ptr<const std::atomic<uint16_t>> Flags;
  void operator()(const ISteppingTargetStatePtr& state) const { Call(state); }
};

class TSteppingTargetState : public virtual ISteppingTargetStateSetter,
                             public std::enable_shared_from_this<TSteppingTargetState> {
 public:
  TSteppingTargetState();

  TTargetState GetRunState() const override { return FRunState.load(); }
  bool GetIsPaused() const override { return GetRunState() == asPaused; }
  bool GetIsPausing() const override { return GetRunState() == asPausing; }
  bool GetIsRunning() const override { return GetRunState() == asRunning; }
  bool GetIsStepping() const override { return GetRunState() == asStepping; }
  bool GetIsStopped() const override { return GetRunState() == asStopped; }
  bool GetIsStopping() const override { return GetRunState() == asStopping; }
  bool GetIsInteruptedStopping() const override { return GetRunState() == asInteruptStopping; }
  bool GetIsInteruptedStopped() const override { return GetRunState() == asInteruptStopped; }
  bool GetIsFinished() const override;
  bool GetIsDebugging() const override;
  bool GetBuildStopped() const override { return FBuildStopped; }
  bool GetBuildStoppedResult() const override { return FBuildStoppedResult; }
  // The target's own result, unless a stop of the build decided otherwise.
  bool GetRunResult() const override { return FRunResult && FBuildStoppedResult; }
  String GetErrorActionDesc() const override { return FErrorActionDesc; }
  String GetErrorMsgs() const override { return FErrorMsgs; }
  bool GetCanTerminate() const override { return FCanTerminate; }
  TOnSteppingStateChanged GetOnStateChanged() const override { return FOnStateChanged; }
  void SetOnStateChanged(const TOnSteppingStateChanged& value) override;

  // Leaves the run result, can-terminate and the error texts as they are.
  void Reset() override;
  void ResetBuildStatus() override;
  void ResetErrors() override;
  // Does not tell the watcher: SendStateUpdate does.
  void SetTo(TTargetState value) override;
  void SetRunResult(bool value) override { FRunResult = value; }
  void SetBuildStopped(bool value) override { FBuildStopped = value; }
  void SetBuildStoppedResult(bool value) override { FBuildStoppedResult = value; }
  void SetCanTerminate(bool value) override { FCanTerminate = value; }
  void SetErrorActionDesc(const String& value) override { FErrorActionDesc = value; }
  void SetErrorMsgs(const String& value) override { FErrorMsgs = value; }
  // Calls the watcher with this state; a call from inside the watcher is ignored.
  void SendStateUpdate() override;

  // Copies the run state, the build-stopped flag and result and can-terminate; not the run
  // result nor the error texts.
  virtual void Assign(const TSteppingTargetState& source);
  // The flags a summary takes from this state (TSummaryState::Flags).
  virtual uint16_t SummaryFlags() const;

 private:
  bool FCallingDoOnStateChange = false;
  std::atomic<TTargetState> FRunState{asStopped};
  std::mutex FStateLock;
  // Read by the stepper's thread while the runner's thread changes them.
  std::atomic<bool> FBuildStopped{false};
  std::atomic<bool> FBuildStoppedResult{true};
  std::atomic<bool> FRunResult{true};
  std::atomic<bool> FCanTerminate{false};
  String FErrorMsgs;
  String FErrorActionDesc;
  TOnSteppingStateChanged FOnStateChanged;
  // The watcher's flags when it is a TSummaryFlagsWatcher.
  std::shared_ptr<const std::atomic<uint16_t>> FWatchedFlags;
};

}  // namespace ql
