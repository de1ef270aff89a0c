// The action base.
#include "core/actions/Base.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "base/Format.h"
#include "core/actions/CrossCast.h"
#include "core/actions/Script.h"
#include "core/actions/Service.h"
#include "core/project/SerializationOVXML.h"
#include "core/appservices/Constants.h"
#include "core/appservices/ioc/IoC.h"
#include "core/reflection/Rtti.h"
#include "core/foundation/Utils.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/variables/expressions/DirectExpansion.h"
#include "core/variables/expressions/Expander.h"
#include "core/variables/filesets/Interfaces.h"
#include "core/variables/filesets/Objects.h"
#include "core/variables/propertysets/Interfaces.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

constexpr uint32_t kMaxPauseInterval = 18000000;

bool IsBlank(const String& text) { return Trim(text).empty(); }

struct TScriptSpec {
  const Char* Name;
  std::vector<std::pair<const Char*, TScriptParamType>> Params;
};

// The standard scripts, in the order they are created.
const std::vector<TScriptSpec>& StandardScripts() {
  static const std::vector<TScriptSpec> specs = {
      {u"Condition", {}},
      {u"BeforeAction", {{u"Action", ptConst}, {u"SkipAction", ptVar}}},
      {u"AfterAction", {{u"Action", ptConst}, {u"ActionResult", ptVar}, {u"Continue", ptVar}}},
      {u"OnStatusMessage", {{u"Action", ptConst}, {u"StatusMessage", ptConst}}},
      {u"OnRetry", {{u"Action", ptConst}, {u"CurrentRetry", ptConst}, {u"AllowRetry", ptVar}}},
  };
  return specs;
}

const TScriptSpec* FindStandardScript(const String& name) {
  for (const TScriptSpec& spec : StandardScripts())
    if (SameText(spec.Name, name)) return &spec;
  return nullptr;
}

// Declares the parameters of a standard script; when read from a file, the value types too.
void DeclareParams(const IQLActionScriptPtr& script, const TScriptSpec& spec, bool read) {
  IQLActionScriptParamsPtr params = script->Params();
  params->Clear();
  for (const auto& [name, kind] : spec.Params) {
    IQLActionScriptParameterPtr p = params->Add(name, kind);
    const String n(name);
    const bool boolean =
        n == u"Continue" || (read && (n == u"SkipAction" || n == u"ActionResult" || n == u"AllowRetry"));
    if (boolean) p->SetParamTypeInfo(u"Boolean");
  }
}

}  // namespace

// ---- type table ------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLAction, TSerializableObject) {
  using T = TQLAction;
  b.Implements<IQLAction>();
  b.String(u"ID", &T::GetObjectID, &T::SetObjectID);
  b.String(u"ActionTypeID", &T::GetActionTypeID, &T::SetActionTypeID);
  b.String(u"Description", &T::GetDescription, &T::SetDescription).Stored(&T::IsDescriptionStored);
  b.Bool(u"IgnoreFailure", &T::GetIgnoreFailure, &T::SetIgnoreFailure).Default(false);
  b.Interface(u"Condition", u"IQLActionScript", &T::GetCondition);
  b.Bool(u"Enabled", &T::GetEnabled, &T::SetEnabled).Default(true);
  b.Bool(u"Locked", &T::GetLocked, &T::SetLocked).Default(false);
  b.Bool(u"NodeCollapsed", &T::GetNodeCollapsed, &T::SetNodeCollapsed).Stored(false);
  b.String(u"ActionLogTitle", &T::GetActionLogTitle, &T::SetActionLogTitle).Stored(&T::IsActionLogTitleStored);
  b.Int64(u"PauseInterval", &T::GetPauseInterval, &T::SetPauseInterval).Default(0);
  b.Integer(u"ChildActionCount", &T::GetChildActionCount);
  b.Bool(u"HasChildActions", &T::GetHasChildActions);
  b.String(u"ActionName", &T::GetActionName);
  b.String(u"ActionComment", &T::GetActionComment, &T::SetActionComment);
  b.Bool(u"SuppressStatusMessages", &T::GetSuppressStatusMessages, &T::SetSuppressStatusMessages).Default(false);
  b.String(u"LogToVariable", &T::GetLogToVariable, &T::SetLogToVariable).TypeName(u"TVariableName");
  b.Int64(u"MaxRetryAttempts", &T::GetMaxRetryAttempts, &T::SetMaxRetryAttempts).Default(0);
  b.Int64(u"RetryPauseInterval", &T::GetRetryPauseInterval, &T::SetRtryPauseInterval).Default(1000);
  b.Bool(u"ExpandActionLogTitle", &T::GetExpandActionLogTitle, &T::SetExpandActionLogTitle).Default(true);
  b.Int64(u"ActionTextColor", &T::GetActionTextColor, &T::SetActionTextColor).Default(0).SerializeIfForced();
  b.String(u"ActionDescription", &T::GetActionDescriptionText, &T::SetActionDescriptionText).SerializeIfForced();
  b.String(u"InstanceID", &T::GetInstanceID);
  b.Bool(u"LogActionProperties", &T::GetLogActionProperties, &T::SetLogActionProperties).Default(false);
  b.Bool(u"HideActionFromLog", &T::GetHideActionFromLog, &T::SetHideActionFromLog).Default(false);
  b.String(u"ActionPackage", &T::GetActionPackage);
  b.Integer(u"ErrorCount", &T::GetErrorCount);
  b.String(u"Errors", &T::GetErrors);
  b.Bool(u"TimedOut", &T::GetTimedOut);
  b.Int64(u"RetryCount", &T::GetRetryCountValue);
}

const TQLActionTypeInfo& TQLAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info;
  return info;
}

TQLAction::TQLAction() : TSerializableObject(TDeferID()), FOriginalActionID(FId) {}

void TQLAction::DeferredIDMade() {
  if (FOriginalActionID.empty()) FOriginalActionID = FId;
}

int TQLAction::GetImageIndex() const {
  if (FImageIndex == kImageUnassigned) FImageIndex = ClassImageIndex(ClassInfo());
  return FImageIndex;
}

TQLAction::~TQLAction() { FObjectStates.Include(osDestroying); }

IQLActionPtr TQLAction::AsAction() const {
  auto self = const_cast<TQLAction*>(this)->weak_from_this().lock();
  return self ? IQLActionPtr(self, const_cast<IQLAction*>(static_cast<const IQLAction*>(this))) : nullptr;
}

// ---- identity ---------------------------------------------------------------------------------

const String& TQLAction::CustomDescription() const {
  static const String kNone;
  return FTexts ? FTexts->Description : kNone;
}

String TQLAction::GetDescription() const {
  if (FTexts && !FTexts->Description.empty()) return FTexts->Description;
  return GetFormattedDescription();
}

void TQLAction::SetDescription(const String& value) {
  const bool automatic = SameText(value, GetFormattedDescription());
  if (automatic && !FTexts) return;
  Texts().Description = automatic ? String() : value;
}

bool TQLAction::IsDescriptionStored() const {
  const String& custom = CustomDescription();
  return !custom.empty() && !SameText(custom, GetFormattedDescription());
}

String TQLAction::GetInstanceID() const { return GetObjectID() + IntToStr(FRunCount); }

String TQLAction::GetParentInstanceID() const {
  IQLActionPtr parent = GetParent();
  if (!parent || !parent->GetParent()) return String();
  return parent->GetObjectID() + IntToStr(parent->GetRunCount());
}

String TQLAction::GetActionPackage() const {
  if (!FActionPackageKnown) {
    FActionPackage = ActionServiceInternal()->GetPackageOfActionName(GetActionName());
    FActionPackageKnown = true;
  }
  return FActionPackage;
}

// ---- state ------------------------------------------------------------------------------------

void TQLAction::SetActionStatus(TQLActionStatus value) {
  FActionStatus = value;
  if (FInjected) FInjected->SetActionStatus(value);
}

void TQLAction::SetRunCount(int value) {
  FRunCount = value;
  if (FInjected) FInjected->SetRunCount(value);
}

String TQLAction::GetStatusText() const {
  switch (FActionStatus) {
    case bsBreak: return u"Paused";
    case bsRunning: return u"Running";
    case bsSkipped:
    case bsCompletedSkipped: return u"Skipped";
    case bsCompleted: return FRunCount < 2 ? String(u"Completed") : u"Completed x " + IntToStr(FRunCount);
    case bsError: return u"Error";
    case bsErrorIgnored: return u"Error Ignored";
    default: return String();
  }
}

