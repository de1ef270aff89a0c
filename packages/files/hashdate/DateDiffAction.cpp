// The date difference action.
#include "packages/files/hashdate/DateDiffAction.h"

#include <cmath>

#include "base/Format.h"
#include "packages/files/FileCommon.h"
#include "platform/com/Variant.h"
#include "platform/rtl/DateUtils.h"

namespace ql::filepack {

// The defaults given here repeat the header's field initialisers (dsNow, Formatted, Default), so a
// change to one has to be made in the other.
QL_DEFINE_CLASS(TDateDiffAction, TQLAction) {
  using T = TDateDiffAction;
  b.SerializeAs(u"action.datetime.diff");
  b.String(u"StartDateVariableName", &T::GetStartDateVariableName, &T::SetStartDateVariableName)
      .TypeName(u"TVariableName");
  b.String(u"EndDateVariableName", &T::GetEndDateVariableName, &T::SetEndDateVariableName).TypeName(u"TVariableName");
  b.Enum<TEndDateSource>(u"EndDateSource", &T::GetEndDateSource, &T::SetEndDateSource).Default(TEndDateSource::dsNow);
  b.String(u"ResultVariableName", &T::GetResultVariableName, &T::SetResultVariableName).TypeName(u"TVariableName");
  b.Enum<TResultType>(u"ResultType", &T::GetResultType, &T::SetResultType).Default(TResultType::Formatted);
  b.Enum<TTimeFormat>(u"TimeFormat", &T::GetTimeFormat, &T::SetTimeFormat).Default(TTimeFormat::Default);
}

// The info object is built on the first call and lives until the program ends, so callers may keep
// the returned reference.
const TQLActionTypeInfo& TDateDiffAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Get DateTime Difference", u"", false};
  return info;
}

namespace {

// Only exactly 1 takes the singular, so zero reads "0 seconds".
String Unit(int64_t value, const Char* word) { return Format(u"%d ", value) + word + (value == 1 ? u"" : u"s"); }

}  // namespace

// The components come from the span truncated toward zero, so for a negative span none of them is
// above zero. With the `> 0` tests below, -300000 ms therefore gives "0 milliseconds " in the
// Default layout.
String GetFormattedResult(const TTimeSpan& s, TTimeFormat format) {
  const int64_t d = s.Days(), h = s.Hours(), m = s.Minutes(), sec = s.Seconds(), ms = s.Milliseconds();
  // Layouts without a day field fold the days into the hours: 25 hours has d = 1 and h = 1, which
  // makes H = 25.
  const int64_t H = d > 0 ? h + 24 * d : h;
  const String D = Unit(d, u"day"), Hs = Unit(h, u"hour"), M = Unit(m, u"minute"), S = Unit(sec, u"second"),
               MS = Unit(ms, u"millisecond");
  switch (format) {
    // Shows the largest unit above zero and the one after it, dropping the rest: 65023 ms is "1
    // minute, 5 seconds". A span under one second has only its milliseconds, followed by a space
    // that the tests expect.
    case TTimeFormat::Default:
      if (d > 0) return D + u", " + Hs;
      if (h > 0) return Hs + u", " + M;
      if (m > 0) return M + u", " + S;
      if (sec <= 0) return MS + u" ";
      return S + u", " + MS;
    case TTimeFormat::Full:
      if (d > 0) return D + u", " + Hs + u", " + M + u", " + S + u", " + MS;
      if (h > 0) return Hs + u", " + M + u", " + S + u", " + MS;
      if (m > 0) return M + u", " + S + u", " + MS;
      if (sec <= 0) return MS + u" ";
      return S + u", " + MS;
    case TTimeFormat::ShortAbbreviated:
    case TTimeFormat::ShortColon:
    case TTimeFormat::ShortColonPadded: {
      // Rows follow the three short layouts in enum order and columns go from milliseconds up to
      // hours. The last two columns of the abbreviated row take two arguments where the colon rows
      // also take the milliseconds, hence the separate Format calls below.
      static const Char* const kFormats[3][4] = {
          {u"%dms", u"%ds %dms", u"%dm %ds", u"%dh %dm"},
          {u"0.%.3d", u"%1d.%.3d", u"%1d:%1d.%.3d", u"%1d:%1d:%1d.%.3d"},
          {u"0.%.3d", u"%.2d.%.3d", u"%.2d:%.2d.%.3d", u"%.3d:%.2d:%.2d.%.3d"}};
      // The subtraction needs the three short layouts to stay adjacent and in this order in
      // TTimeFormat; an enumerator put between them would pick a wrong row or run past the table.
      const int row = static_cast<int>(format) - static_cast<int>(TTimeFormat::ShortAbbreviated);
      const bool abbreviated = row == 0;
      String text = abbreviated ? u"0 ms" : u"";
      // Each later test overwrites the text, so the last one that holds decides. For 65023 ms the
      // minute test is the last to pass, giving "1m 5s" or "1:5.023". A zero span passes none and
      // keeps the initial text.
      if (s.TotalMilliseconds() > 0) text = Format(kFormats[row][0], ms);
      if (s.TotalSeconds() > 0) text = Format(kFormats[row][1], sec, ms);
      if (s.TotalMinutes() > 0 && m > 0)
        text = abbreviated ? Format(kFormats[row][2], m, sec) : Format(kFormats[row][2], m, sec, ms);
      if (s.TotalHours() > 0 && h > 0)
        text = abbreviated ? Format(kFormats[row][3], H, m) : Format(kFormats[row][3], H, m, sec, ms);
      return text;
    }
    case TTimeFormat::FullTimeAbbreviated:
      // Starts at the largest unit above zero and prints everything below it, zeros included: 25
      // hours is "25h 0m 0s 0ms".
      if (H > 0) return Format(u"%dh %dm %ds %dms", H, m, sec, ms);
      if (m > 0) return Format(u"%dm %ds %dms", m, sec, ms);
      if (sec <= 0) return Format(u"%dms", ms);
      return Format(u"%ds %dms", sec, ms);
  }
  // Reached only when the format holds a value outside the enumeration.
  return String();
}

