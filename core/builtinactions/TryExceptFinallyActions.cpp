// The try-block actions and Raise Exception.
#include "core/builtinactions/TryExceptFinallyActions.h"

#include <mutex>

#include "core/actions/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Implements the actions that form a try block out of siblings: Try, then Catch, Finally or both,
// then End, with Raise Exception to fail on purpose. Try checks the block forwards, and the others
// check only the significant sibling before them. The same check serves Validate, which reports to
// an error collector, and Execute, which logs and fails. Catch and End hold errors handed to them
// from outside until they run, so those have to be stored first. The kind test accepts null, which
// lets the checks treat a missing sibling as one of the wrong kind.
bool IsKind(const IQLActionPtr& action, TQLActionType kind) { return action && action->GetActionType() == kind; }

}  // namespace

// ---- the block base ---------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLExceptionBlockAction, TQLFlowControlAction) {}

// Turns a structure error into an entry for the caller's collector. Other exceptions are not
// caught here, unlike in CheckedStructure.
bool TQLExceptionBlockAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  try {
    CheckProjectStructure();
  } catch (const EProjectStructure& e) {
    error->AddError(u"Project Structure", e.Message(), nullptr);
    return false;
  }
  return true;
}

// The run-time form of the check: it catches every Exception, not just structure errors, and logs
// the message. Each Execute of a block action calls it first, since a project can be run without
// having been validated.
bool TQLExceptionBlockAction::CheckedStructure() {
  try {
    CheckProjectStructure();
  } catch (const Exception& e) {
    LogError(e.Message());
    return false;
  }
  return true;
}

// ---- try --------------------------------------------------------------------------------------

// MaxRetryAttempts, stored by the action base, counts the reruns of the whole block.
QL_DEFINE_CLASS(TQLTryAction, TQLExceptionBlockAction) { b.SerializeAs(u"action.try"); }

const TQLActionTypeInfo& TQLTryAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Try", u"Try Catch Finally End", false};
  return info;
}

// Well formed: Try, Catch, End; Try, Finally, End; Try, Catch, Finally, End.
void TQLTryAction::CheckProjectStructure() const {
  IQLActionPtr s = SignificantNextSibling(*this);
  if (!IsKind(s, atCatchAction) && !IsKind(s, atFinallyAction))
    throw EProjectStructure(u"Next Sibling Action not Catch or Finally");
  // Steps over the Catch, so that s is the action after it. For Try, Catch, End it becomes the
  // End, the Finally test below does not apply and the method returns without an error. For Try,
  // Catch, Finally, End it becomes the Finally and the next test goes on from there.
  if (IsKind(s, atCatchAction)) {
    s = SignificantNextSibling(*s);
    if (!IsKind(s, atFinallyAction) && !IsKind(s, atEndAction))
      throw EProjectStructure(u"No Matching End Action Found");
  }
  if (IsKind(s, atFinallyAction)) {
    // Looks one further than the Finally. A Catch there gets a message of its own because the
    // order is wrong, not the End missing; anything else, also no sibling at all, counts as a
    // missing End.
    IQLActionPtr t = SignificantNextSibling(*s);
    if (IsKind(t, atEndAction)) return;
    if (IsKind(t, atCatchAction)) throw EProjectStructure(u"Catch Action must be before Finally Action");
    throw EProjectStructure(u"No Matching End Action Found");
  }
}

void TQLTryAction::ResetBuildStatus() {
  TQLExceptionBlockAction::ResetBuildStatus();
  FException = false;
}

bool TQLTryAction::Execute() {
  // Cleared at every start, since the block can be rerun without a ResetBuildStatus in between and
  // a retry must not begin with the failure of the last try.
  FException = false;
  if (!CheckedStructure()) return false;
  // The retry count is 0 on the first run, which logs nothing. With 2 retry attempts allowed, the
  // first rerun has count 1 and logs "try 2 of 3". The maximum is widened to 64 bits before 1 is
  // added, so that a very large setting does not overflow.
  if (GetRetryCount() > 0)
    LogInfo(u"Retrying Try block (try " + IntToStr(GetRetryCount() + 1) + u" of " +
            IntToStr(static_cast<int64_t>(GetMaxRetryAttempts()) + 1) + u")...");
  return true;
}

