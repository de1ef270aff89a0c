// The .NET-backed custom actions.
#include "core/customactions/DotNetCustomAction.h"

#include <deque>

#include "core/appservices/scripting/ScriptingService.h"
#include "core/process/RunProcess.h"
#include "core/reflection/MethodTable.h"
#include "platform/com/ComTypes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Runs a user-defined action through the .NET class that its action definition names. In
// DoCustomExecute the definition's base type picks the path: a standard or decision action calls
// Execute, a program action has the class describe a process and judge its exit code, and an
// iterator action goes to RunIterator, with FillIteratorItems and GetCurrentItem asking the class
// for items. Call makes these calls, during a run by way of FStop so that a stop can give them up.
// FLock, which is not recursive, guards the shared instance, the context and the event that ends a
// program.
QL_DEFINE_CLASS(TQLDotNetCustomAction, TQLBaseUserAction) { b.Implements<IActionRenameVariableReferences>(); }

const TQLActionTypeInfo& TQLDotNetCustomAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u".NET Custom Action", u"", false};
  return info;
}

namespace {

constexpr const char16_t* kCustomAction = u"ICustomAction";
constexpr const char16_t* kExecuteAction = u"ICustomExecuteAction";
constexpr const char16_t* kIteratorAction = u"ICustomIteratorAction";
constexpr const char16_t* kDesignTime = u"ICustomActionDesignTime";
constexpr const char16_t* kCleanup = u"ICustomActionDesignTimeCleanup";

// Gives an empty string for a method that returns nothing, so callers need to test for empty text
// alone.
String TextOf(const Variant& value) { return value.IsEmptyOrNull() ? String() : value.AsString(); }

}  // namespace

TQLDotNetCustomAction::TQLDotNetCustomAction() { CoreAssemblyCache()->AddUnloadNotify(this); }

TQLDotNetCustomAction::~TQLDotNetCustomAction() {
  // Unregistering comes before the instance is dropped, so that no unload notice reaches an action
  // that is being destroyed.
  CoreAssemblyCache()->RemoveUnloadNotify(this);
  std::lock_guard<std::mutex> lock(FLock);
  FObject.reset();
}

void TQLDotNetCustomAction::QLRegisterScriptMethod() {
  static std::once_flag once;
  // The method table is declared once per process, even with several threads here, while the
  // registration below is repeated on each call.
  std::call_once(once, [] {
    TRttiMethodTables::Declare<TQLDotNetCustomAction>([](TMethodTableBuilder<TQLDotNetCustomAction>& m) {
      m.Method(u"InvokeAssemblyMethod", &TQLDotNetCustomAction::InvokeAssemblyMethod, {u"MethodName", u"Parameter"});
    });
  });
  CoreScriptingService()->RegisterMethod(TQLDotNetCustomAction::StaticClassInfo(), u"InvokeAssemblyMethod",
                                         u"InvokeAssemblyMethod");
}

// For execute contexts alone; validation and design-time calls wrap theirs with their own kinds.
TManagedArg TQLDotNetCustomAction::Context(const std::shared_ptr<IDispatch>& context) const {
  return TManagedArg::Native(TManagedArg::wkExecuteContext, context);
}

// Returns the shared instance, made from the definition's assembly and ProgID on first use, or
// null when the assembly is not found. The callers that may be first to need it look up the action
// definition beforehand and leave when there is none, as it is used here without a test.
IManagedObjectPtr TQLDotNetCustomAction::GetDotNetObject() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    if (FObject) return FObject;
  }
  const IQLUserActionDefPtr def = GetActionDef();
  try {
    const IManagedAssemblyPtr assembly = CoreAssemblyCache()->GetAssembly(def->GetAssembly());
    if (!assembly) {
      LogError(u"Failed to load Assembly " + def->GetAssembly());
      return nullptr;
    }
    IManagedObjectPtr object = assembly->CreateInstance(def->GetProgID(), true);
    // The lock was free while the instance was being made, so another thread may have stored one
    // meanwhile. The first one stored wins and is what both threads get.
    std::lock_guard<std::mutex> lock(FLock);
    if (!FObject) FObject = object;
    return FObject;
  } catch (const ECLRException& e) {
    // The separate type lets DoCustomPropertiesChanged ignore a failed load while errors raised by
    // the class still get through.
    throw EAssemblyLoadException(e.Message());
  }
}

