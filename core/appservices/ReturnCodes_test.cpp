// Tests of the return-code names.
#include "core/appservices/ReturnCodes.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

// The codes are written as plain numbers, not as RC_ constants, so that renumbering a constant
// fails here instead of silently changing the exit code.
TEST(ReturnCodesTest, NamesAndUnknownCodes) {
  // The unknown rows probe two gaps, 18 and 22, the value after 25, a negative one, and 10000,
  // just past the highest code.
  const std::pair<int, const char16_t*> table[] = {
      {0, u"OK"},
      {1, u"RUNFAILED"},
      {2, u"INVALIDARGS"},
      {3, u"FILENOTFOUND"},
      {4, u"EXPECTEDLOGFILE"},
      {5, u"LOGFILEPROBLEM"},
      {6, u"INVALIDPROJECT"},
      {7, u"PROJTHREADEXCEPTION"},
      {8, u"RUNABORTED"},
      {9, u"PROJECTLOADERROR"},
      {10, u"INITERROR"},
      {11, u"VALIDATIONERROR"},
      {12, u"PACKAGEERROR"},
      {13, u"REQUIREDPACKAGENOTLOADED"},
      {14, u"ERRORSETTINGVARIABLE"},
      {15, u"UNHANDLEDEXCEPTION"},
      {16, u"PARAMFILEMISSING"},
      {17, u"PARAMFILEERROR"},
      {21, u"PROJECTINFOREADONLY"},
      {23, u"EMPTYMAINACTIONLIST"},
      {25, u"NOMSXML"},
      {9999, u"TERMINATED"},
      {18, u"Unknown Error Code"},
      {22, u"Unknown Error Code"},
      {26, u"Unknown Error Code"},
      {-1, u"Unknown Error Code"},
      {10000, u"Unknown Error Code"},
  };
  // Streaming the code names the failing row, and the loop goes on to the remaining ones.
  for (const auto& [code, text] : table) EXPECT_EQ(ReturnCodeToText(code), text) << code;
}

}  // namespace
}  // namespace ql