// ---- catch ------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLExceptAction, TQLExceptionBlockAction) {
  using T = TQLExceptAction;
  b.SerializeAs(u"action.catch");
  b.String(u"ErrorsVariableName", &T::GetErrorsVariableName, &T::SetErrorsVariableName).TypeName(u"TVariableName");
  b.String(u"ErrorActionVariableName", &T::GetErrorActionVariableName, &T::SetErrorActionVariableName)
      .TypeName(u"TVariableName");
  b.Bool(u"AppendErrors", &T::GetAppendErrors, &T::SetAppendErrors).Default(false);
}

const TQLActionTypeInfo& TQLExceptAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Catch", u"Try Catch Finally End Except", false};
  return info;
}

void TQLExceptAction::CheckProjectStructure() const {
  // Looks backwards only; what follows the Catch is checked by the Try.
  if (!IsKind(SignificantPrevSibling(*this), atTryAction)) throw EProjectStructure(u"Previous Sibling not Try Action");
}

void TQLExceptAction::ResetBuildStatus() {
  TQLExceptionBlockAction::ResetBuildStatus();
  FException = false;
}

// Only stores the texts and does not set FException. Execute uses them only when that flag is set,
// so both are needed before the Catch runs.
void TQLExceptAction::SetErrors(const String& errorActionDesc, const String& errorMsg) {
  FErrorActionDesc = errorActionDesc;
  FErrorMessages = errorMsg;
}

void TQLExceptAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  if (state != nsBeforeChildren) return;
  // Without an exception the children are passed over by delegating to the parent. With one, next
  // is left as it came, so that the children can run.
  if (!FException) next = naDelegateToParent;
  // Cleared only after the decision above. Execute runs earlier and leaves the flag set for this
  // method; clearing it there would skip the children of a Catch that has an error to handle.
  FException = false;
}

bool TQLExceptAction::Execute() {
  if (!CheckedStructure()) return false;
  if (!FException) {
    // A block without an error is no failure: the Catch succeeds, is marked as skipped and leaves
    // the variables as they are.
    SetActionStatus(bsCompletedSkipped);
    return true;
  }
  try {
    if (!FErrorsVariableName.empty()) {
      String value = FErrorMessages;
      if (FAppendErrors) {
        const String current = GetVariableAsString(FErrorsVariableName);
        // An empty variable gets the new text alone, with no leading line break. With "A" in the
        // variable and "B" as the new error the result is "A", a line break, then "B".
        if (!current.empty()) value = current + u"\r\n" + FErrorMessages;
      }
      SetVariable(FErrorsVariableName, Variant(value));
    }
    if (!FErrorActionVariableName.empty()) SetVariable(FErrorActionVariableName, Variant(FErrorActionDesc));
  } catch (const Exception& e) {
    // A variable that cannot be read or set fails the Catch itself. The stored messages are then
    // kept, as the clearing below is not reached.
    LogError(e.Message());
    return false;
  }
  // Dropped once handed over, so that a later run does not report them again. The description of
  // the failed action stays until the next SetErrors.
  FErrorMessages.clear();
  return true;
}

// ---- finally ----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLFinallyAction, TQLExceptionBlockAction) { b.SerializeAs(u"action.finally"); }

const TQLActionTypeInfo& TQLFinallyAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Finally", u"Try Catch Finally End", false};
  return info;
}

void TQLFinallyAction::CheckProjectStructure() const {
  IQLActionPtr p = SignificantPrevSibling(*this);
  if (!IsKind(p, atTryAction) && !IsKind(p, atCatchAction))
    throw EProjectStructure(u"Previous Sibling not Try or Except Action");
}

// Has no work of its own beyond the check of its place; what is to be done in any case sits in its
// children.
bool TQLFinallyAction::Execute() { return CheckedStructure(); }

// ---- end --------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLEndBlockAction, TQLExceptionBlockAction) { b.SerializeAs(u"action.end"); }

