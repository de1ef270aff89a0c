// The neutral record of one unit-test run and its XML text for the CI server's importer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "platform/rtl/DateUtils.h"

namespace ql {

// One test's outcome.
struct TQLUnitTestResult {
  bool Result = false;    // the test passed
  bool Executed = false;  // the test ran
  String Name;
  String Message;
  String StackTrace;
  int64_t Time = 0;  // duration, in the unit the test action supplies (milliseconds)
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;

  // The QLUnitTestResult element of this result.
  String AsXmlString() const;
};

using TQLArrayOfNUnitTestResult = std::vector<TQLUnitTestResult>;

// A named run with its totals and a copy of its results. A plain value owned by its creator;
// not thread-safe.
class TQLUnitTestRun {
 public:
  explicit TQLUnitTestRun(const TQLArrayOfNUnitTestResult& results) : Results(results) {}

  // The whole run as one line of XML, without a declaration.
  String AsXmlString() const;

  String Name;
  int32_t TotalRun = 0;
  int32_t TotalNotRun = 0;
  int32_t TotalPassed = 0;
  int32_t TotalFailed = 0;
  double TotalDuration = 0;
  TQLArrayOfNUnitTestResult Results;
};

// A new run named name with the totals counted from the results.
std::unique_ptr<TQLUnitTestRun> GetResultsTotal(const TQLArrayOfNUnitTestResult& results, const String& name);

}  // namespace ql
