// The user action base: binding, the property store, the context frame and the loop and decision steps.
#include "core/customactions/BaseUserAction.h"

#include "core/actions/Service.h"
#include "core/builtinactions/BaseIterator.h"
#include "core/appservices/ioc/IoC.h"
#include "core/foundation/Strings.h"
#include "core/customactions/ManagedCall.h"
#include "core/customactions/UserActionInfo.h"
#include "core/interfaces/Validation.h"
#include "core/process/Event.h"
#include "core/process/Interfaces.h"
#include "core/scripting/Functions.h"
#include "platform/com/ComTypes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Ties an action to a definition looked up by type id, and runs the hooks of its subclasses
// against a store that holds the values of the definition's properties. Bind fills the store, adds
// the event scripts and raises FIsValid; while that flag is down, property values go to a kept
// list instead of the store. Hooks go through RunInContext, which does nothing without a type id,
// so binding has to come before loading, validating or running. For loops, RunIterator moves the
// pass counter, and GetNextActionSource and GetNextAction read the same flags to choose between
// the children, the loop itself and the parent.
QL_DEFINE_CLASS(TQLBaseUserAction, TQLAction) {
  using T = TQLBaseUserAction;
  b.Implements<ISerializeAs>();
  b.Implements<IMadeAtLoad>();
  b.Implements<ICustomPropertyObject>();
  // These three defaults equal the initial values of FEnableTimeout, FTimeoutlength and
  // FTerminateOnTimeout in the header, so a change to one side needs the same change on the other.
  b.Bool(u"EnableTimeout", &T::GetEnableTimeout, &T::SetEnableTimeout).Default(false);
  b.Integer(u"TimeoutLength", &T::GetTimeoutLength, &T::SetTimeoutLength).Default(2);
  b.Bool(u"TerminateOnTimeout", &T::GetTerminateOnTimeout, &T::SetTerminateOnTimeout).Default(true);
  b.String(u"CustomActionName", &T::GetCustomActionName, &T::SetCustomActionName);
}

const TQLActionTypeInfo& TQLBaseUserAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Custom Action", u"", false};
  return info;
}

// A failed lookup becomes null, and the callers here each have an answer for it: SetActionTypeID
// takes the id as given, Bind acts as if the definition were missing, and GetBaseActionType
// answers StandardAction.
std::shared_ptr<IQLCustomActionServices> CustomActionServicesOrNone() {
  try {
    return TCoreCustomActions::Services();
  } catch (const Exception&) {
    return nullptr;
  }
}

// The store exists from construction on, because methods such as HasProperty and
// GetFormattedDescription use it without a null check.
TQLBaseUserAction::TQLBaseUserAction() : FPropertyStore(CoPropertyStoreImpl::Create()) {}

TQLBaseUserAction::~TQLBaseUserAction() = default;

// ---- binding ------------------------------------------------------------------------------------------

void TQLBaseUserAction::SetActionTypeID(const String& value) {
  const auto services = CustomActionServicesOrNone();
  const String id = services ? services->GetPackageFileName(value) : value;
  // Bind clears the store, so setting the same id again must stop here or it would throw away the
  // property values already set.
  if (id == ActionTypeID()) return;
  Bind(id);
}

namespace {

// Clears the parameters before adding them, so it can run again on the same script, as it does
// from Bind and from InitialiseScriptParams. The two fixed parameters come first: an event that
// declares two of its own ends up with four.
void SetEventParams(const IQLActionScriptPtr& script, const IQLUserActionEventDefPtr& event) {
  const IQLActionScriptParamsPtr params = script->Params();
  if (!params) return;
  params->Clear();
  params->Add(u"Action", ptConst);
  params->Add(u"ActionProperties", ptConst)->SetParamTypeName(u"PropertyStore");
  for (int i = 0; i < event->ParameterCount(); ++i) {
    const IQLUserActionScriptParamDefPtr p = event->GetParameter(i);
    params->Add(p->GetName(), p->GetParamType() == ptInOut ? ptVar : ptConst);
  }
}

}  // namespace

