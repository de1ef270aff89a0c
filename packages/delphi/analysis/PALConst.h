// The target compilers Pascal Analyzer knows, with their display names and palcmd switch names.
#pragma once

#include "base/Text.h"
#include "platform/rtl/TypInfo.h"

namespace ql::delphipack {

// The ordinals are stored; names and display names come from the table in PALConst.cpp.
enum TPALCompilerVersion : int {
  cvBP = 0,
  cvD7 = 7,
  cvD8 = 8,
  CD11W32 = 96,
  CD11OSXARM64 = 106,
};
constexpr int kPALCompilerCount = 107;
const TEnumInfo& QlEnumTypeInfo(TPALCompilerVersion*);

// Display name ("Delphi 11 for Win32"); empty outside the table.
String PalCompilerDisplayName(int compiler);
// The palcmd switch name without its "/": "CBP", "CD1" .. "CD7" (Delphi 8 too), "CD9W" .. "CD10N",
// then the value's own name; empty outside the table.
String PalCompilerToString(int compiler);

}  // namespace ql::delphipack