// Invokes a method on the existing instance and never makes one. Outside DoCustomExecute
// FStoppable is false and the call runs directly. During a run FStop.Run makes it, and the closure
// then owns the instance, names, arguments and flags, so that nothing it uses dies with this
// frame.
Variant TQLDotNetCustomAction::Call(const char16_t* interfaceName, const char16_t* method,
                                    std::vector<TManagedArg> args) {
  IManagedObjectPtr object;
  {
    std::lock_guard<std::mutex> lock(FLock);
    object = FObject;
  }
  // An unload during a run clears FObject, so a later step of that run can arrive here without an
  // instance.
  if (!object) throw Exception(u"The .NET object of the action is gone");
  if (!FStoppable) return object->Invoke(interfaceName, method, args);
  // A call left running must not write into this frame when it returns: it gets its own Booleans.
  auto flags = std::make_shared<std::deque<bool>>();
  std::vector<bool*> callers;
  // args is this method's own copy, so redirecting RefBool does not touch the caller's argument.
  // For BeforeExecute five flags are collected, starting as true, false, false, true, true.
  for (TManagedArg& arg : args)
    if (arg.RefBool) {
      flags->push_back(*arg.RefBool);
      callers.push_back(arg.RefBool);
      arg.RefBool = &flags->back();
    }
  const String name = interfaceName, member = method;
  Variant result = FStop.Run(GetDescription(), object->GetTypeName(), [object, name, member, args, flags]() mutable {
    return object->Invoke(name, member, args);
  });
  // Reached just when the call has come back in time. If Run throws, the caller's Booleans keep
  // the values they had.
  for (size_t i = 0; i < callers.size(); ++i) *callers[i] = (*flags)[i];
  return result;
}

// An empty or null answer counts as false, so a method that returns nothing reads as a refusal.
bool TQLDotNetCustomAction::CallForTrue(const char16_t* interfaceName, const char16_t* method,
                                        std::vector<TManagedArg> args) {
  const Variant result = Call(interfaceName, method, std::move(args));
  return !result.IsEmptyOrNull() && result.AsBoolean();
}

void TQLDotNetCustomAction::ActionDefLoaded(const IQLUserActionDefPtr& definition) {
  TQLBaseUserAction::ActionDefLoaded(definition);
  // Whatever the class answers, its calls can be given up on a stop.
  SetCanTerminate(true);
  // The run count starts afresh whenever the definition of an iterator action is loaded.
  if (definition->GetBaseType() == IteratorAction) FInternalRunCount = 0;
}

// ---- running ------------------------------------------------------------------------------------------------

