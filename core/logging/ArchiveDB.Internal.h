// Helpers that the log archive database's source files share.
#pragma once

#include "base/Text.h"

namespace ql {

namespace archive_detail {

// A project as its build rows name it: its file name without folder (the archive's own name comes
// from the same name).
inline String ProjectNameOf(const String& projectFileName) {
  const size_t slash = projectFileName.find_last_of(u"/\\");
  return slash == String::npos ? projectFileName : projectFileName.substr(slash + 1);
}

}  // namespace archive_detail

}  // namespace ql
