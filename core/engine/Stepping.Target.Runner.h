// The target runner: steps the actions of one target one at a time on the thread that calls it.
// It is the stepper target the stepper drives, the context every action it starts receives, the
// owner of its target's try/catch/finally frames and the sender of the build's frame messages.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "base/Exception.h"
#include "core/actions/Interfaces.h"
#include "core/engine/Stepping.ActionExceptionStack.h"
#include "core/engine/Stepping.StepperTarget.Base.h"
#include "core/engine/Stepping.Target.DependencyChain.h"
#include "core/engine/Stepping.Target.Runner.State.h"
#include "core/messaging/Dispatchers.h"
#include "core/messaging/Messages.h"
#include "core/foundation/CriticalSection.h"
#include "platform/tasks/Sync.h"

namespace ql {

// A command that arrived in a state that does not accept it.
QL_DECLARE_EXCEPTION(EActionListRunnerException, Exception);

// What the context's Synchronize hands a method to (the host's main-thread call).
using TQLSyncMethod = std::function<void(const std::function<void()>&)>;

// The call depth beyond which a called target does not run.
inline constexpr int kMaxCallDepth = 100;

class ITargetRunner {
 public:
  virtual ~ITargetRunner() = default;
  virtual IStepperTargetPtr GetDebugTarget() = 0;
  virtual int GetCallDepth() const = 0;
  virtual void SetCallDepth(int value) = 0;
  virtual bool GetEnableBreakPoints() const = 0;
  virtual void SetEnableBreakPoints(bool value) = 0;
  virtual String GetErrorActionDescription() const = 0;
  virtual String GetErrorActionID() const = 0;
  virtual int GetErrorActionInstance() const = 0;
  virtual String GetErrors() const = 0;
  virtual bool GetIsAsync() const = 0;
  virtual void SetIsAsync(bool value) = 0;
  virtual IQLActionPtr GetNextAction() const = 0;
  virtual void SetNextAction(const IQLActionPtr& action) = 0;
  virtual bool GetScriptDebuggerEnable() const = 0;
  virtual void SetScriptDebuggerEnable(bool value) = 0;
  virtual TQLSyncMethod GetSyncMethod() const = 0;
  virtual void SetSyncMethod(const TQLSyncMethod& value) = 0;
  virtual ITargetPtr GetTarget() const = 0;
  virtual void SetTarget(const ITargetPtr& target) = 0;
  virtual IQLActionContextPtr GetActionContext() = 0;
  virtual bool CheckBreakCondition(const IQLActionPtr& action) = 0;
  virtual IQLApplicationInstancePtr SafeApplicationInstance() const = 0;
  virtual std::shared_ptr<ITargetsRunning> GetRunningList() const = 0;
  virtual void Reset() = 0;
  virtual void SendMessage(const IQLActionPtr& action, const String& text, TStatusTag status) = 0;
  virtual void SetDebugger(const IStepperPtr& stepper) = 0;
  virtual void SetApplication(const IQLApplicationInstancePtr& instance) = 0;
  virtual void SetProject(const IQLProjectPtr& project) = 0;
  virtual bool TrySetNextActionToFirstAction() = 0;
  virtual void SendSetLogTitleMessage(const String& title) = 0;
};
using ITargetRunnerPtr = std::shared_ptr<ITargetRunner>;

// How often each target runs in one call chain (by name).
// Thread-safety: shared along a call chain across threads; every operation locks.
class TTargetsRunning final : public ITargetsRunning {
 public:
  bool IncrementCallCount(const String& targetName) override;
  void DecrementCallCount(const String& targetName) override;

