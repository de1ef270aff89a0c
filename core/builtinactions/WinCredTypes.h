// What the credential-store actions share: the kind of entry and how long it persists, which
// reach the store as ordinal + 1 (type 1 generic, 2 domain password; persistence 1 the login
// session, 2 this machine, 3 enterprise).
#pragma once

#include <cstdint>

#include "platform/rtl/TypInfo.h"

namespace ql {

enum class TWinCredentialType : uint8_t { Generic, DomainPassword };
QL_ENUM_INFO(TWinCredentialType, Generic, DomainPassword)

enum class TWinCredentialPersistence : uint8_t { Session, LocalMachine, Enterprise };
QL_ENUM_INFO(TWinCredentialPersistence, Session, LocalMachine, Enterprise)

inline uint32_t StoreValue(TWinCredentialType type) { return static_cast<uint32_t>(type) + 1; }
inline uint32_t StoreValue(TWinCredentialPersistence persistence) { return static_cast<uint32_t>(persistence) + 1; }

}  // namespace ql
