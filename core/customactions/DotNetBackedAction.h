// The base of action types that an action package compiles in while their logic lives in a .NET
// class: a subclass names the assembly and the class; the properties are those the class declares
// with the PropertyDefinition attribute (QL80CustomActionInterfaces), kept in a property store;
// load, change, validation, execution and clean-up call the same interop interfaces as the .NET
// custom action. A mailbox lets the actions of one build exchange messages through the class.
#pragma once

#include <functional>
#include <mutex>

#include "core/actions/Base.h"
#include "core/interfaces/DeferredBlock.h"
#include "core/reflection/ActionCtx.h"
#include "core/reflection/InterfacedDispatchWrapper.h"
#include "core/scripting/CLRHost.h"
#include "core/serialization/Common.h"
#include "core/variables/propertysets/Interfaces.h"

namespace ql {

// The backing assembly or class could not be loaded; the message is the runtime's.
class EBackingAssemblyLoadException : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EBackingAssemblyLoadException"; }
};

// A message has arrived; the message is an ICustomActionMessage object.
using TOnMailReceived = std::function<void(const std::shared_ptr<IDispatch>& message)>;
using TOnMailReceivedWithAction = std::function<void(const std::shared_ptr<IDispatch>& message, TQLAction& action)>;

// What the .NET class is handed as an action's mailbox: late bound, "OnMailReceived" (200) with
// the message runs the event. Thread-safety: the event is set before the mailbox is handed out.
class TQLActionMailboxOpener final : public TQLInterfacedDispatchWrapper {
 public:
  TOnMailReceived OnMailReceivedEvent;
  void OnMailReceived(const std::shared_ptr<IDispatch>& message);

 protected:
  DISPID GetIDOfName(const String& name) override;
  bool InvokeMethodOrGet(DISPID id, Variant& result, const std::vector<Variant>& args) override;
};

// Thread-safety: that of every action; the .NET calls run on the thread that runs or edits the
// action, mail on the sender's thread; FLock guards the object and the interfaces.
class TManagedStop;

class TQLDotNetBackedAction : public TQLAction,
                              public IMadeAtLoad,
                              public IQLActionValidation,
                              public IActionRenameVariableReferences,
                              public IAppDomainUnloadNotify,
                              public IQLActionNeedsRuntimeReset,
                              public IQLTimeoutAction,
                              public IHasPropertyStore,
                              public ICustomPropertyObject {
  QL_ACTION_CLASS(TQLDotNetBackedAction)

 public:
  TQLDotNetBackedAction();
  ~TQLDotNetBackedAction() override;

  // The assembly (a file or display name the assembly cache finds) and the class.
  virtual String GetAssemblyName() const = 0;
  virtual String GetActionClassName() const = 0;
  // The tree caption's format (conditional tags, "{Action Name}", "{Property}").
  virtual String GetDescriptionFormat() const { return u"{Action Name}"; }

  // The instance, made on first use; none when the class does not exist (or the assembly cannot
  // be loaded: logged). A runtime failure raises EBackingAssemblyLoadException.
  IManagedObjectPtr GetActionObject();

  // ---- mail ---------------------------------------------------------------------------------
  // Hands the message to the class (ICustomActionMailbox.SendMessage), which delivers it.
  void SendToAll(const std::shared_ptr<IDispatch>& message);
  TOnMailReceivedWithAction GetOnReceivedActionMail() const;
  // Stores the handler and gives the class the action's mailbox (ICustomActionMailbox.AddMailbox).
  void SetOnReceivedActionMail(TOnMailReceivedWithAction handler);

  // ---- the action ---------------------------------------------------------------------------
  void Loaded() override;
  void Updated() override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>& errors) override;
  String GetFormattedDescription() const override;
  // A stop gives the running .NET call the grace to return (the class's Terminate is called where
  // it can terminate); a terminate gives it up at once.
  void StopSignalled() override;
  void TerminateAction() override;
  // The class's references are not renamed: raises "Not implemented".
  void RenameVariableReference(const String& oldName, const String& newName) override;
  void AddValidationErrorMessage(const String& propertyName, const String& message) override;
  void AddOptionsValidationError(const String& message) override;
  void NotifyUnloadPending() override;
  void Reset() override {}
  bool GetEnableTimeout() const override { return FCanTimeout && FEnableTimeout; }
  void SetEnableTimeout(bool value) override { FEnableTimeout = value; }
  int GetTimeoutLength() const override { return FTimeoutLength; }
  void SetTimeoutLength(int value) override { FTimeoutLength = value; }
  bool GetCanTimeout() const override { return FCanTimeout; }
  std::shared_ptr<IPropertyStore> GetPropertyStore() const override;
  void UpdateProperty(const String& name, const String& value) override;
  bool HasProperty(const String& name) const override;
  void WriteProperties(ICustomPropertyWriter& writer) override;

 protected:
  bool Execute() override;
  // Runs the call in a new context of the class id; the context is released afterwards.
  void RunInContext(const TGUID& classId, const std::function<void(const std::shared_ptr<IDispatch>&)>& call);

  bool FCanTimeout = false;
  bool FEnableTimeout = false;
  int FTimeoutLength = 2;
  bool FTerminateOnTimeout = true;

 private:
  // The store from the class's PropertyDefinition attributes, declared on the first need.
  void DeclareStore() const;
  void CleanUp();
  void MailArrived(const std::shared_ptr<IDispatch>& message);

  mutable std::recursive_mutex FLock;
  std::unique_ptr<TManagedStop> FStop;
  IPropertyStorePtr FPropertyStore;
  mutable bool FStoreDeclared = false;
  IManagedObjectPtr FObject;
  std::shared_ptr<IDispatch> FExecuteContext;
  std::shared_ptr<TQLActionMailboxOpener> FMailboxOpener;
  bool FMailboxGiven = false;
  TOnMailReceivedWithAction FOnReceivedActionMail;
  std::shared_ptr<IQLActionValidationError> FValidationError;
};

}  // namespace ql