void TQLAction::ResetBuildStatus() {
  FRunCount = 0;
  FRetryCount = 0;
  FActionStatus = bsReady;
  FErrorCount = 0;
  FErrors.clear();
  FFiltered = false;
  FLastProgress = 254;
  if (FInjected) FInjected->ResetBuildStatus();
  if (auto* resettable = CachedCrossCast<IQLActionNeedsRuntimeReset>(this)) resettable->Reset();
  for (int i = 0; i < GetChildActionCount(); ++i) GetChildAction(i)->ResetBuildStatus();
}

void TQLAction::SetPauseInterval(uint32_t value) { FPauseInterval = std::min(value, kMaxPauseInterval); }

// ---- run lifecycle ----------------------------------------------------------------------------

namespace {

// The line every unexpected failure ends with, so that the user knows where to send it.
constexpr const Char* kReportLine = u"Please report this error to support@quillon8.org, with the log of this build.";

String ErrorText(const std::exception& e) {
  const auto* ql = dynamic_cast<const Exception*>(&e);
  return ql ? ql->Message() : FromUtf8(e.what());
}

// Whether a property holds a secret: stored encrypted, or of a password kind.
bool IsSecretProperty(const TPropInfo& prop) {
  return prop.IsEncrypted() || ContainsText(prop.TypeName(), u"Password") || ContainsText(prop.Name(), u"Password");
}

}  // namespace

void TActionEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FSet = true;
  }
  FChanged.notify_all();
}

void TActionEvent::Reset() {
  std::lock_guard<std::mutex> lock(FLock);
  FSet = false;
}

bool TActionEvent::WaitFor(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(FLock);
  const bool set = FChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FSet; });
  FSet = false;
  return set;
}

void TQLAction::StopSignalled() {
  FStopped = true;
  LogError(u"Stop signalled.");
  std::lock_guard<std::mutex> lock(FTerminateLock);
  if (FPauseEvent) FPauseEvent->Set();
}

void TQLAction::StartAction(const IQLActionContextPtr& context) {
  QL_ASSERT(context);
  FContext = context;
  FStopped = false;
  SetActionStatus(bsReady);
  SetRunCount(FRunCount + 1);
  for (const IQLActionOutputMonitorPtr& monitor : FOutputMonitors) monitor->Reset();
}

void TQLAction::EndAction(bool) {
  // A stop from the stepper's thread may be sending a message meanwhile.
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  FLogBuffer.reset();
  FContext.reset();
}

namespace {

// The terminate event of the last run on this thread, when nothing else held it at the end: the
// next run takes it, unset, instead of making a new one.
thread_local TActionEventPtr tSpareTerminateEvent;

TActionEventPtr NewTerminateEvent() {
  TActionEventPtr event = std::move(tSpareTerminateEvent);
  if (!event) return std::make_shared<TActionEvent>();
  event->Reset();
  return event;
}

}  // namespace

bool TQLAction::DoExecute() {
  FTerminated = false;
  if (FStopped) return false;
  {
    TActionEventPtr event = NewTerminateEvent();
    std::lock_guard<std::mutex> lock(FTerminateLock);
    FTerminateEvent = std::move(event);
  }
  struct TReleaseTerminateEvent {
    TQLAction& a;
    ~TReleaseTerminateEvent() {
      TActionEventPtr event;
      {
        std::lock_guard<std::mutex> lock(a.FTerminateLock);
        event = std::move(a.FTerminateEvent);
      }
      // No copy can be taken once the action has let go of it: a sole holder may hand it on.
      if (event && event.use_count() == 1) tSpareTerminateEvent = std::move(event);
    }
  } releaseTerminateEvent{*this};

  const IQLActionContextPtr context = FContext;
  if (!context) throw Exception(u"FContext is nil in DoExecute");
  SetActionStatus(bsRunning);
  ResetStatusStack();
  // Only this thread sets or clears the buffer; other threads append to it under the send lock.
  if (!FLogToVariable.empty() && !FSuppressStatusMessages && IsVariableDefined(FLogToVariable)) {
    std::lock_guard<std::recursive_mutex> lock(FSendLock);
    FLogBuffer = std::make_unique<String>();
  }
  // Only proves that the title expands; the log expands it again when it shows it.
  if (FExpandActionLogTitle) {
    try {
      const String title = GetActionLogTitle();
      if (!title.empty() && !ExpandsPlain(title)) ExpandExpression(title, true);
    } catch (const std::exception& e) {
      LogWarning(u"Expanding log title failed : " + ErrorText(e));
    }
  }
  if (FLogActionProperties) LogActionPropertyValues();

  bool result = false;
  try {
    // A try block's count is the runner's: it raises it before it runs the block again, and the
    // block's run-time reset clears it.
    const bool tryBlock = GetActionType() == atTryAction;
    if (!tryBlock) FRetryCount = 0;
    result = InternalExecute();
    if (!result && !tryBlock && !FTerminated) {
      while (!result && !FStopped && RetryAllowed()) {
        ++FRetryCount;
        LogWarning(Format(u"Retrying action (%u of %u)...", FRetryCount, FMaxRetryAttempts));
        Sleep(FRetryPauseInterval);
        for (const IQLActionOutputMonitorPtr& monitor : FOutputMonitors) monitor->Reset();
        result = InternalExecute();
      }
    }

    if (!FLogToVariable.empty() && FLogBuffer && !FSuppressStatusMessages) {
      String text;
      {
        std::lock_guard<std::recursive_mutex> lock(FSendLock);
        text = std::move(*FLogBuffer);
        FLogBuffer.reset();
      }
      try {
        SetVariable(FLogToVariable, Variant(text));
      } catch (const std::exception& e) {
        LogError(u"Log to Variable failed : " + ErrorText(e));
        result = false;
      }
    }
    if (FLogBuffer) {
      std::lock_guard<std::recursive_mutex> lock(FSendLock);
      FLogBuffer.reset();
    }
    if (FStopped) result = false;

    if (result) {
      if (FActionStatus != bsSkipped && FActionStatus != bsCompletedSkipped) SetActionStatus(bsCompleted);
    } else {
      SetActionStatus(FIgnoreFailure ? bsErrorIgnored : bsError);
    }

    if (FActionStatus != bsError && FPauseInterval > 0) {
      TActionEventPtr pause = std::make_shared<TActionEvent>();
      {
        std::lock_guard<std::mutex> lock(FTerminateLock);
        FPauseEvent = pause;
        FPausing = true;
      }
      struct TReleasePauseEvent {
        TQLAction& a;
        ~TReleasePauseEvent() {
          std::lock_guard<std::mutex> lock(a.FTerminateLock);
          a.FPauseEvent.reset();
          a.FPausing = false;
        }
      } releasePauseEvent{*this};
      context->SendActionPausingMessage(AsAction());
      pause->WaitFor(FPauseInterval);
      {
        std::lock_guard<std::mutex> lock(FTerminateLock);
        FPauseEvent.reset();
        FPausing = false;
      }
      context->SendActionContinuingMessage();
      if (FTerminated) {
        LogError(u"Action Terminated.");
        SetActionStatus(bsError);
        result = false;
      }
    }
  } catch (const std::exception& e) {
    LogError(u"An Unhandled Exception occured in Action : " + GetDescription());
    LogError(ErrorText(e));
    LogError(kReportLine);
    const String trace = GetStackTrace(true, true, true);
    if (!trace.empty()) LogError(trace);
    SetActionStatus(bsError);
  }
  return result;
}

// Asked of the context while the action runs, rather than copied into every action that runs.
String TQLAction::CurrentActionListID() const { return FContext ? FContext->GetCurrentActionListID() : String(); }

bool TQLAction::InternalExecute() {
  {
    std::lock_guard<std::mutex> lock(FTerminateLock);
    if (FTerminateEvent) FTerminateEvent->Reset();
  }
  {
    // A stop arriving from the stepper thread may log an error at this moment.
    std::lock_guard<std::recursive_mutex> lock(FSendLock);
    FErrors.clear();
  }
  bool result = false;
  try {
    bool executed = false;
    try {
      BeforeActionExecute();
      executed = Execute();
    } catch (...) {
      AfterExecute(false);
      throw;
    }
    AfterExecute(executed);
    result = executed;
  } catch (const EFailAction& e) {
    LogError(e.Message());
    result = false;
  }
  if (FOutputMonitors.empty()) return result;
  const IQLActionPtr self = AsAction();
  for (const IQLActionOutputMonitorPtr& monitor : FOutputMonitors) result = monitor->GetResult(result, self);
  return result;
}

