// The credential delete action.
#include "core/builtinactions/WinCredDeleteAction.h"

#include <mutex>

#include "core/actions/Service.h"
#include "core/foundation/CredentialManager.h"

namespace ql {

// Deletes one entry from the credential store, found by application name and credential type.
// Validate checks the raw property. Execute expands it, calls the store and turns an exception
// into an error message and a failed action. The names given to the builder here are those under
// which a project stores the properties.
QL_DEFINE_CLASS(TWindowsCredentialDeleteAction, TQLAction) {
  using T = TWindowsCredentialDeleteAction;
  b.SerializeAs(u"action.windows.cred.delete");
  b.String(u"Application", &T::FApplication);
  b.Enum<TWinCredentialType>(u"CredentialType", &T::FCredentialType);
}

const TQLActionTypeInfo& TWindowsCredentialDeleteAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Windows Cred Manager Delete", u"credentials delete windows", false};
  return info;
}

bool TWindowsCredentialDeleteAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (FApplication.empty()) error->AddError(u"Application", u"Application is required", nullptr);
  // The answer comes from the error object, so an error that it already held also makes this
  // false.
  return error->GetErrors().Count() == 0;
}

bool TWindowsCredentialDeleteAction::Execute() {
  String application;
  // A name that cannot be expanded ends the action before the store is touched.
  if (!TryExpandExpression(u"ApplicationName", FApplication, application, true)) return false;
  try {
    // Deleting an entry that does not exist is a failure too: it ends in the handler below with an
    // error message.
    TCredentialManager::DeleteCredential(application, StoreValue(FCredentialType));
  } catch (const Exception& e) {
    SendLogMessage(e.Message(), TStatusTag::Error);
    return false;
  }
  SendLogMessage(u"Deleted credentials for [" + application + u"] from credential manager", TStatusTag::Success);
  return true;
}

namespace WinCredDeleteAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Windows", ActionClassOf<TWindowsCredentialDeleteAction>(), u"HWINCREDDELETE");
  });
}

}  // namespace WinCredDeleteAction

}  // namespace ql
