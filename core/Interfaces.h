// The interfaces that several subsystems share: the project, its targets and their dependencies,
// the argument lists of target calls, the CI trigger files, the debugging information and the part
// of the action interface that the project and its targets use. Implementations live in the
// subsystems that own them; everything else sees only these declarations.
#pragma once

#include <memory>
#include <vector>

#include "core/HalyardContext.h"
#include "core/foundation/Crypto.h"
#include "core/serialization/Common.h"
#include "core/variables/Interfaces.h"
#include "core/variables/ProjectObjects.h"

namespace ql {

class TStringList;
class IPropertySetService;
class TQLFileSetServiceImpl;
class IQLFileSetService;
class IQLProject;
using IQLProjectPtr = std::shared_ptr<IQLProject>;
class IQLAction;
using IQLActionPtr = std::shared_ptr<IQLAction>;
class IQLActionValidateErrorList;
using IQLActionValidateErrorListPtr = std::shared_ptr<IQLActionValidateErrorList>;
// Declared here, built with their subsystems: the application instance (application services), the
// stepper and what it drives, and the declared parameters of a target (build engine).
class IQLApplicationInstance;
using IQLApplicationInstancePtr = std::shared_ptr<IQLApplicationInstance>;
class IStepper;
class IStepperTarget;
class ITargetParameter;

// ---- target calls ------------------------------------------------------------------------

class ITargetParamValue : public virtual ISerializable {
 public:
  virtual String GetVariableName() const = 0;
  virtual void SetVariableName(const String& value) = 0;
  virtual String GetValue() const = 0;
  virtual void SetValue(const String& value) = 0;
  virtual String GetOutVariableName() const = 0;
  virtual void SetOutVariableName(const String& value) = 0;
};
using ITargetParamValuePtr = std::shared_ptr<ITargetParamValue>;

class ITargetParamValueList : public virtual ISerializable {
 public:
  virtual int GetCount() const = 0;
  virtual ITargetParamValuePtr GetParameterValueItem(int index) const = 0;
  virtual void AddParamValue(const String& name, const String& value) = 0;
  virtual void Add(const ITargetParamValuePtr& value) = 0;
  virtual void Remove(const ITargetParamValuePtr& value) = 0;
  virtual void Clear() = 0;
  // Names match exactly (case counts); -1 when none.
  virtual int IndexOfName(const String& name) const = 0;
  virtual std::vector<ITargetParamValuePtr> ToList() const = 0;
  // Replaces the items with source's items, sharing the item objects.
  virtual void Apply(const std::shared_ptr<ITargetParamValueList>& source) = 0;
};
using ITargetParamValueListPtr = std::shared_ptr<ITargetParamValueList>;

// ---- CI trigger files --------------------------------------------------------------------

// One changed file.
class IQLTriggerFileInfo {
 public:
  virtual ~IQLTriggerFileInfo() = default;
  virtual String GetFileName() const = 0;
  // The change set's id in the repository.
  virtual String GetVersion() const = 0;
  virtual String GetUserName() const = 0;
  virtual String GetComment() const = 0;
  // The kind of change.
  virtual String GetAction() const = 0;
  // File name|action|user name|comment.
  virtual String ToString() const = 0;
  // The entry as one FileModificationItem element of the trigger XML.
  virtual String ToXMLString() const = 0;
};
using IQLTriggerFileInfoPtr = std::shared_ptr<IQLTriggerFileInfo>;

class IQLTriggerFiles {
 public:
  virtual ~IQLTriggerFiles() = default;
  virtual int GetCount() const = 0;
  // False without change for a missing file; false with an empty list for one that does not parse.
  virtual bool LoadFromFile(const String& fileName) = 0;
  // False without change when the context has no build or the build no change sets.
  virtual bool LoadFromHalyardContext(const IHalyardContextPtr& context) = 0;
  // nullptr out of range.
  virtual IQLTriggerFileInfoPtr GetItem(int index) const = 0;
  virtual void Add(const String& fileName, const String& version, const String& userName, const String& action,
                   const String& comment) = 0;
  // Every entry's ToString followed by CR LF.
  virtual String ToString() const = 0;
  virtual String GetFileName() const = 0;
  virtual String GetTriggerName() const = 0;
};
using IQLTriggerFilesPtr = std::shared_ptr<IQLTriggerFiles>;

// ---- validation --------------------------------------------------------------------------

// An option page; an error that names one lets the designer open that page.
class IQLOptionsObject;
using IQLOptionsObjectPtr = std::shared_ptr<IQLOptionsObject>;

// The errors found on one action: lines of the property name or caption, "=" and the message, each
// with the name of the option page it refers to (empty for none). Thread-safety: none.
class IQLActionValidationError {
 public:
  virtual ~IQLActionValidationError() = default;
  virtual String GetActionID() const = 0;
  virtual String GetActionListID() const = 0;
  virtual String GetActionDesc() const = 0;
  virtual String GetActionListName() const = 0;
  // The entry's own list, not a copy.
  virtual const TStringList& GetErrors() const = 0;
  // Appends "<name>=<message>", and the page name of options (empty without one) to the error options.
  virtual void AddError(const String& name, const String& message, const IQLOptionsObjectPtr& options) = 0;
  // The option page name of the error line at index.
  virtual String GetErrorOptions(int index) const = 0;
  // Empties the error lines and their option page names.
  virtual void ClearErrors() = 0;
  virtual int GetImageIndex() const = 0;
};
using IQLActionValidationErrorPtr = std::shared_ptr<IQLActionValidationError>;

// One entry per action that failed its check. Thread-safety: none.
class IQLActionValidateErrorList {
 public:
  virtual ~IQLActionValidateErrorList() = default;
  // The number of entries, not of error lines.
  virtual int GetErrorCount() const = 0;
  virtual void Clear() = 0;
  // The target that the entries added from now on belong to.
  virtual void SetActionList(const String& actionListID, const String& actionListName) = 0;
  // Appends and returns a new entry for the action (none: an entry without an action).
  virtual IQLActionValidationErrorPtr AddActionValidationError(const IQLActionPtr& action) = 0;
  virtual void Remove(const IQLActionValidationErrorPtr& entry) = 0;
  // nullptr for an index out of range.
  virtual IQLActionValidationErrorPtr GetValidationErrors(int index) const = 0;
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

// ---- debugging information ---------------------------------------------------------------

class IProjectDebuggingInfo {
 public:
  virtual ~IProjectDebuggingInfo() = default;
  virtual void SetProjectFilename(const String& fileName) = 0;
  virtual void Load() = 0;
  virtual void Save() = 0;
  virtual bool GetModified() const = 0;
};

// ---- the project -------------------------------------------------------------------------

// One project-level script per script language.
class IQLProjectGlobalScript : public virtual ISerializable {
 public:
  virtual String GetScriptLanguage() const = 0;
  virtual String GetScript() const = 0;
  virtual void SetScriptLanguage(const String& value) = 0;
  virtual void SetScript(const String& value) = 0;
};
using IQLProjectGlobalScriptPtr = std::shared_ptr<IQLProjectGlobalScript>;

// The project's own provider of its project-object list.
class IGetProjectObjListPriv {
 public:
  virtual ~IGetProjectObjListPriv() = default;
  virtual std::shared_ptr<TQLProjectObjectList> GetProjObjList() = 0;
};

// A loaded project. It is the host the project-object services ask for the root project's objects
// and the owner whose algorithm protects its variables' secrets.
class IQLProject : public virtual ISerializable, public IQLProjectObjectHost, public IProjectCryptoAlgorithm {
 public:
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual String GetFileName() const = 0;
  virtual void SetFileName(const String& value) = 0;
  virtual void SetModified(bool value) = 0;
  virtual bool GetModified() const = 0;
  virtual void SetIsIncluded(bool value) = 0;
  virtual bool GetIsIncluded() const = 0;
  virtual void SetEditPassword(const String& value) = 0;
  virtual String GetEditPassword() const = 0;
  virtual IQLProjectGlobalScriptPtr GetProjectGlobalScript(const String& scriptLanguage) = 0;
  virtual IQLProjectGlobalScriptPtr GetProjectGlobalScript(int index) const = 0;
  virtual int GetProjectGlobalScriptCount() const = 0;
  virtual std::unique_ptr<TStringList> ValidateProjectIDs() = 0;
  virtual ITargetCollectionPtr GetActionLists() const = 0;
  virtual IVariableNameSpacePtr GetVariables() const = 0;
  // GetProjectObjectService and GetProjectObjectList come from IQLProjectObjectHost.
  virtual std::shared_ptr<IPropertySetService> GetPropertySetService() = 0;
  // The automation service custom actions and scripts call, and the typed lookup (the project itself).
  virtual std::shared_ptr<TQLFileSetServiceImpl> GetFileSetService() = 0;
  virtual std::shared_ptr<IQLFileSetService> GetFileSetAPI() = 0;
  virtual IVariableNameSpacePtr GetRuntimeDefinedVariables() const = 0;
  virtual String GetProjectAuthor() const = 0;
  virtual String GetProjectNotes() const = 0;
  virtual void SetProjectAuthor(const String& value) = 0;
  virtual void SetProjectNotes(const String& value) = 0;
  virtual String GetProjectID() const = 0;
  virtual void SetProjectID(const String& value) = 0;
  // GetCryptoAlgorithm comes from IProjectCryptoAlgorithm.
  virtual void SetCryptoAlgorithm(TCryptoAlgorithm value) = 0;
  virtual void ReloadAllCustomActionsFromPackageDefs() = 0;
  virtual bool GetProjectHasActions() const = 0;
  virtual void ResetBuildStatus() = 0;
  virtual long GetMyRefCount() const = 0;
  virtual IQLActionValidateErrorListPtr ValidateProject(const IQLApplicationInstancePtr& appInstance) = 0;
  virtual IQLActionValidateErrorListPtr ValidateSelectedActions(const IQLApplicationInstancePtr& appInstance,
                                                                const std::vector<IQLActionPtr>& actions,
                                                                bool includeChildren) = 0;
  virtual void ResetProjectObjects() = 0;
  virtual void ResetLocalVariables() = 0;
  virtual IProjectDebuggingInfo* ProjectDebuggingInfo() = 0;
  virtual IQLActionPtr FindActionByOriginalID(const String& id) const = 0;
  virtual IVariablePtr AddRuntimeDefinedVariable(const String& name, TVariableType type, const String& formatString,
                                                 const String& defaultValue, bool makeEnv, bool isMacro,
                                                 bool isPersistent) = 0;
  virtual void AddRuntimeDefinedVariable(const IVariablePtr& variable) = 0;