bool TQLAction::RetryAllowed() {
  if (FRetryCount >= FMaxRetryAttempts) return false;
  IQLActionScriptPtr script = FindMadeScript(u"OnRetry");
  if (!script || IsBlank(script->GetScript())) return true;
  IQLActionScriptParamsPtr params = script->Params();
  auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
  if (auto p = params->GetItemByName(u"Action")) p->SetValue(CoreScriptingService()->GetDispatchWrapper(self, false));
  if (auto p = params->GetItemByName(u"CurrentRetry")) p->SetValue(Variant(static_cast<int>(FRetryCount + 1)));
  IQLActionScriptParameterPtr allow = params->GetItemByName(u"AllowRetry");
  if (allow) allow->SetValue(Variant(true));
  Variant scriptResult;
  bool ran = false;
  try {
    ran = ExecuteScript(u"OnRetry", scriptResult);
  } catch (const std::exception& e) {
    throw Exception(u"OnRetry script failed : " + ErrorText(e));
  }
  if (!ran) throw Exception(u"OnRetry script failed to compile.");
  return allow && allow->GetValue().AsBoolean();
}

void TQLAction::LogActionPropertyValues() {
  StartMessageGroup(u"Action Properties", gtActionProperties, TStatusTag::Information);
  try {
    TStringList hidden;
    GetHiddenProperties(hidden);
    const std::unique_ptr<TStringList> props = GetPropertyList(*this, true);
    for (int i = 0; i < props->Count(); ++i) {
      const auto* prop = static_cast<const TPropInfo*>(props->Objects(i).get());
      if (!prop || hidden.IndexOf(prop->Name()) >= 0 || !prop->IsWritable() || !prop->IsStored(*this)) continue;
      String value = IsSecretProperty(*prop) ? String(u"*****") : TValueUtils::ValueToString(*this, prop);
      if (value.size() > 50) value = value.substr(0, 50) + u"...";
      std::replace_if(
          value.begin(), value.end(), [](Char c) { return c == u'\r' || c == u'\n'; }, u' ');
      LogInfo(prop->Name() + u" = " + value);
    }
  } catch (const std::exception& e) {
    LogError(u"Error logging action properties: " + ErrorText(e));
  }
  EndMessageGroup(TStatusTag::Information);
}

void TQLAction::Synchronize(const std::function<void()>& method) {
  if (!FContext) return;
  if (!_ISIDE()) {
    method();
    return;
  }
  FContext->Synchronize(method);
}

