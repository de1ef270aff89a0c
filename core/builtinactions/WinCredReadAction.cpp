// The credential read action.
#include "core/builtinactions/WinCredReadAction.h"

#include <mutex>

#include "core/actions/Service.h"
#include "core/foundation/CredentialManager.h"

namespace ql {

// Fetches one stored credential and puts its user name and secret into two variables named by the
// user. Execute works in a fixed order: expand the three properties, check that both variables
// exist, read the store, then assign. Variable mistakes are therefore reported before any secret
// is fetched. An exception on the way from the store to the variables becomes an error message and
// a failed action.
QL_DEFINE_CLASS(TWindowsCredentialReadAction, TQLAction) {
  using T = TWindowsCredentialReadAction;
  b.SerializeAs(u"action.windows.cred.read");
  b.String(u"Application", &T::FApplication);
  b.String(u"UserNameVariable", &T::FUserNameVariable).TypeName(u"TVariableName");
  b.String(u"SecretVariable", &T::FSecretVariable).TypeName(u"TVariableName");
  b.Enum<TWinCredentialType>(u"CredentialType", &T::FCredentialType);
}

const TQLActionTypeInfo& TWindowsCredentialReadAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Windows Cred Manager Read", u"credentials read windows", false};
  return info;
}

bool TWindowsCredentialReadAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (FApplication.empty()) error->AddError(u"Application", u"Application is required", nullptr);
  if (FUserNameVariable.empty()) error->AddError(u"UserNameVariable", u"UserNameVariable is required", nullptr);
  if (FSecretVariable.empty()) error->AddError(u"SecretVariable", u"SecretVariable is required", nullptr);
  // True only while the error object is empty, so all the missing properties are reported in one
  // pass.
  return error->GetErrors().Count() == 0;
}

bool TWindowsCredentialReadAction::Execute() {
  String application, userNameVariable, secretVariable;
  if (!TryExpandExpression(u"ApplicationName", FApplication, application, true)) return false;
  if (!TryExpandExpression(u"UserNameVariable", FUserNameVariable, userNameVariable, true)) return false;
  if (!TryExpandExpression(u"SecretVariable", FSecretVariable, secretVariable, true)) return false;
  // The expanded names are checked, not the raw properties, and both of them before either is
  // assigned. A wrong secret variable thus cannot leave the user name changed on its own.
  for (const String* name : {&userNameVariable, &secretVariable}) {
    if (!IsVariableDefined(*name)) {
      SendLogMessage(u"Variable not defined : " + *name, TStatusTag::Error);
      return false;
    }
  }
  try {
    std::shared_ptr<ICredential> credential =
        TCredentialManager::ReadCredential(application, StoreValue(FCredentialType));
    // No credential means that no entry was found. The action fails here without sending a
    // message.
    if (!credential) return false;
    // This only warns. The secret is still assigned and the action can succeed.
    if (GetVariableType(secretVariable) != btPassword)
      LogWarning(u"Variable " + secretVariable +
                 u" is not a password variable: the secret it receives can show wherever the variable is shown");
    // The assignments stay inside the try, so an Exception raised by either is logged and fails
    // the action like one from the store.
    SetVariable(userNameVariable, Variant(credential->GetUserName()));
    SetVariable(secretVariable, Variant(credential->GetSecret()));
  } catch (const Exception& e) {
    SendLogMessage(e.Message(), TStatusTag::Error);
    return false;
  }
  SendLogMessage(u"Credential retrevied : " + application, TStatusTag::Success);
  return true;
}

namespace WinCredReadAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Windows", ActionClassOf<TWindowsCredentialReadAction>(), u"HWINCREDREAD");
  });
}

}  // namespace WinCredReadAction

}  // namespace ql
