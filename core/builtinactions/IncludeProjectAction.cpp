// The include-project action.
#include "core/builtinactions/IncludeProjectAction.h"

#include <chrono>
#include <functional>
#include <thread>

#include "base/Format.h"
#include "core/actions/Service.h"
#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/engine/Stepping.Target.DependencyRunner.h"
#include "core/messaging/Internal.h"
#include "core/foundation/Path.h"
#include "core/foundation/Strings.h"
#include "core/variables/TargetParamValues.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

constexpr const Char* kRecursionText =
    u"Recursion detected, a project cannot include itself. Use Run Target to run a different target.";
// Shown in the log in place of a value that goes into a password variable.
constexpr const Char* kMaskText = u"****";

// The program's own exceptions already carry their text as a String, which is taken as it is.
// Other exceptions offer bytes from what(), read here as UTF-8.
String MessageOf(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

// A value that cannot be turned into text gives a placeholder, so that writing a log line does not
// fail because of it.
String ShowValue(const Variant& value) {
  try {
    return value.AsString();
  } catch (const Exception&) {
    return u"_UnableToConvert_";
  }
}

// A null namespace, an undefined variable and a value that is not a number give 0 alike. The
// placeholder of ShowValue is no number either, so an unconvertible value also ends as 0.
int IntegerOf(const IVariableNameSpacePtr& nameSpace, const Char* name) {
  if (!nameSpace || !nameSpace->IsVariableDefined(name)) return 0;
  return StrToIntDef(ShowValue(nameSpace->GetVariableValue(name)), 0);
}

void SetInteger(const IVariableNameSpacePtr& nameSpace, const Char* name, int value) {
  if (nameSpace) nameSpace->SetVariableValue(name, Variant(value));
}

// Two spellings of one file (relative, with "." or "..", either separator) compare equal.
String NormalisedPath(const String& fileName) {
  // An empty name stays empty instead of being expanded to some folder, which lets the caller
  // recognise a project without a file.
  return fileName.empty() ? String() : TPathUtils::ExpandRelativePath(fileName, u"", false);
}

// The host and every project that included it, up to the top: including any of them again would
// never end.
bool IsOnIncludeChain(const IQLApplicationInstancePtr& host, const String& fileName) {
  const String wanted = NormalisedPath(fileName);
  // Example: A includes B, and B tries to include A. The host is B, which does not match, but its
  // parent A does, so the include is refused. An instance without a file name is passed over, or
  // two empty paths would count as the same file.
  for (IQLApplicationInstancePtr instance = host; instance; instance = instance->GetParent()) {
    const String own = NormalisedPath(instance->GetProjectFileName());
    if (!own.empty() && own == wanted) return true;
  }
  return false;
}

// Visits the action before its children, to any depth. A null action is accepted, so callers may
// pass the root of a target without checking it.
void ForEachAction(const IQLActionPtr& action, const std::function<void(const IQLActionPtr&)>& visit) {
  if (!action) return;
  visit(action);
  for (int i = 0; i < action->GetChildActionCount(); ++i) ForEachAction(action->GetChildAction(i), visit);
}

// Gives an empty list for a null project or one without target lists, so callers can loop without
// a check. The list holds its own pointers to the targets, and lookups that give null are left
// out.
std::vector<ITargetPtr> TargetsOf(const IQLProjectPtr& project) {
  std::vector<ITargetPtr> targets;
  const ITargetCollectionPtr lists = project ? project->GetActionLists() : nullptr;
  if (!lists) return targets;
  for (int i = 0; i < lists->GetCount(); ++i)
    if (ITargetPtr target = lists->GetListByIndex(i)) targets.push_back(std::move(target));
  return targets;
}

// The target references of a project (dependencies, run-target and export-log actions) follow a
// renumbering of its targets; a reference the map does not hold becomes empty.
void MapTargetReferences(const IQLProjectPtr& project, const TStringList& map) {
  for (const ITargetPtr& target : TargetsOf(project))
    if (const ITargetDependenciesPtr dependencies = target->GetDependencies())
      for (const ITargetDependencyPtr& dependency : dependencies->GetItems()) {
        // The map has the form old=new for the direction wanted. A dependency whose id is not in
        // it keeps the id it has.
        const int at = map.IndexOfName(dependency->GetTargetID());
        if (at >= 0) dependency->SetTargetID(map.ValueFromIndex(at));
      }
  for (const ITargetPtr& target : TargetsOf(project))
    ForEachAction(target->GetRootAction(), [&map](const IQLActionPtr& action) {
      // Run-target actions hold a target id, and export-log actions are touched only when they
      // export a single action list, which is the case in which this map concerns them.
      if (auto call = std::dynamic_pointer_cast<TRunActionListAction>(action))
        call->SetActionListID(map.Values(call->GetActionListID()));
      else if (auto exportLog = std::dynamic_pointer_cast<TCustomExportLogAction>(action);
               exportLog && exportLog->FExportFragment == expActionList)
        exportLog->FActionListID = map.Values(exportLog->FActionListID);
    });
}

}  // namespace

