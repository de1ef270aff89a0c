// Date arithmetic, the clock and the date format picture language.
#include "platform/rtl/DateUtils.h"

#include <sys/time.h>

#include <cmath>
#include <algorithm>
#include <ctime>
#include <vector>

#include "base/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

constexpr double kMsPerDay = 86400000.0;

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and doe 135080; 4
  // * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to get the floor: y = -1
  // gives era -1 and yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
  // March, 31 for April. Adding -3 to an unsigned m wraps round to the right result.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based year and 400-year eras of 146097 days.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last term keeps the final day of an era in
  // year 399: doe 146096 gives 145999 / 365 = 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the year before, so they get their calendar year back
  // here.
  y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kUnixEpochDays = 25569;  // 1970-01-01 as a TDateTime

// Splits a TDateTime into whole days and milliseconds of the day, rounding to the millisecond.
void Split(TDateTime value, int64_t& days, int64_t& ms) {
  // The integer part carries the sign and the fraction counts forward as a magnitude: -1.25 is day
  // -1 at 06:00, not 18:00 of the day before.
  days = static_cast<int64_t>(std::trunc(value));
  ms = static_cast<int64_t>(std::llround(std::fabs(value - static_cast<double>(days)) * kMsPerDay));
  // Rounding can reach a full day: 0.999999999 comes to 86400000 ms and becomes day 1 at 0 ms, so
  // DecodeTime does not report hour 24.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += value < 0 ? -1 : 1;
  }
}

}  // namespace

const TFormatSettings& TFormatSettings::Default() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const TFormatSettings settings;
  return settings;
}

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Must come before the table lookup, as month - 1 would otherwise index outside the array.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int msec) {
  // The ranges are half-open: 24:00 and a leap second written as :60 are refused.
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && msec >= 0 && msec < 1000;
}

// Leaves value untouched when it returns false. 1970-01-01 is day 0 for DaysFromCivil and so
// becomes 25569.
bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  if (!IsValidDate(year, month, day)) return false;
  value = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDays);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value) {
  if (!IsValidTime(hour, minute, second, msec)) return false;
  // The .0 constants keep the sum in floating point; 06:00 is 21600000 ms, or 0.25. A valid time
  // stays below 1 and cannot run into the date part.
  value = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime v;
  if (!TryEncodeDate(year, month, day, v)) throw EConvertError(u"Invalid argument to date encode");
  return v;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime v;
  if (!TryEncodeTime(hour, minute, second, msec, v)) throw EConvertError(u"Invalid argument to time encode");
  return v;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  const TDateTime d = EncodeDate(year, month, day);
  const TDateTime t = EncodeTime(hour, minute, second, msec);
  // Before day 0 the time is subtracted, the form Split reads back: 1899-12-29 06:00 is -1 - 0.25
  // = -1.25.
  return d >= 0 ? d + t : d - t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int64_t days, ms;
  // Uses the same rounding as DecodeTime, so a time that rounds up to midnight moves the date as
  // well and the two halves of DecodeDateTime agree.
  Split(value, days, ms);
  CivilFromDays(days - kUnixEpochDays, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int64_t days, ms;
  Split(value, days, ms);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
}

int DayOfWeek(TDateTime value) {
  int64_t days, ms;
  Split(value, days, ms);
  // 1899-12-30 was a Saturday.
  int64_t w = (days + 6) % 7;
  // The remainder keeps the sign of days: day -7 gives -1, which becomes 6 and returns 7,
  // Saturday. The result runs from 1 for Sunday to 7.
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

// Cuts the fraction off without rounding to the millisecond, unlike DecodeDate.
TDateTime DateOf(TDateTime value) { return std::trunc(value); }
// The magnitude is returned, so -1.25 also gives 0.25.
TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

// Takes days counted from 1970-01-01, not a TDateTime: 0 is 1970-01-01.
void CivilFromUnixDays(int64_t days, int& year, int& month, int& day) { CivilFromDays(days, year, month, day); }

TDateTime UnixToDateTime(int64_t seconds) { return kUnixEpochDays + seconds / 86400.0; }

int64_t DateTimeToUnix(TDateTime value) {
  // A second is rarely an exact fraction of a day in a double, so the product is rounded;
  // truncating could lose a second.
  return static_cast<int64_t>(std::llround((value - kUnixEpochDays) * 86400.0));
}

TDateTime UtcNow() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // The microseconds are divided as integers, which drops what is below a millisecond, while
  // 1000.0 takes the seconds into floating point.
  return kUnixEpochDays + (tv.tv_sec * 1000.0 + tv.tv_usec / 1000) / kMsPerDay;
}

TDateTime Now() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // Every message is stamped: the local date and time of a second are worked out once per thread.
  thread_local time_t lastSecond = -1;
  thread_local TDateTime lastDate = 0;
  thread_local double lastSecondOfDay = 0;
  if (tv.tv_sec != lastSecond) {
    struct tm lt;
    const time_t t = tv.tv_sec;
    localtime_r(&t, &lt);
    lastDate = EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
    lastSecondOfDay = (lt.tm_hour * 60.0 + lt.tm_min) * 60.0 + lt.tm_sec;
    // Set last, so that if EncodeDate throws the cache is not taken as filled for this second.
    lastSecond = tv.tv_sec;
  }
  return lastDate + (lastSecondOfDay * 1000.0 + static_cast<int>(tv.tv_usec / 1000)) / kMsPerDay;
}

