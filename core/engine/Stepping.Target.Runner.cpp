// The run loop, one action's step, the event scripts and the error counters of the target runner.
// The commands and interrupts are in Stepping.Target.Runner.Commands.cpp, the context and the
// frame messages in Stepping.Target.Runner.Messages.cpp.
#include "core/engine/Stepping.Target.Runner.h"

#include <algorithm>

#include "core/appservices/ioc/IoC.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/LockList.h"
#include "core/foundation/Utils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/tasks/Tasks.h"

namespace ql {
namespace {

// Carries a target from its next action to the end of the run, a pause or a stop. DoRun calls
// StepAction in a loop; a step checks the condition, runs the before script, the action and the
// after script, and then picks the next action. The step's return value becomes FRunResult, and a
// false one ends the loop. Stops and pauses arrive as run states in FState, which the loop reads
// before and after each step. The next and current actions are also kept in copies under
// FCurrentLock, so changes to them go through their setters.
bool IsBlankScript(const IQLActionScriptPtr& script) { return !script || Trim(script->GetScript()).empty(); }

// Sets a script parameter, adding it when the script does not declare it.
void BindParam(const IQLActionScriptPtr& script, const String& name, const Variant& value, TScriptParamType kind) {
  IQLActionScriptParamsPtr params = script->Params();
  IQLActionScriptParameterPtr param = params->GetItemByName(name);
  // The kind counts only for a parameter added here.
  if (!param) param = params->Add(name, kind);
  param->SetValue(value);
}

Variant ParamValue(const IQLActionScriptPtr& script, const String& name) {
  IQLActionScriptParameterPtr param = script->Params()->GetItemByName(name);
  // A missing parameter gives an empty value, which VariantIsFalse and VariantIsTrue both answer
  // with false.
  return param ? param->GetValue() : Variant();
}

Variant DispatchWrapperOf(const IQLActionPtr& action) {
  auto object = std::dynamic_pointer_cast<TObject>(action);
  if (!object) return Variant();
  return CoreScriptingService()->GetDispatchWrapper(object, false);
}

bool VariantIsFalse(const Variant& value) {
  // This is not the opposite of VariantIsTrue: an empty or null value, or one that does not
  // convert to a boolean, is neither false nor true. Callers have to pick the test whose answer
  // for such a value suits them.
  try {
    return !value.IsEmptyOrNull() && !value.AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

bool VariantIsTrue(const Variant& value) {
  try {
    return !value.IsEmptyOrNull() && value.AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

// ---- the running list ---------------------------------------------------------------------

bool TTargetsRunning::IncrementCallCount(const String& targetName) {
  std::lock_guard<std::mutex> lock(FLock);
  // Returns whether the name was already counted: the first call stores 1 and returns false, a
  // second makes it 2 and returns true.
  auto [it, inserted] = FTargetCallCount.try_emplace(targetName, 1);
  if (!inserted) ++it->second;
  return !inserted;
}

void TTargetsRunning::DecrementCallCount(const String& targetName) {
  std::lock_guard<std::mutex> lock(FLock);
  const auto it = FTargetCallCount.find(targetName);
  if (it == FTargetCallCount.end()) return;
  // The entry goes at zero, so the next increment of that name counts as a first call again. Names
  // that are not in the map are ignored.
  if (--it->second == 0) FTargetCallCount.erase(it);
}

// ---- construction -------------------------------------------------------------------------

TTargetRunner::TTargetRunner(const std::shared_ptr<TProviderSlot>& slot, const ITargetRunnerStateSetterPtr& state,
                             const IVariableNameSpacePtr& nameSpace)
    : TStepperTarget(nameSpace, state),
      TTargetRunnerExceptionHandling(nullptr, state, nullptr),
      FProviderSlot(slot),
      FRunnerState(state) {}

std::shared_ptr<TTargetRunner> TTargetRunner::Create(const IQLApplicationInstancePtr& appInstance,
                                                     const IStepperPtr& stepper,
                                                     const std::shared_ptr<ITargetsRunning>& runningList,
                                                     const ITargetDependencyChainPtr& dependencyChain,
                                                     const IVariableNameSpacePtr& nameSpace) {
  if (!dependencyChain) AssertionFailed("ADependencyChain should never be nil.", __FILE__, __LINE__);
  auto slot = std::make_shared<TProviderSlot>();
  // The state asks the runner's provider whether an engine works for an action; the slot lives as
  // long as the state, which may outlive the runner.
  auto state = std::make_shared<TTargetRunnerState>([slot]() -> IQLScriptEngineProvider* {
    // The flag is read without the lock on the usual path; only the first query takes it, and
    // ResolveLocked checks again in case another thread got there in between. The acquire load
    // pairs with the release store in SetLocked, so a set flag means Current is set as well.
    if (!slot->Resolved.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> lock(slot->Lock);
      slot->ResolveLocked();
    }
    return slot->Current.load(std::memory_order_acquire);
  });
  std::shared_ptr<TTargetRunner> runner(new TTargetRunner(slot, state, nameSpace));
  runner->FDependencyChain = dependencyChain;
  if (runningList) runner->FRunningList = runningList;
  runner->SetApplication(appInstance);
  runner->FStepper = stepper;
  return runner;
}

TTargetRunner::~TTargetRunner() {
  FCommandEvent.SetEvent();
  // The state may live on after the runner, so it must not keep hold of the last action.
  FRunnerState->SetCurrentAction(nullptr);
}

std::shared_ptr<TTargetRunner> TTargetRunner::Self() {
  return std::static_pointer_cast<TTargetRunner>(shared_from_this());
}

void TTargetRunner::TProviderSlot::SetLocked(const IQLScriptEngineProviderPtr& provider) {
  // Current hands out a raw pointer that may still be in use when the provider is replaced. Each
  // provider that was ever set is therefore kept for as long as the slot lives. The caller holds
  // Lock.
  if (provider && std::find(Kept.begin(), Kept.end(), provider) == Kept.end()) Kept.push_back(provider);
  Provider = provider;
  Current.store(provider.get(), std::memory_order_release);
  // Stored last: a reader that sees Resolved without taking the lock then goes straight to
  // Current.
  Resolved.store(true, std::memory_order_release);
}

void TTargetRunner::TProviderSlot::ResolveLocked() {
  if (Resolved.load(std::memory_order_relaxed)) return;
  IQLScriptEngineProviderPtr provider;
  try {
    // A failed lookup is recorded as a null provider, so it is not tried again. A provider set
    // earlier through SetScriptEngineProvider, even a null one, prevents the lookup altogether.
    provider = TCoreIoC::Resolve<IQLScriptEngineProvider>();
  } catch (const Exception&) {
    // no engines are registered
  }
  SetLocked(provider);
}

void TTargetRunner::SetScriptEngineProvider(const IQLScriptEngineProviderPtr& provider) {
  std::lock_guard<std::mutex> lock(FProviderSlot->Lock);
  FProviderSlot->SetLocked(provider);
}

IQLScriptEngineProviderPtr TTargetRunner::Provider() const {
  std::lock_guard<std::mutex> lock(FProviderSlot->Lock);
  FProviderSlot->ResolveLocked();
  return FProviderSlot->Provider;
}

IStepperTargetPtr TTargetRunner::GetDebugTarget() { return Self(); }
IQLActionContextPtr TTargetRunner::GetActionContext() { return Self(); }

void TTargetRunner::SetNextAction(const IQLActionPtr& action) {
  // The action is kept in three places: FNextAction for the run itself, the state's copy, and
  // FNextForInterrupts under FCurrentLock. Assigning FNextAction alone leaves the other two
  // behind, which is why StepAction calls this once more after choosing.
  FNextAction = action;
  FRunnerState->SetNextAction(action);
  IQLActionPtr previous = action;
  {
    std::lock_guard<TQueueLock> lock(FCurrentLock);
    FNextForInterrupts.swap(previous);
  }  // the previous one is let go outside the lock
}

void TTargetRunner::SetCurrentAction(const IQLActionPtr& action) {
  FCurrentAction = action;
  FRunnerState->SetCurrentAction(action);
  // Copied before the lock is taken, so the lock covers no more than a swap and the old action is
  // released after it.
  IQLActionPtr previous = action;
  {
    std::lock_guard<TQueueLock> lock(FCurrentLock);
    FCurrentForInterrupts.swap(previous);
  }
}

void TTargetRunner::SetTarget(const ITargetPtr& target) {
  FTarget = target;
  // The root is cached with the target, and the next action is not touched; callers choose it
  // afterwards.
  FRootAction = target ? target->GetRootAction() : nullptr;
  FFatalActionError = false;
}

void TTargetRunner::SetApplication(const IQLApplicationInstancePtr& instance) {
  FApplicationInstance = instance;
  FMessageChannel = instance ? instance->GetActionMessageChannel() : nullptr;
  FVariableMessageChannel = instance ? instance->GetVariableMessageChannel() : nullptr;
  FLogReceiver = instance ? instance->GetLogReceiver() : nullptr;
}

void TTargetRunner::SetProject(const IQLProjectPtr& project) {
  // The next action and the target belong to the old project, so both are dropped. A target set
  // before this call is lost, and passing null releases all three.
  SetNextAction(nullptr);
  SetTarget(nullptr);
  FProject = project;
}

bool TTargetRunner::TrySetNextActionToFirstAction() {
  // Without a target or a root the next action stays as it was; with a root that has no executable
  // child it becomes null. Both return false.
  if (!FTarget || !FTarget->GetRootAction()) return false;
  SetNextAction(FTarget->GetRootAction()->GetFirstExcutableChildAction());
  return FNextAction != nullptr;
}

void TTargetRunner::Reset() {
  SetNextAction(nullptr);
  FLoopAction = nullptr;
  FLoopNextAction = nullptr;
  // Written straight to the state because SetRunState refuses to leave asInteruptStopped, and an
  // interrupted runner could not be used again.
  FState->SetTo(asStopped);
  // A run that was stopped leaves a false result behind; the next run starts afresh.
  FState->SetBuildStopped(false);
  FState->SetBuildStoppedResult(true);
  FRunResult = true;
  FFatalActionError = false;
  FExceptionOccurred = false;
  FExitActionList = false;
  FExceptionBlockStack->Clear();
}

void TTargetRunner::ResetBuildStatus(bool resetActions) {
  // Unlike Reset, this leaves the next action and the loop actions in place; the actions' own
  // statuses are cleared only on request.
  if (resetActions && FTarget && FTarget->GetRootAction()) FTarget->GetRootAction()->ResetBuildStatus();
  FState->ResetBuildStatus();
  FExceptionOccurred = false;
  FFatalActionError = false;
  FRunResult = true;
  FExitActionList = false;
  FExceptionBlockStack->Clear();
}

bool TTargetRunner::CheckBreakCondition(const IQLActionPtr& action) {
  if (!FEnableBreakPoints || !action) return false;
  const IActionBreakPointPtr breakPoint = action->GetBreakPoint();
  if (!breakPoint || !breakPoint->GetEnabled()) return false;
  return breakPoint->Evaluate(action);
}

// ---- the run loop -------------------------------------------------------------------------

void TTargetRunner::SetRunState(TTargetState value) {
  const TTargetState current = FState->GetRunState();
  // An interrupt stop outranks the other states: while it is under way only asInteruptStopped is
  // accepted, and after that nothing is. So when DoRun finally asks for asStopped after an
  // interrupt, the request is ignored and the interrupted state remains.
  if (current == asInteruptStopping && value != asInteruptStopped) return;
  if (current == asInteruptStopped) return;
  FState->SetTo(value);
}

bool TTargetRunner::InterruptCheckSaysStop(const ICancellationToken* token) {
  if (token && token->IsSignalled()) {
    HandleInteruptWithStop(FStepper);
    return false;  // the loop's condition ends the loop
  }
  switch (FState->GetRunState()) {
    case asInteruptStopping:
      // The interrupt is turned into a failed, stopped build here, with no action left to continue
      // from.
      SetNextAction(nullptr);
      FState->SetBuildStopped(true);
      FState->SetBuildStoppedResult(false);
      SetRunState(asInteruptStopped);
      FRunResult = false;
      return true;
    // An ordinary stop only removes the next action and leaves FRunResult alone, so a run that
    // went well so far does not become a failure.
    case asStopping: SetNextAction(nullptr); return true;
    // The next action is kept, so the run can go on from it later.
    case asPausing: FState->SetTo(asPaused); return true;
    default: return false;
  }
}

void TTargetRunner::DoRun() {
  // There is no early return: the false result keeps the loop from starting, and the lines after
  // it still publish the stopped state and the result.
  if (FCallDepth > kMaxCallDepth) {
    SendTargetMessage(u"Error: Call stack limit has been reached!", TStatusTag::Error);
    FRunResult = false;
    SetNextAction(nullptr);
  }
  // The stepper's token is the same for the whole run: asked for once, not twice per action.
  const ICancellationTokenPtr token = FStepper ? FStepper->GetCancellationToken() : nullptr;
  while (FRunResult && FNextAction && FState->GetRunState() == asRunning) {
    if (InterruptCheckSaysStop(token.get())) break;
    if (FIsAsync) {
      // The name is copied because the step replaces FNextAction, and the unlock must use the name
      // that was locked.
      const String lockName = FNextAction->GetEffectiveLockID();
      LockObject(lockName);
      try {
        // Waiting for the lock can take a while, so the state is checked again in case a stop or
        // pause came in meanwhile.
        if (FState->GetRunState() == asRunning) FRunResult = StepAction(FNextAction);
      } catch (...) {
        UnLockObject(lockName);
        throw;
      }
      UnLockObject(lockName);
    } else if (FState->GetRunState() == asRunning) {
      FRunResult = StepAction(FNextAction);
    }
    if (InterruptCheckSaysStop(token.get())) break;
    // Looks at the action that would run next, after a completed step. The first action of a DoRun
    // call is therefore not checked here, which lets a run resume from the action it paused on.
    if (FNextAction && CheckBreakCondition(FNextAction)) {
      SendActionBreakPointMessage(FNextAction);
      SetRunState(asPaused);
      break;
    }
  }
  // Only a run with a true result may stay paused; a failed one is stopped even if a pause was
  // requested.
  if (!FRunResult || !FState->GetIsPaused()) SetRunState(asStopped);
  FState->SetRunResult(FRunResult);
}

void TTargetRunner::FailBeforeStart(const String& text) {
  SendTargetMessage(text, TStatusTag::Error);
  // Leaves the same marks as a failed run: no next action and a false result in both the runner
  // and the state.
  SetNextAction(nullptr);
  FRunResult = false;
  FState->SetRunResult(false);
}

// ---- one action ---------------------------------------------------------------------------

bool TTargetRunner::StepAction(IQLActionPtr action) {
  // The action is taken by value because DoRun passes FNextAction, which is cleared during the
  // step. Two results are tracked: executed says the action itself succeeded, while result says
  // whether the run may go on. An ignored failure has executed false and result true.
  bool result = false;
  bool executed = false;
  Variant skip(false);
  Variant continueValue(false);
  bool beforeFailed = false;
  bool insideProtected = false;

  SetCurrentAction(action);
  FState->SendStateUpdate();
  const bool stoppedBefore = FState->GetBuildStopped();
  const IQLActionContextPtr context = GetActionContext();
  // The action whose can-terminate changes are watched while this one may be terminated.
  IQLActionPtr watched;

  // Closes the terminate window: from here the runner thread holds the lock again.
  auto closeTerminateWindow = [&] {
    if (!insideProtected) return;
    // Cleared first, so a second call, for instance from the catch block, does nothing and the
    // lock is not acquired twice.
    insideProtected = false;
    if (watched) watched->SetCanTerminateChanged(nullptr);
    // This thread holds the lock at all times except inside the window. Termination is switched
    // off only after the lock is held again.
    FSafeTerminateLock.Acquire();
    FState->SetCanTerminate(false);
  };
  bool ended = false;
  auto ending = [&] {
    if (ended) return;
    // Set before the work, so an exception thrown from here does not make the catch block end the
    // action a second time.
    ended = true;
    const bool endResult = executed || action->GetIgnoreFailure();
    action->EndAction(endResult);
    SendActionEndMessage(action, endResult);
    // Needs the final next action, since that decides which open parents are closed; ending
    // therefore comes after the choice.
    UpdateCallStack(FNextAction);
    ForgetEndTitle();  // an action with children is closed later, with its title as it is then
    // A pause with nothing left to run has nothing to resume, so it becomes a stop.
    if (!FNextAction && FState->GetIsPaused()) SetRunState(asStopped);
    SetCurrentAction(nullptr);
  };

  try {
    if (!FExitActionList) FExitActionList = action->GetActionType() == atExitActionListAction;
    UpdateExceptionStack(action);

    String localsError;
    bool localsFailed = false;
    try {
      // A failure is only remembered here and reported after the start message, so that the error
      // appears inside the action it belongs to.
      action->ResetLocalVariables();
    } catch (const Exception& e) {
      localsFailed = true;
      localsError = e.Message();
    }

    action->StartAction(context);
    SendActionStartMessage(action);

    if (localsFailed) {
      // Bad local variables end the run at once; the exception frames are not consulted.
      SetNextAction(nullptr);
      FRunResult = false;
      action->SetActionStatus(bsError);
      action->SendMessage(u"Error in Action Local variables : " + localsError, TStatusTag::Error);
      ending();
      return result;
    }
    // False means that the condition could not be evaluated. One that evaluates to false returns
    // true with skip set, and the step goes on.
    if (!CheckCondition(action, skip)) {
      ending();
      return result;
    }

    // Only the first step has to acquire the lock; later ones start with it held, because closing
    // the window took it back.
    if (!FSafeTerminateInitialised) {
      FSafeTerminateLock.Acquire();
      FSafeTerminateInitialised = true;
    }
    FState->SetCanTerminate(true);
    insideProtected = true;
    FSafeTerminateLock.Release();

    const TQLActionType type = action->GetActionType();
    FState->SendStateUpdate();
    if (FNextAction) {
      // The runner outlives the registration: it is undone on the same action before the step ends.
      watched = FNextAction;
      // Kept in watched because FNextAction may change before the window closes, and the callback
      // captures this runner.
      watched->SetCanTerminateChanged([this](bool canTerminate) { OnNextActionCanTerminateChanged(canTerminate); });
    }
    if (VariantIsFalse(skip) && type != atCommentAction) {
      if (!DoBeforeScript(action, skip)) {
        beforeFailed = true;
        result = false;
      }
    }
    if (FExitActionList && VariantIsTrue(skip)) FExitActionList = false;

    bool interruptedStop = false;
    if (VariantIsFalse(skip) && !FState->GetIsStopped() && type != atCommentAction) {
      // After a failed before script the action is not run, but the failure still passes through
      // the after script, the counters and the status below.
      if (!beforeFailed) result = action->DoExecute();
      executed = result;
      FRunnerState->SetCurrentActionCanSkipPause(false);
      // A build that was already stopped keeps its recorded result. Otherwise the type decides: a
      // stop action stops the build, and an async group passes on what its children did.
      if (!FState->GetBuildStopped()) {
        if (type == atAsyncAction) {
          auto* group = dynamic_cast<IQLAsyncGroupAction*>(action.get());
          FState->SetBuildStopped(group && group->GetBuildStopped());
        } else {
          FState->SetBuildStopped(type == atStopAction);
        }
        FState->SetBuildStoppedResult(result || action->GetIgnoreFailure());
      } else {
        result = FState->GetBuildStoppedResult();
      }
      continueValue = Variant(result || action->GetIgnoreFailure());
      if (FState->GetIsInteruptedStopped()) {
        interruptedStop = true;
      } else {
        if (!DoAfterScript(action, executed, continueValue)) {
          // When the after script breaks, only an action that ignores failure lets the run
          // continue.
          continueValue = Variant(action->GetIgnoreFailure());
          result = executed = false;
        }
        if (!executed) {
          // An ignored failure is counted in both sets: with one earlier error and none ignored,
          // QLERRORCOUNT goes from 1 to 2 and QLIGNOREDERRORS from 0 to 1.
          if (VariantIsTrue(continueValue)) IncErrorCounters(action, true);
          IncErrorCounters(action, false);
        }
        if (VariantIsTrue(continueValue)) action->SaveDynamicProperties();
        result = VariantIsTrue(continueValue);
        if (!result) {
          action->SetActionStatus(bsError);
          FErrorActionID = action->GetObjectID();
          FErrorActionInstance = action->GetRunCount();
        } else if (!executed) {
          action->SetActionStatus(bsErrorIgnored);
        } else if (action->GetActionStatus() == bsError) {
          action->SetActionStatus(bsCompleted);
        }
      }
    } else {
      // A skipped action or a comment counts as a success, so the run moves on.
      result = true;
      continueValue = Variant(true);
      if (action->GetActionStatus() != bsCompleted && FState->GetIsDebugging()) action->SetActionStatus(bsSkipped);
    }
    closeTerminateWindow();
    if (interruptedStop) {
      // Interrupted: the step ends without choosing a next action.
      ending();
      return result;
    }

    FState->SendStateUpdate();
    // Cleared so that the handlers below start from nothing. A handler that sets handled has made
    // the choice itself, and the general rules are passed over.
    SetNextAction(nullptr);
    bool handled = false;
    switch (type) {
      case atEndAction: StepAction_End(action, handled, result); break;
      case atStopAction: StepAction_StopBuild(action, handled, result); break;
      case atExitActionListAction: StepAction_ExitTarget(action, handled, result); break;
      case atRunActionListAction: StepAction_RunTarget(action, handled, result, stoppedBefore); break;
      case atExitLoop: StepAction_ExitLoop(action, handled, result); break;
      case atIncludeProjectAction: StepAction_IncludeProject(action, handled, result, stoppedBefore); break;
      default: break;
    }
    if (!handled) {
      const bool hasFrames = FExceptionBlockStack->Depth() > 0;
      if (VariantIsTrue(skip) && action->GetActionStatus() == bsCompleted) {
        // GetNextAction is asked while the status reads skipped, and the completed status is put
        // back afterwards.
        action->SetActionStatus(bsSkipped);
        FNextAction = action->GetNextAction(context, action);
        action->SetActionStatus(bsCompleted);
      } else if (action->GetIsErrorFatal() && action->GetActionStatus() == bsError) {
        // A fatal error ends the run without giving the exception frames a chance to handle it.
        FNextAction = nullptr;
        FRunResult = false;
        result = false;
        FFatalActionError = true;
      } else if ((VariantIsFalse(skip) && VariantIsFalse(continueValue) && !action->GetIgnoreFailure()) || !result) {
        FNextAction = HandleAction_RaiseException(action);
        // A handler was found, so the step reports success; a false result would end DoRun before
        // the handler ran.
        if (FNextAction) result = true;
      } else if (VariantIsFalse(continueValue)) {
        FNextAction = hasFrames ? HandleAction_StopBuild(action, FRunResult) : nullptr;
      } else {
        FNextAction = action->GetNextAction(context, action);
        if (!FNextAction) {
          // The list has ended inside an open frame. An exit or a stopped build goes through the
          // stop handling, which may still name an action to run first.
          if (hasFrames && (type == atExitActionListAction || FState->GetBuildStopped())) {
            FNextAction = HandleAction_StopBuild(action, FRunResult);
            if (FNextAction) result = true;
          } else if (hasFrames) {
            FNextAction = HandleAction_RaiseException(action);
            result = FNextAction ? true : FRunResult && FExceptionOccurred;
          } else {
            // A plain end of the list: the run succeeded unless it had already failed or an
            // exception occurred.
            result = FRunResult && !FExceptionOccurred;
          }
        }
      }
    }
    SetNextAction(FNextAction);

    if (!executed && !action->GetIgnoreFailure()) {
      FState->SetErrorMsgs(action->GetErrors());
      FState->SetErrorActionDesc(action->ExpandExpression(action->GetErrorActionDescription(), false));
    }
  } catch (...) {
    // The lock has to be back before the exception leaves, since the next step expects to hold it.
    closeTerminateWindow();
    ending();
    throw;
  }
  ending();
  return result;
}

void TTargetRunner::OnNextActionCanTerminateChanged(bool) {
  // The value passed in is not used; the state is given the next action again and an update is
  // sent.
  FRunnerState->SetNextAction(FNextAction);
  FState->SendStateUpdate();
}

void TTargetRunner::IncErrorCounters(const IQLActionPtr& action, bool ignored) {
  static const char16_t* const kErrorCounters[] = {u"QLERRORCOUNT", u"QLBUILDERRORS"};
  static const char16_t* const kIgnoredCounters[] = {u"QLIGNOREDERRORS", u"QLIGNOREDBUILDERRORS"};
  for (const char16_t* name : ignored ? kIgnoredCounters : kErrorCounters) {
    const Variant value = action->GetVariableValue(name);
    // A null variable is left alone. An empty one is skipped for the error counters, but an
    // ignored counter starts from it as 0.
    if (value.IsNull() || (!ignored && value.IsEmpty())) continue;
    String text;
    try {
      text = value.AsString();
    } catch (const Exception&) {
    }
    // Text that is no number counts as 0, so "4" becomes 5 and "abc" becomes 1.
    action->SetVariable(name, Variant(StrToIntDef(text, 0) + 1));
  }
}

void TTargetRunner::UpdateCallStack(const IQLActionPtr& action) {
  const bool topIsAction = !FCallStack.empty() && FCallStack.back() == action;
  auto closeTop = [this] {
    // Taken off the stack before the message goes out, so the stack no longer holds the action
    // while its end is reported.
    const IQLActionPtr top = std::move(FCallStack.back());
    FCallStack.pop_back();
    SendActionChildrenDoneMessage(top, top->GetActionStatus() != bsError);
  };
  if (action) {
    while (!FCallStack.empty() && !FCallStack.back()->IsChildAction(action) && FCallStack.back() != action) closeTop();
    // Parents stay open while their children run. With A and B on the stack and C, a child of A
    // but not of B, coming next, B is closed and C pushed, leaving A and C. A null action closes
    // everything from the top down.
    if (!topIsAction && (FCallStack.empty() || FCallStack.back() != action)) FCallStack.push_back(action);
  } else {
    while (!FCallStack.empty()) closeTop();
  }
}

// ---- condition and event scripts ----------------------------------------------------------

IQLActionScriptEnginePtr TTargetRunner::GetScriptEngine(const IQLActionPtr& action, const String& language) {
  const IQLScriptEngineProviderPtr provider = Provider();
  if (!provider) return nullptr;
  // Null when there is no engine for the language. An engine returned from here is bound to the
  // action and must go back through ReleaseScriptEngine.
  IQLActionScriptEnginePtr engine = provider->GetScriptEngine(language, false);
  if (engine) {
    engine->SetAction(action);
    engine->SetDisableDebugger(!FScriptDebuggerEnable);
  }
  return engine;
}

void TTargetRunner::ReleaseScriptEngine(const IQLActionScriptEnginePtr& engine) {
  // Null is accepted, so callers can release on paths where no engine was obtained.
  if (!engine) return;
  engine->SetAction(nullptr);
  if (const IQLScriptEngineProviderPtr provider = Provider()) provider->ReleaseScriptEngine(engine, true);
}

bool TTargetRunner::CheckCondition(const IQLActionPtr& action, Variant& skip) {
  // Asking first keeps an action's scripts unmade when it has none.
  if (!action->ActionHasCondition()) {
    skip = Variant(false);
    return true;
  }
  const IQLActionScriptPtr condition = action->GetCondition();
  const String language = condition->GetScriptLanguage();
  const bool quiet = action->GetSuppressStatusMessages();
  IQLActionScriptEnginePtr engine;
  bool failed = false;
  try {
    if (!quiet) {
      action->StartMessageGroup(u"Execute Condition (" + language + u")", gtExecuteCondition, TStatusTag::Information);
      action->SendMessage(u"Condition : " + condition->GetScript(), TStatusTag::Information);
    }
    engine = GetScriptEngine(action, language);
    // Thrown inside the try, so a missing engine ends the same way as a condition that fails to
    // evaluate.
    if (!engine) throw Exception(u"No script engine was available for language : " + language);
    // Overrides what GetScriptEngine set: conditions run without the debugger even when it is
    // enabled.
    engine->SetDisableDebugger(true);
    // The sense is reversed: a condition that evaluates to true gives skip false.
    skip = Variant(!engine->Evaluate(condition->GetName()));
    if (!quiet) {
      if (VariantIsTrue(skip))
        action->SendMessage(u"Action Skipped because Condition evaluated to False", TStatusTag::Information);
      else
        action->SendMessage(u"Condition evaluated to True", TStatusTag::Success);
    }
    action->EndMessageGroup(TStatusTag::Information);
  } catch (const Exception& e) {
    failed = true;
    skip = Variant(true);
    action->SendMessage(
        u"Error In Execute Condition (" + language + u") " + action->GetDescription() + u" : " + e.Message(),
        TStatusTag::Error);
    action->SetActionStatus(bsError);
    FRunResult = false;
    SetNextAction(nullptr);
  }
  ReleaseScriptEngine(engine);
  if (!failed) return true;
  SetNextAction(nullptr);
  // The error status is temporary: once the messages are out the action returns to ready, and the
  // false FRunResult carries the failure.
  action->SetActionStatus(bsReady);
  return false;
}

bool TTargetRunner::ExecuteScript(const IQLActionPtr& action, const String& scriptName, Variant& result) {
  String errorText;
  return ExecuteScript(action, scriptName, result, errorText);
}

bool TTargetRunner::ExecuteScript(const IQLActionPtr& action, const String& scriptName, Variant& result,
                                  String& errorText) {
  errorText.clear();
  const IQLActionScriptPtr script = action->GetScriptByName(scriptName);
  if (!script) AssertionFailed("Invalid ScriptName in TTargetRunner.ExecuteScript", __FILE__, __LINE__);
  // A blank script counts as a success and leaves the result untouched.
  if (IsBlankScript(script)) return true;
  const String language = script->GetScriptLanguage();
  IQLActionScriptEnginePtr engine;
  try {
    engine = GetScriptEngine(action, language);
  } catch (const Exception& e) {
    errorText = u"Error loading Script Engine : " + e.Message();
    action->SendMessage(errorText, TStatusTag::Error);
    return false;
  }
  if (!engine) {
    action->SendMessage(u"No script engine was available for language : " + language, TStatusTag::Error);
    return false;
  }
  bool ran = false;
  try {
    engine->SetAction(action);
    String globalScript;
    // The global script of the same language is handed over with the call; without a project or
    // such a script it is an empty text.
    if (FProject)
      if (const IQLProjectGlobalScriptPtr global = FProject->GetProjectGlobalScript(language))
        globalScript = global->GetScript();
    ran = engine->ExecuteScript(scriptName, result, globalScript, errorText);
    if (!ran && !errorText.empty()) FState->SetErrorMsgs(errorText);
  } catch (const Exception& e) {
    ran = false;
    errorText = u"Error Executing Script : " + e.Message();
    action->SendMessage(errorText, TStatusTag::Error);
    if (dynamic_cast<const EInvalidPointer*>(&e)) {
      const String trace = GetStackTrace(false, false, false);
      if (!trace.empty()) action->SendMessage(trace, TStatusTag::Error);
    }
  } catch (...) {
    // Exceptions of other types pass through to the caller, but the engine is given back first.
    ReleaseScriptEngine(engine);
    throw;
  }
  ReleaseScriptEngine(engine);
  return ran;
}

bool TTargetRunner::DoBeforeScript(const IQLActionPtr& action, Variant& skip) {
  if (!action->ActionHasScript()) return true;
  const IQLActionScriptPtr script = action->GetScriptByName(u"BeforeAction");
  if (IsBlankScript(script)) return true;
  // Passed in with the current value and read back afterwards, so the script can skip the action
  // by changing it. If the script fails, skip keeps its old value.
  BindParam(script, u"SkipAction", skip, ptVar);
  BindParam(script, u"Action", DispatchWrapperOf(action), ptConst);
  Variant scriptResult;
  String errorText;
  if (ExecuteScript(action, u"BeforeAction", scriptResult, errorText)) {
    // No pause follows a script: it has ended when ExecuteScript returns, and what it posted is
    // queued ahead of what the action posts next.
    skip = ParamValue(script, u"SkipAction");
    return true;
  }
  action->SetActionStatus(bsError);
  FState->SetErrorMsgs(errorText);
  action->SendMessage(u"Error in BeforeScript : " + script->GetScriptLanguage() + u", This Action did not execute.",
                      TStatusTag::Error);
  return false;
}

bool TTargetRunner::DoAfterScript(const IQLActionPtr& action, bool& executed, Variant& continueValue) {
  if (!action->ActionHasScript()) return true;
  const IQLActionScriptPtr script = action->GetScriptByName(u"AfterAction");
  if (IsBlankScript(script)) return true;
  BindParam(script, u"Action", DispatchWrapperOf(action), ptConst);
  BindParam(script, u"ActionResult", Variant(executed), ptVar);
  BindParam(script, u"Continue", continueValue, ptVar);
  Variant scriptResult;
  String errorText;
  if (ExecuteScript(action, u"AfterAction", scriptResult, errorText)) {
    const Variant actionResult = ParamValue(script, u"ActionResult");
    // A script that sets ActionResult to false but leaves Continue true turns a success into an
    // ignored failure: executed becomes false, StepAction counts the error and the status ends as
    // bsErrorIgnored.
    if (VariantIsFalse(actionResult)) action->SetActionStatus(bsError);
    continueValue = ParamValue(script, u"Continue");
    executed = VariantIsTrue(actionResult);
    return true;
  }
  static const String kSeparator(54, u'-');
  action->SendMessage(kSeparator, TStatusTag::Information);
  action->SendMessage(u"Error in AfterScript : " + script->GetScriptLanguage(), TStatusTag::Error);
  if (executed) {
    action->SendMessage(u"This Action did execute successfully however an error occurred in the AfterAction script.",
                        TStatusTag::Information);
    action->SetActionStatus(bsError);
    // continueValue is not changed on this path; StepAction sets it from the action's
    // ignore-failure setting.
    executed = false;
  } else {
    action->SendMessage(u"This Action did execute but failed, and an error occurred in the AfterAction Script.",
                        TStatusTag::Information);
    action->SetActionStatus(bsError);
  }
  FState->SetErrorMsgs(errorText);
  action->SendMessage(kSeparator, TStatusTag::Information);
  return false;
}

// ---- locks and synchronisation ------------------------------------------------------------

void TTargetRunner::Synchronize(const std::function<void()>& method) {
  // Without an installed FSynchronize the method is not called.
  if (FSynchronize) FSynchronize(method);
}

// Runs that use the same name take turns. Each lock needs its unlock, which DoRun also performs
// when a step throws.
void TTargetRunner::LockObject(const String& name) { LockList()->Lock(name); }
void TTargetRunner::UnLockObject(const String& name) { LockList()->Unlock(name); }

}  // namespace ql
