// The stack/queue define action.
#include "core/builtinactions/ListDefineAction.h"

#include <mutex>

#include "core/actions/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Ties one stack or queue to a name in the project. SetListName settles on a free name,
// AddChildObject attaches the list and registers it under that name, and the destructor takes the
// entry out again. Either order of name and child works, since SetListName registers an attached
// list anew. Execute checks the settings and empties the list, so other actions find it by name
// and start with no items.
QL_DEFINE_CLASS(TQLListDefineAction, TQLAction) {
  using T = TQLListDefineAction;
  b.SerializeAs(u"action.stack-queue.define").Implements<IMadeAtLoad>();
  b.String(u"ListName", &T::GetListName, &T::SetListName);
  b.Object(u"ListObject", u"IQLList", &T::GetListObjectAsObject);
  // Neither flag is stored: both are read from the attached list's own type, and the list is
  // stored as a child.
  b.Bool(u"IsStack", &T::GetIsStack, &T::SetIsStack).Stored(false);
  b.Bool(u"IsQueue", &T::GetIsQueue, &T::SetIsQueue).Stored(false);
}

const TQLActionTypeInfo& TQLListDefineAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Stack/Queue define", String(), false};
  return info;
}

TQLListDefineAction::~TQLListDefineAction() {
  try {
    if (!FListObject) return;
    // Only an entry that is this very list is removed; another list registered under the same name
    // stays.
    if (auto service = GetProjectObjectService())
      if (service->GetRegisteredObject(FListObject->Get_Name(), kListObjectCategory) == FListObject)
        service->UnRegisterObject(FListObject);
  } catch (...) {
    // Nothing may escape the destructor.
  }
}

std::shared_ptr<TObject> TQLListDefineAction::GetListObjectAsObject() const {
  return std::dynamic_pointer_cast<TObject>(FListObject);
}

void TQLListDefineAction::AddChildObject(const ISerializablePtr& child) {
  TQLAction::AddChildObject(child);
  auto list = std::dynamic_pointer_cast<IQLList>(child);
  if (!list) return;
  FListObject = list;
  FListObject->Set_Name(FListName);
  if (auto service = GetProjectObjectService()) service->RegisterObject(FListObject);
}

// The counterpart of AddChildObject: the list it attached is handed out here, after the base
// class's children.
void TQLListDefineAction::GetChildren(const TSerializeChildProc& proc) {
  TQLAction::GetChildren(proc);
  if (auto child = std::dynamic_pointer_cast<ISerializable>(FListObject)) proc(child);
}

void TQLListDefineAction::SetListName(const String& value) {
  // An empty name is ignored and the old one stays.
  if (value.empty()) return;
  auto service = GetProjectObjectService();
  String name = value;
  // With "jobs" held by another list, the name becomes "Copy_of_jobs", and "Copy_of_Copy_of_jobs"
  // if that is held too. An entry that is our own list doesn't count as a duplicate.
  if (service && !SameText(name, FListName))
    while (service->IsDuplicateObject(name, kListObjectCategory) &&
           (!FListObject || service->GetRegisteredObject(name, kListObjectCategory) != FListObject))
      name = u"Copy_of_" + name;
  FListName = name;
  if (!FListObject) return;
  // The list is registered again under its new name; only our own entry is taken out.
  const bool registered =
      service && service->GetRegisteredObject(FListObject->Get_Name(), kListObjectCategory) == FListObject;
  // Must come before Set_Name, while the list still bears the name it was registered under.
  if (registered) service->UnRegisterObject(FListObject);
  FListObject->Set_Name(FListName);
  if (service) service->RegisterObject(FListObject);
}

bool TQLListDefineAction::GetIsQueue() const { return FListObject && FListObject->GetListType() == ltQueue; }

// Without a list the value is dropped, as there is nowhere to keep it.
void TQLListDefineAction::SetIsQueue(bool value) {
  if (FListObject) FListObject->SetListType(value ? ltQueue : ltStack);
}

String TQLListDefineAction::GetFormattedDescription() const {
  if (FListObject) return (GetIsQueue() ? u"Define queue [" : u"Define stack [") + FListName + u"]";
  return GetActionName() + u" [ " + FListName + u" ]";
}

bool TQLListDefineAction::Execute() {
  if (FListName.empty()) {
    LogError(u"List name is blank");
    return false;
  }
  if (!FListObject) {
    LogError(u"List object is nil - have you set the list name?");
    return false;
  }
  // Spaces are refused only here, at run time; SetListName accepts them.
  if (FListName.find(u' ') != String::npos) {
    LogError(u"List names cannot contain spaces.");
    return false;
  }
  FListObject->ClearList();
  LogInfo((GetIsQueue() ? u"Queue" : u"Stack") + String(u" [") + FListObject->Get_Name() + u"] defined");
  return true;
}

namespace ListDefineAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterListTypes();
    ActionService()->RegisterActionType(u"Stacks & Queues", ActionClassOf<TQLListDefineAction>(), u"QDEFINE");
  });
}

}  // namespace ListDefineAction

}  // namespace ql