TDateTime Date() { return DateOf(Now()); }

int LocalUtcOffsetSeconds(TDateTime localValue) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(localValue, y, mo, d, h, mi, s, ms);
  struct tm lt = {};
  // struct tm counts years from 1900 and months from 0.
  lt.tm_year = y - 1900;
  lt.tm_mon = mo - 1;
  lt.tm_mday = d;
  lt.tm_hour = h;
  lt.tm_min = mi;
  lt.tm_sec = s;
  // -1 lets mktime decide from the time zone rules whether daylight saving applies at that local
  // time.
  lt.tm_isdst = -1;
  const time_t t = mktime(&lt);
  struct tm back;
  localtime_r(&t, &back);
  // Seconds east of UTC at the instant mktime found: 3600 for a zone one hour ahead.
  return static_cast<int>(back.tm_gmtoff);
}

String FormatDateTime(StringView format, TDateTime value, const TFormatSettings& fs) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  String out;
  // Lets "m" mean minutes after an hour, as in "hh:mm". Separators and quoted text leave it set; a
  // year, month, day, minute or second clears it.
  bool lastWasHour = false;
  // Pads with zeros on the left up to width and never shortens: 12 with width 1 is still "12".
  auto num = [&](int v, int width) {
    String s = IntToStr(v);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), u'0');
    out += s;
  };
  // AM/PM markers anywhere in the picture switch the hour to 12-hour form.
  const String upper = UpperCase(format);
  // Only this picture is searched. The nested calls for "t" and "c" decide again from their own
  // pictures.
  const bool twelve =
      upper.find(u"AM/PM") != String::npos || upper.find(u"A/P") != String::npos || upper.find(u"AMPM") != String::npos;
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  size_t i = 0;
  const size_t n = format.size();
  // Counts the same letter from i on, ignoring case, without moving i; each caller adds the count
  // itself.
  auto run = [&](Char c) {
    size_t k = i;
    while (k < n && AsciiLower(format[k]) == AsciiLower(c)) ++k;
    return k - i;
  };
  while (i < n) {
    const Char c = format[i];
    const Char lc = AsciiLower(c);
    if (c == u'"' || c == u'\'') {
      // Quoted text is copied as it stands, and the other kind of quote may appear inside it.
      // Without a closing quote the rest of the picture is literal.
      const size_t end = format.find(c, i + 1);
      const size_t stop = end == StringView::npos ? n : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop == n ? n : stop + 1;
      continue;
    }
    // The bound makes sure five characters are left. An "a" that starts none of the three markers
    // falls through to the end of the loop and is copied.
    if (lc == u'a' && i + 4 < n + 0 && SameText(format.substr(i, 5), u"am/pm")) {
      out += hour < 12 ? u"am" : u"pm";
      if (c == u'A') out = out.substr(0, out.size() - 2) + (hour < 12 ? u"AM" : u"PM");
      i += 5;
      continue;
    }
    if (lc == u'a' && i + 2 < n && SameText(format.substr(i, 3), u"a/p")) {
      out.push_back(hour < 12 ? (c == u'A' ? u'A' : u'a') : (c == u'A' ? u'P' : u'p'));
      i += 3;
      continue;
    }
    if (lc == u'a' && i + 3 < n && SameText(format.substr(i, 4), u"ampm")) {
      out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
      i += 4;
      continue;
    }
    switch (lc) {
      case u'y': {
        const size_t k = run(c);
        // Up to two letters give the last two digits, 2005 as "05"; three or more give four.
        if (k <= 2)
          num(year % 100, 2);
        else
          num(year, 4);
        i += k;
        lastWasHour = false;
        continue;
      }
      case u'm': {
        const size_t k = run(c);
        // Only one or two letters can be minutes; "mmm" is a month name even after an hour.
        if (lastWasHour && k <= 2) {
          num(minute, k == 2 ? 2 : 1);
        } else if (k == 1) {
          num(month, 1);
        } else if (k == 2) {
          num(month, 2);
        } else if (k == 3) {
          out += fs.ShortMonthNames[month - 1];
        } else {
          out += fs.LongMonthNames[month - 1];
        }
        i += k;
        lastWasHour = false;
        continue;
      }
      case u'd': {
        const size_t k = run(c);
        // DayOfWeek counts from 1, the name arrays from 0, with Sunday first.
        const int dow = DayOfWeek(value) - 1;
        if (k == 1)
          num(day, 1);
        else if (k == 2)
          num(day, 2);
        else if (k == 3)
          out += fs.ShortDayNames[dow];
        else if (k == 4)
          out += fs.LongDayNames[dow];
        else if (k == 5)
          out += FormatDateTime(fs.ShortDateFormat, value, fs);
        else
          out += FormatDateTime(fs.LongDateFormat, value, fs);
        i += k;
        lastWasHour = false;
        continue;
      }
      case u'h': {
        const size_t k = run(c);
        num(twelve ? h12 : hour, k >= 2 ? 2 : 1);
        i += k;
        lastWasHour = true;
        continue;
      }
      case u'n': {
        const size_t k = run(c);
        num(minute, k >= 2 ? 2 : 1);
        i += k;
        lastWasHour = false;
        continue;
      }
      case u's': {
        const size_t k = run(c);
        num(second, k >= 2 ? 2 : 1);
        i += k;
        lastWasHour = false;
        continue;
      }
      case u'z': {
        const size_t k = run(c);
        // 7 ms is "7" for "z" or "zz" and "007" for "zzz".
        num(msec, k >= 3 ? 3 : 1);
        i += k;
        continue;
      }
      case u't': {
        const size_t k = run(c);
        out += FormatDateTime(k >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, value, fs);
        i += k;
        continue;
      }
      case u'c': {
        // Takes one letter at a time, unlike the runs above, and DateTimeToStr leaves out a time
        // of exactly midnight.
        out += DateTimeToStr(value, fs);
        ++i;
        continue;
      }
      default: break;
    }
    // These two stand for the separators of the settings: with '.' as DateSeparator, "dd/mm" gives
    // "31.12". A fixed slash or colon has to be quoted in the picture.
    if (c == u'/')
      out.push_back(fs.DateSeparator);
    else if (c == u':')
      out.push_back(fs.TimeSeparator);
    else
      out.push_back(c);
    ++i;
  }
  return out;
}

String DateToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(fs.ShortDateFormat, value, fs); }

String TimeToStr(TDateTime value, const TFormatSettings& fs) { return FormatDateTime(fs.LongTimeFormat, value, fs); }

String DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
  String s = DateToStr(value, fs);
  if (TimeOf(value) != 0) s += u" " + TimeToStr(value, fs);
  return s;
}

bool TryStrToDateTime(StringView text, TDateTime& value, const TFormatSettings& fs) {
  const String s = Trim(text);
  if (s.empty()) return false;
  // Numbers separated by the date and time separators, then an optional AM/PM marker.
  std::vector<int> dateParts, timeParts;
  bool pm = false, am = false;
  size_t i = 0;
  bool inTime = false;
  // Stops after nine digits, the longest number that always fits an int. A tenth digit is left in
  // place and then fails as a separator.
  auto readNum = [&](int& v) {
    size_t k = i;
    v = 0;
    while (k < s.size() && s[k] >= u'0' && s[k] <= u'9' && k - i < 9) v = v * 10 + (s[k++] - u'0');
    const bool ok = k > i;
    i = k;
    return ok;
  };
  while (i < s.size()) {
    int v;
    if (!readNum(v)) return false;
    (inTime ? timeParts : dateParts).push_back(v);
    if (i >= s.size()) break;
    if (s[i] == fs.DateSeparator && !inTime) {
      ++i;
    } else if (s[i] == fs.TimeSeparator) {
      if (!inTime) {
        // The number just read was taken for a date part, but a time separator after it makes it
        // the hour. It was pushed in this same pass, so dateParts is not empty.
        timeParts.push_back(dateParts.back());
        dateParts.pop_back();
        inTime = true;
      }
      ++i;
    } else if (s[i] == u'.' && inTime) {
      ++i;
    } else if (s[i] == u' ') {
      while (i < s.size() && s[i] == u' ') ++i;
      // A marker counts only when it is all that remains of the text. Otherwise the blank ends the
      // date and starts the time, which can happen once.
      const String rest = UpperCase(s.substr(i));
      if (rest == UpperCase(fs.TimeAMString) || rest == u"AM") {
        am = true;
        break;
      }
      if (rest == UpperCase(fs.TimePMString) || rest == u"PM") {
        pm = true;
        break;
      }
      if (inTime) return false;
      inTime = true;
    } else {
      return false;
    }
  }
  TDateTime d = 0, t = 0;
  if (!dateParts.empty()) {
    // A date needs two or three numbers; a lone number is refused.
    if (dateParts.size() < 2 || dateParts.size() > 3) return false;
    // The order of the short date format decides which number is which.
    const String order = UpperCase(fs.ShortDateFormat);
    const size_t py = order.find(u'Y'), pm_ = order.find(u'M'), pd = order.find(u'D');
    std::vector<std::pair<size_t, int*>> slots;
    int y = 0, m = 0, dd = 0;
    slots.push_back({py, &y});
    slots.push_back({pm_, &m});
    slots.push_back({pd, &dd});
    // Sorting by position puts the targets in the order of the picture: "dd/mm/yyyy" has d at 0, m
    // at 3 and y at 6, so the first number is the day.
    std::sort(slots.begin(), slots.end());
    if (dateParts.size() == 2) {
      int cy, cm, cd;
      DecodeDate(Now(), cy, cm, cd);
      // With two numbers the year is the current one, and the others fill day and month in the
      // order of the picture.
      y = cy;
      size_t k = 0;
      for (auto& slot : slots)
        if (slot.second != &y) *slot.second = dateParts[k++];
    } else {
      for (size_t k = 0; k < 3; ++k) *slots[k].second = dateParts[k];
      if (y < 100) {
        int cy, cm, cd;
        DecodeDate(Now(), cy, cm, cd);
        // Places a short year in the hundred years that begin at pivot. In 2024 with a window of
        // 50 the pivot is 1974: 80 becomes 1980, while 30 becomes 1930 and then 2030. A window of
        // 0 keeps the current century.
        const int pivot = cy - fs.TwoDigitYearCenturyWindow;
        y += (pivot / 100) * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && y < pivot) y += 100;
      }
    }
    if (!TryEncodeDate(y, m, dd, d)) return false;
  }
  if (!timeParts.empty()) {
    if (timeParts.size() > 4) return false;
    int h = timeParts[0], mi = timeParts.size() > 1 ? timeParts[1] : 0;
    int se = timeParts.size() > 2 ? timeParts[2] : 0, ms = timeParts.size() > 3 ? timeParts[3] : 0;
    if (am || pm) {
      // With a marker the hour must be 1 to 12; 12 AM becomes 0 and 12 PM stays 12.
      if (h < 1 || h > 12) return false;
      if (pm && h < 12) h += 12;
      if (am && h == 12) h = 0;
    }
    if (!TryEncodeTime(h, mi, se, ms, t)) return false;
  } else if (am || pm) {
    // A marker needs a time, so a date followed by AM or PM alone is refused.
    return false;
  }
  // Same sign rule as in EncodeDateTime. A text with only a time has d = 0 and gives the bare
  // fraction. This is the one place value is written, so a failed parse leaves it alone.
  value = d >= 0 ? d + t : d - t;
  return true;
}

TDateTime StrToDateTime(StringView s, const TFormatSettings& fs) {
  TDateTime v;
  if (!TryStrToDateTime(s, v, fs)) throw EConvertError(u"'" + String(s) + u"' is not a valid date and time");
  return v;
}

}  // namespace ql
