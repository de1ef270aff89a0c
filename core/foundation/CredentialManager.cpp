// The credential manager over the platform credential store.
#include "core/foundation/CredentialManager.h"

#include <string.h>

#include "core/foundation/CredApi.h"
#include "base/Format.h"
#include "platform/win/CredentialStore.h"

namespace ql {

namespace {

// Checks arguments, calls the platform store and returns a read entry as an object with its own
// copies of the fields. The shorter write and delete forms only fill in defaults and end in the
// fullest form, which holds the checks. Wipe zeroes the local record's secret after the store call
// of a write, whether it returned or threw, and after a read has been copied out; the wrapper
// zeroes its own copy on destruction.
void Wipe(String& s) {
  // Must run before clear(), which sets size() to 0 and would leave nothing to overwrite. The
  // compiler may not drop explicit_bzero, unlike a plain memset.
  explicit_bzero(s.data(), s.size() * sizeof(Char));
  s.clear();
}

}  // namespace

TCredentialWrapper::TCredentialWrapper(uint32_t type, String applicationName, String userName, String comment,
                                       String secret)
    : type_(type),
      applicationName_(std::move(applicationName)),
      userName_(std::move(userName)),
      comment_(std::move(comment)),
      secret_(std::move(secret)) {}

TCredentialWrapper::~TCredentialWrapper() { Wipe(secret_); }

String TCredentialWrapper::ToString() const {
  return Format(u"CredentialType: %u, ApplicationName: %s, UserName: %s, Comment: %s", type_, applicationName_,
                userName_, comment_);
}

std::shared_ptr<ICredential> TCredentialManager::ReadCredential(StringView applicationName, uint32_t type) {
  win::TStoredCredential stored;
  // Handlers are tried in order, so the narrow one stays ahead of std::exception; otherwise an
  // unreachable store could be reported as a missing entry.
  try {
    if (!win::CredRead(applicationName, type, stored)) return nullptr;
  } catch (const win::ECredentialStoreUnavailable&) {
    throw;  // a missing store is not a missing entry
  } catch (const std::exception&) {
    Wipe(stored.Secret);
    return nullptr;
  }
  // The constructor takes its strings by value, so these are copies and wiping stored.Secret
  // afterwards leaves the credential intact.
  auto credential = std::make_shared<TCredentialWrapper>(stored.Type, stored.TargetName, stored.UserName,
                                                         stored.Comment, stored.Secret);
  Wipe(stored.Secret);
  return credential;
}

void TCredentialManager::WriteCredential(StringView applicationName, StringView userName, StringView secret,
                                         uint32_t persistence) {
  WriteCredential(applicationName, userName, secret, CRED_TYPE_GENERIC, persistence, StringView());
}

void TCredentialManager::WriteCredential(StringView applicationName, StringView userName, StringView secret,
                                         uint32_t type, uint32_t persistence) {
  WriteCredential(applicationName, userName, secret, type, persistence, StringView());
}

// With five arguments the type of the last one picks the overload: text means persistence and
// comment, a number means type and persistence.
void TCredentialManager::WriteCredential(StringView applicationName, StringView userName, StringView secret,
                                         uint32_t persistence, StringView comment) {
  WriteCredential(applicationName, userName, secret, CRED_TYPE_GENERIC, persistence, comment);
}

void TCredentialManager::WriteCredential(StringView applicationName, StringView userName, StringView secret,
                                         uint32_t type, uint32_t persistence, StringView comment) {
  if (applicationName.empty()) throw EArgumentNilException(u"applicationName is required");
  if (userName.empty()) throw EArgumentNilException(u"userName is required");
  if (secret.empty()) throw EArgumentNilException(u"secret is required");
  // The limit counts bytes, not characters: 1280 UTF-16 units make 2560 bytes and pass, 1281 make
  // 2562 and throw.
  if (secret.size() * sizeof(Char) > CRED_MAX_CREDENTIAL_BLOB_SIZE) {
    throw EArgumentOutOfRangeException(u"The secret message has exceeded 2560 bytes.");
  }
  // The longest comment accepted has 255 characters.
  if (comment.size() >= CRED_MAX_STRING_LENGTH) {
    throw EArgumentOutOfRangeException(u"The comment message has exceeded 256 characters.");
  }
  win::TStoredCredential credential;
  credential.Type = type;
  credential.TargetName = String(applicationName);
  credential.UserName = String(userName);
  credential.Comment = String(comment);
  credential.Secret = String(secret);
  credential.Persist = persistence;
  try {
    win::CredWrite(credential);
  } catch (...) {
    Wipe(credential.Secret);
    throw;
  }
  Wipe(credential.Secret);
}

void TCredentialManager::DeleteCredential(StringView applicationName, uint32_t type) {
  if (applicationName.empty()) throw EArgumentNilException(u"applicationName is required");
  win::CredDelete(applicationName, type);
}

void TCredentialManager::DeleteCredential(StringView applicationName) {
  // An entry of the same name under another type stays.
  DeleteCredential(applicationName, CRED_TYPE_GENERIC);
}

}  // namespace ql
