// The interfaces that several subsystems share: the project, its targets and their dependencies,
// the argument lists of target calls, the CI trigger files, the debugging information and the part
// of the action interface that the project and its targets use. Implementations live in the
// subsystems that own them; everything else sees only these declarations.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/interfaces/HalyardContext.h"
#include "core/foundation/Crypto.h"
#include "core/serialization/Common.h"
#include "core/variables/Interfaces.h"
#include "core/variables/ProjectObjects.h"
#include "core/variables/filesets/ActionInternal.h"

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
// Declared here, built with their subsystems: the stepper and what it drives (build engine).
class IQLApplicationInstance;
using IQLApplicationInstancePtr = std::shared_ptr<IQLApplicationInstance>;
class IQLLogReceiver;
class IStringExpand;
class IStepper;
class IStepperTarget;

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

// Stored and sent by ordinal: the members keep their numbers.
enum TQLActionStatus : uint8_t {
  bsReady,
  bsBreak,
  bsDoNotUseRemoved_CheckCondition,
  bsRunning,
  bsSkipped,
  bsCompleted,
  bsError,
  bsErrorIgnored,
  bsDoNotUseRemoved_SwitchingList,
  bsCompletedSkipped
};
QL_ENUM_INFO(TQLActionStatus, bsReady, bsBreak, bsDoNotUseRemoved_CheckCondition, bsRunning, bsSkipped, bsCompleted,
             bsError, bsErrorIgnored, bsDoNotUseRemoved_SwitchingList, bsCompletedSkipped)

enum TMessageGroupType : uint8_t {
  gtMessages,
  gtConsole,
  gtActionProperties,
  gtTestResults,
  gtExecuteCondition,
  gtOther
};
QL_ENUM_INFO(TMessageGroupType, gtMessages, gtConsole, gtActionProperties, gtTestResults, gtExecuteCondition, gtOther)

// The engine switches on the kind of an action after each step.
enum TQLActionType : uint8_t {
  atStandardAction,
  atCommentAction,
  atTryAction,
  atCatchAction,
  atFinallyAction,
  atEndAction,
  atIfThenAction,
  atSwitchAction,
  atCaseAction,
  atElseAction,
  atAsyncAction,
  atStopAction,
  atExitActionListAction,
  atRunActionListAction,
  atIteratorAction,
  atCheckIfAction,
  atCustomAction,
  atExitLoop,
  atIncludeProjectAction
};
QL_ENUM_INFO(TQLActionType, atStandardAction, atCommentAction, atTryAction, atCatchAction, atFinallyAction, atEndAction,
             atIfThenAction, atSwitchAction, atCaseAction, atElseAction, atAsyncAction, atStopAction,
             atExitActionListAction, atRunActionListAction, atIteratorAction, atCheckIfAction, atCustomAction,
             atExitLoop, atIncludeProjectAction)

enum TScriptType : uint8_t { stProcedure, stFunction };
QL_ENUM_INFO(TScriptType, stProcedure, stFunction)
// ptConst: passed in; ptVar: read back after the script ran.
enum TScriptParamType : uint8_t { ptConst, ptVar };
QL_ENUM_INFO(TScriptParamType, ptConst, ptVar)

// A text that names a variable (the designer offers a variable picker for it).
using TVariableName = String;

// Called with the new value when an action's CanTerminate changes.
using TCanTerminateChangedCallback = std::function<void(bool canTerminate)>;

// The stored property type of each property-store type code of user-defined property sets.
TCustomPropType ConstToXMLPropType(int storeType);

class IQLActionContext;
using IQLActionContextPtr = std::shared_ptr<IQLActionContext>;
class IQLActionScript;
using IQLActionScriptPtr = std::shared_ptr<IQLActionScript>;
class IQLActionOutputMonitor;
using IQLActionOutputMonitorPtr = std::shared_ptr<IQLActionOutputMonitor>;
class IActionBreakPoint;
using IActionBreakPointPtr = std::shared_ptr<IActionBreakPoint>;
class IActionBreakPointList;
using IActionBreakPointListPtr = std::shared_ptr<IActionBreakPointList>;
class IProjectObjectService;
class IFileSetService;
class TPropInfo;