// What one run of the action holds from loading the project to releasing it.
struct TCustomIncludeProjectAction::TRun {
  IQLActionContextPtr Context;
  IQLApplicationInstancePtr Host;
  IStepperPtr Stepper;
  String FileName;
  // Chooses how the project is opened and whether breakpoints are active in it.
  bool SteppingInto = false;
  // Set once the stepper has opened the project. FinishRun uses it to hand the instance back to
  // the stepper instead of closing it.
  bool StepperOpened = false;
  IQLApplicationInstancePtr Included;
  IQLProjectPtr Project;
  // The variables of the included project, not those of the action; the two are kept apart unless
  // the host shares its own.
  IVariableNameSpacePtr NameSpace;
  TStringList IdMap;  // new target id = old target id
  // Values for parameters of the chosen target. The runner receives them in StartRunner, while
  // VariablesToSet goes into the project's namespace before that.
  ITargetParamValueListPtr TargetValues;
  IProjectParameterCollectionPtr VariablesToSet;
  // Variables of the included project whose place was taken by host proxies. They are put back
  // after the run.
  std::vector<IVariablePtr> Displaced;
  // A second reference to FRunner, for the thread that runs the action. FRunner itself is what the
  // interrupt methods read, under FRunnerLock.
  std::shared_ptr<TTargetDependencyRunner> Runner;
};

QL_DEFINE_CLASS(TCustomIncludeProjectAction, TQLAction) {
  using T = TCustomIncludeProjectAction;
  b.String(u"ProjectFile", &T::GetProjectFile, &T::SetProjectFile);
  b.Bool(u"ShareHostVariableNameSpace", &T::GetShareHostVariableNameSpace, &T::SetShareHostVariableNameSpace);
  // Not written when saving, because GetChildren already hands out the parameters as child
  // objects. The name remains readable, and Loaded turns such lines into parameters.
  b.Strings(u"Parameters", &T::GetParameters).Stored(false);
  b.String(u"RunActionList", &T::GetRunActionList, &T::SetRunActionList);
  b.Bool(u"FailIfUndefinedVars", &T::GetFailIfUndefinedVars, &T::SetFailIfUndefinedVars);
  b.Bool(u"LogParameters", &T::GetLogParameters, &T::SetLogParameters);
}

QL_DEFINE_CLASS(TIncludeProjectAction, TCustomIncludeProjectAction) { b.SerializeAs(u"action.project.include"); }

const TQLActionTypeInfo& TIncludeProjectAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Include Project", u"Run Call Quillon", false};
  return info;
}

TCustomIncludeProjectAction::TCustomIncludeProjectAction() : FParams(std::make_shared<TProjectParameterCollection>()) {}

// The text alternates label and pattern, separated by bars, and one pattern may hold several masks
// separated by semicolons. A new extension belongs in the combined entry as well as in its own.
String TQLFileNameEdit::GetFilter() {
  return u"Quillon Projects (*.qlp8, *.qlx8, *.qlz8)|*.qlp8;*.qlx8;*.qlz8|Uncompressed DSL Quillon Projects "
         u"(*.qlp8)|*.qlp8|Uncompressed XML Quillon Projects (*.qlx8)|*.qlx8|Compressed Quillon Projects "
         u"(*.qlz8)|*.qlz8";
}

// ---- designer texts and description

void TCustomIncludeProjectAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line :
       {u"[Include Project]", u"ProjectFile=Project File", u"ShareHostVariableNameSpace=Share Host Variable NameSpace",
        u"Parameters=Set Variables", u"RunActionList=Run Target", u"FailIfUndefinedVars=Fail if Undefined Variables"})
    alias.Add(line);
}

void TCustomIncludeProjectAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line : {
           u"ProjectFile=The Quillon Project File to include",
           u"ShareHostVariableNameSpace=Specifies that the host project and the Included project will share one "
           u"variable namespace",
           u"Parameters=If the variables namespace is not shared, it is possible to define individual variables to "
           u"set in the included project. Specify the name of any variables in the included project, and the values "
           u"to set them to.",
           u"RunActionList=Only run the selected Target of the specified project",
           u"FailIfUndefinedVars=The action will fail if any variables to be set do not exist in the included "
           u"project. Otherwise, a warning will be shown but the project will execute.",
       })
    desc.Add(line);
}

