// The unit-test result XML: element and attribute names, their order and the value formats are
// what the CI server's importer reads.
#include "core/foundation/UnitTestXML.h"

#include <algorithm>
#include <cmath>

#include "base/Format.h"
#include "core/foundation/XML.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// yyyy-mm-ddThh:nn:ss.zzz, rounded to the millisecond; the fraction of a date before 1899-12-30
// counts forward from the start of its day, as the platform's date-times do.
String IsoDateTime(TDateTime value) {
  // A date-time past the years 1 to 9999 (made from a report's durations, outside input) is written
  // as the nearest end of that range.
  constexpr TDateTime kFirst = -693593, kLast = 2958465 + 86399999 / 86400000.0;
  value = std::isnan(value) ? 0 : std::clamp(value, kFirst, kLast);
  double dayPart = std::trunc(value);
  int64_t ms = std::llround(std::fabs(value - dayPart) * 86400000.0);
  if (ms >= 86400000) {  // rounding reached the next day
    ms -= 86400000;
    dayPart += value < 0 ? -1 : 1;
  }
  int year, month, day;
  CivilFromUnixDays(static_cast<int64_t>(dayPart) - 25569, year, month, day);
  return Format(u"%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", year, month, day, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
}

String BoolText(bool b) { return b ? u"true" : u"false"; }

}  // namespace

String TQLUnitTestResult::AsXmlString() const {
  return u"<QLUnitTestResult Name=\"" + EscapeForXML(Name, true, false) + u"\" Executed=\"" + BoolText(Executed) +
         u"\" Result=\"" + BoolText(Result) + u"\" Time=\"" + Format(u"%d", Time) + u"\" StartTime=\"" +
         IsoDateTime(StartTime) + u"\" EndTime=\"" + IsoDateTime(EndTime) + u"\"> <Message><![CDATA[" +
         EscapeForXML(Message, false, true) + u"]]></Message> <StackTrace><![CDATA[" +
         EscapeForXML(StackTrace, false, true) + u"]]></StackTrace></QLUnitTestResult>";
}

String TQLUnitTestRun::AsXmlString() const {
  String out = u"<QLUnitTestRun Name=\"" + EscapeForXML(Name, true, false) +
               Format(u"\" TotalRun=\"%d\" TotalNotRun=\"%d\" TotalPassed=\"%d\" TotalFailed=\"%d\"", TotalRun,
                      TotalNotRun, TotalPassed, TotalFailed) +
               u" TotalDuration=\"" + FloatToStr(TotalDuration) + u"\"><Results>";
  for (const TQLUnitTestResult& r : Results) out += r.AsXmlString();
  return out + u"</Results></QLUnitTestRun>";
}

std::unique_ptr<TQLUnitTestRun> GetResultsTotal(const TQLArrayOfNUnitTestResult& results, const String& name) {
  auto run = std::make_unique<TQLUnitTestRun>(results);
  run->Name = name;
  for (const TQLUnitTestResult& r : results) {
    if (r.Executed) {
      run->TotalDuration += static_cast<double>(r.Time);
      if (r.Result)
        ++run->TotalPassed;
      else
        ++run->TotalFailed;
    } else {
      ++run->TotalNotRun;
    }
  }
  run->TotalRun = run->TotalPassed + run->TotalFailed + run->TotalNotRun;
  return run;
}

}  // namespace ql
