// Display names of Windows code pages.
#pragma once

#include "base/Text.h"

namespace ql {

// Stateless, thread-safe.
class TUnicodeUtils {
 public:
  TUnicodeUtils() = delete;

  // The part of the code page's Windows display name between its parentheses ("ANSI - Latin I"
  // for 1252); "unknown" for a code page the table does not hold.
  static String CodePageToString(unsigned iCodePageID);
};

}  // namespace ql
