// The action group.
#include "core/builtinactions/GroupAction.h"

#include <mutex>

#include "base/CrossCast.h"
#include "core/actions/Service.h"
#include "core/appservices/ioc/IoC.h"
#include "core/foundation/Utils.h"
#include "core/variables/AntiRecursion.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

QL_DEFINE_CLASS(TGroupAction, TQLAction) { b.SerializeAs(u"action.group"); }

const TQLActionTypeInfo& TGroupAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Action Group", String(), false};
  return info;
}

TGroupAction::TGroupAction() : FNameSpace(TCoreIoC::Resolve<IVariableNameSpace>()) {
  FNameSpace->SetNameSpaceScope(vtLocal);
  FNameSpace->SetName(u"Local");
}

TGroupAction::~TGroupAction() { FNameSpace->SetParentNamespace(nullptr); }

// The parent's namespace may be given after the group was attached (a root action gets its
// namespace when its target is set up), so the link is checked before use: once during a walk
// over the tree, which stands still meanwhile, and outside walks once after each walk begun
// anywhere (every change of the tree's links opens one). Checked on every use, each action of a
// deep nest would check the whole way up to the root, and a run would cost the square of the depth.
IVariableNameSpacePtr TGroupAction::GetVariableNameSpace() const {
  const uint64_t walk = TNamespaceWalk::Current();
  if (walk != 0 && FLinkCheckedIn.load(std::memory_order_relaxed) == walk) return FNameSpace;
  const uint64_t last = TNamespaceWalk::Last();
  if (walk == 0 && FastPathsOn() && FLinkCheckedAfter.load(std::memory_order_acquire) == last) return FNameSpace;
  IQLActionPtr parent = GetParent();
  IVariableNameSpacePtr parentNameSpace = parent ? parent->GetVariableNameSpace() : nullptr;
  if (FNameSpace->GetParentNamespace() != parentNameSpace) FNameSpace->SetParentNamespace(parentNameSpace);
  if (walk != 0)
    FLinkCheckedIn.store(walk, std::memory_order_relaxed);
  else
    FLinkCheckedAfter.store(last, std::memory_order_release);
  return FNameSpace;
}

void TGroupAction::SetParent(const IQLActionPtr& parent) {
  TQLAction::SetParent(parent);
  UpdateNamespaceParent();
}

void TGroupAction::UpdateNamespaceParent() {
  IQLActionPtr parent = GetParent();
  FNameSpace->SetParentNamespace(parent ? parent->GetVariableNameSpace() : nullptr);
  if (const uint64_t walk = TNamespaceWalk::Current()) FLinkCheckedIn.store(walk, std::memory_order_relaxed);
}

void TGroupAction::GetChildren(const TSerializeChildProc& proc) {
  for (const IVariablePtr& variable : FNameSpace->Variables()) proc(variable);
  TQLAction::GetChildren(proc);
}

void TGroupAction::AddChildObject(const ISerializablePtr& child) {
  // Remembered per class: every child action of a group asks, and is no variable.
  if (auto variable = CachedPointerCast<IVariable>(child))
    FNameSpace->AddVariable(variable);
  else
    TQLAction::AddChildObject(child);
}

std::unique_ptr<TStringList> TGroupAction::GetDefinedVariables() {
  auto names = std::make_unique<TStringList>();
  for (const IVariablePtr& variable : FNameSpace->Variables()) names->Add(variable->GetName());
  return names;
}

void TGroupAction::ResetLocalVariablesEx(bool raiseExceptions) {
  TVariableExpanderFunc expand = [this](bool isDefault, const IVariableNameSpacePtr& ns,
                                        const IVariableAntiRecursionPtr& guard, const String& value, bool raise) {
    return ExpandExpressionFunc(isDefault, ns, guard, value, raise);
  };
  FNameSpace->ResetVariables(expand, std::make_shared<TVariableAntiRecursion>(), raiseExceptions, TVariableScopes(),
                             true);
}

void TGroupAction::DoInternalSearch(const TSearchTestStringFunc& test, const TSearchRegisterResultProc& report) {
  for (const IVariablePtr& variable : FNameSpace->Variables()) {
    const String name = variable->GetName();
    if (test(name)) report(u"Variable.Name", name);
    const String value = variable->GetDefaultValue();
    if (test(value)) report(u"Variable: " + name + u".DefaultValue", value);
  }
}

void TGroupAction::DoInternalReplace(const String& propName, const String& oldText, const String& newText,
                                     bool ignoreCase) {
  const size_t dot = propName.find(u'.');
  if (dot == String::npos || !SameText(propName.substr(0, dot), u"LocalVariable") ||
      !SameText(propName.substr(dot + 1), u"DefaultValue"))
    return;
  for (const IVariablePtr& variable : FNameSpace->Variables()) {
    const String value = variable->GetDefaultValue();
    if (ignoreCase ? SameText(value, oldText) : value == oldText) variable->SetDefaultValue(newText);
  }
}

namespace GroupAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Flow Control", ActionClassOf<TGroupAction>(), u"HACTION_GROUP");
  });
}

}  // namespace GroupAction

}  // namespace ql