void TQLAction::Sleep(uint32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TActionEventPtr TQLAction::GetTerminateEvent() const {
  std::lock_guard<std::mutex> lock(FTerminateLock);
  return FTerminateEvent;
}

// The pausing mark changes together with the pause event, under the same lock: reading the mark
// gives the answer without taking the lock.
bool TQLAction::CanSkipPause() const { return FPausing; }

void TQLAction::SkipPause() {
  std::lock_guard<std::mutex> lock(FTerminateLock);
  if (FPauseEvent) FPauseEvent->Set();
}

bool TQLAction::GetCanTerminate() const { return FCanTerminate || FPausing; }

void TQLAction::SetCanTerminate(bool value) {
  if (FCanTerminate == value) return;
  FCanTerminate = value;
  if (FCanTerminateChanged) FCanTerminateChanged(value);
}

// The mark comes first: a pause that the event ends must already see it.
void TQLAction::TerminateAction() {
  FTerminated = true;
  {
    std::lock_guard<std::mutex> lock(FTerminateLock);
    if (FPauseEvent) FPauseEvent->Set();
    if (FTerminateEvent) FTerminateEvent->Set();
  }
  LogError(u"Terminating...");
}

void TQLAction::ResetChildrenAtRuntime(bool resetParentAction) {
  if (resetParentAction)
    if (auto* resettable = CachedCrossCast<IQLActionNeedsRuntimeReset>(this)) resettable->Reset();
  for (int i = 0; i < GetChildActionCount(); ++i) GetChildAction(i)->ResetChildrenAtRuntime(true);
}

// ---- designer ---------------------------------------------------------------------------------

void TQLAction::GetPropertyAlias(TStringList& alias) {
  alias.Clear();
  static const Char* const kLines[] = {u"[Behaviour]",
                                       u"Enabled",
                                       u"IgnoreFailure=Ignore Failure",
                                       u"PauseInterval=Pause Interval",
                                       u"MaxRetryAttempts=Retry Attempts",
                                       u"RetryPauseInterval=Retry Pause Interval",
                                       u"[Run As User]",
                                       u"ImpersonateUser=Enable Run As User",
                                       u"ImpersonateUserName=Username",
                                       u"ImpersonateUseNetCredOnly=Use Network Credentials Only",
                                       u"[Logging]",
                                       u"ActionLogTitle=Action Log Title",
                                       u"ExpandActionLogTitle=Expand Action Log Title",
                                       u"LogToVariable=Log To Variable",
                                       u"LogActionProperties=Log Action Properties",
                                       u"HideActionFromLog=Hide Action From Log",
                                       u"SuppressStatusMessages=Suppress Log Messages",
                                       u"[Identity]",
                                       u"ActionName=Action Name",
                                       u"ActionPackage=Package",
                                       u"[Description]",
                                       u"Description",
                                       u"ActionComment=Comment"};
  for (const Char* line : kLines) alias.Add(line);
  alias.Add(u"[" + InternalGetActionName() + u"]");
}

void TQLAction::GetPropertyHelp(TStringList& desc) {
  static const Char* const kLines[] = {
      u"Description=Describes the purpose of the action.\r\n\r\nClear this property to revert to an automatic "
      u"description.",
      u"ActionComment=Allows you to add documentation to the action instance\r\n\r\nThis property is visible in the "
      u"Runtime tab of the action property page.",
      u"Enabled=Enables/Disables the Action",
      u"IgnoreFailure=If set, failure of the action will be ignored (the action will always be treated as if it "
      u"succeeded.)",
      u"PauseInterval=Interval (ms) to pause after completing action",
      u"MaxRetryAttempts=The number of retry attempts to make if the action fails",
      u"ActionLogTitle=Sets a different title for the action for logging purposes. This title is only ever used in "
      u"the Log.\r\n\r\nClear this property to revert to the Description.",
      u"ExpandActionLogTitle=Expand variables in the Action Log Title",
      u"LogToVariable=Sets the value of the specified variable to the output of the action",
      u"LogActionProperties=Records the properties of the action to the log before the action runs",
      u"HideActionFromLog=Hide the action from the log unless it executes in error",
      u"RetryPauseInterval=The length of time to wait between retries (in ms)",
      u"SuppressStatusMessages=Prevents logging of the action messages",
      u"ActionPackage=The action is loaded from this action package file.",
      u"ActionName=The action name, as shown in the Action Types list."};
  for (const Char* line : kLines) desc.Add(line);
}

void TQLAction::GetHiddenProperties(TStringList& props) {
  for (const Char* name : {u"ActionTypeID", u"NodeCollapsed", u"ChildActionCount", u"IsAction", u"ActionTextColor"})
    props.Add(name);
  if (!GetCanIgnoreFailure()) props.Add(u"IgnoreFailure");
  props.Add(u"ImpersonateToken");
  if (!CanImpersonateUser())
    for (const Char* name :
         {u"ImpersonateUser", u"ImpersonateUsername", u"ImpersonatePassword", u"ImpersonateUseNetCredOnly"})
      props.Add(name);
  for (const Char* name :
       {u"ActionDescription", u"InstanceID", u"OutputMonitors", u"Password", u"Errors", u"ErrorCount"})
    props.Add(name);
}

void TQLAction::GetReadOnlyProperties(TStringList& props) { props.Add(u"ActionPackage"); }

void TQLAction::GetNonSearchProperties(TStringList& props) {
  for (const Char* name : {u"ActionName", u"Password", u"EncryptedPassword", u"Cookie"}) props.Add(name);
}

bool TQLAction::ShowInCodeCompleteEx(const String&, const String&) const { return true; }

bool TQLAction::ShowInCodeComplete(const TPropInfo* propInfo) const {
  if (!propInfo || !ShowInCodeCompleteEx(propInfo->TypeName(), propInfo->Name())) return false;
  if (propInfo->TypeName() == u"IQLActionScript") return false;
  for (const Char* name : {u"NodeCollapsed", u"ActionTypeID", u"IsAction", u"Enabled"})
    if (SameText(propInfo->Name(), name)) return false;
  return true;
}

String TQLAction::PropertyCaption(const String& propName) {
  TStringList alias;
  GetPropertyAlias(alias);
  for (int i = 0; i < alias.Count(); ++i)
    if (SameText(alias.Names(i), propName)) return alias.ValueFromIndex(i);
  return propName;
}

// ---- logging and messages ---------------------------------------------------------------------

String TQLAction::GetActionLogTitle() const {
  return FTexts && !FTexts->ActionLogTitle.empty() ? FTexts->ActionLogTitle : GetDescription();
}

bool TQLAction::IsActionLogTitleStored() const {
  return FTexts && !FTexts->ActionLogTitle.empty() && FTexts->ActionLogTitle != GetDescription();
}

void TQLAction::SetActionLogTitle(const String& value) {
  const bool automatic = value == GetDescription();
  if (!automatic || FTexts) Texts().ActionLogTitle = automatic ? String() : value;
  if (FContext) FContext->SendSetActionLogTitleMessage(AsAction(), GetActionLogTitle());
}

bool TQLAction::IsHiddenFromLog() const {
  if (FHideActionFromLog) return true;
  IQLActionPtr parent = GetParent();
  return parent && parent->GetHideActionFromLog();
}

void TQLAction::SendMessage(const String& value, TStatusTag statusTag) {
  if (FObjectStates.Contains(osDestroying)) return;
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  if (!FContext) return;
  if (statusTag == TStatusTag::Error) {
    ++FErrorCount;
    FErrors += FErrors.empty() ? value : u"\r\n" + value;
  }
  bool suppress = FSuppressStatusMessages;
  TStatusTag tag = statusTag;
  if (suppress) return;
  if (FMonitoringSuspended != 0 || FOutputMonitors.empty()) {
    // Nothing can change the text: no copy of it.
    ProcessStatusMessage(value, tag);
  } else {
    String text = value;
    MonitorActionOutput(text, tag, suppress);
    if (suppress) return;
    ProcessStatusMessage(text, tag);
  }
  CheckStatusStack(tag);
}

void TQLAction::MonitorActionOutput(String& text, TStatusTag& tag, bool& suppress) {
  TActionExpandFunc expand = [this](const String& v, bool raise) { return ExpandExpression(v, raise); };
  IQLActionPtr self = AsAction();
  for (const IQLActionOutputMonitorPtr& monitor : FOutputMonitors) {
    bool own = false;
    monitor->MonitorOutput(self, expand, text, tag, own);
    suppress = suppress || own;
  }
}

void TQLAction::ProcessStatusMessage(const String& text, TStatusTag& tag) {
  static const String kOnStatusMessage = u"OnStatusMessage";
  // The text as the OnStatusMessage script leaves it; the caller's text when none ran.
  String scripted;
  const String* message = &text;
  if (!FInStatusMessage) {
    FInStatusMessage = true;
    struct TGuard {
      bool& flag;
      ~TGuard() { flag = false; }
    } guard{FInStatusMessage};
    IQLActionScriptPtr script = FindMadeScript(kOnStatusMessage);
    if (FContext && script && !IsBlank(script->GetScript())) {
      IQLActionScriptParamsPtr params = script->Params();
      auto statusMessage = std::make_shared<TActionStatusMessageScriptImpl>(text, tag, String());
      auto scripting = CoreScriptingService();
      auto self = std::dynamic_pointer_cast<TObject>(shared_from_this());
      if (auto p = params->GetItemByName(u"Action")) p->SetValue(scripting->GetDispatchWrapper(self, false));
      if (auto p = params->GetItemByName(u"StatusMessage"))
        p->SetValue(scripting->GetDispatchWrapper(statusMessage, false));
      Variant result;
      bool ran = false;
      try {
        ran = ExecuteScript(u"OnStatusMessage", result);
      } catch (const Exception& e) {
        throw Exception(u"Could not execute OnStatusMessage script : " + e.Message());
      }
      if (!ran) throw Exception(u"OnStatusMessage script failed to compile.");
      scripted = statusMessage->GetMessageText();
      message = &scripted;
      tag = statusMessage->GetStatusTag();
    }
    if (!FSuppressStatusMessages && FLogBuffer) {
      try {
        *FLogBuffer += *message;
        *FLogBuffer += u"\r\n";
      } catch (const std::exception& e) {
        throw Exception(u"Could not send log message : " + FromUtf8(e.what()) + u" [" + *message + u"]");
      }
    }
  }
  if (FContext) FContext->SendMessage(AsAction(), *message, tag);
}

void TQLAction::SendMessageFromScript(const std::vector<Variant>& arguments) {
  if (arguments.size() == 1)
    LogInfo(VarToStr(arguments[0]));
  else if (arguments.size() == 2)
    SendMessage(VarToStr(arguments[0]), static_cast<TStatusTag>(arguments[1].AsInteger()));
}

void TQLAction::SendProgress(const String& statusText, int progress) {
  if (!FContext || !_ISIDE()) return;  // a console process shows no progress
  if (progress == FLastProgress && statusText.empty()) return;
  FLastProgress = std::clamp(progress, 0, 100);
  FContext->SendProgress(AsAction(), statusText, progress);
}

void TQLAction::SendMetricInt(const String& metricCategory, const String& metric, int intValue, bool singleton) {
  if (FContext) FContext->SendMetricInt(AsAction(), metricCategory, metric, intValue, singleton);
}

void TQLAction::SendMetricString(const String& metricCategory, const String& metric, const String& value,
                                 bool singleton) {
  if (FContext) FContext->SendMetricString(AsAction(), metricCategory, metric, value, singleton);
}

void TQLAction::SetLogTitle(const String& value) {
  if (FContext) FContext->SendSetLogTitleMessage(value);
}

void TQLAction::StartMessageGroup(const String& groupName, TMessageGroupType groupType, TStatusTag statusTag) {
  if (!FContext || FSuppressStatusMessages) return;
  // The group stack is shared with messages sent from other threads (a terminate request).
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  FContext->SendStartMessageGroup(AsAction(), groupName, groupType, statusTag);
  FStatusStack.push_back(statusTag);
}

void TQLAction::EndMessageGroup(TStatusTag statusTag) {
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  if (FStatusStack.empty() || !FContext) return;
  FContext->SendEndMessageGroup(AsAction(), statusTag);
  FStatusStack.pop_back();
  CheckStatusStack(statusTag);
}

void TQLAction::EndMessageGroup() {
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  if (!FStatusStack.empty()) EndMessageGroup(FStatusStack.back());
}

void TQLAction::CheckStatusStack(TStatusTag tag) {
  if (!FStatusStack.empty() && FStatusStack.back() < tag) FStatusStack.back() = tag;
}

TStatusTag TQLAction::CurrentGroupSeverity() const {
  std::lock_guard<std::recursive_mutex> lock(FSendLock);
  return FStatusStack.empty() ? TStatusTag::Information : FStatusStack.back();
}

void TQLAction::ResumeMonitoring() {
  if (FMonitoringSuspended > 0) --FMonitoringSuspended;
}

String TQLAction::GetErrorActionDescription() { return ExpandExpression(GetDescription(), false); }

// ---- expansion --------------------------------------------------------------------------------

// A text without '%' or '$' is its own expansion; a plain one (runs and %name% of plain texts)
// is joined straight from the values, without asking for the project. A plain text holds no
// password, so the safe form gives the same.
String TQLAction::ExpandFrame(const String& value, bool raiseExceptions, bool mask, bool keep) {
  String rewritten;
  const String& text = ActionExpandExpression(value, rewritten);
  const IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (!ns)
    return mask ? TExpressionExpander::SafeExpandExpression(GetRootObject(), ns, text, nullptr, raiseExceptions)
                : TExpressionExpander::ExpandExpression(GetRootObject(), ns, text, nullptr, raiseExceptions);
  if (!MayHoldReference(text)) return text;
  String out;
  if (keep ? TKeptPlainExpansion::TryExpand(*ns, text, out) : TDirectExpansion::TryExpandPlain(*ns, text, out))
    return out;
  return TExpressionExpander::ExpandDeclinedPlain(GetRootObject(), ns, text, raiseExceptions, mask);
}

bool TQLAction::ExpandsPlain(const String& value) {
  String rewritten;
  const String& text = ActionExpandExpression(value, rewritten);
  const IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (!ns) return false;
  if (!MayHoldReference(text)) return true;
  return TKeptPlainExpansion::Expands(*ns, text);
}

String TQLAction::ExpandExpression(const String& value, bool raiseExceptions) {
  return value.empty() ? value : ExpandFrame(value, raiseExceptions, false);
}

String TQLAction::SafeExpandExpression(const String& value, bool raiseExceptions) {
  return value.empty() ? value : ExpandFrame(value, raiseExceptions, true);
}

String TQLAction::ExpandExpressionOnce(const String& value, bool raiseExceptions) {
  return value.empty() ? value : ExpandFrame(value, raiseExceptions, false, false);
}

String TQLAction::ExpandExpressionDefaults(const String& value, bool raiseExceptions) {
  if (value.empty()) return value;
  String rewritten;
  return TExpressionExpander::ExpandExpressionDefault(GetRootObject(), GetVariableNameSpace(),
                                                      ActionExpandExpression(value, rewritten), raiseExceptions);
}

String TQLAction::ExpandExpressionFunc(bool useDefaults, const IVariableNameSpacePtr& nameSpace,
                                       const IVariableAntiRecursionPtr& antiRecursion, const String& value,
                                       bool raise) {
  String rewritten;
  const String& text = ActionExpandExpression(value, rewritten);
  return useDefaults
             ? TExpressionExpander::ExpandExpressionDefault(GetRootObject(), nameSpace, text, antiRecursion, raise)
             : TExpressionExpander::ExpandExpression(GetRootObject(), nameSpace, text, antiRecursion, raise);
}

// A failure names the property as the designer shows it, so the user finds it.
bool TQLAction::TryExpandExpression(const String& propName, const String& value, String& newValue, bool failIfBlank) {
  try {
    newValue = ExpandExpression(value, true);
  } catch (const Exception& e) {
    LogError(u"Error expanding " + PropertyCaption(propName) + u" : " + e.Message());
    return false;
  }
  if (failIfBlank && newValue.empty()) {
    LogError(propName + u" is empty");
    return false;
  }
  return true;
}

void TQLAction::ExpandExpressionFromScript(const std::vector<Variant>& arguments, Variant& result) {
  if (arguments.size() == 1)
    result = Variant(ExpandExpression(VarToStr(arguments[0]), true));
  else if (arguments.size() == 2)
    result = Variant(ExpandExpression(VarToStr(arguments[0]), arguments[1].AsBoolean()));
  else
    result = Variant(String());
}

void TQLAction::GetVariablesList(TStringList* list, bool updatableOnly, TVariableScopes updatableScopes,
                                 bool typeInformation, TVariableTypes typeFilter) {
  if (list) GetVariablesList(*list, updatableOnly, updatableScopes, typeInformation, typeFilter);
}

void TQLAction::GetVariablesNameDefaultValuePairs(TStringList* list) {
  if (!list) return;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (!ns) return;
  TStringList pairs;
  for (const IVariablePtr& v : ns->AllVariables(TVariableScopes())) {
    String value = v->GetAsString();
    if (value.empty() && !v->GetIsMacro()) value = v->GetDefaultValue();
    pairs.Add(v->GetName() + u"=" + value);
  }
  pairs.Sort();
  for (int i = 0; i < pairs.Count(); ++i)
    if (i == 0 || pairs[i] != pairs[i - 1]) list->Add(pairs[i]);
}

// ---- variables --------------------------------------------------------------------------------

IVariableNameSpacePtr TQLAction::GetVariableNameSpace() const {
  if (IQLActionPtr parent = GetParent())
    if (IVariableNameSpacePtr ns = parent->GetVariableNameSpace()) return ns;
  IQLProjectPtr project = GetProject();
  return project ? project->GetVariables() : nullptr;
}

bool TQLAction::IsVariableDefined(const String& name) const {
  if (name.empty()) return false;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  return ns && ns->IsVariableDefined(name);
}

IVariablePtr TQLAction::FindVariable(const String& name, IVariableNameSpacePtr& nameSpace) const {
  nameSpace = name.empty() ? nullptr : GetVariableNameSpace();
  return nameSpace ? nameSpace->ResolveVariable(name) : nullptr;
}

Variant TQLAction::GetVariableValue(const String& variableName) {
  Variant value;
  if (GetLocalVariableValue(variableName, value)) return value;
  // The namespace answers the empty text for a name it does not know.
  IVariableNameSpacePtr ns = variableName.empty() ? nullptr : GetVariableNameSpace();
  return ns ? ns->GetVariableValue(variableName) : Variant(String());
}

String TQLAction::GetVariableAsString(const String& variableName) {
  String value;
  if (GetLocalVariableValueAsString(variableName, value)) return value;
  IVariablePtr v;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (ns && ns->TryResolveVariable(variableName, v) && v) return v->GetAsString();
  return String();
}

String TQLAction::GetVariableDefaultValue(const String& variableName) {
  IVariablePtr v;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  return ns && ns->TryResolveVariable(variableName, v) && v ? v->GetDefaultValue() : String();
}

void TQLAction::SetVariableDefaultValue(const String& variableName, const String& value) {
  IVariablePtr v;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (ns && ns->TryResolveVariable(variableName, v) && v) v->SetDefaultValue(value);
}

void TQLAction::SetVariable(const String& variableName, const Variant& value) {
  if (IVariableNameSpacePtr ns = GetVariableNameSpace()) ns->SetVariableValue(variableName, value);
}

TVariableType TQLAction::GetVariableType(const String& variableName) const {
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  return ns ? ns->GetVariableType(variableName) : btVariant;
}

bool TQLAction::ResolveVariable(const String& name, String& value) {
  value.clear();
  IVariablePtr v;
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (!ns || !ns->TryResolveVariable(name, v) || !v) return false;
  value = v->GetAsString();
  return true;
}

namespace {
TVariableScopes EditableScopes(TVariableScopes scopes) {
  return scopes.Empty() ? TVariableScopes{vtLocal, vtParameters, vtProject, vtEnvironment} : scopes;
}
}  // namespace

void TQLAction::GetVariablesList(TStringList& list, bool editableVarsOnly, TVariableScopes updatableScopes,
                                 bool includeTypeInfo, TVariableTypes typeFilter) {
  list.Clear();
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (!ns) return;
  const TVariableScopes scopes = EditableScopes(updatableScopes);
  for (const IVariablePtr& v : ns->AllVariables(TVariableScopes())) {
    if (editableVarsOnly && (!scopes.Contains(v->GetVariableScope()) || v->GetIsMacro())) continue;
    if (!typeFilter.Empty() && !typeFilter.Contains(v->GetVariableType())) continue;
    if (includeTypeInfo)
      list.AddObject(v->GetName(), std::make_shared<TVariableType>(v->GetVariableType()));
    else
      list.Add(v->GetName());
  }
}

void TQLAction::GetDateTimeVariables(TStringList& list, bool editableVarsOnly) {
  IVariableNameSpacePtr ns = GetVariableNameSpace();
  if (!ns) return;
  const TVariableScopes scopes = EditableScopes(TVariableScopes());
  for (const IVariablePtr& v : ns->AllVariables(TVariableScopes())) {
    if (v->GetVariableType() != btDateTime) continue;
    if (editableVarsOnly && (!scopes.Contains(v->GetVariableScope()) || v->GetIsMacro())) continue;
    list.AddObject(v->GetName(), std::make_shared<TVariableType>(btDateTime));
  }
}

std::unique_ptr<TStringList> TQLAction::GetDefinedVariables() { return std::make_unique<TStringList>(); }

void TQLAction::ResetLocalVariblesForDesignTime() {
  ResetLocalVariablesEx(true);
  for (int i = 0; i < GetChildActionCount(); ++i) GetChildAction(i)->ResetLocalVariblesForDesignTime();
}

bool TQLAction::GetIsInteractive() {
  const Variant value = GetVariableValue(u"ISINTERACTIVEBUILD");
  const String text = VarToStr(value);
  return SameText(text, u"True") || text == u"1" || SameText(text, u"-1");
}

// ---- project services -------------------------------------------------------------------------

IQLProjectPtr TQLAction::GetProject() const { return std::dynamic_pointer_cast<IQLProject>(GetRootObject()); }

std::shared_ptr<IProjectObjectService> TQLAction::GetProjectObjectService() const {
  IQLProjectPtr project = GetProject();
  return project ? project->GetProjectObjectService() : nullptr;
}

std::shared_ptr<IPropertySetService> TQLAction::GetPropertySetService() const {
  IQLProjectPtr project = GetProject();
  return project ? project->GetPropertySetService() : nullptr;
}

std::shared_ptr<IQLFileSetService> TQLAction::GetFileSetService() const {
  IQLProjectPtr project = GetProject();
  return project ? project->GetFileSetAPI() : nullptr;
}

int TQLAction::GetPropSetID(const String& name) const {
  auto service = GetPropertySetService();
  return service ? service->GetPropertySetIndex(name) : -1;
}

void TQLAction::GetPropSetValue(const String& varName, int varID, Variant& varValue) const {
  auto service = GetPropertySetService();
  IPropertySetPtr set = service ? service->GetPropertySetByIndex(varID) : nullptr;
  if (set && SameText(set->Get_Name(), varName)) varValue = Variant::Unknown(set);
}

int TQLAction::GetFileSetID(const String& name) const {
  auto service = GetFileSetService();
  return service ? service->GetFileSetIndex(name) : -1;
}

void TQLAction::GetFileSetValue(const String& varName, int varID, Variant& varValue) const {
  varValue = Variant::Null();
  auto service = GetFileSetService();
  IQLFileSetPtr set = service ? service->GetFileSetByIndex(varID) : nullptr;
  if (set && SameText(set->Get_Name(), varName))
    varValue = CoreScriptingService()->GetDispatchWrapper(set->GetObject(), false);
}

String TQLAction::GetProjectFileName() const {
  IQLProjectPtr project = GetProject();
  return project ? project->GetFileName() : String();
}

void TQLAction::SetProjectModified() {
  if (!FContext) return;
  if (IQLApplicationInstancePtr app = FContext->GetApplicationInstance()) app->SetModified(true);
}

TCryptoAlgorithm TQLAction::GetProjectCryptoAlgorithm() const {
  IQLProjectPtr project = GetProject();
  if (!project) throw Exception(u"The action belongs to no project");
  return project->GetCryptoAlgorithm();
}

String TQLAction::EncryptStringWithKey(const String& value, const String& key) {
  if (value.empty()) return String();
  const TCryptoAlgorithm algorithm = GetProjectCryptoAlgorithm();
  return key.empty() ? TCryptoUtils::EncryptString(algorithm, value)
                     : TCryptoUtils::EncryptStringWithKey(algorithm, value, key);
}

String TQLAction::DecryptStringWithKey(const String& value, const String& key) {
  if (value.empty()) return String();
  const TCryptoAlgorithm algorithm = GetProjectCryptoAlgorithm();
  return key.empty() ? TCryptoUtils::DecryptString(algorithm, value)
                     : TCryptoUtils::DecryptStringWithKey(algorithm, value, key);
}

// ---- scripts ----------------------------------------------------------------------------------

void TQLAction::AddActionScripts() {
  for (const TScriptSpec& spec : StandardScripts()) {
    IQLActionScriptPtr script = AddScript(spec.Name);
    DeclareParams(script, spec, false);
    if (IsComment()) break;
  }
}

void TQLAction::EnsureScripts() const {
  if (FScriptsMade.load(std::memory_order_acquire)) return;
  std::lock_guard<std::recursive_mutex> l(FScriptsLock);
  // AddActionScripts reaches the getters again on this thread while it builds the list.
  if (FScriptsMade.load(std::memory_order_relaxed) || FMakingScripts) return;
  FMakingScripts = true;
  try {
    const_cast<TQLAction*>(this)->AddActionScripts();
  } catch (...) {
    FMakingScripts = false;
    throw;
  }
  FMakingScripts = false;
  FScriptsMade.store(true, std::memory_order_release);
}

int TQLAction::GetScriptCount() const {
  EnsureScripts();
  return static_cast<int>(FScripts.size());
}

IQLActionScriptPtr TQLAction::GetScript(int index) const {
  return index >= 0 && index < GetScriptCount() ? FScripts[static_cast<size_t>(index)] : nullptr;
}

int TQLAction::GetIndexOfScript(const String& name) const {
  for (int i = 0; i < GetScriptCount(); ++i)
    if (SameText(FScripts[static_cast<size_t>(i)]->GetName(), name)) return i;
  return -1;
}

IQLActionScriptPtr TQLAction::GetScriptByName(const String& name) const { return GetScript(GetIndexOfScript(name)); }

IQLActionScriptPtr TQLAction::FindMadeScript(const String& name) const {
  return FScriptsMade.load(std::memory_order_acquire) ? GetScriptByName(name) : nullptr;
}

IQLActionScriptPtr TQLAction::AddScript(const String& name) {
  if (IQLActionScriptPtr existing = GetScriptByName(name)) return existing;
  IQLActionScriptPtr script = CreateScriptObject();
  script->SetName(name);
  script->SetScriptLanguage(u"JavaScript");
  FScripts.push_back(script);
  return script;
}

void TQLAction::AddChildScript(const IQLActionScriptPtr& script) {
  if (IsComment() || !script) return;
  const int index = GetIndexOfScript(script->GetName());
  if (index >= 0)
    FScripts[static_cast<size_t>(index)] = script;
  else
    FScripts.push_back(script);
  if (const TScriptSpec* spec = FindStandardScript(script->GetName()))
    DeclareParams(script, *spec, true);
  else
    InitialiseScriptParams(script);
}

void TQLAction::ClearScripts() {
  std::lock_guard<std::recursive_mutex> l(FScriptsLock);
  FScripts.clear();
  FScriptsMade.store(false, std::memory_order_release);
}

void TQLAction::SetDefaultScriptLang(const String& value) {
  EnsureScripts();
  for (const IQLActionScriptPtr& script : FScripts) script->SetScriptLanguage(value);
}

bool TQLAction::ActionHasScript() const {
  // Scripts not made yet are all blank.
  if (!FScriptsMade.load(std::memory_order_acquire)) return false;
  for (const IQLActionScriptPtr& script : FScripts)
    if (!SameText(script->GetName(), u"Condition") && !IsBlank(script->GetScript())) return true;
  return false;
}

bool TQLAction::ActionHasCondition() const {
  if (!FScriptsMade.load(std::memory_order_acquire)) return false;
  IQLActionScriptPtr condition = GetCondition();
  return condition && !IsBlank(condition->GetScript());
}

bool TQLAction::ExecuteScript(const String& scriptName, Variant& scriptResult) {
  return FContext && FContext->ExecuteScript(AsAction(), scriptName, scriptResult);
}

// ---- breakpoints ------------------------------------------------------------------------------

void TQLAction::CreateBreakPoint() {
  FBreakPoint = TCoreIoC::Resolve<IActionBreakPoint>();
  if (FBreakPoint) FBreakPoint->SetActionID(GetObjectID());
}

void TQLAction::CloneBreakPoint(const IActionBreakPointPtr& breakPointToClone) {
  FBreakPoint = breakPointToClone ? breakPointToClone->Clone() : nullptr;
}

// ---- identity and serialization hooks ---------------------------------------------------------

void TQLAction::ResetID() {
  FOriginalActionID = GetObjectID();
  TSerializableObject::ResetID();
}

void TQLAction::ResetAllIDs() {
  TSerializableObject::ResetAllIDs();
  FOriginalActionID = GetObjectID();
}

void TQLAction::RestoreID() {
  SetObjectID(FOriginalActionID);
  TSerializableObject::RestoreID();
}

void TQLAction::Loaded() {
  TSerializableObject::Loaded();
  FOriginalActionID = FId;  // into the buffer it has: every action read comes here
  if (!FActionTypeID.empty()) FImageIndex = ActionImageManager()->GetTypeImageIndex(FActionTypeID);
}

void TQLAction::GetChildren(const TSerializeChildProc& proc) {
  TSerializableObject::GetChildren(proc);
  for (int i = 0; i < GetChildActionCount(); ++i) proc(GetChildAction(i));
  for (const IQLActionScriptPtr& script : FScripts)
    if (!IsBlank(script->GetScript())) proc(script);
  for (const IQLActionOutputMonitorPtr& monitor : FOutputMonitors) proc(monitor);
}

namespace {
// The object as an action of the base's own kind, recognised by its type table: a cross-cast
// searches the whole class tree, and loading asks it of every action read. Only when the
// implementation is the very object asked about.
template <class I>
TQLAction* OwnActionOf(I& object, TObject* impl) {
  if (!impl || !impl->ClassInfo().InheritsFrom(TQLAction::StaticClassInfo())) return nullptr;
  return dynamic_cast<void*>(impl) == dynamic_cast<void*>(&object) ? static_cast<TQLAction*>(impl) : nullptr;
}
}  // namespace

TQLAction* TQLAction::AsOwnAction(IQLAction& action) { return OwnActionOf(action, action.GetObjectImplmentation()); }

void TQLAction::AddChildObject(const ISerializablePtr& child) {
  TSerializableObject::AddChildObject(child);
  if (TQLAction* own = child ? OwnActionOf(*child, child->GetImplementation()) : nullptr) {
    own->SetParent(AsAction());
  } else if (auto action = std::dynamic_pointer_cast<IQLAction>(child))
    action->SetParent(AsAction());
  else if (auto script = std::dynamic_pointer_cast<IQLActionScript>(child))
    AddChildScript(script);
  else if (auto monitor = std::dynamic_pointer_cast<IQLActionOutputMonitor>(child))
    FOutputMonitors.push_back(monitor);
}

// ---- tree -------------------------------------------------------------------------------------

void TQLAction::SetParent(const IQLActionPtr& parent) {
  IQLActionPtr self = AsAction();
  if (IQLActionPtr old = GetParent()) old->RemoveChildAction(self);
  FParent.reset();
  if (!parent) return;
  FParent = parent;
  if (!GetRootObject()) SetRootObject(parent->GetRootObject());
  // Taken off its old parent above, it cannot be in the new one's list: no search for it there.
  if (auto* own = AsOwnAction(*parent))
    own->AppendChildAction(self);
  else
    parent->AddChildAction(self);
  ParentChanged();
}

IQLActionPtr TQLAction::GetChildAction(int index) const {
  return index >= 0 && index < GetChildActionCount() ? (*FChildren)[static_cast<size_t>(index)] : nullptr;
}

int TQLAction::GetChildActionIndexOf(const IQLActionPtr& action) const {
  if (!FChildren || !action) return -1;
  const std::vector<IQLActionPtr>& children = *FChildren;
  // A run steps from child to child: the one asked for is mostly the last one found or its
  // neighbour, so a long list is not searched from the start every step.
  const size_t hint = FChildIndexHint.load(std::memory_order_relaxed);
  for (size_t i = hint == 0 ? 0 : hint - 1; i < children.size() && i <= hint + 1; ++i)
    if (children[i] == action) {
      FChildIndexHint.store(i, std::memory_order_relaxed);
      return static_cast<int>(i);
    }
  auto it = std::find(children.begin(), children.end(), action);
  if (it == children.end()) return -1;
  const size_t index = static_cast<size_t>(it - children.begin());
  FChildIndexHint.store(index, std::memory_order_relaxed);
  return static_cast<int>(index);
}

void TQLAction::AddChildAction(const IQLActionPtr& action) {
  if (action && GetChildActionIndexOf(action) < 0) AppendChildAction(action);
}

void TQLAction::AppendChildAction(const IQLActionPtr& action) {
  if (!FChildren) FChildren = std::make_unique<std::vector<IQLActionPtr>>();
  FChildren->push_back(action);
}

void TQLAction::RemoveChildAction(const IQLActionPtr& action) {
  const int index = GetChildActionIndexOf(action);
  if (index >= 0) FChildren->erase(FChildren->begin() + index);
}

// Placed exactly before or after the other child, wherever it stood.
void TQLAction::MoveChildBefore(const IQLActionPtr& childAction, const IQLActionPtr& action) {
  if (childAction == action || !IsChildAction(childAction) || !IsChildAction(action)) return;
  RemoveChildAction(childAction);
  FChildren->insert(FChildren->begin() + GetChildActionIndexOf(action), childAction);
}

void TQLAction::MoveChildAfter(const IQLActionPtr& childAction, const IQLActionPtr& action) {
  if (childAction == action || !IsChildAction(childAction) || !IsChildAction(action)) return;
  RemoveChildAction(childAction);
  FChildren->insert(FChildren->begin() + GetChildActionIndexOf(action) + 1, childAction);
}

bool TQLAction::IsChild(const IQLActionPtr& action) const { return action && action->GetParent() == AsAction(); }

bool TQLAction::IsSibling(const IQLActionPtr& action) const {
  return action && GetParent() && action->GetParent() == GetParent();
}

bool TQLAction::IsUnder(const IQLActionPtr& action) const {
  for (IQLActionPtr p = GetParent(); p; p = p->GetParent())
    if (p == action) return true;
  return false;
}

IQLActionPtr TQLAction::GetNextSibling() const {
  IQLActionPtr parent = GetParent();
  return parent ? parent->GetChildAction(parent->GetChildActionIndexOf(AsAction()) + 1) : nullptr;
}

IQLActionPtr TQLAction::GetPrevSibling() const {
  IQLActionPtr parent = GetParent();
  if (!parent) return nullptr;
  const int index = parent->GetChildActionIndexOf(AsAction());
  return index > 0 ? parent->GetChildAction(index - 1) : nullptr;
}

namespace {
std::atomic<uint64_t> GNamespaceWalks{0};
thread_local uint64_t GNamespaceWalk = 0;
thread_local int GNamespaceWalkDepth = 0;
}  // namespace

TNamespaceWalk::TNamespaceWalk() {
  if (GNamespaceWalkDepth++ == 0) GNamespaceWalk = GNamespaceWalks.fetch_add(1, std::memory_order_relaxed) + 1;
}

TNamespaceWalk::~TNamespaceWalk() {
  if (--GNamespaceWalkDepth == 0) GNamespaceWalk = 0;
}

uint64_t TNamespaceWalk::Current() { return GNamespaceWalk; }

void TQLAction::ParentChanged() {
  const TNamespaceWalk walk;
  HandleParentChanged();
  for (int i = 0; i < GetChildActionCount(); ++i) GetChildAction(i)->ParentChanged();
}

void TQLAction::Clear() {
  BeforeDeletion();
  for (int i = 0; i < GetChildActionCount(); ++i) GetChildAction(i)->Clear();
  FChildren.reset();
}

String TQLAction::GetParentActionID() const {
  IQLActionPtr parent = GetParent();
  return parent && parent->GetParent() ? parent->GetObjectID() : String();
}

IQLActionPtr TQLAction::GetActionByOriginalID(const String& originalID) const {
  for (int i = 0; i < GetChildActionCount(); ++i)
    if (SameText(GetChildAction(i)->GetOriginalActionID(), originalID)) return GetChildAction(i);
  for (int i = 0; i < GetChildActionCount(); ++i)
    if (IQLActionPtr found = GetChildAction(i)->GetActionByOriginalID(originalID)) return found;
  return nullptr;
}

bool TQLAction::GetHasChildErrors() const {
  for (int i = 0; i < GetChildActionCount(); ++i) {
    IQLActionPtr child = GetChildAction(i);
    if (child->GetActionStatus() == bsError || child->GetHasChildErrors()) return true;
  }
  return false;
}

// ---- navigation -------------------------------------------------------------------------------

IQLActionPtr TQLAction::GetFirstExcutableChildAction() const {
  for (int i = 0; i < GetChildActionCount(); ++i)
    if (GetChildAction(i)->GetIsRunable()) return GetChildAction(i);
  return nullptr;
}

IQLActionPtr TQLAction::GetNextExcutableChildAction(const IQLActionPtr& action) const {
  const int index = GetChildActionIndexOf(action);
  if (index < 0) return nullptr;
  for (int i = index + 1; i < GetChildActionCount(); ++i)
    if (GetChildAction(i)->GetIsRunable()) return GetChildAction(i);
  return nullptr;
}

IQLActionPtr TQLAction::GetNextAction(const IQLActionContextPtr& context, const IQLActionPtr& action) {
  // During its own step an action already runs in the context asked about.
  if (FContext == context) return GetNextAction(action);
  struct TRestore {
    IQLActionContextPtr& slot;
    IQLActionContextPtr value;
    ~TRestore() { slot = std::move(value); }
  } restore{FContext, std::exchange(FContext, context)};
  return GetNextAction(action);
}

IQLActionPtr TQLAction::GetNextAction(const IQLActionPtr& action) {
  if (!FEnabled || (FActionStatus != bsReady && FActionStatus != bsRunning && FActionStatus != bsCompleted))
    return GetParentGetNextAction();
  TQLNextAction next;
  // Compared by address: this action is the one asked about exactly when the pointers agree.
  const bool isSelf = action ? action.get() == static_cast<const IQLAction*>(this) : !AsAction();
  const int childIndex = isSelf ? -1 : GetChildActionIndexOf(action);
  if (isSelf) {
    next = naFirstChild;
    GetNextActionSource(nsBeforeChildren, next);
  } else if (childIndex >= 0) {
    for (int i = childIndex + 1; i < GetChildActionCount(); ++i)
      if ((*FChildren)[static_cast<size_t>(i)]->GetIsRunable()) return (*FChildren)[static_cast<size_t>(i)];
    next = naDelegateToParent;
    GetNextActionSource(nsAfterChildren, next);
  } else {
    return nullptr;
  }
  switch (next) {
    case naFirstChild: {
      IQLActionPtr child = GetFirstExcutableChildAction();
      return child ? child : GetParentGetNextAction();
    }
    case naSelf: return AsAction();
    case naDelegateToParent: return GetParentGetNextAction();
    case naParentNextSibling: return GetParentGetNextSiblingAction();
    default: return nullptr;
  }
}

IQLActionPtr TQLAction::GetParentGetNextAction() {
  IQLActionPtr parent = GetParent();
  return parent ? parent->GetNextAction(AsAction()) : nullptr;
}

IQLActionPtr TQLAction::GetParentGetNextSiblingAction() {
  IQLActionPtr parent = GetParent();
  if (!parent || parent->GetIsRootAction()) return nullptr;
  IQLActionPtr grandParent = parent->GetParent();
  for (IQLActionPtr s = parent->GetNextSibling(); s; s = s->GetNextSibling())
    if (s->GetEnabled() && s->GetActionType() != atCommentAction) return s;
  return grandParent ? grandParent->GetNextAction(FContext, parent) : nullptr;
}

// ---- parallel groups --------------------------------------------------------------------------

bool TQLAction::IsUnderAsync() const {
  if (GetActionType() == atAsyncAction) return true;
  IQLActionPtr parent = GetParent();
  return parent && parent->IsUnderAsync();
}

bool TQLAction::IsActionOrKidsBannedUnderAsync() const {
  if (!CanRunUnderAsync()) return true;
  for (int i = 0; i < GetChildActionCount(); ++i)
    if (GetChildAction(i)->IsActionOrKidsBannedUnderAsync()) return true;
  return false;
}

bool TQLAction::CanMoveTo(const IQLActionPtr& newParent) const {
  return !(newParent && newParent->IsUnderAsync() && IsActionOrKidsBannedUnderAsync());
}

String TQLAction::GetEffectiveLockID() const {
  const String id = GetObjectLockID();
  return id.empty() ? GetObjectID() : id;
}

// ---- cloning and validation -------------------------------------------------------------------

namespace {

// Breakpoints down the tree, position by position; a level whose child counts differ is skipped.
void CloneChildBreakPoints(const IQLActionPtr& source, const IQLActionPtr& copy) {
  if (source->GetChildActionCount() != copy->GetChildActionCount()) return;
  for (int i = source->GetChildActionCount() - 1; i >= 0; --i) {
    IQLActionPtr s = source->GetChildAction(i), c = copy->GetChildAction(i);
    if (s->GetBreakPoint()) c->CloneBreakPoint(s->GetBreakPoint());
    CloneChildBreakPoints(s, c);
  }
}

}  // namespace

IQLActionPtr TQLAction::CloneAction(bool includeChildren, const ISerializablePtr& newRoot, bool newIDs) {
  // Through the legacy object form: the copy holds what a save would, children and scripts included.
  ISerializablePtr copied;
  CopyOVXMLObject(AsSerializable(), newRoot ? newRoot : GetRootObject(), copied);
  auto copy = std::dynamic_pointer_cast<IQLAction>(copied);
  if (!copy) throw Exception(u"Could not copy action [" + GetDescription() + u"]");
  if (newIDs) copy->ResetID();
  if (FBreakPoint) copy->CloneBreakPoint(FBreakPoint);
  if (includeChildren) {
    CloneChildBreakPoints(AsAction(), copy);
  } else {
    for (int i = copy->GetChildActionCount() - 1; i >= 0; --i) copy->GetChildAction(i)->SetParent(nullptr);
  }
  return copy;
}

bool TQLAction::InternalValidate(const IQLApplicationInstancePtr& appInstance,
                                 const IQLActionValidateErrorListPtr& errorList, bool validateChildActions) {
  FAppInstance = appInstance;
  struct TDone {
    TQLAction& a;
    ~TDone() {
      a.FAppInstance.reset();
      a.FValidating = false;
    }
  } done{*this};
  IQLActionValidationErrorPtr entry = errorList->AddActionValidationError(AsAction());
  FValidating = true;
  bool result;
  try {
    result = Validate(entry);
  } catch (const std::exception& e) {
    const auto* ql = dynamic_cast<const Exception*>(&e);
    entry->AddError(String(), ql ? ql->Message() : FromUtf8(e.what()), nullptr);
    result = false;
  }
  FValidating = false;
  if (result) errorList->Remove(entry);
  if (validateChildActions)
    for (int i = 0; i < GetChildActionCount(); ++i) {
      IQLActionPtr child = GetChildAction(i);
      if (child->GetEnabled()) result = child->InternalValidate(appInstance, errorList, true) && result;
    }
  return result;
}

// ---- persisted values -------------------------------------------------------------------------

void TQLAction::RegisterDynamicProperty(const String& name) {
  if (!ClassInfo().FindProperty(name))
    throw Exception(u"Cannot register dynamic property " + name + u". Property does not exist.");
  if (!FDynamicProperties) FDynamicProperties = std::make_unique<TStringList>();
  if (FDynamicProperties->IndexOf(name) < 0) FDynamicProperties->Add(name);
}

void TQLAction::UnRegisterDynamicProperty(const String& name) {
  if (!FDynamicProperties) return;
  const int index = FDynamicProperties->IndexOf(name);
  if (index >= 0) FDynamicProperties->Delete(index);
}

void TQLAction::LoadDynamicProperties() {
  if (!FDynamicProperties) return;
  for (int i = 0; i < FDynamicProperties->Count(); ++i) {
    const TPropInfo* prop = ClassInfo().FindProperty((*FDynamicProperties)[i]);
    if (!prop) continue;
    SetPropAsString(*this, prop, RetrieveValue(prop->Name(), GetPropAsString(*this, prop)));
  }
}

bool TQLAction::SaveDynamicProperties() {
  if (!FDynamicProperties) return true;
  for (int i = 0; i < FDynamicProperties->Count(); ++i) {
    const String name = (*FDynamicProperties)[i];
    const TPropInfo* prop = ClassInfo().FindProperty(name);
    String error;
    if (!PersistValue(i == 0 ? GetDescription() : String(), name, prop ? GetPropAsString(*this, prop) : String(),
                      error)) {
      LogError(u"Unable to persist property : " + name + u" : " + error);
      return false;
    }
  }
  return true;
}

bool TQLAction::PersistValue(const String& description, const String& valueName, const String& value, String& error) {
  error.clear();
  if (FOriginalActionID.empty()) return false;
  IQLProjectPtr project = GetProject();
  if (!project) return false;
  try {
    if (!description.empty()) project->ProjectInfoActionPersistValue(FOriginalActionID, u"Description", description);
    project->ProjectInfoActionPersistValue(FOriginalActionID, valueName, value);
  } catch (const Exception& e) {
    error = e.Message();
    return false;
  }
  return true;
}

String TQLAction::RetrieveValue(const String& valueName, const String& defaultValue) {
  IQLProjectPtr project = GetProject();
  const String value = project ? project->ProjectInfoActionRetrieveValue(FOriginalActionID, valueName) : String();
  return value.empty() ? defaultValue : value;
}

void TQLAction::DeletePersistance() {
  if (IQLProjectPtr project = GetProject()) project->ProjectInfoActionClearPersistValues(FOriginalActionID);
}

// ---- registration -----------------------------------------------------------------------------

void RegisterActionBaseTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterActionScriptTypes();
    TSerializationRegistry::RegisterClass(TQLAction::StaticClassInfo());
  });
}

}  // namespace ql
