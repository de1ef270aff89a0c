// Stand-ins for the targets, the action tree, the validation error list and the debugging
// information, so that projects with targets and actions can be built, loaded, saved and
// validated before those subsystems exist.
//
// Replaced by: the action framework (IQLAction, TQLAction, TRootAction, the validation error
// list), the build execution engine (ITarget, TTarget, TTargetCollection, the dependencies,
// TProjectDebuggingInfo) and the built-in actions (TRunActionListAction, TExportLogAction,
// TGroupAction). The stored type ids, aliases and property names here are the real classes' ones,
// so a file saved with the stand-ins loads unchanged once the real classes are registered.
#pragma once

#include <memory>
#include <vector>

#include "core/project/serialization/Common.h"
#include "platform/rtl/Classes.h"

namespace ql {

class IQLApplicationInstance;
using IQLApplicationInstancePtr = std::shared_ptr<IQLApplicationInstance>;
class IVariableNameSpace;
class IQLProject;
class IQLAction;
using IQLActionPtr = std::shared_ptr<IQLAction>;
class IQLActionValidateErrorList;
using IQLActionValidateErrorListPtr = std::shared_ptr<IQLActionValidateErrorList>;

// ---- validation --------------------------------------------------------------------------

// The errors found on one action.
class IQLActionValidationError {
 public:
  virtual ~IQLActionValidationError() = default;
  // Appends "<propertyText>=<message>".
  virtual void Error(const String& propertyText, const String& message) = 0;
  virtual const TStringList& GetErrors() const = 0;
  virtual String GetActionID() const = 0;
  virtual String GetActionListID() const = 0;
  virtual String GetActionListName() const = 0;
};
using IQLActionValidationErrorPtr = std::shared_ptr<IQLActionValidationError>;

class IQLActionValidateErrorList {
 public:
  virtual ~IQLActionValidateErrorList() = default;
  // The target the following entries belong to.
  virtual void SetActionList(const String& targetID, const String& targetName) = 0;
  virtual IQLActionValidationErrorPtr AddActionValidationError(const IQLActionPtr& action) = 0;
  virtual int GetCount() const = 0;
  virtual IQLActionValidationErrorPtr GetItem(int index) const = 0;
};

// ---- actions -----------------------------------------------------------------------------

// The part of the action interface the project uses.
class IQLAction : public virtual ISerializable {
 public:
  virtual int GetChildActionCount() const = 0;
  virtual IQLActionPtr GetChildAction(int index) const = 0;
  virtual void RemoveChildAction(const IQLActionPtr& action) = 0;
  // Detaches from the old parent and becomes the last child of the new one (none: detach only).
  virtual void SetParent(const IQLActionPtr& parent) = 0;
  virtual IQLActionPtr GetParent() const = 0;
  virtual String GetActionTypeID() const = 0;
  virtual String GetDescription() const = 0;
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual String GetOriginalActionID() const = 0;
  virtual IQLActionPtr GetFirstExcutableChildAction() const = 0;
  virtual bool InternalValidate(const IQLApplicationInstancePtr& appInstance,
                                const IQLActionValidateErrorListPtr& errorList, bool includeChildren) = 0;
  virtual void ResetBuildStatus() = 0;
  virtual void ResetLocalVariablesForDesignTime() = 0;
};

class IRootAction : public virtual IQLAction {
 public:
  virtual void SetVariableNameSpace(const std::shared_ptr<IVariableNameSpace>& nameSpace) = 0;
  virtual std::shared_ptr<IVariableNameSpace> GetVariableNameSpace() const = 0;
};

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

// ---- targets -----------------------------------------------------------------------------

class ITargetDependency : public virtual ISerializable {
 public:
  virtual String GetTargetID() const = 0;
  virtual void SetTargetID(const String& value) = 0;
};
using ITargetDependencyPtr = std::shared_ptr<ITargetDependency>;

class ITargetDependencies : public virtual ISerializable {
 public:
  virtual int GetCount() const = 0;
  virtual ITargetDependencyPtr GetItem(int index) const = 0;
  virtual void Add(const ITargetDependencyPtr& dependency) = 0;
};
using ITargetDependenciesPtr = std::shared_ptr<ITargetDependencies>;

class ITarget : public virtual ISerializable {
 public:
  virtual String GetTargetID() const = 0;
  virtual void SetTargetID(const String& value) = 0;
  virtual String GetListName() const = 0;
  virtual void SetListName(const String& value) = 0;
  virtual bool GetIsMain() const = 0;
  virtual void SetIsMain(bool value) = 0;
  virtual IQLActionPtr GetRootAction() const = 0;
  // A new GUID object id that becomes the target id too.
  virtual void GenerateNewID() = 0;
  virtual ITargetDependenciesPtr GetDependencies() const = 0;
  virtual bool ValidateActionList(const IQLApplicationInstancePtr& appInstance,
                                  const IQLActionValidateErrorListPtr& errorList) = 0;
  virtual void Reset() = 0;
  virtual void ReloadAllCustomActionsFromPackageDefs() = 0;
  virtual bool HasActions() const = 0;
  virtual IQLActionPtr FindActionByOriginalID(const String& id) const = 0;
  virtual void ResetLocalVariablesForDesignTime() = 0;
  virtual void SetProject(const std::shared_ptr<IQLProject>& project) = 0;
};
using ITargetPtr = std::shared_ptr<ITarget>;

class ITargetCollection : public virtual ISerializable {
 public:
  virtual int GetCount() const = 0;
  virtual ITargetPtr GetListByIndex(int index) const = 0;
  virtual ITargetPtr GetListByName(const String& name) const = 0;
  virtual ITargetPtr GetListByTargetID(const String& id) const = 0;
  virtual ITargetPtr GetStartActionList() const = 0;
  // "Target : [<name>] already exists" for a taken name.
  virtual ITargetPtr AddNewActionList(const String& name) = 0;
  virtual void Insert(const ITargetPtr& target, int index) = 0;
  virtual void RemoveActionList(const ITargetPtr& target) = 0;
  // Removes every target and adds the start target "Default".
  virtual void Reset() = 0;
  virtual void SetProject(const std::shared_ptr<IQLProject>& project) = 0;
  virtual void FixUpIds() = 0;
};
using ITargetCollectionPtr = std::shared_ptr<ITargetCollection>;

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

class IProjectDebuggingInfo {
 public:
  virtual ~IProjectDebuggingInfo() = default;
  virtual void SetProjectFilename(const String& fileName) = 0;
  virtual void Load() = 0;
  virtual void Save() = 0;
  virtual bool GetModified() const = 0;
};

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

// The serialization and IoC registrations of the stand-ins (ITargetCollection, ITarget and
// IQLActionValidateErrorList). Once per process.
void RegisterStandInTypes();

}  // namespace ql
