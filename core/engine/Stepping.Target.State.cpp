#include "core/engine/Stepping.Target.State.h"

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

void TSteppingTargetState::SendStateUpdate() {
  if (FCallingDoOnStateChange) return;
  FCallingDoOnStateChange = true;
  struct TClearMark {
    bool& Mark;
    ~TClearMark() { Mark = false; }
  } clearMark{FCallingDoOnStateChange};
  if (FOnStateChanged) FOnStateChanged(shared_from_this());
}

void TSteppingTargetState::Assign(const TSteppingTargetState& source) {
  SetTo(source.GetRunState());
  FBuildStopped = source.FBuildStopped.load();
  FBuildStoppedResult = source.FBuildStoppedResult.load();
  FCanTerminate = source.FCanTerminate.load();
}

}  // namespace ql
