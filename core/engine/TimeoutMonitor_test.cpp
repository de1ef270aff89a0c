// The anti-recursion stack and the timeout monitor.
#include <gtest/gtest.h>

#include <atomic>

#include "core/engine/AntiRecursionStack.h"
#include "core/engine/TimeoutMonitorThread.h"

namespace ql {
namespace {

TEST(AntiRecursionStack, RefusesANameItHoldsWhateverItsCase) {
  RegisterAntiRecursionStackTypes();
  IQLAntiRecursionStackPtr stack = TAntiRecursionStack::CreateStack();
  IQLAntiRecursionStackPtr other = TAntiRecursionStack::CreateStack();
  EXPECT_TRUE(stack->Push(u"Alpha"));
  EXPECT_FALSE(stack->Push(u"ALPHA"));
  EXPECT_TRUE(other->Push(u"alpha"));  // stacks are independent
  EXPECT_TRUE(stack->Push(u"B"));
  EXPECT_EQ(stack->Pop(), u"B");
  EXPECT_EQ(stack->Pop(), u"Alpha");
  EXPECT_EQ(stack->Pop(), u"");
  other->Clear();
  EXPECT_TRUE(other->Push(u"alpha"));
}

class TCountingTarget final : public IQLTimeoutTarget {
 public:
  explicit TCountingTarget(int32_t minutes) : FMinutes(minutes) {}
  int32_t GetTimeoutMinutes() override { return FMinutes; }
  void TimeoutOccurred() override { ++Timeouts; }
  std::atomic<int> Timeouts{0};

 private:
  int32_t FMinutes;
};

TEST(TimeoutMonitor, ZeroMinutesTimesOutOnceAndAnEndedWaitNeverDoes) {
  auto now = std::make_shared<TCountingTarget>(0);
  {
    TTimeoutMonitorThread monitor(now);
    while (!monitor.GetFinished()) std::this_thread::yield();
  }
  EXPECT_EQ(now->Timeouts, 1);

  // An hour's wait ends as soon as the monitor is ended; the target is not told.
  auto later = std::make_shared<TCountingTarget>(60);
  {
    TTimeoutMonitorThread monitor(later);
    monitor.Terminate();
  }
  EXPECT_EQ(later->Timeouts, 0);
  EXPECT_EQ(later.use_count(), 1);  // the monitor dropped it
}

}  // namespace
}  // namespace ql