String TCustomIncludeProjectAction::GetFormattedDescription() const {
  if (FRunActionList.empty()) return GetActionName() + Format(u" - [ %s ]", FProjectFile);
  return GetActionName() + Format(u" - [ %s : %s ]", FProjectFile, FRunActionList);
}

String TCustomIncludeProjectAction::GetProjectFileName() const {
  return const_cast<TCustomIncludeProjectAction*>(this)->ExpandExpression(FProjectFile, false);
}

// The texts taken from a failed included run win over the action's own, so the reader sees the
// error inside the included project.
String TCustomIncludeProjectAction::GetErrors() const {
  return FErrorText.empty() ? TQLAction::GetErrors() : FErrorText;
}

String TCustomIncludeProjectAction::GetErrorActionDescription() {
  return FErrorActionDesc.empty() ? TQLAction::GetErrorActionDescription() : FErrorActionDesc;
}

// ---- the parameters

TStringList& TCustomIncludeProjectAction::GetParameters() {
  if (!FOlderParameters) FOlderParameters = std::make_unique<TStringList>();
  for (int i = 0; i < FParams->Count(); ++i) {
    const IProjectParameterPtr parameter = FParams->GetParamByIndex(i);
    FOlderParameters->Add(parameter->GetName() + u"=" + parameter->GetValue());
  }
  return *FOlderParameters;
}

void TCustomIncludeProjectAction::SetParameters(const TStringList& lines) {
  IProjectParameterPtr last;
  for (int i = 0; i < lines.Count(); ++i) {
    const String& line = lines[i];
    // Only the first equals sign separates, so a value may contain more of them: A=b=c gives the
    // name A and the value b=c. The parameters are added to those already present.
    const size_t eq = line.find(u'=');
    if (eq != String::npos) {
      last = std::make_shared<TProjectParameter>();
      last->SetName(line.substr(0, eq));
      last->SetValue(line.substr(eq + 1));
      FParams->Add(last);
    } else if (last) {
      last->SetValue(line);
    }
  }
}

void TCustomIncludeProjectAction::Loaded() {
  TQLAction::Loaded();
  if (!FOlderParameters) return;
  // The list is moved out before it is used, which leaves the member empty, so the same lines are
  // not turned into parameters a second time.
  const std::unique_ptr<TStringList> lines = std::move(FOlderParameters);
  SetParameters(*lines);
}

void TCustomIncludeProjectAction::GetChildren(const TSerializeChildProc& proc) {
  TQLAction::GetChildren(proc);
  for (int i = 0; i < FParams->Count(); ++i) proc(FParams->GetParamByIndex(i));
}

// A whole collection replaces the current one, a single parameter joins it, and other children go
// to the base class. A collection arriving after single parameters therefore drops them.
void TCustomIncludeProjectAction::AddChildObject(const ISerializablePtr& child) {
  if (auto collection = std::dynamic_pointer_cast<IProjectParameterCollection>(child))
    FParams = collection;
  else if (auto parameter = std::dynamic_pointer_cast<IProjectParameter>(child))
    FParams->Add(parameter);
  else
    TQLAction::AddChildObject(child);
}

void TCustomIncludeProjectAction::RenameVariableReference(const String& oldName, const String& newName) {
  const TReplaceFlags flags{rfReplaceAll, rfIgnoreCase};
  for (int i = 0; i < FParams->Count(); ++i) {
    const IProjectParameterPtr parameter = FParams->GetParamByIndex(i);
    if (SameText(parameter->GetName(), oldName)) parameter->SetName(newName);
    // Both ways of writing a reference are replaced without regard to case. Renaming A to B turns
    // %a%;$(A) into %B%;$(B). Plain text that merely contains the name stays, since the delimiters
    // are part of the search text.
    String value = StringReplace(parameter->GetValue(), u"%" + oldName + u"%", u"%" + newName + u"%", flags);
    value = StringReplace(value, u"$(" + oldName + u")", u"$(" + newName + u")", flags);
    parameter->SetValue(value);
    if (SameText(parameter->GetOutVariableName(), oldName)) parameter->SetOutVariableName(newName);
  }
}

void TCustomIncludeProjectAction::DoInternalSearch(const TSearchTestStringFunc& test,
                                                   const TSearchRegisterResultProc& report) {
  for (int i = 0; i < FParams->Count(); ++i) {
    const String value = FParams->GetParamByIndex(i)->GetValue();
    // Reports the whole value under the property name that DoInternalReplace recognises; the two
    // must keep the same spelling.
    if (test(value)) report(u"Parameter.Value", value);
  }
}

