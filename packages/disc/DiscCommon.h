// What every family of the disc package uses: paths as the actions take them, and the texts of
// errors for the log.
#pragma once

#include <string>

#include "base/Exception.h"
#include "base/Text.h"
#include "platform/rtl/WinFiles.h"

namespace ql::discpack {

// The text of an action property as a path: both separators become '/'.
inline std::string ToPath(const String& text) { return winfiles::NormaliseSeparators(ToUtf8(text)); }

// The text of an error: our own exceptions' message, else what() as UTF-8.
inline String MessageOf(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

}  // namespace ql::discpack
