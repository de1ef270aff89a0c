// A small re-entrant lock: every variable carries two, so its size counts when a project holds
// thousands of them.
#pragma once

#include <atomic>
#include <cstdint>

#include <pthread.h>

namespace ql {

// Re-entrant: the holder may enter again and must leave as often. Waiters sleep on the state word
// through the futex call (free, held, held with sleepers), so a held lock costs nothing but the
// waiting threads' sleep.
// Thread-safety: any thread may lock; only the holder unlocks.
class TRecursiveLock {
 public:
  TRecursiveLock() = default;
  TRecursiveLock(const TRecursiveLock&) = delete;
  TRecursiveLock& operator=(const TRecursiveLock&) = delete;

  void lock() {
    const uintptr_t self = ThreadTag();
    // Only this thread ever stores its own tag, so a stale read can never match it.
    if (FOwner.load(std::memory_order_relaxed) == self) {
      ++FDepth;
      return;
    }
    uint32_t state = kFree;
    if (!FState.compare_exchange_strong(state, kHeld, std::memory_order_acquire)) LockContended(state);
    FOwner.store(self, std::memory_order_relaxed);
    FDepth = 1;
  }

  void unlock() {
    if (--FDepth != 0) return;
    FOwner.store(0, std::memory_order_relaxed);
    if (FState.exchange(kFree, std::memory_order_release) == kContended) WakeOne();
  }

 private:
  enum : uint32_t { kFree, kHeld, kContended };

  // Sleeps on the state word until the lock is taken; `state` is the value the fast path saw.
  void LockContended(uint32_t state);
  void WakeOne();

  // The thread's own handle: one register read, and valid in libraries loaded late.
  static uintptr_t ThreadTag() { return static_cast<uintptr_t>(pthread_self()); }

  std::atomic<uint32_t> FState{kFree};
  uint32_t FDepth = 0;
  std::atomic<uintptr_t> FOwner{0};
};

}  // namespace ql
