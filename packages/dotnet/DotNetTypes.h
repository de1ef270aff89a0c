// The enumerations that several .NET action families share and that scripts see as constants.
#pragma once

#include "platform/rtl/TypInfo.h"

namespace ql::dotnetpack {

QL_ENUM(TDotNetDebugOptions, DebugOff, DebugFull, DebugPDBOnly)
QL_ENUM(TDotNetTarget, Exe, Lib, Module, WindowsExe)
QL_ENUM(TDotNetWarningLevels, WarnOff, WarnLevel1, WarnLevel2, WarnLevel3, WarnLevel4)
QL_ENUM(TNDocVersion, NDoc12, NDoc13)
QL_ENUM(TXenoCodeVersion, XenoCode2004, XenoCode2005, XenoCode2006, XenoCode2007, XenoCode2008)

}  // namespace ql::dotnetpack