// What every part of the system holds an action through. Operations in the order of the action
// interface; the spellings are those packages implement and call.
class IQLAction : public virtual ISerializable {
 public:
  virtual String GetActionTypeID() const = 0;
  virtual void SetActionTypeID(const String& value) = 0;
  virtual TQLActionType GetActionType() const = 0;
  virtual IQLActionContextPtr GetActionContext() const = 0;
  virtual String GetDescription() const = 0;
  virtual void SetDescription(const String& value) = 0;
  virtual IQLActionScriptPtr GetCondition() const = 0;
  virtual bool GetIgnoreFailure() const = 0;
  virtual void SetIgnoreFailure(bool value) = 0;
  virtual IQLActionPtr GetParent() const = 0;
  // Detaches from the old parent and becomes the last child of the new one (none: detach only).
  virtual void SetParent(const IQLActionPtr& parent) = 0;
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual bool GetFiltered() const = 0;
  virtual void SetFiltered(bool value) = 0;
  virtual IActionBreakPointPtr GetBreakPoint() const = 0;
  virtual void CreateBreakPoint() = 0;
  virtual void AssignBreakPoint(const IActionBreakPointPtr& breakPoint) = 0;
  virtual void CloneBreakPoint(const IActionBreakPointPtr& breakPointToClone) = 0;
  virtual void ClearBreakPoint() = 0;
  virtual bool GetLocked() const = 0;
  virtual void SetLocked(bool value) = 0;
  virtual TQLActionStatus GetActionStatus() const = 0;
  virtual void SetActionStatus(TQLActionStatus value) = 0;
  virtual String GetActionLogTitle() const = 0;
  virtual void SetActionLogTitle(const String& value) = 0;
  virtual IQLActionScriptPtr GetScript(int index) const = 0;
  virtual IQLActionScriptPtr GetScriptByName(const String& name) const = 0;
  virtual int GetScriptCount() const = 0;
  virtual std::vector<IQLActionOutputMonitorPtr>& GetOutputMonitors() = 0;
  virtual bool GetNodeCollapsed() const = 0;
  virtual void SetNodeCollapsed(bool value) = 0;
  virtual bool GetCanHaveScripts() const = 0;
  virtual bool GetCanIgnoreFailure() const = 0;
  virtual bool GetIsErrorFatal() const = 0;
  virtual bool GetIsPausingAfterRun() const = 0;
  virtual bool CanSkipPause() const = 0;
  virtual void SkipPause() = 0;
  virtual uint32_t GetPauseInterval() const = 0;
  virtual void SetPauseInterval(uint32_t value) = 0;
  virtual uint32_t GetRetryPauseInterval() const = 0;
  virtual void SetRtryPauseInterval(uint32_t value) = 0;
  virtual void GetNonSearchProperties(TStringList& props) = 0;
  virtual void GetHiddenProperties(TStringList& props) = 0;
  virtual void GetPropertyHelp(TStringList& desc) = 0;
  virtual void GetPropertyAlias(TStringList& alias) = 0;
  virtual void GetReadOnlyProperties(TStringList& props) = 0;
  virtual String GetDefaultPropertyName() const = 0;
  virtual int GetRunCount() const = 0;
  virtual void SetRunCount(int value) = 0;
  virtual String GetInstanceID() const = 0;
  virtual String GetParentInstanceID() const = 0;
  virtual TObject* GetObjectImplmentation() = 0;
  virtual bool GetIsRootAction() const = 0;
  virtual bool GetIsRunable() const = 0;
  virtual String GetStatusText() const = 0;
  virtual int GetImageIndex() const = 0;
  virtual void SetimageIndex(int value) = 0;
  virtual void ResetBuildStatus() = 0;
  virtual void Clear() = 0;
  virtual void BeforeDeletion() = 0;
  virtual void Updated() = 0;
  virtual void StopSignalled() = 0;
  virtual void RemoveChildren() = 0;
  virtual void StartAction(const IQLActionContextPtr& context) = 0;
  virtual void EndAction(bool actionResult) = 0;
  virtual void LoadDynamicProperties() = 0;
  virtual bool DoExecute() = 0;
  virtual bool SaveDynamicProperties() = 0;
  virtual String GetParentActionID() const = 0;
  virtual void InternalSetParent(const IQLActionPtr& parent) = 0;
  virtual const String& InternalGetActionName() const = 0;
  virtual void Inject(const IQLActionPtr& value) = 0;
  virtual bool ShowInCodeComplete(const TPropInfo* propInfo) const = 0;
  virtual IQLActionPtr GetActionByOriginalID(const String& originalID) const = 0;
  virtual IQLActionPtr GetNextSibling() const = 0;
  virtual IQLActionPtr GetPrevSibling() const = 0;
  // None out of range.
  virtual IQLActionPtr GetChildAction(int index) const = 0;
  virtual int GetChildActionCount() const = 0;
  virtual bool GetHasChildActions() const = 0;
  virtual void AddChildAction(const IQLActionPtr& action) = 0;
  virtual void RemoveChildAction(const IQLActionPtr& action) = 0;
  virtual void MoveChildBefore(const IQLActionPtr& childAction, const IQLActionPtr& action) = 0;
  virtual void MoveChildAfter(const IQLActionPtr& childAction, const IQLActionPtr& action) = 0;
  virtual bool IsChildAction(const IQLActionPtr& action) const = 0;
  virtual bool IsUnder(const IQLActionPtr& action) const = 0;
  virtual void ParentChanged() = 0;
  virtual IQLActionPtr GetNextAction(const IQLActionContextPtr& context, const IQLActionPtr& action) = 0;
  virtual IQLActionPtr GetNextAction(const IQLActionPtr& action) = 0;
  virtual int GetChildActionIndexOf(const IQLActionPtr& action) const = 0;
  virtual IQLActionPtr GetFirstExcutableChildAction() const = 0;
  virtual uint32_t GetMaxRetryAttempts() const = 0;
  virtual int GetRetryCount() const = 0;
  virtual void SetMaxRetryAttempts(uint32_t value) = 0;
  virtual void SetRetryCount(int value) = 0;
  virtual bool GetExpandActionLogTitle() const = 0;
  virtual void SetExpandActionLogTitle(bool value) = 0;
  virtual void SendMessage(const String& value, TStatusTag statusTag) = 0;
  virtual void SendProgress(const String& statusText, int progress) = 0;
  virtual void SendMetricInt(const String& metricCategory, const String& metric, int intValue, bool singleton) = 0;
  virtual void SendMetricString(const String& metricCategory, const String& metric, const String& value,
                                bool singleton) = 0;
  virtual void SetLogTitle(const String& value) = 0;
  virtual void SetDefaultScriptLang(const String& value) = 0;
  virtual void StartMessageGroup(const String& groupName, TMessageGroupType groupType, TStatusTag statusTag) = 0;
  virtual void EndMessageGroup(TStatusTag statusTag) = 0;
  virtual void EndMessageGroup() = 0;
  virtual bool ActionHasScript() const = 0;
  virtual bool ActionHasCondition() const = 0;
  virtual bool ActionHasVariables() const = 0;
  virtual bool GetCanTerminate() const = 0;
  virtual void SetCanTerminate(bool value) = 0;
  virtual TCanTerminateChangedCallback GetCanTerminateChanged() const = 0;
  virtual void SetCanTerminateChanged(const TCanTerminateChangedCallback& value) = 0;
  virtual void TerminateAction() = 0;
  virtual bool InternalValidate(const IQLApplicationInstancePtr& appInstance,
                                const IQLActionValidateErrorListPtr& errorList, bool validateChildActions) = 0;
  virtual IQLActionPtr CloneAction(bool includeChildren, const ISerializablePtr& newRoot, bool newIDs) = 0;
  virtual String GetQuickHelpFilename() const = 0;
  virtual bool GetSuppressStatusMessages() const = 0;
  virtual void SetSuppressStatusMessages(bool value) = 0;
  virtual int GetHelpTopicID() const = 0;
  // Loaded comes from ISerializable.
  virtual IQLProjectPtr GetProject() const = 0;
  virtual std::shared_ptr<IProjectObjectService> GetProjectObjectService() const = 0;
  virtual std::shared_ptr<IPropertySetService> GetPropertySetService() const = 0;
  virtual std::shared_ptr<IQLFileSetService> GetFileSetService() const = 0;
  virtual int GetPropSetID(const String& name) const = 0;
  virtual void GetPropSetValue(const String& varName, int varID, Variant& varValue) const = 0;
  virtual int GetFileSetID(const String& name) const = 0;
  virtual void GetFileSetValue(const String& varName, int varID, Variant& varValue) const = 0;
  virtual bool CanRunUnderAsync() const = 0;
  virtual String GetEffectiveLockID() const = 0;
  virtual const String& GetOriginalActionID() const = 0;
  virtual String GetActionComment() const = 0;
  virtual void SetActionComment(const String& value) = 0;
  virtual uint32_t GetActionTextColor() const = 0;
  virtual void SetActionTextColor(uint32_t value) = 0;
  virtual bool GetLogActionProperties() const = 0;
  virtual void SetLogActionProperties(bool value) = 0;
  virtual bool GetHideActionFromLog() const = 0;
  virtual void SetHideActionFromLog(bool value) = 0;
  virtual bool GetTimedOut() const = 0;
  virtual String GetErrors() const = 0;
  virtual String GetErrorActionDescription() = 0;
  virtual bool GetHasChildErrors() const = 0;
  virtual void SuspendMonitoring() = 0;
  virtual void ResumeMonitoring() = 0;
  virtual bool GetCanTimeout() const = 0;
  virtual bool CanMoveTo(const IQLActionPtr& newParent) const = 0;
  virtual bool IsUnderAsync() const = 0;
  virtual bool IsActionOrKidsBannedUnderAsync() const = 0;
  virtual void ResetLocalVariables() = 0;
  virtual void ResetLocalVariblesForDesignTime() = 0;
  virtual void GetVariablesList(TStringList& list, bool editableVarsOnly, TVariableScopes updatableScopes,
                                bool includeTypeInfo, TVariableTypes typeFilter) = 0;
  virtual void GetDateTimeVariables(TStringList& list, bool editableVarsOnly) = 0;
  virtual IVariableNameSpacePtr GetVariableNameSpace() const = 0;
  virtual Variant GetVariableValue(const String& variableName) = 0;
  virtual String GetVariableAsString(const String& variableName) = 0;
  virtual String GetVariableDefaultValue(const String& variableName) = 0;
  virtual bool IsVariableDefined(const String& name) const = 0;
  virtual void SetVariable(const String& variableName, const Variant& value) = 0;
  virtual std::unique_ptr<TStringList> GetDefinedVariables() = 0;
  virtual String SafeExpandExpression(const String& value, bool raiseExceptions) = 0;
  virtual String ExpandExpression(const String& value, bool raiseExceptions) = 0;
  virtual String ExpandExpressionDefaults(const String& value, bool raiseExceptions) = 0;
  virtual bool TryExpandExpression(const String& propName, const String& value, String& newValue, bool failIfBlank) = 0;
  virtual void ResetChildrenAtRuntime(bool resetParentAction) = 0;
  virtual TVariableName GetLogToVariable() const = 0;
  virtual void SetLogToVariable(const TVariableName& value) = 0;
  virtual bool GetStopSignalled() const = 0;
  virtual bool IsHiddenFromLog() const = 0;
};

