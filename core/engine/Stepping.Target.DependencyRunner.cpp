/*
 * Runs a target after the targets it depends on. A command on a stopped runner resolves the
 * dependency tree, flattens it children first and checks every target in it; on a paused one it
 * goes on from the saved position. DoTargetRun then steps the enabled dependencies in order and
 * the target last. Each passes through StepTarget, which fills the parameters, drives the one
 * inner runner and copies the out variables back to the caller. The call chain is shared with the
 * inner runner and records which dependencies have run.
 */
#include "core/engine/Stepping.Target.DependencyRunner.h"

#include "base/Format.h"
#include "core/actions/Types.h"
#include "core/interfaces/MessageChannel.h"
#include "core/engine/Stepping.Target.DependencyResolver.h"
#include "core/foundation/Strings.h"
#include "core/project/Proxy.h"
#include "core/variables/AntiRecursion.h"
#include "core/variables/expressions/Expander.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

String ShowValue(const Variant& value) {
  // Used for messages about a value that has already been set, so a value that cannot be shown as
  // text gets a marker and does not fail the run.
  try {
    return value.AsString();
  } catch (const Exception&) {
    return u"_UnableToConvert_";
  }
}

// The value a parameter given no text takes, by its declared type.
String EmptyValueFor(TTargetParamType type) {
  switch (type) {
    case paInteger:
    case paFloat:
    case paDateTime: return u"0";
    case paBoolean: return u"false";
    // Types without an entry above give an empty string, which FillParameters reads as nothing to
    // set.
    default: return String();
  }
}

Variant Convert(TTargetParamType type, const String& text) {
  // An exception from a conversion leaves before SetAsVariant is called, so the parameter keeps
  // the value it was reset to.
  switch (type) {
    case paInteger: return Variant(StrToInt(text));
    case paFloat: return Variant(StrToFloat(text));
    case paBoolean: return Variant(StrToBool(text));
    case paDateTime: StrToDateTime(text); return Variant(text);  // checked here, held by the variable's own type
    default: return Variant(text);
  }
}

}  // namespace

std::shared_ptr<TTargetDependencyRunner> TTargetDependencyRunner::Create(
    const IQLApplicationInstancePtr& appInstance, const IStepperPtr& stepper,
    const std::shared_ptr<ITargetsRunning>& runningList, const IVariableNameSpacePtr& nameSpace,
    const ITargetDependencyChainPtr& dependencyChain, const IQLActionPtr& parentAction) {
  std::shared_ptr<TTargetDependencyRunner> runner(new TTargetDependencyRunner());
  if (parentAction) {
    // The action and its namespace are locked before use and may be gone by then. The two ids are
    // copied now so that StepTarget can still hand them to a target.
    runner->FParentAction = parentAction;
    runner->FParentActionID = parentAction->GetObjectID();
    runner->FParentInstanceID = parentAction->GetInstanceID();
    runner->FParentActionNs = parentAction->GetVariableNameSpace();
  }
  // The chain must exist before the inner runner is created, because both have to work on the same
  // record. Without a given chain this runner starts a new one.
  runner->FDependencyCallChain = dependencyChain ? dependencyChain : std::make_shared<TTargetDependencyChain>();
  runner->FTargetRunner =
      TTargetRunner::Create(appInstance, stepper, runningList, runner->FDependencyCallChain, nameSpace);
  runner->FTargetRunner->SetCallerAction(parentAction);
  // Read back from the inner runner, not taken from the argument, so that both count calls in the
  // same list.
  runner->FRunningList = runner->FTargetRunner->GetRunningList();
  runner->FStepper = stepper;
  runner->FApplicationInstance = appInstance;
  return runner;
}

IStepperTargetPtr TTargetDependencyRunner::GetDebugTarget() {
  // Needs an object already owned by a shared_ptr, which Create sees to.
  return std::static_pointer_cast<TTargetDependencyRunner>(shared_from_this());
}

ISteppingTargetStateSetterPtr TTargetDependencyRunner::CreateFallBackState() const {
  return std::make_shared<TTargetRunnerState>();
}

void TTargetDependencyRunner::SetTarget(const ITargetPtr& target) {
  FTarget = target;
  FTargetRunner->SetTarget(target);
  if (target) target->SetParentInstanceID(FParentInstanceID);
}

