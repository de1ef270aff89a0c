// Channels, dispatchers and back-pressure: order per dispatcher, bounded queues under a slow
// listener, errors of handlers, and the count kept right when a dispatcher goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/messaging/Channel.h"
#include "core/messaging/Dispatchers.h"
#include "core/messaging/Internal.h"
#include "core/messaging/Messages.h"
#include "core/messaging/Messaging.h"
#include "core/variables/Namespace.h"
#include "core/variables/TestSupport.h"

namespace ql {
namespace {

using namespace std::chrono_literals;

// Records the sequence numbers it receives (carried in a pausing record's Milliseconds).
class TSequenceTarget : public TMessageTarget {
 public:
  TSequenceTarget() {
    OnMessage<TCoreActionPausingMessage>([this](const TCoreActionPausingMessage& m) {
      if (FBeforeEach) FBeforeEach(m.Milliseconds);
      std::lock_guard<std::mutex> l(FLock);
      FReceived.push_back(m.Milliseconds);
      FChanged.notify_all();
    });
  }
  // Waits (bounded, so that a fault fails instead of hanging) until count records arrived.
  std::vector<uint32_t> WaitFor(size_t count) {
    std::unique_lock<std::mutex> l(FLock);
    FChanged.wait_for(l, 20s, [&] { return FReceived.size() >= count; });
    return FReceived;
  }
  std::vector<uint32_t> Received() {
    std::lock_guard<std::mutex> l(FLock);
    return FReceived;
  }
  std::function<void(uint32_t)> FBeforeEach;

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<uint32_t> FReceived;
};

std::vector<uint32_t> Sequence(uint32_t count) {
  std::vector<uint32_t> result(count);
  for (uint32_t i = 0; i < count; ++i) result[i] = i;
  return result;
}

void Post(const IMessageChannelPtr& channel, uint32_t from, uint32_t count) {
  TChannelHelper queue = channel->GetQueue();
  for (uint32_t i = from; i < from + count; ++i) queue.Send(TCoreActionPausingMessage(i));
}

template <class TCondition>
bool Eventually(TCondition condition) {
  for (int i = 0; i < 20000 && !condition(); ++i) std::this_thread::sleep_for(1ms);
  return condition();
}

TEST(MessageChannelTest, EveryDispatcherReceivesEveryRecordInOrder) {
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSequenceTarget first, second;
  IMessageDispatcherPtr a = TMessageDispatcherFactory::CreateDispatcher();
  IMessageDispatcherPtr b = TMessageDispatcherFactory::CreateDispatcher();
  a->SetTarget(&first);
  b->SetTarget(&second);
  a->SetChannel(channel);
  b->SetChannel(channel);
  channel->Subscribe(a);  // a second subscription queues nothing twice

  Post(channel, 0, 30);

  EXPECT_EQ(first.WaitFor(30), Sequence(30));
  EXPECT_EQ(second.WaitFor(30), Sequence(30));
  EXPECT_TRUE(Eventually([] { return TMessagingControl::GetGlobalQueueDepth() == 0; }));
  EXPECT_EQ(first.Received().size(), 30u);
}

TEST(MessageChannelTest, DisabledChannelOrDispatcherDropsPostsAndUnsubscribingStopsDelivery) {
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSequenceTarget target;
  IMessageDispatcherPtr d = TMessageDispatcherFactory::CreateDispatcher();
  d->SetTarget(&target);
  d->SetChannel(channel);
  EXPECT_EQ(d->GetChannel(), channel);

  channel->SetEnabled(false);
  Post(channel, 100, 1);
  channel->SetEnabled(true);
  d->SetEnabled(false);
  Post(channel, 200, 1);
  d->SetEnabled(true);
  Post(channel, 0, 1);
  d->SetChannel(nullptr);
  Post(channel, 300, 1);
  d->SetChannel(channel);
  Post(channel, 1, 1);

  EXPECT_EQ(target.WaitFor(2), Sequence(2));
  EXPECT_EQ(std::dynamic_pointer_cast<TOrvelMessageChannel>(channel)->GetDispatchers().size(), 1u);
}

TEST(MessageChannelTest, ReleasingTheLastOwnerOfADispatcherLeavesTheChannel) {
  auto channel = std::make_shared<TOrvelMessageChannel>();
  TSequenceTarget target;
  {
    IMessageDispatcherPtr d = TMessageDispatcherFactory::CreateDispatcher();
    d->SetTarget(&target);
    d->SetChannel(channel);
    EXPECT_EQ(channel->GetDispatchers().size(), 1u);
  }
  EXPECT_TRUE(channel->GetDispatchers().empty());
  Post(channel, 0, 5);  // nothing left to deliver to
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);
}

TEST(MessageChannelTest, SlowListenerHoldsAWorkerThreadBackWithoutLosingRecords) {
  constexpr uint32_t kCount = 10000;
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSequenceTarget target;
  target.FBeforeEach = [](uint32_t n) {
    if (n % 10 == 0) std::this_thread::sleep_for(200us);
  };
  IMessageDispatcherPtr d = TMessageDispatcherFactory::CreateDispatcher();
  d->SetTarget(&target);
  d->SetChannel(channel);

  int32_t deepest = 0;
  std::thread producer([&] {
    TChannelHelper queue = channel->GetQueue();
    for (uint32_t i = 0; i < kCount; ++i) {
      queue.Send(TCoreActionPausingMessage(i));
      deepest = std::max(deepest, TMessagingControl::GetGlobalQueueDepth());
    }
  });
  producer.join();

  EXPECT_EQ(target.WaitFor(kCount), Sequence(kCount));
  EXPECT_LE(deepest, TMessagingControl::kCloseAt);
  EXPECT_GT(deepest, TMessagingControl::kOpenAt);  // the listener really fell behind
}

TEST(MessageChannelTest, HandlerErrorIsReportedOnceAndDeliveryGoesOn) {
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  std::mutex lock;
  std::vector<String> errors;
  channel->SetOnError([&](const String& text) {
    std::lock_guard<std::mutex> l(lock);
    errors.push_back(text);
  });
  TSequenceTarget target;
  target.FBeforeEach = [](uint32_t n) {
    if (n == 2) throw EInvalidOperation("handler failed on 2");
  };
  IMessageDispatcherPtr d = TMessageDispatcherFactory::CreateDispatcher();
  d->SetTarget(&target);
  d->SetChannel(channel);

  Post(channel, 0, 5);

  EXPECT_EQ(target.WaitFor(4), (std::vector<uint32_t>{0, 1, 3, 4}));
  std::lock_guard<std::mutex> l(lock);
  EXPECT_EQ(errors, std::vector<String>{u"handler failed on 2"});
}

TEST(MessageChannelTest, DispatcherWithoutTargetDropsWhatItTakesAndLowersTheCount) {
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  IMessageDispatcherPtr d = TMessageDispatcherFactory::CreateDispatcher();
  d->SetChannel(channel);
  Post(channel, 0, 40);
  EXPECT_TRUE(Eventually([] { return TMessagingControl::GetGlobalQueueDepth() == 0; }));
}

TEST(MessageChannelTest, DestroyedDispatcherDeliversNothingQueuedAndTakesItOffTheCount) {
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSequenceTarget target;
  auto d = std::make_shared<TUIMessageDispatcher>();
  d->SetTarget(&target);
  d->SetChannel(channel);

  // The first record is taken and waits for the main thread, which does not pump; the rest queue
  // up, and the main thread's posts are never held back, even far above the gate.
  Post(channel, 0, 1);
  ASSERT_TRUE(Eventually([&] { return d->GetQueueCount() == 0; }));
  Post(channel, 1, 150);
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 150);
  EXPECT_FALSE(TMessagingControl::GetGateOpen());

