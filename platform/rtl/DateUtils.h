// TDateTime (a double of days since 1899-12-30, the time as its fraction) and the run-time
// library's date routines, with format settings that never come from the process locale.
#pragma once

#include <array>
#include <cstdint>

#include "base/Text.h"

namespace ql {

using TDateTime = double;

// Separators, formats and names for formatting and parsing. Default() is fixed (US English), so
// files and tests never depend on the machine's locale.
struct TFormatSettings {
  Char DecimalSeparator = u'.';
  Char ThousandSeparator = u',';
  Char DateSeparator = u'/';
  Char TimeSeparator = u':';
  String ShortDateFormat = u"M/d/yyyy";
  String LongDateFormat = u"dddd, MMMM d, yyyy";
  String ShortTimeFormat = u"h:mm AMPM";
  String LongTimeFormat = u"h:mm:ss AMPM";
  String TimeAMString = u"AM";
  String TimePMString = u"PM";
  std::array<String, 12> ShortMonthNames{u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                         u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  std::array<String, 12> LongMonthNames{u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                        u"July",    u"August",   u"September", u"October", u"November", u"December"};
  std::array<String, 7> ShortDayNames{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  std::array<String, 7> LongDayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                     u"Thursday", u"Friday", u"Saturday"};
  int TwoDigitYearCenturyWindow = 50;

  static const TFormatSettings& Default();
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);

// EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime value);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// The clock: local time, and UTC. Millisecond resolution.
TDateTime Now();
TDateTime Date();
TDateTime UtcNow();
// Seconds east of UTC of the local zone at that local date-time.
int LocalUtcOffsetSeconds(TDateTime localValue);
TDateTime UnixToDateTime(int64_t seconds);
// The proleptic Gregorian date of a day counted from 1970-01-01 (negative before it).
void CivilFromUnixDays(int64_t days, int& year, int& month, int& day);
int64_t DateTimeToUnix(TDateTime value);

// The format picture language of the run-time library: d dd ddd dddd ddddd dddddd, m mm mmm mmmm
// (minutes right after h or hh), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, / :,
// and quoted literals.
String FormatDateTime(StringView format, TDateTime value, const TFormatSettings& settings = TFormatSettings::Default());
// Short date, then the long time unless the time is midnight.
String DateTimeToStr(TDateTime value, const TFormatSettings& settings = TFormatSettings::Default());
String DateToStr(TDateTime value, const TFormatSettings& settings = TFormatSettings::Default());
String TimeToStr(TDateTime value, const TFormatSettings& settings = TFormatSettings::Default());

// Parses a date and/or time in the settings' short date order (M/d/y for the default) with
// DateSeparator and TimeSeparator, optional AM/PM. EConvertError "'<s>' is not a valid date and time".
bool TryStrToDateTime(StringView s, TDateTime& value, const TFormatSettings& settings = TFormatSettings::Default());
TDateTime StrToDateTime(StringView s, const TFormatSettings& settings = TFormatSettings::Default());

}  // namespace ql
