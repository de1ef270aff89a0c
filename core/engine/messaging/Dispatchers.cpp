// The delivery loops take a batch under the queue lock and deliver it outside.
#include "core/engine/messaging/Dispatchers.h"

#include <algorithm>
#include <chrono>

#include "base/Exception.h"
#include "core/engine/messaging/Internal.h"

namespace ql {

namespace {

// Rethrowing gives access to the type held by the pointer; the last branch covers thrown values
// that belong to neither exception class.
String ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return FromUtf8(e.what());
  } catch (...) {
    return u"Unknown exception";
  }
}

// The queue lock is held for a few dozen instructions: spinning on it briefly is cheaper than the
// system calls a blocked lock costs both sides.
void LockSpinning(std::unique_lock<std::mutex>& lock) {
  // At most 100 tries with a pause between them, then a blocking lock. The caller passes the lock
  // unowned: try_lock on an owned one throws.
  for (int i = 0; i < 100; ++i) {
    if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }
  lock.lock();
}

}  // namespace

// Doubles the ring, from 64 slots, and moves the messages over in queue order so that the head is
// slot 0 again. The capacity must stay a power of two for the mask to wrap: with 64 slots, head 62
// and i = 3, (62 + 3) & 63 gives slot 1.
void TMessageQueue::Grow() {
  std::vector<TOrvelMessagePtr> slots(FSlots.empty() ? 64 : FSlots.size() * 2);
  for (size_t i = 0; i < FCount; ++i) slots[i] = std::move(FSlots[(FHead + i) & (FSlots.size() - 1)]);
  FSlots.swap(slots);
  FHead = 0;
}

TMessageDispatcherBase::~TMessageDispatcherBase() { ReleaseQueued(); }

// Subscribing uses shared_from_this, so the dispatcher must already be owned by a shared pointer.
// Both channel calls run outside FChannelLock, so a channel that calls GetChannel in return does
// not deadlock. Setting the current channel again changes nothing.
void TMessageDispatcherBase::SetChannel(const IMessageChannelPtr& value) {
  IMessageChannelPtr current;
  {
    std::lock_guard<std::mutex> l(FChannelLock);
    current = FChannel.lock();
    if (current == value) return;
    FChannel = value;
  }
  if (current) current->UnSubscribe(this);
  if (value) value->Subscribe(shared_from_this());
}

IMessageChannelPtr TMessageDispatcherBase::GetChannel() const {
  std::lock_guard<std::mutex> l(FChannelLock);
  return FChannel.lock();
}

bool TMessageDispatcherBase::Enqueue(const TOrvelMessagePtr& message) {
  if (!FEnabled) return false;
  std::lock_guard<std::mutex> l(FLock);
  FQueue.Push(message);
  TMessagingControl::IncrementGlobalQueueDepth();
  return true;
}

void TMessageDispatcherBase::DequeueAtMost(size_t maxCount, std::vector<TOrvelMessagePtr>& taken) {
  std::lock_guard<std::mutex> l(FLock);
  TakeLocked(maxCount, taken);
}

// The caller holds FLock. Clearing the vector first lets the delivery loops reuse its capacity,
// and each message taken undoes the depth increment made when it was queued.
void TMessageDispatcherBase::TakeLocked(size_t maxCount, std::vector<TOrvelMessagePtr>& taken) {
  taken.clear();
  size_t n = std::min(maxCount, FQueue.Size());
  for (size_t i = 0; i < n; ++i) {
    taken.push_back(FQueue.Pop());
    TMessagingControl::DecrementGlobalQueueDepth();
  }
}

std::vector<TOrvelMessagePtr> TMessageDispatcherBase::DequeueAtMost(size_t maxCount) {
  std::vector<TOrvelMessagePtr> taken;
  DequeueAtMost(maxCount, taken);
  return taken;
}

size_t TMessageDispatcherBase::GetQueueCount() const {
  std::lock_guard<std::mutex> l(FLock);
  return FQueue.Size();
}

// The messages are destroyed after the lock is released, because the local queue outlives the
// inner block. Without the decrements, discarded messages would count towards the global depth for
// good.
void TMessageDispatcherBase::ReleaseQueued() {
  TMessageQueue released;
  {
    std::lock_guard<std::mutex> l(FLock);
    released.Swap(FQueue);
    for (size_t i = 0; i < released.Size(); ++i) TMessagingControl::DecrementGlobalQueueDepth();
  }
}

TThreadedMessageDispatcher::TThreadedMessageDispatcher(bool ui) : FUI(ui) {
  FThread = std::thread([this] {
    if (FUI)
      ExecuteUI();
    else
      Execute();
  });
}

TThreadedMessageDispatcher::~TThreadedMessageDispatcher() {
  // Posts are refused and the target is cleared before the channel is left. A batch that Execute
  // has already begun keeps the target pointer it read, so the join below also waits for that
  // batch.
  FEnabled = false;
  FTarget = nullptr;
  IMessageChannelPtr channel = GetChannel();
  if (channel) channel->UnSubscribe(this);
  {
    // Under the lock, so that the delivery thread cannot miss it between its check and its wait.
    std::lock_guard<std::mutex> l(FLock);
    FStop = true;
  }
  FWake.notify_all();
  FTrigger.SetEvent();
  // A UI delivery may be waiting for the main thread to run it.
  if (IsMainThread())
    while (!FThreadDone) CheckSynchronize(1);
  FThread.join();
  ReleaseQueued();
}