  d.reset();

  EXPECT_TRUE(target.Received().empty());
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);
  EXPECT_TRUE(TMessagingControl::GetGateOpen());
}

// The delivery thread lingers after draining and then sleeps: posts spaced around that moment
// must each be delivered, whether they meet it busy, lingering, falling asleep or asleep; the same
// for a dispatcher with a queue of its own, which lingers in one wait.
TEST(MessageChannelTest, PostsAroundTheDeliveryThreadFallingAsleepAreAllDelivered) {
  for (const bool backlog : {false, true}) {
    SCOPED_TRACE(backlog ? "backlog of its own" : "counted at the gate");
    IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
    TSequenceTarget target;
    IMessageDispatcherPtr d = backlog ? NewBacklogMessageDispatcher(64) : TMessageDispatcherFactory::CreateDispatcher();
    d->SetTarget(&target);
    d->SetChannel(channel);
    constexpr uint32_t kRounds = 300;
    constexpr uint32_t kLateRounds = 4;
    const auto linger = backlog ? TThreadedMessageDispatcher::kBacklogLinger : TThreadedMessageDispatcher::kLinger;
    const auto hold = TThreadedMessageDispatcher::kHoldSpent;
    std::thread producer([&] {
      for (uint32_t i = 0; i < kRounds; ++i) {
        Post(channel, i, 1);
        // Gaps from none to past the linger, so that some posts race the thread going to sleep.
        std::this_thread::sleep_for(linger * (i % 13) / 10);
      }
      // And around the end of the time it keeps delivered records for a post to free.
      for (uint32_t i = kRounds; i < kRounds + kLateRounds; ++i) {
        std::this_thread::sleep_for(hold * (8 + i % 4) / 10);
        Post(channel, i, 1);
      }
    });
    producer.join();
    EXPECT_EQ(target.WaitFor(kRounds + kLateRounds), Sequence(kRounds + kLateRounds));
  }
}

