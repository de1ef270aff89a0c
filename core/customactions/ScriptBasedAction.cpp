// The script-backed custom actions: the standard, program, loop and decision flows of a definition.
#include "core/customactions/ScriptBasedAction.h"

#include "core/scripting/Engine.h"
#include "core/scripting/Helper.h"
#include "core/scripting/ManagedEngine.h"
#include "core/scripting/UserScript.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinFiles.h"

namespace ql {

// Runs the hooks of a custom action as scripts taken from its definition. RunScript is the path by
// which a script gets its arguments, is executed and has its by-reference values brought back; the
// hooks, the program flow and the loop steps differ in the script names they ask for and in how
// they read the result. ActionDefLoaded must come first, since it stores the common scripts that
// go into each run. The current engine and the program's terminate event are shared with
// TerminateAction under FEngineLock, so that a stop can reach them.
QL_DEFINE_CLASS(TQLScriptBasedAction, TQLBaseUserAction) {}

const TQLActionTypeInfo& TQLScriptBasedAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Script Custom Action", u"", false};
  return info;
}

namespace {

// A script that returns nothing counts as true: its result was preset so.
bool ReturnedTrue(const Variant& value) { return value.IsEmpty() || VarToBoolean(value); }

Variant Disp(std::shared_ptr<IDispatch> object) { return Variant(std::move(object)); }

// Keeps the trailing separator: "C:\Tools\run.exe" gives "C:\Tools\", while a bare "run.exe" gives
// an empty string.
String FolderOf(const String& path) {
  const size_t at = path.find_last_of(u"/\\");
  return at == String::npos ? String() : path.substr(0, at + 1);
}

}  // namespace

void TQLScriptBasedAction::ActionDefLoaded(const IQLUserActionDefPtr& definition) {
  TQLBaseUserAction::ActionDefLoaded(definition);
  FActionCommonScript = definition->GetCommonScriptText();
  const auto services = CustomActionServicesOrNone();
  // Without services, or for an action outside a package, there is no global common script and an
  // empty one is used.
  const IQLUserActionPackageDefPtr package =
      services ? services->GetPackageOfAction(definition->GetActionID()) : nullptr;
  FGlobalCommonScript = package ? package->GetCommonScript(definition->GetScriptLanguage()) : String();
  if (definition->GetBaseType() == IteratorAction) FInternalRunCount = 0;
}

// ---- running one script ---------------------------------------------------------------------------------

