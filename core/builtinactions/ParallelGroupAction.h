// The parallel action group: an action group whose enabled children run at the same time, each on
// a target-runner thread of its own, optionally at most a given number at a time. With
// asynchronous running switched off, or while the debugger steps into it, its children run one
// after the other like those of an ordinary group.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "core/builtinactions/GroupAction.h"

namespace ql {

class TTargetRunnerThread;

// Thread-safety: Execute runs on the thread of the runner that runs the group; each child thread
// calls OnThreadTerminate on its own thread as it ends; StopSignalled and TerminateAction may come
// from any thread while Execute waits. The run lock guards the thread items and the two counts.
class TQLParallelGroupAction : public TGroupAction, public IQLActionNeedsRuntimeReset, public IQLAsyncGroupAction {
  QL_ACTION_CLASS(TQLParallelGroupAction)

 public:
  TQLParallelGroupAction();
  ~TQLParallelGroupAction() override;

  TQLActionType GetActionType() const override { return atAsyncAction; }
  int GetHelpTopicID() const override { return 5280; }
  String GetQuickHelpFilename() const override { return u"Async.html"; }
  String GetFormattedDescription() const override;

  bool GetDisableAsync() const { return FDisableAsync; }
  void SetDisableAsync(bool value) { FDisableAsync = value; }
  // Whole seconds over ThreadStartDelayMs.
  int GetThreadStartDelay() const { return static_cast<int>(FThreadStartDelayMs / 1000); }
  void SetThreadStartDelay(int value) { FThreadStartDelayMs = static_cast<uint32_t>(value) * 1000; }
  uint32_t GetThreadStartDelayMs() const { return FThreadStartDelayMs; }
  void SetThreadStartDelayMs(uint32_t value) { FThreadStartDelayMs = value; }
  bool GetLimitThreads() const { return FLimitThreads; }
  void SetLimitThreads(bool value) { FLimitThreads = value; }
  int GetMaxThreads() const { return FMaxThreads; }
  // Below 2 stores 2.
  void SetMaxThreads(int value) { FMaxThreads = value < 2 ? 2 : value; }

  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  void StopSignalled() override;
  void TerminateAction() override;
  void ResetBuildStatus() override;
  String GetErrors() const override;
  String GetErrorActionDescription() override;

  void Reset() override { FBuildStopped = false; }
  bool GetBuildStopped() const override { return FBuildStopped; }

 protected:
  bool Execute() override;

 private:
  struct TThreadItem {
    ITargetPtr Target;
    std::unique_ptr<TTargetRunnerThread> Thread;
  };

  bool CheckChildren();
  bool RunAsync();
  void OnThreadTerminate();
  void SignalEvent();
  // Waits at most ms for the event; answers whether it was signalled (and resets it).
  bool WaitEvent(uint32_t ms);

  bool FDisableAsync = false;
  uint32_t FThreadStartDelayMs = 0;
  bool FLimitThreads = false;
  int FMaxThreads = 0;

  std::atomic<bool> FBuildStopped{false};
  std::atomic<bool> FStopRequested{false};
  bool FStepping = false;
  bool FRanAsync = false;
  std::atomic<bool> FThreadsStarted{false};
  bool FSnapDisableAsync = false;
  int FSnapMaxThreads = 0;
  bool FSnapLimitThreads = false;
  uint32_t FSnapThreadStartDelayMs = 0;

  std::vector<IQLActionPtr> FRunList;
  std::vector<TThreadItem> FThreadItems;
  int FRunningCount = 0;
  int FPendingCount = 0;
  String FCollectedErrors;
  String FCollectedErrorDescs;

  std::mutex FTerminateLock;
  std::mutex FRunLock;
  std::mutex FEventLock;
  std::condition_variable FEvent;
  bool FEventSignalled = true;
};

namespace ParallelGroupAction {
// The parallel group with the action type registry. Once per process.
void RegisterAction();
}  // namespace ParallelGroupAction

}  // namespace ql