// Releasing the last outside owner while another thread posts: the dispatcher may end on either
// thread; nothing arrives after it is gone and the count comes back to where it started.
TEST(MessageChannelTest, DispatcherReleasedWhilePostingEndsCleanly) {
  for (int round = 0; round < 20; ++round) {
    IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
    TSequenceTarget target;
    IMessageDispatcherPtr d = TMessageDispatcherFactory::CreateDispatcher();
    std::weak_ptr<IMessageDispatcher> gone = d;
    d->SetTarget(&target);
    d->SetChannel(channel);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
      TChannelHelper queue = channel->GetQueue();
      for (uint32_t i = 0; !stop; ++i) queue.Send(TCoreActionPausingMessage(i));
    });
    target.WaitFor(50 + round);
    d.reset();
    ASSERT_TRUE(Eventually([&] { return gone.expired(); }));
    stop = true;
    producer.join();  // a destructor running on the producer's thread has finished
    const size_t delivered = target.Received().size();
    std::this_thread::sleep_for(2 * TThreadedMessageDispatcher::kLinger);
    const std::vector<uint32_t> received = target.Received();
    EXPECT_EQ(received.size(), delivered);
    EXPECT_EQ(received, Sequence(static_cast<uint32_t>(received.size())));
    EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);
  }
}

TEST(MessageChannelTest, UIDispatcherDeliversInOrderOnTheMainThread) {
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSequenceTarget target;
  std::atomic<bool> offMain{false};
  target.FBeforeEach = [&](uint32_t) {
    if (!IsMainThread()) offMain = true;
  };
  IMessageDispatcherPtr d = TMessageDispatcherFactory::CreateUIDispatcher();
  d->SetTarget(&target);
  d->SetChannel(channel);
  std::thread producer([&] { Post(channel, 0, 45); });
  for (int i = 0; i < 20000 && target.Received().size() < 45; ++i) CheckSynchronize(1);
  producer.join();
  EXPECT_EQ(target.Received(), Sequence(45));
  EXPECT_FALSE(offMain);
}

