/*
 * Holds one target's run state and reports it to a single watcher. The setters only store values,
 * so a caller makes its changes first and then calls SendStateUpdate. That call compares the flags
 * SummaryFlags works out now with those the watcher last published, and calls the watcher when
 * they differ or when nothing is there to compare.
 */
#include "core/engine/Stepping.Target.State.h"

#include "core/engine/Stepping.Summary.State.h"
#include "core/foundation/Utils.h"

namespace ql {

TSteppingTargetState::TSteppingTargetState() { TSteppingTargetState::Reset(); }

bool TSteppingTargetState::GetIsFinished() const {
  const TTargetState state = GetRunState();
  return state == asInteruptStopping || state == asInteruptStopped;
}

bool TSteppingTargetState::GetIsDebugging() const {
  const TTargetState state = GetRunState();
  return state == asPaused || state == asStepping || state == asRunning;
}

void TSteppingTargetState::Reset() {
  SetTo(asStopped);
  FBuildStopped = false;
  FBuildStoppedResult = true;
}

void TSteppingTargetState::ResetBuildStatus() {
  FBuildStopped = false;
  FCanTerminate = false;
}

void TSteppingTargetState::ResetErrors() {
  FErrorMsgs.clear();
  FErrorActionDesc.clear();
}

void TSteppingTargetState::SetTo(TTargetState value) {
  if (FRunState.load() == value) return;
  std::lock_guard<std::mutex> lock(FStateLock);
  FRunState.store(value);
}

void TSteppingTargetState::SetOnStateChanged(const TOnSteppingStateChanged& value) {
  FOnStateChanged = value;
  // target() gives null unless the stored callable is exactly a TSummaryFlagsWatcher. A plain
  // lambda therefore leaves FWatchedFlags null, and SendStateUpdate then has no shortcut to take.
  const auto* watcher = value ? value.target<TSummaryFlagsWatcher>() : nullptr;
  FWatchedFlags = watcher ? watcher->Flags : nullptr;
}

uint16_t TSteppingTargetState::SummaryFlags() const {
  TSummaryState taken;
  taken.Assign(static_cast<const ISteppingTargetState&>(*this));
  return taken.Flags();
}

void TSteppingTargetState::SendStateUpdate() {
  if (FCallingDoOnStateChange) return;
  // The watcher would find its flags as they are and return: a step updates several times, and
  // mostly changes nothing a summary shows.
  if (FWatchedFlags && FastPathsOn() && SummaryFlags() == FWatchedFlags->load(std::memory_order_acquire)) return;
  FCallingDoOnStateChange = true;
  // Clears the mark in a destructor, so a watcher that throws does not leave every later update
  // ignored.
  struct TClearMark {
    bool& Mark;
    ~TClearMark() { Mark = false; }
  } clearMark{FCallingDoOnStateChange};
  // shared_from_this needs this state to be owned by a shared_ptr already.
  if (FOnStateChanged) FOnStateChanged(shared_from_this());
}

void TSteppingTargetState::Assign(const TSteppingTargetState& source) {
  SetTo(source.GetRunState());
  FBuildStopped = source.FBuildStopped.load();
  FBuildStoppedResult = source.FBuildStoppedResult.load();
  FCanTerminate = source.FCanTerminate.load();
}

}  // namespace ql
