// Number texts of the IDE's files.
#include "packages/delphi/versions/DelphiText.h"

#include "platform/rtl/SysUtils.h"

namespace ql::delphipack {

// Parses number texts with the run-time library and gives back the caller's default when a text
// does not qualify.
int32_t DelphiStrToIntDef(StringView text, int32_t defaultValue) { return StrToIntDef(text, defaultValue); }

int64_t DelphiStrToInt64Def(StringView text, int64_t defaultValue) { return StrToInt64Def(text, defaultValue); }

int64_t DelphiHexFieldToInt(StringView text, int64_t defaultValue) {
  int64_t value = 0;
  // The added "$" makes a sign or a second "$" fail, so "$1F" gives the default. The upper limit
  // keeps results within 32 unsigned bits.
  if (!TryStrToInt64(u"$" + String(text), value) || value < 0 || value > 0xFFFFFFFFll) return defaultValue;
  return value;
}

double DelphiStrToFloatDef(StringView text, double defaultValue) { return StrToFloatDef(text, defaultValue); }

}  // namespace ql::delphipack