// A target that cannot tell which records it handles.
class TAnyTarget : public IMessageTarget {
 public:
  void Dispatch(const TOrvelMessage&) override {}
};

// Senders skip building a record only when no enabled subscriber's target could take it.
TEST(MessageChannelTest, ARecordIsWantedWhileAnEnabledSubscriberMayHandleIt) {
  auto channel = std::make_shared<TOrvelMessageChannel>();
  const auto proxy = std::make_shared<TOrvelMessageChannelProxy>(channel);
  const uint32_t pausing = TCoreActionPausingMessage::ID, change = TCoreVariableChangeMessage::ID;
  auto wanted = [&](uint32_t id) {
    EXPECT_EQ(proxy->IsWanted(id), channel->IsWanted(id));
    return channel->IsWanted(id);
  };
  EXPECT_FALSE(wanted(pausing));  // nobody subscribed

  TSequenceTarget routed;  // handles pausing records only
  IMessageDispatcherPtr a = TMessageDispatcherFactory::CreateDispatcher();
  a->SetTarget(&routed);
  a->SetChannel(channel);
  EXPECT_TRUE(wanted(pausing));
  EXPECT_FALSE(wanted(change));
  a->SetEnabled(false);
  EXPECT_FALSE(wanted(pausing));
  a->SetEnabled(true);

  IMessageDispatcherPtr b = TMessageDispatcherFactory::CreateDispatcher();
  b->SetChannel(channel);
  EXPECT_TRUE(wanted(change));  // no target yet to ask
  TAnyTarget any;
  b->SetTarget(&any);
  EXPECT_TRUE(wanted(change));
  channel->SetEnabled(false);
  EXPECT_FALSE(wanted(pausing));
  channel->SetEnabled(true);
  b.reset();  // its last owner let go: it left the channel
  EXPECT_FALSE(wanted(change));
  EXPECT_TRUE(wanted(pausing));
}

// Senders leave out what went right only while every enabled subscriber reads trouble alone.
TEST(MessageChannelTest, OnlyTroubleIsWantedWhileEverySubscriberReadsOnlyTrouble) {
  struct TTroubleTarget : IMessageTarget {
    void Dispatch(const TOrvelMessage&) override {}
    bool ReadsOnlyTrouble() const override { return true; }
  };
  auto channel = std::make_shared<TOrvelMessageChannel>();
  const auto proxy = std::make_shared<TOrvelMessageChannelProxy>(channel);
  auto onlyTrouble = [&] {
    EXPECT_EQ(proxy->IsOnlyTroubleWanted(), channel->IsOnlyTroubleWanted());
    return channel->IsOnlyTroubleWanted();
  };
  EXPECT_FALSE(onlyTrouble());  // nobody subscribed: nothing at all is wanted, as IsWanted says

  TTroubleTarget quiet;
  IMessageDispatcherPtr a = TMessageDispatcherFactory::CreateDispatcher();
  a->SetTarget(&quiet);
  a->SetChannel(channel);
  EXPECT_TRUE(onlyTrouble());

  IMessageDispatcherPtr b = TMessageDispatcherFactory::CreateDispatcher();
  b->SetChannel(channel);
  EXPECT_FALSE(onlyTrouble());  // no target yet to ask
  TAnyTarget any;
  b->SetTarget(&any);
  EXPECT_FALSE(onlyTrouble());
  b->SetEnabled(false);
  EXPECT_TRUE(onlyTrouble());
  channel->SetEnabled(false);
  EXPECT_FALSE(onlyTrouble());
  channel->SetEnabled(true);
  b.reset();
  EXPECT_TRUE(onlyTrouble());
}