bool TQLDotNetCustomAction::DoCustomExecute(const std::shared_ptr<IDispatch>& context) {
  // Cleared first, so that a run that fails early does not show the decision or timeout of the one
  // before.
  FDecision = false;
  FTimedOut = false;
  const auto services = CustomActionServicesOrNone();
  const IQLUserActionDefPtr def = services ? services->GetActionDef(ActionTypeID()) : nullptr;
  if (!def) {
    LogError(u"Unable to find ActionDef for action type " + ActionTypeID());
    return false;
  }
  FStop.Begin();
  FStoppable = true;
  // Undoes the set-up on each way out. FStoppable goes first, so that no later Call is sent to a
  // stop that has ended.
  struct TRelease {
    TQLDotNetCustomAction& self;
    ~TRelease() {
      self.FStoppable = false;
      self.FStop.End();
      std::lock_guard<std::mutex> lock(self.FLock);
      self.FContext.reset();
    }
  } release{*this};
  try {
    const IManagedObjectPtr object = GetDotNetObject();
    if (!object) return false;
    const TQLUserActionBaseType base = def->GetBaseType();
    // The program path ends its process through FProgramTerminateEvent, so it leaves before the
    // class's Terminate is registered below.
    if (base == ExecuteProgramAction) {
      const bool ran = RunProgram(context);
      if (ran) LogSuccess(u"Success");
      return ran;
    }
    if (base == IteratorAction) {
      if (!object->Implements(kIteratorAction))
        throw Exception(u"Action does not implement the ICustomIteratorAction interface");
      return RunIterator(context);
    }
    if (base != StandardAction && base != DecisionAction) return false;
    if (!object->Implements(kCustomAction)) throw Exception(u"Action does not implement the IQLCustomAction interface");
    {
      std::lock_guard<std::mutex> lock(FLock);
      FContext = context;
    }
    // The class is asked before Execute starts, so that Terminate is in place while Execute runs.
    // The closure invokes the object directly, because Call would send Terminate through the same
    // FStop that is waiting for Execute.
    if (CallForTrue(kCustomAction, u"GetCanTerminate", {}))
      FStop.SetTerminate([object, context] {
        std::vector<TManagedArg> args{TManagedArg::Native(TManagedArg::wkExecuteContext, context)};
        object->Invoke(kCustomAction, u"Terminate", args);
      });
    const bool answer = CallForTrue(kCustomAction, u"Execute", {Context(context)});
    // A decision succeeds whichever way it goes.
    if (answer || base == DecisionAction) LogSuccess(u"Success");
    // For a standard action the answer is the result. For a decision it is just the branch: when
    // Execute returns false, FDecision is false, yet the action returns true and has succeeded.
    if (base == StandardAction) return answer;
    FDecision = answer;
    return true;
  } catch (const EManagedCallLeftRunning& e) {
    // This handler and the two below log the failure and fall through to the false at the end.
    LogError(e.Message());
  } catch (const ECLRException& e) {
    LogManagedException(*this, u"Error executing Action : ", e);
  } catch (const Exception& e) {
    LogError(u"Error executing Action : " + e.Message());
  }
  return false;
}