void TQLBaseUserAction::Bind(const String& value) {
  TQLAction::SetActionTypeID(value);
  auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(FPropertyStore);
  if (!builder) return;
  builder->Clear();
  const auto services = CustomActionServicesOrNone();
  const IQLUserActionDefPtr def = services && !value.empty() ? services->GetActionDef(value) : nullptr;
  // Blanking the id is what stops the hooks, since RunInContext, Execute and Validate all test for
  // an empty id. With FIsValid down, property values read from now on are kept aside by
  // UpdateProperty.
  if (!def) {
    TQLAction::SetActionTypeID(String());
    FIsValid = false;
    return;
  }
  // Runs before the properties are added, so an override sees the store cleared but still empty.
  ActionDefLoaded(def);
  for (int i = 0; i < def->PropertyCount(); ++i) {
    const IQLUserActionPropertyDefPtr p = def->GetProperty(i);
    const int type = static_cast<int>(p->GetPropertyType());
    IPropertyPtr property;
    try {
      property = builder->AddProperty(p->GetName(), type, Variant(p->GetDefaultValue()));
    } catch (const Exception&) {
      // A default that does not fit its type leaves the type's zero.
      property = builder->AddProperty(p->GetName(), type, Variant());
    }
    property->Set_Hidden(p->GetIsHidden());
    property->Set_ReadOnly(p->GetIsReadOnly());
    property->Set_Category(p->GetCategory());
    property->Set_Description(p->GetDescription());
    property->Set_Alias(p->GetAlias());
    property->Set_StringSubType(static_cast<uint8_t>(p->GetStringPropertySubtype()));
    property->Set_FileFilter(p->GetFileFilter());
    property->Set_Encrypted(p->GetEncrypted());
  }
  // Raised early for the replay below: with the flag down, UpdateProperty would only push each
  // value back onto the kept list.
  FIsValid = true;
  // Values read before the type id (a format that stores them first) now find their properties.
  std::vector<TKeptProperty> early;
  // The swap empties the member first, so nothing stays behind to be replayed by a later Bind.
  early.swap(FKeptProperties);
  for (const TKeptProperty& kept : early) UpdateProperty(kept.Name, kept.Value);
  // Lowered again while scripts are added: InitialiseScriptParams stops after its base part when
  // the flag is down, which leaves the event parameters to the SetEventParams call in this loop.
  FIsValid = false;
  // Taken before the definition's events are added, so it counts only the scripts that were there
  // already. With two present it stays 2, however many events follow.
  FBaseEventCount = GetScriptCount();
  for (int i = 0; i < def->EventCount(); ++i) {
    const IQLUserActionEventDefPtr event = def->GetEvent(i);
    SetEventParams(AddScript(event->GetName()), event);
  }
  FIsValid = true;
}

void TQLBaseUserAction::ActionDefLoaded(const IQLUserActionDefPtr& definition) {
  const auto services = CustomActionServicesOrNone();
  const IQLUserActionPackageDefPtr package =
      services ? services->GetPackageOfAction(definition->GetActionID()) : nullptr;
  // Zero when there is no package, so in ReloadFromActionDef a package with a load time above zero
  // counts as newer.
  FLastLoadedFromActionDef = package ? package->GetLastLoaded() : 0;
  FActionName = definition->GetActionName();
  FDescriptionFormat = definition->GetDescriptionFormat();
  FQuickHelpFilename = definition->GetQuickHelpFilename();
  FHelpTopicID = definition->GetHelpTopicID();
  FCustomActionCopyright = definition->GetCopyright();
  FCustomActionAuthor = definition->GetAuthor();
  // SetEnableTimeout stores false while FCanTimeout is false, so the definition has to be bound
  // before an EnableTimeout of true can take hold.
  FCanTimeout = FCanImpersonateUser = definition->GetBaseType() == ExecuteProgramAction;
  // Known before the run: the engine reads it when the action becomes the running one, and a
  // second stop reaches only an action that can be terminated.
  SetCanTerminate(definition->GetBaseType() == ExecuteProgramAction);
  FEncryptedPackage = package && package->GetIsEncrypted();
  FSerializeAs = definition->GetSerializeAs();
}

// Raises where GetBaseActionType falls back to StandardAction. IsIteratorAction and IsLoopAction
// come through here, so they raise as well on an action that is not bound.
IQLUserActionDefPtr TQLBaseUserAction::GetActionDef() const {
  const auto services = CustomActionServicesOrNone();
  IQLUserActionDefPtr def = services ? services->GetActionDef(ActionTypeID()) : nullptr;
  if (!def) throw Exception(u"ActionDef not found for type " + ActionTypeID());
  return def;
}

// Answers StandardAction for an unbound action, which lets Execute, GetNextActionSource and the
// status text treat it as an ordinary one.
TQLUserActionBaseType TQLBaseUserAction::GetBaseActionType() const {
  const auto services = CustomActionServicesOrNone();
  const IQLUserActionDefPtr def =
      services && !ActionTypeID().empty() ? services->GetActionDef(ActionTypeID()) : nullptr;
  return def ? def->GetBaseType() : StandardAction;
}