void TTargetDependencyRunner::SetDebugger(const IStepperPtr& stepper) {
  FStepper = stepper;
  // StepTarget passes FTargetRunner to FStepper, so both runners must hold the same stepper.
  FTargetRunner->SetDebugger(stepper);
}

void TTargetDependencyRunner::SetApplication(const IQLApplicationInstancePtr& instance) {
  FApplicationInstance = instance;
  FTargetRunner->SetApplication(instance);
}

void TTargetDependencyRunner::HandleInteruptWithStop(const IStepperPtr& stepper) {
  TDebugTargetNested::HandleInteruptWithStop(stepper);
  // The stop has to reach the inner runner as well, since that is the one the stepper drives
  // through a target's actions.
  FTargetRunner->HandleInteruptWithStop(stepper);
}

ITargetCollectionPtr TTargetDependencyRunner::Targets() const {
  const IQLProjectPtr project = FTargetRunner->GetProject();
  // Null without a project. StepTarget then finds no target and fails its assertion.
  return project ? project->GetActionLists() : nullptr;
}

void TTargetDependencyRunner::Send(const String& text, TStatusTag status) {
  // Messages are sent in the name of the parent action. Without one, or once it is gone, the text
  // is dropped silently.
  if (const IQLActionPtr parent = FParentAction.lock()) FTargetRunner->SendMessage(parent, text, status);
}

// ---- commands -----------------------------------------------------------------------------

void TTargetDependencyRunner::ProcessInitialStepMode(const IStepperPtr& stepper, TSteppingMode mode,
                                                     const IQLActionPtr& firstAction) {
  const IQLActionPtr root = FTarget ? FTarget->GetRootAction() : nullptr;
  // A root without child actions offers no action to start from, yet the dependencies still have
  // to run. In this case the command is issued directly with no start action, and the inherited
  // handling is passed by.
  const bool onlyDependencies = !firstAction && root && !root->GetHasChildActions() && FTarget->GetDependencies() &&
                                FTarget->GetDependencies()->GetCount() > 0;
  if (!onlyDependencies) return TDebugTargetNested::ProcessInitialStepMode(stepper, mode, firstAction);
  switch (mode) {
    case TSteppingMode::None: HandleCommandRunFrom(stepper, nullptr); break;
    case TSteppingMode::SteppingInto: HandleCommandStepIntoFrom(stepper, nullptr); break;
    case TSteppingMode::SteppingOver: HandleCommandStepOverFrom(stepper, nullptr); break;
  }
}

void TTargetDependencyRunner::Command(TStepMode mode, const IQLActionPtr& startAction, const char16_t* misuse) {
  const ISteppingTargetStatePtr state = GetStepState();
  // From stopped, the list of dependencies is built anew. From paused, FNextDependency and the
  // position are kept, so the run goes on from there. In any other state the call raises with the
  // text in misuse.
  if (state->GetIsStopped())
    InitFromStopped();
  else if (!state->GetIsPaused())
    throw EActionListRunnerException(misuse);
  DoTargetRun(mode, startAction);
}

void TTargetDependencyRunner::HandleCommandRun(const IStepperPtr&) {
  Command(TStepMode::Run, nullptr, u"TTargetDependencyRunner.Run Called when not stopped or paused!");
}
void TTargetDependencyRunner::HandleCommandRunFrom(const IStepperPtr&, const IQLActionPtr& action) {
  Command(TStepMode::RunFrom, action, u"TTargetDependencyRunner.Run Called when not stopped or paused!");
}
void TTargetDependencyRunner::HandleCommandStepInto(const IStepperPtr&) {
  Command(TStepMode::StepInto, nullptr, u"TTargetDependencyRunner.StepInto Called when not stopped or paused!");
}
void TTargetDependencyRunner::HandleCommandStepOver(const IStepperPtr&) {
  Command(TStepMode::StepOver, nullptr, u"TTargetDependencyRunner.StepOver Called when not stopped or paused!");
}
void TTargetDependencyRunner::HandleCommandStepIntoFrom(const IStepperPtr&, const IQLActionPtr& action) {
  Command(TStepMode::StepIntoFrom, action, u"TTargetDependencyRunner.StepFrom Called when not stopped or paused!");
}
void TTargetDependencyRunner::HandleCommandStepOverFrom(const IStepperPtr&, const IQLActionPtr& action) {
  Command(TStepMode::StepOverFrom, action, u"TTargetDependencyRunner.StepFrom Called when not stopped or paused!");
}

