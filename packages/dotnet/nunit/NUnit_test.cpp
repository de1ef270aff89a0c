// The NUnit result readers on small files of both formats and on files that do not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "packages/dotnet/nunit/NUnitAction.h"
#include "packages/dotnet/nunit/NUnitResults.h"
#include "base/Exception.h"
#include "core/process/CommandLine.Builder.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/ActionHost.h"
#include "tests/support/TempFolder.h"

namespace ql::dotnetpack {
namespace {

class NUnitResults : public ::testing::Test {
 protected:
  String Write(const std::string& name, const std::string& text) {
    const auto path = dir_.Path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return FromUtf8(path.string());
  }
  testsupport::TTempFolder dir_;
};

// As the Debian 2.6 runner writes it: a failure with its texts in CDATA, a pass, an ignored test.
const char* const k26 = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<test-results name="t.dll" total="2" date="2026-12-17" time="09:58:36">
  <test-suite type="Assembly" name="t.dll" executed="True" result="Failure" success="False" time="0.426">
    <results>
      <test-case name="Sample.Fails" executed="True" result="Failure" success="False" time="0.103">
        <failure><message><![CDATA[  sum is off
]]></message><stack-trace><![CDATA[at Sample.Fails ()
]]></stack-trace></failure>
      </test-case>
      <test-case name="Sample.Passes" executed="True" result="Success" success="True" time="0.0024" />
      <test-case name="Sample.Skipped" executed="False" result="Ignored"><reason><message>later</message></reason></test-case>
    </results>
  </test-suite>
</test-results>)";

TEST_F(NUnitResults, Version26RecordsTimesAndFailureTexts) {
  TQLArrayOfNUnitTestResult results;
  TNUnitUtils::LoadNUnitResultsFile(Write("r.xml", k26), results);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].Name, u"Sample.Fails");
  EXPECT_TRUE(results[0].Executed);
  EXPECT_FALSE(results[0].Result);
  EXPECT_EQ(results[0].Message, u"sum is off");
  EXPECT_EQ(results[0].StackTrace, u"at Sample.Fails ()");
  EXPECT_EQ(results[0].Time, 103);
  // The run starts at the file's date and time; each test starts where the one before ended.
  EXPECT_DOUBLE_EQ(results[0].StartTime, EncodeDateTime(2026, 12, 17, 9, 58, 36, 0));
  EXPECT_DOUBLE_EQ(results[1].StartTime, results[0].EndTime);
  EXPECT_TRUE(results[1].Result);
  EXPECT_EQ(results[1].Time, 2);
  EXPECT_TRUE(results[1].Message.empty());
  EXPECT_FALSE(results[2].Executed);
  EXPECT_EQ(results[2].StartTime, 0);

  // A given start time wins over the file's.
  results.clear();
  TNUnitUtils::LoadNUnitResultsFile(nunit::Version26, Write("r.xml", k26), results, 100.5);
  EXPECT_DOUBLE_EQ(results[0].StartTime, 100.5);
}

TEST_F(NUnitResults, Version30ReadsRunstateResultAndDuration) {
  const String file = Write("r3.xml", R"(<test-run start-time="2026-12-17 09:00:00Z">
    <test-case name="A" runstate="Runnable" result="Passed" duration="1.5"/>
    <test-case name="B" runstate="Runnable" result="Skipped" duration="x"/>
    <test-case name="C" runstate="Ignored" result="Skipped"/>
    <test-case name="D" runstate="runnable" result="passed"/></test-run>)");
  TQLArrayOfNUnitTestResult results;
  TNUnitUtils::LoadNUnitResultsFile(file, results);
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0].Result);
  EXPECT_EQ(results[0].Time, 1500);
  EXPECT_TRUE(results[1].Executed);
  EXPECT_FALSE(results[1].Result);
  EXPECT_EQ(results[1].Time, 0);
  EXPECT_FALSE(results[2].Executed);
  EXPECT_FALSE(results[3].Executed);  // the words are matched with case
}

TEST_F(NUnitResults, DurationsPastTheRangeStopAtItsBoundsAndTheRunStillWrites) {
  std::string text = "<test-run start-time=\"2026-12-17 09:00:00Z\">";
  for (const char* duration : {"1e300", "-1e300", "nan", "inf"})
    text += std::string("<test-case runstate=\"Runnable\" result=\"Passed\" duration=\"") + duration + "\"/>";
  // Enough huge durations to carry the clock past the calendar's last year.
  for (int i = 0; i < 40; ++i) text += "<test-case runstate=\"Runnable\" result=\"Passed\" duration=\"1e300\"/>";
  TQLArrayOfNUnitTestResult results;
  TNUnitUtils::LoadNUnitResultsFile(Write("huge.xml", text + "</test-run>"), results);
  ASSERT_EQ(results.size(), 44u);
  EXPECT_EQ(results[0].Time, INT64_MAX);
  EXPECT_EQ(results[1].Time, INT64_MIN);
  EXPECT_EQ(results[2].Time, 0);  // no number
  EXPECT_EQ(results[3].Time, 0);
  const String xml = GetResultsTotal(results, u"r")->AsXmlString();
  EXPECT_NE(xml.find(u"EndTime=\"9999-12-31T23:59:59.999\""), String::npos) << ToUtf8(xml.substr(0, 600));
}

