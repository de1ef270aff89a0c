// RTF read as HTML by the unrtf program (Debian's unrtf package, found on the PATH): the HTML it
// writes is laid out by the same code as the insert-text action's HTML.
#pragma once

#include <string>

#include "base/Text.h"

namespace ql::pdfpack {

// The HTML of the RTF file. Raises an Exception when unrtf cannot be started or fails.
String RtfToHtml(const std::string& path);

}  // namespace ql::pdfpack
