// The typing rule for variable default values.
#include "core/variables/Utils.h"

#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {
// Values the original parser used to mark a failed parse; kept so that those exact texts type
// the same way.
constexpr int32_t kIntSentinel = -989898999;
constexpr double kFloatSentinel = -0.989898999;
}  // namespace

Variant CreateDefaultValue(const Variant& value) {
  Variant result = value;
  if (result.IsEmptyOrNull()) return Variant(String());
  if (!VarCanConvertToString(result)) return result;
  const String s = LowerCase(VarToStr(result));
  if (StartsStr(u"0x", s) || StartsStr(u"x", s) || StartsStr(u"$", s)) return result;
  int32_t i = kIntSentinel;
  if (s.find(u'.') == String::npos) i = StrToIntDef(s, kIntSentinel);
  const double f = StrToFloatDef(s, kFloatSentinel);
  if (i != kIntSentinel)
    result = Variant(static_cast<int>(i));
  else if (f != kFloatSentinel)
    result = Variant(f);
  else if (s == u"true")
    result = Variant(true);
  else if (s == u"false")
    result = Variant(false);
  if (result.IsEmptyOrNull()) return Variant(String());
  return result;
}

}  // namespace ql
