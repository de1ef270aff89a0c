// What the professional package's actions share: paths as the system takes them and the text of
// an error for the log.
#pragma once

#include <exception>
#include <string>

#include "base/Exception.h"
#include "base/Text.h"
#include "platform/rtl/WinFiles.h"

namespace ql::propack {

// The text of an action property as a path: both separators become '/'.
inline std::string PathOf(const String& text) { return winfiles::NormaliseSeparators(ToUtf8(text)); }

// Our own exceptions' message, else what() as UTF-8.
inline String MessageOf(const std::exception& e) {
  if (auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return FromUtf8(e.what());
}

}  // namespace ql::propack