// Asks the class in a fixed order: executable path, start directory, command line, then
// BeforeExecute with the run options. The process then runs, and the class gets the output and the
// exit code. A false from GetCommandLine or BeforeExecute ends the action before anything is
// started.
bool TQLDotNetCustomAction::RunProgram(const std::shared_ptr<IDispatch>& context) {
  if (!GetDotNetObject()->Implements(kExecuteAction))
    throw Exception(u"Action does not implement the IQLCustomExecuteAction interface");
  FOutPut.Clear();
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Has to be set before the process starts, as OutputLine drops lines while there is no
    // context. DoCustomExecute clears it again.
    FContext = context;
  }
  // The event is cleared under the lock because TerminateAction may be reading it on another
  // thread.
  struct TRelease {
    TQLDotNetCustomAction& self;
    ~TRelease() {
      std::lock_guard<std::mutex> lock(self.FLock);
      self.FProgramTerminateEvent.reset();
      self.FOutPut.Clear();
    }
  } release{*this};

  String path;
  if (!TryExpandExpression(u"Executable Path", TextOf(Call(kExecuteAction, u"GetExecutablePath", {Context(context)})),
                           path, false))
    return false;
  if (Trim(path).empty()) {
    LogError(u"Executable Path not set");
    return false;
  }
  String startDir = TextOf(Call(kExecuteAction, u"GetStartDir", {Context(context)}));
  // Without a start directory the program's own folder is used, with its separator: in
  // C:/tools/app.exe the last separator is at index 8, so nine characters remain, C:/tools/. A
  // bare app.exe gives an empty directory.
  if (startDir.empty()) {
    const size_t at = path.find_last_of(u"/\\");
    startDir = at == String::npos ? String() : path.substr(0, at + 1);
  }
  // GetCommandLine and BeforeExecute get the same builder, and it is read after both, so
  // BeforeExecute can still change the arguments.
  const std::shared_ptr<IDispatch> commandLine = CreateComObject(CLASS_CommandLineBuilder);
  const TManagedArg builder = TManagedArg::Native(TManagedArg::wkCommandLine, commandLine);
  if (!CallForTrue(kExecuteAction, u"GetCommandLine", {Context(context), builder})) return false;
  // Defaults that the class may change through the references; one that it leaves alone keeps the
  // value given here.
  bool redirectOut = true, redirectErr = false, live = false, hide = true, wait = true;
  if (!CallForTrue(kExecuteAction, u"BeforeExecute",
                   {Context(context), builder, TManagedArg::Ref(redirectOut), TManagedArg::Ref(redirectErr),
                    TManagedArg::Ref(live), TManagedArg::Ref(hide), TManagedArg::Ref(wait)}))
    return false;
  // Set before the process starts, since it decides whether output is handed on afterwards in one
  // piece.
  FLiveCapture = live;

  const IProcessPtr process = TProcess::NewProcess();
  process->SetExecutable(path);
  if (auto args = std::dynamic_pointer_cast<ICommandLineBuilder>(commandLine)) {
    process->SetParams(args->GetAsString());
    // The log gets its own text from the builder, separate from the real arguments.
    process->SetLogParams(args->GetAsLogString());
  }
  process->SetStartDir(startDir);
  process->SetWaitForCompletion(wait);
  process->SetHideWindow(hide);
  SetTimeoutOptions(*process);
  // Callback, redirection and the terminate event serve a process that is waited for. One that is
  // left running gets none of them, whatever BeforeExecute asked for, and the action stops being
  // terminable.
  if (wait) {
    process->SetCallBack(std::dynamic_pointer_cast<IStdIOCallback>(AsAction()));
    process->SetRedirectStdOut(redirectOut);
    process->SetRedirectStdErr(redirectErr);
    ArmProgramTerminate(*process, FLock, FProgramTerminateEvent);
  } else {
    process->SetRedirectStdOut(false);
    process->SetRedirectStdErr(false);
    SetCanTerminate(false);
  }
  // Read back from the process, so that it is false when the process is not waited for.
  const bool captured = process->GetRedirectStdOut() || process->GetRedirectStdErr();
  if (!FLiveCapture && captured) FOutPut.Clear();
  int32_t exitCode = static_cast<int32_t>(process->Execute());
  // Detached before the gathered text is read, so that the process no longer calls into the
  // action.
  process->SetCallBack(nullptr);
  if (!FLiveCapture && captured) {
    try {
      const String text = FOutPut.Text();
      // Without live capture the class gets the whole text in a single OnStdOut call, and no call
      // when the text is empty.
      if (!text.empty()) Call(kExecuteAction, u"OnStdOut", {Context(context), TManagedArg::Of(Variant(text))});
    } catch (const ECLRException&) {
      // Passed on to DoCustomExecute, which logs it with its .NET details and fails the action.
      throw;
    } catch (const Exception& e) {
      LogError(u"Error reading output : " + e.Message());
      // Takes the place of the process's own exit code, so OnInterpretResult is given -9999.
      exitCode = -9999;
    }
  }
  // A timeout is noted and logged but does not end the method: the class still interprets the exit
  // code.
  if (process->GetTimedOut()) {
    FTimedOut = true;
    LogError(u"Execution timed out.");
  }
  const TManagedArg code = TManagedArg::Of(Variant(static_cast<int>(exitCode)));
  // OnInterpretResult just picks the handler, and the handler's answer is the result. If exit code
  // 1 is judged bad and OnFailure returns true, the action succeeds.
  const bool good = CallForTrue(kExecuteAction, u"OnInterpretResult", {Context(context), code});
  return CallForTrue(kExecuteAction, good ? u"OnSuccess" : u"OnFailure", {Context(context), code});
}