// The invisible root of a target's tree; it gives the tree the target's namespace.
class IRootAction : public virtual IQLAction {
 public:
  virtual void SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace) = 0;
};
using IRootActionPtr = std::shared_ptr<IRootAction>;

// ---- targets -----------------------------------------------------------------------------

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

// ---- debugging information ---------------------------------------------------------------

// The breakpoints of one project and their side file beside the project file.
class IProjectDebuggingInfo {
 public:
  virtual ~IProjectDebuggingInfo() = default;
  virtual void Save() = 0;
  virtual void Load() = 0;
  // The side file is named after the project file; an empty name means none.
  virtual void SetProjectFilename(const String& fileName) = 0;
  virtual bool GetModified() const = 0;
  // Replaces the list's breakpoints with the given list's (the same objects).
  virtual void SetBreakpoints(const IActionBreakPointListPtr& list) = 0;
  // The own list, not a copy.
  virtual IActionBreakPointListPtr GetBreakpoints() const = 0;
  // What the last Load had to leave out of a damaged file, one line per dropped entry.
  virtual std::vector<String> GetLoadProblems() const = 0;
};
using IProjectDebuggingInfoPtr = std::shared_ptr<IProjectDebuggingInfo>;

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

// ---- the application instance ----------------------------------------------------------------