// The whole part counts days and the fraction is the time of day, added forward even when the day
// is negative: -1.25 is day -1 plus 6 hours, or -64800000 ms. Rounding to the nearest millisecond
// absorbs the inexact fraction of a double, so differences between two results are exact integers.
int64_t DateTimeToMilliseconds(double value) {
  const double days = std::trunc(value);
  return static_cast<int64_t>(days) * 86400000LL + std::llround(std::fabs(value - days) * 86400000.0);
}

int64_t UnitsBetween(int64_t startMs, int64_t endMs, TResultType unit) {
  // The larger end is put first, so swapping start and end gives the same count.
  const int64_t span = endMs > startMs ? endMs - startMs : startMs - endMs;
  switch (unit) {
    // Years and months are average lengths, 365.25 days and a twelfth of that, not calendar steps.
    // A span of 365 days is therefore 0 years, and 61 days is 2 months. All the divisions drop the
    // remainder.
    case TResultType::Years: return static_cast<int64_t>(span / 86400000.0 / 365.25);
    case TResultType::Months: return static_cast<int64_t>(span / 86400000.0 / 30.4375);
    case TResultType::Days: return span / 86400000LL;
    case TResultType::Hours: return span / 3600000LL;
    case TResultType::Minutes: return span / 60000LL;
    case TResultType::Seconds: return span / 1000LL;
    // Takes MilliSeconds, for which the span is already the answer.
    default: return span;
  }
}

// Every failure returns false ahead of the SetVariable calls, so a failed check leaves the result
// variable as it was.
bool TDateDiffAction::Execute() {
  double end = Now();
  String startName;
  if (!TryExpandExpression(u"StartDateVariableName", FStartDateVariableName, startName, true)) return false;
  // A value that is no date fails the action with the conversion's own message.
  auto dateOf = [this](const String& name, double& value) {
    try {
      value = GetVariableValue(name).AsDate();
      return true;
    } catch (const std::exception& e) {
      LogError(MessageOf(e));
      return false;
    }
  };
  double start = 0;
  if (!dateOf(startName, start)) return false;
  if (FEndDateSource == TEndDateSource::dsNow) {
    // The clock is read after the start variable has been fetched and converted.
    end = Now();
  } else {
    String endName;
    if (!TryExpandExpression(u"EndDateVariableName", FEndDateVariableName, endName, false)) return false;
    // The end variable must itself be of date-time type, whereas the start variable only has to
    // convert through AsDate.
    if (GetVariableType(endName) != btDateTime) {
      LogError(u"Variable [" + endName + u"] type is not DateTime");
      return false;
    }
    if (!dateOf(endName, end)) return false;
  }
  String resultName;
  if (!TryExpandExpression(u"ResultVariableName", FResultVariableName, resultName, true)) return false;
  const int64_t startMs = DateTimeToMilliseconds(start), endMs = DateTimeToMilliseconds(end);
  const TVariableType type = GetVariableType(resultName);
  if (FResultType == TResultType::Formatted) {
    String text;
    try {
      // The signed difference goes in here, so the order of the two dates matters for text, unlike
      // for the whole units further down.
      text = GetFormattedResult(TTimeSpan::FromMilliseconds(endMs - startMs), FTimeFormat);
    } catch (const std::exception& e) {
      LogError(MessageOf(e));
      return false;
    }
    if (type != btVariant && type != btString) {
      LogError(u"Variable [" + resultName + u"] type is not String or Variant");
      return false;
    }
    SetVariable(resultName, Variant(text));
    LogSuccess(u"Variable [" + resultName + u"] set to [" + text + u"].");
    return true;
  }
  const int64_t number = UnitsBetween(startMs, endMs, FResultType);
  // Counts need an Integer or Variant target, just as text needs a String or Variant one.
  if (type != btVariant && type != btInteger) {
    LogError(u"Variable [" + resultName + u"] type is not Integer or Variant");
    return false;
  }
  SetVariable(resultName, Variant(static_cast<long long>(number)));
  LogSuccess(Format(u"Variable [%s] set to [%d].", resultName, number));
  return true;
}

}  // namespace ql::filepack
