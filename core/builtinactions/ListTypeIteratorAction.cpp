// The stack/queue iterator.
#include "core/builtinactions/ListTypeIteratorAction.h"

#include <mutex>

#include "core/actions/Service.h"
#include "core/builtinactions/Lists.Interfaces.h"

namespace ql {

// Loops by running itself again: each Execute pops one item into the variable, and
// GetNextActionSource sends control to the children and then back to the action. The run that
// finds the list empty sets FDone, which skips the children and hands control to the parent. FDone
// and FCount carry the pass between runs, and Reset must clear them before the next pass.
QL_DEFINE_CLASS(TStackQueueIteratorAction, TQLAction) {
  using T = TStackQueueIteratorAction;
  b.SerializeAs(u"action.stack-queue.iterator");
  b.String(u"ListName", &T::GetListName, &T::SetListName);
  b.Bool(u"ExpandVariables", &T::GetExpandVariables, &T::SetExpandVariables).Default(false);
  b.String(u"QLVariable", &T::GetQLVariable, &T::SetQLVariable).TypeName(u"TVariableName");
  b.Bool(u"VariableNotCompulsory", &T::GetVariableNotCompulsory, &T::SetVariableNotCompulsory).Stored(false);
  b.Bool(u"FailIfNoIterations", &T::GetFailIfNoIterations, &T::SetFailIfNoIterations).Default(false);
}

const TQLActionTypeInfo& TStackQueueIteratorAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Stack/Queue Iterator", String(), false};
  return info;
}

void TStackQueueIteratorAction::Reset() {
  FDone = false;
  FCount = 0;
}

// Looks the list up without acquiring it; with no name, service or matching list, the plain action
// name is shown.
String TStackQueueIteratorAction::GetFormattedDescription() const {
  auto service = GetProjectObjectService();
  auto list = service && !FListName.empty()
                  ? std::dynamic_pointer_cast<IQLList>(service->GetRegisteredObject(FListName, kListObjectCategory))
                  : nullptr;
  if (!list) return GetActionName();
  return String(u"Iterate ") + (list->GetListType() == ltQueue ? u"Queue" : u"Stack") + u" [" + list->Get_Name() + u"]";
}

bool TStackQueueIteratorAction::Execute() {
  if (FListName.empty()) {
    LogError(u"The Stack/Queue name hasn't been set.");
    return false;
  }
  if (FQLVariable.empty() && !FVariableNotCompulsory) {
    LogError(u"The Variable name hasn't been set.");
    return false;
  }
  auto service = GetProjectObjectService();
  // From here the list is held, and each way out below has to release it, or the children could
  // not get at it.
  IProjectObjectPtr object = service ? service->AquireProjectObject(FListName, kListObjectCategory) : nullptr;
  auto list = std::dynamic_pointer_cast<IQLList>(object);
  if (!list) {
    // An object found under the name that is no list was still acquired.
    if (object) service->ReleaseObject(object);
    LogError(u"Stack/Queue not found: " + FListName);
    return false;
  }
  String item;
  bool result = true;
  try {
    if (list->IsEmpty()) {
      FDone = true;
      LogInfo(u"Stack/Queue is empty.");
      // FCount tells a list empty from the start from one used up: after three items it is 3, and
      // the last run succeeds.
      if (FFailIfNoIterations && FCount == 0) {
        LogError(u"No iterations done and Fail if no Iterations is set.");
        result = false;
      }
      service->ReleaseObject(object);
      return result;
    }
    item = list->Pop(0);
    ++FCount;
  } catch (...) {
    service->ReleaseObject(object);
    throw;
  }
  // Released before the expansion and the assignment, which need only the popped item.
  service->ReleaseObject(object);
  if (FExpandVariables) item = ExpandExpression(item, false);
  if (!FQLVariable.empty()) SetVariable(FQLVariable, Variant(item));
  return true;
}

// Before the children, FDone means there is no item for them. After them, an unfinished loop runs
// itself again; after ExitLoop, next keeps the caller's value.
void TStackQueueIteratorAction::GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) {
  if (state == nsBeforeChildren) {
    if (!FDone) return;
    next = naDelegateToParent;
    // Clears the count and FDone so that an enclosing loop can enter this one afresh.
    Reset();
  } else if (!FDone) {
    next = naSelf;
  }
}

namespace ListTypeIteratorAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterListTypes();
    // Lets a project that stores the class as TListIteratorAction find this one.
    TSerializationRegistry::RegisterClassAlias(TStackQueueIteratorAction::StaticClassInfo(), u"TListIteratorAction");
    ActionService()->RegisterActionType(u"Stacks & Queues", ActionClassOf<TStackQueueIteratorAction>(), u"QITERATOR");
  });
}

}  // namespace ListTypeIteratorAction

}  // namespace ql
