// Runs a target through its dependencies: each enabled dependency in flattened order, at most once
// per call chain, then the target itself, all through one inner target runner. Fills the declared
// parameters of each target it runs and hands out-parameters back to the caller's variables.
#pragma once

#include <memory>
#include <vector>

#include "core/engine/Stepping.StepperTarget.Nested.h"
#include "core/engine/Stepping.Target.Runner.h"

namespace ql {

// Puts a target and its flattened dependencies behind one stepper target, so the stepper drives
// the whole sequence as if it were a single target. Questions about the action in hand (next
// action, errors, break points, call depth) pass straight to the one inner TTargetRunner. The
// target, its parameters and the place in the dependency list are kept by the outer class. A
// caller creates the runner, sets project, target and parameter values, and only then hands it to
// the stepper. Run commands arrive in the HandleCommand overrides, one for each TStepMode.
class ITargetDependencyRunner {
 public:
  virtual ~ITargetDependencyRunner() = default;
  virtual bool CheckBreakCondition(const IQLActionPtr& action) = 0;
  virtual IStepperTargetPtr GetDebugTarget() = 0;
  virtual String GetErrorActionID() const = 0;
  virtual String GetErrors() const = 0;
  virtual String GetErrorActionDescription() const = 0;
  virtual int GetErrorActionInstance() const = 0;
  // Also gives the target the parent's instance id.
  virtual void SetTarget(const ITargetPtr& target) = 0;
  virtual bool GetEnableBreakPoints() const = 0;
  virtual void SetEnableBreakPoints(bool value) = 0;
  virtual bool GetIsAsync() const = 0;
  virtual void SetIsAsync(bool value) = 0;
  virtual int GetCallDepth() const = 0;
  virtual void SetCallDepth(int value) = 0;
  virtual TQLSyncMethod GetSyncMethod() const = 0;
  virtual void SetSyncMethod(const TQLSyncMethod& value) = 0;
  virtual bool GetScriptDebuggerEnable() const = 0;
  virtual void SetScriptDebuggerEnable(bool value) = 0;
  virtual IQLActionPtr GetNextAction() const = 0;
  virtual void SetNextAction(const IQLActionPtr& action) = 0;
  virtual void SetProject(const IQLProjectPtr& project) = 0;
  virtual void SetDebugger(const IStepperPtr& stepper) = 0;
  virtual void SetApplication(const IQLApplicationInstancePtr& instance) = 0;
  virtual void SendSetLogTitleMessage(const String& title) = 0;
  virtual void Reset() = 0;
  virtual bool TrySetNextActionToFirstAction_() = 0;
};
using ITargetDependencyRunnerPtr = std::shared_ptr<ITargetDependencyRunner>;

// Thread-safety: as the target runner it wraps; the interrupts come from the stepper's thread.
class TTargetDependencyRunner final : public TDebugTargetNested, public ITargetDependencyRunner {
 public:
  // No dependency chain starts a new one; parentAction is the run-target or include action that
  // asks (none for a top-level run), whose messages the runner's own messages become.
  static std::shared_ptr<TTargetDependencyRunner> Create(const IQLApplicationInstancePtr& appInstance,
                                                         const IStepperPtr& stepper,
                                                         const std::shared_ptr<ITargetsRunning>& runningList,
                                                         const IVariableNameSpacePtr& nameSpace,
                                                         const ITargetDependencyChainPtr& dependencyChain,
                                                         const IQLActionPtr& parentAction);

  // The inner runner, for hosts and tests that need its details.
  std::shared_ptr<TTargetRunner> GetTargetRunner() const { return FTargetRunner; }
  // Handing this chain to Create for another runner makes both share the record of targets that
  // have already run. A null chain starts an empty record, so the same target can run again there.
  ITargetDependencyChainPtr GetDependencyChain() const { return FDependencyCallChain; }

  // ---- ITargetDependencyRunner
  bool CheckBreakCondition(const IQLActionPtr& action) override { return FTargetRunner->CheckBreakCondition(action); }
  IStepperTargetPtr GetDebugTarget() override;
  String GetErrorActionID() const override { return FTargetRunner->GetErrorActionID(); }
  String GetErrors() const override { return FTargetRunner->GetErrors(); }
  String GetErrorActionDescription() const override { return FTargetRunner->GetErrorActionDescription(); }
  int GetErrorActionInstance() const override { return FTargetRunner->GetErrorActionInstance(); }
  // Answers from FTarget and not from the inner runner, because dependencies run through that same
  // inner runner and its target is not always the one asked for.
  ITargetPtr GetTarget() const override { return FTarget; }
  void SetTarget(const ITargetPtr& target) override;
  bool GetEnableBreakPoints() const override { return FTargetRunner->GetEnableBreakPoints(); }
  // Not stored here: the setting lives in the inner runner, which runs the dependencies as well as
  // the target, so there is no second copy to keep in step.
  void SetEnableBreakPoints(bool value) override { FTargetRunner->SetEnableBreakPoints(value); }
  bool GetIsAsync() const override { return FTargetRunner->GetIsAsync(); }
  void SetIsAsync(bool value) override { FTargetRunner->SetIsAsync(value); }
  int GetCallDepth() const override { return FTargetRunner->GetCallDepth(); }
  void SetCallDepth(int value) override { FTargetRunner->SetCallDepth(value); }
  TQLSyncMethod GetSyncMethod() const override { return FTargetRunner->GetSyncMethod(); }
  void SetSyncMethod(const TQLSyncMethod& value) override { FTargetRunner->SetSyncMethod(value); }
  bool GetScriptDebuggerEnable() const override { return FTargetRunner->GetScriptDebuggerEnable(); }
  void SetScriptDebuggerEnable(bool value) override { FTargetRunner->SetScriptDebuggerEnable(value); }
  IQLActionPtr GetNextAction() const override { return FTargetRunner->GetNextAction(); }
  void SetNextAction(const IQLActionPtr& action) override { FTargetRunner->SetNextAction(action); }
  void SetProject(const IQLProjectPtr& project) override { FTargetRunner->SetProject(project); }
  void SetDebugger(const IStepperPtr& stepper) override;
  void SetApplication(const IQLApplicationInstancePtr& instance) override;
  void SendSetLogTitleMessage(const String& title) override { FTargetRunner->SendSetLogTitleMessage(title); }
  void Reset() override { FTargetRunner->Reset(); }
  // The trailing underscore makes this a separate virtual from the stepper target's method without
  // it. Both end in the same inner call, so a change to one belongs in the other too.
  bool TrySetNextActionToFirstAction_() override { return FTargetRunner->TrySetNextActionToFirstAction(); }