// The old text must be the complete value, as the search reported it, and not a part of it.
// Parameters that share this value are changed together, because the property name does not say
// which one was meant.
void TCustomIncludeProjectAction::DoInternalReplace(const String& propName, const String& oldText,
                                                    const String& newText, bool ignoreCase) {
  const size_t dot = propName.find(u'.');
  if (dot == String::npos || !SameText(propName.substr(0, dot), u"Parameter") ||
      !SameText(propName.substr(dot + 1), u"Value"))
    return;
  for (int i = 0; i < FParams->Count(); ++i) {
    const IProjectParameterPtr parameter = FParams->GetParamByIndex(i);
    const String value = parameter->GetValue();
    if (ignoreCase ? SameText(value, oldText) : value == oldText) parameter->SetValue(newText);
  }
}

// ---- interrupts, from other threads

void TCustomIncludeProjectAction::StopSignalled() {
  TQLAction::StopSignalled();
  // The lock keeps FinishRun from clearing the runner between the null check and the calls on it.
  // Without a runner nothing is being run, and the base class has already noted the stop.
  std::lock_guard<std::recursive_mutex> lock(FRunnerLock);
  if (!FRunner) return;
  const IStepperTargetPtr target = FRunner->GetDebugTarget();
  if (target->GetStepState()->CanStop()) target->InteruptWithStop();
}

void TCustomIncludeProjectAction::TerminateAction() {
  TQLAction::TerminateAction();
  std::lock_guard<std::recursive_mutex> lock(FRunnerLock);
  if (!FRunner) return;
  const IStepperTargetPtr target = FRunner->GetDebugTarget();
  const ISteppingTargetStatePtr state = target->GetStepState();
  // Ending the current action of the included run is preferred. If its state does not allow that,
  // the included run is stopped as a whole, provided it can be.
  if (state->CanTerminateAction())
    target->InteruptWithTerminateAction();
  else if (state->CanStop())
    target->InteruptWithStop();
}

// ---- the run

bool TCustomIncludeProjectAction::LoadIncludedProject(TRun& run) {
  try {
    bool loaded = false;
    if (!run.SteppingInto) {
      run.Included = NewApplicationInstance(false);
      loaded = run.Included->LoadProject(run.FileName, DontLoad, run.Host, FShareHostVariableNameSpace, nullptr);
    } else {
      loaded = run.Stepper->OpenProject(run.Included, run.FileName, run.Host, false, FShareHostVariableNameSpace);
      run.StepperOpened = true;
    }
    if (!loaded || !run.Included || !run.Included->GetProject())
      throw Exception(u"Failed to load project: " + run.FileName);
    run.Project = run.Included->GetProject();
    run.NameSpace = run.Included->GetVariableNameSpace();
  } catch (const std::exception& e) {
    LogError(u"Project Load Failed : " + MessageOf(e));
    return false;
  }
  return true;
}

// Sorts the parameters by destination: those the chosen target declares go to TargetValues, the
// rest to VariablesToSet. Values are expanded here, in the context of this action, before the
// included namespace is changed.
bool TCustomIncludeProjectAction::GetIncludedProjectParameters(TRun& run) {
  ITargetParametersCollectionPtr targetNs;
  const String targetName = Trim(FRunActionList);
  if (!targetName.empty())
    if (const ITargetPtr target = run.Project->GetActionLists()->GetListByName(targetName))
      targetNs = target->GetParameters();
  if (FLogParameters && FParams->Count() == 0)
    SendLogMessage(u"No parameters set for included project.", TStatusTag::Information);
  // Both collections are created even when there are no parameters, because the later steps use
  // them without a null check.
  run.TargetValues = CreateTargetParamValueList();
  run.VariablesToSet = std::make_shared<TProjectParameterCollection>();
  bool result = true;
  for (int i = 0; i < FParams->Count(); ++i) {
    const IProjectParameterPtr parameter = FParams->GetParamByIndex(i);
    const String name = Trim(parameter->GetName());
    if (name.empty()) continue;
    try {
      const String expandedName = ExpandExpression(name, true);
      const String value = ExpandExpression(parameter->GetValue(), true);
      IVariablePtr destination;
      if (targetNs && targetNs->ContainsVariable(name)) {
        run.TargetValues->AddParamValue(expandedName, value);
        destination = targetNs->GetVariable(name);
      } else {
        run.VariablesToSet->Add(expandedName, value, parameter->GetOutVariableName());
        // The lookup serves the log alone: it finds out whether the destination is a password
        // variable. A variable that is not found leaves the destination null.
        if (run.NameSpace) run.NameSpace->TryResolveVariable(expandedName, destination);
      }
      if (FLogParameters) {
        // A secret stays out of the log, whether it is the variable set or a variable in the value.
        const String shown = destination && destination->GetIsPassword()
                                 ? String(kMaskText)
                                 : SafeExpandExpression(parameter->GetValue(), false);
        SendLogMessage(Format(u"[%s] set to [%s]", parameter->GetName(), shown), TStatusTag::Information);
      }
    } catch (const std::exception& e) {
      LogError(u"Error expanding variables in Parameter :" + name + u" : " + MessageOf(e));
      // The loop goes on after a failure, so that one run reports the other faulty parameters too,
      // while the result stays false.
      result = false;
    }
  }
  return result;
}

