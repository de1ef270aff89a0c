// Tests of the named lock list and the critical section.
#include "core/foundation/LockList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/foundation/CriticalSection.h"

namespace ql {
namespace {

// Yields until the number of held and waiting Lock calls equals count. There is no time limit, so
// a count that is never reached hangs the test.
void WaitForCount(const TQLLockList& list, StringView name, int32_t count) {
  while (list.CountOf(name) != count) std::this_thread::yield();
}

TEST(LockList, NamesIgnoreCaseSoTheSecondThreadWaits) {
  TQLLockList list;
  list.Lock(u"Build");
  std::atomic<bool> acquired{false};
  std::thread other([&] {
    list.Lock(u"build");
    acquired = true;
    list.Unlock(u"BUILD");
  });
  // Without this wait the next check could pass merely because the other thread had not started.
  WaitForCount(list, u"bUiLd", 2);  // the other thread is now waiting on the same record
  EXPECT_FALSE(acquired);
  // Lowers the count from 2 to 1 and wakes the waiter, whose own Unlock brings it to 0.
  list.Unlock(u"Build");
  other.join();
  EXPECT_TRUE(acquired);
  EXPECT_EQ(list.CountOf(u"Build"), 0);  // entry removed at zero
}

TEST(LockList, ReentrantCountsAndUnknownNames) {
  TQLLockList list;
  list.Unlock(u"nobody");  // nothing happens
  EXPECT_EQ(list.CountOf(u"nobody"), 0);

  list.Lock(u"Deploy");
  list.Lock(u"DEPLOY");  // same thread enters again
  list.Lock(u"Other");
  // Both holds of the one thread count, while "Other" keeps a separate record.
  EXPECT_EQ(list.CountOf(u"deploy"), 2);
  EXPECT_EQ(list.CountOf(u"other"), 1);
  list.Unlock(u"deploy");
  EXPECT_EQ(list.CountOf(u"Deploy"), 1);

  // Another thread's Unlock of a name it does not hold changes nothing.
  std::thread intruder([&] { list.Unlock(u"Deploy"); });
  intruder.join();
  EXPECT_EQ(list.CountOf(u"Deploy"), 1);

  list.Unlock(u"Deploy");
  list.Unlock(u"Other");
  EXPECT_EQ(list.CountOf(u"Deploy"), 0);
  EXPECT_EQ(list.CountOf(u"Other"), 0);
}

TEST(LockList, ManyThreadsSerialiseOnOneName) {
  TQLLockList list;
  // These are plain variables on purpose: the named lock is their only protection while the
  // threads run.
  int inside = 0;
  int maxInside = 0;
  long total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Odd and even threads use different spellings, so they exclude each other only if case is
      // ignored.
      const StringView name = (t % 2) ? StringView(u"Shared") : StringView(u"SHARED");
      for (int i = 0; i < 200; ++i) {
        list.Lock(name);
        // Counts this thread in before taking the maximum; two threads inside together could raise
        // it to 2.
        maxInside = std::max(maxInside, ++inside);
        ++total;
        --inside;
        list.Unlock(name);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(maxInside, 1);
  // 8 threads with 200 rounds each make 1600; lost updates would leave less.
  EXPECT_EQ(total, 1600);
  EXPECT_EQ(list.CountOf(u"shared"), 0);
}

TEST(LockList, ProcessWideListIsOne) {
  EXPECT_EQ(LockList(), LockList());
  LockList()->Lock(u"ProcessWide");
  LockList()->Unlock(u"processwide");
}

TEST(CriticalSection, ReentrantAndExclusive) {
  TCriticalSection cs;
  cs.Enter();
  cs.Acquire();
  bool otherGot = true;
  // Tried from another thread, because the owner itself could enter again.
  std::thread t([&] { otherGot = cs.TryEnter(); });
  t.join();
  EXPECT_FALSE(otherGot);
  cs.Release();
  cs.Leave();
  std::thread u([&] {
    otherGot = cs.TryEnter();
    // A successful TryEnter must be paired with Leave on the same thread, before that thread ends.
    if (otherGot) cs.Leave();
  });
  u.join();
  EXPECT_TRUE(otherGot);
}

}  // namespace
}  // namespace ql
