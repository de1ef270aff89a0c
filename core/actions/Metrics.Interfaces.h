// The metrics registry: the process-wide catalogue of the metric categories and metric names that
// actions report, which the designer lists and scripts see as constants.
#pragma once

#include <memory>

#include "base/Text.h"
#include "platform/rtl/Classes.h"

namespace ql {

// Names use "_" between words ("Files_Indexed"); their display form drops the underscores. Names
// compare without case. Thread-safety: none; the host fills the registry on its main thread before
// builds start, and later calls only read.
class IQLMetricsRegistry {
 public:
  virtual ~IQLMetricsRegistry() = default;
  // Adds the category unless it exists; on adding, the script constant "mc" + its display form
  // holds the category name.
  virtual void RegisterCategory(const String& category) = 0;
  // Adds the category when missing and the metric with its flag unless the category has it; in
  // every case the script constant "mn" + the metric's display form holds the metric name.
  virtual void RegisterMetric(const String& category, const String& metric, bool flag) = 0;
  virtual bool IsMetricRegistered(const String& category, const String& metric) const = 0;
  // Replaces the list's content with the category names, in registration order.
  virtual void GetCategories(TStringList& list) const = 0;
  // Replaces the list's content with the category's metric names (display form on request), each
  // with its flag as the entry's object (a bool); an unknown category leaves the list as it was.
  virtual void GetMetrics(const String& category, TStringList& list, bool displayForm) const = 0;
  // The name without any "_".
  virtual String MetricToDisplayName(const String& name) const = 0;
  // "_" before every upper-case letter A to Z but the first character: "BuildVersion" gives
  // "Build_Version".
  virtual String DisplayNameToMetric(const String& name) const = 0;
};
using IQLMetricsRegistryPtr = std::shared_ptr<IQLMetricsRegistry>;

class TQLMetricsRegistry final : public IQLMetricsRegistry {
 public:
  TQLMetricsRegistry();
  ~TQLMetricsRegistry() override;

  void RegisterCategory(const String& category) override;
  void RegisterMetric(const String& category, const String& metric, bool flag) override;
  bool IsMetricRegistered(const String& category, const String& metric) const override;
  void GetCategories(TStringList& list) const override;
  void GetMetrics(const String& category, TStringList& list, bool displayForm) const override;
  String MetricToDisplayName(const String& name) const override;
  String DisplayNameToMetric(const String& name) const override;

 private:
  // The index of the category in FCategories, added when missing.
  int AddCategory(const String& category);

  // Category names; each entry's object is its metric list, whose objects are the flags.
  TStringList FCategories;
};

// The process's registry, made on first use.
IQLMetricsRegistryPtr QLMetricsRegistry();

}  // namespace ql
