// The object-backed custom actions.
#include "core/customactions/ComBasedAction.h"

#include "core/builtinactions/BaseIterator.h"
#include "core/scripting/ManagedEngine.h"
#include "platform/com/ComTypes.h"
#include "platform/com/ObjectFactory.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Runs and validates custom actions whose behaviour lives in an object created from the
// definition's ProgID. A run creates a new object, checks that it answers the member its kind
// needs, keeps it in FObject for the length of the run and then branches by base type. For a
// program, the object supplies the path and command line and later judges the exit code; for a
// loop, the base class drives the steps and calls back into the iterator methods here. FObject,
// the context and the terminate event change under FLock, because output and termination can
// arrive on other threads during a run.
QL_DEFINE_CLASS(TQLComBasedAction, TQLBaseUserAction) {}

const TQLActionTypeInfo& TQLComBasedAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Object Custom Action", u"", false};
  return info;
}

namespace {

constexpr const char16_t* kNoStandard = u"Action does not implement IQLCustomAction interface!";
constexpr const char16_t* kNoExecute = u"Action does not implement IQLCustomExecuteAction interface!";
constexpr const char16_t* kNoIterator = u"Action does not implement IQLCustomIteratorAction interface!";

// The member that tells which of the three kinds an object serves.
const char16_t* KindMember(TQLUserActionBaseType base) {
  switch (base) {
    case StandardAction: return u"Execute";
    case ExecuteProgramAction: return u"GetExecutablePath";
    case IteratorAction: return u"InitialiseIterator";
    default: return u"Execute";  // a decision answers through Execute too
  }
}

const char16_t* MissingKindText(TQLUserActionBaseType base) {
  // A decision falls into the last case, in line with KindMember, which tests it for Execute.
  return base == ExecuteProgramAction ? kNoExecute : base == IteratorAction ? kNoIterator : kNoStandard;
}

// Looks the name up without calling it, so optional members can be probed before use.
bool Serves(IDispatch& object, const char16_t* member) {
  std::vector<DISPID> ids;
  return Succeeded(object.GetIDsOfNames({String(member)}, ids));
}

Variant Call(IDispatch& object, const char16_t* member, std::vector<Variant> args) {
  return DispatchCall(object, member, args);
}

bool CallForTrue(IDispatch& object, const char16_t* member, std::vector<Variant> args) {
  return VarToBoolean(Call(object, member, std::move(args)));
}

// Makes a missing answer and an empty text look the same, so callers need a single empty check.
String Text(const Variant& value) { return value.IsEmptyOrNull() ? String() : value.AsString(); }

}  // namespace

void TQLComBasedAction::ActionDefLoaded(const IQLUserActionDefPtr& definition) {
  TQLBaseUserAction::ActionDefLoaded(definition);
  // Copied at binding time, whereas the base type is read from the definition again on each run.
  FProgID = definition->GetProgID();
  if (definition->GetBaseType() == IteratorAction) FInternalRunCount = 0;
}

void TQLComBasedAction::ReloadFromActionDef() {
  TQLBaseUserAction::ReloadFromActionDef();
  // Taken only after the base has reloaded, so that work runs outside the lock.
  std::lock_guard<std::mutex> lock(FLock);
  FObject.reset();
}

bool TQLComBasedAction::DoCustomExecute(const std::shared_ptr<IDispatch>& context) {
  // Cleared before the first possible return, so a run that fails early does not show the result
  // of the one before.
  FTimedOut = false;
  FDecision = false;
  const auto services = CustomActionServicesOrNone();
  const IQLUserActionDefPtr def = services ? services->GetActionDef(ActionTypeID()) : nullptr;
  if (!def) return false;
  try {
    if (FProgID.empty()) {
      LogError(u"ProgID not set in Action definition!");
      return false;
    }
    const std::shared_ptr<IDispatch> object = TObjectFactory::Create(FProgID);
    const TQLUserActionBaseType base = def->GetBaseType();
    // Checked before the object is stored in FObject, so TerminateAction and the output path never
    // see one of the wrong kind.
    if (!Serves(*object, KindMember(base))) {
      LogError(MissingKindText(base));
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(FLock);
      FObject = object;
    }
    // Clears FObject on every way out, exceptions included. The local pointer keeps the object
    // alive until after that. The block above has already given up the lock, which matters because
    // std::mutex cannot be locked twice by one thread.
    struct TRelease {
      TQLComBasedAction& self;
      ~TRelease() {
        std::lock_guard<std::mutex> lock(self.FLock);
        self.FObject.reset();
      }
    } release{*this};
    switch (base) {
      case StandardAction:
        // Asked before Execute, since TerminateAction consults the flag while Execute is still
        // running.
        if (Serves(*object, u"GetCanTerminate")) SetCanTerminate(CallForTrue(*object, u"GetCanTerminate", {}));
        return CallForTrue(*object, u"Execute", {Variant(context)});
      case ExecuteProgramAction: return RunProgram(context);
      case IteratorAction: return RunIterator(context);
      // The answer goes into FDecision and the return value only says that the action ran, so a
      // "false" decision is not a failed action.
      case DecisionAction: FDecision = CallForTrue(*object, u"Execute", {Variant(context)}); return true;
    }
    return false;
  } catch (const Exception& e) {
    LogError(u"Error executing action : " + e.Message());
    return false;
  }
}

