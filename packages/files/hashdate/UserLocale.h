// The user's locale as the file package formats dates and numbers with it, and the date-format
// and number helpers over it. The locale is a TFormatSettings object: callers pass one in, so that
// tests fix it; UserFormatSettings() reads the process locale once.
#pragma once

#include "base/Text.h"
#include "platform/rtl/DateUtils.h"

namespace ql::filepack {

// The settings of the process locale (LC_ALL, LC_TIME, LC_NUMERIC, LANG); the fixed defaults for
// the C and POSIX locales or when the locale cannot be opened. Read once; thread-safe.
const TFormatSettings& UserFormatSettings();

// The date-time through the run-time library's format picture language, in `settings`. A quote
// that is never closed raises EConvertError "Unterminated quote in date format: <format>".
String FormatDateWithPicture(StringView format, TDateTime value, const TFormatSettings& settings);

// The format with ':' and '/' made literal: quoted colons bare first, then every colon quoted;
// the same for slashes after.
String ForceSeparatorsInFormat(StringView format);

// A number with thousands separators and `decimals` decimals, in `settings` (the "n" format).
String FormatNumberN(double value, int decimals, const TFormatSettings& settings);

}  // namespace ql::filepack