// Goes to the instance directly and not through Call, as lines arrive while the run itself is
// waiting for the process. FLock is held during the Invoke, so nothing called from it on this
// thread may take that lock again.
void TQLDotNetCustomAction::OutputLine(bool stdErr, const String& line) {
  // Each call into the object under the lock: reader threads deliver lines one at a time.
  std::lock_guard<std::mutex> lock(FLock);
  // A line that comes after the context was released or the instance unloaded is dropped.
  if (!FObject || !FContext) return;
  std::vector<TManagedArg> args{Context(FContext), TManagedArg::Of(Variant(line))};
  FObject->Invoke(kExecuteAction, stdErr ? u"OnStdErr" : u"OnStdOut", args);
}

void TQLDotNetCustomAction::OnStdOutData(IProcess&, const String& data) { TakeOutput(false, data); }
void TQLDotNetCustomAction::OnStdErrData(IProcess&, const String& data) { TakeOutput(true, data); }

// ---- the loop steps ------------------------------------------------------------------------------------------

bool TQLDotNetCustomAction::FillIteratorItems(const std::shared_ptr<IDispatch>& context, bool& reportCount) {
  reportCount = true;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FContext = context;
  }
  try {
    return CallForTrue(kIteratorAction, u"InitialiseIterator",
                       {Context(context), TManagedArg::Native(TManagedArg::wkStrings, FIteratorList)});
  } catch (const ECLRException& e) {
    // The head alone: the loop's report of its failure has no room for the trace.
    reportCount = false;
    throw Exception(u"Error occurred in OnInitialiseIterator: " + ManagedExceptionHead(e));
  } catch (const Exception& e) {
    reportCount = false;
    throw Exception(u"Error occurred in OnInitialiseIterator: " + e.Message());
  }
}

bool TQLDotNetCustomAction::IsVariableCompulsory(const std::shared_ptr<IDispatch>& context) {
  return CallForTrue(kIteratorAction, u"IsVariableCompulsory", {Context(context)});
}

bool TQLDotNetCustomAction::GetCurrentItem(const std::shared_ptr<IDispatch>& context, Variant& item) {
  try {
    // The class gets the list and the current iteration number and picks the value itself. The
    // item is passed on as text, and an empty or null answer becomes an empty string.
    item = Variant(TextOf(Call(kIteratorAction, u"GetCurrentValue",
                               {Context(context), TManagedArg::Native(TManagedArg::wkStrings, FIteratorList),
                                TManagedArg::Of(Variant(FCurrentIteration))})));
    return true;
  } catch (const ECLRException& e) {
    throw Exception(u"Error calling OnGetCurrentValue: " + ManagedExceptionHead(e));
  } catch (const Exception& e) {
    throw Exception(u"Error calling OnGetCurrentValue: " + e.Message());
  }
}

// ---- validation and design time ---------------------------------------------------------------------------------