void TTargetDependencyRunner::InitFromStopped() {
  // Cleared before anything can fail, so each early return below leaves FNextDependency null and
  // DoTargetRun finds no dependency to step.
  FDependenciesToRun.clear();
  FDependenciesToRunEnumerator = 0;
  FNextDependency = nullptr;
  if (!FTarget) return;
  const ITargetCollectionPtr targets = Targets();
  ITargetDependencyTree tree;
  try {
    // Only a circular reference is handled here. EDependencyNotFound passes on to whoever gave the
    // command.
    tree = TTargetDependencyResolver::ResolveDependenciesFor(FTarget, targets);
  } catch (const EDependencyCircularReference&) {
    // Targets that need each other have no order to run in: neither they nor the target run.
    FTargetRunner->FailBeforeStart(Format(u"Circular reference found in Target [%s]", FTarget->GetListName()));
    return;
  }
  // The root is left out because DoTargetRun steps the target itself, with its own mode, start
  // action and values. Two dependency objects naming one target both stay in the list; the call
  // chain lets the second be skipped.
  FDependenciesToRun = tree->Flattern(TFlatternOptions{TFlatternOption::Unique, TFlatternOption::ExcludeRoot});
  // A target made only now (a script chose it, or the host's check could not see it) is held to
  // what its load would have said: a type or value the project does not take never runs.
  std::vector<ITargetPtr> toRun{FTarget};
  // The list still holds the disabled dependencies, so their targets are checked too.
  for (const ITargetDependencyPtr& dependency : FDependenciesToRun)
    if (const ITargetPtr target = targets ? targets->GetListByTargetID(dependency->GetTargetID()) : nullptr)
      toRun.push_back(target);
  bool refused = false;
  for (const ITargetPtr& target : toRun) {
    // The result is not used. The call stands before RefusingLoadWarnings so that any loading it
    // sets off is done when the warnings are read.
    target->GetRootAction();
    const std::vector<TLoadWarning> refusing = target->RefusingLoadWarnings();
    for (const TLoadWarning& warning : refusing) FTargetRunner->FailBeforeStart(warning.Worded());
    if (!refusing.empty())
      FTargetRunner->FailBeforeStart(u"Target [" + target->GetListName() +
                                     u"] not run: it holds what the project does not take");
    // The loop goes on after a refusal, so that one run reports the problems of all the targets.
    refused = refused || !refusing.empty();
  }
  // No dependency has been chosen yet, so none is stepped. Whether the target itself starts is
  // then decided by GetRunResult in DoTargetRun.
  if (refused) return;
  if (!FDependenciesToRun.empty()) {
    Send(Format(u"Running Dependencies For [%s]", FTarget->GetListName()), TStatusTag::Information);
    int number = 0;
    for (const ITargetDependencyPtr& dependency : FDependenciesToRun) {
      // Numbers follow the full list, disabled dependencies included, so a numbered line does not
      // promise that the target will run.
      ++number;
      if (const ITargetPtr target = targets ? targets->GetListByTargetID(dependency->GetTargetID()) : nullptr)
        Send(Format(u"%d. %s", number, target->GetListName()), TStatusTag::Information);
    }
  }
  AdvanceToNextEnabled();
}

void TTargetDependencyRunner::AdvanceToNextEnabled() {
  FNextDependency = nullptr;
  while (FDependenciesToRunEnumerator < FDependenciesToRun.size()) {
    // The position moves past the candidate at once, so the next call starts behind it. With the
    // flags off, on, on, the first call picks entry 1 and leaves the position at 2. Only the entry
    // itself is passed over: what a disabled dependency needs stands earlier in the list under its
    // own flag.
    const ITargetDependencyPtr& candidate = FDependenciesToRun[FDependenciesToRunEnumerator++];
    if (candidate->GetEnabled()) {
      FNextDependency = candidate;
      return;
    }
  }
}

