// The exit-loop action.
#include "core/builtinactions/ExitLoopAction.h"

#include <mutex>

#include "core/actions/Service.h"

namespace ql {

// Leaves the nearest enclosing loop and continues with whatever follows it. Execute finds the
// loop, tells it to exit and stores the action it names as next; GetNextAction then hands that
// action over once. Execute must therefore run before GetNextAction, except for a skipped action,
// which uses the base class's answer.
QL_DEFINE_CLASS(TExitLoopAction, TQLAction) { b.SerializeAs(u"action.loop.exit"); }

const TQLActionTypeInfo& TExitLoopAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Exit Loop", String(), false};
  return info;
}

IQLActionPtr TExitLoopAction::GetLoopAction() const {
  // Goes from the parent outwards, so the innermost loop wins; iterators whose IsLoopAction is
  // false are passed over.
  for (IQLActionPtr a = GetParent(); a; a = a->GetParent())
    if (auto loop = std::dynamic_pointer_cast<IQLIteratorAction>(a); loop && loop->IsLoopAction()) return a;
  return nullptr;
}

bool TExitLoopAction::Execute() {
  // Cleared first so that a run that finds no loop cannot leave an earlier target behind.
  FNextAction.reset();
  IQLActionPtr loop = GetLoopAction();
  if (!loop) {
    SendMessage(u"No loop found.. the Exit Loop action must be inside a loop or iterator.", TStatusTag::Error);
    return false;
  }
  // Has to come before the loop is asked for its next action, so that it answers as a loop already
  // told to exit.
  std::dynamic_pointer_cast<IQLIteratorAction>(loop)->ExitLoop();
  // Asked as if its last child had just finished, the loop answers with what follows it.
  IQLActionPtr last = loop->GetChildAction(loop->GetChildActionCount() - 1);
  FNextAction = loop->GetNextAction(GetActionContext(), last);
  return true;
}

IQLActionPtr TExitLoopAction::GetNextAction(const IQLActionContextPtr& context, const IQLActionPtr& action) {
  IQLActionPtr pending = std::move(FNextAction);
  FNextAction.reset();
  if (GetActionStatus() == bsSkipped) return TQLAction::GetNextAction(context, action);
  return pending;
}

namespace ExitLoopAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Flow Control", ActionClassOf<TExitLoopAction>(), u"HEXITLOOP");
  });
}

}  // namespace ExitLoopAction

}  // namespace ql
