// Targets: a named action tree with its declared parameters and its dependencies; the project's
// collection of targets; the parameters and their collection.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/interfaces/Interfaces.h"
#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"

namespace ql {

// "target.arg" (class "TQLActionListParameter"). Its scope is always vtParameters.
// Thread-safety: as any variable.
class TTargetParameter : public TCustomVariable, public ITargetParameter {
  QL_CLASS(TTargetParameter)

 public:
  // paString (a string variable), display order 0.
  TTargetParameter();

  TVariableScope GetVariableScope() const override { return vtParameters; }
  void SetVariableScope(TVariableScope) override {}
  IVariablePtr Clone() const override;

  TTargetParamType GetParamType() const override { return FParamType; }
  void SetParamType(TTargetParamType newValue) override;
  String GetReturnValueToVariable() const override { return FReturnValueTo; }
  void SetReturnValueToVariable(const String& value) override { FReturnValueTo = value; }
  int GetDisplayOrder() const override { return FDisplayOrder; }
  void SetDisplayOrder(int value) override { FDisplayOrder = value; }

 private:
  TTargetParamType FParamType = paString;
  String FReturnValueTo;
  int FDisplayOrder = 0;
};

// "target.args" (older "actionlist.parameters", class "TQLActionListParametersCollection"): a
// namespace of scope vtParameters whose variables are a target's parameters.
// Thread-safety: as any namespace.
class TTargetParametersCollection : public TVariableNamespace, public ITargetParametersCollection {
  QL_CLASS(TTargetParametersCollection)

 public:
  // Named "TargetParameters".
  TTargetParametersCollection();
  ~TTargetParametersCollection() override;

  ITargetParameterPtr AddNewParameter(const String& name) override;
  void AddExistingParameter(const ITargetParameterPtr& parameter) override;
  void RemoveParam(const ITargetParameterPtr& parameter) override;
  ITargetParameterPtr GetParamByName(const String& name) const override;
  std::vector<ITargetParameterPtr> ToList() const override;
  ITargetParametersCollectionPtr Clone() const override;

 protected:
  IVariableNameSpacePtr DoThreadSafeClone() const override { return Clone(); }
};

// "target" (older "actionlist", class "TQLActionList"). The tree's root action takes the
// parameters as its namespace; the parameters hang under the project's variables.
// A loaded tree may stay the load's text until first asked for (GetRootAction, and every walk of
// this class through it): making it holds the target's lock.
// Thread-safety: none, except that Clone and the making of a kept tree hold the target's lock, so
// that several threads may clone one target at once.
class TTarget : public TSerializableObject, public ITarget, public IDeferredBlockHolder, public IPropertyPlaces {
  QL_CLASS(TTarget)

 public:
  // A new object id that is the target id too, a new root action, no parameters, no dependencies.
  TTarget();
  ~TTarget() override;

  // The target a run makes for one child of a parallel group: parameters named
  // "PseudoTargetParameters" under nameSpace, the root's run count 1.
  static std::shared_ptr<TTarget> CreatePseudoTarget(const String& targetID, const IVariableNameSpacePtr& nameSpace);

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;

  String GetID() const override { return GetObjectID(); }
  void SetID(const String& value) override { SetObjectID(value); }
  String GetTargetID() const override { return FTargetID; }
  void SetTargetID(const String& value) override { FTargetID = value; }
  TSourcePlace GetTargetIDPlace() const override { return FTargetIDPlace; }
  TSourcePlace GetBlockPlace() const override { return GetSourcePlace(); }
  void PropertyPlaceRead(const TPropInfo& prop, TSourcePlace place) override;
  String GetListName() const override { return FName; }
  void SetListName(const String& value) override { FName = value; }
  bool GetIsMain() const override { return FIsMain; }
  void SetIsMain(bool value) override { FIsMain = value; }
  IQLActionPtr GetRootAction() const override { return Root(); }
  bool GetActionsDeferred() const override;
  std::vector<TLoadWarning> TakeLoadWarnings() override;
  std::vector<TLoadWarning> RefusingLoadWarnings() const override;
  void SetRunsWithUnknown(bool value) override { FRunsWithUnknown = value; }
  // The root action block, of any target but the start target.
  bool DefersChild(const TClassInfo& cls) const override;
  void SetDeferredChild(IDeferredBlockPtr block) override;
  void KeepLoadWarnings(std::vector<TLoadWarning> warnings) override;
  void GenerateNewID() override;
  ITargetDependenciesPtr GetDependencies() const override { return FDependencies; }
  bool ValidateActionList(const IQLApplicationInstancePtr& appInstance,
                          const IQLActionValidateErrorListPtr& errorList) override;
  void Reset() override;
  void ReloadAllCustomActionsFromPackageDefs() override;
  bool HasActions() const override;
  IQLActionPtr FindActionByOriginalID(const String& id) const override;
  void ResetLocalVariablesForDesignTime() override;
  void SetProject(const std::shared_ptr<IQLProject>& project) override;
  int GetRunInstance() const override { return FRunInstance; }
  void SetRunInstance(int value) override { FRunInstance = value; }
  void IncRunInstance() override { ++FRunInstance; }
  bool GetIsPseudoActionList() const override { return FIsPseudo; }
  bool GetIsIncluded() const override { return FIsIncluded; }
  void SetIsIncluded(bool value) override { FIsIncluded = value; }
  // An assertion failure when neither newRoot nor the tree's root object is there.
  ITargetPtr Clone(const ISerializablePtr& newRoot, const IVariableNameSpacePtr& nameSpace) override;
  TTargetState GetStatus() const override { return FStatus; }
  void SetStatus(TTargetState value) override { FStatus = value; }
  int GetActionCount() const override;
  String GetParentID() const override { return FParentID; }
  void SetParentID(const String& value) override { FParentID = value; }
  String GetParentInstanceID() const override { return FParentInstanceID; }
  void SetParentInstanceID(const String& value) override { FParentInstanceID = value; }
  ITargetParametersCollectionPtr GetParameters() const override { return FParameters; }
  IQLActionPtr FindActionByID(const String& id) const override;
  IQLActionPtr FindActionByDescription(const String& description) const override;
  void Clear() override;

