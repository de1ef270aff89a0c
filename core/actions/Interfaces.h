// The interfaces that go with actions: the run-time context, event scripts and their engines,
// breakpoints, output monitors, and the markers by which the engine recognises kinds of action.
// The action interface itself is in core/interfaces/Interfaces.h, where the project and the variables see it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/interfaces/Interfaces.h"
#include "platform/com/Variant.h"

namespace ql {

class IStepper;
class ITargetDependencyChain;
class ITargetsRunning;
class IProcess;

// ---- the run-time context -----------------------------------------------------------------

// What an action receives in StartAction and keeps until EndAction; the target runner implements
// it. Operations that take an action do nothing for none.
class IQLActionContext {
 public:
  virtual ~IQLActionContext() = default;
  virtual void SendProgress(const IQLActionPtr& action, const String& text, int progress) = 0;
  virtual void SendMessage(const IQLActionPtr& action, const String& text, TStatusTag status) = 0;
  // False when SendMessage would drop every record of this status, whatever its text, so that a
  // sender with nothing else to do with the text may leave it unmade. True when in doubt.
  virtual bool StatusMessageWanted(TStatusTag /*status*/) { return true; }
  virtual void SendMetricInt(const IQLActionPtr& action, const String& category, const String& metric, int value,
                             bool singleton) = 0;
  virtual void SendMetricString(const IQLActionPtr& action, const String& category, const String& metric,
                                const String& value, bool singleton) = 0;
  virtual void SendActionGroupEndMessage(const IQLActionPtr& action, bool result) = 0;
  virtual void SendActionPausingMessage(const IQLActionPtr& action) = 0;
  virtual void SendActionContinuingMessage() = 0;
  virtual void SendSetLogTitleMessage(const String& title) = 0;
  virtual void SendSetActionLogTitleMessage(const IQLActionPtr& action, const String& title) = 0;
  virtual void SendExportLogMessage() = 0;
  virtual void SendStartMessageGroup(const IQLActionPtr& action, const String& groupName, TMessageGroupType groupType,
                                     TStatusTag status) = 0;
  virtual void SendEndMessageGroup(const IQLActionPtr& action, TStatusTag status) = 0;
  virtual IQLProjectPtr GetProject() const = 0;
  virtual IQLApplicationInstancePtr GetApplicationInstance() const = 0;
  virtual std::shared_ptr<ITargetDependencyChain> GetDependencyChain() const = 0;
  virtual std::shared_ptr<IStepper> GetStepper() const = 0;
  virtual std::shared_ptr<ITargetsRunning> GetRunningList() const = 0;
  virtual bool GetEnableBreakPoints() const = 0;
  virtual bool ExecuteScript(const IQLActionPtr& action, const String& scriptName, Variant& result) = 0;
  virtual void Synchronize(const std::function<void()>& method) = 0;
  virtual String GetCurrentActionListID() const = 0;
  virtual bool GetIsAsync() const = 0;
  virtual void LockObject(const String& name) = 0;
  virtual void UnLockObject(const String& name) = 0;
  virtual ITargetPtr GetCurrentActionList() const = 0;
  virtual bool GetBuildStoppedResult() const = 0;
  virtual bool GetBuildStopped() const = 0;
  virtual bool GetExceptionOccurred() const = 0;
  virtual int GetCallDepth() const = 0;
  virtual void SetCallDepth(int value) = 0;
};

// ---- event scripts --------------------------------------------------------------------------

class IQLActionScriptParameter {
 public:
  virtual ~IQLActionScriptParameter() = default;
  virtual void SetName(const String& value) = 0;
  virtual String GetName() const = 0;
  virtual void SetParamType(TScriptParamType value) = 0;
  virtual TScriptParamType GetParamType() const = 0;
  virtual Variant GetValue() const = 0;
  virtual void SetValue(const Variant& value) = 0;
  // The run-time type of the value ("Boolean" and the like).
  virtual String GetParamTypeInfo() const = 0;
  virtual void SetParamTypeInfo(const String& value) = 0;
  virtual String GetParamTypeName() const = 0;
  virtual void SetParamTypeName(const String& value) = 0;
};
using IQLActionScriptParameterPtr = std::shared_ptr<IQLActionScriptParameter>;

class IQLActionScriptParams {
 public:
  virtual ~IQLActionScriptParams() = default;
  virtual int GetCount() const = 0;
  // None out of range.
  virtual IQLActionScriptParameterPtr GetItem(int index) const = 0;
  // Ignoring case; none when absent.
  virtual IQLActionScriptParameterPtr GetItemByName(const String& name) const = 0;
  virtual TScriptType GetScriptType() const = 0;
  virtual void SetScriptType(TScriptType value) = 0;
  virtual IQLActionScriptParameterPtr Add() = 0;
  virtual IQLActionScriptParameterPtr Add(const String& name, TScriptParamType paramType) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;
};
using IQLActionScriptParamsPtr = std::shared_ptr<IQLActionScriptParams>;

// One event script of an action (stored as "action.script").
class IQLActionScript : public virtual ISerializable {
 public:
  virtual String GetName() const = 0;
  virtual void SetName(const String& value) = 0;
  virtual String GetScript() const = 0;
  // Drops one trailing CR LF.
  virtual void SetScript(const String& value) = 0;
  virtual String GetScriptLanguage() const = 0;
  virtual void SetScriptLanguage(const String& value) = 0;
  virtual void AddBreakPoint(int line) = 0;
  virtual void RemoveBreakPoint(int line) = 0;
  virtual int GetBreakPointCount() const = 0;
  virtual int GetBreakPoint(int index) const = 0;
  virtual IQLActionScriptParamsPtr Params() const = 0;
  // The breakpoint lines as comma-separated numbers.
  virtual String GetBreakPointsStore() const = 0;
  virtual void SetBreakPointsStore(const String& value) = 0;
  virtual void ClearBreakPoints() = 0;
  // Where the script's first line stands in the project file, at the column its lines are
  // indented to; none for a script not read from one.
  virtual TSourcePlace GetScriptPlace() const { return {}; }
};

// An engine of one script language, taken from the provider for one action at a time.
class IQLActionScriptEngine {
 public:
  virtual ~IQLActionScriptEngine() = default;
  virtual void SetAction(const IQLActionPtr& action) = 0;
  virtual IQLActionPtr GetAction() const = 0;
  virtual void SetDisableDebugger(bool value) = 0;
  // The action's script of that name as a Boolean expression; raises with the script error.
  virtual bool Evaluate(const String& scriptName) = 0;
  virtual bool EvaluateScript(const String& scriptName, const String& scriptText, const String& language) = 0;
  // Runs the action's script of that name after the global script text.
  virtual bool ExecuteScript(const String& scriptName, Variant& result, const String& globalScript,
                             String& errorText) = 0;
  virtual bool IsRunning() const = 0;
  virtual void InterruptScript() = 0;
};
using IQLActionScriptEnginePtr = std::shared_ptr<IQLActionScriptEngine>;

// The process-wide pool of script engines.
class IQLScriptEngineProvider {
 public:
  virtual ~IQLScriptEngineProvider() = default;
  // None when no engine class is registered for the language.
  virtual IQLActionScriptEnginePtr GetScriptEngine(const String& language, bool forceNew) = 0;
  virtual void ReleaseScriptEngine(const IQLActionScriptEnginePtr& engine, bool returnToPool) = 0;
  virtual IQLActionScriptEnginePtr GetEngineForAction(const IQLActionPtr& action) = 0;
};
using IQLScriptEngineProviderPtr = std::shared_ptr<IQLScriptEngineProvider>;

// ---- breakpoints and output monitors --------------------------------------------------------

class IActionBreakPoint {
 public:
  virtual ~IActionBreakPoint() = default;
  virtual String GetActionID() const = 0;
  virtual void SetActionID(const String& value) = 0;
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual String GetCondition() const = 0;
  virtual void SetCondition(const String& value) = 0;
  virtual String GetConditionLang() const = 0;
  virtual void SetConditionLang(const String& value) = 0;
  virtual int GetPassCount() const = 0;
  virtual void SetPassCount(int value) = 0;
  virtual void Reset() = 0;
  virtual IActionBreakPointPtr Clone() const = 0;
  virtual bool Evaluate(const IQLActionPtr& action) = 0;
  // Why the condition cannot be evaluated (empty when it can); such a breakpoint never fires.
  virtual String GetConditionError() const = 0;
};

// The breakpoints of a project, in order; one breakpoint may appear more than once.
class IActionBreakPointList {
 public:
  virtual ~IActionBreakPointList() = default;
  virtual int GetCount() const = 0;
  virtual IActionBreakPointPtr AddNewBreakPoint() = 0;
  virtual void Add(const IActionBreakPointPtr& breakPoint) = 0;
  // The same objects, not copies.
  virtual void AddList(const IActionBreakPointListPtr& list) = 0;
  virtual void Insert(const IActionBreakPointPtr& breakPoint, int index) = 0;
  virtual void Remove(const IActionBreakPointPtr& breakPoint) = 0;
  // The first whose action id equals the action's object id exactly; none when there is none.
  virtual IActionBreakPointPtr GetByAction(const IQLActionPtr& action) const = 0;
  // None out of range.
  virtual IActionBreakPointPtr GetByIndex(int index) const = 0;
  virtual int IndexOf(const IActionBreakPointPtr& breakPoint) const = 0;
  virtual void Clear() = 0;
};

// The expansion function an output monitor expands its match text with.
using TActionExpandFunc = std::function<String(const String& value, bool raiseExceptions)>;

// How an output monitor reads its match text, and what a match does.
enum TMonitorMatchMode : uint8_t { mmString, mmWildcard, mmRegex };
QL_ENUM_INFO(TMonitorMatchMode, mmString, mmWildcard, mmRegex)
enum TMonitorBehaviour : uint8_t {
  mbFailIfFound,
  mbFailIfNotFound,
  mbSucceedIfFound,
  mbSucceedIfNotFound,
  mbSuppress,
  mbSuppressNonMatching,
  mbTerminateIfFound,
  mbFirstMatchToVariable,
  mbLastMatchToVariable,
  mbAllMatchesToVariable,
  mbMatchCountToVariable
};
QL_ENUM_INFO(TMonitorBehaviour, mbFailIfFound, mbFailIfNotFound, mbSucceedIfFound, mbSucceedIfNotFound, mbSuppress,
             mbSuppressNonMatching, mbTerminateIfFound, mbFirstMatchToVariable, mbLastMatchToVariable,
             mbAllMatchesToVariable, mbMatchCountToVariable)

class IQLActionOutputMonitor : public virtual ISerializable {
 public:
  // The attempt's result after this monitor's judgement.
  virtual bool GetResult(bool actionResult, const IQLActionPtr& action) = 0;
  // May rewrite text and severity; sets suppress to keep the message out of the log.
  virtual void MonitorOutput(const IQLActionPtr& action, const TActionExpandFunc& expand, String& text,
                             TStatusTag& statusTag, bool& suppress) = 0;
  virtual void Reset() = 0;
  virtual TMonitorBehaviour GetBehaviour() const = 0;
  virtual TMonitorMatchMode GetMatchMode() const = 0;
  virtual void SetBehaviour(TMonitorBehaviour value) = 0;
  virtual void SetMatchMode(TMonitorMatchMode value) = 0;
  virtual String GetMatchString() const = 0;
  virtual void SetMatchString(const String& value) = 0;
  virtual bool GetCaseSensitive() const = 0;
  virtual void SetCaseSensitive(bool value) = 0;
  virtual TVariableName GetVariableName() const = 0;
  virtual void SetVariableName(const TVariableName& value) = 0;
  virtual bool GetWholeWords() const = 0;
  virtual void SetWholeWords(bool value) = 0;
};

// ---- what actions offer besides the action interface -------------------------------------

class IQLVariableResolve {
 public:
  virtual ~IQLVariableResolve() = default;
  virtual bool ResolveVariable(const String& name, String& value) = 0;
};

// Actions that reset state of their own when a run starts over (loops).
class IQLActionNeedsRuntimeReset {
 public:
  virtual ~IQLActionNeedsRuntimeReset() = default;
  virtual void Reset() = 0;
};

class IQLIteratorAction {
 public:
  virtual ~IQLIteratorAction() = default;
  virtual void ExitLoop() = 0;
  virtual bool IsLoopAction() const = 0;
};

class IQLExitLoopAction {
 public:
  virtual ~IQLExitLoopAction() = default;
  virtual IQLActionPtr GetLoopAction() const = 0;
};

class IQLTryAction {
 public:
  virtual ~IQLTryAction() = default;
  virtual bool GetException() const = 0;
  virtual void SetException(bool value) = 0;
};

class IQLCatchAction {
 public:
  virtual ~IQLCatchAction() = default;
  virtual void SetException(bool value) = 0;
  virtual bool GetException() const = 0;
  // The description of the action that failed inside the try block, and its error messages.
  virtual void SetErrors(const String& errorActionDesc, const String& errorMsg) = 0;
};

class IQLFinallyAction {
 public:
  virtual ~IQLFinallyAction() = default;
};

class IQLEndAction {
 public:
  virtual ~IQLEndAction() = default;
  virtual void SetRunResult(bool value) = 0;
  virtual bool GetRunResult() const = 0;
  virtual void SetException(bool value) = 0;
  virtual bool GetException() const = 0;
  virtual void SetStopBuild(bool value) = 0;
  virtual bool GetStopBuild() const = 0;
  virtual void StoreErrors(const String& errorActionDesc, const String& errorMsg) = 0;
};

class IQLSwitchAction {
 public:
  virtual ~IQLSwitchAction() = default;
  // Compares the value with the expanded switch value; a match marks a case as found.
  virtual bool TestValue(const String& value, bool useRegex) = 0;
  virtual bool CaseFound() const = 0;
};

class IDecisionAction {
 public:
  virtual ~IDecisionAction() = default;
  virtual bool TestResult() const = 0;
};

class IQLAsyncGroupAction {
 public:
  virtual ~IQLAsyncGroupAction() = default;
  virtual bool GetBuildStopped() const = 0;
};

class IQLIncludeProjectAction {
 public:
  virtual ~IQLIncludeProjectAction() = default;
  virtual String GetProjectFileName() const = 0;
};

class IQLRunActionListAction {
 public:
  virtual ~IQLRunActionListAction() = default;
  virtual void SetErrorsInfo(int errorCount, const String& errors) = 0;
  virtual String GetActionListID() const = 0;
};

// The designer's search through actions: test one text; report one hit (property path, text).
using TSearchTestStringFunc = std::function<bool(const String& text)>;
using TSearchRegisterResultProc = std::function<void(const String& propertyName, const String& text)>;

// What an action keeps outside its published properties, for the designer's search and replace.
class IActionSearchInternals {
 public:
  virtual ~IActionSearchInternals() = default;
  virtual void DoInternalSearch(const TSearchTestStringFunc& test, const TSearchRegisterResultProc& report) = 0;
  virtual void DoInternalReplace(const String& propName, const String& oldText, const String& newText,
                                 bool ignoreCase) = 0;
};

class IQLWaitAction {
 public:
  virtual ~IQLWaitAction() = default;
  virtual bool GetEnableTimeout() const = 0;
  virtual bool GetFailTimeout() const = 0;
  virtual int GetPollFreq() const = 0;
  virtual int GetTimeout() const = 0;
  virtual void SetEnableTimeout(bool value) = 0;
  virtual void SetFailTimeout(bool value) = 0;
  virtual void SetPollFreq(int value) = 0;
  virtual void SetTimeout(int value) = 0;
};

class IQLTimeoutAction {
 public:
  virtual ~IQLTimeoutAction() = default;
  virtual bool GetEnableTimeout() const = 0;
  virtual void SetEnableTimeout(bool value) = 0;
  virtual int GetTimeoutLength() const = 0;
  virtual void SetTimeoutLength(int value) = 0;
  virtual bool GetCanTimeout() const = 0;
};

// How often each target is running in one call chain.
class ITargetsRunning {
 public:
  virtual ~ITargetsRunning() = default;
  // True when the target was already running.
  virtual bool IncrementCallCount(const String& targetName) = 0;
  virtual void DecrementCallCount(const String& targetName) = 0;
};

class IQLCustomUserAction {
 public:
  virtual ~IQLCustomUserAction() = default;
  virtual void ReloadFromActionDef() = 0;
};

class IQLCustomActionEvents {
 public:
  virtual ~IQLCustomActionEvents() = default;
  virtual IQLActionScriptPtr GetScript(int index) const = 0;
  virtual IQLActionScriptPtr GetScriptByName(const String& name) const = 0;
  virtual int GetScriptCount() const = 0;
  virtual int GetBaseEventCount() const = 0;
};

// IHasPropertyStore: core/variables/propertysets/Interfaces.h.

class IQLDotNetBackedAction {
 public:
  virtual ~IQLDotNetBackedAction() = default;
  virtual String GetAssemblyName() const = 0;
  virtual String GetClassName() const = 0;
  virtual bool GetIsLoaded() const = 0;
};

class IQLActionValidation {
 public:
  virtual ~IQLActionValidation() = default;
  virtual void AddValidationErrorMessage(const String& propertyName, const String& message) = 0;
  virtual void AddOptionsValidationError(const String& message) = 0;
};

class IActionRenameVariableReferences {
 public:
  virtual ~IActionRenameVariableReferences() = default;
  virtual void RenameVariableReference(const String& oldName, const String& newName) = 0;
};

// Declared only; nothing in the system implements it.
class IQLCustomUnusedVariableSearch {
 public:
  virtual ~IQLCustomUnusedVariableSearch() = default;
  virtual bool IsVariableUsed(const String& variableName) = 0;
};

}  // namespace ql
