// The YAML library's lowest layer: the character-class table, space strings, the JSON string
// escaper, ISO 8601 date-times in both directions and the fixed number format of every text-number
// conversion (YAMLFormatSettings). Stateless; safe from any thread.
#pragma once

#include <cstdint>

#include "base/Text.h"

namespace ql::yaml {

using TDateTime = double;
class TYAMLWriter;

// The one number and date format of the library, independent of the machine's locale.
struct TYAMLFormatSettings {
  Char DecimalSeparator = u'.';
  Char ThousandSeparator = 0;
  Char DateSeparator = u'-';
  Char TimeSeparator = u':';
  const Char* ShortDateFormat = u"YYYY-MM-DD";
  const Char* LongDateFormat = u"YYYY-MM-DD";
  const Char* ShortTimeFormat = u"hh:nn:ss";
  const Char* LongTimeFormat = u"hh:nn:ss";
};
extern const TYAMLFormatSettings YAMLFormatSettings;

// One memory read per test: only ASCII code units carry flags.
class TCharClassHelper {
 public:
  enum : uint16_t {
    kWhitespace = 1 << 0,
    kDigit = 1 << 1,
    kHexDigit = 1 << 2,
    kAlpha = 1 << 3,
    kAlphaNumeric = 1 << 4,
    kLineBreak = 1 << 5,
    kIdentifier = 1 << 6,
    kOctal = 1 << 7,
    kBinary = 1 << 8,
  };
  static bool Has(Char c, uint16_t flag) { return (kTable[c] & flag) != 0; }
  static bool IsWhitespace(Char c) { return Has(c, kWhitespace); }
  static bool IsDigit(Char c) { return Has(c, kDigit); }
  static bool IsHexDigit(Char c) { return Has(c, kHexDigit); }
  static bool IsAlpha(Char c) { return Has(c, kAlpha); }
  static bool IsAlphaNumeric(Char c) { return Has(c, kAlphaNumeric); }
  static bool IsLineBreak(Char c) { return Has(c, kLineBreak); }
  static bool IsIdentifierChar(Char c) { return Has(c, kIdentifier); }
  static bool IsOctalDigit(Char c) { return Has(c, kOctal); }
  static bool IsBinaryDigit(Char c) { return Has(c, kBinary); }
  static bool IsDigitOrUnderscore(Char c) { return IsDigit(c) || c == u'_'; }

 private:
  static const uint16_t* const kTable;
};

class TYAMLCharUtils {
 public:
  static bool IsDigit(Char c) { return c >= u'0' && c <= u'9'; }
  static bool IsDigitOrUnderScore(Char c) { return IsDigit(c) || c == u'_'; }
  static bool IsHexidecimal(Char c) { return HexDigitValue(c) >= 0; }
  // Any Unicode letter (of the Basic Multilingual Plane's code units).
  static bool IsAlpha(Char c);
  static bool IsAlphaNumeric(Char c);

  // n spaces: shared constants up to 32.
  static const String& SpaceStr(int n);
  static String StringOfChar(Char c, int n);

  // The text escaped for a JSON string, without the quotation marks.
  static String EscapeStringForJSON(StringView text);
  static void EscapeStringForJSON(StringView text, String& builder);
  static void EscapeStringForJSONToWriter(StringView text, TYAMLWriter& writer);
};

class TStringBuilderHelper {
 public:
  static void Reset(String& builder) { builder.clear(); }
};

// ISO 8601 texts and TDateTime (days since 1899-12-30); 0 stands for no date.
class TYAMLDateUtils {
 public:
  static TDateTime ISO8601StrToLocalDateTime(StringView text);
  static TDateTime ISO8601StrToUTCDateTime(StringView text);
  static String LocalDateToISO8601Str(TDateTime value);
  static String UTCDateToISO8601Str(TDateTime value);
  // The local zone's offset from UTC in whole minutes, for a local or a UTC date-time.
  static int LocalOffsetMinutesAtLocal(TDateTime local);
  static int LocalOffsetMinutesAtUTC(TDateTime utc);
};

// Numbers as the library writes and reads them (YAMLFormatSettings).
// General form: up to 15 significant digits, fixed from 1E-4 up to 1E15, else "dE[-]n";
// "NAN", "INF", "-INF".
String YAMLFloatToStr(double value);
// Signed 64-bit decimal, or hexadecimal after "$" or "0x"; raises EConvertError naming the text.
int64_t YAMLStrToInt64(StringView text);
bool YAMLTryStrToInt64(StringView text, int64_t& value);
bool YAMLTryStrToUInt64(StringView text, uint64_t& value);
// Decimal with "." and an optional exponent; raises EConvertError naming the text.
double YAMLStrToFloat(StringView text);
bool YAMLTryStrToFloat(StringView text, double& value);
// Trims blanks and control characters (code units up to 32) at both ends.
StringView YAMLTrim(StringView text);

}  // namespace ql::yaml
