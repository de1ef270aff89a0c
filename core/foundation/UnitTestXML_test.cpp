/*
 * Checks the result XML by comparing whole strings, so a change in attribute order, spacing or
 * escaping fails here. Two builders supply a passing and a failing result, and the failing one
 * carries the characters that need escaping. The tests pass them through GetResultsTotal to check
 * the counting and the run's XML together, and a table of dates covers the edges of the time
 * format.
 */
#include "core/foundation/UnitTestXML.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

// 2024-01-02 03:04:05.006 and the same day 03:04:05.021.
constexpr TDateTime kStart = 45293 + 11045006.0 / 86400000.0;
// 15 ms after kStart, in line with the Time of 15 in Passing().
constexpr TDateTime kEnd = 45293 + 11045021.0 / 86400000.0;

TQLUnitTestResult Passing() {
  TQLUnitTestResult r;
  r.Result = true;
  r.Executed = true;
  r.Name = u"Suite.Adds";
  r.Time = 15;
  r.StartTime = kStart;
  r.EndTime = kEnd;
  return r;
}

TQLUnitTestResult Failing() {
  TQLUnitTestResult r = Passing();
  r.Result = false;
  r.Name = u"Suite.\"Quoted\" & <odd>";
  // "]]>" would close the CDATA section early and U+0001 is not allowed in XML 1.0; the expected
  // text has "]>" and a space in their place.
  r.Message = u"expected ]]> got \u0001";
  r.StackTrace = u"at A\r\nat B";
  // With the 15 of Passing() this makes the round total of 1500 that both tests expect.
  r.Time = 1485;
  return r;
}

TEST(UnitTestXML, PassingAndFailingResults) {
  EXPECT_EQ(Passing().AsXmlString(),
            u"<QLUnitTestResult Name=\"Suite.Adds\" Executed=\"true\" Result=\"true\" Time=\"15\" "
            u"StartTime=\"2024-01-02T03:04:05.006\" EndTime=\"2024-01-02T03:04:05.021\"> "
            u"<Message><![CDATA[]]></Message> <StackTrace><![CDATA[]]></StackTrace>"
            u"</QLUnitTestResult>");

  auto run = GetResultsTotal({Passing(), Failing()}, u"Run & 'one'");
  EXPECT_EQ(run->AsXmlString(),
            u"<QLUnitTestRun Name=\"Run &amp; &#39;one&#39;\" TotalRun=\"2\" TotalNotRun=\"0\" "
            u"TotalPassed=\"1\" TotalFailed=\"1\" TotalDuration=\"1500\"><Results>"
            u"<QLUnitTestResult Name=\"Suite.Adds\" Executed=\"true\" Result=\"true\" Time=\"15\" "
            u"StartTime=\"2024-01-02T03:04:05.006\" EndTime=\"2024-01-02T03:04:05.021\"> "
            u"<Message><![CDATA[]]></Message> <StackTrace><![CDATA[]]></StackTrace>"
            u"</QLUnitTestResult>"
            u"<QLUnitTestResult Name=\"Suite.&quot;Quoted&quot; &amp; &lt;odd&gt;\" "
            u"Executed=\"true\" Result=\"false\" Time=\"1485\" "
            u"StartTime=\"2024-01-02T03:04:05.006\" EndTime=\"2024-01-02T03:04:05.021\"> "
            u"<Message><![CDATA[expected ]> got  ]]></Message> "
            u"<StackTrace><![CDATA[at A\r\nat B]]></StackTrace></QLUnitTestResult>"
            u"</Results></QLUnitTestRun>");
}

TEST(UnitTestXML, Totals) {
  auto empty = GetResultsTotal({}, u"none");
  EXPECT_EQ(empty->AsXmlString(),
            u"<QLUnitTestRun Name=\"none\" TotalRun=\"0\" TotalNotRun=\"0\" TotalPassed=\"0\" "
            u"TotalFailed=\"0\" TotalDuration=\"0\"><Results></Results></QLUnitTestRun>");

  // Result stays true from Passing(), so the expected single pass shows that Executed is looked at
  // first.
  TQLUnitTestResult skipped = Passing();
  skipped.Executed = false;
  skipped.Time = 1000;
  auto run = GetResultsTotal({Passing(), skipped, Failing()}, u"r");
  EXPECT_EQ(run->TotalRun, 3);
  EXPECT_EQ(run->TotalNotRun, 1);
  EXPECT_EQ(run->TotalPassed, 1);
  EXPECT_EQ(run->TotalFailed, 1);
  EXPECT_EQ(run->TotalDuration, 1500);  // the skipped test's time is not added
  EXPECT_EQ(run->Results.size(), 3u);

  // A run made directly keeps its totals at zero.
  TQLUnitTestRun plain({Passing()});
  EXPECT_EQ(plain.TotalRun, 0);
  EXPECT_EQ(plain.Results.size(), 1u);
}

TEST(UnitTestXML, DateTimes) {
  struct Case {
    TDateTime value;
    const char16_t* want;
  };
  // In -1.25 the day is -1, 1899-12-29, and the quarter counts forward to 06:00. In the third case
  // the fraction rounds to a full 86400000 ms, which must carry into 2024-01-02.
  const Case cases[] = {
      {0, u"1899-12-30T00:00:00.000"},
      {-1.25, u"1899-12-29T06:00:00.000"},
      {45292 + 0.9999999999, u"2024-01-02T00:00:00.000"},  // rounds into the next day
      {60676.5, u"2066-02-13T12:00:00.000"},
  };
  for (const Case& c : cases) {
    TQLUnitTestResult r;
    r.StartTime = c.value;
    const String xml = r.AsXmlString();
    // The attribute name is part of the search because EndTime keeps its default 0 and prints the
    // same text as the first case's value.
    EXPECT_NE(xml.find(String(u"StartTime=\"") + c.want + u"\""), String::npos) << ToUtf8(xml);
  }
}

}  // namespace
}  // namespace ql
