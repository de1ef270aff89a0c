// The build status message and estimated progress total actions.
#include "core/builtinactions/SetStatusAndProgressActions.h"

#include <mutex>

#include "core/actions/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Keeps two process-wide host callbacks behind one mutex and runs the two actions that feed them.
// The host stores a callback through a setter; an action expands its text property, takes a copy
// of the callback under the lock and calls that copy after the lock is released. With no callback
// set, the action skips the call and its info line but still succeeds. The lock and both callbacks
// are function-local statics, so they exist from their first use, whatever the order of static
// initialisation. Code that reads or writes a callback has to hold this lock.
std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}
TEstimatedProgressTotalMethod& ProgressHook() {
  static TEstimatedProgressTotalMethod hook;
  return hook;
}
TBuildStatusMethodEx& StatusHook() {
  static TBuildStatusMethodEx hook;
  return hook;
}

// The reference passed in may be taken without the lock, since the callback itself is read only
// inside. Returning a copy lets the caller run it unlocked: a callback that sets or reads a hook
// would otherwise block on this mutex, which is not recursive.
template <class F>
F Copy(const F& hook) {
  std::lock_guard<std::mutex> lock(HookLock());
  return hook;
}

}  // namespace

void SetEstimatedProgressTotalMethod(TEstimatedProgressTotalMethod method) {
  std::lock_guard<std::mutex> lock(HookLock());
  // Moving an empty function in unsets the hook. An action that has already taken its copy still
  // calls the old one, so a host must keep whatever the old callback uses alive until such a call
  // is over.
  ProgressHook() = std::move(method);
}

void SetBuildStatusMethodEx(TBuildStatusMethodEx method) {
  std::lock_guard<std::mutex> lock(HookLock());
  StatusHook() = std::move(method);
}

TEstimatedProgressTotalMethod GetEstimatedProgressTotalMethod() { return Copy(ProgressHook()); }
TBuildStatusMethodEx GetBuildStatusMethodEx() { return Copy(StatusHook()); }

// ---- estimated progress total -----------------------------------------------------------------

QL_DEFINE_CLASS(TQLSetEstimatedProgressTotalAction, TQLAction) {
  b.SerializeAs(u"action.setprogress");
  b.String(u"EstimatedProgressTotal", &TQLSetEstimatedProgressTotalAction::FEstimatedProgressTotal);
}

const TQLActionTypeInfo& TQLSetEstimatedProgressTotalAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Set Estimated Progress Total (Deprecated)", String(), false};
  return info;
}

String TQLSetEstimatedProgressTotalAction::GetFormattedDescription() const {
  return GetActionName() + u" to " + FEstimatedProgressTotal;
}

bool TQLSetEstimatedProgressTotalAction::Execute() {
  String text;
  if (!TryExpandExpression(u"Estimated Progress Total", FEstimatedProgressTotal, text, false)) return false;
  int32_t total = 0;
  // The property is text so that it can hold an expression; the number is only known after
  // expansion. Trimming lets " 250 " give 250, while "abc" fails the action with the expanded text
  // in the log.
  if (!TryStrToInt(Trim(text), total)) {
    LogError(u"Unable to convert new progress to integer: " + text);
    return false;
  }
  if (total < 0) {
    LogError(u"The new progress total must be greater than zero");
    return false;
  }
  // The test and the call use the same copy, so a hook unset in between cannot leave an empty
  // function to call. The value has been checked by now, so a bad total fails the action even when
  // no host listens.
  if (TEstimatedProgressTotalMethod hook = Copy(ProgressHook())) {
    hook(total);
    LogInfo(u"Set estimated progress total to " + IntToStr(total));
  }
  return true;
}

// ---- build status message ---------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSetBuildStatusMessage, TQLAction) {
  using T = TQLSetBuildStatusMessage;
  b.SerializeAs(u"action.setstatus");
  b.String(u"StatusMessage", &T::FStatusMessage);
  b.Bool(u"SetBold", &T::FSetBold).Default(false);
  b.Bool(u"IsBold", &T::FIsBold).Default(false);
  b.Bool(u"SetColour", &T::FSetColour).Default(false);
  b.Integer(u"TheColour", &T::FTheColour).TypeName(u"TColor").Default(0);
}

const TQLActionTypeInfo& TQLSetBuildStatusMessage::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Set Build Status Message", String(), false};
  return info;
}

String TQLSetBuildStatusMessage::GetFormattedDescription() const {
  return GetActionName() + u" to \"" + FStatusMessage + u"\"";
}

bool TQLSetBuildStatusMessage::Execute() {
  String message;
  if (!TryExpandExpression(u"Status Message", FStatusMessage, message, false)) return false;
  if (TBuildStatusMethodEx hook = Copy(StatusHook())) {
    // The stored colour is signed and the hook takes it unsigned, so a negative value wraps modulo
    // 2^32: -1 arrives as 0xFFFFFFFF. The colour and the weight are passed even when their set
    // flags are false; it is for the hook to look at the flags.
    hook(message, FSetColour, static_cast<uint32_t>(FTheColour), FSetBold, FIsBold);
    LogInfo(u"Set status message to " + message);
  }
  // Sent whether or not a hook is set, so the metric does not depend on the host having a status
  // display.
  SendMetricString(u"Build_Info", u"Build_Status", message, true);
  return true;
}

namespace SetStatusAndProgressActions {

void RegisterActions() {
  static std::once_flag once;
  // One flag covers both types, so they are registered together by the first call and left alone
  // by later ones.
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Quillon IDE", ActionClassOf<TQLSetEstimatedProgressTotalAction>(),
                                        u"TOTALPROGRESSACTION");
    ActionService()->RegisterActionType(u"Quillon IDE", ActionClassOf<TQLSetBuildStatusMessage>(),
                                        u"BUILDMESSAGEACTION");
  });
}

}  // namespace SetStatusAndProgressActions

}  // namespace ql