bool TQLDotNetCustomAction::DoCustomValidate(const std::shared_ptr<IDispatch>& context) {
  const auto errors = std::dynamic_pointer_cast<ICustomActionValidateContext>(context);
  auto addError = [&](const String& title, const String& message) {
    if (errors) errors->AddError(title, message);
  };
  const auto services = CustomActionServicesOrNone();
  const IQLUserActionDefPtr def = services ? services->GetActionDef(ActionTypeID()) : nullptr;
  if (!def) {
    addError(u"ActionDef", u"Unable to get Actiondef for action");
    return false;
  }
  const TQLUserActionBaseType base = def->GetBaseType();
  const TManagedArg validate = TManagedArg::Native(TManagedArg::wkValidateContext, context);
  try {
    const IManagedObjectPtr object = GetDotNetObject();
    if (!object) {
      addError(u"Error", u"Unable to create an instance of " + def->GetProgID());
      return false;
    }
    if (base == ExecuteProgramAction) {
      if (!object->Implements(kExecuteAction)) {
        // Reported directly under the title Error. The other base types throw for a missing
        // interface and are reported by the last handler below under Error executing Action.
        addError(u"Error", u"Action does not implement the IQLCustomExecuteAction interface");
        return false;
      }
      return CallForTrue(kExecuteAction, u"Validate", {validate});
    }
    if (base == IteratorAction) {
      if (!object->Implements(kIteratorAction))
        throw Exception(u"Action does not implement the ICustomIteratorAction interface");
      return CallForTrue(kIteratorAction, u"Validate", {validate});
    }
    if (!object->Implements(kCustomAction)) throw Exception(u"Action does not implement the IQLCustomAction interface");
    return CallForTrue(kCustomAction, u"Validate", {validate});
  } catch (const ECLRException& e) {
    // A .NET failure becomes separate entries for message, source and, if there is one, stack
    // trace.
    addError(u"Error executing Action", e.Message());
    addError(u"Source", e.Source());
    if (!e.StackTrace().empty()) addError(u"StackTrace", e.StackTrace());
  } catch (const Exception& e) {
    addError(base == ExecuteProgramAction ? u"Error" : u"Error executing Action", e.Message());
  }
  return false;
}

// Shared by the loaded and changed events, which differ in method name and prefix. A class without
// the design-time interface is skipped quietly, while a missing definition is logged.
void TQLDotNetCustomAction::DesignEvent(const std::shared_ptr<IDispatch>& context, const char16_t* method,
                                        const String& prefix) {
  if (!context) throw EAssertionFailed(u"A design-time event needs its context");
  const auto services = CustomActionServicesOrNone();
  if (!services || !services->GetActionDef(ActionTypeID())) {
    LogError(u"Unable to find ActionDef for action type " + ActionTypeID());
    return;
  }
  try {
    const IManagedObjectPtr object = GetDotNetObject();
    if (!object || !object->Implements(kDesignTime)) return;
    std::vector<TManagedArg> args{TManagedArg::Native(TManagedArg::wkDesignTimeContext, context)};
    object->Invoke(kDesignTime, method, args);
  } catch (const ECLRException& e) {
    throw Exception(prefix + e.Message() + u"\r\nSource : " + e.Source() + u"\r\n" + e.StackTrace());
  } catch (const EAssemblyLoadException&) {
    // Rethrown unchanged, since the handler below would wrap it in a plain Exception and
    // DoCustomPropertiesChanged could no longer recognise it.
    throw;
  } catch (const Exception& e) {
    throw Exception(prefix + e.Message());
  }
}

void TQLDotNetCustomAction::DoCustomLoaded(const std::shared_ptr<IDispatch>& context) {
  DesignEvent(context, u"OnLoaded", u"Error calling OnLoaded of action : ");
}

void TQLDotNetCustomAction::DoCustomPropertiesChanged(const std::shared_ptr<IDispatch>& context) {
  try {
    DesignEvent(context, u"OnPropertiesChanged", u"Error calling OnPropertiesChanged of action : ");
  } catch (const EAssemblyLoadException&) {
    // An assembly that cannot load is reported when the action runs or is checked.
  }
}

void TQLDotNetCustomAction::DoCustomCleanUp(const std::shared_ptr<IDispatch>& context) {
  IManagedObjectPtr object;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Read directly, so that a clean-up does not load an assembly for an instance that was never
    // made.
    object = FObject;
  }
  if (!object || !object->Implements(kCleanup)) return;
  std::vector<TManagedArg> args{TManagedArg::Native(TManagedArg::wkDesignTimeContext, context)};
  object->Invoke(kCleanup, u"OnCleanup", args);
}

// ---- state -------------------------------------------------------------------------------------------------------

