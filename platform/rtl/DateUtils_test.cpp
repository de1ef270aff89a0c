/*
 * Checks the date routines against fixed values, so results depend on neither the clock nor the
 * machine's locale. The tests cover encoding and decoding, formatting by picture, and parsing.
 * Parsed values are read back through FormatDateTime and EncodeDate, so a change in those can fail
 * the parse test too.
 */
#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql {
namespace {

TEST(DateUtils, EncodeDecodeAroundTheEpoch) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
  // The seven fields all differ, so two swapped outputs would show.
  const TDateTime t = EncodeDateTime(2024, 1, 2, 3, 4, 5, 6);
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(t, y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 1, 2, 3, 4, 5, 6}));
  // Truncating -1.25 gives day -1, 1899-12-29; rounding down would give -2, 1899-12-28.
  DecodeDate(-1.25, y, mo, d);  // before the epoch: the date part truncates toward zero
  EXPECT_EQ((std::vector<int>{y, mo, d}), (std::vector<int>{1899, 12, 29}));
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 2)), 3);  // a Tuesday
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_TRUE(IsValidDate(2024, 2, 29));
}

TEST(DateUtils, FormatPictures) {
  const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  struct Case {
    const char16_t* format;
    const char16_t* want;
  };
  // The letter m depends on its place: after "hh:" it gives the minutes (07), after "yyyy-" the
  // month (03).
  const Case cases[] = {
      {u"yyyy-mm-dd hh:nn:ss.zzz", u"2024-03-05 14:07:09.045"},
      {u"d/m/yy", u"5/3/24"},
      {u"h:mm am/pm", u"2:07 pm"},
      {u"hh:mm AMPM", u"02:07 PM"},
      {u"dddd, mmmm d", u"Tuesday, March 5"},
      {u"ddd mmm", u"Tue Mar"},
      {u"'at' hh\"h\"", u"at 14h"},
      {u"c", u"3/5/2024 2:07:09 PM"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(FormatDateTime(c.format, t)), ToUtf8(c.want)) << ToUtf8(c.format);
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), u"3/5/2024");
}

TEST(DateUtils, ParseDateTime) {
  TDateTime v;
  ASSERT_TRUE(TryStrToDateTime(u"3/5/2024 2:07:09 PM", v));
  EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss", v), u"2024-03-05 14:07:09");
  ASSERT_TRUE(TryStrToDateTime(u"12/31/1999", v));
  EXPECT_EQ(v, EncodeDate(1999, 12, 31));
  ASSERT_TRUE(TryStrToDateTime(u"13:30", v));
  EXPECT_EQ(FormatDateTime(u"hh:nn", v), u"13:30");
  // A 13 cannot go with PM, though "13:30" alone parses above.
  for (auto bad : {u"", u"2/30/2024", u"x", u"1/2/2024 25:00", u"13:00 PM"})
    EXPECT_FALSE(TryStrToDateTime(bad, v)) << ToUtf8(bad);
  EXPECT_THROW(StrToDateTime(u"soon"), EConvertError);
}

}  // namespace
}  // namespace ql