// Makes the same checks as a run but keeps its object local, so validating does not touch FObject.
bool TQLComBasedAction::DoCustomValidate(const std::shared_ptr<IDispatch>& context) {
  const auto services = CustomActionServicesOrNone();
  const IQLUserActionDefPtr def = services ? services->GetActionDef(ActionTypeID()) : nullptr;
  if (!def) return false;
  // The context may not offer this interface; the messages are then dropped and the false result
  // alone reports the problem.
  const auto errors = std::dynamic_pointer_cast<ICustomActionValidateContext>(context);
  auto addError = [&](const String& title, const String& message) {
    if (errors) errors->AddError(title, message);
  };
  if (FProgID.empty()) {
    addError(u"Error", u"ProgID not set in Action definition!");
    return false;
  }
  try {
    const std::shared_ptr<IDispatch> object = TObjectFactory::Create(FProgID);
    const TQLUserActionBaseType base = def->GetBaseType();
    if (!Serves(*object, KindMember(base))) {
      addError(u"Error", MissingKindText(base));
      return false;
    }
    // Validate is optional: an object without it counts as valid once its kind has been confirmed.
    return !Serves(*object, u"Validate") || CallForTrue(*object, u"Validate", {Variant(context)});
  } catch (const Exception& e) {
    addError(u"Error executing action", e.Message());
    return false;
  }
}

// ---- the program ----------------------------------------------------------------------------------------

bool TQLComBasedAction::RunProgram(const std::shared_ptr<IDispatch>& context) {
  // The reference holds for the whole method because DoCustomExecute keeps its own pointer to the
  // object.
  IDispatch& object = *FObject;
  FOutPut.Clear();
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Stored for OutputLine and TerminateAction, which are not given a context of their own.
    FCustomActionContext = context;
  }
  // Also covers the early returns below. Once the event is gone, a late TerminateAction has
  // nothing left to signal.
  struct TRelease {
    TQLComBasedAction& self;
    ~TRelease() {
      std::lock_guard<std::mutex> lock(self.FLock);
      self.FCustomActionContext.reset();
      self.FProgramTerminateEvent.reset();
    }
  } release{*this};

  String path;
  if (!TryExpandExpression(u"Executable Path", Text(Call(object, u"GetExecutablePath", {Variant(context)})), path,
                           false))
    return false;
  // Tested after expansion, because an expression that is not blank itself can still expand to
  // blanks.
  if (Trim(path).empty()) {
    LogError(u"Executable Path not set");
    return false;
  }
  String startDir = Serves(object, u"GetStartDir") ? Text(Call(object, u"GetStartDir", {Variant(context)})) : String();
  // Falls back to the program's own folder, separator included: "/opt/tools/run" gives
  // "/opt/tools/", while a bare "run" has no separator and leaves the directory empty.
  if (startDir.empty()) {
    const size_t at = path.find_last_of(u"/\\");
    startDir = at == String::npos ? String() : path.substr(0, at + 1);
  }
  const std::shared_ptr<IDispatch> commandLine = CreateComObject(CLASS_CommandLineBuilder);
  if (!CallForTrue(object, u"GetCommandLine", {Variant(context), Variant(commandLine)})) return false;

  // These are the values that hold when the object has no BeforeExecute. They are passed by
  // reference, so it can change each one, and they are read back only after it returns; a false
  // result cancels the run before a process is created.
  auto redirectOut = std::make_shared<Variant>(true), redirectErr = std::make_shared<Variant>(false),
       live = std::make_shared<Variant>(FLiveCapture), hide = std::make_shared<Variant>(true),
       wait = std::make_shared<Variant>(true);
  if (Serves(object, u"BeforeExecute") &&
      !CallForTrue(object, u"BeforeExecute",
                   {Variant(context), Variant(commandLine), Variant::Ref(redirectOut), Variant::Ref(redirectErr),
                    Variant::Ref(live), Variant::Ref(hide), Variant::Ref(wait)}))
    return false;
  // Kept in the member, as the check after the run needs to know whether output was already handed
  // over live.
  FLiveCapture = VarToBoolean(*live);

  const IProcessPtr process = TProcess::NewProcess();
  process->SetExecutable(path);
  if (auto builder = std::dynamic_pointer_cast<ICommandLineBuilder>(commandLine)) {
    process->SetParams(builder->GetAsString());
    process->SetLogParams(builder->GetAsLogString());
  }
  process->SetStartDir(startDir);
  process->SetWaitForCompletion(VarToBoolean(*wait));
  process->SetHideWindow(VarToBoolean(*hide));
  SetTimeoutOptions(*process);
  // Capturing output and stopping the program make sense only while the action waits for it. With
  // wait set to false both redirections are switched off, even if BeforeExecute asked for them.
  if (process->GetWaitForCompletion()) {
    process->SetCallBack(std::dynamic_pointer_cast<IStdIOCallback>(AsAction()));
    process->SetRedirectStdOut(VarToBoolean(*redirectOut));
    process->SetRedirectStdErr(VarToBoolean(*redirectErr));
    ArmProgramTerminate(*process, FLock, FProgramTerminateEvent);
    // Lets TerminateAction call the object's own Terminate as well as signal the event.
    SetCanTerminate(true);
  } else {
    process->SetRedirectStdOut(false);
    process->SetRedirectStdErr(false);
  }
  const bool captured = process->GetRedirectStdOut() || process->GetRedirectStdErr();
  const uint32_t exitCode = process->Execute();
  process->SetCallBack(nullptr);
  // Without live capture the object gets the collected text in one call here; with it, OutputLine
  // has been passing lines on during the run.
  if (!FLiveCapture && captured && Serves(object, u"OnStdOut"))
    Call(object, u"OnStdOut", {Variant(context), Variant(FOutPut.Text())});
  // Does not return: the object still interprets the exit code and has the last word on the
  // result.
  if (process->GetTimedOut()) {
    FTimedOut = true;
    LogError(u"Execution timed out.");
  }
  // The cast keeps the bits, so an exit code of 0xFFFFFFFF reaches the object as -1.
  const Variant code(static_cast<int32_t>(exitCode));
  const bool good = CallForTrue(object, u"OnInterpretResult", {Variant(context), code});
  // The action's result is what the chosen handler returns, not the interpretation itself: an
  // OnFailure that answers true makes the action succeed.
  return CallForTrue(object, good ? u"OnSuccess" : u"OnFailure", {Variant(context), code});
}

