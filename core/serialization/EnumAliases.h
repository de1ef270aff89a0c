// The registry's enumeration aliases, looked up without a copy of the name.
#pragma once

#include "base/Text.h"

namespace ql {

class TEnumInfo;

// The current name registered for an old one, or nullptr when the stored name needs none. Points
// into the registry, which is filled during start-up only.
const String* FindEnumValueAlias(const TEnumInfo& enumType, StringView storedName);

}  // namespace ql
