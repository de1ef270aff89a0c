// Keyword forms of the custom-action enumerations.
#pragma once

#include "base/Text.h"
#include "core/customactions/Interfaces.h"

namespace ql {

// "in" or "inout".
String QLUserEventTypeToString(TQLEventParamType value);
// "IN" and "INOUT" in any case; anything else raises "Unknown QLEventParamType : " + the text.
TQLEventParamType QLUserEventStringToType(const String& value);

}  // namespace ql