// How LoadProject treats the project's log.
enum TProjectLogMode : uint8_t { DontLoad, Load, UseTemp, UseConfig };
// TExportFormat and TQLLogExportOptions: core/appservices/Types.h.
// Percent done while a log archive opens.
using TDBProgressCallback = std::function<void(int percent)>;

// One application instance: a loaded project with its log archive and message channels. Built
// with the application services; actions reach it through their run-time context and validation.
class IQLApplicationInstance {
 public:
  virtual ~IQLApplicationInstance() = default;
  // False when the file cannot be loaded. With a parent and hookNamespace the instance's
  // namespace hangs under the parent's.
  virtual bool LoadProject(const String& fileName, TProjectLogMode logMode, const IQLApplicationInstancePtr& parent,
                           bool hookNamespace, const TDBProgressCallback& progress) = 0;
  virtual void CloseProject() = 0;
  virtual IQLProjectPtr GetProject() const = 0;
  virtual String GetProjectFileName() const = 0;
  virtual IVariableNameSpacePtr GetVariableNameSpace() const = 0;
  virtual IMessageChannelPtr GetActionMessageChannel() const = 0;
  virtual IMessageChannelPtr GetVariableMessageChannel() const = 0;
  virtual std::shared_ptr<IQLLogReceiver> GetLogReceiver() const = 0;
  virtual bool GetDisableSaveLogtoArchive() const = 0;
  virtual String GetEntryActionListID() const = 0;
  virtual void SetEntryActionListID(const String& value) = 0;
  virtual bool GetIsInteractive() const = 0;
  virtual void SetIsInteractive(bool value) = 0;
  virtual IQLApplicationInstancePtr GetParent() const = 0;
  virtual void SetParentApplication(const IQLApplicationInstancePtr& parent, bool hookNamespace) = 0;
  virtual void ResetNonProxyVariables() = 0;
  virtual void SetModified(bool value) = 0;
  virtual bool ExportCurrentLog(const std::shared_ptr<IStringExpand>& expander, const String& fileName,
                                TExportFormat format, const String& htmlStyle, const String& htmlTheme,
                                TQLLogExportOptions options, const String& otherXMLParams, const String& templateFile,
                                const String& sourceID, bool waitForCompletion) = 0;
  virtual bool ExportTargetLog(const std::shared_ptr<IStringExpand>& expander, const String& targetID,
                               const String& fileName, TExportFormat format, const String& htmlStyle,
                               const String& htmlTheme, TQLLogExportOptions options, const String& otherXMLParams,
                               const String& templateFile, const String& sourceID) = 0;
  virtual bool ExportActionLog(const std::shared_ptr<IStringExpand>& expander, const String& actionID, bool recursive,
                               const String& fileName, TExportFormat format, const String& htmlStyle,
                               const String& htmlTheme, TQLLogExportOptions options, const String& otherXMLParams,
                               const String& templateFile, const String& sourceID) = 0;
};

