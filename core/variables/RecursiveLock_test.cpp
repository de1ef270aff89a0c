// Tests of the small re-entrant lock.
#include "core/variables/RecursiveLock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace ql {

// Contended, with every holder entering twice: no update is lost and nobody stays locked out.
TEST(RecursiveLock, ReentersForItsHolderAndExcludesEveryoneElse) {
  TRecursiveLock lock;
  long counter = 0;
  constexpr int kThreads = 4;
  constexpr int kRounds = 5000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard<TRecursiveLock> outer(lock);
        std::lock_guard<TRecursiveLock> inner(lock);
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long(kThreads) * kRounds);
}

}  // namespace ql
