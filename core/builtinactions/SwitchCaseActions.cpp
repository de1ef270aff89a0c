// Switch and Case.
#include "core/builtinactions/SwitchCaseActions.h"

#include <mutex>

#include "base/Format.h"
#include "core/actions/Service.h"
#include "core/foundation/RegularExpression.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- switch -----------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLSwitchAction, TQLFlowControlAction) {
  using T = TQLSwitchAction;
  b.SerializeAs(u"action.switch");
  b.String(u"SwitchValue", &T::GetSwitchValue, &T::SetSwitchValue);
  b.Bool(u"AllowBlankValue", &T::GetAllowBlankValue, &T::SetAllowBlankValue).Default(false);
}

const TQLActionTypeInfo& TQLSwitchAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Switch", String(), false};
  return info;
}

String TQLSwitchAction::GetFormattedDescription() const { return Format(u"Switch [%s]", FSwitchValue); }

void TQLSwitchAction::GetPropertyAlias(TStringList& alias) {
  TQLFlowControlAction::GetPropertyAlias(alias);
  alias.Add(u"SwitchValue=Switch Value");
}

void TQLSwitchAction::GetPropertyHelp(TStringList& desc) {
  TQLFlowControlAction::GetPropertyHelp(desc);
  desc.Add(u"SwitchValue=The value that will be tested against each case");
}

// Called by the cases while they run. With useRegex the case value is the pattern and the expanded
// switch value the input, so "^rel" matches "Release" because case is ignored. Otherwise the two
// texts must be equal apart from case. A pattern that does not compile throws, and the case turns
// that into its own failure.
bool TQLSwitchAction::TestValue(const String& value, bool useRegex) {
  const bool matched = useRegex
                           ? RegEx::IsMatch(FExpandedValue, value, RegExOption::IgnoreCase | RegExOption::MultiLine)
                           : SameText(value, FExpandedValue);
  // Only ever set here, so a later test that fails cannot undo an earlier match; Execute clears
  // it.
  if (matched) FCaseFound = true;
  return matched;
}

bool TQLSwitchAction::Execute() {
  // The same switch can run again, for instance inside a loop, and a match left from the last run
  // would keep the cases from being tested.
  FCaseFound = false;
  // The last argument is the reverse of the property: an empty expanded value fails the switch
  // unless blank values are allowed.
  if (!TryExpandExpression(u"SwitchValue", FSwitchValue, FExpandedValue, !FAllowBlankValue)) return false;
  LogInfo(u"Switch value: " + FExpandedValue);
  // The whole list is checked before a case runs, so one wrong child fails the switch even if an
  // earlier case would have matched. Comments are let through. The position of an Else is not
  // checked.
  for (int i = 0; i < GetChildActionCount(); ++i) {
    const TQLActionType kind = GetChildAction(i)->GetActionType();
    if (kind != atCommentAction && kind != atCaseAction && kind != atElseAction) {
      LogError(u"Only Case or Else Actions may be child actions of the Switch Action");
      return false;
    }
  }
  return true;
}

// ---- case -------------------------------------------------------------------------------------

QL_DEFINE_CLASS(TQLCaseAction, TQLFlowControlAction) {
  using T = TQLCaseAction;
  b.SerializeAs(u"action.case");
  b.String(u"CaseValue", &T::GetCaseValue, &T::SetCaseValue);
  b.Bool(u"UseRegex", &T::GetUseRegex, &T::SetUseRegex).Default(false);
}

const TQLActionTypeInfo& TQLCaseAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Case", String(), false};
  return info;
}

TQLCaseAction::TQLCaseAction() { SetExpandActionLogTitle(false); }

String TQLCaseAction::GetFormattedDescription() const { return Format(u"Case [%s]", FCaseValue); }

void TQLCaseAction::GetPropertyAlias(TStringList& alias) {
  TQLFlowControlAction::GetPropertyAlias(alias);
  alias.Add(u"CaseValue=Case Value");
}

void TQLCaseAction::GetPropertyHelp(TStringList& desc) {
  TQLFlowControlAction::GetPropertyHelp(desc);
  desc.Add(u"CaseValue=The value that will be compared with the switch value");
}

// After a matching case the remaining cases and the else are not visited.
void TQLCaseAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  // In the other states, and after a case that did not match, next stays as the caller set it.
  if (state == nsAfterChildren && FMatched) next = naParentNextSibling;
}

bool TQLCaseAction::Execute() {
  // Cleared before anything can fail, so a case that ends in an error does not keep the match of
  // an earlier run.
  FMatched = false;
  String value;
  try {
    // Expansion, the parent check and the pattern test share one try block, so a failure in any of
    // them is logged and fails this case alone.
    value = ExpandExpression(FCaseValue, true);
    auto switchAction = std::dynamic_pointer_cast<IQLSwitchAction>(GetParent());
    if (!switchAction) throw Exception(u"Parent Action not Switch Action!");
    // The test is left out once the switch has a match. A case reached after that stays unmatched
    // and its pattern is not evaluated.
    if (!switchAction->CaseFound()) FMatched = switchAction->TestValue(value, FUseRegex);
  } catch (const Exception& e) {
    LogError(u"Error : " + e.Message());
    return false;
  }
  if (FMatched) {
    LogSuccess(u"Case [" + value + u"] matches");
  } else {
    LogInfo(u"Case [" + value + u"] doesn't match");
    // Not matching is no error: Execute still returns true, and this status marks the case as
    // skipped. A caller that sets a status after the run has to keep this one.
    SetActionStatus(bsCompletedSkipped);
  }
  return true;
}

namespace SwitchCaseActions {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ICoreActionServicePtr service = ActionService();
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLSwitchAction>(), u"SWITCHACTION");
    service->RegisterActionType(u"Flow Control", ActionClassOf<TQLCaseAction>(), u"CASEACTION");
  });
}

}  // namespace SwitchCaseActions

}  // namespace ql