void TTargetDependencyRunner::DoTargetRun(TStepMode mode, const IQLActionPtr& startAction) {
  while (FNextDependency) {
    if (!StepTargetDependency(mode, FNextDependency)) {
      // Cleared so that a later command does not take up the failed dependency again.
      FNextDependency = nullptr;
      return;  // the remaining dependencies and the target do not run
    }
    if (!GetStepState()->GetIsRunning()) AdvanceToNextEnabled();
  }
  // Reached when no dependency is left. A run that has already failed, for example in
  // InitFromStopped, is held back by GetRunResult. Only this step gets the caller's mode and start
  // action.
  if (GetRunResult() && FTarget) StepTarget(mode, startAction, GetParamValues(), FTarget->GetTargetID());
}

bool TTargetDependencyRunner::StepTargetDependency(TStepMode mode, const ITargetDependencyPtr& dependency) {
  // A start action belongs to the target itself, so dependencies get the mode without its From
  // part: StepOverFrom becomes StepOver, and RunFrom becomes Run.
  TStepMode ownMode = TStepMode::Run;
  if (mode == TStepMode::StepIntoFrom || mode == TStepMode::StepInto) ownMode = TStepMode::StepInto;
  if (mode == TStepMode::StepOverFrom || mode == TStepMode::StepOver) ownMode = TStepMode::StepOver;
  const bool reset = dependency->GetResetDependencyChain();
  // Must come before HasRun. Against the empty record this dependency runs even if it ran before,
  // and so may the targets called below it.
  if (reset) FDependencyCallChain->Reset();
  // Brings the outer record back on each way out, exceptions included. What was marked in between
  // goes with the temporary record, so this run does not count in the outer chain. Chain is null
  // without a reset, so that a record put aside by an outer level is not taken off the stack by
  // mistake.
  struct TRestore {
    ITargetDependencyChain* Chain;
    ~TRestore() {
      if (Chain) Chain->Restore();
    }
  } restore{reset ? FDependencyCallChain.get() : nullptr};

  const String targetID = dependency->GetTargetID();
  if (FDependencyCallChain->HasRun(targetID)) {
    const ITargetCollectionPtr targets = Targets();
    const ITargetPtr target = targets ? targets->GetListByTargetID(targetID) : nullptr;
    Send(Format(u"Skipping Target [%s]. It has already run in this call chain.",
                target ? target->GetListName() : targetID),
         TStatusTag::Warning);
    // A skipped dependency counts as a success, so the ones after it and the target still run.
    return true;
  }
  // Marked before it runs, so a request for the same target from within its own run finds it
  // recorded. A dependency that fails stays marked as well.
  FDependencyCallChain->MarkAsRun(targetID);
  return StepTarget(ownMode, nullptr, dependency->GetParams(), targetID);
}

