// A project's targets: their declared parameters, their dependencies on other targets, and the
// project's collection of them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "core/interfaces/DeferredBlock.h"
#include "core/interfaces/Forward.h"
#include "core/serialization/Common.h"
#include "core/interfaces/Variables.h"

namespace ql {

// The declared type of a target parameter; each maps to one variable type.
enum TTargetParamType : uint8_t { paString, paInteger, paFloat, paBoolean, paDateTime };
QL_ENUM_INFO(TTargetParamType, paString, paInteger, paFloat, paBoolean, paDateTime)

// A declared parameter of a target: a variable whose scope is always vtParameters.
class ITargetParameter : public virtual IVariable {
 public:
  virtual TTargetParamType GetParamType() const = 0;
  // Sets the variable type too (paFloat -> btDouble, and so on).
  virtual void SetParamType(TTargetParamType newValue) = 0;
  // The caller's variable that receives the value when the called target ends.
  virtual String GetReturnValueToVariable() const = 0;
  virtual void SetReturnValueToVariable(const String& value) = 0;
  virtual int GetDisplayOrder() const = 0;
  virtual void SetDisplayOrder(int value) = 0;
};
using ITargetParameterPtr = std::shared_ptr<ITargetParameter>;

// A target's parameters; the namespace its actions resolve variables in first.
class ITargetParametersCollection : public virtual IVariableNameSpace {
 public:
  virtual ITargetParameterPtr AddNewParameter(const String& name) = 0;
  virtual void AddExistingParameter(const ITargetParameterPtr& parameter) = 0;
  // Removes the variable of the parameter's name; none does nothing.
  virtual void RemoveParam(const ITargetParameterPtr& parameter) = 0;
  // None when no variable of that name is a parameter.
  virtual ITargetParameterPtr GetParamByName(const String& name) const = 0;
  // A new list in namespace order.
  virtual std::vector<ITargetParameterPtr> ToList() const = 0;
  // A clone of each parameter, in order, in a collection named "ClonedTargetParameters".
  virtual std::shared_ptr<ITargetParametersCollection> Clone() const = 0;
};
using ITargetParametersCollectionPtr = std::shared_ptr<ITargetParametersCollection>;

// That one target runs another first, with its own parameter values.
class ITargetDependency : public virtual ISerializable {
 public:
  virtual String GetTargetID() const = 0;
  virtual void SetTargetID(const String& value) = 0;
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
  // Run with a fresh record of the targets that already ran.
  virtual bool GetResetDependencyChain() const = 0;
  virtual void SetResetDependencyChain(bool value) = 0;
  // The live list.
  virtual ITargetParamValueListPtr GetParams() const = 0;
  // Empties the own list, then takes the values of params (the same value objects).
  virtual void SetParams(const ITargetParamValueListPtr& params) = 0;
  virtual std::shared_ptr<ITargetDependency> Clone() const = 0;
  // Where its targetid line stands in the project file; none when it has none there.
  virtual TSourcePlace GetTargetIDPlace() const { return {}; }
};
using ITargetDependencyPtr = std::shared_ptr<ITargetDependency>;

class ITargetDependencies : public virtual ISerializable {
 public:
  virtual int GetCount() const = 0;
  // EListError out of range.
  virtual ITargetDependencyPtr GetItem(int index) const = 0;
  // Appends the dependency object itself.
  virtual void Add(const ITargetDependencyPtr& dependency) = 0;
  // The live list.
  virtual std::vector<ITargetDependencyPtr>& GetItems() = 0;
  virtual void SetItem(int index, const ITargetDependencyPtr& dependency) = 0;
  // Empties the list, then appends each dependency of the other list once (the same objects).
  virtual void Assign(const std::shared_ptr<ITargetDependencies>& dependencies) = 0;
  // The first dependency on that target id, ignoring ASCII case; -1 when none.
  virtual int IndexOf(const String& key) const = 0;
  virtual void Clear() = 0;
  virtual void Delete(const ITargetDependencyPtr& dependency) = 0;
  // Appends a new dependency; params are copied in when given.
  virtual void Add(const String& targetID, const ITargetParamValueListPtr& params, bool resetDependencyChain,
                   bool enabled) = 0;
  // A clone of each dependency, in order.
  virtual std::shared_ptr<ITargetDependencies> Clone() const = 0;
};
using ITargetDependenciesPtr = std::shared_ptr<ITargetDependencies>;

class ITarget : public virtual ISerializable {
 public:
  // The object id, which is not the target id.
  virtual String GetID() const = 0;
  virtual void SetID(const String& value) = 0;
  virtual String GetTargetID() const = 0;
  virtual void SetTargetID(const String& value) = 0;
  // Where its targetid line stands in the project file; none when the file has none (the load
  // then made the id, anew at every load).
  virtual TSourcePlace GetTargetIDPlace() const { return {}; }
  // Where its block stands in the project file; none for a target the load made.
  virtual TSourcePlace GetBlockPlace() const { return {}; }
  virtual String GetListName() const = 0;
  virtual void SetListName(const String& value) = 0;
  virtual bool GetIsMain() const = 0;
  virtual void SetIsMain(bool value) = 0;
  // Every walk of the actions starts here: a tree the load kept as its text is made first.
  virtual IQLActionPtr GetRootAction() const = 0;
  // Whether the tree is still the load's text (nothing has asked for it yet).
  virtual bool GetActionsDeferred() const = 0;
  // What making a kept tree warned of since the last call (the load's own warnings say the rest).
  virtual std::vector<TLoadWarning> TakeLoadWarnings() = 0;
  // Of those not yet taken, what stops the target from running: an unknown type or a value a
  // property does not take, unless the host lets the target run without them (SetRunsWithUnknown).
  virtual std::vector<TLoadWarning> RefusingLoadWarnings() const = 0;
  virtual void SetRunsWithUnknown(bool value) = 0;
  // A new GUID object id that becomes the target id too.
  virtual void GenerateNewID() = 0;
  virtual ITargetDependenciesPtr GetDependencies() const = 0;
  virtual bool ValidateActionList(const IQLApplicationInstancePtr& appInstance,
                                  const IQLActionValidateErrorListPtr& errorList) = 0;
  // Resets the build status of the tree; the run instance goes back to 0 unless the target is included.
  virtual void Reset() = 0;
  virtual void ReloadAllCustomActionsFromPackageDefs() = 0;
  virtual bool HasActions() const = 0;
  virtual IQLActionPtr FindActionByOriginalID(const String& id) const = 0;
  virtual void ResetLocalVariablesForDesignTime() = 0;
  virtual void SetProject(const std::shared_ptr<IQLProject>& project) = 0;