bool TQLScriptBasedAction::RunScript(const String& name, bool required, bool keepEngine,
                                     const std::shared_ptr<IDispatch>& context, std::vector<TArg>& args,
                                     Variant& result) {
  const IQLUserActionDefPtr def = GetActionDef();
  const IQLUserScriptDefPtr script = def->FindScript(name, false);
  // A missing script raises only when it is required, but a blank one answers false either way. A
  // blank OnExecute therefore counts as a failure in RunForTrue, although one that runs and
  // returns nothing counts as true.
  if (!script) {
    if (required) throw Exception(name + u" Script not found!");
    return false;
  }
  if (Trim(script->GetScript()).empty()) return false;

  TQLUserScriptCall call;
  call.Name = script->GetName();
  call.Code = script->GetScript();
  call.Kind = static_cast<TQLUserScriptKind>(script->GetScriptType());
  const IQLUserActionScriptParamsDefPtr params = script->GetParams();
  for (int i = 0; i < params->Count(); ++i) {
    const IQLUserActionScriptParamDefPtr p = params->GetParam(i);
    TQLUserScriptParam param{p->GetName(), p->GetValue(), p->GetParamType() == ptInOut};
    // The definition's value is only the default: the context replaces it for "Context", then an
    // argument of the same name, ignoring case, replaces either. An argument the definition does
    // not declare never reaches the script.
    if (SameText(param.Name, u"Context")) param.Value = Disp(context);
    for (const TArg& arg : args)
      if (SameText(arg.Name, param.Name)) param.Value = arg.Value;
    call.Params.push_back(std::move(param));
  }

  const auto provider = TCoreScripting::Provider();
  IQLActionScriptEnginePtr engine;
  try {
    engine = provider->GetScriptEngine(def->GetScriptLanguage(), false);
    if (!engine) throw Exception(u"No script engine registered for language : " + def->GetScriptLanguage());
  } catch (const Exception& e) {
    // While the action has a context, the error is logged and answered as false. Without one it is
    // raised, so that a hook such as DoCustomLoaded can add its own text to it.
    if (!GetActionContext()) throw;
    LogError(u"Error loading Script Engine : " + e.Message());
    return false;
  }
  engine->SetAction(AsAction());
  engine->SetDisableDebugger(!FScriptDebuggerEnable || FEncryptedPackage);
  // Only an engine stored here can be interrupted by TerminateAction; runs that pass false leave
  // the stored one in place.
  if (keepEngine) {
    std::lock_guard<std::mutex> lock(FEngineLock);
    FCurrentScriptEngine = engine;
  }
  // Returns the engine on each way out below, exceptions included. It holds references to the
  // locals above, so it must stay declared after them. The comparison keeps it from clearing an
  // engine that another run has stored since.
  struct TGiveBack {
    TQLScriptBasedAction& self;
    const IQLScriptEngineProviderPtr& provider;
    const IQLActionScriptEnginePtr& engine;
    ~TGiveBack() {
      engine->SetAction(nullptr);
      provider->ReleaseScriptEngine(engine, true);
      std::lock_guard<std::mutex> lock(self.FEngineLock);
      if (self.FCurrentScriptEngine == engine) self.FCurrentScriptEngine.reset();
    }
  } giveBack{*this, provider, engine};

  bool success = false;
  try {
    auto* userEngine = dynamic_cast<IQLUserScriptEngine*>(engine.get());
    if (!userEngine) throw Exception(u"The " + def->GetScriptLanguage() + u" engine cannot run action scripts");
    if (auto* base = dynamic_cast<TQLScriptEngine*>(engine.get())) base->SetDisableVariables(true);
    // The answer and the success of the run are separate: success tells whether the script ran,
    // result what it returned. RunForTrue needs both.
    result = Variant(true);
    success = userEngine->ExecuteScript(call, result, false, FActionCommonScript, FGlobalCommonScript);
  } catch (const Exception& e) {
    if (!GetActionContext()) throw;
    LogError(u"Error Executing Script : " + e.Message());
    return false;
  }
  // Values of in/out parameters go back to the caller even when the run reports no success. One
  // the caller did not pass is appended, so args may come back longer than it went in.
  for (const TQLUserScriptParam& p : call.Params) {
    if (!p.ByRef) continue;
    bool found = false;
    for (TArg& arg : args)
      if (SameText(arg.Name, p.Name)) {
        arg.Value = p.Value;
        found = true;
      }
    if (!found) args.push_back({p.Name, p.Value});
  }
  return success;
}

// The arguments are taken by value, so in/out changes are lost here. Use it where the script
// alters a passed object in place, and RunScript where a changed plain value is needed.
bool TQLScriptBasedAction::RunForTrue(const String& name, const std::shared_ptr<IDispatch>& context,
                                      std::vector<TArg> args) {
  Variant result;
  return RunScript(name, true, true, context, args, result) && ReturnedTrue(result);
}

// ---- the hooks ------------------------------------------------------------------------------------------

bool TQLScriptBasedAction::DoCustomExecute(const std::shared_ptr<IDispatch>& context) {
  FDecision = false;
  switch (GetActionDef()->GetBaseType()) {
    case StandardAction: return RunForTrue(u"OnExecute", context);
    // The answer goes to FDecision and the step itself reports success, so a false answer is an
    // outcome of the decision and not a failed action.
    case DecisionAction: FDecision = RunForTrue(u"OnExecute", context); return true;
    case ExecuteProgramAction: SetCanTerminate(true); return RunProgram(context);
    case IteratorAction: return RunIterator(context);
  }
  return false;
}

