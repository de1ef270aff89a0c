// Set values as bracketed name lists ("[a,b]") over the enumeration tables of the type layer.
#pragma once

#include <cstdint>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {

class TEnumInfo;

// Raised by StringToSet for a name that is not a member of the type.
QL_DECLARE_EXCEPTION(EPropertyConvertError, Exception);

// Set conversions of the system's own; a set is a 32-bit value, bit n = member with ordinal n.
// Stateless, thread-safe.
class TSetUtils {
 public:
  TSetUtils() = delete;

  // "[" + member names in ordinal order, comma-separated + "]"; empty text without a type.
  static String SetToStringQL(const TEnumInfo* ATypeInfo, uint32_t Value);
  // The set of a name list; empty text gives 0. Leading blanks and "[" are skipped; names end at
  // runs of blanks, commas or "]". Exception "Invalid Enum Value!" for an unknown name.
  static uint32_t StringToSetQL(const TEnumInfo& ATypeInfo, StringView Value);
};

// The run-time library's set text: names joined by ",", in brackets when asked.
String SetToString(const TEnumInfo& typeInfo, uint32_t value, bool brackets = true);
// The run-time library's set parser: the same name list as StringToSetQL; an unknown name raises
// EPropertyConvertError "Invalid property element: <name>".
uint32_t StringToSet(const TEnumInfo& typeInfo, StringView value);

}  // namespace ql
