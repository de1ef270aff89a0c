// The command loop every stepper target shares, and the stepper target that holds its own
// parameters, namespace, run result and run state (the base of the target runner).
#pragma once

#include <functional>
#include <memory>

#include "core/interfaces/Interfaces.h"

namespace ql {

// Told, on the target's thread, that a target's command loop has ended (also after a failure).
using TOnProcessCommandsComplete =
    std::function<void(const IStepperTargetPtr& target, const ISteppingTargetStatePtr& state)>;

class TStepperTargetBase : public IStepperTarget, public std::enable_shared_from_this<TStepperTargetBase> {
 public:
  TOnProcessCommandsComplete GetOnProcessCommandsComplete() const { return FOnProcessCommandsComplete; }
  void SetOnProcessCommandsComplete(const TOnProcessCommandsComplete& value) { FOnProcessCommandsComplete = value; }

  // Starts the run in the initial mode, then serves the user's commands until the run ends.
  void ProcessCommands(const IStepperPtr& stepper, TSteppingMode initialMode, const IQLActionPtr& firstAction) override;

 protected:
  // Without a first action the target's first runnable action; a target without actions runs nothing.
  virtual void ProcessInitialStepMode(const IStepperPtr& stepper, TSteppingMode mode, const IQLActionPtr& firstAction);
  virtual void ProcessSingleCommand(const IStepperPtr& stepper, TSteppingCommand command);
  // The loop in which a paused or stepping target waits for the user.
  virtual void ProcessCommandsUntilStopped(const IStepperPtr& stepper);
  virtual void DoOnProcessCommandsComplete(const IStepperTargetPtr& target, const ISteppingTargetStatePtr& state);

  virtual void HandleCommandRunFrom(const IStepperPtr& stepper, const IQLActionPtr& action) = 0;
  virtual void HandleCommandRun(const IStepperPtr& stepper) = 0;
  virtual void HandleCommandStepOverFrom(const IStepperPtr& stepper, const IQLActionPtr& action) = 0;
  virtual void HandleCommandStepIntoFrom(const IStepperPtr& stepper, const IQLActionPtr& action) = 0;
  virtual void HandleCommandStepOver(const IStepperPtr& stepper) = 0;
  virtual void HandleCommandStepInto(const IStepperPtr& stepper) = 0;
  virtual void HandleCompleted() = 0;

 private:
  TOnProcessCommandsComplete FOnProcessCommandsComplete;
};

class TStepperTarget : public TStepperTargetBase {
 public:
  // The state is the one of the derived target (the target runner's own state type).
  TStepperTarget(const IVariableNameSpacePtr& nameSpace, const ISteppingTargetStateSetterPtr& state);

  ITargetParamValueListPtr GetParamValues() const override { return FParamValues; }
  // Empties the own list and takes the given list's items into it.
  void SetParamValues(const ITargetParamValueListPtr& value) override;
  IVariableNameSpacePtr GetVariableNamespace() const override { return FVariableNamespace; }
  void SetVariableNamespace(const IVariableNameSpacePtr& value) override { FVariableNamespace = value; }
  ITargetPtr GetTarget() const override { return FTarget; }
  bool GetRunResult() const override { return FRunResult; }
  ISteppingTargetStatePtr GetStepState() const override { return FState; }
  // Interrupted wins over paused; error texts the state already holds are kept.
  void UpdateRunState(bool runResult, bool paused, bool buildStopped, bool buildStoppedResult, bool interrupted,
                      const String& errorMsgs, const String& errorActionDesc) override;

 protected:
  void HandleCompleted() override;

  ITargetParamValueListPtr FParamValues;
  IVariableNameSpacePtr FVariableNamespace;
  bool FRunResult = true;
  ISteppingTargetStateSetterPtr FState;
  ITargetPtr FTarget;
};

}  // namespace ql