bool TQLScriptBasedAction::DoCustomValidate(const std::shared_ptr<IDispatch>& context) {
  try {
    return RunForTrue(u"OnValidate", context);
  } catch (const Exception& e) {
    // Errors logged inside RunScript do not arrive here; a required script that is missing does,
    // as does a script error without an action context. The result is false even when the context
    // cannot take the message.
    if (auto validate = std::dynamic_pointer_cast<ICustomActionValidateContext>(context))
      validate->AddError(u"Script", u"Script Execution Failed : " + e.Message());
    return false;
  }
}

void TQLScriptBasedAction::DoCustomLoaded(const std::shared_ptr<IDispatch>& context) {
  std::vector<TArg> args;
  Variant result;
  try {
    // The result is ignored: the script is optional, and only an exception makes loading fail.
    RunScript(u"OnLoaded", false, false, context, args, result);
  } catch (const Exception& e) {
    throw Exception(u"OnLoaded script execution failed : " + e.Message());
  }
}

void TQLScriptBasedAction::DoCustomPropertiesChanged(const std::shared_ptr<IDispatch>& context) {
  std::vector<TArg> args;
  Variant result;
  try {
    RunScript(u"OnPropertiesChanged", false, false, context, args, result);
  } catch (const Exception& e) {
    throw Exception(u"OnPropertiesChanged script execution failed : " + e.Message());
  }
}

void TQLScriptBasedAction::RenameVariableReference(const String&, const String&) {
  try {
    RunInContext(TContextKind::ckDesignTime, [this](const std::shared_ptr<IDispatch>& context) {
      std::vector<TArg> args;
      Variant result;
      RunScript(u"OnRenameVariables", false, false, context, args, result);
      return true;
    });
  } catch (const Exception& e) {
    // The error is shown and ends here, so a failing script does not raise into whoever asked for
    // the rename.
    ShowHookError(u"Error occured in OnRenameVariables action event:\r\n" + e.Message());
  }
}

// ---- the program flow -------------------------------------------------------------------------------------

