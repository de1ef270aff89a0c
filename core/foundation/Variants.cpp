// Variant tests, integer conversion and the type names the system shows for variant type codes.
#include "core/foundation/Variants.h"

#include "platform/com/Variant.h"

namespace ql {

// Answers questions about a variant from its type code, converts a variant to a 32-bit integer
// with Null read as 0, and maps type codes to display names; the functions share no state.
bool TVariantUtils::VarIsEmptyOrNull(const Variant& value) { return value.IsEmptyOrNull(); }

bool TVariantUtils::VarCanConvertToString(const Variant& value) {
  if (value.VarType() == varDispatch) {
    try {
      // Reading the text is itself the test: the result is dropped and a raised Exception becomes
      // false.
      value.AsString();
      return true;
    } catch (const Exception&) {
      return false;
    }
  }
  return !(value.IsArray() || value.VarType() == varUnknown);
}

String TVariantUtils::VarTypeName(uint16_t AType) {
  static const Char* const kNames[] = {u"Integer",  u"Integer",  u"Integer", u"Integer", u"Single",  u"Double",
                                       u"Currency", u"Date",     u"String",  u"Object",  u"Error",   u"Boolean",
                                       u"Variant",  u"Variant",  u"Double",  u"Integer", u"Integer", u"Byte",
                                       u"Word",     u"Cardinal", u"Int64"};
  // The flag bits must go before the table lookup: 8204 is 0x200C, which masks to 12 and gives
  // "Variant".
  const uint16_t code = AType & varTypeMask;
  if (code < sizeof kNames / sizeof kNames[0]) return kNames[code];
  if (code == varString || code == varUString) return u"String";
  return u"OleVariant";
}

int32_t VarToInt(const Variant& value) { return value.IsNull() ? 0 : value.AsInteger(); }

}  // namespace ql
