// Variant tests, integer conversion and the type names the system shows for variant type codes.
#pragma once

#include <cstdint>

#include "base/Text.h"

namespace ql {

class Variant;

// Stateless, thread-safe.
class TVariantUtils {
 public:
  TVariantUtils() = delete;

  static bool VarIsEmptyOrNull(const Variant& value);
  // Automation objects: whether their text can be read; otherwise false only for plain
  // interfaces and arrays.
  static bool VarCanConvertToString(const Variant& value);
  // "Integer", "String", "Variant", ... for a type code (flag bits ignored); "OleVariant" for codes
  // outside the table.
  static String VarTypeName(uint16_t AType);
};

// 0 for Null; otherwise the automation conversion to a 32-bit integer (EVariantTypeCastError).
int32_t VarToInt(const Variant& value);

}  // namespace ql
