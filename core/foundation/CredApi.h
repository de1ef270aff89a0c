// The credential store's types and constants, and the credential-UI tests of authentication
// error codes (Win32 codes, NT status codes and their HRESULT forms).
#pragma once

#include <cstdint>

#include "platform/win/CredentialStore.h"

namespace ql {

using win::CRED_PERSIST_ENTERPRISE;
using win::CRED_PERSIST_LOCAL_MACHINE;
using win::CRED_PERSIST_SESSION;
using win::CRED_TYPE_DOMAIN_PASSWORD;
using win::CRED_TYPE_GENERIC;

constexpr uint32_t CRED_MAX_CREDENTIAL_BLOB_SIZE = 5 * 512;  // bytes
constexpr uint32_t CRED_MAX_STRING_LENGTH = 256;             // characters, comments included

// The HRESULT forms of a Win32 error and of an NT status.
constexpr uint32_t HRESULT_FROM_WIN32(uint32_t code) {
  return static_cast<int32_t>(code) <= 0 ? code : ((code & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}
constexpr uint32_t HRESULT_FROM_NT(uint32_t status) { return status | 0x10000000u; }

// A wrong user name or password.
bool CREDUIP_IS_USER_PASSWORD_ERROR(uint32_t status);
// A security downgrade was detected.
bool CREDUIP_IS_DOWNGRADE_ERROR(uint32_t status);
// The password expired or must change.
bool CREDUIP_IS_EXPIRED_ERROR(uint32_t status);
// Any of the three above.
bool CREDUI_IS_AUTHENTICATION_ERROR(uint32_t status);
// Authentication errors that prompting again cannot mend (account disabled, locked, ...).
bool CREDUI_NO_PROMPT_AUTHENTICATION_ERROR(uint32_t status);

}  // namespace ql
