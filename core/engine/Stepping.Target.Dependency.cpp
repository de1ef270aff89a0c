// Target dependencies and their list.
#include "core/engine/Stepping.Target.Dependency.h"

#include <algorithm>
#include <mutex>

#include "base/Format.h"
#include "core/variables/TargetParamValues.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ---- TTargetDependency ---------------------------------------------------------------------

QL_DEFINE_CLASS(TTargetDependency, TSerializableObject) {
  b.SerializeAs(u"target.dependency").Implements<ITargetDependency>();
  b.String(u"TargetID", &TTargetDependency::GetTargetID, &TTargetDependency::SetTargetID);
  // Both defaults match the member initialisers in the class (enabled, not resetting). Change them
  // together, or a new object and the declared default would disagree.
  b.Bool(u"Enabled", &TTargetDependency::GetEnabled, &TTargetDependency::SetEnabled).Default(true);
  b.Bool(u"ResetDependencyChain", &TTargetDependency::GetResetDependencyChain,
         &TTargetDependency::SetResetDependencyChain)
      .Default(false);
}

// The list is created here because SetParams, GetChildren and AddChildObject use FParams without a
// null test.
TTargetDependency::TTargetDependency() : FParams(CreateTargetParamValueList()) {}

TTargetDependency::TTargetDependency(const String& targetID, const ITargetParamValueListPtr& params,
                                     bool resetDependencyChain, bool enabled)
    : FTargetID(targetID),
      FParams(CreateTargetParamValueList()),
      FResetDependencyChain(resetDependencyChain),
      FEnabled(enabled) {
  // Without params the new list stays empty. The list belongs to this dependency, but the value
  // objects in it are the ones in params, so editing such a value shows in both lists.
  if (params) FParams->Apply(params);
}

void TTargetDependency::SetParams(const ITargetParamValueListPtr& params) {
  // Read the source before emptying: it may be the own list.
  const std::vector<ITargetParamValuePtr> values = params ? params->ToList() : std::vector<ITargetParamValuePtr>{};
  // The list object is emptied and refilled, not replaced, so a pointer taken earlier from
  // GetParams sees the new values. The shared pointers in values keep the entries alive across
  // Clear. Null params leave the list empty.
  FParams->Clear();
  for (const ITargetParamValuePtr& value : values) FParams->Add(value);
}

ITargetDependencyPtr TTargetDependency::Clone() const {
  auto copy = std::make_shared<TTargetDependency>(FTargetID, FParams, FResetDependencyChain, FEnabled);
  // The two source places are not constructor arguments and have to be carried over by hand. A
  // field added to the class needs the same care, here or in the constructor.
  copy->FTargetIDPlace = FTargetIDPlace;
  copy->SetSourcePlace(GetSourcePlace());
  return copy;
}

void TTargetDependency::PropertyPlaceRead(const TPropInfo& prop, TSourcePlace place) {
  // The name is compared without regard to case. Places of other properties are ignored, so
  // GetTargetIDPlace can only tell where the id stood.
  if (SameText(prop.Name(), u"TargetID")) FTargetIDPlace = place;
}

void TTargetDependency::GetChildren(const TSerializeChildProc& proc) {
  for (const ITargetParamValuePtr& value : FParams->ToList()) proc(value);
}

void TTargetDependency::AddChildObject(const ISerializablePtr& child) {
  // The cast gives null for any other kind of object and for a null child. Both are dropped
  // without an error.
  if (auto value = std::dynamic_pointer_cast<ITargetParamValue>(child)) FParams->Add(value);
}

// ---- TTargetDependencies -------------------------------------------------------------------

QL_DEFINE_CLASS(TTargetDependencies, TSerializableObject) {
  b.SerializeAs(u"target.dependencies").Implements<ITargetDependencies>();
}

void TTargetDependencies::CheckIndex(int index) const {
  // With two entries, 0 and 1 pass while -1 and 2 raise EListError. The test for negatives must
  // come before the casts to size_t in GetItem and SetItem, which would turn -1 into a huge index.
  if (index < 0 || index >= GetCount()) throw EListError(Format(u"List index out of bounds (%d)", index));
}

ITargetDependencyPtr TTargetDependencies::GetItem(int index) const {
  CheckIndex(index);
  return FDependencies[static_cast<size_t>(index)];
}

void TTargetDependencies::Add(const ITargetDependencyPtr& dependency) {
  // Null is dropped, which matters because IndexOf and Clone dereference each entry without a
  // test. Nothing is checked for duplicates here; only Assign does that.
  if (dependency) FDependencies.push_back(dependency);
}

void TTargetDependencies::SetItem(int index, const ITargetDependencyPtr& dependency) {
  CheckIndex(index);
  FDependencies[static_cast<size_t>(index)] = dependency;
}

void TTargetDependencies::Assign(const ITargetDependenciesPtr& dependencies) {
  // The new content is built aside, so passing this very list works, and an exception on the way
  // leaves the old entries in place.
  std::vector<ITargetDependencyPtr> items;
  if (dependencies)
    for (int i = 0; i < dependencies->GetCount(); ++i) {
      ITargetDependencyPtr d = dependencies->GetItem(i);
      // Duplicates are recognised by object, not by target id. The entries {a, a, b} become {a,
      // b}, but two separate objects naming the same target both stay. The objects are shared with
      // the source, not cloned.
      if (std::find(items.begin(), items.end(), d) == items.end()) items.push_back(d);
    }
  FDependencies = std::move(items);
}

int TTargetDependencies::IndexOf(const String& key) const {
  // Ids match in any letter case and the first match wins, so a second dependency on the same
  // target is not found this way.
  for (size_t i = 0; i < FDependencies.size(); ++i)
    if (SameText(FDependencies[i]->GetTargetID(), key)) return static_cast<int>(i);
  return -1;
}

void TTargetDependencies::Delete(const ITargetDependencyPtr& dependency) {
  // Compares pointers, so an equal clone is not removed. Only the first occurrence goes, and an
  // object that is not in the list changes nothing.
  auto it = std::find(FDependencies.begin(), FDependencies.end(), dependency);
  if (it != FDependencies.end()) FDependencies.erase(it);
}

void TTargetDependencies::Add(const String& targetID, const ITargetParamValueListPtr& params, bool resetDependencyChain,
                              bool enabled) {
  FDependencies.push_back(std::make_shared<TTargetDependency>(targetID, params, resetDependencyChain, enabled));
}

ITargetDependenciesPtr TTargetDependencies::Clone() const {
  auto copy = std::make_shared<TTargetDependencies>();
  // Each dependency is cloned too, so switching one off in the copy leaves this list as it was.
  // Assign, by contrast, shares the objects.
  for (const ITargetDependencyPtr& d : FDependencies) copy->FDependencies.push_back(d->Clone());
  return copy;
}

void TTargetDependencies::GetChildren(const TSerializeChildProc& proc) {
  for (const ITargetDependencyPtr& d : FDependencies) proc(d);
}

void TTargetDependencies::AddChildObject(const ISerializablePtr& child) {
  if (auto d = std::dynamic_pointer_cast<ITargetDependency>(child)) FDependencies.push_back(d);
}

void RegisterTargetDependencyTypes() {
  static std::once_flag once;
  // A later call does nothing. If registering throws, the flag stays unset and the next call tries
  // again.
  std::call_once(once, [] {
    TSerializationRegistry::RegisterClasses(
        {&TTargetDependency::StaticClassInfo(), &TTargetDependencies::StaticClassInfo()});
  });
}

}  // namespace ql
