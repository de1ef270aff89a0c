// The frames of entered try blocks and what the target runner does with them when an action
// fails, the build is stopped, the target is left or a loop is left from inside a try block: each
// routine answers the action to continue with (none: nothing in the frames catches it).
#pragma once

#include <memory>
#include <vector>

#include "core/interfaces/Interfaces.h"

namespace ql {

enum TQLExceptionBlockType : uint8_t { ebNone, ebTry, ebCatch, ebFinally };

// One entered try action with the catch, finally and end actions that follow it.
class IQLExceptionFrame {
 public:
  virtual ~IQLExceptionFrame() = default;
  virtual IQLActionPtr GetTryAction() const = 0;
  // Finds the blocks that belong to the try action.
  virtual void SetTryAction(const IQLActionPtr& action) = 0;
  virtual IQLActionPtr GetCatchAction() const = 0;
  virtual IQLActionPtr GetFinallyAction() const = 0;
  virtual IQLActionPtr GetEndAction() const = 0;
  virtual bool GetStopOccurred() const = 0;
  virtual TQLExceptionBlockType GetCurrentBlock() const = 0;
  virtual IQLActionPtr HandleAction_ExitActionList() = 0;
  virtual IQLActionPtr HandleException(const String& errorActionDesc, const String& errorMsgs) = 0;
  virtual IQLActionPtr HandleStopBuild(bool runResult) = 0;
  virtual bool ExceptionOccurred() const = 0;
  virtual void StartBlock(const IQLActionPtr& action) = 0;
};
using IQLExceptionFramePtr = std::shared_ptr<IQLExceptionFrame>;

class IQLActionExceptionBlockStack {
 public:
  virtual ~IQLActionExceptionBlockStack() = default;
  virtual void PushTry(const IQLActionPtr& tryAction) = 0;
  // None when empty.
  virtual IQLExceptionFramePtr Pop() = 0;
  virtual IQLExceptionFramePtr Peek() const = 0;
  virtual int Depth() const = 0;
  virtual void Clear() = 0;
};
using IQLActionExceptionBlockStackPtr = std::shared_ptr<IQLActionExceptionBlockStack>;

class TQLExceptionFrame final : public IQLExceptionFrame {
 public:
  IQLActionPtr GetTryAction() const override { return FTryAction; }
  void SetTryAction(const IQLActionPtr& action) override;
  IQLActionPtr GetCatchAction() const override { return FCatchAction; }
  IQLActionPtr GetFinallyAction() const override { return FFinallyAction; }
  IQLActionPtr GetEndAction() const override { return FEndAction; }
  bool GetStopOccurred() const override { return FStopOccurred; }
  TQLExceptionBlockType GetCurrentBlock() const override { return FCurrentBlock; }
  IQLActionPtr HandleAction_ExitActionList() override;
  IQLActionPtr HandleException(const String& errorActionDesc, const String& errorMsgs) override;
  IQLActionPtr HandleStopBuild(bool runResult) override;
  bool ExceptionOccurred() const override { return FExceptionOccurred; }
  void StartBlock(const IQLActionPtr& action) override;

 private:
  // The finally action, else the end action.
  IQLActionPtr FinallyOrEnd() const;
  // The end action, when there is one, keeps the error and fails.
  void EndStoresErrors(const String& errorActionDesc, const String& errorMsgs);
  void EndStoresStop(bool runResult);

  IQLActionPtr FTryAction;
  IQLActionPtr FCatchAction;
  IQLActionPtr FFinallyAction;
  IQLActionPtr FEndAction;
  TQLExceptionBlockType FCurrentBlock = ebNone;
  bool FExceptionOccurred = false;
  bool FStopOccurred = false;
};

// The top of the stack is the innermost entered try block.
class TQLActionExceptionBlockStack final : public IQLActionExceptionBlockStack {
 public:
  void PushTry(const IQLActionPtr& tryAction) override;
  IQLExceptionFramePtr Pop() override;
  IQLExceptionFramePtr Peek() const override;
  int Depth() const override;
  void Clear() override;

 private:
  std::vector<IQLExceptionFramePtr> FStack;  // the top is the back
};

// The target runner's fields and routines that use the frames; the runner builds on it.
class TTargetRunnerExceptionHandling {
 public:
  // The target's root action, the runner's run state and the context in which next actions are
  // found.
  TTargetRunnerExceptionHandling(const IQLActionPtr& rootAction, const ISteppingTargetStateSetterPtr& state,
                                 const IQLActionContextPtr& context);
  virtual ~TTargetRunnerExceptionHandling() = default;

  // Before an action runs: enters and leaves the blocks of try actions.
  void UpdateExceptionStack(const IQLActionPtr& action);
  // After a failure: the action the run goes on with, or none.
  IQLActionPtr HandleAction_RaiseException(const IQLActionPtr& action);
  IQLActionPtr HandleAction_StopBuild(const IQLActionPtr& action, bool runResult);
  IQLActionPtr HandleAction_ExitActionList(const IQLActionPtr& action);
  // The current action is an exit-loop action: leaves the try blocks inside its loop.
  IQLActionPtr HandleExitLoop();
  IQLActionPtr UnwindTryBlock(IQLActionPtr source);  // by value: it may be FLoopNextAction

  // What an action of these kinds means after it ran: the next action goes to FNextAction.
  void StepAction_End(const IQLActionPtr& action, bool& handled, bool& result);
  void StepAction_StopBuild(const IQLActionPtr& action, bool& handled, bool& result);
  void StepAction_ExitTarget(const IQLActionPtr& action, bool& handled, bool& result);
  void StepAction_RunTarget(const IQLActionPtr& action, bool& handled, bool& result, bool buildStoppedBefore);
  void StepAction_ExitLoop(const IQLActionPtr& action, bool& handled, bool& result);
  void StepAction_IncludeProject(const IQLActionPtr& action, bool& handled, bool& result, bool buildStoppedBefore);

  IQLActionExceptionBlockStackPtr FExceptionBlockStack = std::make_shared<TQLActionExceptionBlockStack>();
  bool FExceptionOccurred = false;
  bool FFatalActionError = false;
  bool FRunResult = true;
  bool FExitActionList = false;
  bool FExitingLoop = false;
  IQLActionPtr FLoopAction;
  IQLActionPtr FLoopNextAction;
  IQLActionPtr FCurrentAction;
  IQLActionPtr FNextAction;

 protected:
  IQLActionPtr FRootAction;
  ISteppingTargetStateSetterPtr FState;
  IQLActionContextPtr FContext;

 private:
  // Pops the frame of a failing end action; then asks frame after frame, innermost first.
  template <class TAsk>
  IQLActionPtr UnwindFrames(const IQLActionPtr& action, TAsk ask);
};

}  // namespace ql
