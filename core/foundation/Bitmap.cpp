// Images as hexadecimal text, as project files store them.
#include "core/foundation/Bitmap.h"

#include "base/Exception.h"
#include "base/Format.h"

namespace ql {

String TBitmapUtils::GetBitmapAsString(const TBytes& ABitmap) {
  static constexpr Char kDigits[] = u"0123456789ABCDEF";
  String text;
  text.reserve(ABitmap.size() * 2);
  for (uint8_t b : ABitmap) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

void TBitmapUtils::SetBitmapFromString(StringView AString, TBytes& ABitmap) {
  TBytes bytes(AString.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int hi = HexDigitValue(AString[2 * i]);
    const int lo = HexDigitValue(AString[2 * i + 1]);
    // A cut-off image would only fail later, far from its cause.
    if (hi < 0 || lo < 0) throw EConvertError(Format(u"Invalid hexadecimal image text at position %d", 2 * i + 1));
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  ABitmap = std::move(bytes);
}

}  // namespace ql
