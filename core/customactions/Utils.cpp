// Keyword forms of the custom-action enumerations.
#include "core/customactions/Utils.h"

#include "base/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

String QLUserEventTypeToString(TQLEventParamType value) { return value == ptInOut ? u"inout" : u"in"; }

TQLEventParamType QLUserEventStringToType(const String& value) {
  const String upper = UpperCase(value);
  if (upper == u"IN") return ptIn;
  if (upper == u"INOUT") return ptInOut;
  throw Exception(u"Unknown QLEventParamType : " + value);
}

}  // namespace ql