// A new instance; useLogFile asks for a log archive of each build. Made by the start-up layer
// (core/startup/Application.cpp), reached from below through this declaration.
IQLApplicationInstancePtr NewApplicationInstance(bool useLogFile);

// ---- stepping ----------------------------------------------------------------------------

class ICancellationToken;
class ISteppingTargetState;
using ISteppingTargetStatePtr = std::shared_ptr<ISteppingTargetState>;

// The watcher of a run state (the stepper).
using TOnSteppingStateChanged = std::function<void(const ISteppingTargetStatePtr&)>;

// The read side of a target's run state.
class ISteppingTargetState {
 public:
  virtual ~ISteppingTargetState() = default;
  virtual bool GetIsPaused() const = 0;
  virtual bool GetIsPausing() const = 0;
  virtual bool GetIsRunning() const = 0;
  virtual bool GetIsStepping() const = 0;
  virtual bool GetIsStopped() const = 0;
  virtual bool GetIsStopping() const = 0;
  virtual bool GetIsInteruptedStopping() const = 0;
  virtual bool GetIsInteruptedStopped() const = 0;
  virtual bool GetIsFinished() const = 0;
  virtual TOnSteppingStateChanged GetOnStateChanged() const = 0;
  virtual void SetOnStateChanged(const TOnSteppingStateChanged& value) = 0;
  virtual bool GetIsDebugging() const = 0;
  virtual bool GetBuildStopped() const = 0;
  virtual bool GetBuildStoppedResult() const = 0;
  virtual bool GetRunResult() const = 0;
  virtual String GetErrorActionDesc() const = 0;
  virtual String GetErrorMsgs() const = 0;
  virtual bool CanRun() const = 0;
  virtual bool CanStepOver() const = 0;
  virtual bool CanStepInto() const = 0;
  virtual bool CanPause() const = 0;
  virtual bool CanStop() const = 0;
  virtual bool CanTerminateAction() const = 0;
  virtual bool CanSkipPauseInterval() const = 0;
  virtual ISteppingTargetStatePtr Clone() const = 0;
  virtual void SendStateUpdate() = 0;
  virtual void ResetErrors() = 0;
  virtual TTargetState GetRunState() const = 0;
};

