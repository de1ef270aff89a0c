// Stepping through a run: a target's run state, the stepper that applies the host's commands, and
// the targets it drives.
#pragma once

#include <functional>
#include <memory>

#include "base/Exception.h"
#include "base/Text.h"
#include "core/appservices/Types.h"
#include "core/interfaces/Forward.h"

namespace ql {

class IVariableNameSpace;
using IVariableNameSpacePtr = std::shared_ptr<IVariableNameSpace>;

class ICancellationToken;
class ISteppingTargetState;
using ISteppingTargetStatePtr = std::shared_ptr<ISteppingTargetState>;

// The watcher of a run state (the stepper).
using TOnSteppingStateChanged = std::function<void(const ISteppingTargetStatePtr&)>;

// The read side of a target's run state.
class ISteppingTargetState {
 public:
  virtual ~ISteppingTargetState() = default;
  virtual bool GetIsPaused() const = 0;
  virtual bool GetIsPausing() const = 0;
  virtual bool GetIsRunning() const = 0;
  virtual bool GetIsStepping() const = 0;
  virtual bool GetIsStopped() const = 0;
  virtual bool GetIsStopping() const = 0;
  virtual bool GetIsInteruptedStopping() const = 0;
  virtual bool GetIsInteruptedStopped() const = 0;
  virtual bool GetIsFinished() const = 0;
  virtual TOnSteppingStateChanged GetOnStateChanged() const = 0;
  virtual void SetOnStateChanged(const TOnSteppingStateChanged& value) = 0;
  virtual bool GetIsDebugging() const = 0;
  virtual bool GetBuildStopped() const = 0;
  virtual bool GetBuildStoppedResult() const = 0;
  virtual bool GetRunResult() const = 0;
  virtual String GetErrorActionDesc() const = 0;
  virtual String GetErrorMsgs() const = 0;
  virtual bool CanRun() const = 0;
  virtual bool CanStepOver() const = 0;
  virtual bool CanStepInto() const = 0;
  virtual bool CanPause() const = 0;
  virtual bool CanStop() const = 0;
  virtual bool CanTerminateAction() const = 0;
  virtual bool CanSkipPauseInterval() const = 0;
  virtual ISteppingTargetStatePtr Clone() const = 0;
  virtual void SendStateUpdate() = 0;
  virtual void ResetErrors() = 0;
  virtual TTargetState GetRunState() const = 0;
};

// The write side of a run state.
class ISteppingTargetStateSetter : public virtual ISteppingTargetState {
 public:
  virtual void Reset() = 0;
  virtual void ResetBuildStatus() = 0;
  virtual void SetTo(TTargetState value) = 0;
  virtual void SetRunResult(bool value) = 0;
  virtual void SetBuildStopped(bool value) = 0;
  virtual void SetBuildStoppedResult(bool value) = 0;
  virtual void SetCanTerminate(bool value) = 0;
  virtual void SetErrorActionDesc(const String& value) = 0;
  virtual void SetErrorMsgs(const String& value) = 0;
  virtual bool GetCanTerminate() const = 0;
};
using ISteppingTargetStateSetterPtr = std::shared_ptr<ISteppingTargetStateSetter>;

class ITaskControl;

// A target's parameters could not be set or its out variables not taken back: the build is not
// stopped, its stopped result stays successful, and the error goes on to the caller.
QL_DECLARE_EXCEPTION(ETargetParameterException, Exception);

// The host's answers when an included project is opened, released and ready; each runs on the
// host's main thread while the asking thread waits.
using TOnOpenProject = std::function<IQLApplicationInstancePtr(
    const String& projectFileName, const IQLApplicationInstancePtr& parent, bool useLogFile, bool hookNamespace)>;
using TOnReleaseProject = std::function<bool(const String& projectFileName, const String& parentProjectFileName)>;
using TOnProjectReady = std::function<void(const IQLApplicationInstancePtr& instance)>;

// The command centre of a run: it takes the host's stepping commands and applies them to the
// innermost target being run; targets push themselves while they process commands. A stand-in
// need give only the first two operations: the others answer as a stepper without targets, host
// events or task would, and those that cannot raise ENotImplemented.
class IStepper {
 public:
  virtual ~IStepper() = default;
  // Signalled when the run is to stop at once.
  virtual std::shared_ptr<ICancellationToken> GetCancellationToken() const = 0;
  virtual TSteppingMode GetStepMode() const = 0;