  // The project information side file.
  virtual void ProjectInfoGetWatchesList(TStringList& list) = 0;
  virtual void ProjectInfoSetWatchesList(const TStringList& list) = 0;
  virtual void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& nameSpace) = 0;
  virtual void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& nameSpace) = 0;
  virtual void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& nameSpace) = 0;
  virtual void ProjectInfoSetCollapsedNodeStates(const TStringList& list) = 0;
  virtual void ProjectInfoGetCollapsedNodeStates(TStringList& list) = 0;
  virtual void ProjectInfoActionPersistValue(const String& actionID, const String& valueName, const String& value) = 0;
  virtual String ProjectInfoActionRetrieveValue(const String& actionID, const String& valueName) = 0;
  virtual void ProjectInfoActionClearPersistValues(const String& actionID) = 0;
  virtual void ProjectInfoPropertySetPersistValue(const String& setName, const String& valueName,
                                                  const String& value) = 0;
  virtual String ProjectInfoPropertySetRetrieveValue(const String& setName, const String& valueName) = 0;
  virtual void ProjectInfoPropertySetClearValues(const String& setName) = 0;
  virtual bool ProjectInfoPropertySetSectionExists(const String& setName) = 0;
  virtual void ProjectInfoPropertySetGetNames(const String& setName, TStringList& list) = 0;
  virtual void ProjectInfoApplyProjectProperties(double lastBuildStart, double lastBuildRun, bool lastBuildState,
                                                 const String& lastBuildID) = 0;
  virtual void SaveProjectInfo() = 0;
  virtual void LoadProjectInfo(bool attemptToUpgrade) = 0;
  virtual String GetProjectInfoFilename() const = 0;
};
using IQLProjectPtr = std::shared_ptr<IQLProject>;

}  // namespace ql
