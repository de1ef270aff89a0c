// The run-target action.
#include "core/builtinactions/RunTargetAction.h"

#include "core/actions/Service.h"
#include "core/engine/Stepping.Target.DependencyRunner.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/variables/TargetParamValues.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Resolves a stored target ID to a target of the project and runs that target, nested, through the
// stepper of the current run. Parameter values live in FParamValues, which is filled from older
// name=value lines, from a loaded child object or by callers, and which Execute hands to the
// dependency runner. While a call is in progress FRunner points at that runner, so that
// StopSignalled and GetCanTerminate can reach it under FRunnerLock; outside a call it is null. The
// search, replace and rename methods work on the same value list, and RegisterActions makes the
// action known to the registries.
QL_DEFINE_CLASS(TRunActionListAction, TQLAction) {
  using T = TRunActionListAction;
  b.SerializeAs(u"action.target.execute").SerializeAsAlias(u"action.actionlist.run");
  b.String(u"ActionListID", &T::GetActionListID, &T::SetActionListID);
  // Only a getter is bound, and it returns a reference to FParams, so lines filled in through it
  // bypass SetParams. Loaded converts them afterwards.
  b.Strings(u"Parameters", &T::GetParams).Stored(false);
  // This default and the next repeat the field initialisers in the class; change them together.
  b.Bool(u"FailIfActionListEmpty", &T::FFailIfActionListEmpty).Default(false);
  b.Bool(u"ResetDependencyChain", &T::FResetDependencyChain).Default(false);
}

const TQLActionTypeInfo& TRunActionListAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Run Target", u"Call", false};
  return info;
}

TRunActionListAction::TRunActionListAction() : FParamValues(CreateTargetParamValueList()) {}

void TRunActionListAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  alias.Add(u"ActionListID=Target");
  alias.Add(u"Parameters=Target Parameters");
}

void TRunActionListAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(u"ActionListID=The name of the Target to run");
  desc.Add(u"Parameters=Sets the Target parameters to specific values");
}

// An action without a project of its own falls back to the one of its run. An ID that resolves to
// nothing leaves the name empty instead of failing.
String TRunActionListAction::GetFormattedDescription() const {
  IQLProjectPtr project = GetProject();
  if (!project && GetActionContext()) project = GetActionContext()->GetProject();
  String name;
  if (project && project->GetActionLists())
    if (ITargetPtr target = project->GetActionLists()->GetListByTargetID(FActionListID)) name = target->GetListName();
  return GetActionName() + u" [ " + name + u" ]";
}

// Stores the ID, not the name. A missing project is treated like an unknown name, and since the
// throw comes before the assignment, the earlier ID survives a failure.
void TRunActionListAction::SetActionListByName(const String& name) {
  IQLProjectPtr project = GetProject();
  ITargetPtr target = project && project->GetActionLists() ? project->GetActionLists()->GetListByName(name) : nullptr;
  if (!target) {
    const String text = u"Unable to find Target: " + name;
    LogError(text);
    throw Exception(text);
  }
  SetActionListID(target->GetTargetID());
  LogInfo(u"Set Target to: " + name);
}

// Values(name) finds the first line with that name, so a repeated name still adds one entry per
// line, but with the first value: X=5, X=7 becomes X=5, X=5.
void TRunActionListAction::ConvertParams(const TStringList& lines) {
  FParamValues->Clear();
  for (int i = 0; i < lines.Count(); ++i) {
    const String name = lines.Names(i);
    FParamValues->AddParamValue(name, lines.Values(name));
  }
}

void TRunActionListAction::SetParams(const TStringList& lines) {
  FParams.Assign(lines);
  ConvertParams(FParams);
}

void TRunActionListAction::Loaded() {
  TQLAction::Loaded();
  // ConvertParams clears the list first, so without the count check an action with no older lines
  // would lose the values that AddChildObject gave it.
  if (FParams.Count() > 0) ConvertParams(FParams);
}

void TRunActionListAction::SetErrorsInfo(int errorCount, const String& errors) {
  FErrorCount = errorCount;
  FErrorsInfo = errors;
}

bool TRunActionListAction::GetCanTerminate() const {
  std::lock_guard<std::mutex> lock(FRunnerLock);
  if (!FRunner) return false;
  ITargetRunnerStateSetterPtr state = FRunner->GetTargetRunner()->GetRunnerState();
  return state && state->GetCurrentActionCanTerminate();
}

// The flag is set before the lock is taken. Either Execute sees the flag after creating its runner
// and skips the run, or it had already passed that check and the runner is found here.
void TRunActionListAction::StopSignalled() {
  TQLAction::StopSignalled();
  FStopRequested = true;
  std::lock_guard<std::mutex> lock(FRunnerLock);
  if (FRunner) FRunner->GetTargetRunner()->StopSignalled();
}

std::unique_ptr<TStringList> TRunActionListAction::GetDefinedVariables() {
  auto names = std::make_unique<TStringList>();
  for (const ITargetParamValuePtr& value : FParamValues->ToList()) names->Add(value->GetVariableName());
  return names;
}

// Only out variables are names in the caller's scope; the parameter names belong to the called
// target and stay. Case is ignored.
void TRunActionListAction::RenameVariableReference(const String& oldName, const String& newName) {
  for (const ITargetParamValuePtr& value : FParamValues->ToList())
    if (SameText(value->GetOutVariableName(), oldName)) value->SetOutVariableName(newName);
}

