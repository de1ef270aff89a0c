// The credential write action.
#include "core/builtinactions/WinCredWriteAction.h"

#include <mutex>

#include "core/actions/Service.h"
#include "core/foundation/CredentialManager.h"
#include "core/foundation/Strings.h"

namespace ql {

namespace {

// An expansion error ends with the text it failed on, in brackets with a caret (U+2038) at the
// place of the fault. That text is the secret: the echo goes, and so does any other copy of it.
String WithoutEcho(const String& message, const String& secret) {
  String text = message;
  const size_t open = text.rfind(u" [");
  // The cut is made only when the message ends with the closing bracket. "Bad name [ab]" becomes
  // "Bad name", while "Bad [x] name" stays whole.
  if (open != String::npos && !text.empty() && text.back() == u']') text.erase(open);
  // The caret has to go before the replacement. A copy such as "ab", caret, "c" would not match
  // the secret "abc" while the caret splits it.
  std::erase(text, u'\u2038');
  // With an empty secret there is nothing to search for, so the text is returned as it stands.
  return secret.empty() ? text : FastReplace(text, secret, u"*****", true);
}

}  // namespace

QL_DEFINE_CLASS(TWindowsCredentialWriteAction, TQLAction) {
  using T = TWindowsCredentialWriteAction;
  b.SerializeAs(u"action.windows.cred.write");
  b.String(u"Application", &T::FApplication);
  b.String(u"UserName", &T::FUserName);
  // The encrypted mark goes with the property itself: it is stored encrypted and appears masked
  // when the property values are logged.
  b.String(u"Secret", &T::FSecret).Encrypted();
  b.Enum<TWinCredentialType>(u"CredentialType", &T::FCredentialType);
  b.Enum<TWinCredentialPersistence>(u"Persistence", &T::FPersistence);
}

const TQLActionTypeInfo& TWindowsCredentialWriteAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Windows Cred Manager Write", u"credentials write windows", false};
  return info;
}

// Only the raw properties are checked. A secret made up of one variable passes here even if that
// variable turns out to be empty, which is why Execute checks again.
bool TWindowsCredentialWriteAction::Validate(const std::shared_ptr<IQLActionValidationError>& error) {
  if (FApplication.empty()) error->AddError(u"Application", u"Application is required", nullptr);
  if (FUserName.empty()) error->AddError(u"UserName", u"UserName is required", nullptr);
  if (FSecret.empty()) error->AddError(u"Secret", u"Secret is required", nullptr);
  return error->GetErrors().Count() == 0;
}

bool TWindowsCredentialWriteAction::Execute() {
  String application, userName, secret;
  if (!TryExpandExpression(u"ApplicationName", FApplication, application, true)) return false;
  if (!TryExpandExpression(u"UserName", FUserName, userName, true)) return false;
  try {
    // The secret does not go through TryExpandExpression like the two values above. Calling the
    // throwing form here lets this method clean the error text before it is logged.
    secret = ExpandExpression(FSecret, true);
  } catch (const Exception& e) {
    // The raw property is passed on, because the expansion failed and the local variable holds
    // nothing to search for.
    LogError(u"Error expanding Secret : " + WithoutEcho(e.Message(), FSecret));
    return false;
  }
  // Reached when the property has text but expands to nothing, for example a single variable with
  // an empty value.
  if (secret.empty()) {
    LogError(u"Secret is empty");
    return false;
  }
  try {
    // Both enums are converted to the numbers of the store, so the defaults go out as type 1 and
    // persistence 2.
    TCredentialManager::WriteCredential(application, userName, secret, StoreValue(FCredentialType),
                                        StoreValue(FPersistence));
  } catch (const Exception& e) {
    SendLogMessage(e.Message(), TStatusTag::Error);
    return false;
  }
  SendLogMessage(u"Wrote credentials for [" + application + u"] to credential manager", TStatusTag::Success);
  return true;
}

namespace WinCredWriteAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Windows", ActionClassOf<TWindowsCredentialWriteAction>(), u"HWINCREDWRITE");
  });
}

}  // namespace WinCredWriteAction

}  // namespace ql
