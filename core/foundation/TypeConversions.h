// Small conversions between booleans, characters, hexadecimal and text.
#pragma once

#include <cstdint>

#include "base/Text.h"

namespace ql {
// The module's routines live in their own namespace: the command-line library has a
// StringToBoolean of its own, with other rules.
namespace TypeConversions {

// "True" or "False".
String BooleanToString(bool value);
String BooleanToText(bool value);
// True exactly when the text is "TRUE" ignoring ASCII case.
bool StringToBoolean(StringView text);
// "+" for a non-zero 16-bit boolean, "-" for zero.
String BooleanToPlusMinus(uint16_t value);
// The code unit in upper-case hexadecimal, at least two digits ("41", "12C").
String CharToHex(Char c);
// The character of a two-digit hexadecimal code. Exception "Bad format of HexStr : <text>" for
// any other length; EConvertError for digits that are not hexadecimal.
Char HexToChar(StringView hexStr);

}  // namespace TypeConversions
}  // namespace ql
