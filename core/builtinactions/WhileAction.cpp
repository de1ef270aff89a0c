// The while loop.
#include "core/builtinactions/WhileAction.h"

#include <mutex>

#include "base/Format.h"
#include "core/actions/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Counts the passes of a loop and tells the walk where to go after the children. Execute does no
// more than count, as the condition has already held by then. GetNextActionSource sends the walk
// back to the same action, or up to the parent once ExitLoop has set the flag. ResetBuildStatus
// clears count and flag, so a new run does not start from the old total.
QL_DEFINE_CLASS(TWhileAction, TQLAction) { b.SerializeAs(u"action.while"); }

const TQLActionTypeInfo& TWhileAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"While Loop", String(), false};
  return info;
}

bool TWhileAction::Execute() {
  ++FIterationCount;
  return true;
}

void TWhileAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  if (state != nsAfterChildren) return;
  // The flag lasts for one decision. Left set, it would end the loop after one pass when the walk
  // next enters it without a reset.
  next = FExitRequested ? naDelegateToParent : naSelf;
  FExitRequested = false;
}

// A loop that ran and then found its condition false shows as completed.
String TWhileAction::GetStatusText() const {
  const TQLActionStatus status = GetActionStatus();
  const String count = IntToStr(FIterationCount) + u" Iterations";
  if (status == bsCompleted) return count;
  if (status == bsSkipped && FIterationCount > 0) {
    // Reading the text also changes the stored status. A loop that never ran has a count of 0 and
    // stays skipped.
    const_cast<TWhileAction*>(this)->SetActionStatus(bsCompleted);
    return count;
  }
  return TQLAction::GetStatusText();
}

void TWhileAction::ResetBuildStatus() {
  TQLAction::ResetBuildStatus();
  FIterationCount = 0;
  FExitRequested = false;
}

String TWhileAction::GetFormattedDescription() const {
  IQLActionScriptPtr condition = GetCondition();
  const String text = condition ? condition->GetScript() : String();
  if (Trim(text).empty()) return GetActionName() + u" []";
  TStringList lines;
  lines.SetText(text);
  return GetActionName() + Format(u" [ %s ]", lines.Count() > 0 ? lines[0] : String());
}

namespace WhileAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(
      once, [] { ActionService()->RegisterActionType(u"Flow Control", ActionClassOf<TWhileAction>(), u"HWHILE"); });
}

}  // namespace WhileAction

}  // namespace ql
