// The set-metrics action.
#include "core/builtinactions/MetricsActions.h"

#include <mutex>
#include <vector>

#include "core/actions/Metrics.Interfaces.h"
#include "core/actions/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Turns lines of bar-separated fields into build metrics. SplitFields and Field take a line apart
// for both the description and Execute, so the two read the same positions. Execute goes through
// the lines in order, translates the two names, expands the value and sends it as an integer or as
// text. The first bad line ends the run, and metrics sent before it stay sent.
std::vector<String> SplitFields(const String& line) {
  std::vector<String> fields;
  size_t start = 0;
  // Empty fields are kept so that positions hold: "a||5" gives a, an empty field and 5. An empty
  // line gives one empty field, so the result is never empty.
  for (;;) {
    const size_t bar = line.find(u'|', start);
    fields.push_back(line.substr(start, bar == String::npos ? String::npos : bar - start));
    if (bar == String::npos) return fields;
    start = bar + 1;
  }
}

// A short line is no error: fields it lacks read as empty text.
String Field(const std::vector<String>& fields, size_t index) {
  return index < fields.size() ? fields[index] : String();
}

}  // namespace

QL_DEFINE_CLASS(TQLSetMetricsAction, TQLAction) {
  b.SerializeAs(u"action.metrics.record");
  b.Strings(u"MetricsList", &TQLSetMetricsAction::GetMetricsList);
}

const TQLActionTypeInfo& TQLSetMetricsAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Set Metrics", String(), false};
  return info;
}

void TQLSetMetricsAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  props.Add(u"MetricsList");
}

// A single line shows as "[Build - Time]"; with two or more, each pair gets parentheses, as in
// "[(Build - Time),(Build - Size)]".
String TQLSetMetricsAction::GetFormattedDescription() const {
  const int count = FMetricsList.Count();
  String parts;
  for (int i = 0; i < count; ++i) {
    const std::vector<String> fields = SplitFields(FMetricsList[i]);
    const String metric = Field(fields, 0) + u" - " + Field(fields, 1);
    if (i > 0) parts += u",";
    parts += count == 1 ? metric : u"(" + metric + u")";
  }
  return GetActionName() + u" [" + parts + u"]";
}

bool TQLSetMetricsAction::Execute() {
  if (FMetricsList.Count() == 0) {
    // An empty list counts as success, with a warning only.
    LogWarning(u"No Metrics to set!");
    return true;
  }
  IQLMetricsRegistryPtr registry = QLMetricsRegistry();
  for (int i = 0; i < FMetricsList.Count(); ++i) {
    const std::vector<String> fields = SplitFields(FMetricsList[i]);
    // The list holds display names, so both are translated through the registry before sending.
    const String category = registry->DisplayNameToMetric(Field(fields, 0));
    const String metric = registry->DisplayNameToMetric(Field(fields, 1));
    const String rawValue = Field(fields, 2);
    String value;
    if (!TryExpandExpression(u"Value", rawValue, value, false)) return false;
    // Text is the default: a type field that is absent or not a number gives 1. TryStrToInt may
    // leave its output changed on failure, so the default is set again.
    int32_t type = 1;
    if (!TryStrToInt(Field(fields, 3), type)) type = 1;
    if (type == 0) {
      int32_t number = 0;
      // The check comes after expansion, so a variable may supply the number, and spaces around it
      // are ignored. Text metrics are sent untrimmed.
      if (!TryStrToInt(Trim(value), number)) {
        LogError(u"Error Sending Metric : " + category + u"," + metric + u"," + rawValue);
        LogError(u"'" + value + u"' is not a valid integer value");
        return false;
      }
      SendMetricInt(category, metric, number, false);
    } else if (type == 1) {
      SendMetricString(category, metric, value, false);
    }
  }
  return true;
}

namespace MetricsActions {

void RegisterActions() {
  static std::once_flag once;
  std::call_once(
      once, [] { ActionService()->RegisterActionType(u"Misc", ActionClassOf<TQLSetMetricsAction>(), u"HCOMMENT"); });
}

}  // namespace MetricsActions

}  // namespace ql
