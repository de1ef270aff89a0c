// The typing rule for variable default values.
#pragma once

#include "platform/com/Variant.h"

namespace ql {

// "12" -> integer 12, "1.5" -> float, "true" -> Boolean; hexadecimal-looking texts ("0x..", "x..",
// "$..") stay text; empty or null -> the empty text; anything else unchanged.
Variant CreateDefaultValue(const Variant& value);

}  // namespace ql
