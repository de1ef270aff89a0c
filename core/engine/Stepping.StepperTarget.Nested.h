// A stepper target that wraps another one (the project task, the dependency runner): everything
// goes to the wrapped target, and without one the wrapper answers as a finished, successful run.
#pragma once

#include "core/engine/Stepping.StepperTarget.Base.h"

namespace ql {

class TDebugTargetNested : public TStepperTargetBase {
 public:
  ISteppingTargetStatePtr GetStepState() const override;
  bool GetRunResult() const override;
  TSteppingCommand WaitForCommand() override;
  ITargetParamValueListPtr GetParamValues() const override;
  void SetParamValues(const ITargetParamValueListPtr& value) override;
  ITargetPtr GetTarget() const override;
  IVariableNameSpacePtr GetVariableNamespace() const override;
  void SetVariableNamespace(const IVariableNameSpacePtr& value) override;
  void SendRunCommand() override;
  void SendStepIntoCommand() override;
  void SendStepOverCommand() override;
  void UpdateRunState(bool runResult, bool paused, bool buildStopped, bool buildStoppedResult, bool interrupted,
                      const String& errorMsgs, const String& errorActionDesc) override;
  // Each interrupt reaches the wrapped target only when its state allows it.
  void HandleInteruptWithStop(const IStepperPtr& stepper) override;
  void InteruptWithPause() override;
  void InteruptWithStop() override;
  void InteruptWithSkipPauseInterval() override;
  // Afterwards tells the watcher at once, since the wrapped run may have ended.
  void InteruptWithTerminateAction() override;

  // The wrapped target; none when there is nothing to delegate to.
  virtual IStepperTargetPtr NestedDebugTarget() const = 0;

 protected:
  void HandleCompleted() override;
  // The state answered without a wrapped target: the derived target gives the runner's state type.
  virtual ISteppingTargetStateSetterPtr CreateFallBackState() const = 0;

 private:
  ISteppingTargetStatePtr FallBackState() const;

  mutable ISteppingTargetStateSetterPtr FFallBackState;
};

}  // namespace ql
