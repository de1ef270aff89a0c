// The include lines of a script ("//USEUNIT name" in JavaScript, "'USEUNIT name" in VBScript).
#pragma once

#include "platform/rtl/Classes.h"

namespace ql {

class TUseUnitParser {
 public:
  TUseUnitParser(const TStringList& lines, const String& language);
  // "'" for VBScript (any case), else "//".
  static String GetComment(const String& language);
  // The unit names of the lines that begin with the prefix at their first character, in order,
  // duplicates kept.
  void GetUsedUnits(TStringList& list) const;

 private:
  const TStringList& FLines;
  String FLanguage;  // lower-cased
  String FPrefix;
};

}  // namespace ql
