// The slow paths of the re-entrant lock: sleeping and waking on the state word.
#include "core/variables/RecursiveLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ql {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// The futex call works on the plain word inside the atomic (same size and layout).
uint32_t* Word(std::atomic<uint32_t>& state) { return reinterpret_cast<uint32_t*>(&state); }

}  // namespace

void TRecursiveLock::LockContended(uint32_t state) {
  if (state != kContended) state = FState.exchange(kContended, std::memory_order_acquire);
  while (state != kFree) {
    // Returns at once when the word is no longer kContended; spurious returns loop.
    syscall(SYS_futex, Word(FState), FUTEX_WAIT_PRIVATE, kContended, nullptr, nullptr, 0);
    state = FState.exchange(kContended, std::memory_order_acquire);
  }
}

void TRecursiveLock::WakeOne() { syscall(SYS_futex, Word(FState), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

}  // namespace ql