bool TQLScriptBasedAction::RunProgram(const std::shared_ptr<IDispatch>& context) {
  // Both fields survive from one execution to the next, so a repeated run would otherwise start
  // with the old output and capture mode.
  FLiveCapture = false;
  FOutPut.Clear();
  std::vector<TArg> none;
  Variant value;
  // RunScript is called directly because the value wanted is text; RunForTrue would reduce it to a
  // yes or no.
  if (!RunScript(u"GetExecutablePath", true, true, context, none, value)) {
    LogError(u"GetExecutablePath failed.");
    return false;
  }
  FExePath = value.IsEmptyOrNull() ? String() : value.AsString();
  if (FExePath.empty()) {
    LogError(u"No path to the executable has been provided.");
    return false;
  }
  if (!RunScript(u"GetStartDir", true, true, context, none, value)) {
    LogError(u"GetStartDir script failed.");
    return false;
  }
  FStartDir = value.IsEmptyOrNull() ? String() : value.AsString();
  if (FStartDir.empty()) FStartDir = FolderOf(FExePath);

  // The script fills this object in place, which is why RunForTrue will do; its variables are read
  // further down, once the process exists.
  const std::shared_ptr<IDispatch> environment = CreateComObject(CLASS_EnvironmentBlock);
  if (!RunForTrue(u"GetEnvironmentBlock", context, {{u"EnvironmentBlock", Disp(environment)}})) {
    LogError(u"GetEnvironmentVars script failed.");
    return false;
  }
  const std::shared_ptr<IDispatch> commandLine = CreateComObject(CLASS_CommandLineBuilder);
  if (!RunForTrue(u"GetCommandLine", context, {{u"CommandLine", Disp(commandLine)}})) return false;

  String expanded;
  if (!TryExpandExpression(u"Executable Path", FExePath, expanded, false)) return false;
  FExePath = expanded;
  // Tested only after expansion, since a path that still holds variables would not name a real
  // file.
  if (!winfiles::FileExists(ToUtf8(FExePath))) {
    LogError(u"File not found at the provided executable path (" + FExePath + u")");
    return false;
  }

  const IProcessPtr process = TProcess::NewProcess();
  // The script sees the process's own defaults and changes those it wants. RunScript writes the
  // changes into this vector, which the copy made by RunForTrue would lose.
  std::vector<TArg> switches = {{u"CommandLine", Disp(commandLine)},
                                {u"RedirectStdOut", Variant(process->GetRedirectStdOut())},
                                {u"RedirectStdErr", Variant(process->GetRedirectStdErr())},
                                {u"LiveCapture", Variant(FLiveCapture)},
                                {u"HideWindow", Variant(process->GetHideWindow())},
                                {u"WaitForCompletion", Variant(process->GetWaitForCompletion())}};
  Variant before;
  if (!RunScript(u"BeforeExecute", true, true, context, switches, before) || !ReturnedTrue(before)) return false;
  // A script may hand back a reference to a value, hence the Deref; a name that is not found reads
  // as false.
  auto read = [&switches](const char16_t* name) {
    for (const TArg& arg : switches)
      if (SameText(arg.Name, name)) return VarToBoolean(arg.Value.Deref());
    return false;
  };
  process->SetRedirectStdOut(read(u"RedirectStdOut"));
  process->SetRedirectStdErr(read(u"RedirectStdErr"));
  FLiveCapture = read(u"LiveCapture");
  process->SetHideWindow(read(u"HideWindow"));
  process->SetWaitForCompletion(read(u"WaitForCompletion"));

  process->SetExecutable(FExePath);
  if (auto builder = std::dynamic_pointer_cast<ICommandLineBuilder>(commandLine)) {
    process->SetParams(builder->GetAsString());
    process->SetLogParams(builder->GetAsLogString());
  }
  process->SetStartDir(FStartDir);
  const uint32_t codePage = GetActionDef()->GetCodePage();
  // With code page 1, or one for which no encoding is found, the process keeps the encoding it
  // has.
  if (codePage != 1)
    if (const TEncoding* encoding = TEncoding::GetEncoding(static_cast<int>(codePage))) process->SetEncoding(encoding);
  SetTimeoutOptions(*process);
  // The process's own variables are replaced only if the script changed the block.
  if (auto block = std::dynamic_pointer_cast<ICustomEnvironmentBlockPrivate>(environment); block && block->GetChanged())
    process->GetEnvironmentVariables().SetText(block->GetVariablesText());
  const bool wait = process->GetWaitForCompletion();
  // Callback and terminate event belong to a run that is waited for. Otherwise redirection is
  // switched off, whatever BeforeExecute chose, because the output would not be collected.
  if (wait) {
    process->SetCallBack(std::dynamic_pointer_cast<IStdIOCallback>(AsAction()));
    ArmProgramTerminate(*process, FEngineLock, FProgramTerminateEvent);
  } else {
    process->SetRedirectStdOut(false);
    process->SetRedirectStdErr(false);
  }

  try {
    if (FLiveCapture) FContext = context;
    // Undoes the setup on each exit from the block, including an exception from a script. The
    // event is dropped under the lock because TerminateAction may be using it from another thread.
    struct TEndLive {
      TQLScriptBasedAction& self;
      IProcess& process;
      ~TEndLive() {
        process.SetCallBack(nullptr);
        self.FContext.reset();
        std::lock_guard<std::mutex> lock(self.FEngineLock);
        self.FProgramTerminateEvent.reset();
      }
    } endLive{*this, *process};
    const uint32_t exitCode = process->Execute();
    process->SetCallBack(nullptr);
    // Without live capture the collected text goes to OnStdOut in one piece; with it, the lines
    // have already gone through OutputLine.
    if (!FLiveCapture) {
      std::vector<TArg> data = {{u"Data", Variant(FOutPut.Text())}};
      Variant ignored;
      RunScript(u"OnStdOut", true, true, context, data, ignored);
    }
    // A timeout is logged and flagged but the flow goes on to the result scripts, whereas a
    // termination ends it below.
    if (process->GetTimedOut()) {
      FTimedOut = true;
      LogError(u"Execution timed out.");
    }
    if (GetTerminated()) {
      LogError(u"Terminated");
      return false;
    }
    const Variant code(static_cast<int32_t>(exitCode));
    // OnInterpretResult only picks the next script, whose answer is the action's. With exit code 3
    // judged bad, OnFailure gets iRes 3, and the action still succeeds if OnFailure returns true.
    // The code is passed as signed, so 0xFFFFFFFF arrives as -1.
    const bool good = RunForTrue(u"OnInterpretResult", context, {{u"iRes", code}});
    return RunForTrue(good ? u"OnSuccess" : u"OnFailure", context, {{u"iRes", code}});
  } catch (const Exception& e) {
    LogError(u"Error executing program : " + e.Message());
    return false;
  }
}