// Only loops and decisions have a type of their own; program actions fall under the default with
// the standard ones.
TQLActionType TQLBaseUserAction::GetActionType() const {
  switch (GetBaseActionType()) {
    case IteratorAction: return atIteratorAction;
    case DecisionAction: return atIfThenAction;
    default: return atStandardAction;
  }
}

String TQLBaseUserAction::GetActionPackage() const {
  TRareParts& rare = Rare();
  if (!rare.ActionPackageKnown) {
    // Set before the lookup, so a lookup that raises is remembered as an empty package name and
    // not tried again on each call.
    rare.ActionPackageKnown = true;
    try {
      rare.ActionPackage = ActionServiceInternal()->GetPackageOfActionType(ActionTypeID());
    } catch (const Exception&) {
      rare.ActionPackage.clear();
    }
  }
  return rare.ActionPackage;
}

const String& TQLBaseUserAction::InternalGetActionName() const {
  // The definition's name wins. The name set through CustomActionName serves only while no
  // definition has supplied one.
  return FActionName.empty() ? FInternalCustomActionName : FActionName;
}

// Binds again when the package was loaded after the last binding, carrying property values and
// script texts over by name. Nothing happens when the load time is the same or older; when the
// definition is gone, the action is marked invalid and keeps its store and scripts.
void TQLBaseUserAction::ReloadFromActionDef() {
  const auto services = CustomActionServicesOrNone();
  const IQLUserActionPackageDefPtr package = services ? services->GetPackageOfAction(ActionTypeID()) : nullptr;
  const IQLUserActionDefPtr def = package ? package->FindActionByID(ActionTypeID()) : nullptr;
  if (!package || !def) {
    FIsValid = false;
    TQLAction::SetActionTypeID(String());
    FActionName = u"Invalid Action (Action Definition Not Found)";
    return;
  }
  if (package->GetLastLoaded() <= FLastLoadedFromActionDef) return;
  FIsValid = false;
  // The old store is held and a new one put in its place because Bind clears whatever store it
  // finds. Without the exchange there would be no values left to copy back.
  const IPropertyStorePtr old = FPropertyStore;
  FPropertyStore = CoPropertyStoreImpl::Create();
  struct TKept {
    String Name, Language, Text, BreakPoints;
  };
  std::vector<TKept> scripts;
  // The texts are copied out before ClearScripts, since Bind creates the event scripts anew.
  for (int i = 0; i < GetScriptCount(); ++i) {
    const IQLActionScriptPtr s = GetScript(i);
    scripts.push_back({s->GetName(), s->GetScriptLanguage(), s->GetScript(), s->GetBreakPointsStore()});
  }
  ClearScripts();
  // Copied before the next line blanks the id, as Bind needs it.
  const String id = ActionTypeID();
  TQLAction::SetActionTypeID(String());
  Bind(id);
  for (int i = 0; i < old->Count(); ++i) {
    const IPropertyPtr p = old->Get_Item(i);
    // Matching is by name: a property the new definition dropped loses its value, and one it added
    // keeps its default.
    if (const IPropertyPtr now = FPropertyStore->FindProperty(p->Get_Name())) {
      try {
        now->Set_Value(p->Get_Value());
      } catch (const Exception&) {
        // A value that no longer fits the property's type leaves its default.
      }
    }
  }
  for (const TKept& kept : scripts) {
    // A text returns only to a script that exists under the same name after the binding; the text
    // of an event that was removed or renamed is dropped.
    if (const IQLActionScriptPtr s = GetScriptByName(kept.Name)) {
      s->SetScriptLanguage(kept.Language);
      s->SetScript(kept.Text);
      s->SetBreakPointsStore(kept.BreakPoints);
    }
  }
  try {
    FImageIndex = ActionImageManager()->GetTypeImageIndex(ActionTypeID());
  } catch (const Exception&) {
  }
}

// ---- designer ------------------------------------------------------------------------------------------

void TQLBaseUserAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  props.Add(u"ActionTypeID");
  props.Add(u"PropertyStore");
  // Only a definition of the ExecuteProgramAction kind can time out, so the time-out settings are
  // hidden for the other kinds.
  if (!GetCanTimeout()) {
    props.Add(u"EnableTimeout");
    props.Add(u"Timeoutlength");
    props.Add(u"TerminateOnTimeout");
  }
}

void TQLBaseUserAction::GetReadOnlyProperties(TStringList& props) {
  TQLAction::GetReadOnlyProperties(props);
  props.Add(u"CustomActionName");
}