// A change is still set while nobody handles change records, and reaches a subscriber that does.
TEST(MessageChannelTest, VariableChangesReachOnlyAChannelWhoseSubscriberHandlesThem) {
  vartest::EnsureVariableTypes();
  vartest::TFakeExpanderScope expander;
  auto channel = std::make_shared<TOrvelMessageChannel>();
  auto ns = vartest::NewNamespace(u"Project", vtProject);
  ns->SetMessageChannel(channel);
  ns->AddVariable(u"V", u"", btString, u"", u"", false, false, false, u"", u"");

  TSequenceTarget routed;
  IMessageDispatcherPtr other = TMessageDispatcherFactory::CreateDispatcher();
  other->SetTarget(&routed);
  other->SetChannel(channel);
  ns->SetVariableValue(u"V", Variant(u"unseen"));
  EXPECT_EQ(VarToStr(ns->GetVariableValue(u"V")), u"unseen");

  struct TChangeTarget : TMessageTarget {
    TChangeTarget() {
      OnMessage<TCoreVariableChangeMessage>([this](const TCoreVariableChangeMessage& m) {
        std::lock_guard<std::mutex> l(Lock);
        Values.push_back(m.Name + u"=" + VarToStr(m.Value));
      });
    }
    std::mutex Lock;
    std::vector<String> Values;
  } changes;
  IMessageDispatcherPtr d = TMessageDispatcherFactory::CreateDispatcher();
  d->SetTarget(&changes);
  d->SetChannel(channel);
  ns->SetVariableValue(u"V", Variant(u"seen"));
  ASSERT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> l(changes.Lock);
    return !changes.Values.empty();
  }));
  std::lock_guard<std::mutex> l(changes.Lock);
  EXPECT_EQ(changes.Values, std::vector<String>{u"V=seen"});
}

// Holds its delivery thread at the first record until released.
struct THeldTarget : TSequenceTarget {
  THeldTarget() {
    FBeforeEach = [this](uint32_t n) {
      if (n != 0) return;
      std::unique_lock<std::mutex> l(Lock);
      Entered = true;
      Changed.notify_all();
      Changed.wait_for(l, 20s, [this] { return Released; });
    };
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> l(Lock);
    Changed.wait_for(l, 20s, [this] { return Entered; });
  }
  void Release() {
    std::lock_guard<std::mutex> l(Lock);
    Released = true;
    Changed.notify_all();
  }
  std::mutex Lock;
  std::condition_variable Changed;
  bool Entered = false, Released = false;
};

TEST(BacklogDispatcherTest, ASlowListenersRecordsStayOffTheGateAndWithinTheBoundInOrder) {
  constexpr uint32_t kCount = 5000;
  constexpr size_t kBound = 64;
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSequenceTarget target;
  target.FBeforeEach = [](uint32_t n) {
    if (n % 50 == 0) std::this_thread::sleep_for(200us);
  };
  auto d = std::make_shared<TBacklogMessageDispatcher>(kBound);
  d->SetTarget(&target);
  d->SetChannel(channel);
  int32_t deepestAtGate = 0;
  int32_t mostUndelivered = 0;
  size_t deepest = 0;
  std::thread producer([&] {
    TChannelHelper queue = channel->GetQueue();
    for (uint32_t i = 0; i < kCount; ++i) {
      queue.Send(TCoreActionPausingMessage(i));
      deepestAtGate = std::max(deepestAtGate, TMessagingControl::GetGlobalQueueDepth());
      mostUndelivered = std::max(mostUndelivered, TMessagingControl::GetUndeliveredCount());
      deepest = std::max(deepest, d->GetQueueCount());
    }
  });
  producer.join();
  EXPECT_EQ(target.WaitFor(kCount), Sequence(kCount));
  EXPECT_EQ(deepestAtGate, 0);
  // Off the gate, but a wait for every queue to drain still sees them until they are delivered.
  EXPECT_GT(mostUndelivered, 0);
  EXPECT_LE(mostUndelivered, static_cast<int32_t>(2 * kBound));
  EXPECT_TRUE(Eventually([] { return TMessagingControl::GetUndeliveredCount() == 0; }));
  EXPECT_LE(deepest, kBound);
  EXPECT_GT(deepest, kBound / 2);  // the listener really fell behind
}

