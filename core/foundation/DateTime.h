// Date-time text: ISO 8601 output, exact parsing against a format picture, the UTC clock.
#pragma once

#include <vector>

#include "base/Text.h"
#include "platform/rtl/DateUtils.h"

namespace ql {

// Stateless date-time helpers. Thread-safe.
class TDateTimeUtils {
 public:
  TDateTimeUtils() = delete;

  // "yyyy-mm-ddThh:nn:ss.zzzZ"; when the input is local time, the "Z" gives way to the local
  // zone's offset at that date ("+10:00", "-05:00"). The date-time itself is not converted.
  static String DateToISO8601(TDateTime ADate, bool AInputIsUTC);

  // Parses text that matches DateFormat exactly (letters M d h n s y; yy/y with the pivot year).
  // Never raises; false for any mismatch, text left over or an invalid date or time.
  static bool TryStrToDateExact(StringView text, StringView DateFormat, int PivotYear, TDateTime& Value);
  // The same against a given current year (the two-digit and one-digit year rules use it).
  static bool TryStrToDateExact(StringView text, StringView DateFormat, int PivotYear, TDateTime& Value,
                                int currentYear);

  // Runs of one format letter are one token each; other characters gather into literal tokens.
  static std::vector<String> TokenizeFormat(StringView format);

  // Reads the longest run of minLen..maxLen decimal digits at the 1-based position whose number
  // lies within [minValue, maxValue]; advances the position past it.
  static bool ReadDigitString(StringView text, int& position, int minLen, int maxLen, int minValue, int maxValue,
                              int& value);

  static TDateTime UtcNow();
  static TDateTime UtcToday();
};

}  // namespace ql
