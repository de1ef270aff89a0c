// Images as hexadecimal text, as project files store them. There is no image class yet: the
// conversions work on the image's file bytes.
#pragma once

#include "base/Text.h"
#include "platform/rtl/Classes.h"

namespace ql {

// Stateless, thread-safe.
class TBitmapUtils {
 public:
  TBitmapUtils() = delete;

  // Two upper-case hexadecimal digits per byte.
  static String GetBitmapAsString(const TBytes& ABitmap);
  // Half the text's length in bytes (a last odd digit is ignored). EConvertError for a character
  // that is no hexadecimal digit; the buffer is then left as it was.
  static void SetBitmapFromString(StringView AString, TBytes& ABitmap);
};

}  // namespace ql