  // ---- the stepper target
  bool TrySetNextActionToFirstAction() override { return FTargetRunner->TrySetNextActionToFirstAction(); }
  void HandleInteruptWithStop(const IStepperPtr& stepper) override;
  // The inner runner holds the position within the actions; this class has only a position in the
  // dependency list.
  IStepperTargetPtr NestedDebugTarget() const override { return FTargetRunner; }

 protected:
  void HandleCommandRunFrom(const IStepperPtr& stepper, const IQLActionPtr& action) override;
  void HandleCommandRun(const IStepperPtr& stepper) override;
  void HandleCommandStepOverFrom(const IStepperPtr& stepper, const IQLActionPtr& action) override;
  void HandleCommandStepIntoFrom(const IStepperPtr& stepper, const IQLActionPtr& action) override;
  void HandleCommandStepOver(const IStepperPtr& stepper) override;
  void HandleCommandStepInto(const IStepperPtr& stepper) override;
  ISteppingTargetStateSetterPtr CreateFallBackState() const override;
  // A target without actions of its own still runs its dependencies.
  void ProcessInitialStepMode(const IStepperPtr& stepper, TSteppingMode mode, const IQLActionPtr& firstAction) override;

 private:
  // One value for each HandleCommand override, passed down as a parameter so that the dependency
  // steps and the target's own step can share code and still tell the six commands apart.
  enum class TStepMode : uint8_t { Run, RunFrom, StepIntoFrom, StepOverFrom, StepOver, StepInto };

  // Leaves FTargetRunner null, while the inline forwarders above dereference it without a check.
  // Create is therefore the only way in, and std::make_shared cannot reach this constructor.
  TTargetDependencyRunner() = default;

  void Command(TStepMode mode, const IQLActionPtr& startAction, const char16_t* misuse);
  void InitFromStopped();
  void AdvanceToNextEnabled();
  void DoTargetRun(TStepMode mode, const IQLActionPtr& startAction);
  bool StepTargetDependency(TStepMode mode, const ITargetDependencyPtr& dependency);
  bool StepTarget(TStepMode mode, const IQLActionPtr& startAction, const ITargetParamValueListPtr& paramValues,
                  const String& targetID);
  // Has to come before the target's actions start: "abc" for an integer parameter ends in
  // ETargetParameterException and no action runs. A declared parameter that gets no value is
  // filled as well, an integer without a default reading "0".
  void FillParameters(const ITargetPtr& target, const ITargetParamValueListPtr& paramValues);
  // Comes after the target has run, since it copies results back. A variable the caller lacks is
  // reported as a message and not thrown, so the return value matters.
  bool UpdateOutVariables(const ITargetPtr& target, const ITargetParamValueListPtr& paramValues);
  void Send(const String& text, TStatusTag status);
  ITargetCollectionPtr Targets() const;

  // Weak, so the runner does not keep the calling action alive. It locks to null for a top-level
  // run and once the action is gone.
  std::weak_ptr<IQLAction> FParentAction;
  std::weak_ptr<IVariableNameSpace> FParentActionNs;
  // Held as text beside the weak pointer, so the ID can still be read after the action has been
  // destroyed.
  String FParentActionID;
  String FParentInstanceID;
  // Dependencies of dependencies come first: if Default needs Build and Build needs Prepare, the
  // order is Prepare, Build.
  std::vector<ITargetDependencyPtr> FDependenciesToRun;
  size_t FDependenciesToRunEnumerator = 0;  // the position after FNextDependency
  // With the first entry waiting here, the enumerator is already 1.
  ITargetDependencyPtr FNextDependency;
  ITargetDependencyChainPtr FDependencyCallChain;
  ITargetPtr FTarget;
  std::shared_ptr<TTargetRunner> FTargetRunner;
  IStepperPtr FStepper;
  IQLApplicationInstancePtr FApplicationInstance;
  std::shared_ptr<ITargetsRunning> FRunningList;
};

}  // namespace ql
