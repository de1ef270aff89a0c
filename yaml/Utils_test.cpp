// Character classes, space strings, the JSON escaper, ISO 8601 and the number format.
#include "yaml/Utils.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <limits>

#include "base/Exception.h"
#include "platform/rtl/DateUtils.h"

namespace ql::yaml {
namespace {

// Sets TZ for one test and puts the old value back.
class TZone {
 public:
  // The old value is copied into FOld before setenv runs, because setenv may invalidate the
  // pointer that getenv returned. tzset then makes the C library read the new zone.
  explicit TZone(const char* tz) {
    if (const char* old = getenv("TZ")) FOld = old, FHad = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Undoes the constructor even when a test leaves early, so one test's zone cannot leak into the
  // next.
  ~TZone() {
    if (FHad)
      setenv("TZ", FOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string FOld;
  // Tells a TZ that was unset from one that was set but empty; both would leave FOld empty.
  bool FHad = false;
};

// Pins where the two classifiers differ: é carries no flag in the ASCII table, yet counts as a
// letter for TYAMLCharUtils.
TEST(YAMLUtils, CharacterClassesAreAsciiOnly) {
  EXPECT_TRUE(TCharClassHelper::IsIdentifierChar(u'-'));
  EXPECT_TRUE(TCharClassHelper::IsIdentifierChar(u'_'));
  EXPECT_FALSE(TCharClassHelper::IsIdentifierChar(u'.'));
  EXPECT_FALSE(TCharClassHelper::IsAlpha(u'é'));
  EXPECT_TRUE(TYAMLCharUtils::IsAlpha(u'é'));
  EXPECT_TRUE(TCharClassHelper::IsOctalDigit(u'7'));
  EXPECT_FALSE(TCharClassHelper::IsOctalDigit(u'8'));
  EXPECT_TRUE(TCharClassHelper::IsLineBreak(u'\r'));
  EXPECT_FALSE(TCharClassHelper::IsWhitespace(u'\n'));
}

TEST(YAMLUtils, SpaceStr) {
  EXPECT_EQ(TYAMLCharUtils::SpaceStr(0), u"");
  EXPECT_EQ(TYAMLCharUtils::SpaceStr(-3), u"");
  EXPECT_EQ(&TYAMLCharUtils::SpaceStr(32), &TYAMLCharUtils::SpaceStr(32));  // a shared constant
  // 40 lies past the 32 shared constants, so this takes the other path.
  EXPECT_EQ(TYAMLCharUtils::SpaceStr(40), String(40, u' '));
}

TEST(YAMLUtils, JsonEscaping) {
  // Escaping works on UTF-16 code units: U+1F600 is the pair D83D DE00 and gives two escapes. The
  // lone surrogate is built from a number because a string literal cannot name one.
  const struct {
    String In, Out;
  } cases[] = {
      {u"a\tb", u"a\\tb"},
      {u"say \"hi\"", u"say \\\"hi\\\""},
      {u"\x01", u"\\u0001"},
      {u"\U0001F600", u"\\uD83D\\uDE00"},
      {String(1, Char(0xD800)) + u"x", u"\\uD800x"},
      {u"é/\x7F", u"é/\x7F"},
      {u"\b\f\n\r\\", u"\\b\\f\\n\\r\\\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(TYAMLCharUtils::EscapeStringForJSON(c.In), c.Out);
}

TEST(YAMLUtils, Iso8601ParsesAndFormatsInUtc) {
  // With the zone fixed to UTC, a text without a zone gives the same value through the local and
  // the UTC parser.
  TZone tz("UTC");
  const TDateTime v = TYAMLDateUtils::ISO8601StrToUTCDateTime(u"2024-03-05T10:20:30.5Z");
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(v, y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 3, 5, 10, 20, 30, 500}));
  // The fraction .5 is 500 ms and comes back with three digits; the next check shows that a whole
  // second gets no fraction.
  EXPECT_EQ(TYAMLDateUtils::UTCDateToISO8601Str(v), u"2024-03-05T10:20:30.500Z");
  EXPECT_EQ(TYAMLDateUtils::UTCDateToISO8601Str(EncodeDate(2024, 1, 2)), u"2024-01-02T00:00:00Z");
  EXPECT_EQ(TYAMLDateUtils::UTCDateToISO8601Str(0), u"");
  EXPECT_EQ(TYAMLDateUtils::ISO8601StrToUTCDateTime(u"20240305"), EncodeDate(2024, 3, 5));
  // The minus signs of a date are not a zone.
  EXPECT_EQ(TYAMLDateUtils::ISO8601StrToLocalDateTime(u"2024-03-05"), EncodeDate(2024, 3, 5));
  // 12:00 at two hours ahead of UTC is 10:00 UTC, so the offset is subtracted.
  EXPECT_EQ(TYAMLDateUtils::ISO8601StrToUTCDateTime(u"2024-03-05T12:00:00+02:00"),
            EncodeDateTime(2024, 3, 5, 10, 0, 0, 0));
  EXPECT_EQ(TYAMLDateUtils::ISO8601StrToUTCDateTime(u""), 0);
}

TEST(YAMLUtils, Iso8601FollowsTheLocalZone) {
  // POSIX zone strings count westward, so CET-1 lies one hour ahead of UTC. Summer time runs from
  // the last Sunday of March to the last Sunday of October, which gives +01:00 in January and
  // +02:00 in July.
  TZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  const TDateTime noon = EncodeDateTime(2024, 1, 10, 12, 0, 0, 0);
  EXPECT_EQ(TYAMLDateUtils::LocalDateToISO8601Str(noon), u"2024-01-10T12:00:00+01:00");
  EXPECT_EQ(TYAMLDateUtils::LocalDateToISO8601Str(EncodeDateTime(2024, 7, 10, 12, 0, 0, 0)),
            u"2024-07-10T12:00:00+02:00");
  // Without a zone the text is local time: 12:00 in Paris is 11:00 UTC.
  EXPECT_NEAR(TYAMLDateUtils::ISO8601StrToUTCDateTime(u"2024-01-10T12:00:00"), EncodeDateTime(2024, 1, 10, 11, 0, 0, 0),
              1e-9);
  // Shifting by a zone adds a fraction of a day to a double, so the result is compared with a
  // tolerance: 1e-9 days is about 0.09 ms.
  EXPECT_NEAR(TYAMLDateUtils::ISO8601StrToLocalDateTime(u"2024-01-10T11:00:00Z"), noon, 1e-9);
}

TEST(YAMLUtils, Iso8601Errors) {
  // One text of the wrong length, one month out of range, and one day that February lacks even in
  // a leap year.
  const struct {
    const Char* Text;
    const Char* Message;
  } cases[] = {
      {u"2024035", u"Invalid ISO 8601 date format: 2024035"},
      {u"2024-13-01", u"Invalid date/time values in ISO 8601 string: 2024-13-01"},
      {u"2024-02-30", u"Error creating datetime from ISO 8601 string \"2024-02-30\": "},
  };
  for (const auto& c : cases) {
    try {
      TYAMLDateUtils::ISO8601StrToUTCDateTime(c.Text);
      // Reached only when the parser accepts the text; without it, a missing error would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << ToUtf8(c.Text);
    } catch (const Exception& e) {
      // Only the start is compared, because the last message continues after the colon with text
      // this test does not pin.
      EXPECT_TRUE(e.Message().starts_with(c.Message)) << ToUtf8(e.Message());
    }
  }
}

TEST(YAMLUtils, GeneralFloatFormat) {
  // The values sit on both sides of the format's limits: 0.0001 stays fixed and 1e-5 does not,
  // 123456789012345 stays fixed and 1e15 does not. 0.1f widened to double shows the cut at 15
  // significant digits.
  const struct {
    double In;
    const Char* Out;
  } cases[] = {{0.1, u"0.1"},
               {1e20, u"1E20"},
               {1e-5, u"1E-5"},
               {123456789012345.0, u"123456789012345"},
               {1e15, u"1E15"},
               {-2.5, u"-2.5"},
               {0.0001, u"0.0001"},
               {std::numeric_limits<double>::quiet_NaN(), u"NAN"},
               {std::numeric_limits<double>::infinity(), u"INF"},
               {-std::numeric_limits<double>::infinity(), u"-INF"},
               {static_cast<double>(0.1f), u"0.100000001490116"}};
  for (const auto& c : cases) EXPECT_EQ(YAMLFloatToStr(c.In), c.Out) << c.In;
}

}  // namespace
}  // namespace ql::yaml
