// Reading the result files of the NUnit 2.6 and 3.0 console runners into unit-test records.
// Thread-safety: stateless; each call reads its own file.
#pragma once

#include "core/foundation/UnitTestXML.h"
#include "platform/rtl/TypInfo.h"

namespace ql::dotnetpack {

namespace nunit {
QL_ENUM(TNUnitVersion, Version26, Version30)
QL_ENUM(TNUnitCategoryMaskType, None, Include, Exclude)
}  // namespace nunit
using nunit::TNUnitCategoryMaskType;
using nunit::TNUnitVersion;

// "NUnit 2.6" or "NUnit 3.0".
String NUnitVersionDesc(TNUnitVersion version);

class TNUnitUtils {
 public:
  // Reads the file in the given format; a missing file or one that is not XML gives no records.
  // startTime 0 takes the run's start from the file. Raises on a value that does not read.
  static void LoadNUnitResultsFile(TNUnitVersion version, const String& fileName, TQLArrayOfNUnitTestResult& results,
                                   TDateTime startTime);
  // The format chosen by the root element; raises for any other root.
  static void LoadNUnitResultsFile(const String& fileName, TQLArrayOfNUnitTestResult& results);
};

}  // namespace ql::dotnetpack
