// The base of .NET-backed action types.
#include "core/customactions/DotNetBackedAction.h"

#include "core/customactions/BaseUserAction.h"
#include "core/customactions/ManagedCall.h"
#include "core/customactions/UserActionInfo.h"
#include "core/foundation/Strings.h"
#include "core/interfaces/Actions.h"
#include "core/interfaces/Validation.h"
#include "platform/com/ComTypes.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Carries out an action whose logic is a .NET class. The instance is made on first need, the
// properties it declares fill a property store, and load, change, validation, run, mail and
// clean-up each become an Invoke on one of the class's interfaces. RunInContext fills the store
// first and then makes the call in a context of the matching kind. A run goes by way of FStop, so
// that a stop from another thread can give it up. FLock guards the instance, which is dropped when
// the application domain unloads and made anew by the next GetActionObject.
QL_DEFINE_CLASS(TQLDotNetBackedAction, TQLAction) {
  b.Implements<IMadeAtLoad>();
  b.Implements<IActionRenameVariableReferences>();
}

const TQLActionTypeInfo& TQLDotNetBackedAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u".NET Backed Action", u"", false};
  return info;
}

namespace {

// The same constant goes to Implements and then to Invoke, so that the interface tested is the one
// called. A class may leave out the design-time, clean-up and mailbox interfaces, and those calls
// are then skipped; running or validating without ICustomAction raises kNoCustomAction.
constexpr const char16_t* kBackedCustomAction = u"ICustomAction";
constexpr const char16_t* kBackedDesignTime = u"ICustomActionDesignTime";
constexpr const char16_t* kBackedCleanup = u"ICustomActionDesignTimeCleanup";
constexpr const char16_t* kBackedMailbox = u"ICustomActionMailbox";
constexpr const char16_t* kNoCustomAction = u"Action does not implement the IQLCustomAction interface";

// The kind has to fit the class id given to RunInContext, for example wkValidateContext with
// CLASS_CustomActionValidateContext.
TManagedArg ContextArg(TManagedArg::TWrap kind, const std::shared_ptr<IDispatch>& context) {
  return TManagedArg::Native(kind, context);
}

}  // namespace

// ---- the mailbox opener --------------------------------------------------------------------------------

void TQLActionMailboxOpener::OnMailReceived(const std::shared_ptr<IDispatch>& message) {
  // A null message and an object of another class both fail the cast and are dropped without an
  // error. The event is empty once the action is destroyed, so mail sent later to a mailbox that
  // is still held ends here.
  if (OnMailReceivedEvent && std::dynamic_pointer_cast<TQLCustomActionMessageImpl>(message))
    OnMailReceivedEvent(message);
}

// -1 is COM's DISPID_UNKNOWN. The number 200 is tested again in InvokeMethodOrGet, so the two must
// change together.
DISPID TQLActionMailboxOpener::GetIDOfName(const String& name) { return name == u"OnMailReceived" ? 200 : -1; }

bool TQLActionMailboxOpener::InvokeMethodOrGet(DISPID id, Variant&, const std::vector<Variant>& args) {
  if (id != 200) return false;
  // A call without arguments becomes a null message, which OnMailReceived then ignores.
  OnMailReceived(args.empty() ? nullptr : args[0].AsDispatch());
  return true;
}

// ---- the action --------------------------------------------------------------------------------------------

TQLDotNetBackedAction::TQLDotNetBackedAction()
    : FStop(std::make_unique<TManagedStop>()),
      FPropertyStore(CoPropertyStoreImpl::Create()),
      FMailboxOpener(std::make_shared<TQLActionMailboxOpener>()) {
  // The event holds a plain pointer to the action, while the opener is shared and may outlive it;
  // the destructor therefore clears the event.
  FMailboxOpener->OnMailReceivedEvent = [this](const std::shared_ptr<IDispatch>& message) { MailArrived(message); };
  SetCanTerminate(true);
  CoreAssemblyCache()->AddUnloadNotify(this);
}

