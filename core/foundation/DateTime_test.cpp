// Tests of ISO 8601 output, format tokens, digit reading and exact date parsing.
#include "core/foundation/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace ql {
namespace {

// Sets TZ for the scope and restores the previous zone afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

const TDateTime kSample = EncodeDateTime(2024, 1, 2, 3, 4, 5, 6);

TEST(DateTimeUtils, ISO8601InUtcAndLocalZones) {
  EXPECT_EQ(TDateTimeUtils::DateToISO8601(kSample, true), u"2024-01-02T03:04:05.006Z");
  struct Case {
    const char* zone;
    const Char* expected;
  } cases[] = {
      {"Etc/GMT-10", u"2024-01-02T03:04:05.006+10:00"},
      {"Etc/GMT+5", u"2024-01-02T03:04:05.006-05:00"},
      {"Asia/Kolkata", u"2024-01-02T03:04:05.006+05:30"},
      {"UTC", u"2024-01-02T03:04:05.006Z"},
  };
  for (const Case& c : cases) {
    ScopedTimeZone tz(c.zone);
    EXPECT_EQ(TDateTimeUtils::DateToISO8601(kSample, false), c.expected) << c.zone;
    // UTC input ignores the zone.
    EXPECT_EQ(TDateTimeUtils::DateToISO8601(kSample, true), u"2024-01-02T03:04:05.006Z") << c.zone;
  }
}

TEST(DateTimeUtils, TokenizeFormat) {
  using V = std::vector<String>;
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat(u"dd.MM.yyyy"), (V{u"dd", u".", u"MM", u".", u"yyyy"}));
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat(u"d"), (V{u"d"}));
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat(u""), V{});
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat(u"yyyyMMddhhnnss"), (V{u"yyyy", u"MM", u"dd", u"hh", u"nn", u"ss"}));
  // Letters outside M d h n s y (and lower-case m) are literal text.
  EXPECT_EQ(TDateTimeUtils::TokenizeFormat(u"at hh:mm"), (V{u"at ", u"hh", u":mm"}));
}

TEST(DateTimeUtils, ReadDigitStringTakesLongestAcceptable) {
  struct Case {
    const Char* text;
    int pos, minLen, maxLen, minValue, maxValue;
    bool ok;
    int value, newPos;
  } cases[] = {
      {u"123", 1, 1, 2, 0, 23, true, 12, 3}, {u"3x", 1, 1, 2, 0, 23, true, 3, 2},
      {u"99", 1, 1, 2, 0, 23, true, 9, 2},    // 99 is above the maximum: the shorter read stands
      {u"-12", 2, 2, 2, 0, 23, true, 12, 4},  // reads at the given position
      {u"05", 1, 1, 2, 6, 23, false, 0, 1},   // 0 and 5 are both below the minimum
      {u"7", 1, 2, 2, 0, 23, false, 0, 1},    // too few characters left
      {u"+5", 1, 1, 2, 0, 23, false, 0, 1},  {u"$A", 1, 1, 2, 0, 23, false, 0, 1},  // no hexadecimal, signs or blanks
      {u" 5", 1, 1, 2, 0, 23, false, 0, 1},
  };
  for (const Case& c : cases) {
    int pos = c.pos, value = 0;
    EXPECT_EQ(TDateTimeUtils::ReadDigitString(c.text, pos, c.minLen, c.maxLen, c.minValue, c.maxValue, value), c.ok)
        << ToUtf8(c.text);
    EXPECT_EQ(pos, c.newPos) << ToUtf8(c.text);
    if (c.ok) {
      EXPECT_EQ(value, c.value) << ToUtf8(c.text);
    }
  }
}

TEST(DateTimeUtils, TryStrToDateExact) {
  const TDateTime none = -1e9;
  struct Case {
    const Char* text;
    const Char* format;
    int pivot;
    TDateTime expected;  // `none` when parsing must fail
  } cases[] = {
      {u"2024-2-3", u"yyyy-M-d", 0, EncodeDate(2024, 2, 3)},
      {u"2024-02-30", u"yyyy-MM-dd", 0, none},
      {u"2024-02-03x", u"yyyy-MM-dd", 0, none},
      {u"2024-02-29", u"yyyy-MM-dd", 0, EncodeDate(2024, 2, 29)},
      {u"29/2/2023", u"d/M/yyyy", 0, none},  // leap day read before the year, then checked
      {u"31/12/27", u"d/M/yy", 0, EncodeDate(1927, 12, 31)},
      {u"31/12/26", u"d/M/yy", 0, EncodeDate(2026, 12, 31)},
      {u"1/1/50", u"d/M/yy", 1950, EncodeDate(1950, 1, 1)},
      {u"1/1/51", u"d/M/yy", 1950, EncodeDate(1951, 1, 1)},
      {u"1/1/7", u"d/M/y", 0, EncodeDate(2017, 1, 1)},
      {u"1/1/6", u"d/M/y", 0, EncodeDate(2026, 1, 1)},
      {u"20240102T0304", u"yyyyMMddThhnn", 0, EncodeDateTime(2024, 1, 2, 3, 4, 0, 0)},
      {u"2024-01-02 03:04:05", u"yyyy-MM-dd hh:nn:ss", 0, EncodeDateTime(2024, 1, 2, 3, 4, 5, 0)},
      {u"2024-01-02 03 05", u"yyyy-MM-dd hh ss", 0, EncodeDateTime(2024, 1, 2, 3, 0, 0, 0)},
      {u"2024-01-02 30", u"yyyy-MM-dd nn", 0, EncodeDate(2024, 1, 2)},  // minutes without an hour
      {u"2024-01-02 24", u"yyyy-MM-dd hh", 0, none},
      {u"2024-01-02t", u"yyyy-MM-ddT", 0, none},  // literals are case-sensitive
      {u"2024-Jan-02", u"yyyy-MMM-dd", 0, none},
      {u"24-01-02", u"yyy-MM-dd", 0, none},
      {u"01-02", u"MM-dd", 0, none},  // no year
      {u"", u"yyyy", 0, none},
      {u"2024", u"", 0, none},
  };
  for (const Case& c : cases) {
    TDateTime value = 123;
    const bool ok = TDateTimeUtils::TryStrToDateExact(c.text, c.format, c.pivot, value, 2026);
    EXPECT_EQ(ok, c.expected != none) << ToUtf8(c.text) << " / " << ToUtf8(c.format);
    if (ok) {
      EXPECT_DOUBLE_EQ(value, c.expected) << ToUtf8(c.text);
    } else {
      EXPECT_EQ(value, 123) << ToUtf8(c.text);  // untouched on failure
    }
  }
}

}  // namespace
}  // namespace ql
