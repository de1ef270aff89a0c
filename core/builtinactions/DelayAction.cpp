// The delay action.
#include "core/builtinactions/DelayAction.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/actions/Service.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// Waits out a delay in steps, sending progress after each one. Execute loops over WaitForRunEvent,
// or over a replacement wait function, until the time is used up or a signal arrives.
// StopSignalled and TerminateAction set flags under FEventLock and wake the wait; Execute reads
// them under the same lock to choose its error message and returns false.
QL_DEFINE_CLASS(TQLDelayAction, TQLAction) {
  b.SerializeAs(u"action.delay");
  b.Int64(u"Delay", &TQLDelayAction::GetDelay, &TQLDelayAction::SetDelay).Default(1000);
}

const TQLActionTypeInfo& TQLDelayAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Delay", u"Wait Pause Sleep", false};
  return info;
}

TQLDelayAction::TQLDelayAction() { SetCanTerminate(true); }

String TQLDelayAction::GetFormattedDescription() const {
  const uint32_t d = FDelay;
  // Zero is handled first because it divides by every unit and would come out as hours. Otherwise
  // the largest unit that divides evenly wins: 5400000 gives 90 minutes, 90000 gives 90 seconds,
  // and 1500 stays in ms.
  if (d == 0) return u"Delay 0ms";
  auto counted = [](uint32_t n, const Char* unit) {
    return u"Delay " + IntToStr(n) + u" " + unit + (n == 1 ? u"" : u"s");
  };
  if (d % 3600000 == 0) return counted(d / 3600000, u"hour");
  if (d % 60000 == 0) return counted(d / 60000, u"minute");
  if (d % 1000 != 0) return u"Delay " + IntToStr(d) + u"ms";
  return counted(d / 1000, u"second");
}

void TQLDelayAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  desc.Add(u"Delay=The period in ms to wait");
}

void TQLDelayAction::StopSignalled() {
  // Sets FTerminated too, so a stop sent through here is logged as a termination.
  TerminateAction();
  TQLAction::StopSignalled();
}

void TQLDelayAction::TerminateAction() {
  TQLAction::TerminateAction();
  {
    // Changing the flags under the lock keeps the notification from falling between the waiter's
    // check and its sleep, where it would be lost.
    std::lock_guard<std::mutex> lock(FEventLock);
    FTerminated = true;
    FSignalled = true;
  }
  FEvent.notify_all();
}

bool TQLDelayAction::WaitForRunEvent(uint32_t ms, uint32_t& waited) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(FEventLock);
  // The predicate makes a spurious wake-up go back to waiting.
  const bool signalled =
      FEvent.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FSignalled || GetStopSignalled(); });
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // A wait that timed out counts as the full step, so that the elapsed time adds up to the delay.
  waited = signalled ? static_cast<uint32_t>(std::min<int64_t>(spent.count(), ms)) : ms;
  return signalled;
}

bool TQLDelayAction::Execute() {
  {
    std::lock_guard<std::mutex> lock(FEventLock);
    // A stop that came after the action started but before this point is kept.
    FSignalled = GetStopSignalled();
    // Left set, a terminate from an earlier run would turn the next signal into a termination
    // message.
    FTerminated = false;
  }
  LogInfo(GetFormattedDescription());
  SendProgress(u"Delaying...", 0);
  // A delay of 20000 takes 100 steps of 200; one of 150 uses the minimum and takes 100, then 50.
  const uint32_t step = std::max<uint32_t>(100, FDelay / 100);
  uint32_t elapsed = 0;
  bool stopped = false;
  while (elapsed < FDelay && !stopped) {
    uint32_t waited = 0;
    const uint32_t ms = std::min(step, FDelay - elapsed);
    const bool signalled = FWait ? FWait(ms, waited) : WaitForRunEvent(ms, waited);
    bool terminated;
    {
      std::lock_guard<std::mutex> lock(FEventLock);
      terminated = FTerminated;
    }
    // Tested before signalled because TerminateAction sets both flags.
    if (terminated) {
      LogError(u"Action Terminated by user");
      stopped = true;
    } else if (signalled) {
      LogError(u"Action stopped by user");
      stopped = true;
    }
    elapsed += waited;
    // The loop does not run for a zero delay, so the division is by a nonzero value. After 100 of
    // 150 ms this reports 67.
    SendProgress(u"Delaying...", static_cast<int>(std::lround(elapsed * 100.0 / FDelay)));
  }
  if (stopped) return false;
  LogSuccess(u"Delay expired, continuing run");
  return true;
}

namespace DelayAction {

void RegisterAction() {
  static std::once_flag once;
  std::call_once(once, [] {
    ActionService()->RegisterActionType(u"Flow Control", ActionClassOf<TQLDelayAction>(), u"DELAYACTION");
  });
}

}  // namespace DelayAction

}  // namespace ql