TQLDotNetBackedAction::~TQLDotNetBackedAction() {
  // Unregistering comes first, so that no unload notice is sent to an action that is already being
  // taken apart.
  CoreAssemblyCache()->RemoveUnloadNotify(this);
  try {
    IManagedObjectPtr object;
    {
      std::lock_guard<std::recursive_mutex> lock(FLock);
      object = FObject;
    }
    // Takes back a mailbox that an earlier AddMailbox accepted. After an unload both FObject and
    // FMailboxGiven are cleared, and no instance is made just for this call.
    if (object && FMailboxGiven && object->Implements(kBackedMailbox)) {
      std::vector<TManagedArg> args{TManagedArg::Native(TManagedArg::wkMailbox, FMailboxOpener)};
      object->Invoke(kBackedMailbox, u"RemoveMailbox", args);
    }
  } catch (const Exception&) {
    // The object goes with the action whatever it answers.
  }
  FMailboxOpener->OnMailReceivedEvent = nullptr;
}

IManagedObjectPtr TQLDotNetBackedAction::GetActionObject() {
  // The lock is held through the load, so two threads cannot both make an instance. Being
  // recursive, it can be taken again by code that the load runs on this thread.
  std::lock_guard<std::recursive_mutex> lock(FLock);
  if (FObject) return FObject;
  try {
    const IManagedAssemblyPtr assembly = CoreAssemblyCache()->GetAssembly(GetAssemblyName());
    // Nothing is kept after a failure, so the next call tries the load again.
    if (!assembly) {
      LogError(u"Failed to load Assembly " + GetAssemblyName());
      return nullptr;
    }
    FObject = assembly->CreateInstance(GetActionClassName(), true);
    return FObject;
  } catch (const ECLRException& e) {
    // A type of its own lets Updated tell a class that cannot be loaded, which it passes over,
    // from one whose OnPropertiesChanged failed.
    throw EBackingAssemblyLoadException(e.Message());
  } catch (const Exception& e) {
    // The runtime that does not start, or a domain that cannot be made.
    throw EBackingAssemblyLoadException(e.Message());
  }
}

void TQLDotNetBackedAction::DeclareStore() const {
  if (FStoreDeclared) return;
  // Set before the work, so that the class is asked once whatever happens below, and a nested call
  // returns at once.
  FStoreDeclared = true;
  const auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(FPropertyStore);
  if (!builder) return;
  builder->Clear();
  String lines;
  try {
    if (const IManagedObjectPtr object = const_cast<TQLDotNetBackedAction*>(this)->GetActionObject())
      lines = object->PropertyDefinitions();
  } catch (const Exception&) {
    // No class, no properties: the run reports why.
    return;
  }
  TStringList rows;
  rows.SetText(lines);
  for (int i = 0; i < rows.Count(); ++i) {
    // Each row is one property as ten tab-separated fields in a fixed order: name, type number,
    // default, description, category, alias, file filter, string subtype, hidden, read-only.
    // Strict delimiting keeps spaces inside a field, so a name such as Target Folder stays whole.
    // A row with nine fields is skipped, and fields after the tenth are ignored.
    TStringList f;
    f.SetDelimiter(u'\t');
    f.SetStrictDelimiter(true);
    f.SetDelimitedText(rows[i]);
    if (f.Count() < 10) continue;
    // A type number that does not parse becomes 0, and the default is handed over as text.
    const IPropertyPtr property = builder->AddProperty(f[0], StrToIntDef(f[1], 0), Variant(f[2]));
    if (!property) continue;
    property->Set_Description(f[3]);
    property->Set_Category(f[4]);
    property->Set_Alias(f[5]);
    property->Set_FileFilter(f[6]);
    property->Set_StringSubType(static_cast<uint8_t>(StrToIntDef(f[7], 0)));
    // Just the text 1 sets a flag; an empty field or the word True leaves it false.
    property->Set_Hidden(f[8] == u"1");
    property->Set_ReadOnly(f[9] == u"1");
  }
}

std::shared_ptr<IPropertyStore> TQLDotNetBackedAction::GetPropertyStore() const {
  DeclareStore();
  return FPropertyStore;
}

void TQLDotNetBackedAction::UpdateProperty(const String& name, const String& value) {
  DeclareStore();
  try {
    // A name that the class does not declare finds no property, and its value is passed over
    // without an error.
    if (const IPropertyPtr p = FPropertyStore->FindProperty(name)) p->Set_AsString(value);
  } catch (const Exception&) {
    // A value that does not convert leaves the default.
  }
}

