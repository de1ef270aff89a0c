// Events, the host's main thread, and running code on the main thread for other threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ql {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class TWaitResult : uint8_t { wrSignaled, wrTimeout };

// A manual-reset event stays set until reset; an auto-reset event lets one waiter through and
// resets itself.
// Thread-safety: every operation may be called from any thread.
class TEvent {
 public:
  TEvent(bool manualReset, bool initialState) : FManualReset(manualReset), FSignaled(initialState) {}
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // Waits until the event is set or timeoutMs passed (kInfinite: no limit).
  TWaitResult WaitFor(uint32_t timeoutMs = kInfinite);

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  const bool FManualReset;
  bool FSignaled;
};

// True on the process's initial thread, the host's main thread.
bool IsMainThread();

// Runs proc on the main thread and waits until it has run there; an exception it raises is raised
// again in the caller. On the main thread proc runs at once. The main thread must pump
// (CheckSynchronize) for a call from another thread to finish.
void Synchronize(const std::function<void()>& proc);

// On the main thread: runs every call handed to Synchronize so far, waiting up to timeoutMs for the
// first one when none is pending. Returns whether it ran any. Elsewhere it does nothing.
bool CheckSynchronize(uint32_t timeoutMs = 0);

// Sleeps while `word` holds `expected`, at most `timeout` (none: without limit); may return early,
// so callers look at the word again. For locks and wake-ups that must not enter the kernel when
// nobody waits.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const std::chrono::microseconds* timeout = nullptr);
// Wakes up to `count` threads sleeping on `word`.
void FutexWake(std::atomic<uint32_t>& word, int count);

}  // namespace ql
