// Stand-ins for the targets, the action tree and the debugging information, so that projects with
// targets and actions can be built, loaded, saved and validated before those subsystems exist.
//
// Replaced by: the action framework (IQLAction, TQLAction, TRootAction), the build execution
// engine (ITarget, TTarget, TTargetCollection, the dependencies, TProjectDebuggingInfo) and the
// built-in actions (TRunActionListAction, TExportLogAction, TGroupAction). The stored type ids, aliases and property
// names here are the real classes' ones, so a file saved with the stand-ins loads unchanged once the real classes are
// registered.
#pragma once

#include <memory>
#include <vector>

#include "core/Interfaces.h"
#include "platform/rtl/Classes.h"

namespace ql {

// The stored part of every action and its children. Thread-safety: none; a tree belongs to one
// thread at a time.
class TQLAction : public TSerializableObject, public virtual IQLAction {
  QL_CLASS(TQLAction)

 public:
  TQLAction();
  ~TQLAction() override;

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void SetObjectID(const String& id) override;

  int GetChildActionCount() const override { return static_cast<int>(FChildren.size()); }
  IQLActionPtr GetChildAction(int index) const override;
  void RemoveChildAction(const IQLActionPtr& action) override;
  void SetParent(const IQLActionPtr& parent) override;
  IQLActionPtr GetParent() const override { return FParent.lock(); }
  String GetActionTypeID() const override { return FActionTypeID; }
  String GetDescription() const override { return FDescription; }
  bool GetEnabled() const override { return FEnabled; }
  void SetEnabled(bool value) override { FEnabled = value; }
  String GetOriginalActionID() const override { return FOriginalActionID; }
  IQLActionPtr GetFirstExcutableChildAction() const override;
  bool InternalValidate(const IQLApplicationInstancePtr& appInstance, const IQLActionValidateErrorListPtr& errorList,
                        bool includeChildren) override;
  void ResetBuildStatus() override {}
  void ResetLocalVariablesForDesignTime() override {}

  void SetDescription(const String& value) { FDescription = value; }
  // Appends a child (the tree side of SetParent).
  void AddChildAction(const IQLActionPtr& action);
  IQLActionPtr AsAction();

  // Stored properties of the action base.
  String FActionTypeID;
  String FDescription;
  String FActionComment;
  String FActionLogTitle;
  String FLogToVariable;
  bool FEnabled = true;
  bool FIgnoreFailure = false;
  bool FLocked = false;
  bool FSuppressStatusMessages = false;
  bool FExpandActionLogTitle = true;
  bool FLogActionProperties = false;
  bool FHideActionFromLog = false;
  int64_t FPauseInterval = 0;
  int64_t FMaxRetryAttempts = 0;
  int64_t FRetryPauseInterval = 1000;

 private:
  std::vector<IQLActionPtr> FChildren;
  std::vector<ISerializablePtr> FKeptChildren;  // blocks the stand-in does not use, written back
  std::weak_ptr<IQLAction> FParent;
  String FOriginalActionID;
};

// "rootaction": the invisible root of a target's tree; its id is not stored.
class TRootAction : public TQLAction, public IRootAction {
  QL_CLASS(TRootAction)

 public:
  void SetVariableNameSpace(const std::shared_ptr<IVariableNameSpace>& nameSpace) override;
  std::shared_ptr<IVariableNameSpace> GetVariableNameSpace() const override { return FNameSpace.lock(); }

 private:
  std::weak_ptr<IVariableNameSpace> FNameSpace;
};

// "action.group".
class TGroupAction : public TQLAction {
  QL_CLASS(TGroupAction)
};

// "action.target.execute" (older "action.actionlist.run"): runs the target whose id it holds.
class TRunActionListAction : public TQLAction {
  QL_CLASS(TRunActionListAction)

 public:
  String GetActionListID() const { return FActionListID; }
  // Only stores the text.
  void SetActionListID(const String& value) { FActionListID = value; }

  String FActionListID;
  bool FFailIfActionListEmpty = false;
  bool FResetDependencyChain = false;
};

QL_ENUM(TExportFragment, expFull, expActionList, expAction)

// "action.log.export": the fragment and the exported target id (the rest of its properties come
// with the real action).
class TExportLogAction : public TQLAction {
  QL_CLASS(TExportLogAction)

 public:
  TExportFragment FExportFragment = expFull;
  String FActionListID;
  String FFragmentActionID;
  bool FRecursiveActions = true;
};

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
  std::shared_ptr<TRootAction> FRootAction;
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

// ---- debugging information ---------------------------------------------------------------

// Holds nothing yet: the breakpoint side file arrives with the debugger.
class TProjectDebuggingInfo : public IProjectDebuggingInfo {
 public:
  explicit TProjectDebuggingInfo(const String& fileName) : FFileName(fileName) {}
  void SetProjectFilename(const String& fileName) override { FFileName = fileName; }
  void Load() override {}
  void Save() override { FModified = false; }
  bool GetModified() const override { return FModified; }
  void SetModified(bool value) { FModified = value; }

 private:
  String FFileName;
  bool FModified = false;
};

// The serialization and IoC registrations of the stand-ins (ITargetCollection and ITarget). Once
// per process.
void RegisterStandInTypes();

}  // namespace ql
