// Dispatchers: a FIFO queue per listener, drained by a delivery thread of its own (threaded) or,
// batch by batch, on the host's main thread (UI).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/interfaces/MessageChannel.h"
#include "platform/tasks/Sync.h"

namespace ql {

// A FIFO of messages on a ring that keeps its storage: once grown, pushing and taking allocate
// nothing, so nothing waits for the heap while the queue lock is held.
class TMessageQueue {
 public:
  bool Empty() const { return FCount == 0; }
  size_t Size() const { return FCount; }
  void Push(const TOrvelMessagePtr& message) {
    if (FCount == FSlots.size()) Grow();
    FSlots[(FHead + FCount) & (FSlots.size() - 1)] = message;
    ++FCount;
  }
  // The i-th from the head.
  const TOrvelMessagePtr& At(size_t i) const { return FSlots[(FHead + i) & (FSlots.size() - 1)]; }
  TOrvelMessagePtr Pop() {
    TOrvelMessagePtr message = std::move(FSlots[FHead]);
    FHead = (FHead + 1) & (FSlots.size() - 1);
    --FCount;
    return message;
  }
  void Swap(TMessageQueue& other) noexcept {
    FSlots.swap(other.FSlots);
    std::swap(FHead, other.FHead);
    std::swap(FCount, other.FCount);
  }

 private:
  void Grow();

  std::vector<TOrvelMessagePtr> FSlots;  // a power of two in size
  size_t FHead = 0;
  size_t FCount = 0;
};

// A lock for sections of a few dozen instructions: it spins, then yields, and never enters the
// kernel, so a post that meets the delivery thread holding it costs no system call on either side.
class TQueueLock {
 public:
  void lock() noexcept {
    if (!FHeld.exchange(true, std::memory_order_acquire)) return;
    LockContended();
  }
  bool try_lock() noexcept {
    return !FHeld.load(std::memory_order_relaxed) && !FHeld.exchange(true, std::memory_order_acquire);
  }
  void unlock() noexcept { FHeld.store(false, std::memory_order_release); }

 private:
  void LockContended() noexcept;
  std::atomic<bool> FHeld{false};
};

// The queue, the channel link and the target. Every queued message counts towards the process's
// back-pressure until it is taken off the queue, also when it is released undelivered.
// Thread-safety: every operation may be called from any thread; FLock guards only the queue and
// what the delivery thread shares with posters.
class TMessageDispatcherBase : public IMessageDispatcher, public std::enable_shared_from_this<TMessageDispatcherBase> {
 public:
  ~TMessageDispatcherBase() override;

  void SetChannel(const IMessageChannelPtr& value) override;
  IMessageChannelPtr GetChannel() const override;
  void SetTarget(IMessageTarget* value) override { FTarget = value; }
  IMessageTarget* GetTarget() const override { return FTarget; }
  bool GetEnabled() const override { return FEnabled; }
  void SetEnabled(bool value) override { FEnabled = value; }

  // Takes up to maxCount messages from the head, oldest first, each off the back-pressure count.
  std::vector<TOrvelMessagePtr> DequeueAtMost(size_t maxCount);
  void DequeueAtMost(size_t maxCount, std::vector<TOrvelMessagePtr>& taken);
  size_t GetQueueCount() const;

 protected:
  TMessageDispatcherBase() = default;
  // Appends under the lock and counts it; false when the dispatcher is disabled.
  bool Enqueue(const TOrvelMessagePtr& message);
  // Releases what is still queued without delivery, taking it off the count.
  void ReleaseQueued();

  // Counts a record queued, or takes `count` off, at the gate or, for a queue with a bound of its
  // own, among the undelivered records outside it.
  void CountQueued() const;
  void CountTaken(int32_t count) const;

  // False for a queue with a bound of its own, whose records stay out of the process's count.
  bool FCountedAtGate = true;
  std::atomic<IMessageTarget*> FTarget{nullptr};
  std::atomic<bool> FEnabled{true};
  mutable TQueueLock FLock;
  TMessageQueue FQueue;

 private:
  mutable std::mutex FChannelLock;
  std::weak_ptr<IMessageChannel> FChannel;
};

// Delivers on a thread of its own, in batches of at most kBatchSize, in queue order.
// An exception of the target's handler goes to the channel's HandleError; delivery goes on with
// the next message. Destroying it delivers nothing more: what is still queued is released.
// Waking the delivery thread costs the posting thread a system call and both sides a context
// switch, so a post wakes it only when it sleeps. Having drained its queue, the delivery thread
// lingers for up to kLinger, looking at the queue after kPoll and then at doubling intervals,
// before it sleeps; a post wakes a lingering thread only when the process nears the back-pressure
// gate. An idle dispatcher sleeps without a time limit; OnIdle runs on the delivery thread just
// before it does.
// A dispatcher made with a bound of its own (a listener of the host's or a writer slower than its
// posters, such as the log) keeps its records out of the process's count: its delivery thread
// takes the whole queue in one swap and delivers it in batches of kBatchSize, and a poster waits
// only while the queue holds the bound, until the delivery thread takes it (or for the gate's
// time-out, which lets every poster through until the delivery thread next takes the queue).
// Having drained its queue it lingers kBacklogLinger in one wait, which a post cuts short only
// once half the bound is queued or for a record its poster is about to wait for (a build's end,
// an export marker). Counted at the gate, such a listener took at most some 80 records a wake-up,
// and a writer slower than the runner held it back every 50: a wake-up per visit, not per queue.
class TThreadedMessageDispatcher : public TMessageDispatcherBase {
 public:
  // How many a delivery takes off the queue at a time (the UI one hands them to the main thread).
  static constexpr size_t kBatchSize = 20;
  static constexpr std::chrono::microseconds kLinger{1000};
  static constexpr std::chrono::microseconds kPoll{50};
  // How long a sleeping delivery thread leaves delivered records for a post to free.
  static constexpr std::chrono::microseconds kHoldSpent{50000};
  // How long a dispatcher with a queue of its own lingers, in one wait, before OnIdle and sleep.
  static constexpr std::chrono::microseconds kBacklogLinger{5000};

