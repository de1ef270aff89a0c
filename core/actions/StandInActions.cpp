// The stand-in for the run-target action.
#include "core/actions/StandInActions.h"

#include <mutex>

namespace ql {

QL_DEFINE_CLASS(TRunActionListAction, TQLAction) {
  b.SerializeAs(u"action.target.execute").SerializeAsAlias(u"action.actionlist.run");
  b.String(u"ActionListID", &TRunActionListAction::GetActionListID, &TRunActionListAction::SetActionListID);
  b.Bool(u"FailIfActionListEmpty", &TRunActionListAction::FFailIfActionListEmpty).Default(false);
  b.Bool(u"ResetDependencyChain", &TRunActionListAction::FResetDependencyChain).Default(false);
}

const TQLActionTypeInfo& TRunActionListAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Run Target", u"target", false};
  return info;
}

void TRunActionListAction::GetChildren(const TSerializeChildProc& proc) {
  // The base class reports its own children first; those kept aside follow in the order they were
  // added.
  TQLAction::GetChildren(proc);
  for (const ISerializablePtr& child : FKeptChildren) proc(child);
}

void TRunActionListAction::AddChildObject(const ISerializablePtr& child) {
  // Actions, scripts and output monitors go to the base class. Another kind of child is stored
  // here so that GetChildren can hand it out again. A null child fails all three casts and is then
  // dropped by the second test.
  const bool own = std::dynamic_pointer_cast<IQLAction>(child) || std::dynamic_pointer_cast<IQLActionScript>(child) ||
                   std::dynamic_pointer_cast<IQLActionOutputMonitor>(child);
  if (own)
    TQLAction::AddChildObject(child);
  else if (child)
    FKeptChildren.push_back(child);
}

void RegisterStandInActionTypes() {
  // Repeated calls, even from several threads at once, register the class a single time.
  static std::once_flag once;
  std::call_once(once, [] { TSerializationRegistry::RegisterClasses({&TRunActionListAction::StaticClassInfo()}); });
}

}  // namespace ql