  virtual int GetRunInstance() const = 0;
  virtual void SetRunInstance(int value) = 0;
  virtual void IncRunInstance() = 0;
  virtual bool GetIsPseudoActionList() const = 0;
  virtual bool GetIsIncluded() const = 0;
  virtual void SetIsIncluded(bool value) = 0;
  // A copy with the same target id, a new object id and new action ids, under newRoot (none: the
  // root object of this target's tree), its parameters hung under nameSpace.
  virtual std::shared_ptr<ITarget> Clone(const ISerializablePtr& newRoot, const IVariableNameSpacePtr& nameSpace) = 0;
  virtual TTargetState GetStatus() const = 0;
  virtual void SetStatus(TTargetState value) = 0;
  // The actions below the root at every depth.
  virtual int GetActionCount() const = 0;
  virtual String GetParentID() const = 0;
  virtual void SetParentID(const String& value) = 0;
  virtual String GetParentInstanceID() const = 0;
  virtual void SetParentInstanceID(const String& value) = 0;
  virtual ITargetParametersCollectionPtr GetParameters() const = 0;
  // Depth first from the root, exact case, first match; none when absent.
  virtual IQLActionPtr FindActionByID(const String& id) const = 0;
  virtual IQLActionPtr FindActionByDescription(const String& description) const = 0;
  // Removes every child of the root action.
  virtual void Clear() = 0;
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
  // Puts target in place of the entry with its target id until PopTarget (a clone for a run).
  virtual void PushTarget(const ITargetPtr& target) = 0;
  virtual void PopTarget(const ITargetPtr& target) = 0;
  virtual void Swap(int index1, int index2) = 0;
  virtual void Add(const ITargetPtr& target) = 0;
};
using ITargetCollectionPtr = std::shared_ptr<ITargetCollection>;

}  // namespace ql