bool TTargetDependencyRunner::StepTarget(TStepMode mode, const IQLActionPtr& startAction,
                                         const ITargetParamValueListPtr& paramValues, const String& targetID) {
  QL_ASSERT(FTargetRunner);
  const IQLProjectPtr project = FTargetRunner->GetProject();
  const ITargetCollectionPtr targets = Targets();
  ITargetPtr target = targets ? targets->GetListByTargetID(targetID) : nullptr;
  QL_ASSERT(target);

  // Taken before target may be replaced by a clone, so that counting up and down uses the same
  // name.
  const String name = target->GetListName();
  IQLActionPtr start = startAction;
  // The increment must stay on the left of the test. It has to happen for asynchronous runs too,
  // because the decrement below is made in every case.
  if (FRunningList->IncrementCallCount(name) || FTargetRunner->GetIsAsync()) {
    // A target already running in this chain (or run beside others) runs as a copy of its own.
    const std::shared_ptr<TProjectProxy> proxy = TProjectProxy::CreateProxy(project);
    target = target->Clone(std::dynamic_pointer_cast<ISerializable>(proxy), FParentActionNs.lock());
    // The clone has action objects of its own, so the start action is found again through its
    // original id.
    if (startAction) start = target->FindActionByOriginalID(startAction->GetOriginalActionID());
  }
  // Counts down on each way out from here, including a parameter error. Otherwise later calls
  // would take the target for still running and clone it.
  struct TUncount {
    ITargetsRunning& Running;
    String Name;
    ~TUncount() { Running.DecrementCallCount(Name); }
  } uncount{*FRunningList, name};

  if (const IQLActionPtr root = target->GetRootAction()) root->ResetChildrenAtRuntime(false);
  target->SetParentID(FParentActionID);
  target->SetParentInstanceID(FParentInstanceID);
  if (FTargetRunner->GetIsAsync()) target->IncRunInstance();
  // Set before the next action is chosen, since that action belongs to this target.
  FTargetRunner->SetTarget(target);

  switch (mode) {
    case TStepMode::Run: FTargetRunner->TrySetNextActionToFirstAction(); break;
    case TStepMode::RunFrom:
    case TStepMode::StepIntoFrom:
    case TStepMode::StepOverFrom:
      // Without a start action, as when a target has only dependencies, no next action is set
      // here. StepInto and StepOver set none either.
      if (start) FTargetRunner->SetNextAction(target->FindActionByOriginalID(start->GetOriginalActionID()));
      break;
    default: break;
  }

  try {
    FillParameters(target, paramValues);
  } catch (const ETargetParameterException&) {
    throw;
  } catch (const Exception& e) {
    throw ETargetParameterException(e.Message());
  }

  const bool stepInto = mode == TStepMode::StepIntoFrom || mode == TStepMode::StepInto;
  // Parameters are filled by now, so the first action already sees them. Only the two into modes
  // pass SteppingInto; StepOver gives None, just as Run does.
  FStepper->ProcessCommands(FTargetRunner, stepInto ? TSteppingMode::SteppingInto : TSteppingMode::None, start);

  const ISteppingTargetStatePtr state = FTargetRunner->GetStepState();
  // Out variables are copied only after a successful run, so a failed target leaves the caller's
  // variables as they were. For a dependency, false also keeps the rest from running.
  if (state->GetBuildStopped() || !FTargetRunner->GetRunResult()) return false;
  try {
    return UpdateOutVariables(target, paramValues);
  } catch (const ETargetParameterException&) {
    throw;
  } catch (const Exception& e) {
    throw ETargetParameterException(e.Message());
  }
}

// ---- parameters ---------------------------------------------------------------------------

