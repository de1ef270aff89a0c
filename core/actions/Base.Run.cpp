// The action base: the run, with its retries, the pause after it and termination.
#include "core/actions/Base.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "base/Format.h"
#include "core/actions/Base.Internal.h"
#include "base/CrossCast.h"
#include "core/appservices/Constants.h"
#include "core/appservices/scripting/ScriptingService.h"
#include "core/foundation/Utils.h"
#include "core/reflection/Rtti.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

using namespace action_detail;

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
  // A stop is the user's wish, not a fault of the action: said as a warning, it is counted as no
  // error of the build.
  LogWarning(u"Stop signalled.");
  std::lock_guard<TRecursiveLock> lock(FTerminateLock);
  if (FRun && FRun->PauseEvent) FRun->PauseEvent->Set();
}

namespace {

// The can-terminate callback of the last action that let go of its own on this thread, emptied:
// the next one set takes it instead of allocating one (a run sets and clears one per action).
thread_local std::unique_ptr<TCanTerminateChangedCallback> tSpareCallback;

}  // namespace

// As the callback above, for the run state every started action has until it ends.
std::unique_ptr<TQLAction::TRunState>& TQLAction::SpareRunState() {
  thread_local std::unique_ptr<TRunState> spare;
  return spare;
}

// Another thread reaches the state only under one of the two locks: it comes and goes under both.
void TQLAction::SetRunContext(const IQLActionContextPtr& context) {
  std::lock_guard<TRecursiveLock> send(FSendLock);
  std::lock_guard<TRecursiveLock> terminate(FTerminateLock);
  if (!FRun) {
    std::unique_ptr<TRunState>& spare = SpareRunState();
    FRun = spare ? std::move(spare) : std::make_unique<TRunState>();
  }
  FRun->Context = context;
}

void TQLAction::DropRunState() {
  std::unique_ptr<TRunState> run;
  {
    std::lock_guard<TRecursiveLock> send(FSendLock);
    std::lock_guard<TRecursiveLock> terminate(FTerminateLock);
    run = std::move(FRun);
  }
  // Emptied outside the locks: letting go of the context or an event may run other code.
  std::unique_ptr<TRunState>& kept = SpareRunState();
  if (!run || kept) return;
  run->Context.reset();
  run->StatusStack.clear();
  run->LogBuffer.reset();
  run->TerminateEvent.reset();
  run->PauseEvent.reset();
  kept = std::move(run);
}

void TQLAction::StartAction(const IQLActionContextPtr& context) {
  QL_ASSERT(context);
  SetRunContext(context);
  FStopped = false;
  SetActionStatus(bsReady);
  SetRunCount(FRunCount + 1);
  if (FRare)
    for (const IQLActionOutputMonitorPtr& monitor : FRare->OutputMonitors) monitor->Reset();
}

// What outlives the run (status, counts, errors) is kept in the action itself.
void TQLAction::EndAction(bool) { DropRunState(); }

void TQLAction::SetErrors(const String& value) {
  std::lock_guard<TRecursiveLock> lock(FSendLock);
  if (value.empty())
    FErrors.reset();
  else if (FErrors)
    *FErrors = value;
  else
    FErrors = std::make_unique<String>(value);
}

