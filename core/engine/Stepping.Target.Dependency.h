// The dependency of one target on another, with the parameter values passed to it, and a
// target's ordered list of them. Both are stored as children of their target.
#pragma once

#include <memory>
#include <vector>

#include "core/interfaces/Interfaces.h"

namespace ql {

// "target.dependency"; its parameter values are its children.
// Thread-safety: none; belongs to the target that owns it.
class TTargetDependency : public TSerializableObject, public ITargetDependency, public IPropertyPlaces {
  QL_CLASS(TTargetDependency)

 public:
  // Enabled, not resetting, no target, no parameter values.
  TTargetDependency();
  // params (may be none) are copied in.
  TTargetDependency(const String& targetID, const ITargetParamValueListPtr& params, bool resetDependencyChain,
                    bool enabled);

  String GetTargetID() const override { return FTargetID; }
  void SetTargetID(const String& value) override { FTargetID = value; }
  bool GetEnabled() const override { return FEnabled; }
  void SetEnabled(bool value) override { FEnabled = value; }
  bool GetResetDependencyChain() const override { return FResetDependencyChain; }
  void SetResetDependencyChain(bool value) override { FResetDependencyChain = value; }
  ITargetParamValueListPtr GetParams() const override { return FParams; }
  void SetParams(const ITargetParamValueListPtr& params) override;
  ITargetDependencyPtr Clone() const override;
  TSourcePlace GetTargetIDPlace() const override { return FTargetIDPlace; }
  void PropertyPlaceRead(const TPropInfo& prop, TSourcePlace place) override;

  void GetChildren(const TSerializeChildProc& proc) override;
  // Takes parameter values; anything else is not a dependency's child.
  void AddChildObject(const ISerializablePtr& child) override;

 private:
  String FTargetID;
  TSourcePlace FTargetIDPlace;
  ITargetParamValueListPtr FParams;
  bool FResetDependencyChain = false;
  bool FEnabled = true;
};

// "target.dependencies"; the dependencies are its children, in order.
// Thread-safety: none; belongs to the target that owns it.
class TTargetDependencies : public TSerializableObject, public ITargetDependencies {
  QL_CLASS(TTargetDependencies)

 public:
  int GetCount() const override { return static_cast<int>(FDependencies.size()); }
  ITargetDependencyPtr GetItem(int index) const override;
  void Add(const ITargetDependencyPtr& dependency) override;
  std::vector<ITargetDependencyPtr>& GetItems() override { return FDependencies; }
  void SetItem(int index, const ITargetDependencyPtr& dependency) override;
  void Assign(const ITargetDependenciesPtr& dependencies) override;
  int IndexOf(const String& key) const override;
  void Clear() override { FDependencies.clear(); }
  void Delete(const ITargetDependencyPtr& dependency) override;
  void Add(const String& targetID, const ITargetParamValueListPtr& params, bool resetDependencyChain,
           bool enabled) override;
  ITargetDependenciesPtr Clone() const override;

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

 private:
  void CheckIndex(int index) const;

  std::vector<ITargetDependencyPtr> FDependencies;
};

// Both classes with the serialization registry. Once per process (load time).
void RegisterTargetDependencyTypes();

}  // namespace ql