  // Raises for none.
  virtual void PushTarget(const std::shared_ptr<IStepperTarget>& /*target*/) { throw ENotImplemented(u"PushTarget"); }
  // Hands a finished called target's outcome to the target on top of the stack, if any.
  virtual void UpdateStackTarget(bool /*runResult*/, bool /*paused*/, bool /*buildStopped*/,
                                 bool /*buildStoppedResult*/, bool /*interrupted*/, const String& /*errorMsgs*/,
                                 const String& /*errorActionDesc*/) {}
  // Runs the target to its end on the calling thread, then hands its outcome to its caller.
  virtual void ProcessCommands(const std::shared_ptr<IStepperTarget>& /*target*/, TSteppingMode /*initialMode*/,
                               const IQLActionPtr& /*firstAction*/) {
    throw ENotImplemented(u"ProcessCommands");
  }
  // None when the stack is empty.
  virtual std::shared_ptr<IStepperTarget> PopTarget() { return nullptr; }
  virtual std::shared_ptr<IStepperTarget> PeekTarget() const { return nullptr; }
  virtual int TargetCount() const { return 0; }
  // The bottom target (the project task), current while the stack is empty; raises for none.
  virtual void Init(const std::shared_ptr<IStepperTarget>& /*baseTarget*/) { throw ENotImplemented(u"Init"); }
  // The base target's state changed outside a run.
  virtual void TargetUpdated() {}
  // Empties the stack and forgets the base target.
  virtual void Reset() {}
  // Opens an included project through the host; false, and no instance, when the host has no
  // answer.
  virtual bool OpenProject(IQLApplicationInstancePtr& instance, const String& /*projectFileName*/,
                           const IQLApplicationInstancePtr& /*parent*/, bool /*useLogFile*/, bool /*hookNamespace*/) {
    instance = nullptr;
    return false;
  }
  virtual bool ReleaseProject(const IQLApplicationInstancePtr& /*instance*/,
                              const IQLApplicationInstancePtr& /*parent*/) {
    return false;
  }
  virtual void ProjectReady(const IQLApplicationInstancePtr& /*instance*/) {}
  virtual TOnOpenProject GetOnOpenProject() const { return nullptr; }
  virtual void SetOnOpenProject(const TOnOpenProject& /*value*/) { throw ENotImplemented(u"SetOnOpenProject"); }
  virtual TOnReleaseProject GetOnReleaseProject() const { return nullptr; }
  virtual void SetOnReleaseProject(const TOnReleaseProject& /*value*/) {
    throw ENotImplemented(u"SetOnReleaseProject");
  }
  virtual TOnProjectReady GetOnProjectReady() const { return nullptr; }
  virtual void SetOnProjectReady(const TOnProjectReady& /*value*/) { throw ENotImplemented(u"SetOnProjectReady"); }
  // Runs the method on the host's main thread and waits for it.
  virtual void InternalSync(const std::function<void()>& /*method*/) { throw ENotImplemented(u"InternalSync"); }
  // A task around the stepper, not yet running, with its keep-alive timer.
  virtual std::shared_ptr<ITaskControl> CreateOmniTask(const String& /*name*/) {
    throw ENotImplemented(u"CreateOmniTask");
  }
};
using IStepperPtr = std::shared_ptr<IStepper>;

// The stepper of a host's run: it sends its summary to the host and stops with its task's token.
// Made by the build engine (core/engine/Stepping.Stepper.cpp).
IStepperPtr NewStepper();

// Anything the stepper drives through a run: a target runner, a dependency runner, the project task.
class IStepperTarget {
 public:
  virtual ~IStepperTarget() = default;
  virtual ITargetParamValueListPtr GetParamValues() const = 0;
  virtual void SetParamValues(const ITargetParamValueListPtr& value) = 0;
  virtual ISteppingTargetStatePtr GetStepState() const = 0;
  virtual bool GetRunResult() const = 0;
  virtual ITargetPtr GetTarget() const = 0;
  virtual IVariableNameSpacePtr GetVariableNamespace() const = 0;
  virtual void SetVariableNamespace(const IVariableNameSpacePtr& value) = 0;
  virtual void SendRunCommand() = 0;
  virtual void SendStepOverCommand() = 0;
  virtual void SendStepIntoCommand() = 0;
  virtual void HandleInteruptWithStop(const IStepperPtr& stepper) = 0;
  virtual void InteruptWithPause() = 0;
  virtual void InteruptWithStop() = 0;
  virtual void InteruptWithTerminateAction() = 0;
  virtual void InteruptWithSkipPauseInterval() = 0;
  virtual TSteppingCommand WaitForCommand() = 0;
  virtual bool TrySetNextActionToFirstAction() = 0;
  virtual void ProcessCommands(const IStepperPtr& stepper, TSteppingMode initialMode,
                               const IQLActionPtr& firstAction) = 0;
  // Hands a finished called target's outcome to its caller.
  virtual void UpdateRunState(bool runResult, bool paused, bool buildStopped, bool buildStoppedResult, bool interrupted,
                              const String& errorMsgs, const String& errorActionDesc) = 0;
};
using IStepperTargetPtr = std::shared_ptr<IStepperTarget>;

}  // namespace ql
