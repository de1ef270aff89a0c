// The action list root.
#include "core/actions/Root.h"

#include <mutex>

namespace ql {

QL_DEFINE_CLASS(TRootAction, TQLAction) {
  b.SerializeAs(u"rootaction").Implements<IRootAction>();
  b.String(u"ID", &TRootAction::GetObjectID, &TRootAction::SetObjectID).Stored(false);
}

const TQLActionTypeInfo& TRootAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Root Action", String(), false};
  return info;
}

namespace {
void UpdateNamespaces(const IQLActionPtr& action) {
  if (auto owner = std::dynamic_pointer_cast<IOwnsVariableNamespace>(action)) owner->UpdateNamespaceParent();
  for (int i = 0; i < action->GetChildActionCount(); ++i) UpdateNamespaces(action->GetChildAction(i));
}
}  // namespace

void TRootAction::SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace) {
  FNameSpace = nameSpace;
  if (!nameSpace) return;
  if (IQLActionPtr self = AsAction()) UpdateNamespaces(self);
}

IVariableNameSpacePtr TRootAction::GetVariableNameSpace() const {
  if (IVariableNameSpacePtr ns = FNameSpace.lock()) return ns;
  IQLProjectPtr project = GetProject();
  return project ? project->GetVariables() : nullptr;
}

void RegisterRootActionTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    TSerializationRegistry::RegisterClass(TRootAction::StaticClassInfo());
    TSerializationRegistry::RegisterClassAlias(TRootAction::StaticClassInfo(), u"TQLAction");
  });
}

}  // namespace ql