void TQLBaseUserAction::GetNonSearchProperties(TStringList& props) {
  TQLAction::GetNonSearchProperties(props);
  props.Add(u"ActionTypeID");
  props.Add(u"CustomActionName");
}

void TQLBaseUserAction::ShowHookError(const String& text) {
  if (QLMessageBoxMethod) {
    QLMessageBoxMethod(text, u"Quillon", 16);
    return;
  }
  LogError(text);
}

void TQLBaseUserAction::SendMessage(const String& value, TStatusTag statusTag) {
  // Without a running build (a hook while the project loads) there is no log yet: errors wait
  // for the action's next run.
  if (!GetActionContext()) {
    // Messages of other kinds are dropped here; only errors are kept for Execute to log.
    if (statusTag == TStatusTag::Error) {
      std::lock_guard<std::mutex> lock(FPendingLock);
      FPendingHookErrors.push_back(value);
    }
    return;
  }
  TQLAction::SendMessage(value, statusTag);
}

// A hook that raises does not stop the load, because CallLoaded goes through RunDesignHook, which
// shows the error and returns.
void TQLBaseUserAction::Loaded() {
  TQLAction::Loaded();
  CallLoaded();
}

void TQLBaseUserAction::RunDesignHook(void (TQLBaseUserAction::*hook)(const std::shared_ptr<IDispatch>&),
                                      const String& errorTitle) {
  try {
    // The answer is ignored, so for an action without a type id the hook is passed over silently.
    RunInContext(TContextKind::ckDesignTime, [this, hook](const std::shared_ptr<IDispatch>& context) {
      (this->*hook)(context);
      return true;
    });
  } catch (const Exception& e) {
    ShowHookError(errorTitle + u"\r\n" + e.Message());
  }
}

void TQLBaseUserAction::CallLoaded() {
  RunDesignHook(&TQLBaseUserAction::DoCustomLoaded, u"Error occured in OnLoaded action event:");
}

void TQLBaseUserAction::CallCleanUp() {
  RunDesignHook(&TQLBaseUserAction::DoCustomCleanUp, u"Error occured in Cleanup action event:");
}

// Unlike Loaded, this raises to its caller, both for a missing definition and for a hook that
// failed, whose message gets a prefix.
void TQLBaseUserAction::Updated() {
  TQLAction::Updated();
  if (ActionTypeID().empty()) throw Exception(u"[PropertiesChanged] Action Definition Missing for this Action!");
  try {
    RunInContext(TContextKind::ckDesignTime, [this](const std::shared_ptr<IDispatch>& context) {
      DoCustomPropertiesChanged(context);
      return true;
    });
  } catch (const Exception& e) {
    throw Exception(u"Error calling OnPropertiesChanged : " + e.Message());
  }
}

void TQLBaseUserAction::InitialiseScriptParams(const IQLActionScriptPtr& script) {
  TQLAction::InitialiseScriptParams(script);
  if (!FIsValid || ActionTypeID().empty()) return;
  const auto services = CustomActionServicesOrNone();
  const IQLUserActionDefPtr def = services ? services->GetActionDef(ActionTypeID()) : nullptr;
  if (!def) return;
  // The base call above has set its own parameters by now. They are replaced only when the
  // definition knows an event of this name, so other scripts keep the base ones.
  if (const IQLUserActionEventDefPtr event = def->FindEvent(script->GetName())) SetEventParams(script, event);
}

// ---- the context frame ------------------------------------------------------------------------------------

bool TQLBaseUserAction::RunInContext(TContextKind kind,
                                     const std::function<bool(const std::shared_ptr<IDispatch>&)>& hook) {
  if (ActionTypeID().empty()) return false;
  // Any kind other than execute and validate gets the design-time context, so a new TContextKind
  // needs its own branch here.
  const TGUID& classId = kind == TContextKind::ckExecute    ? CLASS_CustomActionExecuteContext
                         : kind == TContextKind::ckValidate ? CLASS_CustomActionValidateContext
                                                            : CLASS_CustomActionDesignTimeContext;
  // The info object and the context are given the same store, so both refer to one set of values.
  return CallInActionContext(*this, classId, std::make_shared<TQLUserActionInfo>(*this, FPropertyStore), FPropertyStore,
                             hook);
}

