// The action vocabulary's few routines.
#include "core/actions/Types.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

TCustomPropType ConstToXMLPropType(int storeType) {
  static const TCustomPropType kTable[] = {ptString, ptStrings, ptInteger, ptString, ptDateTime, ptDouble};
  // An index outside the table falls back to ptString: 2 gives ptInteger, while -1 and 6 both give
  // ptString.
  return storeType >= 0 && storeType < 6 ? kTable[storeType] : ptString;
}

String ActionCopyRight() {
  int year = 0, month = 0, day = 0;
  DecodeDate(Now(), year, month, day);
  // The closing year is read from the clock on each call.
  return u"Copyright \u00A9 2004-" + IntToStr(year) + u" Orvel Software";
}

}  // namespace ql