// The write side of a run state.
class ISteppingTargetStateSetter : public virtual ISteppingTargetState {
 public:
  virtual void Reset() = 0;
  virtual void ResetBuildStatus() = 0;
  virtual void SetTo(TTargetState value) = 0;
  virtual void SetRunResult(bool value) = 0;
  virtual void SetBuildStopped(bool value) = 0;
  virtual void SetBuildStoppedResult(bool value) = 0;
  virtual void SetCanTerminate(bool value) = 0;
  virtual void SetErrorActionDesc(const String& value) = 0;
  virtual void SetErrorMsgs(const String& value) = 0;
  virtual bool GetCanTerminate() const = 0;
};
using ISteppingTargetStateSetterPtr = std::shared_ptr<ISteppingTargetStateSetter>;

class ITaskControl;

// A target's parameters could not be set or its out variables not taken back: the build is not
// stopped, its stopped result stays successful, and the error goes on to the caller.
QL_DECLARE_EXCEPTION(ETargetParameterException, Exception);

// The host's answers when an included project is opened, released and ready; each runs on the
// host's main thread while the asking thread waits.
using TOnOpenProject = std::function<IQLApplicationInstancePtr(
    const String& projectFileName, const IQLApplicationInstancePtr& parent, bool useLogFile, bool hookNamespace)>;
using TOnReleaseProject = std::function<bool(const String& projectFileName, const String& parentProjectFileName)>;
using TOnProjectReady = std::function<void(const IQLApplicationInstancePtr& instance)>;

// The command centre of a run: it takes the host's stepping commands and applies them to the
// innermost target being run; targets push themselves while they process commands. A stand-in
// need give only the first two operations: the others answer as a stepper without targets, host
// events or task would, and those that cannot raise ENotImplemented.
class IStepper {
 public:
  virtual ~IStepper() = default;
  // Signalled when the run is to stop at once.
  virtual std::shared_ptr<ICancellationToken> GetCancellationToken() const = 0;
  virtual TSteppingMode GetStepMode() const = 0;

