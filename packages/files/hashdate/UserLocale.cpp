// The user's locale and the formatting over it.
#include "packages/files/hashdate/UserLocale.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Exception.h"
#include "base/Format.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

namespace {

// Tests ASCII only, independent of the locale. FromLocale uses it to keep a letter or digit in a
// picture from being taken for a separator.
bool IsAlnum(Char c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Replaces from left to right; `from` must not be empty, or the search would match everywhere and
// not end.
String ReplaceAll(String text, const String& from, const String& to) {
  // The search resumes behind the inserted text, so a replacement that contains `from` itself,
  // such as a colon becoming a quoted colon, is not replaced again.
  for (size_t at = text.find(from); at != String::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

String Info(nl_item item, locale_t locale) { return FromUtf8(nl_langinfo_l(item, locale)); }

// A strftime picture ("%d.%m.%Y", "%H:%M:%S") as the run-time library's, with its separator.
String PictureOf(const std::string& strf, Char& separator) {
  String out;
  for (size_t i = 0; i < strf.size(); ++i) {
    if (strf[i] != '%' || i + 1 == strf.size()) {
      // The first literal becomes the separator and later ones are just copied: "%H:%M:%S" gives
      // "hh:nn:ss" with ':' as separator.
      if (out.empty() || !separator) separator = static_cast<Char>(strf[i]);
      out.push_back(static_cast<Char>(strf[i]));
      continue;
    }
    // Minutes become "nn" because "mm" means the month in the picture language.
    switch (strf[++i]) {
      case 'd': case 'e': out += u"dd"; break;
      case 'm': out += u"MM"; break;
      case 'y': out += u"yy"; break;
      case 'Y': out += u"yyyy"; break;
      case 'H': out += u"hh"; break;
      case 'I': out += u"h"; break;
      case 'M': out += u"nn"; break;
      case 'S': out += u"ss"; break;
      case 'p': out += u"AMPM"; break;
      // Other conversions add nothing, so a picture made up of them alone, such as "%T", comes out
      // empty.
      default: break;
    }
  }
  return out;
}

TFormatSettings FromLocale(locale_t locale) {
  TFormatSettings fs;
  static const nl_item kMon[12] = {MON_1, MON_2, MON_3, MON_4, MON_5, MON_6, MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static const nl_item kAbMon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                     ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static const nl_item kDay[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static const nl_item kAbDay[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  for (int i = 0; i < 12; ++i) {
    fs.LongMonthNames[i] = Info(kMon[i], locale);
    fs.ShortMonthNames[i] = Info(kAbMon[i], locale);
  }
  for (int i = 0; i < 7; ++i) {
    fs.LongDayNames[i] = Info(kDay[i], locale);
    fs.ShortDayNames[i] = Info(kAbDay[i], locale);
  }
  // Zero means that the picture held no literal; the separator already in `fs` then stays.
  Char dateSep = 0, timeSep = 0;
  fs.ShortDateFormat = PictureOf(nl_langinfo_l(D_FMT, locale), dateSep);
  const String time = PictureOf(nl_langinfo_l(T_FMT, locale), timeSep);
  if (dateSep && !IsAlnum(dateSep)) fs.DateSeparator = dateSep;
  if (timeSep && !IsAlnum(timeSep)) fs.TimeSeparator = timeSep;
  // An empty picture means that no conversion was recognised, so the existing long time format is
  // kept.
  if (!time.empty()) fs.LongTimeFormat = time;
  const String am = Info(AM_STR, locale), pm = Info(PM_STR, locale);
  if (!am.empty()) fs.TimeAMString = am;
  if (!pm.empty()) fs.TimePMString = pm;
  const String radix = Info(RADIXCHAR, locale), thousands = Info(THOUSEP, locale);
  if (radix.size() == 1) fs.DecimalSeparator = radix[0];
  // A missing or longer thousands separator becomes 0, which FormatNumberN reads as no grouping.
  // The decimal separator instead keeps its earlier value, since a number with decimals needs one.
  fs.ThousandSeparator = thousands.size() == 1 ? thousands[0] : Char(0);
  return fs;
}

TFormatSettings ReadUserSettings() {
  locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  if (!locale) return TFormatSettings::Default();
  const char* name = nullptr;
  // The first variable that is set and not empty wins: LC_ALL=C with LANG=de_DE.UTF-8 yields the
  // fixed defaults.
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"})
    if (const char* value = std::getenv(var); value && *value) {
      name = value;
      break;
    }
  TFormatSettings fs = TFormatSettings::Default();
  // The "C." prefix covers variants such as C.UTF-8.
  if (name && std::strcmp(name, "C") != 0 && std::strcmp(name, "POSIX") != 0 && std::strncmp(name, "C.", 2) != 0)
    fs = FromLocale(locale);
  // The strings of nl_langinfo_l belong to the locale, so FromLocale must have copied them before
  // this point.
  freelocale(locale);
  return fs;
}

}  // namespace

const TFormatSettings& UserFormatSettings() {
  // Initialised on the first call; later changes to the environment have no effect on it.
  static const TFormatSettings settings = ReadUserSettings();
  return settings;
}

String FormatDateWithPicture(StringView format, TDateTime value, const TFormatSettings& settings) {
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'"' && format[i] != u'\'') continue;
    const size_t end = format.find(format[i], i + 1);
    if (end == StringView::npos) throw EConvertError(u"Unterminated quote in date format: " + String(format));
    // Continues behind the closing quote, so the other kind of quote inside a literal does not
    // count. In dd'x'"mm the first pair closes, then the double quote finds no partner and raises.
    i = end;
  }
  return FormatDateTime(format, value, settings);
}

String ForceSeparatorsInFormat(StringView format) {
  String text(format);
  for (const Char* sep : {u":", u"/"}) {
    const String bare(sep);
    // Unquoting first avoids doubled quotes: hh":"nn becomes hh:nn and then hh":"nn again.
    for (const Char quote : {u'"', u'\''}) {
      const String quoted = String(1, quote) + bare + String(1, quote);
      text = ReplaceAll(text, quoted, bare);
    }
    text = ReplaceAll(text, bare, u"\"" + bare + u"\"");
  }
  return text;
}

String FormatNumberN(double value, int decimals, const TFormatSettings& settings) {
  const double scale = std::pow(10.0, decimals);
  const bool negative = value < 0;
  // Rounds once on the scaled integer so that a carry reaches the whole part: 1023.999 with one
  // decimal becomes 10240, hence 1024 and 0. The scaled value must fit in a long long.
  const long long scaled = std::llround(std::fabs(value) * scale);
  const long long whole = scaled / static_cast<long long>(scale);
  const long long fraction = scaled % static_cast<long long>(scale);
  String digits = Format(u"%d", whole), grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in where a multiple of three digits remains: 1024 gets it before 024.
    if (i > 0 && (digits.size() - i) % 3 == 0 && settings.ThousandSeparator) grouped.push_back(settings.ThousandSeparator);
    grouped.push_back(digits[i]);
  }
  if (decimals > 0) {
    grouped.push_back(settings.DecimalSeparator);
    // Pads the fraction with leading zeros, so 5 hundredths are written as 05.
    grouped += Format(u"%.*d", decimals, fraction);
  }
  return negative ? u"-" + grouped : grouped;
}

}  // namespace ql::filepack
