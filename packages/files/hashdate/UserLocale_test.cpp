/*
 * Checks date pictures, the forcing of literal separators, quote errors and file sizes against
 * fixed texts. Settings are passed in explicitly, so the results do not depend on the locale of
 * the machine running the tests.
 */
#include "packages/files/hashdate/UserLocale.h"

#include <gtest/gtest.h>

#include "base/Exception.h"
#include "packages/files/hashdate/DirSizeActions.h"

namespace ql::filepack {
namespace {

// A locale with other separators than the fixed default.
TFormatSettings German() {
  TFormatSettings fs;
  fs.DateSeparator = u'.';
  // A time separator other than ':' is needed here, or forced and unforced colons would give the
  // same text.
  fs.TimeSeparator = u'-';
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  return fs;
}

TEST(DateFormat, SpecifiersAgainstFixedDates) {
  // The single-digit parts and the 45 milliseconds show padding: "zzz" gives 045, while "h:n:s"
  // gives 9:5:3.
  const TDateTime morning = EncodeDateTime(2024, 3, 7, 9, 5, 3, 45);
  const TDateTime evening = EncodeDateTime(1999, 12, 31, 23, 59, 58, 999);
  struct Case {
    TDateTime value;
    const Char* format;
    const Char* text;
  } cases[] = {
      {morning, u"ddMMyyyy", u"07032024"},
      {morning, u"d/m/yy", u"7/3/24"},
      {morning, u"dd/mm/yyyy hh:nn:ss.zzz", u"07/03/2024 09:05:03.045"},
      {morning, u"d mmm yy", u"7 Mar 24"},
      {morning, u"dddd, mmmm d", u"Thursday, March 7"},
      {morning, u"ddd h:n:s", u"Thu 9:5:3"},
      {morning, u"yyyy-mm-dd'T'hh:nn", u"2024-03-07T09:05"},
      {morning, u"\"day\" d", u"day 7"},
      {evening, u"hh:nn am/pm", u"11:59 pm"},
      {evening, u"yyyymmddhhnnss", u"19991231235958"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateWithPicture(c.format, c.value, TFormatSettings::Default()), c.text) << ToUtf8(c.format);
  // The separators are the locale's unless forced.
  EXPECT_EQ(FormatDateWithPicture(u"dd/mm/yyyy hh:nn", morning, German()), u"07.03.2024 09-05");
  // Bare, double-quoted and single-quoted separators must all end as the literal characters,
  // whatever the settings say.
  for (const Char* format : {u"dd/mm/yyyy hh:nn", u"dd/mm/yyyy hh\":\"nn", u"dd'/'mm/yyyy hh':'nn"})
    EXPECT_EQ(FormatDateWithPicture(ForceSeparatorsInFormat(format), morning, German()), u"07/03/2024 09:05")
        << ToUtf8(format);
}

TEST(DateFormat, AnUnclosedQuoteIsAnError) {
  // The third format has a properly closed literal before the open quote, so the check has to go
  // on after the first pair.
  for (const Char* format : {u"dd 'mm", u"\"yyyy", u"dd'x'\"mm"})
    EXPECT_THROW(FormatDateWithPicture(format, 45000.0, TFormatSettings::Default()), EConvertError) << ToUtf8(format);
}

TEST(FileSize, FormattedByMagnitude) {
  // The unit is chosen before rounding: 1048575 is one byte short of a megabyte, so it stays in KB
  // and rounds to 1,024.0. The size (4LL << 30) + 1 needs more than 32 bits, and 3000 GB shows
  // that sizes above GB move to no larger unit.
  struct Case {
    int64_t size;
    const Char* text;
    const Char* german;
  } cases[] = {
      {0, u"0 bytes", u"0 bytes"},
      {1023, u"1023 bytes", u"1023 bytes"},
      {1024, u"1.0 KB", u"1,0 KB"},
      {1536, u"1.5 KB", u"1,5 KB"},
      {1048575, u"1,024.0 KB", u"1.024,0 KB"},
      {1048576, u"1.0 MB", u"1,0 MB"},
      {5LL << 30, u"5.00 GB", u"5,00 GB"},
      {(4LL << 30) + 1, u"4.00 GB", u"4,00 GB"},
      {3000LL << 30, u"3,000.00 GB", u"3.000,00 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFileSize(c.size, TFormatSettings::Default()), c.text) << c.size;
    EXPECT_EQ(FormatFileSize(c.size, German()), c.german) << c.size;
  }
}

}  // namespace
}  // namespace ql::filepack
