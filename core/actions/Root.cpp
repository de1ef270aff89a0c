// The action list root.
#include "core/actions/Root.h"

#include <mutex>
#include <typeinfo>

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
// Whether the last type met owns a namespace: a target is mostly a run of actions of one type, and
// the cross-cast that answers it searches the whole class tree when the answer is no.
struct TOwnerCache {
  const std::type_info* Type = nullptr;
  bool Owns = false;
};

void UpdateNamespaces(IQLAction& action, TOwnerCache& cache) {
  const std::type_info* type = &typeid(action);
  if (type != cache.Type || cache.Owns) {
    auto* owner = dynamic_cast<IOwnsVariableNamespace*>(&action);
    cache = {type, owner != nullptr};
    if (owner) owner->UpdateNamespaceParent();
  }
  for (int i = 0; i < action.GetChildActionCount(); ++i)
    if (IQLActionPtr child = action.GetChildAction(i)) UpdateNamespaces(*child, cache);
}
}  // namespace

void TRootAction::SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace) {
  FNameSpace = nameSpace;
  if (!nameSpace) return;
  TOwnerCache cache;
  const TNamespaceWalk walk;
  if (IQLActionPtr self = AsAction()) UpdateNamespaces(*self, cache);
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