void TCustomIncludeProjectAction::ShareIncludedProjectVariables(TRun& run) {
  const IVariableNameSpacePtr own = GetVariableNameSpace();
  if (!own || !run.NameSpace) return;
  // Places a proxy for the host's local, parameter and project variables in the included
  // namespace. A variable that had to make way is returned by the call and kept for the end of the
  // run.
  for (const IVariablePtr& variable : own->AllVariables(TVariableScopes{vtLocal, vtParameters, vtProject}))
    if (IVariablePtr displaced = run.NameSpace->InsertProxyOf(variable, vtProject))
      run.Displaced.push_back(std::move(displaced));
  SetInteger(run.NameSpace, u"QLIGNOREDERRORS", IntegerOf(own, u"QLIGNOREDERRORS"));
  SetInteger(run.NameSpace, u"QLERRORCOUNT", IntegerOf(own, u"QLERRORCOUNT"));
}

bool TCustomIncludeProjectAction::SetParameterVariables(TRun& run) {
  bool result = true;
  for (int i = 0; i < run.VariablesToSet->Count(); ++i) {
    const IProjectParameterPtr parameter = run.VariablesToSet->GetParamByIndex(i);
    const String name = Trim(parameter->GetName());
    if (name.empty()) continue;
    try {
      if (run.NameSpace->IsVariableDefined(name)) {
        run.NameSpace->SetVariableValue(name, Variant(parameter->GetValue()));
      } else if (FFailIfUndefinedVars) {
        LogError(u"Error - Variable : [" + name + u"] does not exist in the included project");
        return false;
      } else {
        LogWarning(u"Warning -  Variable : [" + name + u"] does not exist in the included project");
      }
    } catch (const std::exception& e) {
      LogError(u"Error Setting Variable in Included project! : " + MessageOf(e));
      result = false;
    }
  }
  return result;
}

