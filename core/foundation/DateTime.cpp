// Date-time text: ISO 8601 output, exact parsing against a format picture, the UTC clock.
#include "core/foundation/DateTime.h"

#include <cstdlib>

#include "base/Format.h"

namespace ql {

namespace {

// Minutes are n, since M is the month; a lower-case m is ordinary literal text.
bool IsFormatLetter(Char c) { return c == u'M' || c == u'd' || c == u'h' || c == u'n' || c == u's' || c == u'y'; }

bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }

}  // namespace

String TDateTimeUtils::DateToISO8601(TDateTime ADate, bool AInputIsUTC) {
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(ADate, year, month, day, hour, minute, second, msec);
  String result = Format(u"%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", year, month, day, hour, minute, second, msec);
  if (AInputIsUTC) return result;
  // The bias is the offset with its sign turned, in whole minutes: +05:30 is 19800 seconds and
  // gives -330. A zero bias keeps the "Z", even for local input.
  const int bias = -(LocalUtcOffsetSeconds(ADate) / 60);
  if (bias == 0) return result;
  result.pop_back();
  const int absBias = std::abs(bias);
  // Splitting the absolute value keeps a minus out of the minutes: 330 gives 5 and 30, and the
  // negative bias prints "+".
  return Format(u"%s%s%.02d:%.02d", result, bias > 0 ? u"-" : u"+", absBias / 60, absBias % 60);
}