// Copies both pointers under the lock and calls the object outside it. The copies keep the object
// alive if the run ends meanwhile, and a slow handler does not hold up TerminateAction. A line is
// dropped when there is no object or it lacks the member.
void TQLComBasedAction::OutputLine(bool stdErr, const String& line) {
  std::shared_ptr<IDispatch> object, context;
  {
    std::lock_guard<std::mutex> lock(FLock);
    object = FObject;
    context = FCustomActionContext;
  }
  const char16_t* member = stdErr ? u"OnStdErr" : u"OnStdOut";
  if (object && Serves(*object, member)) Call(*object, member, {Variant(context), Variant(line)});
}

void TQLComBasedAction::OnStdOutData(IProcess&, const String& data) { TakeOutput(false, data); }
void TQLComBasedAction::OnStdErrData(IProcess&, const String& data) { TakeOutput(true, data); }

// ---- the loop steps ---------------------------------------------------------------------------------------

bool TQLComBasedAction::FillIteratorItems(const std::shared_ptr<IDispatch>& context, bool& reportCount) {
  // Set before the call and taken back on an exception, so the caller sees false there although
  // the method throws.
  reportCount = true;
  try {
    return CallForTrue(*FObject, u"InitialiseIterator", {Variant(context), Variant(FIteratorList)});
  } catch (const Exception& e) {
    reportCount = false;
    throw Exception(u"Error occurred in OnInitialiseIterator: " + e.Message());
  }
}

bool TQLComBasedAction::IsVariableCompulsory(const std::shared_ptr<IDispatch>& context) {
  // An object that does not answer the question is treated as if it had said yes.
  return !Serves(*FObject, u"IsVariableCompulsory") ||
         CallForTrue(*FObject, u"IsVariableCompulsory", {Variant(context)});
}

bool TQLComBasedAction::GetCurrentItem(const std::shared_ptr<IDispatch>& context, Variant& item) {
  try {
    // The item is always a text, and an empty or Null answer becomes an empty string. Failure is
    // reported by the exception, never by returning false.
    item = Variant(
        Text(Call(*FObject, u"GetCurrentValue",
                  {Variant(context), Variant(FIteratorList), Variant(static_cast<int32_t>(FCurrentIteration))})));
    return true;
  } catch (const Exception& e) {
    throw Exception(u"Error calling OnGetCurrentValue: " + e.Message());
  }
}

// ---- state ----------------------------------------------------------------------------------------------------

void TQLComBasedAction::Reset() {
  // The loop state is put back only if a loop had started, with -1 standing for a count not yet
  // known; the two flags below are cleared in any case.
  if (FInitialised) {
    FCurrentIteration = 0;
    FIterationCount = -1;
    FIterationCountSet = false;
    FInitialised = false;
    FFinished = false;
  }
  FExitLoop = false;
  FTimedOut = false;
}

void TQLComBasedAction::TerminateAction() {
  TQLBaseUserAction::TerminateAction();
  // Held through the object's Terminate as well, so the end of a run cannot clear FObject halfway.
  // Nothing reached from that call may take FLock again on this thread.
  std::lock_guard<std::mutex> lock(FLock);
  // Signalled before the object is called, so the program is told to stop even if Terminate is
  // slow or throws.
  if (FProgramTerminateEvent) FProgramTerminateEvent->SetEvent();
  if (FObject && GetCanTerminate() && Serves(*FObject, u"Terminate")) {
    try {
      Call(*FObject, u"Terminate", {Variant(FCustomActionContext)});
    } catch (const Exception&) {
      // The program's own stop still ends it.
    }
  }
}

}  // namespace ql
