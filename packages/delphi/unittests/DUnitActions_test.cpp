// Reading test reports and judging a DUnit run over a real child process.
#include "packages/delphi/unittests/DUnitActions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/variables/Namespace.h"
#include "tests/support/DelphiTestSupport.h"
#include "tests/support/ValidationErrors.h"

namespace ql::delphipack {
namespace {

// Tests the report reader directly on small XML files, and the whole DUnit action on a shell
// script that stands in for the test program. The script receives the report path as its first
// argument and writes the report there, or leaves it out to provoke a failure. The recording
// context collects messages and metrics, and the tests compare them with the expected texts.
constexpr double kMsPerDay = 86400000.0;

class DUnitTest : public testing::TDelphiTest {
 protected:
  std::shared_ptr<TDUnitAction> Action(const std::string& script) {
    const String program = Path("tests.sh");
    // DUnit passes the report path as a plain operand, so the scripts write to "$1". The file
    // needs the execute permission set below before it can be started.
    WriteFile(program, "#!/bin/sh\n" + script);
    std::filesystem::permissions(ToUtf8(program), std::filesystem::perms::owner_all);
    auto action = std::make_shared<TDUnitAction>();
    action->SetParent(FRoot);
    action->SetTestExecutable(program);
    action->SetXMLReportFile(Path("report.xml"));
    return action;
  }
  bool Run(const std::shared_ptr<TQLAction>& action) {
    // The context has to be attached by StartAction before DoExecute, or messages and metrics
    // would have nowhere to be recorded.
    action->StartAction(FContext);
    const bool result = action->DoExecute();
    action->EndAction(result);
    return result;
  }
  bool Sent(const String& text) const {
    // The whole text has to match; a message that merely contains it does not count.
    for (const acttest::TSent& m : FContext->Messages)
      if (m.Text == text) return true;
    return false;
  }
  void SetUp() override {
    TDelphiTest::SetUp();
    FRoot = std::make_shared<TRootAction>();
    FRoot->SetVariableNameSpace(FNameSpace);
  }
  std::shared_ptr<acttest::TRecordingContext> FContext = std::make_shared<acttest::TRecordingContext>();
  std::shared_ptr<TVariableNamespace> FNameSpace = std::make_shared<TVariableNamespace>();
  std::shared_ptr<TRootAction> FRoot;
};

TEST_F(DUnitTest, ReportCasesTimesAndFailures) {
  WriteFile(Path("r.xml"),
            "<r><test-case name='a' executed='True' success='TRUE' time='0.0026'/>"
            "<test-case name='b' executed='1' success='false' time='0,0025'><failure>"
            "<message>  bad\n</message><stack-trace> at b </stack-trace></failure></test-case>"
            "<test-case name='c' executed='false' success='false' time='9'/>"
            "<test-case name='d' executed='true' success='true' time='soon'/></r>");
  // The action serves only as the place where the reader logs its errors; it is not run.
  TDUnitAction action;
  TQLArrayOfNUnitTestResult results;
  ASSERT_TRUE(ReadUnitTestReport(action, Path("r.xml"), 1.0, results));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0].Result);
  EXPECT_EQ(results[0].Time, 3);  // rounded, not cut
  EXPECT_EQ(results[1].Time, 2);  // a half goes to the even neighbour
  EXPECT_EQ(results[1].Message, u"bad");
  EXPECT_EQ(results[1].StackTrace, u"at b");
  // Test a took 3 ms, so b starts 3 ms after the clock value 1.0, and its own 2 ms bring its end
  // to 5 ms.
  EXPECT_DOUBLE_EQ(results[1].StartTime, 1.0 + 3 / kMsPerDay);
  EXPECT_DOUBLE_EQ(results[1].EndTime, 1.0 + 5 / kMsPerDay);
  EXPECT_FALSE(results[2].Executed);
  // The file says 9 seconds for c, but the time of a test that was not executed is ignored.
  EXPECT_EQ(results[2].Time, 0);
  EXPECT_EQ(results[2].StartTime, 0);
  EXPECT_EQ(results[3].Time, 0);
  // Times past the 64-bit range of milliseconds stop at its bounds.
  WriteFile(Path("big.xml"), "<r><test-case executed='1' success='1' time='1e300'/>"
                             "<test-case executed='1' success='1' time='-1e300'/></r>");
  ASSERT_TRUE(ReadUnitTestReport(action, Path("big.xml"), 1.0, results));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].Time, INT64_MAX);
  EXPECT_EQ(results[1].Time, INT64_MIN);
  WriteFile(Path("bad.xml"), "<r><test-case executed='maybe'/></r>");
  EXPECT_ANY_THROW(ReadUnitTestReport(action, Path("bad.xml"), 0, results));
  EXPECT_FALSE(ReadUnitTestReport(action, Path("none.xml"), 0, results));
}

TEST_F(DUnitTest, AnEmptyReportSendsZeroMetricsAndSucceeds) {
  auto action = Action("echo '<r/>' > \"$1\"\n");
  EXPECT_TRUE(Run(action));
  // A report without cases still sends all its metrics. These four counts and the two texts, the
  // results XML and the run name, make the six expected below.
  const std::vector<String> expected = {u"Unit_Tests/Tests_Successful=0", u"Unit_Tests/Tests_Failed=0",
                                        u"Unit_Tests/Tests_Not_Run=0", u"Unit_Tests/Tests_Run_Time=0"};
  for (const String& metric : expected)
    EXPECT_NE(std::find(FContext->Metrics.begin(), FContext->Metrics.end(), metric), FContext->Metrics.end())
        << ToUtf8(metric);
  EXPECT_EQ(FContext->Metrics.size(), 6u);
}

TEST_F(DUnitTest, TheRunTimeSumStopsAtTheTopOfItsRange) {
  // Each time is 5e15 seconds, or 5e18 ms, which fits in 64 bits. The sum of 1e19 does not, so it
  // stops there and again at 2147483647 when it is narrowed for the metric.
  auto action = Action("echo \"<r><test-case executed='1' success='1' time='5e15'/>"
                       "<test-case executed='1' success='1' time='5e15'/></r>\" > \"$1\"\n");
  EXPECT_TRUE(Run(action));
  EXPECT_NE(std::find(FContext->Metrics.begin(), FContext->Metrics.end(), u"Unit_Tests/Tests_Run_Time=2147483647"),
            FContext->Metrics.end());
}

TEST_F(DUnitTest, TheLastRunsReportIsDeletedFirst) {
  // This old report would parse and pass. The script exits with 0 but writes nothing, so the run
  // can fail only if the old file was deleted before launch.
  WriteFile(Path("report.xml"), "<r/>");
  auto action = Action("exit 0\n");
  EXPECT_FALSE(Run(action));
  EXPECT_TRUE(Sent(u"Report File : [" + Path("report.xml") + u"] not found."));
  EXPECT_TRUE(FContext->Metrics.empty());
}

TEST_F(DUnitTest, ValidationAndDescription) {
  TDUnitXAction x;
  EXPECT_EQ(
      ValidationErrors(x),
      u"TestExecutable=Please specify a DUnitX test executable; XMLReportFile=Please specify the XML Report File");
  // The description takes the text of the property as it stands, so the program does not have to
  // exist.
  x.SetTestExecutable(u"C:\\bin\\tests.exe");
  EXPECT_EQ(x.GetFormattedDescription(), u"DUnitX [ tests.exe ]");
}

}  // namespace
}  // namespace ql::delphipack
