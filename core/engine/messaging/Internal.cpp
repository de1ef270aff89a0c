// The counter is one atomic; the gate is a manual-reset event, created signalled.
#include "core/engine/messaging/Internal.h"

#include <atomic>

#include "platform/tasks/Sync.h"

namespace ql {

namespace {

struct TControlState {
  std::atomic<int32_t> FGlobalQueueDepth{0};
  std::atomic<uint32_t> FPushbackTimeout{TMessagingControl::kDefaultPushbackTimeoutMs};
  TEvent FUnblockedSignal{true, true};
  std::atomic<bool> FOpen{true};  // mirrors FUnblockedSignal for GetGateOpen
  std::atomic<int32_t> FWaiting{0};

  void Open() {
    FOpen = true;
    FUnblockedSignal.SetEvent();
  }
};

TControlState& State() {
  // Built on first use, so other static initialisers can already use the counter and the gate.
  static TControlState state;
  return state;
}

}  // namespace

void TMessagingControl::IncrementGlobalQueueDepth() {
  TControlState& s = State();
  // fetch_add returns the old value, so just the post that raises the depth to exactly kCloseAt
  // closes the gate.
  if (s.FGlobalQueueDepth.fetch_add(1) + 1 == kCloseAt) {
    s.FOpen = false;
    s.FUnblockedSignal.ResetEvent();
  }
}

void TMessagingControl::DecrementGlobalQueueDepth() {
  TControlState& s = State();
  if (s.FGlobalQueueDepth.fetch_sub(1) - 1 == kOpenAt) s.Open();
}

void TMessagingControl::DecrementGlobalQueueDepth(int32_t count) {
  if (count <= 0) return;
  TControlState& s = State();
  const int32_t before = s.FGlobalQueueDepth.fetch_sub(count);
  // A bulk decrement can jump past kOpenAt, so it tests for crossing: with a threshold of 10,
  // taking 5 from 12 leaves 7 and still opens the gate.
  if (before > kOpenAt && before - count <= kOpenAt) s.Open();
}

int32_t TMessagingControl::GetGlobalQueueDepth() { return State().FGlobalQueueDepth.load(); }

void TMessagingControl::PushbackIfNeeded() {
  TControlState& s = State();
  if (s.FGlobalQueueDepth.load() < kCloseAt) return;
  // UI deliveries run on the main thread, so holding it here would stop them from draining the
  // queue.
  if (IsMainThread()) return;
  ++s.FWaiting;
  TWaitResult waited = s.FUnblockedSignal.WaitFor(s.FPushbackTimeout.load());
  --s.FWaiting;
  // A time-out opens the gate for all waiters although the depth is still high. It closes again
  // when the depth next climbs to kCloseAt from below.
  if (waited == TWaitResult::wrTimeout) s.Open();
}

void TMessagingControl::SetPushbackTimeout(uint32_t timeoutMs) { State().FPushbackTimeout = timeoutMs; }

uint32_t TMessagingControl::GetPushbackTimeout() { return State().FPushbackTimeout.load(); }

bool TMessagingControl::GetGateOpen() { return State().FOpen.load(); }

int32_t TMessagingControl::GetWaitingCount() { return State().FWaiting.load(); }

}  // namespace ql
