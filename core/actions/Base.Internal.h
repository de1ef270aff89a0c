// Helpers that the action base's source files share.
#pragma once

#include "platform/rtl/SysUtils.h"

namespace ql {

namespace action_detail {

inline bool IsBlank(const String& text) { return Trim(text).empty(); }

}  // namespace action_detail

}  // namespace ql