  // Raises for none.
  virtual void PushTarget(const std::shared_ptr<IStepperTarget>& /*target*/) { throw ENotImplemented(u"PushTarget"); }
  // Hands a finished called target's outcome to the target on top of the stack, if any.
  virtual void UpdateStackTarget(bool /*runResult*/, bool /*paused*/, bool /*buildStopped*/,
                                 bool /*buildStoppedResult*/, bool /*interrupted*/, const String& /*errorMsgs*/,
                                 const String& /*errorActionDesc*/) {}
  // Runs the target to its end on the calling thread, then hands its outcome to its caller.
  virtual void ProcessCommands(const std::shared_ptr<IStepperTarget>& /*target*/, TSteppingMode /*initialMode*/,
                               const IQLActionPtr& /*firstAction*/) {
    throw ENotImplemented(u"ProcessCommands");
  }
  // None when the stack is empty.
  virtual std::shared_ptr<IStepperTarget> PopTarget() { return nullptr; }
  virtual std::shared_ptr<IStepperTarget> PeekTarget() const { return nullptr; }
  virtual int TargetCount() const { return 0; }
  // The bottom target (the project task), current while the stack is empty; raises for none.
  virtual void Init(const std::shared_ptr<IStepperTarget>& /*baseTarget*/) { throw ENotImplemented(u"Init"); }
  // The base target's state changed outside a run.
  virtual void TargetUpdated() {}
  // Empties the stack and forgets the base target.
  virtual void Reset() {}
  // Opens an included project through the host; false, and no instance, when the host has no
  // answer.
  virtual bool OpenProject(IQLApplicationInstancePtr& instance, const String& /*projectFileName*/,
                           const IQLApplicationInstancePtr& /*parent*/, bool /*useLogFile*/, bool /*hookNamespace*/) {
    instance = nullptr;
    return false;
  }
  virtual bool ReleaseProject(const IQLApplicationInstancePtr& /*instance*/,
                              const IQLApplicationInstancePtr& /*parent*/) {
    return false;
  }
  virtual void ProjectReady(const IQLApplicationInstancePtr& /*instance*/) {}
  virtual TOnOpenProject GetOnOpenProject() const { return nullptr; }
  virtual void SetOnOpenProject(const TOnOpenProject& /*value*/) { throw ENotImplemented(u"SetOnOpenProject"); }
  virtual TOnReleaseProject GetOnReleaseProject() const { return nullptr; }
  virtual void SetOnReleaseProject(const TOnReleaseProject& /*value*/) {
    throw ENotImplemented(u"SetOnReleaseProject");
  }
  virtual TOnProjectReady GetOnProjectReady() const { return nullptr; }
  virtual void SetOnProjectReady(const TOnProjectReady& /*value*/) { throw ENotImplemented(u"SetOnProjectReady"); }
  // Runs the method on the host's main thread and waits for it.
  virtual void InternalSync(const std::function<void()>& /*method*/) { throw ENotImplemented(u"InternalSync"); }
  // A task around the stepper, not yet running, with its keep-alive timer.
  virtual std::shared_ptr<ITaskControl> CreateOmniTask(const String& /*name*/) {
    throw ENotImplemented(u"CreateOmniTask");
  }
};
using IStepperPtr = std::shared_ptr<IStepper>;

// Anything the stepper drives through a run: a target runner, a dependency runner, the project task.
class IStepperTarget {
 public:
  virtual ~IStepperTarget() = default;
  virtual ITargetParamValueListPtr GetParamValues() const = 0;
  virtual void SetParamValues(const ITargetParamValueListPtr& value) = 0;
  virtual ISteppingTargetStatePtr GetStepState() const = 0;
  virtual bool GetRunResult() const = 0;
  virtual ITargetPtr GetTarget() const = 0;
  virtual IVariableNameSpacePtr GetVariableNamespace() const = 0;
  virtual void SetVariableNamespace(const IVariableNameSpacePtr& value) = 0;
  virtual void SendRunCommand() = 0;
  virtual void SendStepOverCommand() = 0;
  virtual void SendStepIntoCommand() = 0;
  virtual void HandleInteruptWithStop(const IStepperPtr& stepper) = 0;
  virtual void InteruptWithPause() = 0;
  virtual void InteruptWithStop() = 0;
  virtual void InteruptWithTerminateAction() = 0;
  virtual void InteruptWithSkipPauseInterval() = 0;
  virtual TSteppingCommand WaitForCommand() = 0;
  virtual bool TrySetNextActionToFirstAction() = 0;
  virtual void ProcessCommands(const IStepperPtr& stepper, TSteppingMode initialMode,
                               const IQLActionPtr& firstAction) = 0;
  // Hands a finished called target's outcome to its caller.
  virtual void UpdateRunState(bool runResult, bool paused, bool buildStopped, bool buildStoppedResult, bool interrupted,
                              const String& errorMsgs, const String& errorActionDesc) = 0;
};
using IStepperTargetPtr = std::shared_ptr<IStepperTarget>;

}  // namespace ql