  // The root object a clone was made under (none for targets that are not clones).
  const ISerializablePtr& GetProxy() const { return FProxy; }
  // Forgets a tree kept as text without making it (a target going away).
  void DropDeferred();

 private:
  // The root action, made first from a kept block.
  const IRootActionPtr& Root() const;

  String FTargetID;
  TSourcePlace FTargetIDPlace;
  ISerializablePtr FProxy;
  mutable IRootActionPtr FRootAction;
  mutable IDeferredBlockPtr FDeferred;            // the tree as the load's text, until first needed
  mutable std::atomic<bool> FHasDeferred{false};  // read without the lock on every walk
  mutable std::vector<TLoadWarning> FLoadWarnings;
  std::atomic<bool> FRunsWithUnknown{false};
  IQLActionPtr FOldRoot;
  String FName;
  bool FIsMain = false;
  TTargetState FStatus = asStopped;
  String FParentID;
  String FParentInstanceID;
  ITargetParametersCollectionPtr FParameters;
  int FRunInstance = 0;
  bool FIsPseudo = false;
  bool FIsIncluded = false;
  ITargetDependenciesPtr FDependencies;
  mutable std::recursive_mutex FLock;
};

// "targets" (older "actionlists", class "TQLActionListCollection"): the project's targets in
// order, keyed by target id (ignoring ASCII case). Thread-safety: one thread at a time.
class TTargetCollection : public TSerializableObject, public ITargetCollection {
  QL_CLASS(TTargetCollection)

 public:
  TTargetCollection() = default;
  // Clears every target's actions first.
  ~TTargetCollection() override;

  // For an id that is pushed, the target pushed away is written.
  void GetChildren(const TSerializeChildProc& proc) override;
  // A target named "Default" (any case) replaces the one there was, goes first and becomes the
  // start target; anything but a target raises "Attempting to add <class> to ActionListCollection".
  void AddChildObject(const ISerializablePtr& child) override;

  // An assertion failure for an id not in the list; EListError for an id already pushed.
  void PushTarget(const ITargetPtr& target) override;
  // An assertion failure for an id that is not pushed or not in the list.
  void PopTarget(const ITargetPtr& target) override;
  int GetCount() const override { return static_cast<int>(FList.size()); }
  ITargetPtr AddNewActionList(const String& name) override;
  void Insert(const ITargetPtr& target, int index) override;
  void RemoveActionList(const ITargetPtr& target) override;
  // EListError out of range.
  ITargetPtr GetListByIndex(int index) const override;
  ITargetPtr GetListByName(const String& name) const override;
  ITargetPtr GetListByTargetID(const String& id) const override;
  ITargetPtr GetStartActionList() const override { return GetListByName(u"Default"); }
  void Swap(int index1, int index2) override;
  void Reset() override;
  void SetProject(const std::shared_ptr<IQLProject>& project) override;
  void FixUpIds() override;
  void Add(const ITargetPtr& target) override;

 private:
  struct TEntry {
    String Key;  // the target id when it was put in the list
    ITargetPtr Target;
  };

  int IndexOfKey(const String& id) const;
  void CheckIndex(int index) const;

  std::vector<TEntry> FList;
  std::map<String, ITargetPtr> FPushedTargets;
  std::weak_ptr<IQLProject> FProject;
};

// The four classes with the serialization registry, the stored enumeration of older files, and
// ITargetCollection and ITarget with the IoC container. Once per process.
void RegisterTargetTypes();

}  // namespace ql