bool TQLBaseUserAction::Execute() {
  std::vector<String> pending;
  {
    // SendMessage takes this lock too and std::mutex is not recursive, so the texts are swapped
    // out here and logged only after the lock is released.
    std::lock_guard<std::mutex> lock(FPendingLock);
    pending.swap(FPendingHookErrors);
  }
  for (const String& text : pending) LogHookError(*this, text);
  bool result = false;
  if (ActionTypeID().empty()) {
    LogError(u"Action Definition Missing for this Action!");
  } else {
    try {
      result = RunInContext(TContextKind::ckExecute,
                            [this](const std::shared_ptr<IDispatch>& context) { return DoCustomExecute(context); });
    } catch (const Exception& e) {
      LogError(u"Error executing action : " + e.Message());
      result = false;
    }
  }
  // Read after the hook has run and applied whatever the result is. The same flag makes
  // GetNextActionSource pass over the children of a decision that came out false.
  if (GetBaseActionType() == DecisionAction && !FDecision) SetActionStatus(bsCompletedSkipped);
  return result;
}

bool TQLBaseUserAction::Validate(const std::shared_ptr<IQLActionValidationError>& errors) {
  // Has to precede the first error: AddValidationErrorMessage drops its text while no target is
  // set. The scope clears the target on every way out, a raise included.
  const TValidationErrorScope scope(FValidationError, errors);
  if (ActionTypeID().empty()) {
    AddValidationErrorMessage(u"Action", u"Action Definition (qlap) Missing for this action.");
    return false;
  }
  try {
    return RunInContext(TContextKind::ckValidate, [this](const std::shared_ptr<IDispatch>& context) {
      const bool valid = DoCustomValidate(context);
      // Collected inside the hook, because the context is released once the hook returns. The
      // errors are added even when the hook answered true.
      AddReportedValidationErrors(context, *this);
      return valid;
    });
  } catch (const Exception& e) {
    AddValidationException(*this, e);
    return false;
  }
}

// A context that is not a validate context adds nothing.
void AddReportedValidationErrors(const std::shared_ptr<IDispatch>& context, IQLActionValidation& action) {
  if (auto reported = std::dynamic_pointer_cast<ICustomActionValidateContext>(context))
    for (int i = 0; i < reported->ErrorCount(); ++i)
      action.AddValidationErrorMessage(reported->ErrorTitle(i), reported->ErrorMessage(i));
}

void AddValidationException(IQLActionValidation& action, const Exception& e) {
  // Only the pair of carriage return and line feed becomes a blank; a line feed on its own stays.
  action.AddValidationErrorMessage(u"Error Validating action :", FastReplace(e.Message(), u"\r\n", u" ", true));
}

void TQLBaseUserAction::AddValidationErrorMessage(const String& title, const String& message) {
  if (FValidationError) FValidationError->AddError(title, message, nullptr);
}

void TQLBaseUserAction::AddOptionsValidationError(const String& message) {
  if (!FValidationError) return;
  const auto services = CustomActionServicesOrNone();
  const IQLUserActionPackageDefPtr package = services ? services->GetPackageOfAction(ActionTypeID()) : nullptr;
  const IQLUserOptionsDefPtr options = package ? package->GetOptions() : nullptr;
  String title = options ? Trim(options->GetOptionTitle()) : String(u"Package");
  // The test ignores case. A title of "Deploy" becomes "Deploy Options", "Deploy options" stays as
  // it is, and with no options definition the result is "Package Options".
  if (LowerCase(title).find(u"options") == String::npos) title += u" Options";
  FValidationError->AddError(title, message, nullptr);
}

// ---- program output ----------------------------------------------------------------------------------

void TQLBaseUserAction::TakeOutput(bool stdErr, const String& data) {
  // Without live capture the data is added as it came, and FOutPut does not record whether it was
  // error output.
  if (!FLiveCapture) {
    FOutPut.Add(data);
    return;
  }
  TStringList lines;
  lines.SetText(data);
  for (int i = 0; i < lines.Count(); ++i) {
    // The try sits inside the loop, so a line whose handler raises is logged and the lines after
    // it are still delivered.
    try {
      OutputLine(stdErr, lines[i]);
    } catch (const Exception& e) {
      LogError(e.Message());
    }
  }
}

// ---- time-out --------------------------------------------------------------------------------------------

void TQLBaseUserAction::ArmProgramTerminate(IProcess& process, std::mutex& lock,
                                            std::shared_ptr<TQLEvent>& slot) const {
  // A new event for each program, so that one set for an earlier program cannot end this one.
  auto event = std::make_shared<TQLEvent>();
  {
    // The event is stored and the terminated flag read under one lock. A terminate that came
    // earlier is seen through the flag, and a later one finds the event in the slot; testing the
    // flag before storing could miss one in between.
    std::lock_guard<std::mutex> guard(lock);
    slot = event;
    if (GetTerminated()) event->SetEvent();
  }
  process.SetTerminateEvent(event);
}

