// Small conversions between booleans, characters, hexadecimal and text.
#include "core/foundation/TypeConversions.h"

#include "base/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace ql::TypeConversions {

String BooleanToString(bool value) { return value ? u"True" : u"False"; }

String BooleanToText(bool value) { return BooleanToString(value); }

bool StringToBoolean(StringView text) { return UpperCase(text) == u"TRUE"; }

String BooleanToPlusMinus(uint16_t value) { return value != 0 ? u"+" : u"-"; }

// Two is a minimum width, not a limit: 0 gives "00", while 300 keeps all three digits as "12C".
String CharToHex(Char c) { return IntToHex(static_cast<uint16_t>(c), 2); }

Char HexToChar(StringView hexStr) {
  if (hexStr.size() != 2) throw Exception(u"Bad format of HexStr : " + String(hexStr));
  // The "$" makes StrToInt read hexadecimal; bad digits of the right length, such as "zz", fail
  // here with its EConvertError.
  return static_cast<Char>(StrToInt(u"$" + String(hexStr)));
}

}  // namespace ql::TypeConversions
