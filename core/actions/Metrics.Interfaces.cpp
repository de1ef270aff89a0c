// The metrics registry.
#include "core/actions/Metrics.Interfaces.h"

#include "core/appservices/scripting/ScriptingService.h"

namespace ql {

namespace {

// The flags that travel as the objects of metric list entries; shared, so a list holds no copies.
const TStringList::Object& FlagObject(bool flag) {
  // Both objects are made once and shared by the entries with that flag, so writing through one
  // entry's object would change the flag of the others.
  static const TStringList::Object kTrue = std::make_shared<bool>(true);
  static const TStringList::Object kFalse = std::make_shared<bool>(false);
  return flag ? kTrue : kFalse;
}

// Gives both the display form and the tail of a script constant's name: "Files_Indexed" becomes
// "FilesIndexed", published as "mnFilesIndexed".
String WithoutUnderscores(const String& name) {
  String result;
  result.reserve(name.size());
  for (Char c : name)
    if (c != u'_') result += c;
  return result;
}

}  // namespace

TQLMetricsRegistry::TQLMetricsRegistry() = default;
TQLMetricsRegistry::~TQLMetricsRegistry() = default;

int TQLMetricsRegistry::AddCategory(const String& category) {
  int index = FCategories.IndexOf(category);
  if (index >= 0) return index;
  // The empty metric list is attached at once, so code that finds a category can use its list
  // without a null check.
  index = FCategories.AddObject(category, std::make_shared<TStringList>());
  CoreScriptingService()->RegisterConstant(u"mc" + WithoutUnderscores(category), category);
  return index;
}

void TQLMetricsRegistry::RegisterCategory(const String& category) { AddCategory(category); }

void TQLMetricsRegistry::RegisterMetric(const String& category, const String& metric, bool flag) {
  auto metrics = FCategories.ObjectAs<TStringList>(AddCategory(category));
  // A repeated metric keeps its first spelling and flag.
  if (metrics->IndexOf(metric) < 0) metrics->AddObject(metric, FlagObject(flag));
  // Metrics belong to a category but their constants do not: "Warnings" of Compiler and of
  // Help_Compilers share mnWarnings.
  CoreScriptingService()->RegisterConstant(u"mn" + WithoutUnderscores(metric), metric);
}

bool TQLMetricsRegistry::IsMetricRegistered(const String& category, const String& metric) const {
  int index = FCategories.IndexOf(category);
  return index >= 0 && FCategories.ObjectAs<TStringList>(index)->IndexOf(metric) >= 0;
}

void TQLMetricsRegistry::GetCategories(TStringList& list) const {
  list.Clear();
  for (int i = 0; i < FCategories.Count(); ++i) list.Add(FCategories[i]);
}

void TQLMetricsRegistry::GetMetrics(const String& category, TStringList& list, bool displayForm) const {
  int index = FCategories.IndexOf(category);
  // Returning before Clear is what leaves the caller's list untouched for an unknown category.
  if (index < 0) return;
  const TStringList& metrics = *FCategories.ObjectAs<TStringList>(index);
  list.Clear();
  for (int i = 0; i < metrics.Count(); ++i)
    list.AddObject(displayForm ? WithoutUnderscores(metrics[i]) : metrics[i], metrics.Objects(i));
}

String TQLMetricsRegistry::MetricToDisplayName(const String& name) const { return WithoutUnderscores(name); }

String TQLMetricsRegistry::DisplayNameToMetric(const String& name) const {
  String result;
  // At most one underscore is added per character, so twice the length is enough: "URL" grows from
  // 3 to 5.
  result.reserve(name.size() * 2);
  for (size_t i = 0; i < name.size(); ++i) {
    // This does not exactly undo WithoutUnderscores: the stored name "BuildDuration" comes back as
    // "Build_Duration".
    if (i > 0 && name[i] >= u'A' && name[i] <= u'Z') result += u'_';
    result += name[i];
  }
  return result;
}

IQLMetricsRegistryPtr QLMetricsRegistry() {
  static const IQLMetricsRegistryPtr kRegistry = std::make_shared<TQLMetricsRegistry>();
  return kRegistry;
}

}  // namespace ql