void TQLBaseUserAction::SetTimeoutOptions(IProcess& process) const {
  // A length of zero means no time-out, even when the time-out is enabled.
  if (!GetCanTimeout() || !FEnableTimeout || FTimeoutlength == 0) return;
  // The length is in minutes and the process takes milliseconds: the default of 2 gives 120000.
  process.SetTimeout(static_cast<uint32_t>(FTimeoutlength) * 60000u);
  process.SetTerminateOnTimeout(FTerminateOnTimeout);
}

// ---- loops and decisions ------------------------------------------------------------------------------------

void TQLBaseUserAction::ResetIteratorState() {
  // FCurrentIteration is left alone because InitialiseIterator sets it to 1. FExitLoop is not
  // touched either; GetNextActionSource clears it after the children.
  if (!FInitialised) return;
  FIterationCountSet = false;
  FInitialised = false;
  FFinished = false;
}

String TQLBaseUserAction::IteratorStatusText() const {
  const String text = TQLAction::GetStatusText();
  // Compares just the first nine characters, the length of "Completed", so longer texts that begin
  // with the word count too.
  if (text.compare(0, 9, u"Completed") != 0 || GetBaseActionType() != IteratorAction) return text;
  // The first argument is true both when the iterations have run out and when ResetIteratorState
  // has already cleared the loop.
  return GetIteratorStatusText(NoMoreIterations() || !FInitialised, FCurrentIteration, FIterationCountSet,
                               FIterationCount);
}

// The flag separates a count of zero from no count at all. NoMoreIterations relies on it and
// treats a started loop without a count as over.
void TQLBaseUserAction::SetIterationCount(int value) {
  FIterationCount = value;
  FIterationCountSet = true;
}

// Passes are numbered from 1. With a count of 3 the answer is false for passes 1 to 3 and true at
// 4; with a count of 0 it is true at pass 1. Before the start it is false unless ExitLoop was
// called.
bool TQLBaseUserAction::NoMoreIterations() const {
  if (FExitLoop) return true;
  if (!FInitialised) return false;
  return !(FIterationCountSet && FIterationCount >= FCurrentIteration);
}

void TQLBaseUserAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  switch (GetBaseActionType()) {
    case IteratorAction:
      // An iterator whose start failed before FInitialised was set has no pass to run, so control
      // goes back to the parent.
      if (!FInitialised) {
        next = naDelegateToParent;
      } else if (state == nsBeforeChildren) {
        if (!NoMoreIterations()) {
          next = naFirstChild;
        } else {
          next = naDelegateToParent;
          // The usual end of a loop. With three items, NextIteration moves the counter to 4 on the
          // fourth run, and this branch then skips the children. FFinished tells the next
          // RunIterator to reset them.
          FFinished = true;
        }
      } else if (NoMoreIterations()) {
        SetActionStatus(bsCompleted);
        next = naDelegateToParent;
        FFinished = true;
      } else {
        next = naSelf;
      }
      // Cleared only after the choice above, which reads it through NoMoreIterations. Left set, it
      // would end the next round of this loop at once.
      if (state == nsAfterChildren) FExitLoop = false;
      return;
    case DecisionAction:
      // In the other cases next keeps the value the caller passed in.
      if (state == nsBeforeChildren && !FDecision) next = naDelegateToParent;
      return;
    default: TQLAction::GetNextActionSource(state, next);
  }
}

IQLActionPtr TQLBaseUserAction::GetNextAction(const IQLActionPtr& action) {
  IQLActionPtr next = TQLAction::GetNextAction(action);
  // Only an iterator in the middle of a pass changes the base's answer; before the start, after
  // the end and for other kinds it stands.
  if (!FInitialised || FFinished || NoMoreIterations() || GetBaseActionType() != IteratorAction) return next;
  // A pass that has not ended goes on with the child after the asking one, or with the loop itself.
  if (action.get() == AsAction().get()) return GetFirstExcutableChildAction() ? next : AsAction();
  if (!IsChildAction(action)) return next;
  // After the last executable child there is no next one, and the loop itself is returned so that
  // it can begin its next pass.
  IQLActionPtr child = GetNextExcutableChildAction(action);
  return child ? child : AsAction();
}

// ---- the loop flow --------------------------------------------------------------------------------------------------