void TTargetDependencyRunner::FillParameters(const ITargetPtr& target, const ITargetParamValueListPtr& paramValues) {
  const ITargetParametersCollectionPtr parameters = target->GetParameters();
  if (!parameters) return;
  const IQLProjectPtr project = FTargetRunner->GetProject();
  const TVariableExpanderFunc expander =
      TExpressionExpander::ExpanderFor(std::dynamic_pointer_cast<ISerializable>(project));
  // A parameter declared without a default resets to its type's empty value; the declaration is
  // given back as the project stores it, so that a later save does not keep the run's default.
  std::vector<ITargetParameterPtr> undeclared;
  for (const ITargetParameterPtr& parameter : parameters->ToList())
    if (parameter->GetDefaultValue().empty() && !EmptyValueFor(parameter->GetParamType()).empty()) {
      parameter->SetDefaultValue(EmptyValueFor(parameter->GetParamType()));
      undeclared.push_back(parameter);
    }
  // Empties the defaults again on each way out, also when a value below is rejected. It refers to
  // the vector declared before it, which therefore outlives it.
  struct TGiveBack {
    std::vector<ITargetParameterPtr>& Parameters;
    ~TGiveBack() {
      for (const ITargetParameterPtr& parameter : Parameters) parameter->SetDefaultValue(String());
    }
  } giveBack{undeclared};
  try {
    // Runs before the passed values are set, so a parameter that gets no value starts from its
    // default and not from what the last run left.
    parameters->ResetVariables(expander, std::make_shared<TVariableAntiRecursion>(), true, TVariableScopes(), true);
  } catch (const Exception& e) {
    Send(Format(u"Error : Resetting Parameters : [%s]", e.Message()), TStatusTag::Error);
    throw ETargetParameterException(e.Message());
  }
  if (!paramValues) return;

  // Values are expanded in this namespace, so variables named in them are looked up there.
  // UpdateOutVariables writes its results through the same one.
  const IVariableNameSpacePtr callerNameSpace = FTargetRunner->GetVariableNamespace();
  const IMessageChannelPtr variableChannel =
      FApplicationInstance ? FApplicationInstance->GetVariableMessageChannel() : nullptr;
  for (const ITargetParameterPtr& parameter : parameters->ToList()) {
    const int index = paramValues->IndexOfName(parameter->GetName());
    // The loop follows the declared parameters. One without a passed value keeps its default, and
    // a passed value with an unknown name is ignored.
    if (index < 0) continue;
    try {
      String text = Trim(paramValues->GetParameterValueItem(index)->GetValue());
      // Blank text for an integer becomes "0" and overrides the default, while blank text for a
      // string parameter leaves the default in place.
      if (text.empty()) text = EmptyValueFor(parameter->GetParamType());
      if (text.empty()) continue;
      text = TExpressionExpander::ExpandExpression(std::dynamic_pointer_cast<ISerializable>(project), callerNameSpace,
                                                   text, true);
      // Done after expansion, so that tokens brought in by a variable's value are replaced as
      // well.
      text = StringReplace(text, CRLFToken, u"\r\n", TReplaceFlags{rfReplaceAll});
      // An expression that expands to nothing keeps the value from the reset, whatever the type;
      // the empty value is not applied a second time.
      if (text.empty()) continue;
      parameter->SetAsVariant(Convert(parameter->GetParamType(), text));
      String shown;
      // For a password the text stays empty, so the change message carries no value and the line
      // below shows only asterisks.
      if (!parameter->GetIsPassword()) shown = ShowValue(parameter->GetAsVariant());
      if (variableChannel)
        variableChannel->GetQueue().Send(TCoreVariableChangeMessage(
            parameter->GetName(), Variant(shown), parameter->GetVariableScope(), false, variableChannel->GetOwnerID()));
      Send(Format(u"Parameter: [%s] = [%s]", parameter->GetName(), parameter->GetIsPassword() ? u"****" : shown),
           TStatusTag::Information);
    } catch (const Exception& e) {
      Send(Format(u"Error : Setting Parameter [%s] - [%s]", parameter->GetName(), e.Message()), TStatusTag::Error);
      // The first bad value ends the filling and the target does not start. Parameters set before
      // it keep their new values.
      throw ETargetParameterException(e.Message());
    }
  }
}

bool TTargetDependencyRunner::UpdateOutVariables(const ITargetPtr& target,
                                                 const ITargetParamValueListPtr& paramValues) {
  if (!paramValues) return true;
  bool result = true;
  const IVariableNameSpacePtr callerNameSpace = FTargetRunner->GetVariableNamespace();
  for (const ITargetParamValuePtr& value : paramValues->ToList()) {
    const String outName = value->GetOutVariableName();
    // A value without an out name is only passed in and has nothing to hand back.
    if (outName.empty()) continue;
    String reason;
    if (!callerNameSpace) {
      reason = u"Failed to retrieve the Target runners namespace.";
    } else {
      // The parameter is read from the target that ran, which may be the clone made by StepTarget.
      // The variable to set is looked up on the caller's side under its own name.
      const ITargetParameterPtr parameter = target->GetParameters()->GetParamByName(value->GetVariableName());
      const IVariablePtr variable = callerNameSpace->ResolveVariable(outName);  // also the namespaces above
      if (!parameter) {
        reason = Format(u"[%s] does not exist in [%s] namespace.", value->GetVariableName(), target->GetListName());
      } else if (!variable) {
        reason = Format(u"[%s] does not exist in [%s] namespace.", outName, callerNameSpace->GetName());
      } else {
        // The value is copied as a variant, not as text; ShowValue serves the message only.
        variable->SetAsVariant(parameter->GetAsVariant());
        Send(Format(u"Out variable [%s] was set to [%s].", outName, ShowValue(parameter->GetAsVariant())),
             TStatusTag::Success);
        continue;
      }
    }
    Send(Format(u"Unable to set out variable [%s]. %s", outName, reason), TStatusTag::Error);
    // The loop carries on, so each variable that cannot be set gets its own message and the others
    // are still set. One failure is enough to make the result false.
    result = false;
  }
  return result;
}

}  // namespace ql
