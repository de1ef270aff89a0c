// The date difference action: the span from a start date-time variable to now or an end
// variable, as text in one of six layouts or as a whole number of one unit.
#pragma once

#include <cstdint>

#include "core/actions/Base.h"

namespace ql::filepack {

enum class TEndDateSource : uint8_t { dsNow, dsVariable };
QL_ENUM_INFO(TEndDateSource, dsNow, dsVariable)
enum class TResultType : uint8_t { Formatted, Years, Months, Days, Hours, Minutes, Seconds, MilliSeconds };
QL_ENUM_INFO(TResultType, Formatted, Years, Months, Days, Hours, Minutes, Seconds, MilliSeconds)
enum class TTimeFormat : uint8_t {
  Default,
  Full,
  ShortAbbreviated,
  ShortColon,
  ShortColonPadded,
  FullTimeAbbreviated
};
QL_ENUM_INFO(TTimeFormat, Default, Full, ShortAbbreviated, ShortColon, ShortColonPadded, FullTimeAbbreviated)

// A signed span in 100-nanosecond ticks, with its components truncated toward zero.
struct TTimeSpan {
  int64_t Ticks = 0;
  static TTimeSpan FromMilliseconds(int64_t ms) { return TTimeSpan{ms * 10000}; }
  int64_t Days() const { return Ticks / 864000000000LL; }
  int64_t Hours() const { return Ticks / 36000000000LL % 24; }
  int64_t Minutes() const { return Ticks / 600000000LL % 60; }
  int64_t Seconds() const { return Ticks / 10000000LL % 60; }
  int64_t Milliseconds() const { return Ticks / 10000 % 1000; }
  double TotalHours() const { return Ticks / 36000000000.0; }
  double TotalMinutes() const { return Ticks / 600000000.0; }
  double TotalSeconds() const { return Ticks / 10000000.0; }
  double TotalMilliseconds() const { return Ticks / 10000.0; }
};

// The text of the span in a layout.
String GetFormattedResult(const TTimeSpan& span, TTimeFormat format);
// A date-time as whole milliseconds on one time line.
int64_t DateTimeToMilliseconds(double value);
// The whole number of `unit` between two instants given in milliseconds; never negative.
int64_t UnitsBetween(int64_t startMs, int64_t endMs, TResultType unit);

class TDateDiffAction final : public TQLAction {
  QL_ACTION_CLASS(TDateDiffAction)

 public:
  TVariableName GetStartDateVariableName() const { return FStartDateVariableName; }
  void SetStartDateVariableName(const TVariableName& value) { FStartDateVariableName = value; }
  TVariableName GetEndDateVariableName() const { return FEndDateVariableName; }
  void SetEndDateVariableName(const TVariableName& value) { FEndDateVariableName = value; }
  TEndDateSource GetEndDateSource() const { return FEndDateSource; }
  void SetEndDateSource(TEndDateSource value) { FEndDateSource = value; }
  TVariableName GetResultVariableName() const { return FResultVariableName; }
  void SetResultVariableName(const TVariableName& value) { FResultVariableName = value; }
  TResultType GetResultType() const { return FResultType; }
  void SetResultType(TResultType value) { FResultType = value; }
  TTimeFormat GetTimeFormat() const { return FTimeFormat; }
  void SetTimeFormat(TTimeFormat value) { FTimeFormat = value; }

 protected:
  bool Execute() override;

 private:
  TVariableName FStartDateVariableName, FEndDateVariableName, FResultVariableName;
  TEndDateSource FEndDateSource = TEndDateSource::dsNow;
  TResultType FResultType = TResultType::Formatted;
  TTimeFormat FTimeFormat = TTimeFormat::Default;
};

}  // namespace ql::filepack
