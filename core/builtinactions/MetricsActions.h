// The "Set Metrics" action: records build metrics, one per line of its list
// ("category|metric|value|type", category and metric in display form, type 0 integer, 1 text).
#pragma once

#include "core/actions/Base.h"

namespace ql {

// Thread-safety: that of an action.
class TQLSetMetricsAction : public TQLAction {
  QL_ACTION_CLASS(TQLSetMetricsAction)

 public:
  String GetFormattedDescription() const override;
  void GetHiddenProperties(TStringList& props) override;
  TStringList* GetMetricsList() { return &FMetricsList; }

  TStringList FMetricsList;

 protected:
  bool Execute() override;
};

namespace MetricsActions {
// The action with the action type registry; the host calls it, the core's registration does not.
// Once per process.
void RegisterActions();
}  // namespace MetricsActions

}  // namespace ql