bool TQLDotNetBackedAction::HasProperty(const String& name) const {
  DeclareStore();
  return FPropertyStore->IndexOf(name) != -1;
}

void TQLDotNetBackedAction::WriteProperties(ICustomPropertyWriter& writer) {
  DeclareStore();
  for (int i = 0; i < FPropertyStore->Count(); ++i) {
    const IPropertyPtr p = FPropertyStore->Get_Item(i);
    // The value is written as text, the form that UpdateProperty takes back through Set_AsString.
    writer.WriteProperty(p->Get_Name(), ConstToXMLPropType(p->Get_PropType()), p->Get_AsString());
  }
}

void TQLDotNetBackedAction::RunInContext(const TGUID& classId,
                                         const std::function<void(const std::shared_ptr<IDispatch>&)>& call) {
  // The store is filled first, because both the action info and the context are handed it and the
  // class may read its properties as soon as it is called.
  DeclareStore();
  CallInActionContext(*this, classId, std::make_shared<TQLActionInfo>(*this, FPropertyStore), FPropertyStore,
                      [&call](const std::shared_ptr<IDispatch>& context) {
                        // The true below says nothing about the class's answer; callers such as
                        // Execute and Validate carry their outcome out in a captured local.
                        call(context);
                        return true;
                      });
}

// Succeeds just when the class's Execute returns a true value. A missing instance, an empty or
// null answer and an exception caught below all give false.
bool TQLDotNetBackedAction::Execute() {
  bool result = false;
  TManagedStop& stop = *FStop;
  stop.Begin();
  // Ends the stop on the way out, also when an exception passes, so that Begin and End stay
  // paired.
  struct TEnd {
    TManagedStop& Stop;
    ~TEnd() { Stop.End(); }
  } end{stop};
  // Calls that a stop can give up: each holds what it is handed, as it may outlive this frame.
  auto call = [&](const IManagedObjectPtr& object, const char16_t* method, std::vector<TManagedArg> args) {
    const String member = method;
    return stop.Run(GetDescription(), object->GetTypeName(),
                    [object, member, args]() mutable { return object->Invoke(kBackedCustomAction, member, args); });
  };
  try {
    RunInContext(CLASS_CustomActionExecuteContext, [&](const std::shared_ptr<IDispatch>& context) {
      const IManagedObjectPtr object = GetActionObject();
      if (!object) return;
      if (!object->Implements(kBackedCustomAction)) throw Exception(kNoCustomAction);
      {
        std::lock_guard<std::recursive_mutex> lock(FLock);
        FExecuteContext = context;
      }
      // Drops the stored context when the lambda ends, even by an exception, so that the action
      // does not keep it between runs.
      struct TForget {
        TQLDotNetBackedAction& self;
        ~TForget() {
          std::lock_guard<std::recursive_mutex> lock(self.FLock);
          self.FExecuteContext.reset();
        }
      } forget{*this};
      // The action stays terminable whatever the class answers: its call can be given up.
      const Variant canTerminate = call(object, u"GetCanTerminate", {});
      // An empty or null answer counts as no, and Terminate is then not offered to the stop. The
      // closure owns its references to the object and the context, and it invokes the object
      // directly, since going through call would start another wait on the same stop.
      if (!canTerminate.IsEmptyOrNull() && canTerminate.AsBoolean())
        stop.SetTerminate([object, context] {
          std::vector<TManagedArg> args{ContextArg(TManagedArg::wkExecuteContext, context)};
          object->Invoke(kBackedCustomAction, u"Terminate", args);
        });
      const Variant answer = call(object, u"Execute", {ContextArg(TManagedArg::wkExecuteContext, context)});
      result = !answer.IsEmptyOrNull() && answer.AsBoolean();
    });
    if (result) LogSuccess(u"Success");
  } catch (const EManagedCallLeftRunning& e) {
    // Logged as it stands, without the prefix that marks a failure of the class itself.
    LogError(e.Message());
    result = false;
  } catch (const ECLRException& e) {
    LogManagedException(*this, u"Error executing Action : ", e);
    result = false;
  } catch (const Exception& e) {
    LogError(u"Error executing Action : " + e.Message());
    result = false;
  }
  return result;
}

