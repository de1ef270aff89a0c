// GUIDs: random version-4 identifiers and their 38-character text form.
#pragma once

#include <cstdint>

#include "base/Text.h"

namespace ql {

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  friend bool operator==(const TGUID&, const TGUID&) = default;
};

// A new random (version 4) GUID from the system's random source. Thread-safe.
TGUID CreateGUID();
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
String GUIDToString(const TGUID& guid);
// Parses the braced form (either case); false when it is not one.
bool TryStringToGUID(StringView text, TGUID& guid);
// The text of a new GUID.
String NewGUIDText();

}  // namespace ql
