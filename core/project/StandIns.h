// Stand-ins for the targets, so that projects with targets and actions can be built, loaded,
// saved and validated before that subsystem exists.
//
// Replaced by: the build execution engine (ITarget, TTarget, TTargetCollection, the dependencies).
// The stored type ids, aliases and property names here are the real classes' ones, so a file saved
// with the stand-ins loads unchanged once the real classes are registered.
#pragma once

#include <memory>
#include <vector>

#include "core/Interfaces.h"
#include "platform/rtl/Classes.h"

namespace ql {

// "target.dependency".
class TTargetDependency : public TSerializableObject, public ITargetDependency {
  QL_CLASS(TTargetDependency)

 public:
  String GetTargetID() const override { return FTargetID; }
  void SetTargetID(const String& value) override { FTargetID = value; }
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  String FTargetID;
  bool FEnabled = true;
  bool FResetDependencyChain = false;

 private:
  std::vector<ISerializablePtr> FParams;  // target parameter values, kept as read
};

// "target.dependencies".
class TTargetDependencies : public TSerializableObject, public ITargetDependencies {
  QL_CLASS(TTargetDependencies)

 public:
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  ITargetDependencyPtr GetItem(int index) const override;
  void Add(const ITargetDependencyPtr& dependency) override { FItems.push_back(dependency); }
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

 private:
  std::vector<ITargetDependencyPtr> FItems;
  std::vector<ISerializablePtr> FKeptChildren;  // blocks the stand-in does not use, written back
};

// "target" (older "actionlist", class "TQLActionList"). Thread-safety: none.
class TTarget : public TSerializableObject, public ITarget {
  QL_CLASS(TTarget)

 public:
  TTarget();
  ~TTarget() override;

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;

  String GetTargetID() const override { return FTargetID; }
  void SetTargetID(const String& value) override { FTargetID = value; }
  String GetListName() const override { return FName; }
  void SetListName(const String& value) override { FName = value; }
  bool GetIsMain() const override { return FIsMain; }
  void SetIsMain(bool value) override { FIsMain = value; }
  IQLActionPtr GetRootAction() const override { return FRootAction; }
  void GenerateNewID() override;
  ITargetDependenciesPtr GetDependencies() const override { return FDependencies; }
  bool ValidateActionList(const IQLApplicationInstancePtr& appInstance,
                          const IQLActionValidateErrorListPtr& errorList) override;
  void Reset() override;
  void ReloadAllCustomActionsFromPackageDefs() override {}
  bool HasActions() const override;
  IQLActionPtr FindActionByOriginalID(const String& id) const override;
  void ResetLocalVariablesForDesignTime() override;
  void SetProject(const std::shared_ptr<IQLProject>& project) override;

  String FTargetID;
  String FName;

 private:
  IRootActionPtr FRootAction;                       // of the registered root class
  std::shared_ptr<IVariableNameSpace> FParameters;  // not stored by the stand-in
  ITargetDependenciesPtr FDependencies;
  std::vector<ISerializablePtr> FKeptChildren;  // blocks the stand-in does not use, written back
  bool FIsMain = false;
};

// "targets" (older "actionlists", class "TQLActionListCollection"). Thread-safety: none.
class TTargetCollection : public TSerializableObject, public ITargetCollection {
  QL_CLASS(TTargetCollection)

 public:
  void GetChildren(const TSerializeChildProc& proc) override;
  // "Attempting to add <class> to ActionListCollection" for anything but a target.
  void AddChildObject(const ISerializablePtr& child) override;

  int GetCount() const override { return static_cast<int>(FList.size()); }
  ITargetPtr GetListByIndex(int index) const override;
  ITargetPtr GetListByName(const String& name) const override;
  ITargetPtr GetListByTargetID(const String& id) const override;
  ITargetPtr GetStartActionList() const override { return GetListByName(u"Default"); }
  ITargetPtr AddNewActionList(const String& name) override;
  void Insert(const ITargetPtr& target, int index) override;
  void RemoveActionList(const ITargetPtr& target) override;
  void Reset() override;
  void SetProject(const std::shared_ptr<IQLProject>& project) override;
  void FixUpIds() override {}  // the stand-in looks targets up by their current ids

 private:
  void Attach(const ITargetPtr& target);

  std::vector<ITargetPtr> FList;
  std::weak_ptr<IQLProject> FProject;
};

// The serialization and IoC registrations of the stand-ins (ITargetCollection and ITarget). Once
// per process. Targets make their root through the serialization registry, so the root class
// ("rootaction") must be registered before a target is made.
void RegisterStandInTypes();

}  // namespace ql