bool TQLDotNetBackedAction::Validate(const std::shared_ptr<IQLActionValidationError>& errors) {
  // During the validation the caller's error list is reachable as FValidationError, which
  // AddValidationErrorMessage and AddOptionsValidationError write to. Both do nothing while it is
  // null.
  const TValidationErrorScope scope(FValidationError, errors);
  bool valid = false;
  try {
    RunInContext(CLASS_CustomActionValidateContext, [&](const std::shared_ptr<IDispatch>& context) {
      const IManagedObjectPtr object = GetActionObject();
      const auto reported = std::dynamic_pointer_cast<ICustomActionValidateContext>(context);
      if (!object) {
        if (reported) reported->AddError(u"Error", u"Unable to create an instance of " + GetActionClassName());
      } else {
        if (!object->Implements(kBackedCustomAction)) throw Exception(kNoCustomAction);
        std::vector<TManagedArg> args{ContextArg(TManagedArg::wkValidateContext, context)};
        const Variant answer = object->Invoke(kBackedCustomAction, u"Validate", args);
        valid = !answer.IsEmptyOrNull() && answer.AsBoolean();
      }
      // Comes after the class has answered, as the class adds its errors to the context during the
      // call. An exception skips this step and is reported by AddValidationException instead.
      AddReportedValidationErrors(context, *this);
    });
  } catch (const Exception& e) {
    AddValidationException(*this, e);
    return false;
  }
  return valid;
}

void TQLDotNetBackedAction::AddValidationErrorMessage(const String& propertyName, const String& message) {
  if (FValidationError) FValidationError->AddError(propertyName, message, nullptr);
}

void TQLDotNetBackedAction::AddOptionsValidationError(const String& message) {
  if (FValidationError) FValidationError->AddError(u"Options", message, nullptr);
}

void TQLDotNetBackedAction::Loaded() {
  TQLAction::Loaded();
  // A failure in OnLoaded is logged and not passed on, so the caller carries on loading; Updated
  // raises its errors instead.
  try {
    RunInContext(CLASS_CustomActionDesignTimeContext, [&](const std::shared_ptr<IDispatch>& context) {
      const IManagedObjectPtr object = GetActionObject();
      if (!object || !object->Implements(kBackedDesignTime)) return;
      std::vector<TManagedArg> args{ContextArg(TManagedArg::wkDesignTimeContext, context)};
      object->Invoke(kBackedDesignTime, u"OnLoaded", args);
    });
  } catch (const ECLRException& e) {
    // No dialog in a console process: the log has it, one error with the trace as its detail.
    LogError(u"Error occured in OnLoaded action event: " + ManagedExceptionHead(e));
    LogManagedExceptionDetail(*this, e);
  } catch (const Exception& e) {
    // No dialog in a console process: the log has it.
    LogError(u"Error occured in OnLoaded action event:\r\n" + e.Message());
  }
}

void TQLDotNetBackedAction::Updated() {
  TQLAction::Updated();
  try {
    RunInContext(CLASS_CustomActionDesignTimeContext, [&](const std::shared_ptr<IDispatch>& context) {
      const IManagedObjectPtr object = GetActionObject();
      if (!object || !object->Implements(kBackedDesignTime)) return;
      std::vector<TManagedArg> args{ContextArg(TManagedArg::wkDesignTimeContext, context)};
      object->Invoke(kBackedDesignTime, u"OnPropertiesChanged", args);
    });
  } catch (const EBackingAssemblyLoadException&) {
    // Reported when the action runs or is checked.
  } catch (const ECLRException& e) {
    // Source and stack trace go into the text, because the new exception carries nothing else over
    // from the .NET one.
    throw Exception(u"Error calling OnPropertiesChanged of action : " + e.Message() + u"\r\nSource : " + e.Source() +
                    u"\r\n" + e.StackTrace());
  } catch (const Exception& e) {
    throw Exception(u"Error calling OnPropertiesChanged of action : " + e.Message());
  }
}

String TQLDotNetBackedAction::GetFormattedDescription() const {
  const String format = GetDescriptionFormat();
  // The default format uses no property, so the name is returned without DeclareStore, which could
  // load the assembly just to show a caption.
  if (format.empty() || format == u"{Action Name}") return GetActionName();
  DeclareStore();
  return FormatUserActionDescription(format, GetActionName(), *FPropertyStore);
}