bool TQLBaseUserAction::RunIterator(const std::shared_ptr<IDispatch>& context) {
  // An error left in FError fails this run without moving the counter. It is cleared as it is
  // logged, so the following run is not failed by it again.
  if (!FError.empty()) {
    LogError(FError);
    FError.clear();
    return false;
  }
  FInternalRunCount = GetRunCount();
  // Set by GetNextActionSource when an earlier round ended; the children are reset before this
  // loop uses them again.
  if (FFinished) {
    FFinished = false;
    ResetChildrenAtRuntime(true);
  }
  if (!RunLoopStep(
          *this, FInitialised, FCurrentIteration, [&] { InitialiseIterator(context); }, [this] { return FInitialised; },
          [&] { NextIteration(context); }))
    return false;
  // The run that finds nothing left does no pass and is taken off: three items take four runs, but
  // only three of them are passes.
  if (NoMoreIterations()) --FInternalRunCount;
  return true;
}

void TQLBaseUserAction::InitialiseIterator(const std::shared_ptr<IDispatch>& context) {
  // Both properties have to be declared by the definition, whatever their values. They are checked
  // before the list is created, so a definition that lacks one fails before any items are
  // gathered.
  if (FPropertyStore->IndexOf(u"Variable") < 0)
    throw EIteratorException(u"Iterator action invalid. Variable Property not found.");
  if (FPropertyStore->IndexOf(u"FailIfNoIterations") < 0)
    throw EIteratorException(u"Iterator action invalid. FailIfNoIterations Property not found.");
  FIteratorList = CreateComObject(CLASS_IteratorItemsImpl);
  bool reportCount = false;
  const bool filled = FillIteratorItems(context, reportCount);
  if (reportCount) {
    const auto items = std::dynamic_pointer_cast<IStringsObject>(FIteratorList);
    // A list object without the strings interface counts as zero items.
    const int count = items ? items->Count() : 0;
    SetIterationCount(count);
    LogInfo(u"Iterator initialised with " + IntToStr(count) + u" items");
  }
  // Comes before FInitialised is set, so a failed fill leaves the loop unstarted and
  // GetNextActionSource returns to the parent.
  if (!filled) throw Exception(String());
  // Both have to be set before the test below, because NoMoreIterations answers false for a loop
  // that has not started. With them set, a count of 0 against pass 1 is recognised as nothing to
  // do.
  FCurrentIteration = 1;
  FInitialised = true;
  if (FPropertyStore->ValueAsBoolean(u"FailIfNoIterations") && NoMoreIterations())
    throw EIteratorException(u"Failing because there are no iterations to perform.");
  const String variable = FPropertyStore->ValueAsText(u"Variable");
  // An empty name is accepted only when IsVariableCompulsory answers false; a name that is given
  // has to be defined in either case.
  if (variable.empty()) {
    if (IsVariableCompulsory(context)) throw EIteratorException(u"No variable has been set for the iterator.");
  } else if (!IsVariableDefined(variable)) {
    throw EIteratorException(u"Iterator variable " + variable + u" has not been defined.");
  }
  // The first item is stored in the starting run itself, so the children find it in the variable;
  // an empty list stores nothing.
  if (!NoMoreIterations()) StoreCurrentItem(context);
}

void TQLBaseUserAction::NextIteration(const std::shared_ptr<IDispatch>& context) {
  // Advanced before the item is fetched, so that GetCurrentItem works with the number of the new
  // pass.
  ++FCurrentIteration;
  try {
    if (!NoMoreIterations()) StoreCurrentItem(context);
  } catch (const EIteratorException&) {
    throw;
  } catch (const Exception& e) {
    throw Exception(u"Error Setting Variable: " + e.Message());
  }
}

void TQLBaseUserAction::StoreCurrentItem(const std::shared_ptr<IDispatch>& context) {
  const String variable = FPropertyStore->ValueAsText(u"Variable");
  Variant item;
  // GetCurrentItem stands first in the condition, so it is called even when no variable is named.
  // An empty or null item is stored as an empty string.
  if (GetCurrentItem(context, item) && !variable.empty())
    SetVariable(variable, item.IsEmptyOrNull() ? Variant(String()) : item);
}

// ---- custom properties ---------------------------------------------------------------------------------------

void TQLBaseUserAction::UpdateProperty(const String& name, const String& value) {
  UpdateProperty(name, ptString, value);
}

