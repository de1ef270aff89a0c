// The counter is one atomic; the gate is a manual-reset event, created signalled.
#include "core/messaging/Internal.h"

#include <atomic>

#include "platform/tasks/Sync.h"

namespace ql {

namespace detail {
constinit std::atomic<int32_t> GGlobalQueueDepth{0};
constinit std::atomic<int32_t> GOwnQueueDepth{0};
}  // namespace detail

namespace {

struct TControlState {
  std::atomic<uint32_t> FPushbackTimeout{TMessagingControl::kDefaultPushbackTimeoutMs};
  TEvent FUnblockedSignal{true, true};
  std::atomic<bool> FOpen{true};  // mirrors FUnblockedSignal for GetGateOpen
  std::atomic<int32_t> FWaiting{0};

  void Open() {
    FOpen = true;
    FUnblockedSignal.SetEvent();
  }
};

// Built at the first call under the guard of the function's static, so that even a post made
// during static initialisation finds the event ready.
TControlState& State() {
  static TControlState state;
  return state;
}

}  // namespace

void TMessagingControl::CloseGate() {
  TControlState& s = State();
  s.FOpen = false;
  s.FUnblockedSignal.ResetEvent();
}

void TMessagingControl::OpenGate() { State().Open(); }

void TMessagingControl::WaitAtGate() {
  // A UI dispatcher hands its batches to the main thread. If that thread waited here, the messages
  // that must go before the gate opens could not be delivered.
  if (IsMainThread()) return;
  TControlState& s = State();
  ++s.FWaiting;
  TWaitResult waited = s.FUnblockedSignal.WaitFor(s.FPushbackTimeout.load());
  --s.FWaiting;
  // The count may still stand at 130, say. CloseGate runs only on the step from 99 to 100, so
  // posters pass until the count has dropped below 100 and climbed back.
  if (waited == TWaitResult::wrTimeout) s.Open();
}

void TMessagingControl::SetPushbackTimeout(uint32_t timeoutMs) { State().FPushbackTimeout = timeoutMs; }

uint32_t TMessagingControl::GetPushbackTimeout() { return State().FPushbackTimeout.load(); }

bool TMessagingControl::GetGateOpen() { return State().FOpen.load(); }

int32_t TMessagingControl::GetWaitingCount() { return State().FWaiting.load(); }

}  // namespace ql
