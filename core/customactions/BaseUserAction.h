// The base of every action whose type an action-definition package declares: it binds an action to
// its definition by type id, keeps the values of the definition's properties in a property store
// (stored in project files as custom properties), runs the hooks of its subclasses inside a context
// object, and gives the program, loop and decision kinds their time-out, loop and decision steps.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/actions/Base.h"
#include "core/interfaces/DeferredBlock.h"
#include "core/customactions/Interfaces.h"
#include "core/reflection/ActionCtx.h"
#include "core/serialization/Common.h"
#include "core/variables/propertysets/Interfaces.h"

namespace ql {

class IProcess;
class TQLEvent;
class IQLActionValidationError;

// Thread-safety: that of every action; the hooks run on the thread that calls them, and the
// context, info object and store are used only there during one hook.
class TQLBaseUserAction : public TQLAction,
                          public IMadeAtLoad,
                          public ISerializeAs,
                          public IQLCustomActionEvents,
                          public IQLIteratorAction,
                          public IDecisionAction,
                          public IQLTimeoutAction,
                          public IQLCustomUserAction,
                          public IHasPropertyStore,
                          public ICustomPropertyObject,
                          public IQLActionValidation {
  QL_ACTION_CLASS(TQLBaseUserAction)

 public:
  TQLBaseUserAction();
  ~TQLBaseUserAction() override;

  // ---- binding ------------------------------------------------------------------------------
  void SetActionTypeID(const String& value) override;
  void InitActionTypeID(const String& value) { SetActionTypeID(value); }
  // Raises "ActionDef not found for type <id>" without one.
  IQLUserActionDefPtr GetActionDef() const;
  TQLUserActionBaseType GetBaseActionType() const;
  bool IsIteratorAction() const { return GetActionDef()->GetBaseType() == IteratorAction; }
  bool GetIsValid() const { return FIsValid; }
  String GetSerializeAs() const override { return FSerializeAs; }
  TQLActionType GetActionType() const override;
  String GetActionPackage() const override;
  const String& InternalGetActionName() const override;
  String GetFormattedDescription() const override;
  String GetQuickHelpFilename() const override { return FQuickHelpFilename; }
  int GetHelpTopicID() const override { return FHelpTopicID; }
  bool GetEncryptedPackage() const { return FEncryptedPackage; }
  String GetCustomActionCopyright() const { return FCustomActionCopyright; }
  String GetCustomActionAuthor() const { return FCustomActionAuthor; }
  void ReloadFromActionDef() override;

  // ---- designer -----------------------------------------------------------------------------
  void GetHiddenProperties(TStringList& props) override;
  void GetReadOnlyProperties(TStringList& props) override;
  void GetNonSearchProperties(TStringList& props) override;
  void Loaded() override;
  void Updated() override;
  String GetCustomActionName() const { return InternalGetActionName(); }
  void SetCustomActionName(const String& value) { FInternalCustomActionName = value; }

  // ---- scripts ------------------------------------------------------------------------------
  IQLActionScriptPtr GetScript(int index) const override { return TQLAction::GetScript(index); }
  IQLActionScriptPtr GetScriptByName(const String& name) const override { return TQLAction::GetScriptByName(name); }
  int GetScriptCount() const override { return TQLAction::GetScriptCount(); }
  int GetBaseEventCount() const override { return FBaseEventCount; }
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;

  // ---- time-out -----------------------------------------------------------------------------
  bool GetCanTimeout() const override { return FCanTimeout; }
  bool CanImpersonateUser() const override { return FCanImpersonateUser; }
  bool GetTimedOut() const override { return FTimedOut; }
  bool GetEnableTimeout() const override { return FEnableTimeout && GetCanTimeout(); }
  void SetEnableTimeout(bool value) override { FEnableTimeout = value && GetCanTimeout(); }
  int GetTimeoutLength() const override { return FTimeoutlength; }
  void SetTimeoutLength(int value) override { FTimeoutlength = value; }
  bool GetTerminateOnTimeout() const { return FTerminateOnTimeout; }
  void SetTerminateOnTimeout(bool value) { FTerminateOnTimeout = value; }
  // The process time-out from the action's settings, when it can and may time out.
  void SetTimeoutOptions(IProcess& process) const;
  // Gives the program about to run the event a terminate sets, kept in `slot` under `lock` (the
  // lock the action's TerminateAction takes); set at once when the action was terminated before.
  void ArmProgramTerminate(IProcess& process, std::mutex& lock, std::shared_ptr<TQLEvent>& slot) const;

  // ---- loops and decisions ------------------------------------------------------------------
  void ExitLoop() override { FExitLoop = true; }
  bool IsLoopAction() const override { return IsIteratorAction(); }
  bool TestResult() const override { return FDecision; }
  void SetIterationCount(int value);
  int GetIterationCount() const { return FIterationCount; }
  int GetCurrentIteration() const { return FCurrentIteration; }
  bool NoMoreIterations() const;
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  using TQLAction::GetNextAction;
  IQLActionPtr GetNextAction(const IQLActionPtr& action) override;

  // Errors sent while no build runs are kept and logged when the action next runs.
  void SendMessage(const String& value, TStatusTag statusTag) override;

  // ---- validation ---------------------------------------------------------------------------
  bool Validate(const std::shared_ptr<IQLActionValidationError>& errors) override;
  void AddValidationErrorMessage(const String& title, const String& message) override;
  void AddOptionsValidationError(const String& message) override;

  // ---- the property store and custom properties ---------------------------------------------
  std::shared_ptr<IPropertyStore> GetPropertyStore() const override { return FPropertyStore; }
  void SetPropertyStore(const IPropertyStorePtr& store) { FPropertyStore = store; }
  void UpdateProperty(const String& name, const String& value) override;
  void UpdateProperty(const String& name, TCustomPropType type, const String& value);
  bool HasProperty(const String& name) const override;
  void WriteProperties(ICustomPropertyWriter& writer) override;

  // The kinds of context a hook runs in.
  enum class TContextKind { ckDesignTime, ckExecute, ckValidate };
  // Runs the hook inside a new context of the kind that carries a new action info object, the
  // store and the project's services; the context is released afterwards, also when the hook
  // raised. Without a type id, or when the context cannot be made, the hook does not run and the
  // answer is false.
  bool RunInContext(TContextKind kind, const std::function<bool(const std::shared_ptr<IDispatch>&)>& hook);

 protected:
  bool Execute() override;
  // The definition was bound; subclasses take their parts of it.
  virtual void ActionDefLoaded(const IQLUserActionDefPtr& definition);
  virtual bool DoCustomExecute(const std::shared_ptr<IDispatch>& context) = 0;
  virtual bool DoCustomValidate(const std::shared_ptr<IDispatch>& context) = 0;
  virtual void DoCustomLoaded(const std::shared_ptr<IDispatch>& context) = 0;
  virtual void DoCustomPropertiesChanged(const std::shared_ptr<IDispatch>& context) = 0;
  virtual void DoCustomCleanUp(const std::shared_ptr<IDispatch>&) {}
  // The loop steps of the iterator kind. Fill puts the items into FIteratorList; false fails the
  // initialisation, after the count is reported when reportCount is set.
  virtual bool FillIteratorItems(const std::shared_ptr<IDispatch>&, bool& reportCount) {
    reportCount = false;
    return false;
  }
  virtual bool IsVariableCompulsory(const std::shared_ptr<IDispatch>&) { return true; }
  // False when there is no item to store.
  virtual bool GetCurrentItem(const std::shared_ptr<IDispatch>&, Variant&) { return false; }
  // One run of an iterator: initialisation at the first, the next iteration after it; the
  // failures are reported and answer false.
  bool RunIterator(const std::shared_ptr<IDispatch>& context);
  void CallLoaded();
  void CallCleanUp();
  // Runs a design-time hook in its context; what it raises is shown under the title.
  void RunDesignHook(void (TQLBaseUserAction::*hook)(const std::shared_ptr<IDispatch>&), const String& errorTitle);
  // Output of a program the action runs: with live capture each line goes to OutputLine (what it
  // raises is logged), else the text is kept in FOutPut.
  void TakeOutput(bool stdErr, const String& data);
  virtual void OutputLine(bool, const String&) {}
  // The binding steps without the early exit for an unchanged id.
  void Bind(const String& value);
  // A modal error box of a host; in a console process an error message of the log, at the next run
  // when no build runs.
  void ShowHookError(const String& text);
  void InitialiseIterator(const std::shared_ptr<IDispatch>& context);
  void NextIteration(const std::shared_ptr<IDispatch>& context);
  void StoreCurrentItem(const std::shared_ptr<IDispatch>& context);
  // A started loop forgets its count and start, so the next run begins it afresh.
  void ResetIteratorState();
  // The base status text; a finished iterator shows its progress instead of "Completed".
  String IteratorStatusText() const;

  String FSerializeAs;
  IPropertyStorePtr FPropertyStore;
  String FActionName;
  String FQuickHelpFilename;
  int FHelpTopicID = -1;
  bool FIsValid = false;
  double FLastLoadedFromActionDef = 0;
  int FBaseEventCount = 0;
  std::shared_ptr<IQLActionValidationError> FValidationError;
  String FCustomActionCopyright, FCustomActionAuthor;
  bool FCanTimeout = false;
  bool FEnableTimeout = false;
  int FTimeoutlength = 2;
  bool FTerminateOnTimeout = true;
  bool FEncryptedPackage = false;
  String FDescriptionFormat;
  String FInternalCustomActionName;
  bool FCanImpersonateUser = false;
  String FError;
  bool FInitialised = false;
  int FInternalRunCount = 0;
  int FCurrentIteration = 0;
  int FIterationCount = 0;
  bool FIterationCountSet = false;
  bool FFinished = false;
  std::shared_ptr<IDispatch> FIteratorList;
  bool FExitLoop = false;
  bool FTimedOut = false;
  bool FDecision = false;
  bool FLiveCapture = false;
  TStringList FOutPut;  // captured program output when not live

 private:
  // Stored custom properties of an action whose definition is missing: written back as read.
  struct TKeptProperty {
    String Name;
    TCustomPropType Type;
    String Value;
  };
  std::vector<TKeptProperty> FKeptProperties;
  std::mutex FPendingLock;
  std::vector<String> FPendingHookErrors;  // errors of hooks that ran while no build did
};

// The description a format gives for the store's values: conditional tags "{?Name:then:else?}"
// first, then "{Action Name}", then each "{Name}" (nothing for an unknown or encrypted property),
// then line breaks as blanks.
String FormatUserActionDescription(const String& format, const String& actionName, const IPropertyStore& store);

// Holds where a validation's errors go for the length of the check; none afterwards.
class TValidationErrorScope {
 public:
  TValidationErrorScope(std::shared_ptr<IQLActionValidationError>& slot,
                        const std::shared_ptr<IQLActionValidationError>& errors)
      : FSlot(slot) {
    FSlot = errors;
  }
  ~TValidationErrorScope() { FSlot.reset(); }
  TValidationErrorScope(const TValidationErrorScope&) = delete;
  TValidationErrorScope& operator=(const TValidationErrorScope&) = delete;

 private:
  std::shared_ptr<IQLActionValidationError>& FSlot;
};

// What the action's code reported through a validate context joins the action's errors.
void AddReportedValidationErrors(const std::shared_ptr<IDispatch>& context, IQLActionValidation& action);
// A check that raised is one error, its message on one line.
void AddValidationException(IQLActionValidation& action, const Exception& e);

// The custom action services from the IoC container, or none when they are not registered.
std::shared_ptr<IQLCustomActionServices> CustomActionServicesOrNone();

}  // namespace ql