void TQLScriptBasedAction::OutputLine(bool stdErr, const String& line) {
  std::vector<TArg> args = {{u"Data", Variant(line)}};
  Variant ignored;
  // Not required, so an action without a script for the stream just skips the line. The engine is
  // not kept, so it does not replace the one TerminateAction would interrupt.
  RunScript(stdErr ? u"OnStdErr" : u"OnStdOut", false, false, FContext, args, ignored);
}

void TQLScriptBasedAction::OnStdOutData(IProcess&, const String& data) { TakeOutput(false, data); }
void TQLScriptBasedAction::OnStdErrData(IProcess&, const String& data) { TakeOutput(true, data); }

// ---- the loop steps ----------------------------------------------------------------------------------------

bool TQLScriptBasedAction::FillIteratorItems(const std::shared_ptr<IDispatch>& context, bool& reportCount) {
  // Changes to the argument itself are dropped by RunForTrue, so the items must arrive through the
  // list it refers to. The count is reported exactly when the script succeeds.
  reportCount = RunForTrue(u"OnInitialiseIterator", context, {{u"IteratorList", Variant(FIteratorList)}});
  return reportCount;
}

bool TQLScriptBasedAction::IsVariableCompulsory(const std::shared_ptr<IDispatch>& context) {
  Variant compulsory;
  std::vector<TArg> none;
  // A blank script also ends in this exception, because RunScript answers false for it; it is not
  // read as "no".
  if (!RunScript(u"IsVariableCompulsory", true, true, context, none, compulsory))
    throw Exception(u"IsVariableCompulsory script failed.");
  return ReturnedTrue(compulsory);
}

bool TQLScriptBasedAction::GetCurrentItem(const std::shared_ptr<IDispatch>& context, Variant& item) {
  // Looked up here as well so that a blank script gets its own log line; RunScript would only
  // answer false.
  const IQLUserScriptDefPtr script = GetActionDef()->FindScript(u"OnGetCurrentValue", false);
  if (!script) throw Exception(u"OnGetCurrentValue Script not found!");
  if (Trim(script->GetScript()).empty()) {
    LogError(u"Action OnGetCurrentValue Script is empty!");
    return false;
  }
  std::vector<TArg> args = {{u"IteratorList", Variant(FIteratorList)},
                            {u"CurrentIteration", Variant(static_cast<int32_t>(FCurrentIteration))}};
  // The item is handed over as returned, without a test for truth, so an item such as 0 or false
  // does not fail the step.
  return RunScript(u"OnGetCurrentValue", true, true, context, args, item);
}

// ---- state -------------------------------------------------------------------------------------------------------

void TQLScriptBasedAction::Reset() {
  ResetIteratorState();
  // These two flags are cleared here and not in ResetBuildStatus below, which adds only the
  // iterator state to what its base does.
  FExitLoop = false;
  FTimedOut = false;
}

void TQLScriptBasedAction::ResetBuildStatus() {
  TQLBaseUserAction::ResetBuildStatus();
  ResetIteratorState();
}

String TQLScriptBasedAction::GetStatusText() const { return IteratorStatusText(); }

void TQLScriptBasedAction::TerminateAction() {
  TQLBaseUserAction::TerminateAction();
  // A stop can come while the program runs or while a script does, so whichever of the two is set
  // gets signalled. Holding the lock keeps the running thread from clearing either pointer between
  // the test and the call.
  std::lock_guard<std::mutex> lock(FEngineLock);
  if (FProgramTerminateEvent) FProgramTerminateEvent->SetEvent();
  if (FCurrentScriptEngine) FCurrentScriptEngine->InterruptScript();
}

}  // namespace ql
