/*
 * Checks the span arithmetic and its text layouts directly, without running the action or touching
 * any variable. One test feeds millisecond spans through a table of layouts and expected strings,
 * including zero, negative and longer-than-a-day spans. The other turns date-times into
 * milliseconds and counts whole units between them, in both directions and right at the edges
 * where a count changes.
 */
#include "packages/files/hashdate/DateDiffAction.h"

#include <gtest/gtest.h>

namespace ql::filepack {
namespace {

String Text(int64_t ms, TTimeFormat format) { return GetFormattedResult(TTimeSpan::FromMilliseconds(ms), format); }

TEST(DateDiff, LayoutsOfSpans) {
  using F = TTimeFormat;
  // 65023 ms is 60000 + 5000 + 23, so the minute, second and millisecond parts all differ and a
  // swapped field shows up.
  const int64_t minuteAndSome = 65023, day = 86400000;
  struct Case {
    int64_t ms;
    F format;
    const Char* text;
  } cases[] = {
      {minuteAndSome, F::Default, u"1 minute, 5 seconds"},
      {minuteAndSome, F::Full, u"1 minute, 5 seconds, 23 milliseconds"},
      {minuteAndSome, F::ShortAbbreviated, u"1m 5s"},
      {minuteAndSome, F::ShortColon, u"1:5.023"},
      {minuteAndSome, F::ShortColonPadded, u"01:05.023"},
      {minuteAndSome, F::FullTimeAbbreviated, u"1m 5s 23ms"},
      {1000, F::Default, u"1 second, 0 milliseconds"},
      {1000, F::Full, u"1 second, 0 milliseconds"},
      {0, F::Default, u"0 milliseconds "},
      {0, F::Full, u"0 milliseconds "},
      {0, F::ShortAbbreviated, u"0 ms"},
      {0, F::ShortColon, u""},
      {0, F::ShortColonPadded, u""},
      {0, F::FullTimeAbbreviated, u"0ms"},
      {25 * 3600000LL, F::Default, u"1 day, 1 hour"},
      {25 * 3600000LL, F::ShortAbbreviated, u"25h 0m"},
      {day + 3 * 60000, F::ShortAbbreviated, u"3m 0s"},
      {2 * 3600000LL + 65023, F::Full, u"2 hours, 1 minute, 5 seconds, 23 milliseconds"},
      {2 * 3600000LL + 65023, F::ShortColonPadded, u"002:01:05.023"},
      {2 * 3600000LL + 65023, F::FullTimeAbbreviated, u"2h 1m 5s 23ms"},
      {-5 * 60000, F::Default, u"0 milliseconds "},
      {500, F::Default, u"500 milliseconds "},
  };
  // The span and the layout's number are printed on failure to identify the row.
  for (const Case& c : cases) EXPECT_EQ(Text(c.ms, c.format), c.text) << c.ms << " " << static_cast<int>(c.format);
}

TEST(DateDiff, WholeUnitsAreNeverNegative) {
  const double start = 45000.0 + 10.0 / 24;  // 10:00:00.000
  // Neither fraction is exact in a double, so the exact 65023 expected below also proves the
  // rounding to milliseconds.
  const double end = start + 65023 / 86400000.0;
  const int64_t s = DateTimeToMilliseconds(start), e = DateTimeToMilliseconds(end);
  EXPECT_EQ(e - s, 65023);
  EXPECT_EQ(UnitsBetween(s, e, TResultType::Seconds), 65);
  EXPECT_EQ(UnitsBetween(s, e, TResultType::MilliSeconds), 65023);
  EXPECT_EQ(UnitsBetween(e, s, TResultType::Minutes), 1);
  EXPECT_EQ(UnitsBetween(s, s - 5 * 60000, TResultType::Minutes), 5);
  // 31557600000 ms; one millisecond less must still count as 0 years.
  const int64_t year = static_cast<int64_t>(365.25 * 86400000);
  EXPECT_EQ(UnitsBetween(0, year - 1, TResultType::Years), 0);
  EXPECT_EQ(UnitsBetween(0, year, TResultType::Years), 1);
  EXPECT_EQ(UnitsBetween(0, 61 * 86400000LL, TResultType::Months), 2);
  // 49 hours is two days and one hour, and the spare hour is dropped.
  EXPECT_EQ(UnitsBetween(0, 49 * 3600000LL, TResultType::Days), 2);
}

}  // namespace
}  // namespace ql::filepack
