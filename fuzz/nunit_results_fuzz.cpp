// Fuzz target: the NUnit result readers over an arbitrary result file. The first byte picks the
// reader (the 2.6 format, the 3.0 format, or the one that tells them apart by the root) and whether
// the run's start is given; the rest is the file, written in a folder of this process's own. What
// is read is then totalled and written as the metric's XML, which must load again. A crash, hang,
// sanitizer report or an escaping exception other than the reader's own is a finding.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/Exception.h"
#include "core/foundation/XML.h"
#include "packages/dotnet/nunit/NUnitResults.h"

namespace {

using namespace ql;

std::string gFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string folder = "/tmp/ql-nunit-results-fuzz-XXXXXX";
  if (!mkdtemp(folder.data())) std::abort();
  gFile = folder + "/TestResult.xml";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::ofstream(gFile, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data) + 1,
                                                                   static_cast<std::streamsize>(size - 1));
  const String file = FromUtf8(gFile);
  TQLArrayOfNUnitTestResult results;
  try {
    const TDateTime start = (data[0] & 4) ? 45000.5 : 0;
    switch (data[0] & 3) {
      case 0: dotnetpack::TNUnitUtils::LoadNUnitResultsFile(dotnetpack::nunit::Version26, file, results, start); break;
      case 1: dotnetpack::TNUnitUtils::LoadNUnitResultsFile(dotnetpack::nunit::Version30, file, results, start); break;
      default: dotnetpack::TNUnitUtils::LoadNUnitResultsFile(file, results);
    }
  } catch (const Exception&) {
    return 0;
  }
  const String xml = GetResultsTotal(results, u"fuzz")->AsXmlString();
  TXMLDocument again;
  if (!again.LoadXML(xml)) {
    std::fprintf(stderr, "nunit_results_fuzz: the metric's XML does not load\n%s\n", ToUtf8(xml).c_str());
    std::abort();
  }
  return 0;
}