const TQLActionTypeInfo& TQLEndBlockAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"End", u"Try Catch Finally End", false};
  return info;
}

void TQLEndBlockAction::CheckProjectStructure() const {
  // A Try directly before the End is refused, in line with the Try's own rule that a Catch or
  // Finally must follow it.
  IQLActionPtr p = SignificantPrevSibling(*this);
  if (!IsKind(p, atCatchAction) && !IsKind(p, atFinallyAction))
    throw EProjectStructure(u"Previous Sibling not Catch or Finally Action");
}

void TQLEndBlockAction::ResetBuildStatus() {
  TQLExceptionBlockAction::ResetBuildStatus();
  // A new build starts as successful, with no exception, stop request or error text left over from
  // the last one. Execute does not clear the texts, so without this they would be reported again.
  FRunResult = true;
  FException = false;
  FStopBuild = false;
  FErrorActionDesc.clear();
  FErrorMessages.clear();
}

String TQLEndBlockAction::GetErrorActionDescription() {
  // Names the action that failed inside the block when one was stored, and falls back to the
  // base's description otherwise.
  return FErrorActionDesc.empty() ? TQLExceptionBlockAction::GetErrorActionDescription() : FErrorActionDesc;
}

// Keeps the texts without reporting them; that happens when the End runs. A second call replaces
// the first, it does not append.
void TQLEndBlockAction::StoreErrors(const String& errorActionDesc, const String& errorMsg) {
  FErrorActionDesc = errorActionDesc;
  FErrorMessages = errorMsg;
}

// The end action reports the errors of the action that failed inside the block as its own.
bool TQLEndBlockAction::Execute() {
  if (!CheckedStructure()) return false;
  // The qualified call goes straight to the base's version, past any override. The result is still
  // true: reporting the errors does not by itself make this Execute fail.
  if (!FErrorMessages.empty()) TQLAction::SetErrors(FErrorMessages);
  return true;
}

// ---- raise ------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLRaiseExceptionAction, TQLFlowControlAction) {
  using T = TQLRaiseExceptionAction;
  b.SerializeAs(u"action.raise");
  b.String(u"ExceptionMessage", &T::GetExceptionMessage, &T::SetExceptionMessage);
}

const TQLActionTypeInfo& TQLRaiseExceptionAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Raise Exception", u"Try Catch Finally End Throw Raise", false};
  return info;
}

String TQLRaiseExceptionAction::GetFormattedDescription() const {
  // Shows the message as entered, before expansion; the expanded text appears only in the log.
  return GetActionName() + u" [" + FExceptionMessage + u"]";
}

void TQLRaiseExceptionAction::GetPropertyAlias(TStringList& alias) {
  TQLFlowControlAction::GetPropertyAlias(alias);
  alias.Add(u"ExceptionMessage=Exception Message");
}

void TQLRaiseExceptionAction::GetPropertyHelp(TStringList& desc) {
  TQLFlowControlAction::GetPropertyHelp(desc);
  desc.Add(u"ExceptionMessage=A message to store in the log when the action runs");
}

// Always fails, so that the enclosing try block takes over.
bool TQLRaiseExceptionAction::Execute() {
  String message;
  // An expression that fails to expand, or expands to nothing, only leaves out this log line. The
  // action fails either way.
  if (TryExpandExpression(u"ExceptionMessage", FExceptionMessage, message, false) && !message.empty())
    LogError(message);
  return false;
}

namespace TryExceptFinallyActions {

void RegisterActions() {
  static std::once_flag once;
  // All five types go in under one flag, so a later call adds none of them twice.
  std::call_once(once, [] {
    ICoreActionServicePtr service = ActionService();
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLTryAction>(), u"TRYACTION");
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLExceptAction>(), u"CATCHACTION");
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLFinallyAction>(), u"FINALLYACTION");
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLEndBlockAction>(), u"ENDACTION");
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLRaiseExceptionAction>(), u"STOPBUILDACTION");
  });
}

}  // namespace TryExceptFinallyActions

}  // namespace ql
