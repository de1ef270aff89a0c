// Comparison of summary states.
#include "core/engine/Stepping.Summary.State.h"

namespace ql {

// Compares all eleven flags field by field and stops at the first difference. A flag added to the
// class needs a term here and a bit in Flags(), or the two would disagree.
bool TSummaryState::IsDifferent(const TSummaryState& other) const {
  return FCanTerminateAction != other.FCanTerminateAction || FCanSkipPauseInterval != other.FCanSkipPauseInterval ||
         FCanPause != other.FCanPause || FCanRun != other.FCanRun || FCanStepOver != other.FCanStepOver ||
         FCanStepInto != other.FCanStepInto || FCanStop != other.FCanStop ||
         FCanProcessCommands != other.FCanProcessCommands || FIsStopped != other.FIsStopped ||
         FIsRunning != other.FIsRunning || FIsWaiting != other.FIsWaiting;
}

}  // namespace ql
