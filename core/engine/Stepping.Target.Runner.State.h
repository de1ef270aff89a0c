// The run state of a target runner: the stepping state plus what the stepper and the host must
// know about the action being stepped and the one after it, from which the Can* answers follow.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "core/engine/Stepping.Target.State.h"

namespace ql {

class IQLScriptEngineProvider;

class ITargetRunnerStateSetter : public virtual ISteppingTargetStateSetter {
 public:
  virtual bool GetHasCurrentAction() const = 0;
  virtual TQLActionType GetCurrentActionType() const = 0;
  virtual bool GetCurrentActionCanTerminate() const = 0;
  virtual bool GetCurrentActionEngineIsRunning() const = 0;
  virtual bool GetCurrentActionCanSkipPause() const = 0;
  virtual bool GetHasNextAction() const = 0;
  virtual TQLActionType GetNextActionType() const = 0;
  virtual void SetCurrentAction(const IQLActionPtr& action) = 0;
  virtual void SetNextAction(const IQLActionPtr& action) = 0;
  virtual void SetCurrentActionCanSkipPause(bool value) = 0;
};
using ITargetRunnerStateSetterPtr = std::shared_ptr<ITargetRunnerStateSetter>;

// Where the state asks whether a script engine is working for an action; none: no engine runs. The
// provider answered must stay valid as long as the source itself.
using TScriptEngineProviderSource = std::function<IQLScriptEngineProvider*()>;

// The action fields are written by the runner's thread and read by the stepper's.
class TTargetRunnerState final : public TSteppingTargetState, public virtual ITargetRunnerStateSetter {
 public:
  explicit TTargetRunnerState(TScriptEngineProviderSource providerSource = {});

  bool GetIsFinished() const override;
  bool CanRun() const override;
  bool CanStepOver() const override;
  bool CanStepInto() const override;
  bool CanPause() const override;
  bool CanStop() const override;
  bool CanTerminateAction() const override;
  bool CanSkipPauseInterval() const override;
  ISteppingTargetStatePtr Clone() const override;
  // Also the action fields, but not the next action's can-terminate and engine flags.
  void Assign(const TSteppingTargetState& source) override;
  uint16_t SummaryFlags() const override;

  bool GetHasCurrentAction() const override { return FHasCurrentAction; }
  TQLActionType GetCurrentActionType() const override { return FCurrentActionType; }
  bool GetCurrentActionCanTerminate() const override { return FCurrentActionCanTerminate; }
  bool GetCurrentActionEngineIsRunning() const override { return FCurrentActionEngineIsRunning; }
  bool GetCurrentActionCanSkipPause() const override { return FCurrentActionCanSkipPause; }
  bool GetHasNextAction() const override { return FHasNextAction; }
  TQLActionType GetNextActionType() const override { return FNextActionType; }
  bool GetNextActionCanTerminate() const { return FNextActionCanTerminate; }
  bool GetNextActionEngineIsRunning() const { return FNextActionEngineIsRunning; }
  void SetCurrentAction(const IQLActionPtr& action) override;
  void SetNextAction(const IQLActionPtr& action) override;
  void SetCurrentActionCanSkipPause(bool value) override { FCurrentActionCanSkipPause = value; }

 private:
  bool Running() const;
  bool EngineIsRunning(const IQLActionPtr& action) const;

  TScriptEngineProviderSource FProviderSource;
  std::atomic<bool> FHasNextAction{false};
  std::atomic<TQLActionType> FNextActionType{TQLActionType{}};
  std::atomic<bool> FNextActionCanTerminate{false};
  std::atomic<bool> FNextActionEngineIsRunning{false};
  std::atomic<bool> FHasCurrentAction{false};
  std::atomic<TQLActionType> FCurrentActionType{TQLActionType{}};
  std::atomic<bool> FCurrentActionCanTerminate{false};
  std::atomic<bool> FCurrentActionEngineIsRunning{false};
  std::atomic<bool> FCurrentActionCanSkipPause{false};
};

}  // namespace ql
