// The common base of the flow-control action types: no event scripts, no ignoring of a failure,
// a failure is fatal, and the retry properties are not offered.
#pragma once

#include "core/actions/Base.h"

namespace ql {

class TQLFlowControlAction : public TQLAction {
  QL_CLASS(TQLFlowControlAction)

 public:
  bool GetCanHaveScripts() const override { return false; }
  bool GetCanIgnoreFailure() const override { return false; }
  bool GetIsErrorFatal() const override { return true; }
  void GetHiddenProperties(TStringList& props) override;
};

// The nearest sibling after (or before) the action that is enabled and not a comment; none when
// there is no such sibling. Block and branch actions look at their neighbours through these.
IQLActionPtr SignificantNextSibling(const IQLAction& action);
IQLActionPtr SignificantPrevSibling(const IQLAction& action);

}  // namespace ql