Variant TQLDotNetCustomAction::InvokeAssemblyMethod(const String& methodName, const Variant& parameter) {
  const auto services = CustomActionServicesOrNone();
  if (!services || !services->GetActionDef(ActionTypeID()))
    throw Exception(u"Could not find ActionDef for this action.");
  const IManagedObjectPtr object = GetDotNetObject();
  if (!object)
    throw Exception(u"Unable to create an instance of " + services->GetActionDef(ActionTypeID())->GetProgID());
  return object->InvokeMember(methodName, parameter);
}

void TQLDotNetCustomAction::RenameVariableReference(const String& oldName, const String& newName) {
  const auto services = CustomActionServicesOrNone();
  // An action without a type id or definition has no class to tell, so this returns without an
  // error.
  if (ActionTypeID().empty() || !services || !services->GetActionDef(ActionTypeID())) return;
  try {
    const IManagedObjectPtr object = GetDotNetObject();
    if (!object || !object->Implements(u"ICustomActionRenameVariables")) return;
    RunInContext(TContextKind::ckDesignTime, [&](const std::shared_ptr<IDispatch>& context) {
      const std::shared_ptr<IDispatch> lines = CreateComObject(CLASS_StringsImpl);
      // The rename travels as one name=value line: renaming Src to Source gives Src=Source.
      if (auto strings = std::dynamic_pointer_cast<IStringsObject>(lines)) strings->Add(oldName + u"=" + newName);
      std::vector<TManagedArg> args{TManagedArg::Native(TManagedArg::wkDesignTimeContext, context),
                                    TManagedArg::Native(TManagedArg::wkStrings, lines)};
      object->Invoke(u"ICustomActionRenameVariables", u"RenameVariables", args);
      return true;
    });
  } catch (const ECLRException& e) {
    // Shown through ShowHookError and not thrown, so the rename goes on for the caller.
    ShowHookError(u"Error occured in OnRenameVariables action event:\r\n" + e.Message() + u"\r\nSource : " +
                  e.Source() + u"\r\n" + e.StackTrace());
  } catch (const Exception& e) {
    ShowHookError(u"Error occured in OnRenameVariables action event:\r\n" + e.Message());
  }
}

void TQLDotNetCustomAction::NotifyUnloadPending() {
  bool had;
  {
    // The lock is released before the clean-up, because DoCustomCleanUp takes it itself and it is
    // not recursive.
    std::lock_guard<std::mutex> lock(FLock);
    had = FObject != nullptr;
  }
  if (had) CallCleanUp();
  std::lock_guard<std::mutex> lock(FLock);
  // Dropped after the clean-up has used it; the next GetDotNetObject makes a fresh instance.
  FObject.reset();
  FContext.reset();
}

void TQLDotNetCustomAction::ReloadFromActionDef() {
  TQLBaseUserAction::ReloadFromActionDef();
  // Unloading makes the next use load the assembly again from the reloaded definition. The cache
  // is shared, so other actions registered with it are affected too.
  CoreAssemblyCache()->UnloadAppDomain();
}

void TQLDotNetCustomAction::Reset() {
  // The state cleared here belongs to the loop, so other base types have nothing to reset.
  if (GetBaseActionType() != IteratorAction) return;
  ResetIteratorState();
  FExitLoop = false;
}

String TQLDotNetCustomAction::GetStatusText() const { return IteratorStatusText(); }

void TQLDotNetCustomAction::StopSignalled() {
  TQLBaseUserAction::StopSignalled();
  FStop.Request();
}

void TQLDotNetCustomAction::TerminateAction() {
  TQLBaseUserAction::TerminateAction();
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The event is set while a waited-for program runs and ends that process; EndNow below deals
    // with a .NET call in progress. Both are needed, as a program action can be in either phase.
    if (FProgramTerminateEvent) FProgramTerminateEvent->SetEvent();
  }
  // The class's Terminate is called by the waiting run, on a thread of its own.
  FStop.EndNow();
}

}  // namespace ql