// Joining the tokens gives the format back. A change of letter is enough to split, so
// "yyyyMMddThhnn" becomes yyyy, MM, dd, T, hh, nn.
std::vector<String> TDateTimeUtils::TokenizeFormat(StringView format) {
  std::vector<String> tokens;
  String current;
  for (Char c : format) {
    // A letter continues a run of itself; anything else continues a literal.
    const bool sameRun =
        !current.empty() && (IsFormatLetter(c) ? current.back() == c : !IsFormatLetter(current.back()));
    if (!sameRun && !current.empty()) {
      tokens.push_back(current);
      current.clear();
    }
    current.push_back(c);
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

// Tries each length from the same start and keeps the last one in range. On failure position and
// value stay untouched.
bool TDateTimeUtils::ReadDigitString(StringView text, int& position, int minLen, int maxLen, int minValue, int maxValue,
                                     int& value) {
  int foundLen = 0;
  int foundValue = 0;
  // A position below 1 is treated as the end of the text, where no digit can be read.
  const size_t start = position > 0 ? static_cast<size_t>(position - 1) : text.size();
  for (int len = minLen; len <= maxLen; ++len) {
    if (start > text.size() || text.size() - start < static_cast<size_t>(len)) break;
    // Digits only: a sign, blank or hex prefix is not a date field.
    int number = 0;
    // Length zero ends the search at once, so minLen must be at least 1.
    bool digits = len > 0;
    for (int i = 0; i < len && digits; ++i) {
      const Char c = text[start + static_cast<size_t>(i)];
      digits = IsDigit(c);
      number = number * 10 + (c - u'0');
    }
    // More digits can only make the number larger, so going on is pointless; a shorter match
    // already found still stands. A number below the minimum does not stop the loop: with 6 to 23,
    // "12" fails as 1 and succeeds as 12.
    if (!digits || number > maxValue) break;
    if (number >= minValue) {
      foundLen = len;
      foundValue = number;
    }
  }
  if (foundLen == 0) return false;
  position += foundLen;
  value = foundValue;
  return true;
}

bool TDateTimeUtils::TryStrToDateExact(StringView text, StringView DateFormat, int PivotYear, TDateTime& Value) {
  int year, month, day;
  // Takes the current year from today's date, so the meaning of short years can change with the
  // calendar; pass currentYear for a fixed result.
  DecodeDate(Date(), year, month, day);
  return TryStrToDateExact(text, DateFormat, PivotYear, Value, year);
}

// Walks the format's tokens from left to right, each consuming its part of the text at pos. Value
// is assigned only after every check has passed.
bool TDateTimeUtils::TryStrToDateExact(StringView text, StringView DateFormat, int PivotYear, TDateTime& Value,
                                       int currentYear) {
  if (text.empty() || DateFormat.empty()) return false;
  // Lies outside every field's range, so a parsed 0, such as midnight's hour, differs from a
  // missing field.
  constexpr int kUnset = -1;
  int year = kUnset, month = kUnset, day = kUnset;
  int hour = kUnset, minute = kUnset, second = kUnset;
  // A pivot of 0 to 99 counts years ahead of the current one: in 2026, 0 means 2026 and 50 means
  // 2076. Other values, such as 1950, are absolute.
  const int pivot = (PivotYear >= 0 && PivotYear <= 99) ? PivotYear + currentYear : PivotYear;
  int pos = 1;

  for (const String& token : TokenizeFormat(DateFormat)) {
    int v = 0;
    bool ok = true;
    if (token == u"hh" || token == u"h") {
      // A doubled letter demands two digits, a single one takes one or two.
      ok = ReadDigitString(text, pos, token.size() == 2 ? 2 : 1, 2, 0, 23, hour);
    } else if (token == u"nn" || token == u"n") {
      ok = ReadDigitString(text, pos, token.size() == 2 ? 2 : 1, 2, 0, 59, minute);
    } else if (token == u"ss" || token == u"s") {
      ok = ReadDigitString(text, pos, token.size() == 2 ? 2 : 1, 2, 0, 59, second);
    } else if (token == u"MM" || token == u"M") {
      ok = ReadDigitString(text, pos, token.size() == 2 ? 2 : 1, 2, 1, 12, month);
    } else if (token == u"dd" || token == u"d") {
      int maxDay = 31;
      // Without a year yet, the leap year 2000 lets February 29 through; TryEncodeDate settles it
      // once the year is known. With a single d, "30" in February reads as 3 and the left-over 0
      // then fails the match.
      if (month != kUnset) maxDay = DaysInMonth(year != kUnset ? year : 2000, month);
      ok = ReadDigitString(text, pos, token.size() == 2 ? 2 : 1, 2, 1, maxDay, day);
    } else if (token == u"yyyy" || token == u"yyyyy") {
      ok = ReadDigitString(text, pos, 4, 4, 0, 9999, year);
    } else if (token == u"yy") {
      ok = ReadDigitString(text, pos, 2, 2, 0, 99, v);
      if (ok) {
        year = currentYear / 100 * 100 + v;
        // Goes back one century at most. With 2026 as current year and pivot, "27" becomes 2027
        // and then 1927, while "26" stays 2026.
        if (year > pivot) year -= 100;
      }
    } else if (token == u"y") {
      ok = ReadDigitString(text, pos, 1, 1, 0, 9, v);
      if (ok) {
        year = currentYear / 10 * 10 + v;
        // The same rule by decades: in 2026 with pivot 0, "7" becomes 2027 and then 2017.
        if (year > pivot) year -= 10;
      }
    } else if (token == u"MMMM" || token == u"MMM" || token == u"dddd" || token == u"ddd" || token == u"yyy") {
      // Month and day names are not parsed, so such a format fails for any text.
      ok = false;
    } else {
      // Runs of unlisted length, such as "hhh", also end up here and must appear literally in the
      // text.
      const size_t at = static_cast<size_t>(pos - 1);
      ok = text.substr(at, token.size()) == token;
      if (ok) pos += static_cast<int>(token.size());
    }
    if (!ok) return false;
  }

  if (static_cast<size_t>(pos - 1) != text.size()) return false;
  if (year == kUnset || month == kUnset || day == kUnset) return false;
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) return false;
  // Time fields count only below a larger one: minutes without an hour are dropped, and so are
  // seconds without minutes, though both must still match the text.
  if (hour != kUnset) {
    const int m = minute == kUnset ? 0 : minute;
    const int s = (minute == kUnset || second == kUnset) ? 0 : second;
    TDateTime time;
    if (!TryEncodeTime(hour, m, s, 0, time)) return false;
    // Days before 1899-12-30 are negative; the time adds away from zero there.
    result = result < 0 ? result - time : result + time;
  }
  Value = result;
  return true;
}

// The qualifier is needed: a bare UtcNow() would find this member and recurse without end.
TDateTime TDateTimeUtils::UtcNow() { return ql::UtcNow(); }

// The UTC day, which near midnight can differ from the local Date() that the parser takes its year
// from.
TDateTime TDateTimeUtils::UtcToday() { return DateOf(ql::UtcNow()); }

}  // namespace ql