 private:
  std::mutex FLock;
  std::map<String, int> FTargetCallCount;
};

// Thread-safety: the run (DoRun, StepAction and the command handlers) happens on one thread; the
// Send*Command and Interupt* calls come from the stepper's thread; the context's message calls
// may come from an action's own threads.
class TTargetRunner final : public TStepperTarget,
                            public TTargetRunnerExceptionHandling,
                            public IQLActionContext,
                            public ITargetRunner {
 public:
  // No dependency chain is a misuse; no running list gives the runner its own.
  static std::shared_ptr<TTargetRunner> Create(const IQLApplicationInstancePtr& appInstance, const IStepperPtr& stepper,
                                               const std::shared_ptr<ITargetsRunning>& runningList,
                                               const ITargetDependencyChainPtr& dependencyChain,
                                               const IVariableNameSpacePtr& nameSpace);
  ~TTargetRunner() override;

  // The engines the runner's scripts run in; by default the provider of the IoC container.
  void SetScriptEngineProvider(const IQLScriptEngineProviderPtr& provider);

  // ---- ITargetRunner
  IStepperTargetPtr GetDebugTarget() override;
  int GetCallDepth() const override { return FCallDepth; }
  void SetCallDepth(int value) override { FCallDepth = value; }
  bool GetEnableBreakPoints() const override { return FEnableBreakPoints; }
  void SetEnableBreakPoints(bool value) override { FEnableBreakPoints = value; }
  String GetErrorActionDescription() const override { return FState->GetErrorActionDesc(); }
  String GetErrorActionID() const override { return FErrorActionID; }
  int GetErrorActionInstance() const override { return FErrorActionInstance; }
  String GetErrors() const override { return FState->GetErrorMsgs(); }
  bool GetIsAsync() const override { return FIsAsync; }
  void SetIsAsync(bool value) override { FIsAsync = value; }
  IQLActionPtr GetNextAction() const override { return FNextAction; }
  void SetNextAction(const IQLActionPtr& action) override;
  bool GetScriptDebuggerEnable() const override { return FScriptDebuggerEnable; }
  void SetScriptDebuggerEnable(bool value) override { FScriptDebuggerEnable = value; }
  TQLSyncMethod GetSyncMethod() const override { return FSynchronize; }
  void SetSyncMethod(const TQLSyncMethod& value) override { FSynchronize = value; }
  ITargetPtr GetTarget() const override { return FTarget; }
  void SetTarget(const ITargetPtr& target) override;
  IQLActionContextPtr GetActionContext() override;
  bool CheckBreakCondition(const IQLActionPtr& action) override;
  IQLApplicationInstancePtr SafeApplicationInstance() const override { return FApplicationInstance; }
  std::shared_ptr<ITargetsRunning> GetRunningList() const override { return FRunningList; }
  void Reset() override;
  void SendMessage(const IQLActionPtr& action, const String& text, TStatusTag status) override;
  void SetDebugger(const IStepperPtr& stepper) override { FStepper = stepper; }
  void SetApplication(const IQLApplicationInstancePtr& instance) override;
  void SetProject(const IQLProjectPtr& project) override;
  bool TrySetNextActionToFirstAction() override;
  void SendSetLogTitleMessage(const String& title) override;

  // ---- the context every started action receives
  void SendProgress(const IQLActionPtr& action, const String& text, int progress) override;
  bool StatusMessageWanted(TStatusTag status) override;
  void SendMetricInt(const IQLActionPtr& action, const String& category, const String& metric, int value,
                     bool singleton) override;
  void SendMetricString(const IQLActionPtr& action, const String& category, const String& metric, const String& value,
                        bool singleton) override;
  void SendActionGroupEndMessage(const IQLActionPtr& action, bool result) override;
  void SendActionPausingMessage(const IQLActionPtr& action) override;
  void SendActionContinuingMessage() override;
  void SendSetActionLogTitleMessage(const IQLActionPtr& action, const String& title) override;
  void SendExportLogMessage() override;
  void SendStartMessageGroup(const IQLActionPtr& action, const String& groupName, TMessageGroupType groupType,
                             TStatusTag status) override;
  void SendEndMessageGroup(const IQLActionPtr& action, TStatusTag status) override;
  IQLProjectPtr GetProject() const override { return FProject; }
  IQLApplicationInstancePtr GetApplicationInstance() const override { return FApplicationInstance; }
  std::shared_ptr<ITargetDependencyChain> GetDependencyChain() const override { return FDependencyChain; }
  std::shared_ptr<IStepper> GetStepper() const override { return FStepper; }
  bool ExecuteScript(const IQLActionPtr& action, const String& scriptName, Variant& result) override;
  void Synchronize(const std::function<void()>& method) override;
  String GetCurrentActionListID() const override;
  void LockObject(const String& name) override;
  void UnLockObject(const String& name) override;
  ITargetPtr GetCurrentActionList() const override { return FTarget; }
  bool GetBuildStoppedResult() const override { return FState->GetBuildStoppedResult(); }
  bool GetBuildStopped() const override { return FState->GetBuildStopped(); }
  bool GetExceptionOccurred() const override { return FExceptionOccurred; }

  // ---- the stepper target: commands and interrupts, from the stepper's thread
  bool GetRunResult() const override { return TTargetRunnerExceptionHandling::FRunResult; }
  void SetCallerAction(const IQLActionPtr& caller) { FCaller = caller; }
  // Sends the starts still owed, the caller's runner's first; the trouble that follows is read
  // inside them.
  void PayOwedStarts();
  void SendRunCommand() override { PostCommand(TSteppingCommand::Run); }
  void SendStepOverCommand() override { PostCommand(TSteppingCommand::StepOver); }
  void SendStepIntoCommand() override { PostCommand(TSteppingCommand::StepInto); }
  void HandleInteruptWithStop(const IStepperPtr& stepper) override;
  void InteruptWithPause() override;
  void InteruptWithStop() override;
  void InteruptWithTerminateAction() override;
  void InteruptWithSkipPauseInterval() override;
  TSteppingCommand WaitForCommand() override;

  // ---- the rest of the run's surface
  void SetCurrentAction(const IQLActionPtr& action);
  IQLActionPtr GetCurrentAction() const { return FCurrentAction; }
  bool GetRunCompleted() const { return false; }
  bool GetFatalActionError() const { return FFatalActionError; }
  bool GetExitActionList() const { return FExitActionList; }
  void SetExitActionList(bool value) { FExitActionList = value; }
  void SetExceptionOccurred(bool value) { FExceptionOccurred = value; }
  IQLActionExceptionBlockStackPtr GetExceptionBlockStack() const { return FExceptionBlockStack; }
  void SetExceptionBlockStack(const IQLActionExceptionBlockStackPtr& value) { FExceptionBlockStack = value; }
  std::shared_ptr<IQLLogReceiver> GetLogReciever() const { return FLogReceiver; }
  ITargetRunnerStateSetterPtr GetRunnerState() const { return FRunnerState; }
  void ResetBuildStatus(bool resetActions);
  // Steps the given actions in order, passing over run-target actions, without breakpoints.
  void RunSelection(const std::vector<IQLActionPtr>& actions);
  // The run is to end (a parallel group's stop): between actions, or at once while paused.
  void StopSignalled();
  // The run fails before its target starts: the text is posted as an error of the target.
  void FailBeforeStart(const String& text);

  // One action: the 16 steps of a step, from the start message to the end message.
  bool StepAction(IQLActionPtr action);  // by value: the step replaces FNextAction

 protected:
  void ProcessInitialStepMode(const IStepperPtr& stepper, TSteppingMode mode, const IQLActionPtr& firstAction) override;
  void HandleCommandRunFrom(const IStepperPtr& stepper, const IQLActionPtr& action) override;
  void HandleCommandRun(const IStepperPtr& stepper) override;
  void HandleCommandStepOverFrom(const IStepperPtr& stepper, const IQLActionPtr& action) override;
  void HandleCommandStepIntoFrom(const IStepperPtr& stepper, const IQLActionPtr& action) override;
  void HandleCommandStepOver(const IStepperPtr& stepper) override;
  void HandleCommandStepInto(const IStepperPtr& stepper) override;
  // A run stopped while it waited for the user still ends its target in the log.
  void HandleCompleted() override;
  // The run's thread gives up the safe-terminate lock: the next run may come on another thread.
  void DoOnProcessCommandsComplete(const IStepperTargetPtr& target, const ISteppingTargetStatePtr& state) override;

 private:
  // The run state asks the provider at every action: after the first question the answer is read
  // without a lock. Every provider once set is kept for the slot's life, so a pointer read stays valid.
  struct TProviderSlot {
    std::mutex Lock;
    IQLScriptEngineProviderPtr Provider;
    std::vector<IQLScriptEngineProviderPtr> Kept;
    std::atomic<IQLScriptEngineProvider*> Current{nullptr};
    std::atomic<bool> Resolved{false};
    // Under Lock: resolves the provider from the container at the first question.
    void ResolveLocked();
    void SetLocked(const IQLScriptEngineProviderPtr& provider);
  };

  TTargetRunner(const std::shared_ptr<TProviderSlot>& slot, const ITargetRunnerStateSetterPtr& state,
                const IVariableNameSpacePtr& nameSpace);

  std::shared_ptr<TTargetRunner> Self();
  IQLScriptEngineProviderPtr Provider() const;
  void PostCommand(TSteppingCommand command);
  template <class TRecord, class... TArgs>
  void PostRecord(TArgs&&... args);

  // The run loop and its parts.
  void DoRun();
  bool InterruptCheckSaysStop(const ICancellationToken* token);
  void SetRunState(TTargetState value);
  void CommonTail();
  void DoStepOnce();
  void StartAt(const IQLActionPtr& action, bool positionOnly);
  void StepCommand(const IStepperPtr& stepper, const IQLActionPtr& from, const char16_t* misuse);
  void DoTerminateAction();
  void UpdateCallStack(const IQLActionPtr& action);
  bool CheckCondition(const IQLActionPtr& action, Variant& skip);
  bool DoBeforeScript(const IQLActionPtr& action, Variant& skip);
  bool DoAfterScript(const IQLActionPtr& action, bool& executed, Variant& continueValue);
  bool ExecuteScript(const IQLActionPtr& action, const String& scriptName, Variant& result, String& errorText);
  IQLActionScriptEnginePtr GetScriptEngine(const IQLActionPtr& action, const String& language);
  void ReleaseScriptEngine(const IQLActionScriptEnginePtr& engine);
  void IncErrorCounters(const IQLActionPtr& action, bool ignored);
  void OnNextActionCanTerminateChanged(bool canTerminate);

  // The frame messages of the build.
  void SendActionStartMessage(const IQLActionPtr& action);
  void PostActionStart(const IQLActionPtr& action);
  // Whether a record of the action goes out: always, unless only trouble is read and it is none.
  // The first trouble record sends the starts held back (PayOwedStarts) first.
  bool Reported(bool trouble);
  void SendActionEndMessage(const IQLActionPtr& action, bool result);
  void SendActionChildrenDoneMessage(const IQLActionPtr& action, bool result);
  void SendActionBreakPointMessage(const IQLActionPtr& action);
  void SendActionEndBreakPointMessage(const IQLActionPtr& action);
  void SendTargetStartMessage();
  void SendTargetEndMessage();
  void SendTargetMessage(const String& text, TStatusTag status);
  void SendBuildPausingMessage(const IQLActionPtr& action);
  void SendBuildContinuingMessage(const IQLActionPtr& action);
  String LogTitleOf(const IQLActionPtr& action, bool safe) const;
  void ForgetEndTitle();
  // The texts that the records of one action and of the target repeat, made once and shared.
  struct TRecordValues;
  // The shared values of this action, made anew when fresh or when they belong to another one.
  std::shared_ptr<const TRecordValues> RecordValuesOf(const IQLActionPtr& action, bool fresh);
  int TargetInstance() const;

  std::shared_ptr<TProviderSlot> FProviderSlot;
  ITargetRunnerStateSetterPtr FRunnerState;  // FState, with the action fields
  IStepperPtr FStepper;
  TEvent FCommandEvent{false, false};
  std::atomic<TSteppingCommand> FStepperCommand{TSteppingCommand::Run};
  bool FSafeTerminateInitialised = false;
  bool FTargetOpen = false;  // a target-start was posted and its end not yet
  int FCallDepth = 0;
  bool FEnableBreakPoints = true;
  bool FScriptDebuggerEnable = false;
  bool FIsAsync = false;
  std::vector<IQLActionPtr> FCallStack;
  IMessageChannelPtr FMessageChannel;
  // The title of the end record just posted, for the children-done record of the same action.
  IQLActionPtr FEndTitleAction;
  TMessageText FEndTitle;
  // The values the current action's records share; status messages may come from another thread.
  // A spin lock, as FCurrentLock is: held for a pointer swap or the making of one action's values,
  // several times a step, and seldom wanted by another thread at the same time.
  TQueueLock FRecordValuesLock;
  std::shared_ptr<const TRecordValues> FRecordValues;
  // Every receiver reads only trouble (asked at each action's start): the records of what went
  // right are not made, and the starts of FStartsOwed (the open actions whose start was not sent,
  // outermost first) only ahead of the first trouble inside them. Both under FRecordValuesLock.
  bool FOnlyTrouble = false;
  std::vector<IQLActionPtr> FStartsOwed;
  // The Run Target action that runs this runner's target: its start, and those of the actions
  // around it, are owed by its own runner and come ahead of this target's first trouble.
  std::weak_ptr<IQLAction> FCaller;
  // The ids of the target the values were last made for, read at its first action of a run.
  struct TTargetTexts {
    ITargetPtr Target;  // held, so that no other target can take its address
    TMessageText CurrentID;
    TMessageText TargetID;
  };
  TTargetTexts FTargetTexts;
  // The class names of the ordinary action classes met (a custom action's depends on the action).
  struct TClassName {
    const std::type_info* Type;
    bool Custom;
    TMessageText Name;
  };
  std::vector<TClassName> FClassNames;
  IMessageChannelPtr FVariableMessageChannel;
  std::shared_ptr<IQLLogReceiver> FLogReceiver;
  TQLSyncMethod FSynchronize;
  IQLProjectPtr FProject;
  IQLApplicationInstancePtr FApplicationInstance;
  TCriticalSection FSafeTerminateLock;
  std::vector<String> FGroupMsgStack;
  String FErrorActionID;
  int FErrorActionInstance = 0;
  ITargetDependencyChainPtr FDependencyChain;
  std::shared_ptr<ITargetsRunning> FRunningList = std::make_shared<TTargetsRunning>();
  // The current action as the stepper's thread sees it (interrupts), guarded by FCurrentLock.
  mutable TQueueLock FCurrentLock;
  IQLActionPtr FCurrentForInterrupts;
  IQLActionPtr FNextForInterrupts;

  using TStepperTarget::FState;
  using TTargetRunnerExceptionHandling::FRunResult;
};

}  // namespace ql
