// The flow-control base.
#include "core/builtinactions/FlowControlBase.h"

namespace ql {

// Adds the retry settings to the properties the base class hides, and walks the sibling links to
// find the nearest action that counts.
QL_DEFINE_CLASS(TQLFlowControlAction, TQLAction) {}

void TQLFlowControlAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  for (const Char* name : {u"MaxRetryAttempts", u"RetryCount", u"RetryPauseInterval"}) props.Add(name);
}

namespace {

bool IsSignificant(const IQLActionPtr& action) {
  return action->GetEnabled() && action->GetActionType() != atCommentAction;
}

}  // namespace

IQLActionPtr SignificantNextSibling(const IQLAction& action) {
  // The walk starts beside the action, which is itself not tested. With a comment, a disabled
  // action and a group following, the group is returned.
  for (IQLActionPtr s = action.GetNextSibling(); s; s = s->GetNextSibling())
    if (IsSignificant(s)) return s;
  return nullptr;
}

IQLActionPtr SignificantPrevSibling(const IQLAction& action) {
  for (IQLActionPtr s = action.GetPrevSibling(); s; s = s->GetPrevSibling())
    if (IsSignificant(s)) return s;
  return nullptr;
}

}  // namespace ql