// Prepares the runner, picks the target and runs it to its end. A false result means that no
// target was found; whether the run itself succeeded is read afterwards from the runner by
// Execute.
bool TCustomIncludeProjectAction::StartRunner(TRun& run) {
  const String targetName = ExpandExpression(FRunActionList, true);
  TTargetDependencyRunner& runner = *run.Runner;
  runner.SetDebugger(run.Stepper);
  runner.SetApplication(run.Included);
  runner.SetProject(run.Project);
  runner.SetEnableBreakPoints(run.SteppingInto);
  runner.SetSyncMethod([this](const std::function<void()>& method) { Synchronize(method); });

  ITargetPtr target;
  // A name that is given must exist, with no fallback to another target. When the name is empty
  // after expansion, the start target of the project is used.
  if (!targetName.empty()) {
    target = run.Project->GetActionLists()->GetListByName(targetName);
    if (!target) {
      LogError(u"Target [" + targetName + u"] not found in project");
      return false;
    }
  } else {
    target = run.Project->GetActionLists()->GetStartActionList();
  }
  runner.SetTarget(target);
  // The target is read back from the runner and checked again, which also catches a project that
  // has no start target.
  target = runner.GetTarget();
  if (!target) {
    LogError(u"Target [" + targetName + u"] not found in project");
    return false;
  }
  target->SetParentInstanceID(GetInstanceID());
  target->IncRunInstance();
  // The included run counts as one level below this action: called at depth 2, its actions run at
  // depth 3.
  runner.SetCallDepth(run.Context->GetCallDepth() + 1);
  runner.SetParamValues(run.TargetValues);

  // The entry target is replaced for the length of the run. Each way out below has to put the
  // saved id back, including the one for an exception.
  const String savedEntry = run.Included->GetEntryActionListID();
  run.Included->SetEntryActionListID(target->GetTargetID());
  const IQLActionPtr first =
      target->GetRootAction() ? target->GetRootAction()->GetFirstExcutableChildAction() : nullptr;
  // A target with nothing to run is worth a warning but is no failure of this step, so the result
  // is true.
  if (!first) {
    LogWarning(u"Target [" + target->GetListName() + u"] has no runnable actions");
    run.Included->SetEntryActionListID(savedEntry);
    return true;
  }
  // No next action is set here: the dependency runner starts at the dependencies and fills the
  // target's parameters only when it begins from the start.
  try {
    run.Stepper->ProcessCommands(runner.GetDebugTarget(), run.Stepper->GetStepMode(), nullptr);
  } catch (...) {
    // What the included run posted is delivered before the failure travels on.
    while (TMessagingControl::GetUndeliveredCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run.Included->SetEntryActionListID(savedEntry);
    throw;
  }
  run.Included->SetEntryActionListID(savedEntry);
  return true;
}

// Copies parameters of the finished target into variables of this project. It has to run before
// FinishRun, which drops the runner and with it the way to the target.
bool TCustomIncludeProjectAction::UpdateOutputVariables(TRun& run) {
  bool result = true;
  const ITargetPtr target = run.Runner->GetTarget();
  const ITargetParametersCollectionPtr called = target ? target->GetParameters() : nullptr;
  const IVariableNameSpacePtr own = GetVariableNameSpace();
  for (int i = 0; i < FParams->Count(); ++i) {
    const IProjectParameterPtr parameter = FParams->GetParamByIndex(i);
    const String out = parameter->GetOutVariableName();
    // A parameter without an out variable is an input and nothing more.
    if (out.empty()) continue;
    String failure;
    String shown;
    // The target's own parameters only: a project variable of the same name is not its value.
    if (called && called->ContainsVariable(parameter->GetName())) {
      const Variant value = called->GetVariableValue(parameter->GetName());
      shown = ShowValue(value);
      if (!own)
        failure = u"Failed to retrieve the Target runners namespace.";
      else if (own->IsVariableDefined(out))
        own->SetVariableValue(out, value);
      else
        failure = Format(u"[%s] does not exist in [%s] namespace.", out, own->GetName());
    } else {
      failure = Format(u"[%s] does not exist in [%s] namespace.", parameter->GetName(),
                       target ? target->GetListName() : String());
    }
    if (failure.empty()) {
      LogSuccess(Format(u"Out variable [%s] was set to [%s].", out, shown));
    } else {
      LogError(Format(u"Unable to set out variable [%s]. %s", out, failure));
      // The remaining out variables are still written, but one failure is enough to make the
      // action fail.
      result = false;
    }
  }
  return result;
}

// Undoes the setup in order: the runner is detached and dropped under the lock, so that interrupts
// no longer reach it, and then the project is given back. Called from the destructor of the
// release guard in Execute.
void TCustomIncludeProjectAction::FinishRun(TRun& run) {
  {
    std::lock_guard<std::recursive_mutex> lock(FRunnerLock);
    if (FRunner) {
      FRunner->SetApplication(nullptr);
      FRunner->SetProject(nullptr);
      FRunner->SetDebugger(nullptr);
    }
    FRunner.reset();
  }
  run.Runner.reset();
  if (run.StepperOpened) {
    // When the stepper answers false, the project is restored to its state before the include:
    // references first follow the map from new to old ids, then the targets get their old ids and
    // the root actions their former ones. The ids are fixed up after that, as at the start of the
    // run.
    if (!run.Stepper->ReleaseProject(run.Included, run.Host)) {
      MapTargetReferences(run.Project, run.IdMap);
      for (const ITargetPtr& target : TargetsOf(run.Project)) {
        target->SetParentInstanceID(GetInstanceID());
        target->SetIsIncluded(false);
        target->SetRunInstance(GetRunCount() + 1);
        if (const IQLActionPtr root = target->GetRootAction()) root->RestoreID();
        target->SetTargetID(run.IdMap.Values(target->GetTargetID()));
      }
      run.Project->GetActionLists()->FixUpIds();
      run.Included->SetParentApplication(nullptr, false);
    }
  } else if (run.Included) {
    // An instance the action created itself is closed here, because the stepper was not the one to
    // open it.
    run.Included->CloseProject();
  }
  run.Included.reset();
}

bool TCustomIncludeProjectAction::Execute() {
  TRun run;
  run.Context = GetActionContext();
  run.Host = run.Context ? run.Context->GetApplicationInstance() : nullptr;
  if (!run.Host) throw Exception(u"Unable to get app instance from context!");
  run.Stepper = run.Context->GetStepper();
  if (!run.Stepper) throw Exception(u"The include-project action runs only inside a run");

  if (!TryExpandExpression(u"Project", FProjectFile, run.FileName, true)) return false;
  // The check needs the expanded name, since a path written with variables could lead back to a
  // project on the chain without showing it.
  if (IsOnIncludeChain(run.Host, run.FileName)) {
    LogError(kRecursionText);
    return false;
  }
  LogInfo(u"Including Project: " + run.FileName);

  // An asynchronous action does not step in, even if the stepper is in that mode.
  run.SteppingInto = !run.Context->GetIsAsync() && run.Stepper->GetStepMode() == TSteppingMode::SteppingInto;
  if (!LoadIncludedProject(run)) return false;
  // From here on the included instance is handed back or closed however the run ends.
  struct TRelease {
    TCustomIncludeProjectAction& Action;
    TRun& Run;
    ~TRelease() {
      try {
        Action.FinishRun(Run);
      } catch (...) {
        // Releasing must not hide the outcome of the run.
      }
    }
  } release{*this, run};

  run.Project->SetIsIncluded(true);
  run.Included->SetIsInteractive(run.Host->GetIsInteractive());

  try {
    const std::shared_ptr<ICoreActionImageManager> images = ActionImageManager();
    // The image manager may be absent, in which case the actions keep the images they have.
    if (images)
      for (const ITargetPtr& target : TargetsOf(run.Project))
        ForEachAction(target->GetRootAction(), [&images](const IQLActionPtr& action) {
          if (auto* own = dynamic_cast<TQLAction*>(action.get())) images->AssignImageIndex(*own);
        });
  } catch (const std::exception& e) {
    LogError(u"Project Load Failed : " + MessageOf(e));
    return false;
  }

  // New target ids, so that the included targets never share ids with the host's in the log.
  TStringList localMap;  // old target id = new target id
  for (const ITargetPtr& target : TargetsOf(run.Project)) {
    target->SetParentInstanceID(GetInstanceID());
    target->SetIsIncluded(true);
    target->SetRunInstance(GetRunCount() + 1);
    if (const IQLActionPtr root = target->GetRootAction()) {
      root->ResetID();
      root->ResetBuildStatus();
    }
    // The old id must be read before the new one is generated. A target going from T1 to T2 adds
    // T2=T1 to IdMap, which serves the way back, and T1=T2 to localMap, which serves the
    // references now.
    const String oldID = target->GetTargetID();
    target->GenerateNewID();
    run.IdMap.Add(target->GetTargetID() + u"=" + oldID);
    localMap.Add(oldID + u"=" + target->GetTargetID());
  }
  run.Project->GetActionLists()->FixUpIds();
  // Done after the loop and not inside it, because a target may refer to one that is renumbered
  // later and would not yet be in the map.
  MapTargetReferences(run.Project, localMap);

  bool isConsole = false, isAuto = false, isInteractive = false;
  {
    const IVariableNameSpacePtr hostNs = run.Host->GetVariableNameSpace();
    if (hostNs) hostNs->Lock();
    // Unlocks at the end of the block, also when reading a variable throws. The three flags are
    // read under one lock, so they belong together, and a missing or unreadable flag counts as
    // false.
    struct TUnlock {
      const IVariableNameSpacePtr& Ns;
      ~TUnlock() {
        if (Ns) Ns->Unlock();
      }
    } unlock{hostNs};
    isConsole = StrToBoolDef(GetVariableAsString(u"ISCONSOLEBUILD"), false);
    isAuto = StrToBoolDef(GetVariableAsString(u"ISAUTOBUILD"), false);
    isInteractive = StrToBoolDef(GetVariableAsString(u"ISINTERACTIVEBUILD"), false);
  }

  if (!GetIncludedProjectParameters(run)) return false;

  const IVariableNameSpacePtr own = GetVariableNameSpace();
  // The counters start from this project's values, so errors in the included run add to them.
  // After the run they are copied back: starting at 2, with one more error inside, this project
  // ends at 3.
  SetInteger(run.NameSpace, u"QLIGNOREDBUILDERRORS", IntegerOf(own, u"QLIGNOREDBUILDERRORS"));
  SetInteger(run.NameSpace, u"QLBUILDERRORS", IntegerOf(own, u"QLBUILDERRORS"));
  if (FShareHostVariableNameSpace) ShareIncludedProjectVariables(run);
  if (run.SteppingInto) run.Stepper->ProjectReady(run.Included);

  try {
    // The order matters: the proxies are already in place, and the parameter values are set after
    // the reset, so that it cannot undo them. The same holds for the variables that describe the
    // caller below.
    run.Included->ResetNonProxyVariables();
  } catch (const std::exception& e) {
    LogError(Format(u"The included project was unable to reset its variables [%s]", MessageOf(e)));
    return false;
  }
  if (!SetParameterVariables(run)) return false;

  // These tell the included project how it was started and by which project and target. They are
  // set after the parameters, so a parameter of the same name does not win.
  run.NameSpace->SetVariableValue(u"ISINCLUDEDPROJECT", Variant(true));
  run.NameSpace->SetVariableValue(u"ISCONSOLEBUILD", Variant(isConsole));
  run.NameSpace->SetVariableValue(u"ISAUTOBUILD", Variant(isAuto));
  run.NameSpace->SetVariableValue(u"ISINTERACTIVEBUILD", Variant(isInteractive));
  run.NameSpace->SetVariableValue(u"QLCALLINGPROJECT", Variant(run.Host->GetProjectFileName()));
  run.NameSpace->SetVariableValue(u"QLCALLINGTARGETID", Variant(CurrentActionListID()));

  {
    // The runner is published under the lock, and from here a stop or terminate request can reach
    // the included run. The local reference spares the rest of the method from taking the lock.
    std::lock_guard<std::recursive_mutex> lock(FRunnerLock);
    FRunner = TTargetDependencyRunner::Create(run.Host, run.Stepper, nullptr, run.NameSpace, nullptr, AsAction());
    FRunner->SetSyncMethod([this](const std::function<void()>& method) { Synchronize(method); });
    run.Runner = FRunner;
  }

  if (!StartRunner(run)) {
    run.Project->SetIsIncluded(false);
    return false;
  }

  bool result = false;
  const IStepperTargetPtr debugTarget = run.Runner->GetDebugTarget();
  // A good result is not enough, since the action may have been terminated meanwhile; that counts
  // as a failure and gets a message of its own.
  if (debugTarget->GetRunResult() && !GetTerminated()) {
    LogSuccess(u"Included project successfully run");
    result = true;
  } else {
    // Copied now because the runner is gone once this method returns, while GetErrors and
    // GetErrorActionDescription may be asked later.
    FErrorText = run.Runner->GetErrors();
    FErrorActionDesc = run.Runner->GetErrorActionDescription();
    if (GetTerminated()) {
      LogError(u"Included project was terminated");
    } else {
      LogError(u"Included project reported a failure");
      LogError(u"Error Action : " + FErrorActionDesc);
      LogError(u"Errors  : " + FErrorText);
    }
  }

  try {
    SetInteger(own, u"QLIGNOREDBUILDERRORS", IntegerOf(run.NameSpace, u"QLIGNOREDBUILDERRORS"));
    SetInteger(own, u"QLBUILDERRORS", IntegerOf(run.NameSpace, u"QLBUILDERRORS"));
    if (FShareHostVariableNameSpace) {
      SetVariable(u"QLIGNOREDERRORS", Variant(IntegerOf(run.NameSpace, u"QLIGNOREDERRORS")));
      SetVariable(u"QLERRORCOUNT", Variant(IntegerOf(run.NameSpace, u"QLERRORCOUNT")));
      // Persistent variables are collected while the proxies are still present. Then the proxies
      // go, and the displaced variables return to the names they had held.
      run.Project->ProjectInfoUpdatePersistentVariables(run.NameSpace);
      run.NameSpace->RemoveProxies();
      for (const IVariablePtr& variable : run.Displaced) run.NameSpace->AddVariable(variable);
      const IQLProjectPtr caller = run.Context->GetProject();
      // Variables defined during the run outlive it by moving to the calling project. If that
      // project is itself included, they are also recorded there and can travel further up: with
      // sharing at both levels, a variable defined in C reaches B and then A. Clearing the list
      // ends the included project's hold on them.
      if (const IVariableNameSpacePtr defined = run.Project->GetRuntimeDefinedVariables()) {
        for (const IVariablePtr& variable : defined->Variables()) {
          if (caller) caller->GetVariables()->AddVariable(variable);
          if (caller && caller->GetIsIncluded()) caller->AddRuntimeDefinedVariable(variable);
        }
        defined->Clear();
      }
    } else {
      run.Project->ProjectInfoUpdatePersistentVariables(run.NameSpace);
    }
    run.Project->SaveProjectInfo();
    run.Project->SetIsIncluded(false);
  } catch (const std::exception& e) {
    // Failing to copy back or save turns even a successful run into a failure, and the out
    // variables are then left alone.
    LogError(u"Unable to save project information: " + run.FileName + u" : " + MessageOf(e));
    result = false;
  }
  // With a shared namespace the included project works on this project's variables through
  // proxies, so out variables are copied only when the namespaces are separate, and after a
  // successful run.
  if (result && !FShareHostVariableNameSpace) result = UpdateOutputVariables(run);
  return result;
}

namespace IncludeProjectAction {

void RegisterActions() {
  // Later calls do nothing, also when several threads arrive at once, so the action type and its
  // file name editor are registered a single time.
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Flow Control", ActionClassOf<TIncludeProjectAction>(), u"INCLUDEPROJECT");
    ActionService()->RegisterPropertyEditor(u"string", u"TIncludeProjectAction", u"ProjectFile", u"TQLFileNameEdit");
  });
}

}  // namespace IncludeProjectAction

}  // namespace ql
