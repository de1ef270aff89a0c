// How the IDE's own files spell numbers: the run-time library's integer rules (optional sign,
// decimal, "$" or "0x" hexadecimal, nothing after), hexadecimal fields stored without their "$"
// (so "$00400000" stored that way reads "$$00400000" and gives the default), and floats with "."
// whatever the locale. Every reader of project files goes through here.
#pragma once

#include <cstdint>

#include "base/Text.h"

namespace ql::delphipack {

int32_t DelphiStrToIntDef(StringView text, int32_t defaultValue);
int64_t DelphiStrToInt64Def(StringView text, int64_t defaultValue);
// "$" + text read as an integer (an unsigned 32-bit field such as an image base).
int64_t DelphiHexFieldToInt(StringView text, int64_t defaultValue);
double DelphiStrToFloatDef(StringView text, double defaultValue);

}  // namespace ql::delphipack