void TThreadedMessageDispatcher::PostMessage(const TOrvelMessagePtr& message) {
  if (FUI) {
    if (Enqueue(message)) FTrigger.SetEvent();
    return;
  }
  if (!FEnabled) return;
  bool wake = false;
  std::vector<TOrvelMessagePtr> spent;  // freed after the lock is released
  {
    std::unique_lock<std::mutex> l(FLock, std::defer_lock);
    LockSpinning(l);
    spent.swap(FSpent);
    FQueue.Push(message);
    TMessagingControl::IncrementGlobalQueueDepth();
    // A sleeping thread needs a wake at once. A lingering one polls by itself and is woken early
    // only when the global depth comes within kBatchSize of kCloseAt. Marking it busy keeps the
    // following posts from notifying again.
    if (FDelivery == TDelivery::dsSleeping)
      wake = true;
    else if (FDelivery == TDelivery::dsLingering && !FWakeSent)
      wake = TMessagingControl::GetGlobalQueueDepth() >= TMessagingControl::kCloseAt - int32_t{kBatchSize};
    if (wake) {
      FWakeSent = true;
      FDelivery = TDelivery::dsBusy;
    }
  }
  // Notifying after the unlock spares the woken thread from blocking on a lock the poster still
  // holds.
  if (wake) FWake.notify_one();
}

// Cycles through three states under FLock: busy while messages remain, lingering with short polls
// when the queue runs dry, and sleeping once the linger time has passed. The lock is given up for
// delivery and for freeing messages.
void TThreadedMessageDispatcher::Execute() {
  std::vector<TOrvelMessagePtr> batch, spent;
  batch.reserve(kBatchSize);
  spent.reserve(kBatchSize);
  std::unique_lock<std::mutex> l(FLock);
  while (!FStop) {
    if (FQueue.Empty()) {
      FWakeSent = false;
      FDelivery = TDelivery::dsLingering;
      // Each look that finds nothing waits twice as long for the next one.
      const auto until = std::chrono::steady_clock::now() + kLinger;
      // wait_for releases the lock while it waits, which is what lets posts in. A wake, a stop, a
      // message or the end of the linger time ends the loop.
      for (auto poll = kPoll; !FStop && !FWakeSent && FQueue.Empty() && std::chrono::steady_clock::now() < until;
           poll *= 2)
        FWake.wait_for(l, poll);
      // Messages kept for a later post are freed before sleeping, since that post may be long in
      // coming.
      if (FQueue.Empty() && !FStop && !FSpent.empty()) {
        std::vector<TOrvelMessagePtr> idle;
        idle.swap(FSpent);
        l.unlock();
        idle.clear();
        LockSpinning(l);
        continue;  // posts may have come meanwhile: linger again
      }
      if (FQueue.Empty() && !FStop) {
        FDelivery = TDelivery::dsSleeping;
        // The lock is held from the emptiness check until the wait, so a post cannot slip in
        // unnoticed between them.
        FWake.wait(l, [this] { return FStop || !FQueue.Empty(); });
      }
      FDelivery = TDelivery::dsBusy;
      continue;
    }
    TakeLocked(kBatchSize, batch);
    l.unlock();
    // The target is read once per batch; if it is null, the batch is discarded. A handler's
    // exception goes to the channel and the remaining messages are still delivered.
    if (IMessageTarget* target = FTarget) {
      for (TOrvelMessagePtr& message : batch) {
        try {
          target->Dispatch(*message);
        } catch (...) {
          if (IMessageChannelPtr channel = GetChannel()) channel->HandleError(ErrorText(std::current_exception()));
        }
        // The last holder keeps it for the next post to free; others let go at once.
        if (message.use_count() == 1)
          spent.push_back(std::move(message));
        else
          message.reset();
      }
    }
    batch.clear();
    LockSpinning(l);
    for (TOrvelMessagePtr& message : spent) FSpent.push_back(std::move(message));
    spent.clear();
  }
  l.unlock();
  // The destructor's main-thread loop watches this flag to know when it can stop pumping and join.
  FThreadDone = true;
}

void TThreadedMessageDispatcher::ExecuteUI() {
  std::vector<TOrvelMessagePtr> batch;
  batch.reserve(kBatchSize);
  while (!FStop) {
    FTrigger.WaitFor();
    while (!FStop && FEnabled) {
      DequeueAtMost(kBatchSize, batch);
      if (batch.empty()) break;
      if (FEnabled && FTarget) {
        // The lambda refers to the batch by reference, so this relies on Synchronize returning
        // only after the delivery has run.
        Synchronize([&] { DeliverBatch(batch); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      batch.clear();
    }
  }
  FThreadDone = true;
}

void TThreadedMessageDispatcher::DeliverBatch(const std::vector<TOrvelMessagePtr>& batch) {
  for (const TOrvelMessagePtr& message : batch) {
    // Target and flags are read again for each message, so a handler that disables the dispatcher
    // stops the rest of the batch.
    IMessageTarget* target = FTarget;
    if (!FEnabled || FStop || !target) return;
    try {
      target->Dispatch(*message);
    } catch (...) {
      // A view's handler error must not stop the host's main thread.
    }
  }
}

void TMessageTarget::Dispatch(const TOrvelMessage& message) {
  // SetHandler keeps one entry per id, so the first match is the only one. A message without a
  // handler is ignored.
  for (const auto& [id, handler] : FHandlers)
    if (id == message.MsgID) {
      handler(message);
      return;
    }
}

void TMessageTarget::SetHandler(uint32_t msgID, std::function<void(const TOrvelMessage&)> handler) {
  for (auto& entry : FHandlers)
    if (entry.first == msgID) {
      entry.second = std::move(handler);
      return;
    }
  FHandlers.emplace_back(msgID, std::move(handler));
}

}  // namespace ql