// A poster meets the full queue, waits until the delivery thread takes it whole, and goes on; a
// wait that lasts the time-out lets posters through until the next take; the main thread never
// waits.
TEST(BacklogDispatcherTest, APosterWaitsAtTheBoundUntilTheQueueIsTakenOrTheTimeOut) {
  constexpr size_t kBound = 4;
  struct TCase {
    const char* Name;
    bool TimesOut;
  };
  for (const TCase& c : {TCase{"taken", false}, TCase{"timed out", true}}) {
    SCOPED_TRACE(c.Name);
    IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
    THeldTarget target;
    auto d = std::make_shared<TBacklogMessageDispatcher>(kBound);
    d->SetTarget(&target);
    d->SetChannel(channel);
    Post(channel, 0, 1);
    target.WaitEntered();  // record 0 taken: the queue is empty, its delivery held
    const uint32_t saved = TMessagingControl::GetPushbackTimeout();
    if (c.TimesOut) TMessagingControl::SetPushbackTimeout(10);
    std::atomic<uint32_t> posted{1};
    std::thread producer([&] {
      TChannelHelper queue = channel->GetQueue();
      for (uint32_t i = 1; i <= kBound + 3; ++i) {
        queue.Send(TCoreActionPausingMessage(i));
        posted = i + 1;
      }
    });
    if (c.TimesOut) {
      producer.join();  // the first post past the bound waited out the time-out, the rest went by
      EXPECT_EQ(d->GetQueueCount(), kBound + 3);
    } else {
      ASSERT_TRUE(Eventually([&] { return posted == kBound + 1; }));
      std::this_thread::sleep_for(20ms);
      EXPECT_EQ(posted, kBound + 1);  // the post after the bound waits
      Post(channel, 100, 1);          // the main thread does not
      EXPECT_EQ(d->GetQueueCount(), kBound + 1);
    }
    EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);
    TMessagingControl::SetPushbackTimeout(saved);
    target.Release();
    if (!c.TimesOut) producer.join();
    std::vector<uint32_t> expected = Sequence(kBound + 1);
    if (!c.TimesOut) expected.push_back(100);
    for (uint32_t i = kBound + 1; i <= kBound + 3; ++i) expected.push_back(i);
    EXPECT_EQ(target.WaitFor(expected.size()), expected);
  }
}

// Only the delivery thread can make room in its queue: a handler that posts to its own channel
// past the bound goes on instead of waiting for itself.
TEST(BacklogDispatcherTest, AHandlerPostingPastTheBoundDoesNotWaitForItself) {
  constexpr uint32_t kBound = 4;
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  TSequenceTarget target;
  target.FBeforeEach = [&](uint32_t n) {
    if (n == 0) Post(channel, 1, kBound + 2);
  };
  IMessageDispatcherPtr d = NewBacklogMessageDispatcher(kBound);
  d->SetTarget(&target);
  d->SetChannel(channel);
  std::thread([&] { Post(channel, 0, 1); }).join();
  EXPECT_EQ(target.WaitFor(kBound + 3), Sequence(kBound + 3));
  d->SetChannel(nullptr);
}

TEST(MessagingControlTest, GateClosesAtOneHundredAndOpensAtFifty) {
  for (int i = 0; i < 99; ++i) TMessagingControl::IncrementGlobalQueueDepth();
  std::thread([] { TMessagingControl::PushbackIfNeeded(); }).join();  // 99: no wait
  TMessagingControl::IncrementGlobalQueueDepth();
  EXPECT_FALSE(TMessagingControl::GetGateOpen());
  TMessagingControl::PushbackIfNeeded();  // the main thread never waits

  std::atomic<bool> passed{false};
  std::thread worker([&] {
    TMessagingControl::PushbackIfNeeded();
    passed = true;
  });
  ASSERT_TRUE(Eventually([] { return TMessagingControl::GetWaitingCount() == 1; }));
  for (int i = 0; i < 49; ++i) TMessagingControl::DecrementGlobalQueueDepth();
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(passed);  // 51 queued: still shut
  TMessagingControl::DecrementGlobalQueueDepth();
  worker.join();
  EXPECT_TRUE(passed);
  EXPECT_TRUE(TMessagingControl::GetGateOpen());
  for (int i = 0; i < 50; ++i) TMessagingControl::DecrementGlobalQueueDepth();
}