TEST_F(NUnitResults, FilesThatGiveNoRecordsOrRaise) {
  TQLArrayOfNUnitTestResult results;
  for (const char* text : {"", "<test-results><test-case name=\"a\" executed=\"True\"", "not xml at all"}) {
    TNUnitUtils::LoadNUnitResultsFile(nunit::Version26, Write("bad.xml", text), results, 1);
    TNUnitUtils::LoadNUnitResultsFile(Write("bad.xml", text), results);
  }
  TNUnitUtils::LoadNUnitResultsFile(nunit::Version30, FromUtf8((dir_.Path() / "none.xml").string()), results, 1);
  EXPECT_TRUE(results.empty());

  const String other = Write("other.xml", "<testsuites/>");
  try {
    TNUnitUtils::LoadNUnitResultsFile(other, results);
    FAIL() << "an unknown root read";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"The root node in the NUnit file is not either \"test-result\" or \"test-run\" for NUnit version 2.6 or "
              u"3.0 respectively.");
  }
  const String odd = Write("odd.xml", "<test-results><test-case name=\"a\" executed=\"maybe\"/></test-results>");
  EXPECT_ANY_THROW(TNUnitUtils::LoadNUnitResultsFile(nunit::Version26, odd, results, 1));
  // No version outside the two reaches the reader: the property and script setters refuse an
  // ordinal out of range, and casting one to the enumeration is undefined.
}

// The console's view of a run: each failed test an error with its message, then one line of counts.
TEST_F(NUnitResults, SummaryShowsFailuresAsErrorsAndOneLineOfCounts) {
  TQLArrayOfNUnitTestResult results;
  TNUnitUtils::LoadNUnitResultsFile(Write("r.xml", k26), results);
  testsupport::TActionHost host;
  auto action = std::make_shared<TQLNUnitAction>();
  host.Start(action);
  host.Context->Messages.clear();
  const TQLNUnitAction::TTestCounts counts = action->ReportTestSummary(results);
  EXPECT_EQ(counts.Passed, 1);
  EXPECT_EQ(counts.Failed, 1);
  EXPECT_EQ(counts.Ignored, 1);
  ASSERT_EQ(host.Context->Messages.size(), 2u);
  EXPECT_EQ(host.Context->Messages[0].Text, u"Test failed: Sample.Fails: sum is off");
  EXPECT_EQ(host.Context->Messages[0].Tag, TStatusTag::Error);
  EXPECT_EQ(host.Context->Messages[1].Text, u"Tests: 1 passed, 1 failed, 1 ignored (0.1 s)");
  EXPECT_EQ(host.Context->Messages[1].Tag, TStatusTag::Information);

  // A message of several lines stays one error line.
  results[0].Message = u"two and two\r\n  Expected: 5\n  But was:  4\n";
  host.Context->Messages.clear();
  action->ReportTestSummary(results);
  EXPECT_EQ(host.Context->Messages[0].Text, u"Test failed: Sample.Fails: two and two; Expected: 5; But was:  4");

  host.Context->Messages.clear();
  action->ReportTestSummary({});
  ASSERT_EQ(host.Context->Messages.size(), 1u);
  EXPECT_EQ(host.Context->Messages[0].Text, u"Tests: 0 passed, 0 failed, 0 ignored (0.0 s)");
}

// A runner that returns 0 but could not write its results file (its folder gone, a full disc) has
// not shown that the tests pass: the action fails and says so.
TEST_F(NUnitResults, AResultsFileNotWrittenFailsTheAction) {
  const String empty = Write("empty.xml", "");
  const String good = Write("good.xml", k26);
  const struct {
    String File;
    bool Succeeds;
  } cases[] = {{FromUtf8((dir_.Path() / "missing.xml").string()), false}, {empty, false}, {good, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.File));
    testsupport::TActionHost host;
    auto action = std::make_shared<TQLNUnitAction>();
    host.Start(action);
    action->FXMLOutputFile = c.File;
    action->FUseProjectFile = false;
    ASSERT_TRUE(action->GetCommandLine(TCommandLine::Create()));
    host.Context->Messages.clear();
    EXPECT_EQ(action->InterpretResult(0), c.Succeeds);
    const bool written = c.File == good;
    bool told = false;
    for (const auto& m : host.Context->Messages) told |= m.Text.find(u"wrote no results") != String::npos;
    EXPECT_EQ(told, !written);
  }
}

}  // namespace
}  // namespace ql::dotnetpack
