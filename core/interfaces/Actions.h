// The part of the action interface that the project, its targets and the engine hold actions
// through, with the enumerations of an action's status and kind and of message groups.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "core/interfaces/Forward.h"
#include "core/serialization/Common.h"
#include "core/interfaces/Variables.h"
#include "core/interfaces/ActionInternal.h"

namespace ql {

// Declares the abstract interface through which other code holds, configures, runs and walks the
// nodes of an action tree, together with the enumerations its calls use. It holds no logic or
// state: the operations of IQLAction and IRootAction are pure, and actions are passed around as
// shared pointers. An action hands out its parent, siblings, children and scripts, and takes its
// run context in StartAction. Several operations return their lists through a TStringList that the
// caller passes by reference. The context, script and breakpoint types are only named here, so
// code that calls into them needs their definitions.
class TStringList;

// Stored and sent by ordinal: the members keep their numbers.
enum TQLActionStatus : uint8_t {
  bsReady,
  bsBreak,
  // Holds the number 2, so that bsRunning stays 3. Deleting the line would shift every later
  // member down by one and change the meaning of stored statuses.
  bsDoNotUseRemoved_CheckCondition,
  bsRunning,
  bsSkipped,
  bsCompleted,
  bsError,
  bsErrorIgnored,
  // Holds the number 8, which keeps bsCompletedSkipped at 9.
  bsDoNotUseRemoved_SwitchingList,
  bsCompletedSkipped
};
// Repeats the members in the order of the enumeration. A member added to the enumeration belongs
// in this list too, and at the end of both, so that the numbers already in use stay put.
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
  // No member has an explicit number, so its place is its value: atStandardAction is 0 and
  // atIncludeProjectAction is 18. Inserting a kind in the middle renumbers all that follow, and
  // code built with the old numbers would then switch on the wrong kind.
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

// The declarations from here to TPropInfo are enough for pointers and std::shared_ptr in
// signatures. A caller that uses the object behind such a pointer must include its full
// definition.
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
  // The operations are pure, so adding one here makes each concrete action class fail to compile
  // as an object until it implements it. On the usual C++ platforms the order of virtual functions
  // also fixes their slots in the call table, so after an insertion or a reordering all modules
  // that implement or call this interface must be rebuilt together.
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
  // A mutable reference, not a copy: changes a caller makes go straight into the referenced
  // vector, and the reference must not outlive it. The method is not const, so it cannot be called
  // on a const action.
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
  // An implementing class must repeat this name letter for letter; under any other spelling it
  // declares a new function and stays abstract.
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
  // A raw pointer carries no share in the ownership, so the caller must keep an IQLActionPtr for
  // as long as it uses the object.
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
  // Returns nothing, so it cannot be used to ask whether a stop is pending; GetStopSignalled
  // answers that.
  virtual void StopSignalled() = 0;
  virtual void RemoveChildren() = 0;
  virtual void StartAction(const IQLActionContextPtr& context) = 0;
  virtual void EndAction(bool actionResult) = 0;
  virtual void LoadDynamicProperties() = 0;
  virtual bool DoExecute() = 0;
  virtual bool SaveDynamicProperties() = 0;
  virtual String GetParentActionID() const = 0;
  virtual void InternalSetParent(const IQLActionPtr& parent) = 0;
  // The result refers to a string held elsewhere; copy it if it must outlast the action or a
  // change of the name. GetOriginalActionID follows the same rule.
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
  // Two overloads share this name. A class that overrides just one of them hides the other from
  // calls made through that class, unless it adds a using declaration; calls through IQLAction see
  // both.
  virtual IQLActionPtr GetNextAction(const IQLActionContextPtr& context, const IQLActionPtr& action) = 0;
  virtual IQLActionPtr GetNextAction(const IQLActionPtr& action) = 0;
  virtual int GetChildActionIndexOf(const IQLActionPtr& action) const = 0;
  virtual IQLActionPtr GetFirstExcutableChildAction() const = 0;
  virtual uint32_t GetMaxRetryAttempts() const = 0;
  // Signed, while GetMaxRetryAttempts is unsigned. In a direct comparison the count is converted
  // to unsigned first, so a count of -1 would compare as 4294967295; convert on purpose where
  // negative values can occur.
  virtual int GetRetryCount() const = 0;
  virtual void SetMaxRetryAttempts(uint32_t value) = 0;
  virtual void SetRetryCount(int value) = 0;
  virtual bool GetExpandActionLogTitle() const = 0;
  virtual void SetExpandActionLogTitle(bool value) = 0;
  // Has the same signature as in IQLActionInternal, as do GetVariableValue and
  // TryExpandExpression. In a class that derives from both interfaces one override serves both, so
  // a change to such a signature here must be made there too.
  virtual void SendMessage(const String& value, TStatusTag statusTag) = 0;
  virtual void SendProgress(const String& statusText, int progress) = 0;
  virtual void SendMetricInt(const String& metricCategory, const String& metric, int intValue, bool singleton) = 0;
  virtual void SendMetricString(const String& metricCategory, const String& metric, const String& value,
                                bool singleton) = 0;
  virtual void SetLogTitle(const String& value) = 0;
  virtual void SetDefaultScriptLang(const String& value) = 0;
  virtual void StartMessageGroup(const String& groupName, TMessageGroupType groupType, TStatusTag statusTag) = 0;
  // Ends a group with a severity supplied by the caller; the overload below takes none. A class
  // that overrides only one of the two hides the other, as with GetNextAction.
  virtual void EndMessageGroup(TStatusTag statusTag) = 0;
  virtual void EndMessageGroup() = 0;
  virtual bool ActionHasScript() const = 0;
  virtual bool ActionHasCondition() const = 0;
  virtual bool ActionHasVariables() const = 0;
  virtual bool GetCanTerminate() const = 0;
  virtual void SetCanTerminate(bool value) = 0;
  // Returned by value, so the caller holds its own copy. A std::function may be empty, and calling
  // an empty one throws std::bad_function_call; test it before the call.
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
  // The caller owns the list. TStringList is only declared in this header, and std::unique_ptr
  // needs the full type to delete it, so code that receives the result must include the
  // definition.
  virtual std::unique_ptr<TStringList> GetDefinedVariables() = 0;
  virtual String SafeExpandExpression(const String& value, bool raiseExceptions) = 0;
  virtual String ExpandExpression(const String& value, bool raiseExceptions) = 0;
  virtual String ExpandExpressionDefaults(const String& value, bool raiseExceptions) = 0;
  // The three expansions above return the text itself; this one returns success and passes the
  // text through newValue, so the result must be tested before newValue is used.
  virtual bool TryExpandExpression(const String& propName, const String& value, String& newValue, bool failIfBlank) = 0;
  virtual void ResetChildrenAtRuntime(bool resetParentAction) = 0;
  // TVariableName is an alias of String, so the compiler accepts any text and does not check that
  // it names a variable.
  virtual TVariableName GetLogToVariable() const = 0;
  virtual void SetLogToVariable(const TVariableName& value) = 0;
  virtual bool GetStopSignalled() const = 0;
  virtual bool IsHiddenFromLog() const = 0;
};

// The invisible root of a target's tree; it gives the tree the target's namespace.
class IRootAction : public virtual IQLAction {
 public:
  // IQLAction offers only the getter, so a namespace can be given to a tree only through this
  // interface. Because the base is virtual, an IQLActionPtr cannot be cast down with
  // std::static_pointer_cast; std::dynamic_pointer_cast is needed, and it gives null for an action
  // that is not a root.
  virtual void SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace) = 0;
};
using IRootActionPtr = std::shared_ptr<IRootAction>;

}  // namespace ql
