// The slow paths of the re-entrant lock: sleeping and waking on the state word.
#include "core/variables/RecursiveLock.h"

#include "platform/tasks/Sync.h"

namespace ql {

void TRecursiveLock::LockContended(uint32_t state) {
  if (state != kContended) state = FState.exchange(kContended, std::memory_order_acquire);
  while (state != kFree) {
    // Returns at once when the word is no longer kContended; spurious returns loop.
    FutexWait(FState, kContended);
    state = FState.exchange(kContended, std::memory_order_acquire);
  }
}

void TRecursiveLock::WakeOne() { FutexWake(FState, 1); }

}  // namespace ql