TEST(MessagingControlTest, ADecrementByManyOpensTheGateOnlyWhenItPassesFifty) {
  for (int i = 0; i < 100; ++i) TMessagingControl::IncrementGlobalQueueDepth();
  TMessagingControl::DecrementGlobalQueueDepth(49);
  EXPECT_FALSE(TMessagingControl::GetGateOpen());  // 51
  TMessagingControl::DecrementGlobalQueueDepth(2);
  EXPECT_TRUE(TMessagingControl::GetGateOpen());  // 49, by way of 50
  TMessagingControl::DecrementGlobalQueueDepth(49);
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);
}

TEST(MessagingControlTest, ShutGateBelowOneHundredAndAWaitThatTimesOutLetEveryoneThrough) {
  for (int i = 0; i < 100; ++i) TMessagingControl::IncrementGlobalQueueDepth();
  TMessagingControl::DecrementGlobalQueueDepth();  // 99 by way of 100, not 50: shut, but no wait
  EXPECT_FALSE(TMessagingControl::GetGateOpen());
  std::thread([] { TMessagingControl::PushbackIfNeeded(); }).join();

  TMessagingControl::IncrementGlobalQueueDepth();
  uint32_t saved = TMessagingControl::GetPushbackTimeout();
  TMessagingControl::SetPushbackTimeout(10);
  std::thread([] { TMessagingControl::PushbackIfNeeded(); }).join();  // times out and opens the gate
  TMessagingControl::SetPushbackTimeout(saved);
  EXPECT_TRUE(TMessagingControl::GetGateOpen());
  TMessagingControl::IncrementGlobalQueueDepth();  // 101: no longer exactly 100
  std::thread([] { TMessagingControl::PushbackIfNeeded(); }).join();
  for (int i = 0; i < 101; ++i) TMessagingControl::DecrementGlobalQueueDepth();
  EXPECT_EQ(TMessagingControl::GetGlobalQueueDepth(), 0);
}

TEST(MessageChannelProxyTest, OwnerIdChainsAndPostsGoToTheWrappedChannel) {
  IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  channel->SetOwnerID(u"P");
  auto proxy = std::make_shared<TOrvelMessageChannelProxy>(channel);
  proxy->SetOwnerID(u"C");
  EXPECT_EQ(proxy->GetOwnerID(), u"C");
  proxy->SetIncludeParentID(true);
  EXPECT_EQ(proxy->GetOwnerID(), u"P,C");
  auto inner = std::make_shared<TOrvelMessageChannelProxy>(proxy);
  inner->SetOwnerID(u"G");
  inner->SetIncludeParentID(true);
  EXPECT_EQ(inner->GetOwnerID(), u"P,C,G");
  EXPECT_FALSE(channel->GetIncludeParentID());

  TSequenceTarget target;
  IMessageDispatcherPtr d = TMessageDispatcherFactory::CreateDispatcher();
  d->SetTarget(&target);
  d->SetChannel(inner);  // subscribes to the wrapped channel
  Post(inner, 0, 1);
  Post(channel, 1, 1);
  EXPECT_EQ(target.WaitFor(2), Sequence(2));
  d->SetChannel(nullptr);
}

TEST(ChannelHelperTest, NeedsAProcedure) {
  try {
    TChannelHelper helper{TPostMessageProc()};
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message().rfind(u"proc cannot be nil!", 0), 0u);
  }
}

}  // namespace
}  // namespace ql