  TThreadedMessageDispatcher() : TThreadedMessageDispatcher(false) {}
  ~TThreadedMessageDispatcher() override;

  void PostMessage(const TOrvelMessagePtr& message) override;
  // Hands a handler's error to the channel's HandleError.
  void ReportHandlerError(const std::exception_ptr& error) const;

 protected:
  // ui: deliver each batch on the main thread instead of the delivery thread.
  explicit TThreadedMessageDispatcher(bool ui);
  // A queue of at most ownBound records (above 0), kept out of the process's count.
  explicit TThreadedMessageDispatcher(size_t ownBound);
  // The queue stayed empty for kLinger: what a writer keeps back should go out now.
  virtual void OnIdle() {}
  // Hands the batch to the target; one that writes a batch in one step takes it whole. Keeps the
  // records it held last in spent.
  virtual void Deliver(TMessageQueue& batch, std::vector<TOrvelMessagePtr>& spent) { DeliverAll(batch, spent); }
  void DeliverAll(TMessageQueue& batch, std::vector<TOrvelMessagePtr>& spent);
  // Whether delivery goes on: false once the dispatcher is being destroyed.
  bool Delivering() const { return !FStop; }
  // Ends the delivery thread; a class that overrides OnIdle calls it first in its destructor.
  void StopDelivery();

 private:
  TThreadedMessageDispatcher(bool ui, size_t ownBound);
  void Execute();
  void ExecuteUI();
  // Off the main thread: waits while the queue holds FOwnBound records; FLock held on entry and
  // on return, released while it waits.
  void WaitForRoom(std::unique_lock<TQueueLock>& held);
  // Takes the whole queue (FLock held); true when a poster waits for the room it makes.
  bool TakeAll(TMessageQueue& backlog);
  void WakeWaitingPosters();
  // Lingers, then sleeps, until a post or the stop; leaves spent to the next post, and frees
  // what is left itself when none came for a while.
  void Idle(std::vector<TOrvelMessagePtr>& spent);
  void IdleWithBacklog(std::vector<TOrvelMessagePtr>& spent);
  // With the queue empty, marks the thread lingering and reads the wake word and whether any post
  // ever came; false when there is work or the stop.
  bool StartLingering(std::vector<TOrvelMessagePtr>& spent, uint32_t& word, bool& posted);
  // Sleeps until a post or the stop (after OnIdle), freeing what no post came to free.
  void Sleep();
  // A record its poster goes on to wait for: it is delivered without the linger.
  static bool IsAwaited(uint32_t msgID);
  // Moves spent into FSpent, for the next post to free; FLock held.
  void HandOverSpent(std::vector<TOrvelMessagePtr>& spent);
  void Wake();
  void DeliverBatch(const std::vector<TOrvelMessagePtr>& batch);

  // What the delivery thread does; guarded by FLock.
  enum class TDelivery : uint8_t { dsBusy, dsLingering, dsSleeping };

  const bool FUI;
  const size_t FOwnBound;  // 0: counted at the process's gate
  std::atomic<bool> FStop{false};
  std::atomic<bool> FThreadDone{false};
  TDelivery FDelivery = TDelivery::dsBusy;
  bool FWakeSent = false;
  bool FPosted = false;  // a post has come; guarded by FLock
  // Changes at every wake-up; the delivery thread waits on it (a futex) while it lingers or sleeps.
  std::atomic<uint32_t> FWakeWord{0};
  // Changes when the delivery thread takes a queue posters wait on, and at the stop; they wait on it.
  std::atomic<uint32_t> FTakenWord{0};
  uint32_t FRoomWaiters = 0;  // guarded by FLock
  bool FRoomOpen = false;     // a wait timed out: no poster waits until the next take; FLock
  // Delivered records the delivery thread held last, guarded by FLock. The next post frees them on
  // the posting thread, where they were allocated: freeing them on the delivery thread would
  // contend for the poster's heap lock. The delivery thread frees what is left once it has slept
  // kHoldSpent without a post.
  std::vector<TOrvelMessagePtr> FSpent;
  TEvent FTrigger{false, false};  // the UI delivery
  std::thread FThread;
};

// A threaded dispatcher with a queue of at most `bound` records of its own, outside the gate.
class TBacklogMessageDispatcher : public TThreadedMessageDispatcher {
 public:
  explicit TBacklogMessageDispatcher(size_t bound) : TThreadedMessageDispatcher(bound) {}
};

// Delivers on the host's main thread, one switch per batch; a disabled UI dispatcher keeps what is
// queued until it is enabled and triggered again; handler errors are swallowed. The main thread
// must pump (CheckSynchronize); destroying it on the main thread pumps while the thread ends.
class TUIMessageDispatcher : public TThreadedMessageDispatcher {
 public:
  TUIMessageDispatcher() : TThreadedMessageDispatcher(true) {}
};

}  // namespace ql