void TQLBaseUserAction::UpdateProperty(const String& name, TCustomPropType type, const String& value) {
  if (!FIsValid) {
    // Kept as read, so that saving the project does not lose what the missing definition declared.
    FKeptProperties.push_back({name, type, value});
    return;
  }
  try {
    // Encrypted properties are held in clear in the store and encrypted only in what is written
    // out, so this decryption and the encryption in WriteProperties have to stay a pair.
    if (const IPropertyPtr p = FPropertyStore->FindProperty(name))
      p->Set_AsString(p->Get_Encrypted() ? DecryptString(value) : value);
  } catch (const Exception&) {
    // A value that does not convert is dropped, as a name the store does not have.
  }
}

bool TQLBaseUserAction::HasProperty(const String& name) const {
  // Without a valid definition every name is accepted, so that a reader asking first still hands
  // the value to UpdateProperty, which keeps it.
  return !FIsValid || FPropertyStore->IndexOf(name) != -1;
}

void TQLBaseUserAction::WriteProperties(ICustomPropertyWriter& writer) {
  if (!FIsValid) {
    // Written in the order read and with the original types. The values are not encrypted here,
    // since they were never decrypted.
    for (const TKeptProperty& kept : FKeptProperties) writer.WriteProperty(kept.Name, kept.Type, kept.Value);
    return;
  }
  for (int i = 0; i < FPropertyStore->Count(); ++i) {
    const IPropertyPtr p = FPropertyStore->Get_Item(i);
    const String value = p->Get_AsString();
    writer.WriteProperty(p->Get_Name(), ConstToXMLPropType(p->Get_PropType()),
                         p->Get_Encrypted() ? EncryptString(value) : value);
  }
}

// ---- description ----------------------------------------------------------------------------------------------

namespace {

// Decides which side of a conditional tag is used. A string property holding "0" is set because it
// is not empty, while an integer 0 is not; a name the store lacks counts as not set.
bool PropertyIsSet(const IPropertyStore& store, const String& name) {
  const IPropertyPtr p = store.FindProperty(name);
  if (!p) return false;
  switch (p->Get_PropType()) {
    case pstString:
    case pstStrings: return !p->Get_AsString().empty();
    case pstInteger: return p->Get_AsInteger() != 0;
    case pstBoolean: return p->Get_AsBoolean();
    default: return p->Get_AsFloat() != 0;
  }
}

// Each open ... close tag of the text replaced by what the function makes of its content.
String ReplaceTags(const String& text, StringView open, StringView close,
                   const std::function<String(const String&)>& replace) {
  String out;
  for (size_t from = 0;;) {
    const size_t at = text.find(open, from);
    const size_t end = at == String::npos ? String::npos : text.find(close, at + open.size());
    // A tag that is never closed ends the search, and the remaining text is copied as it stands,
    // the opening mark included.
    if (end == String::npos) return out.append(text, from, String::npos);
    out.append(text, from, at - from);
    out += replace(text.substr(at + open.size(), end - at - open.size()));
    // Goes on after the closing mark, so text put in by a replacement is not searched again in the
    // same pass.
    from = end + close.size();
  }
}

}  // namespace

String FormatUserActionDescription(const String& format, const String& actionName, const IPropertyStore& store) {
  if (format.empty() || format == u"{Action Name}") return actionName;
  // Conditional tags first: the text they choose may hold property tags of its own.
  String text = ReplaceTags(format, u"{?", u"?}", [&store](const String& content) {
    // For "{?Force:with force:without force?}" the result is "with force" when Force is set and
    // "without force" when it is not. With no second colon an unset property gives nothing, and
    // with no colon at all the content is kept as plain text. The second colon ends the first
    // choice, while later ones belong to the last.
    const size_t colon = content.find(u':');
    if (colon == String::npos) return content;
    const size_t second = content.find(u':', colon + 1);
    if (!PropertyIsSet(store, content.substr(0, colon)))
      return second == String::npos ? String() : content.substr(second + 1);
    return content.substr(colon + 1, second == String::npos ? String::npos : second - colon - 1);
  });
  // Has to come before the general tags, which would otherwise look for a property called "Action
  // Name".
  text = FastReplace(text, u"{Action Name}", actionName, true);
  const String out = ReplaceTags(text, u"{", u"}", [&store](const String& name) {
    const IPropertyPtr p = store.FindProperty(name);
    // Encrypted values are left out, so they do not appear in the description.
    return p && !p->Get_Encrypted() ? p->Get_AsString() : String();
  });
  return FastReplace(out, u"\r\n", u" ", true);
}

String TQLBaseUserAction::GetFormattedDescription() const {
  return FormatUserActionDescription(FDescriptionFormat, FActionName, *FPropertyStore);
}

}  // namespace ql
