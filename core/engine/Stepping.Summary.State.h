// The handful of run flags a host needs for its buttons and status display.
#pragma once

#include <cstdint>

namespace ql {

enum TProjectStartMode : unsigned char {
  smRun = 0,
  smRunSelectedAction = 1,
  smRunSelectedActionAndChildren = 2,
  smStartFromAction = 3,
  smContinue = 4
};

// A plain value; the stepper sends copies, so it is never shared between threads.
class TSummaryState {
 public:
  void Assign(const TSummaryState& other) { *this = other; }
  // Takes the flags from a run state (anything with the run-state queries).
  template <class TRunState>
  void Assign(const TRunState& state) {
    FCanTerminateAction = state.CanTerminateAction();
    FCanSkipPauseInterval = state.CanSkipPauseInterval();
    FCanPause = state.CanPause();
    FCanRun = state.CanRun();
    FCanStepOver = state.CanStepOver();
    FCanStepInto = state.CanStepInto();
    FCanStop = state.CanStop();
    FCanProcessCommands = true;
    FIsStopped = state.GetIsStopped();
    FIsRunning = state.GetIsRunning();
    FIsWaiting = state.GetIsPaused();
  }
  // True when any of the eleven flags differs.
  bool IsDifferent(const TSummaryState& other) const;
  // The eleven flags as bits: equal exactly when IsDifferent is false.
  uint16_t Flags() const {
    return static_cast<uint16_t>(FCanTerminateAction | FCanSkipPauseInterval << 1 | FCanPause << 2 | FCanRun << 3 |
                                 FCanStepOver << 4 | FCanStepInto << 5 | FCanStop << 6 | FCanProcessCommands << 7 |
                                 FIsStopped << 8 | FIsRunning << 9 | FIsWaiting << 10);
  }
  // True when a flag other than CanProcessCommands differs from what Assign would take.
  template <class TRunState>
  bool IsDifferent(const TRunState& state) const {
    TSummaryState taken;
    taken.Assign(state);
    taken.FCanProcessCommands = FCanProcessCommands;
    return IsDifferent(taken);
  }

  bool GetCanTerminateAction() const { return FCanTerminateAction; }
  void SetCanTerminateAction(bool value) { FCanTerminateAction = value; }
  bool GetCanSkipPauseInterval() const { return FCanSkipPauseInterval; }
  void SetCanSkipPauseInterval(bool value) { FCanSkipPauseInterval = value; }
  bool GetCanPause() const { return FCanPause; }
  void SetCanPause(bool value) { FCanPause = value; }
  bool GetCanRun() const { return FCanRun; }
  void SetCanRun(bool value) { FCanRun = value; }
  bool GetCanStepOver() const { return FCanStepOver; }
  void SetCanStepOver(bool value) { FCanStepOver = value; }
  bool GetCanStepInto() const { return FCanStepInto; }
  void SetCanStepInto(bool value) { FCanStepInto = value; }
  bool GetCanStop() const { return FCanStop; }
  void SetCanStop(bool value) { FCanStop = value; }
  bool GetCanProcessCommands() const { return FCanProcessCommands; }
  void SetCanProcessCommands(bool value) { FCanProcessCommands = value; }
  bool GetIsStopped() const { return FIsStopped; }
  void SetIsStopped(bool value) { FIsStopped = value; }
  bool GetIsRunning() const { return FIsRunning; }
  void SetIsRunning(bool value) { FIsRunning = value; }
  bool GetIsWaiting() const { return FIsWaiting; }
  void SetIsWaiting(bool value) { FIsWaiting = value; }

 private:
  bool FCanTerminateAction = false;
  bool FCanSkipPauseInterval = false;
  bool FCanPause = false;
  bool FCanRun = true;
  bool FCanStepOver = false;
  bool FCanStepInto = false;
  bool FCanStop = false;
  bool FCanProcessCommands = true;
  bool FIsStopped = true;
  bool FIsRunning = false;
  bool FIsWaiting = false;
};

}  // namespace ql
