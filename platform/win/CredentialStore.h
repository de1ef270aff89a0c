// The per-user credential store on the Secret Service (libsecret over the D-Bus session bus).
// Entries are keyed by target name (case ignored) and type; the secret lives only in the
// service, never in a file of ours. Where no Secret Service is reachable every operation raises
// ECredentialStoreUnavailable at once, with a message that says so; nothing waits unbounded.
#pragma once

#include <cstdint>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql::win {

constexpr uint32_t CRED_TYPE_GENERIC = 1;
constexpr uint32_t CRED_TYPE_DOMAIN_PASSWORD = 2;
constexpr uint32_t CRED_PERSIST_SESSION = 1;  // gone when the login session ends
constexpr uint32_t CRED_PERSIST_LOCAL_MACHINE = 2;
constexpr uint32_t CRED_PERSIST_ENTERPRISE = 3;

// Error codes this store reports in EOSError::ErrorCode(), as the credential functions report them.
constexpr int ERROR_INVALID_PARAMETER = 87;
constexpr int ERROR_NOT_FOUND = 1168;
constexpr int ERROR_NO_SUCH_LOGON_SESSION = 1312;  // no credential store for this session
constexpr int ERROR_INTERNAL_ERROR = 1359;

// No Secret Service on the session bus (or it did not answer in time). ErrorCode() is
// ERROR_NO_SUCH_LOGON_SESSION.
class ECredentialStoreUnavailable : public EOSError {
 public:
  explicit ECredentialStoreUnavailable(const String& message) : EOSError(message, ERROR_NO_SUCH_LOGON_SESSION) {}
  const char* ClassName() const override { return "ECredentialStoreUnavailable"; }
};

struct TStoredCredential {
  uint32_t Type = CRED_TYPE_GENERIC;
  String TargetName;
  String UserName;
  String Comment;
  String Secret;
  uint32_t Persist = CRED_PERSIST_LOCAL_MACHINE;
};

// Free functions; thread-safe (each call is independent; libsecret serialises its own state).
// Failures raise EOSError: ERROR_INVALID_PARAMETER for a type or persistence out of range,
// ERROR_NOT_FOUND for a delete of a missing entry, ERROR_INTERNAL_ERROR when the service refuses,
// ECredentialStoreUnavailable as above.

// False when there is no such entry.
bool CredRead(StringView targetName, uint32_t type, TStoredCredential& credential);
// Replaces any entry of the same target name and type.
void CredWrite(const TStoredCredential& credential);
void CredDelete(StringView targetName, uint32_t type);

// Whether a Secret Service answers on the session bus now; the reason when not.
bool IsCredentialStoreAvailable(String* reason = nullptr);

}  // namespace ql::win