void TQLAction::SetCanTerminateChanged(const TCanTerminateChangedCallback& value) {
  if (!value) {
    if (!FCanTerminateChanged) return;
    *FCanTerminateChanged = nullptr;
    if (!tSpareCallback) tSpareCallback = std::move(FCanTerminateChanged);
    FCanTerminateChanged.reset();
    return;
  }
  if (!FCanTerminateChanged)
    FCanTerminateChanged =
        tSpareCallback ? std::move(tSpareCallback) : std::make_unique<TCanTerminateChangedCallback>();
  *FCanTerminateChanged = value;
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
  if (!FRun || !FRun->Context) throw Exception(u"FContext is nil in DoExecute");
  const IQLActionContextPtr context = FRun->Context;
  {
    TActionEventPtr event = NewTerminateEvent();
    std::lock_guard<TRecursiveLock> lock(FTerminateLock);
    FRun->TerminateEvent = std::move(event);
  }
  struct TReleaseTerminateEvent {
    TQLAction& a;
    ~TReleaseTerminateEvent() {
      TActionEventPtr event;
      {
        std::lock_guard<TRecursiveLock> lock(a.FTerminateLock);
        if (a.FRun) event = std::move(a.FRun->TerminateEvent);
      }
      // No copy can be taken once the action has let go of it: a sole holder may hand it on.
      if (event && event.use_count() == 1) tSpareTerminateEvent = std::move(event);
    }
  } releaseTerminateEvent{*this};

  SetActionStatus(bsRunning);
  {
    std::lock_guard<TRecursiveLock> lock(FSendLock);
    ResetStatusStack();
  }
  const String& logToVariable = LogToVariable();
  // Only this thread sets or clears the buffer; other threads append to it under the send lock.
  if (!logToVariable.empty() && !FSuppressStatusMessages && IsVariableDefined(logToVariable)) {
    std::lock_guard<TRecursiveLock> lock(FSendLock);
    FRun->LogBuffer = std::make_unique<String>();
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
        if (FRare)
          for (const IQLActionOutputMonitorPtr& monitor : FRare->OutputMonitors) monitor->Reset();
        result = InternalExecute();
      }
    }

    if (!logToVariable.empty() && FRun && FRun->LogBuffer && !FSuppressStatusMessages) {
      String text;
      {
        std::lock_guard<TRecursiveLock> lock(FSendLock);
        text = std::move(*FRun->LogBuffer);
        FRun->LogBuffer.reset();
      }
      try {
        SetVariable(logToVariable, Variant(text));
      } catch (const std::exception& e) {
        LogError(u"Log to Variable failed : " + ErrorText(e));
        result = false;
      }
    }
    if (FRun && FRun->LogBuffer) {
      std::lock_guard<TRecursiveLock> lock(FSendLock);
      FRun->LogBuffer.reset();
    }
    // A stop asked for while the work ran lets it end: work that went right stands (the run ends
    // before the next action).

    if (result) {
      if (FActionStatus != bsSkipped && FActionStatus != bsCompletedSkipped) SetActionStatus(bsCompleted);
    } else {
      SetActionStatus(FIgnoreFailure ? bsErrorIgnored : bsError);
    }

    if (FActionStatus != bsError && FPauseInterval > 0) {
      TActionEventPtr pause = std::make_shared<TActionEvent>();
      {
        std::lock_guard<TRecursiveLock> lock(FTerminateLock);
        if (FRun) FRun->PauseEvent = pause;
        FPausing = true;
      }
      struct TReleasePauseEvent {
        TQLAction& a;
        ~TReleasePauseEvent() {
          std::lock_guard<TRecursiveLock> lock(a.FTerminateLock);
          if (a.FRun) a.FRun->PauseEvent.reset();
          a.FPausing = false;
        }
      } releasePauseEvent{*this};
      context->SendActionPausingMessage(AsAction());
      pause->WaitFor(FPauseInterval);
      {
        std::lock_guard<TRecursiveLock> lock(FTerminateLock);
        if (FRun) FRun->PauseEvent.reset();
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
String TQLAction::CurrentActionListID() const {
  IQLActionContext* context = Context();
  return context ? context->GetCurrentActionListID() : String();
}

bool TQLAction::InternalExecute() {
  {
    std::lock_guard<TRecursiveLock> lock(FTerminateLock);
    if (FRun && FRun->TerminateEvent) FRun->TerminateEvent->Reset();
  }
  // A stop arriving from the stepper thread may log an error at this moment: under the send lock.
  SetErrors(String());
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
  if (!HasOutputMonitors()) return result;
  const IQLActionPtr self = AsAction();
  for (const IQLActionOutputMonitorPtr& monitor : FRare->OutputMonitors) result = monitor->GetResult(result, self);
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
  IQLActionContext* context = Context();
  if (!context) return;
  if (!_ISIDE()) {
    method();
    return;
  }
  context->Synchronize(method);
}

void TQLAction::Sleep(uint32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TActionEventPtr TQLAction::GetTerminateEvent() const {
  std::lock_guard<TRecursiveLock> lock(FTerminateLock);
  return FRun ? FRun->TerminateEvent : nullptr;
}

// The pausing mark changes together with the pause event, under the same lock: reading the mark
// gives the answer without taking the lock.
bool TQLAction::CanSkipPause() const { return FPausing; }

void TQLAction::SkipPause() {
  std::lock_guard<TRecursiveLock> lock(FTerminateLock);
  if (FRun && FRun->PauseEvent) FRun->PauseEvent->Set();
}

bool TQLAction::GetCanTerminate() const { return FCanTerminate || FPausing; }

void TQLAction::SetCanTerminate(bool value) {
  if (FCanTerminate == value) return;
  FCanTerminate = value;
  if (FCanTerminateChanged) (*FCanTerminateChanged)(value);
}

// The mark comes first: a pause that the event ends must already see it.
void TQLAction::TerminateAction() {
  FTerminated = true;
  {
    std::lock_guard<TRecursiveLock> lock(FTerminateLock);
    if (FRun && FRun->PauseEvent) FRun->PauseEvent->Set();
    if (FRun && FRun->TerminateEvent) FRun->TerminateEvent->Set();
  }
  LogError(u"Terminating...");
}

void TQLAction::ResetChildrenAtRuntime(bool resetParentAction) {
  if (resetParentAction)
    if (auto* resettable = CachedCrossCast<IQLActionNeedsRuntimeReset>(this)) resettable->Reset();
  for (int i = 0; i < GetChildActionCount(); ++i) GetChildAction(i)->ResetChildrenAtRuntime(true);
}

}  // namespace ql
