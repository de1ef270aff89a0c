// The host-display actions: "Set Build Status Message" hands a message (with colour and weight) to
// the host's status display, and "Set Estimated Progress Total" the total of its progress bar.
// Hosts that show neither leave the hooks unset; the actions then only log.
#pragma once

#include <cstdint>
#include <functional>

#include "core/actions/Base.h"

namespace ql {

using TEstimatedProgressTotalMethod = std::function<void(int total)>;
using TBuildStatusMethodEx =
    std::function<void(const String& message, bool setColour, uint32_t colour, bool setBold, bool isBold)>;

// Set by the host (any thread, before or between builds); an empty one unsets the hook.
void SetEstimatedProgressTotalMethod(TEstimatedProgressTotalMethod method);
void SetBuildStatusMethodEx(TBuildStatusMethodEx method);
// The hooks as set now; empty when unset.
TEstimatedProgressTotalMethod GetEstimatedProgressTotalMethod();
TBuildStatusMethodEx GetBuildStatusMethodEx();

// Thread-safety: that of an action.
class TQLSetEstimatedProgressTotalAction : public TQLAction {
  QL_ACTION_CLASS(TQLSetEstimatedProgressTotalAction)

 public:
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 6920; }
  String GetQuickHelpFilename() const override { return u"Plugins\\SetEstimatedProgressTotal.html"; }

  String FEstimatedProgressTotal = u"100";

 protected:
  bool Execute() override;
};

class TQLSetBuildStatusMessage : public TQLAction {
  QL_ACTION_CLASS(TQLSetBuildStatusMessage)

 public:
  String GetFormattedDescription() const override;
  int GetHelpTopicID() const override { return 6910; }
  String GetQuickHelpFilename() const override { return u"Plugins\\SetBuildStatusMessage.html"; }

  String FStatusMessage;
  bool FSetBold = false;
  bool FIsBold = false;
  bool FSetColour = false;
  int32_t FTheColour = 0;

 protected:
  bool Execute() override;
};

namespace SetStatusAndProgressActions {
// Both actions with the action type registry. Once per process.
void RegisterActions();
}  // namespace SetStatusAndProgressActions

}  // namespace ql