void TQLDotNetBackedAction::StopSignalled() {
  TQLAction::StopSignalled();
  FStop->Request();
}

void TQLDotNetBackedAction::TerminateAction() {
  TQLAction::TerminateAction();
  // The class's Terminate is called by the waiting run, on a thread of its own.
  FStop->EndNow();
}

void TQLDotNetBackedAction::RenameVariableReference(const String&, const String&) {
  throw Exception(u"Not implemented");
}

// ---- mail ------------------------------------------------------------------------------------------------------

TOnMailReceivedWithAction TQLDotNetBackedAction::GetOnReceivedActionMail() const {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  return FOnReceivedActionMail;
}

void TQLDotNetBackedAction::SetOnReceivedActionMail(TOnMailReceivedWithAction handler) {
  {
    // Stored before AddMailbox is called, so that mail delivered during that call already finds
    // its handler.
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FOnReceivedActionMail = std::move(handler);
  }
  try {
    RunInContext(CLASS_CustomActionMailboxContext, [&](const std::shared_ptr<IDispatch>&) {
      const IManagedObjectPtr object = GetActionObject();
      if (!object || !object->Implements(kBackedMailbox)) return;
      std::vector<TManagedArg> args{TManagedArg::Native(TManagedArg::wkMailbox, FMailboxOpener)};
      object->Invoke(kBackedMailbox, u"AddMailbox", args);
      // Set after the call has returned, so that the destructor does not take back a mailbox that
      // AddMailbox refused with an exception.
      FMailboxGiven = true;
    });
  } catch (const ECLRException& e) {
    LogManagedException(*this, u"Error executing activity for action : ", e);
  } catch (const Exception& e) {
    LogError(u"Error executing activity for action : " + e.Message());
  }
}

void TQLDotNetBackedAction::SendToAll(const std::shared_ptr<IDispatch>& message) {
  try {
    RunInContext(CLASS_CustomActionMailboxContext, [&](const std::shared_ptr<IDispatch>& context) {
      // Unlike CleanUp, this makes the instance if there is none yet. With a class that lacks the
      // mailbox interface the message goes nowhere, and nothing is logged here.
      const IManagedObjectPtr object = GetActionObject();
      if (!object || !object->Implements(kBackedMailbox)) return;
      std::vector<TManagedArg> args{TManagedArg::Native(TManagedArg::wkMessage, message),
                                    ContextArg(TManagedArg::wkMailboxContext, context)};
      object->Invoke(kBackedMailbox, u"SendMessage", args);
    });
  } catch (const ECLRException& e) {
    LogManagedException(*this, u"Error executing activity for action : ", e);
  } catch (const Exception& e) {
    LogError(u"Error executing activity for action : " + e.Message());
  }
}

void TQLDotNetBackedAction::MailArrived(const std::shared_ptr<IDispatch>& message) {
  // This is a copy taken under the lock, so the handler runs without FLock held and may itself be
  // replaced meanwhile.
  const TOnMailReceivedWithAction handler = GetOnReceivedActionMail();
  if (handler) handler(message, *this);
}

// ---- clean-up ----------------------------------------------------------------------------------------------------

void TQLDotNetBackedAction::CleanUp() {
  IManagedObjectPtr object;
  {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Read directly, as GetActionObject would load the assembly only to clean up an instance that
    // never existed.
    object = FObject;
  }
  if (!object || !object->Implements(kBackedCleanup)) return;
  RunInContext(CLASS_CustomActionDesignTimeContext, [&](const std::shared_ptr<IDispatch>& context) {
    std::vector<TManagedArg> args{ContextArg(TManagedArg::wkDesignTimeContext, context)};
    object->Invoke(kBackedCleanup, u"OnCleanup", args);
  });
}

void TQLDotNetBackedAction::NotifyUnloadPending() {
  try {
    CleanUp();
  } catch (const Exception&) {
    // The domain goes whatever the clean-up answers.
  }
  std::lock_guard<std::recursive_mutex> lock(FLock);
  // Comes after the clean-up, which still needs the instance. Clearing the flag as well keeps the
  // destructor from calling RemoveMailbox on a later instance that was never given the mailbox.
  FObject.reset();
  FMailboxGiven = false;
}

}  // namespace ql
