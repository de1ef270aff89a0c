// Reading, writing and deleting entries of the per-user credential store, for the build actions
// that keep passwords there. The application name is the entry's target name.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {

// A snapshot of one stored credential. Immutable, so thread-safe.
class ICredential {
 public:
  virtual ~ICredential() = default;
  virtual String GetApplicationName() const = 0;
  virtual String GetUserName() const = 0;
  virtual String GetSecret() const = 0;
  virtual String GetComment() const = 0;
  virtual uint32_t GetCredentialType() const = 0;
  // Type, application name, user name and comment; never the secret.
  virtual String ToString() const = 0;
};

class TCredentialWrapper final : public ICredential {
 public:
  TCredentialWrapper(uint32_t type, String applicationName, String userName, String comment, String secret);
  ~TCredentialWrapper() override;  // wipes the secret
  String GetApplicationName() const override { return applicationName_; }
  String GetUserName() const override { return userName_; }
  String GetSecret() const override { return secret_; }
  String GetComment() const override { return comment_; }
  uint32_t GetCredentialType() const override { return type_; }
  String ToString() const override;

 private:
  uint32_t type_;
  String applicationName_;
  String userName_;
  String comment_;
  String secret_;
};

// Class operations only; thread-safe. Where no credential store (Secret Service) is reachable,
// every operation raises win::ECredentialStoreUnavailable (an EOSError) saying so.
class TCredentialManager {
 public:
  TCredentialManager() = delete;

  // None when the store has no such entry or the read fails.
  static std::shared_ptr<ICredential> ReadCredential(StringView applicationName, uint32_t type);

  // EArgumentNilException for an empty application name, user name or secret (in that order);
  // EArgumentOutOfRangeException for a secret over 2560 bytes in UTF-16 or a comment of 256
  // characters or more; EOSError when the store refuses.
  static void WriteCredential(StringView applicationName, StringView userName, StringView secret, uint32_t persistence);
  static void WriteCredential(StringView applicationName, StringView userName, StringView secret, uint32_t type,
                              uint32_t persistence);
  static void WriteCredential(StringView applicationName, StringView userName, StringView secret, uint32_t persistence,
                              StringView comment);
  static void WriteCredential(StringView applicationName, StringView userName, StringView secret, uint32_t type,
                              uint32_t persistence, StringView comment);

  // EArgumentNilException for an empty application name; EOSError when the delete fails (for a
  // missing entry with ErrorCode() 1168).
  static void DeleteCredential(StringView applicationName, uint32_t type);
  static void DeleteCredential(StringView applicationName);
};

}  // namespace ql
