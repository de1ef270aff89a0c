// The base class of every action type: identity, its place in the tree, the common properties
// with their designer texts, the event scripts, messages and expansion, the run status and the
// values it persists in the project information file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/actions/Interfaces.h"
#include "core/actions/Types.h"
#include "core/appservices/options/Interfaces.h"
#include "core/variables/RecursiveLock.h"
#include "platform/rtl/Classes.h"

namespace ql {

class IQLActionValidationError;

// An automatically resetting event: a wait returns true when the event was set, consuming it.
// Thread-safety: every operation may be called from any thread.
class TActionEvent {
 public:
  void Set();
  void Reset();
  // Waits at most the given milliseconds; true when the event was set.
  bool WaitFor(uint32_t milliseconds);

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FSet = false;
};
using TActionEventPtr = std::shared_ptr<TActionEvent>;

// A walk that re-links the variable namespaces under an action (a parent change, a root given its
// namespace). The tree stands still while it runs, so what an action's namespace resolves to
// stands too: an owner of a namespace checks its own link once per walk, not once for every
// descendant that asks through it. Per thread; walks opened inside one belong to it.
class TNamespaceWalk {
 public:
  TNamespaceWalk();
  ~TNamespaceWalk();
  TNamespaceWalk(const TNamespaceWalk&) = delete;
  TNamespaceWalk& operator=(const TNamespaceWalk&) = delete;
  // The walk under way on this thread, unique in the process; 0 outside any.
  static uint64_t Current();
  // Changes whenever a walk begins or ends in the process, on any thread.
  static uint64_t Last();
};

// Thread-safety: an action belongs to the thread that runs it (or to the designer's thread). Stop,
// terminate and skip-pause requests come from another thread while it runs: the marks are atomic,
// the terminate and pause events are created, set and released under one lock, and messages are
// sent under a lock of their own, so that a request's message cannot interleave with the run's.
class TQLAction : public TSerializableObject,
                  public IQLActionInternal,
                  public IStringExpand,
                  public IQLVariableResolve,
                  public virtual IQLAction {
  QL_CLASS(TQLAction)

 public:
  // Class-level information of the type; every action type has its own (QL_ACTION_CLASS).
  static const TQLActionTypeInfo& StaticActionTypeInfo();
  virtual const TQLActionTypeInfo& ActionTypeInfo() const { return StaticActionTypeInfo(); }

  TQLAction();
  ~TQLAction() override;

  // This action as the interface, sharing ownership (empty before it is owned by a shared_ptr).
  IQLActionPtr AsAction() const;
  // The action as this class, or nullptr when its object is not one (without a cross-cast).
  static TQLAction* AsOwnAction(IQLAction& action);

  // ---- serializable base ------------------------------------------------------------------
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;
  void ResetID() override;
  void ResetAllIDs() override;
  void RestoreID() override;

  // Stored rules and computed values of the published properties.
  bool IsDescriptionStored() const;
  bool IsActionLogTitleStored() const;
  String GetActionDescriptionText() const { return GetFormattedDescription(); }
  void SetActionDescriptionText(const String&) {}
  uint32_t GetRetryCountValue() const { return FRetryCount; }

  // ---- identity ---------------------------------------------------------------------------
  String GetActionTypeID() const override { return FRare ? FRare->ActionTypeID : String(); }
  void SetActionTypeID(const String& value) override {
    if (FRare || !value.empty()) Rare().ActionTypeID = value;
  }
  TQLActionType GetActionType() const override { return atStandardAction; }
  String GetDescription() const override;
  void SetDescription(const String& value) override;
  String GetInstanceID() const override;
  String GetParentInstanceID() const override;
  TObject* GetObjectImplmentation() override { return this; }
  const String& InternalGetActionName() const override { return ActionTypeInfo().ActionName; }
  // The id itself until the two differ: most actions never change theirs.
  const String& GetOriginalActionID() const override { return FOriginalActionID ? *FOriginalActionID : FId; }
  void SetOriginalActionID(const String& value);
  void SetObjectID(const String& id) override;
  String GetActionComment() const override { return FRare ? FRare->ActionComment : String(); }
  void SetActionComment(const String& value) override {
    if (FRare || !value.empty()) Rare().ActionComment = value;
  }
  // The automatic description: the type's display name.
  virtual String GetFormattedDescription() const { return ActionTypeInfo().ActionName; }
  String GetActionName() const { return ActionTypeInfo().ActionName; }
  String GetActionKeywords() const { return ActionTypeInfo().ActionKeywords; }
  bool IsComment() const { return ActionTypeInfo().IsComment; }
  String GetCopyRight() const { return ActionCopyRight(); }
  virtual String GetActionPackage() const;

  // ---- state ------------------------------------------------------------------------------
  bool GetEnabled() const override { return FEnabled; }
  void SetEnabled(bool value) override { FEnabled = value; }
  bool GetFiltered() const override { return FFiltered; }
  void SetFiltered(bool value) override { FFiltered = value; }
  bool GetLocked() const override { return FLocked; }
  void SetLocked(bool value) override { FLocked = value; }
  TQLActionStatus GetActionStatus() const override { return FActionStatus; }
  void SetActionStatus(TQLActionStatus value) override;
  String GetStatusText() const override;
  void ResetBuildStatus() override;
  bool GetIsRunning() const { return FActionStatus == bsRunning; }

  // ---- run --------------------------------------------------------------------------------
  IQLActionContextPtr GetActionContext() const override { return FRun ? FRun->Context : nullptr; }
  bool GetIgnoreFailure() const override { return FIgnoreFailure && GetCanIgnoreFailure(); }
  void SetIgnoreFailure(bool value) override { FIgnoreFailure = value; }
  bool GetCanHaveScripts() const override { return true; }
  bool GetCanIgnoreFailure() const override { return GetActionType() != atRunActionListAction; }
  bool GetIsErrorFatal() const override { return false; }
  bool GetIsPausingAfterRun() const override { return FPausing; }
  bool CanSkipPause() const override;
  void SkipPause() override;
  uint32_t GetPauseInterval() const override { return FPauseInterval; }
  // Capped at 18000000 ms.
  void SetPauseInterval(uint32_t value) override;
  uint32_t GetRetryPauseInterval() const override { return FRetryPauseInterval; }
  void SetRtryPauseInterval(uint32_t value) override { FRetryPauseInterval = value; }
  uint32_t GetMaxRetryAttempts() const override { return FMaxRetryAttempts; }
  void SetMaxRetryAttempts(uint32_t value) override { FMaxRetryAttempts = value; }
  int GetRetryCount() const override { return static_cast<int>(FRetryCount); }
  void SetRetryCount(int value) override { FRetryCount = static_cast<uint32_t>(value); }
  int GetRunCount() const override { return FRunCount; }
  void SetRunCount(int value) override;
  bool GetIsRunable() const override { return FEnabled && !FFiltered && !IsComment(); }
  void StopSignalled() override;
  bool GetStopSignalled() const override { return FStopped; }
  bool IsStopSignalled() override { return FStopped; }
  void StartAction(const IQLActionContextPtr& context) override;
  void EndAction(bool actionResult) override;
  bool DoExecute() override;
  // One attempt: the hooks around Execute, then the output monitors' verdicts.
  bool InternalExecute();
  // Runs the method on the host's main thread through the context; at once in a console
  // process; not at all without a context.
  void Synchronize(const std::function<void()>& method);
  void Sleep(uint32_t milliseconds);
  // Set while a run may be terminated; action types that wait watch it (none outside a run).
  TActionEventPtr GetTerminateEvent() const;
  bool GetTerminated() const { return FTerminated; }
  void Inject(const IQLActionPtr& value) override {
    if (FRare || value) Rare().Injected = value;
  }
  bool GetCanTerminate() const override;
  void SetCanTerminate(bool value) override;
  TCanTerminateChangedCallback GetCanTerminateChanged() const override {
    return FCanTerminateChanged ? *FCanTerminateChanged : TCanTerminateChangedCallback();
  }
  void SetCanTerminateChanged(const TCanTerminateChangedCallback& value) override;
  void TerminateAction() override;
  bool GetTimedOut() const override { return false; }
  bool GetCanTimeout() const override { return false; }
  void ResetChildrenAtRuntime(bool resetParentAction) override;
  // A stop from the stepper thread may log an error while another thread reads them.
  String GetErrors() const override {
    std::lock_guard<TRecursiveLock> lock(FSendLock);
    return FErrors ? *FErrors : String();
  }
  void SetErrors(const String& value);
  int GetErrorCount() const { return FErrorCount; }
  String CurrentActionListID() const;

  // ---- designer ---------------------------------------------------------------------------
  bool GetNodeCollapsed() const override { return FNodeCollapsed; }
  void SetNodeCollapsed(bool value) override { FNodeCollapsed = value; }
  void GetNonSearchProperties(TStringList& props) override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetPropertyAlias(TStringList& alias) override;
  void GetReadOnlyProperties(TStringList& props) override;
  String GetDefaultPropertyName() const override { return u"Description"; }
  // Looked up in the registry by the class on first use, by the type id after reading.
  int GetImageIndex() const override;
  void SetimageIndex(int value) override { FImageIndex = value; }
  void Updated() override {}
  bool ShowInCodeComplete(const TPropInfo* propInfo) const override;
  virtual bool ShowInCodeCompleteEx(const String& typeName, const String& propertyName) const;
  String GetQuickHelpFilename() const override { return String(); }
  int GetHelpTopicID() const override { return -1; }
  uint32_t GetActionTextColor() const override { return FActionTextColor; }
  void SetActionTextColor(uint32_t value) override { FActionTextColor = value; }
  // Overridden by the program-running bases and the custom actions.
  virtual bool CanImpersonateUser() const { return false; }
  // The caption the designer shows for a property: its alias line, else its name.
  String PropertyCaption(const String& propName);

  // ---- logging and messages ---------------------------------------------------------------
  String GetActionLogTitle() const override;
  void SetActionLogTitle(const String& value) override;
  bool GetExpandActionLogTitle() const override { return FExpandActionLogTitle; }
  void SetExpandActionLogTitle(bool value) override { FExpandActionLogTitle = value; }
  bool GetSuppressStatusMessages() const override { return FSuppressStatusMessages; }
  void SetSuppressStatusMessages(bool value) override { FSuppressStatusMessages = value; }
  TVariableName GetLogToVariable() const override { return FRare ? FRare->LogToVariable : TVariableName(); }
  void SetLogToVariable(const TVariableName& value) override {
    if (FRare || !value.empty()) Rare().LogToVariable = value;
  }
  bool GetLogActionProperties() const override { return FLogActionProperties; }
  void SetLogActionProperties(bool value) override { FLogActionProperties = value; }
  bool GetHideActionFromLog() const override { return FHideActionFromLog; }
  void SetHideActionFromLog(bool value) override { FHideActionFromLog = value; }
  bool IsHiddenFromLog() const override;

  void SendMessage(const String& value, TStatusTag statusTag) override;
  // False when a message of this status would reach no one, whatever its text: nothing of the
  // action reads it on the way (output monitors, an OnStatusMessage script, a log-to-variable
  // buffer) and the context drops it (IQLActionContext::StatusMessageWanted). An action may then
  // leave the text unmade. Always true with the fast paths off.
  bool StatusMessageWanted(TStatusTag statusTag);
  void LogInfo(const String& text) { SendMessage(text, TStatusTag::Information); }
  void LogSuccess(const String& text) { SendMessage(text, TStatusTag::Success); }
  void LogWarning(const String& text) { SendMessage(text, TStatusTag::Warning); }
  void LogError(const String& text) { SendMessage(text, TStatusTag::Error); }
  void LogDebug(const String& text) { SendMessage(text, TStatusTag::Debug); }
  void Echo(const String& text) { LogInfo(text); }
  void SendLogMessage(const String& text, TStatusTag tag) { SendMessage(text, tag); }
  // One argument: its text as information; two: text and the severity's ordinal.
  void SendMessageFromScript(const std::vector<Variant>& arguments);
  void SendProgress(const String& statusText, int progress) override;
  void SendMetricInt(const String& metricCategory, const String& metric, int intValue, bool singleton) override;
  void SendMetricString(const String& metricCategory, const String& metric, const String& value,
                        bool singleton) override;
  void SetLogTitle(const String& value) override;
  void StartMessageGroup(const String& groupName, TMessageGroupType groupType, TStatusTag statusTag) override;
  void EndMessageGroup(TStatusTag statusTag) override;
  void EndMessageGroup() override;
  bool IsInMessageGroup() const { return FRun && !FRun->StatusStack.empty(); }
  void ResetStatusStack() {
    if (FRun) FRun->StatusStack.clear();
  }
  void CheckStatusStack(TStatusTag tag);
  // The severity of the innermost open group (Information when none).
  TStatusTag CurrentGroupSeverity() const;
  void SuspendMonitoring() override { ++FMonitoringSuspended; }
  void ResumeMonitoring() override;
  // The output-monitor pass of SendMessage.
  void MonitorActionOutput(String& text, TStatusTag& tag, bool& suppress);
  String GetErrorActionDescription() override;
  // The "Action Properties" group: every visible, writable, stored property with its value;
  // secrets show as "*****".
  void LogActionPropertyValues();
  // The last progress percentage sent (254 before any).
  int LastProgress() const { return FLastProgress; }

  // ---- expansion --------------------------------------------------------------------------
  String ExpandExpression(const String& value, bool raiseExceptions) override;
  String SafeExpandExpression(const String& value, bool raiseExceptions) override;
  String ExpandExpressionDefaults(const String& value, bool raiseExceptions) override;
  String ExpandExpressionFunc(bool useDefaults, const IVariableNameSpacePtr& nameSpace,
                              const IVariableAntiRecursionPtr& antiRecursion, const String& value, bool raise);
  bool TryExpandExpression(const String& propName, const String& value, String& newValue, bool failIfBlank) override;
  // One argument: its text expanded with errors raised; two: the second says whether they raise.
  void ExpandExpressionFromScript(const std::vector<Variant>& arguments, Variant& result);
  // A type's own rewriting of every text before it is expanded: `value` itself when the type
  // leaves it as it is, else `rewritten`, which the type fills.
  virtual const String& ActionExpandExpression(const String& value, String& rewritten) {
    (void)rewritten;
    return value;
  }
  String ExpandString(const String& text, bool raiseExceptions) override {
    return ExpandExpression(text, raiseExceptions);
  }
  String ExpandStringWithDefaultValues(const String& text, bool raiseExceptions) override {
    return ExpandExpressionDefaults(text, raiseExceptions);
  }
  void GetVariablesList(TStringList* list, bool updatableOnly, TVariableScopes updatableScopes, bool typeInformation,
                        TVariableTypes typeFilter) override;
  void GetVariablesNameDefaultValuePairs(TStringList* list) override;

  // ---- variables --------------------------------------------------------------------------
  IVariableNameSpacePtr GetVariableNameSpace() const override;
  bool IsVariableDefined(const String& name) const override;
  Variant GetVariableValue(const String& variableName) override;
  String GetVariableAsString(const String& variableName) override;
  String GetVariableDefaultValue(const String& variableName) override;
  void SetVariableDefaultValue(const String& variableName, const String& value);
  void SetVariable(const String& variableName, const Variant& value) override;
  TVariableType GetVariableType(const String& variableName) const;
  bool ResolveVariable(const String& name, String& value) override;
  // The variable the name finds from this action and the namespace that found it, or null: one
  // lookup serves IsVariableDefined's check and the set (SetFoundVariableValue) that follows.
  IVariablePtr FindVariable(const String& name, IVariableNameSpacePtr& nameSpace) const;
  void GetVariablesList(TStringList& list, bool editableVarsOnly, TVariableScopes updatableScopes, bool includeTypeInfo,
                        TVariableTypes typeFilter) override;
  void GetDateTimeVariables(TStringList& list, bool editableVarsOnly) override;
  std::unique_ptr<TStringList> GetDefinedVariables() override;
  virtual bool GetLocalVariableValue(const String&, Variant&) { return false; }
  virtual bool GetLocalVariableValueAsString(const String&, String&) { return false; }
  bool ActionHasVariables() const override { return false; }
  void ResetLocalVariables() override {}
  virtual void ResetLocalVariablesEx(bool) {}
  void ResetLocalVariblesForDesignTime() override;
  bool GetIsInteractive();

  // ---- project services -------------------------------------------------------------------
  IQLProjectPtr GetProject() const override;
  std::shared_ptr<IProjectObjectService> GetProjectObjectService() const override;
  std::shared_ptr<IPropertySetService> GetPropertySetService() const override;
  std::shared_ptr<IQLFileSetService> GetFileSetService() const override;
  int GetPropSetID(const String& name) const override;
  void GetPropSetValue(const String& varName, int varID, Variant& varValue) const override;
  int GetFileSetID(const String& name) const override;
  void GetFileSetValue(const String& varName, int varID, Variant& varValue) const override;
  String GetProjectFileName() const;
  void SetProjectModified();
  TCryptoAlgorithm GetProjectCryptoAlgorithm() const;
  String EncryptString(const String& value) { return EncryptStringWithKey(value, String()); }
  String DecryptString(const String& value) { return DecryptStringWithKey(value, String()); }
  String EncryptStringWithKey(const String& value, const String& key);
  String DecryptStringWithKey(const String& value, const String& key);

  // ---- scripts ----------------------------------------------------------------------------
  IQLActionScriptPtr GetCondition() const override { return GetScriptByName(u"Condition"); }
  IQLActionScriptPtr GetScript(int index) const override;
  IQLActionScriptPtr GetScriptByName(const String& name) const override;
  int GetScriptCount() const override;
  int GetIndexOfScript(const String& name) const;
  // The named script, or none while the scripts are not made yet (they would all be blank): a
  // run asks for its event scripts without making them.
  IQLActionScriptPtr FindMadeScript(const String& name) const;
  IQLActionScriptPtr AddScript(const String& name);
  // A script read from a project file: replaces the one of that name, or is appended.
  void AddChildScript(const IQLActionScriptPtr& script);
  // Empties the list; the type's scripts are made again at the next use.
  void ClearScripts();
  void SetDefaultScriptLang(const String& value) override;
  bool ActionHasScript() const override;
  bool ActionHasCondition() const override;
  bool ExecuteScript(const String& scriptName, Variant& scriptResult);
  // Adds the type's scripts: the standard ones, and what an override adds after them. It runs at
  // the first use of the scripts, after construction, so overrides and the type's information count.
  virtual void AddActionScripts();
  // Declares the parameters of a type's own scripts.
  virtual void InitialiseScriptParams(const IQLActionScriptPtr&) {}
  void ProcessStatusMessage(const String& text, TStatusTag& tag);

  // ---- output monitors and breakpoints ----------------------------------------------------
  std::vector<IQLActionOutputMonitorPtr>& GetOutputMonitors() override { return Rare().OutputMonitors; }
  IActionBreakPointPtr GetBreakPoint() const override { return FRare ? FRare->BreakPoint : nullptr; }
  void CreateBreakPoint() override;
  void AssignBreakPoint(const IActionBreakPointPtr& breakPoint) override {
    if (FRare || breakPoint) Rare().BreakPoint = breakPoint;
  }
  void CloneBreakPoint(const IActionBreakPointPtr& breakPointToClone) override;
  void ClearBreakPoint() override {
    if (FRare) FRare->BreakPoint.reset();
  }

  // ---- tree -------------------------------------------------------------------------------
  IQLActionPtr GetParent() const override { return FParent.lock(); }
  void SetParent(const IQLActionPtr& parent) override;
  void InternalSetParent(const IQLActionPtr& parent) override { FParent = parent; }
  bool GetIsRootAction() const override { return !GetParent(); }
  IQLActionPtr GetChildAction(int index) const override;
  int GetChildActionCount() const override { return FChildren ? static_cast<int>(FChildren->size()) : 0; }
  bool GetHasChildActions() const override { return GetChildActionCount() > 0; }
  int GetChildActionIndexOf(const IQLActionPtr& action) const override;
  void AddChildAction(const IQLActionPtr& action) override;
  void RemoveChildAction(const IQLActionPtr& action) override;
  void RemoveChildren() override { FChildren.reset(); }
  void MoveChildBefore(const IQLActionPtr& childAction, const IQLActionPtr& action) override;
  void MoveChildAfter(const IQLActionPtr& childAction, const IQLActionPtr& action) override;
  bool IsChildAction(const IQLActionPtr& action) const override { return GetChildActionIndexOf(action) >= 0; }
  bool IsChild(const IQLActionPtr& action) const;
  bool IsSibling(const IQLActionPtr& action) const;
  bool IsUnder(const IQLActionPtr& action) const override;
  IQLActionPtr GetNextSibling() const override;
  IQLActionPtr GetPrevSibling() const override;
  void ParentChanged() override;
  virtual void HandleParentChanged() {}
  // What GetHasChildErrors answers may have changed (a status to or from bsError, a tree edit).
  static void ChildErrorsMayChange();
  void Clear() override;
  void BeforeDeletion() override { DeletePersistance(); }
  String GetParentActionID() const override;
  IQLActionPtr GetActionByOriginalID(const String& originalID) const override;
  bool GetHasChildErrors() const override;

  // ---- navigation -------------------------------------------------------------------------
  IQLActionPtr GetFirstExcutableChildAction() const override;
  IQLActionPtr GetNextExcutableChildAction(const IQLActionPtr& action) const;
  // The hook through which a type steers the walk; the base leaves next as it is.
  virtual void GetNextActionSource(TQLNextActionSourceState, TQLNextAction&) {}
  IQLActionPtr GetNextAction(const IQLActionContextPtr& context, const IQLActionPtr& action) override;
  IQLActionPtr GetNextAction(const IQLActionPtr& action) override;
  IQLActionPtr GetParentGetNextAction();
  IQLActionPtr GetParentGetNextSiblingAction();

  // ---- parallel groups --------------------------------------------------------------------
  bool CanRunUnderAsync() const override { return true; }
  bool IsUnderAsync() const override;
  bool IsActionOrKidsBannedUnderAsync() const override;
  bool CanMoveTo(const IQLActionPtr& newParent) const override;
  virtual String GetObjectLockID() const { return String(); }
  String GetEffectiveLockID() const override;

  // ---- cloning and validation -------------------------------------------------------------
  IQLActionPtr CloneAction(bool includeChildren, const ISerializablePtr& newRoot, bool newIDs) override;
  bool InternalValidate(const IQLApplicationInstancePtr& appInstance, const IQLActionValidateErrorListPtr& errorList,
                        bool validateChildActions) override;
  // Checks the properties, adds errors to the entry and answers false when it found any.
  virtual bool Validate(const std::shared_ptr<IQLActionValidationError>&) { return true; }
  bool IsValidating() const { return FValidating; }
  // The application instance the action is being checked for, on the thread checking it.
  IQLApplicationInstancePtr GetAppInstance() const;

  // ---- persisted values -------------------------------------------------------------------
  // "Cannot register dynamic property <name>. Property does not exist." for a name the class
  // does not publish.
  void RegisterDynamicProperty(const String& name);
  void UnRegisterDynamicProperty(const String& name);
  void ClearDynamicProperties() {
    if (FRare) FRare->DynamicProperties.reset();
  }
  void LoadDynamicProperties() override;
  bool SaveDynamicProperties() override;
  bool PersistValue(const String& description, const String& valueName, const String& value, String& error);
  String RetrieveValue(const String& valueName, const String& defaultValue);
  void DeletePersistance();

 protected:
  void DeferredIDMade() override;
  // The work of the type; false fails the action.
  virtual bool Execute() { return false; }
  virtual void BeforeActionExecute() {}
  virtual void AfterExecute(bool) {}

  // What few actions are given, kept apart so that the many others stay small: a project may
  // hold thousands of actions, all made while it loads.
  struct TRareParts {
    String Description;  // empty means automatic
    String ActionLogTitle;
    String ActionComment;
    String ActionTypeID;
    TVariableName LogToVariable;
    std::vector<IQLActionOutputMonitorPtr> OutputMonitors;
    IActionBreakPointPtr BreakPoint;
    IQLActionPtr Injected;
    std::unique_ptr<TStringList> DynamicProperties;
    String ActionPackage;
    bool ActionPackageKnown = false;
  };
  TRareParts& Rare() const {
    if (!FRare) FRare = std::make_unique<TRareParts>();
    return *FRare;
  }
  const String& CustomDescription() const;
  const String& ActionTypeID() const;
  const String& LogToVariable() const;
  const IQLActionPtr& Injected() const;
  bool HasOutputMonitors() const { return FRare && !FRare->OutputMonitors.empty(); }
  // Under FSendLock: whether a message of this status goes nowhere (see StatusMessageWanted).
  bool StatusMessageDropped(TStatusTag statusTag);

  // Set only while the id differs from it.
  std::unique_ptr<String> FOriginalActionID;
  mutable std::unique_ptr<TRareParts> FRare;
  bool FEnabled = true;
  bool FFiltered = false;
  bool FLocked = false;
  bool FIgnoreFailure = false;
  bool FExpandActionLogTitle = true;
  bool FNodeCollapsed = false;
  bool FSuppressStatusMessages = false;
  bool FLogActionProperties = false;
  bool FHideActionFromLog = false;
  uint32_t FPauseInterval = 0;
  uint32_t FMaxRetryAttempts = 0;
  uint32_t FRetryPauseInterval = 1000;
  uint32_t FRetryCount = 0;
  uint32_t FActionTextColor = 0;
  int FRunCount = 0;
  int FErrorCount = 0;
  std::atomic<TQLActionStatus> FActionStatus{bsReady};  // read by the stepper's thread while the action runs
  mutable int FImageIndex = kImageUnassigned;
  static constexpr int kImageUnassigned = -2;

 private:
  // Appends without looking for it first: for a child known not to be in the list.
  void AppendChildAction(const IQLActionPtr& action);
  // ExpandExpression, or SafeExpandExpression when `mask`, of a non-empty value.
  String ExpandFrame(const String& value, bool raiseExceptions, bool mask);
  // True when the value expands the plain way, which cannot fail.
  bool ExpandsPlain(const String& value);

  // The children with what only a parent needs to remember about them: most actions have none.
  struct TChildList : std::vector<IQLActionPtr> {
    mutable std::atomic<size_t> IndexHint{0};
    // GetHasChildErrors's last answer (low bit) and the generation it holds for (the rest).
    mutable std::atomic<uint64_t> ErrorsKnown{0};
  };
  std::unique_ptr<TChildList> FChildren;
  std::weak_ptr<IQLAction> FParent;
  // Made at first use: most actions of a loaded project never touch a script.
  void EnsureScripts() const;
  mutable std::unique_ptr<std::vector<IQLActionScriptPtr>> FScripts;
  std::vector<IQLActionScriptPtr>& ScriptList() const {
    if (!FScripts) FScripts = std::make_unique<std::vector<IQLActionScriptPtr>>();
    return *FScripts;
  }
  mutable std::atomic<bool> FScriptsMade{false};
  mutable bool FMakingScripts = false;
  std::atomic<bool> FStopped{false};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FCanTerminate{false};
  std::atomic<bool> FPausing{false};
  bool FInStatusMessage = false;
  bool FValidating = false;
  uint8_t FLastProgress = 254;
  int FMonitoringSuspended = 0;
  mutable TRecursiveLock FScriptsLock;
  // Whether the retry may go ahead: the attempts left and the "OnRetry" script's answer.
  bool RetryAllowed();
  // Made when the action starts and dropped when it ends: what only a run needs. Made and dropped
  // under both locks below; another thread reads it only under the lock that guards its part.
  struct TRunState {
    IQLActionContextPtr Context;
    std::vector<TStatusTag> StatusStack;  // under the send lock
    std::unique_ptr<String> LogBuffer;    // the log-to-variable buffer, under the send lock
    TActionEventPtr TerminateEvent;       // the two events under the terminate lock
    TActionEventPtr PauseEvent;
  };
  // The running context, or null outside a run.
  IQLActionContext* Context() const { return FRun ? FRun->Context.get() : nullptr; }
  // Gives the run state this context, making the state first when there is none.
  void SetRunContext(const IQLActionContextPtr& context);
  void DropRunState();
  // An emptied run state the thread kept from an action that let go of it (see DropRunState).
  static std::unique_ptr<TRunState>& SpareRunState();
  std::unique_ptr<TRunState> FRun;
  std::unique_ptr<String> FErrors;  // under the send lock
  std::unique_ptr<TCanTerminateChangedCallback> FCanTerminateChanged;
  mutable TRecursiveLock FTerminateLock;  // guards the two events
  mutable TRecursiveLock FSendLock;
};

// The registrations of the action base with the serialization registry. Once per process.
void RegisterActionBaseTypes();

}  // namespace ql
