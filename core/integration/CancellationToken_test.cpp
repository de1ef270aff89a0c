// Cancellation tokens, their sources and factory, and the pollable event under them.
#include "core/integration/CancellationToken.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "base/Exception.h"

namespace ql::http {
namespace {

// Checks cancellation tokens through three views that have to agree: the token's flag, the result
// of a wait, and whether poll sees its handle as readable. Further tests cover several threads
// waiting on one token, the factory's check of a registered class, and an event that resets
// itself. Waits and polls that probe the current state use a zero timeout, so they return at once;
// the infinite waits rely on another thread's signal.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(CancellationToken, CancelAndResetMoveBetweenTheTwoStatesAndTheHandleFollows) {
  ICancellationTokenSourcePtr source = TCancellationTokenSourceFactory::Create();
  ICancellationTokenPtr token = source->Token();
  EXPECT_FALSE(token->IsCancelled());
  EXPECT_FALSE(Readable(token->GetHandle()));
  source->Cancel();
  source->Cancel();
  EXPECT_TRUE(token->IsCancelled());
  EXPECT_TRUE(Readable(token->GetHandle()));
  EXPECT_EQ(token->WaitFor(0), TEventWaitResult::Signaled);
  EXPECT_EQ(token->WaitFor(0), TEventWaitResult::Signaled);  // manual reset: it stays set
  source->Reset();
  EXPECT_FALSE(token->IsCancelled());
  EXPECT_EQ(token->WaitFor(0), TEventWaitResult::Timeout);
  EXPECT_FALSE(Readable(token->GetHandle()));
}

TEST(CancellationToken, EveryWaiterWakesWhenAnotherThreadCancels) {
  ICancellationTokenSourcePtr source = TCancellationTokenSourceFactory::Create();
  ICancellationTokenPtr token = source->Token();
  // Starting from Error means that a waiter which never stored its result fails the check below.
  // The vector has its full size before the threads take references into it, so no element moves.
  std::vector<TEventWaitResult> results(3, TEventWaitResult::Error);
  std::vector<std::thread> waiters;
  for (auto& result : results)
    waiters.emplace_back([&token, &result] { result = token->WaitFor(TWaitableEvent::kInfinite); });
  // Nothing makes sure the waiters are already blocked here. A thread that arrives late must still
  // get Signaled, because a cancelled token stays set until Reset.
  source->Cancel();
  for (auto& waiter : waiters) waiter.join();
  for (TEventWaitResult result : results) EXPECT_EQ(result, TEventWaitResult::Signaled);
}

TEST(CancellationToken, TheFactoryChecksTheRegisteredClass) {
  struct TOnlyToken : TCancellationTokenBase, ICancellationToken {
    int GetHandle() const override { return -1; }
    bool IsCancelled() const override { return false; }
    TEventWaitResult WaitFor(uint32_t) override { return TEventWaitResult::Timeout; }
  };
  struct TNoToken : TCancellationTokenBase {};
  TCancellationTokenSourceFactory::RegisterTokenClass([] { return std::make_shared<TOnlyToken>(); });
  try {
    TCancellationTokenSourceFactory::Create();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Registered Token class does not implement required interface ICancellationTokenManage");
  }
  TCancellationTokenSourceFactory::RegisterTokenClass([] { return std::make_shared<TNoToken>(); });
  try {
    TCancellationTokenSourceFactory::Create();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Registered Token class does not implement required interface ICancellationToken");
  }
  // The registered class is static state shared with the other tests, so it is cleared again here;
  // otherwise a later Create would still meet TNoToken.
  TCancellationTokenSourceFactory::RegisterTokenClass(nullptr);
  EXPECT_NE(TCancellationTokenSourceFactory::Create(), nullptr);
}

TEST(WaitableEvent, AnAutoResetEventLetsOneWaiterThrough) {
  TWaitableEvent event(false, false);
  EXPECT_EQ(event.WaitFor(0), TEventWaitResult::Timeout);
  event.Set();
  event.Set();  // two sets before a wait are one signal
  EXPECT_EQ(event.WaitFor(0), TEventWaitResult::Signaled);
  EXPECT_EQ(event.WaitFor(0), TEventWaitResult::Timeout);
  std::thread setter([&] { event.Set(); });
  EXPECT_EQ(event.WaitFor(TWaitableEvent::kInfinite), TEventWaitResult::Signaled);
  setter.join();
}

}  // namespace
}  // namespace ql::http
