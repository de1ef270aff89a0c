// The process-wide count of queued messages and the gate that slows posting threads down when the
// listeners fall behind.
#pragma once

#include <atomic>
#include <cstdint>

namespace ql {

namespace detail {
// The count itself: read and changed at every post and delivery, so without a call or the guard
// of a function's static. Constant-initialised, once per process.
extern std::atomic<int32_t> GGlobalQueueDepth;
// Records queued, or taken and not yet delivered, by dispatchers with a bound of their own: outside
// the gate, but still waiting for their listener.
extern std::atomic<int32_t> GOwnQueueDepth;
}  // namespace detail

// Back-pressure: at 100 queued messages in the process the gate closes; posting threads other than
// the main thread then wait until delivery brings the count down to 50. A wait that lasts the
// whole time-out opens the gate for everyone until the count next reaches 100.
// Thread-safety: every operation may be called from any thread; the count rises in steps of one.
class TMessagingControl {
 public:
  static constexpr int32_t kCloseAt = 100;
  static constexpr int32_t kOpenAt = 50;
  static constexpr uint32_t kDefaultPushbackTimeoutMs = 600000;

  static void IncrementGlobalQueueDepth() {
    if (detail::GGlobalQueueDepth.fetch_add(1) + 1 == kCloseAt) CloseGate();
  }
  static void DecrementGlobalQueueDepth() {
    if (detail::GGlobalQueueDepth.fetch_sub(1) - 1 == kOpenAt) OpenGate();
  }
  // The same as count single decrements, in one step.
  static void DecrementGlobalQueueDepth(int32_t count) {
    if (count <= 0) return;
    const int32_t before = detail::GGlobalQueueDepth.fetch_sub(count);
    if (before > kOpenAt && before - count <= kOpenAt) OpenGate();
  }
  static int32_t GetGlobalQueueDepth() { return detail::GGlobalQueueDepth.load(); }
  // What dispatchers with a bound of their own hold undelivered; they change it themselves.
  static void AddOwnQueueDepth(int32_t count) { detail::GOwnQueueDepth.fetch_add(count); }
  // Every record of the process not yet delivered, at the gate or not: what a wait for every queue
  // to drain reads.
  static int32_t GetUndeliveredCount() { return detail::GGlobalQueueDepth.load() + detail::GOwnQueueDepth.load(); }
  // Returns at once below 100 or on the main thread; otherwise waits for the gate.
  static void PushbackIfNeeded() {
    if (detail::GGlobalQueueDepth.load() >= kCloseAt) WaitAtGate();
  }

  // The longest wait in PushbackIfNeeded; tests shorten it.
  static void SetPushbackTimeout(uint32_t timeoutMs);
  static uint32_t GetPushbackTimeout();
  // Whether the gate is open now.
  static bool GetGateOpen();
  // How many threads wait at the gate now.
  static int32_t GetWaitingCount();

 private:
  static void CloseGate();
  static void OpenGate();
  // Off the main thread: waits for the gate to open.
  static void WaitAtGate();
};

}  // namespace ql