void TRunActionListAction::DoInternalSearch(const TSearchTestStringFunc& test,
                                            const TSearchRegisterResultProc& report) {
  for (const ITargetParamValuePtr& value : FParamValues->ToList())
    if (test(value->GetValue())) report(u"Parameter.Value", value->GetValue());
}

// Accepts just the property name that DoInternalSearch reports, split at its first dot. A value is
// replaced only when the whole of it equals oldText: with oldText "one", the value "one two" is
// left alone.
void TRunActionListAction::DoInternalReplace(const String& propName, const String& oldText, const String& newText,
                                             bool ignoreCase) {
  const size_t dot = propName.find(u'.');
  if (dot == String::npos || !SameText(propName.substr(0, dot), u"Parameter") ||
      !SameText(propName.substr(dot + 1), u"Value"))
    return;
  for (const ITargetParamValuePtr& value : FParamValues->ToList()) {
    const String text = value->GetValue();
    if (ignoreCase ? SameText(text, oldText) : text == oldText) value->SetValue(newText);
  }
}

void TRunActionListAction::GetChildren(const TSerializeChildProc& proc) {
  TQLAction::GetChildren(proc);
  if (FParamValues->GetCount() > 0) proc(std::dynamic_pointer_cast<ISerializable>(FParamValues));
}

void TRunActionListAction::AddChildObject(const ISerializablePtr& child) {
  if (auto values = std::dynamic_pointer_cast<ITargetParamValueList>(child))
    FParamValues = values;
  else
    TQLAction::AddChildObject(child);
}

// A target that can't be run is logged and gives false, while a missing project, context or
// running list throws.
bool TRunActionListAction::Execute() {
  FStopRequested = false;
  bool result = false;
  if (FActionListID.empty()) {
    LogError(u"No Target selected");
    return false;
  }
  IQLProjectPtr project = GetProject();
  IQLActionContextPtr context = GetActionContext();
  if (!project || !context || !context->GetProject())
    throw Exception(u"The run-target action runs only inside a project and a run");
  ITargetPtr target = project->GetActionLists()->GetListByTargetID(FActionListID);
  if (!target) {
    LogError(u"Target : " + FActionListID + u" not found in project!");
    return false;
  }
  // Returning here, before a runner exists, means the dependencies of an empty target don't run
  // either.
  if (!target->GetRootAction() || !target->GetRootAction()->GetFirstExcutableChildAction()) {
    if (FFailIfActionListEmpty) {
      LogError(u"Target Has No Actions");
      return false;
    }
    LogInfo(u"Target Has No Actions");
    return true;
  }

  const bool isAsync = context->GetIsAsync();
  IStepperPtr stepper = context->GetStepper();
  std::shared_ptr<ITargetsRunning> runningList = context->GetRunningList();
  if (!runningList) throw Exception(u"The run-target action needs the running list of its run");
  // With no chain passed on, the called target doesn't share the caller's record of dependencies.
  // Async runs drop it whatever the property says.
  ITargetDependencyChainPtr chain = FResetDependencyChain || isAsync ? nullptr : context->GetDependencyChain();

  std::shared_ptr<TTargetDependencyRunner> runner;
  {
    std::lock_guard<std::mutex> lock(FRunnerLock);
    FRunner = TTargetDependencyRunner::Create(context->GetApplicationInstance(), stepper, runningList,
                                              GetVariableNameSpace(), chain, AsAction());
    // The local pointer lets the run proceed without the lock, which a stop from another thread
    // needs. It also keeps this level's runner if the called target leads back to this same
    // action, whose nested Execute replaces and then clears FRunner.
    runner = FRunner;
    runner->SetProject(context->GetProject());
    runner->SetIsAsync(isAsync);
    runner->SetEnableBreakPoints(context->GetEnableBreakPoints() && !isAsync);
    runner->SetTarget(target);
    // One deeper than the caller, which is what lets endless recursion reach the call stack limit.
    runner->SetCallDepth(context->GetCallDepth() + 1);
    runner->SetParamValues(FParamValues);
    runner->SetSyncMethod([this](const std::function<void()>& method) { Synchronize(method); });
  }

  // A stop that arrived during the setup leaves result false, so the action fails without starting
  // the target.
  if (!FStopRequested) {
    LogInfo(u"Running Target : " + target->GetListName());
    try {
      stepper->ProcessCommands(runner->GetDebugTarget(), stepper->GetStepMode(), nullptr);
    } catch (...) {
      // Clear the runner on this path too, or later stop requests would go to a run that has
      // ended.
      std::lock_guard<std::mutex> lock(FRunnerLock);
      FRunner.reset();
      throw;
    }
    ISteppingTargetStatePtr state = runner->GetStepState();
    // No pause follows the call: what the called target posted is already queued ahead of what
    // the caller posts next, and a fixed wait per call level made deep call chains crawl.
    result = state && state->GetBuildStopped() ? true : runner->GetRunResult();
  }

  std::lock_guard<std::mutex> lock(FRunnerLock);
  FRunner.reset();
  return result;
}

namespace RunActionListAction {

void RegisterActions() {
  static std::once_flag once;
  // If a registration throws, call_once stays unset and the next call tries again.
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Flow Control", ActionClassOf<TRunActionListAction>(), u"RUNACTIONLIST");
    ActionService()->RegisterPropertyEditor(u"string", u"TRunActionListAction", u"ActionListID",
                                            u"TActionListPropertyEditor");
    CoreScriptingService()->RegisterMethod(TRunActionListAction::StaticClassInfo(), u"SetActionListByName", String());
  });
}

}  // namespace RunActionListAction

}  // namespace ql
