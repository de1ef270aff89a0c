// The delivery loops take a batch under the queue lock and deliver it outside.
#include "core/messaging/Dispatchers.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "base/Exception.h"
#include "core/messaging/Internal.h"
#include "core/messaging/Messages.h"

namespace ql {

namespace {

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

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

void TQueueLock::LockContended() noexcept {
  // The holder is inside a few dozen instructions unless it lost its processor: then yield to it.
  for (int spins = 0;; ++spins) {
    if (!FHeld.load(std::memory_order_relaxed) && !FHeld.exchange(true, std::memory_order_acquire)) return;
    if (spins < 100)
      CpuRelax();
    else
      sched_yield();
  }
}

void TMessageQueue::Grow() {
  std::vector<TOrvelMessagePtr> slots(FSlots.empty() ? 64 : FSlots.size() * 2);
  for (size_t i = 0; i < FCount; ++i) slots[i] = std::move(FSlots[(FHead + i) & (FSlots.size() - 1)]);
  FSlots.swap(slots);
  FHead = 0;
}

TMessageDispatcherBase::~TMessageDispatcherBase() { ReleaseQueued(); }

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
  std::lock_guard<TQueueLock> l(FLock);
  FQueue.Push(message);
  CountQueued();
  return true;
}

void TMessageDispatcherBase::CountQueued() const {
  if (FCountedAtGate)
    TMessagingControl::IncrementGlobalQueueDepth();
  else
    TMessagingControl::AddOwnQueueDepth(1);
}

void TMessageDispatcherBase::CountTaken(int32_t count) const {
  if (FCountedAtGate)
    TMessagingControl::DecrementGlobalQueueDepth(count);
  else
    TMessagingControl::AddOwnQueueDepth(-count);
}

void TMessageDispatcherBase::DequeueAtMost(size_t maxCount, std::vector<TOrvelMessagePtr>& taken) {
  taken.clear();
  {
    std::lock_guard<TQueueLock> l(FLock);
    const size_t n = std::min(maxCount, FQueue.Size());
    for (size_t i = 0; i < n; ++i) taken.push_back(FQueue.Pop());
  }
  CountTaken(static_cast<int32_t>(taken.size()));
}

std::vector<TOrvelMessagePtr> TMessageDispatcherBase::DequeueAtMost(size_t maxCount) {
  std::vector<TOrvelMessagePtr> taken;
  DequeueAtMost(maxCount, taken);
  return taken;
}

size_t TMessageDispatcherBase::GetQueueCount() const {
  std::lock_guard<TQueueLock> l(FLock);
  return FQueue.Size();
}

void TMessageDispatcherBase::ReleaseQueued() {
  TMessageQueue released;
  {
    std::lock_guard<TQueueLock> l(FLock);
    released.Swap(FQueue);
  }
  CountTaken(static_cast<int32_t>(released.Size()));
}

TThreadedMessageDispatcher::TThreadedMessageDispatcher(bool ui) : TThreadedMessageDispatcher(ui, 0) {}

TThreadedMessageDispatcher::TThreadedMessageDispatcher(size_t ownBound) : TThreadedMessageDispatcher(false, ownBound) {}

TThreadedMessageDispatcher::TThreadedMessageDispatcher(bool ui, size_t ownBound) : FUI(ui), FOwnBound(ownBound) {
  FCountedAtGate = ownBound == 0;
  // No heap of its own is prepared here: records are freed where they were made, and collapsing
  // an arena into a huge page costs milliseconds and stalls every thread of the process. A target
  // whose delivery allocates much prepares one itself.
  FThread = std::thread([this] {
    if (FUI)
      ExecuteUI();
    else
      Execute();
  });
}

TThreadedMessageDispatcher::~TThreadedMessageDispatcher() {
  StopDelivery();
  ReleaseQueued();
}

void TThreadedMessageDispatcher::StopDelivery() {
  if (!FThread.joinable()) return;
  FEnabled = false;
  FTarget = nullptr;
  IMessageChannelPtr channel = GetChannel();
  if (channel) channel->UnSubscribe(this);
  {
    // Under the lock, so that the delivery thread cannot miss it between its check and its wait.
    std::lock_guard<TQueueLock> l(FLock);
    FStop = true;
  }
  Wake();
  WakeWaitingPosters();
  FTrigger.SetEvent();
  // A UI delivery may be waiting for the main thread to run it.
  if (IsMainThread())
    while (!FThreadDone) CheckSynchronize(1);
  FThread.join();
}

void TThreadedMessageDispatcher::ReportHandlerError(const std::exception_ptr& error) const {
  if (IMessageChannelPtr channel = GetChannel()) channel->HandleError(ErrorText(error));
}

void TThreadedMessageDispatcher::Wake() {
  FWakeWord.fetch_add(1);
  FutexWake(FWakeWord, INT_MAX);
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
    std::unique_lock<TQueueLock> l(FLock);
    // Neither the main thread nor the delivery thread itself (a handler that posts) ever waits.
    if (FOwnBound != 0 && FQueue.Size() >= FOwnBound && !FRoomOpen && !FStop && !IsMainThread() &&
        std::this_thread::get_id() != FThread.get_id()) {
      WaitForRoom(l);
      if (!FEnabled) return;
    }
    FPosted = true;
    if (!FSpent.empty()) spent.swap(FSpent);
    FQueue.Push(message);
    CountQueued();
    if (FDelivery == TDelivery::dsSleeping)
      wake = true;
    else if (FDelivery == TDelivery::dsLingering && !FWakeSent)
      wake = FOwnBound == 0
                 ? TMessagingControl::GetGlobalQueueDepth() >= TMessagingControl::kCloseAt - int32_t{kBatchSize}
                 : FQueue.Size() >= FOwnBound / 2 || IsAwaited(message->MsgID);
    if (wake) {
      FWakeSent = true;
      FDelivery = TDelivery::dsBusy;
    }
  }
  if (wake) Wake();
}

void TThreadedMessageDispatcher::WaitForRoom(std::unique_lock<TQueueLock>& held) {
  ++FRoomWaiters;
  const uint32_t timeoutMs = TMessagingControl::GetPushbackTimeout();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (FQueue.Size() >= FOwnBound && !FRoomOpen && !FStop && FEnabled) {
    const uint32_t word = FTakenWord.load();
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // As at the gate: a wait that lasts the whole time-out lets everyone through, here until the
      // delivery thread next takes the queue.
      FRoomOpen = true;
      break;
    }
    held.unlock();
    FutexWait(FTakenWord, word, &left);
    held.lock();
  }
  --FRoomWaiters;
}

bool TThreadedMessageDispatcher::TakeAll(TMessageQueue& backlog) {
  backlog.Swap(FQueue);
  FRoomOpen = false;
  return FRoomWaiters != 0;
}

void TThreadedMessageDispatcher::WakeWaitingPosters() {
  FTakenWord.fetch_add(1);
  FutexWake(FTakenWord, INT_MAX);
}

void TThreadedMessageDispatcher::HandOverSpent(std::vector<TOrvelMessagePtr>& spent) {
  if (spent.empty()) return;
  if (FSpent.empty())
    FSpent.swap(spent);
  else
    for (TOrvelMessagePtr& message : spent) FSpent.push_back(std::move(message));
  spent.clear();
}

void TThreadedMessageDispatcher::Execute() {
  TMessageQueue batch;
  TMessageQueue backlog;  // a queue with a bound of its own, taken whole
  std::vector<TOrvelMessagePtr> spent;
  for (;;) {
    size_t taken = 0;
    bool postersWait = false;
    {
      std::lock_guard<TQueueLock> l(FLock);
      if (FStop) break;
      if (!FQueue.Empty()) {
        if (FOwnBound != 0) {
          postersWait = TakeAll(backlog);
          taken = backlog.Size();
        } else {
          for (; taken < kBatchSize && !FQueue.Empty(); ++taken) batch.Push(FQueue.Pop());
        }
        FDelivery = TDelivery::dsBusy;
        HandOverSpent(spent);
      }
    }
    if (taken == 0) {
      Idle(spent);
      continue;
    }
    if (FOwnBound == 0) {
      CountTaken(static_cast<int32_t>(taken));
      Deliver(batch, spent);
      continue;
    }
    if (postersWait) WakeWaitingPosters();
    while (!backlog.Empty()) {
      size_t n = 0;
      for (; n < kBatchSize && !backlog.Empty(); ++n) batch.Push(backlog.Pop());
      Deliver(batch, spent);
      CountTaken(static_cast<int32_t>(n));
    }
  }
  spent.clear();
  FThreadDone = true;
}

void TThreadedMessageDispatcher::DeliverAll(TMessageQueue& batch, std::vector<TOrvelMessagePtr>& spent) {
  while (!batch.Empty()) {
    TOrvelMessagePtr message = batch.Pop();
    // Read at each record: a dispatcher being destroyed delivers nothing more.
    IMessageTarget* target = FTarget;
    if (!target || FStop) continue;
    try {
      target->Dispatch(*message);
    } catch (...) {
      ReportHandlerError(std::current_exception());
    }
    // The last holder keeps it for a post to free; others let go at once.
    if (message.use_count() == 1) spent.push_back(std::move(message));
  }
}

bool TThreadedMessageDispatcher::StartLingering(std::vector<TOrvelMessagePtr>& spent, uint32_t& word, bool& posted) {
  std::lock_guard<TQueueLock> l(FLock);
  if (FStop || !FQueue.Empty()) return false;
  posted = FPosted;
  // What it delivered last goes to the next post too, to be freed where it was allocated.
  HandOverSpent(spent);
  FWakeSent = false;
  FDelivery = TDelivery::dsLingering;
  word = FWakeWord.load();
  return true;
}

void TThreadedMessageDispatcher::Idle(std::vector<TOrvelMessagePtr>& spent) {
  if (FOwnBound != 0) {
    IdleWithBacklog(spent);
    return;
  }
  uint32_t word;
  bool posted;
  if (!StartLingering(spent, word, posted)) return;
  // Each look that finds nothing waits twice as long for the next one.
  const auto until = std::chrono::steady_clock::now() + kLinger;
  for (auto poll = kPoll; std::chrono::steady_clock::now() < until; poll *= 2) {
    FutexWait(FWakeWord, word, &poll);
    std::lock_guard<TQueueLock> l(FLock);
    if (FStop || FWakeSent || !FQueue.Empty()) {
      FDelivery = TDelivery::dsBusy;
      return;
    }
    word = FWakeWord.load();
  }
  // Still lingering: a post meanwhile is queued and found below.
  // Not before the first post: until then the derived object may still be under construction.
  if (!FStop && posted) OnIdle();
  Sleep();
}

void TThreadedMessageDispatcher::Sleep() {
  uint32_t word;
  {
    std::lock_guard<TQueueLock> l(FLock);
    if (FStop || !FQueue.Empty()) {
      FDelivery = TDelivery::dsBusy;
      return;
    }
    FDelivery = TDelivery::dsSleeping;
    word = FWakeWord.load();
  }
  // A post that finds it sleeping marks it busy and changes the word: the wait cannot miss it.
  // What no post came to free within kHoldSpent, the delivery thread frees itself.
  bool held = true;
  const auto holdUntil = std::chrono::steady_clock::now() + kHoldSpent;
  for (;;) {
    const auto hold =
        std::chrono::duration_cast<std::chrono::microseconds>(holdUntil - std::chrono::steady_clock::now());
    FutexWait(FWakeWord, word, held && hold.count() > 0 ? &hold : nullptr);
    std::vector<TOrvelMessagePtr> idle;
    {
      std::lock_guard<TQueueLock> l(FLock);
      if (FStop || FDelivery != TDelivery::dsSleeping || !FQueue.Empty()) break;
      if (held && std::chrono::steady_clock::now() >= holdUntil) {
        idle.swap(FSpent);
        held = false;
      }
      word = FWakeWord.load();
    }
  }
  std::lock_guard<TQueueLock> l(FLock);
  FDelivery = TDelivery::dsBusy;
}

bool TThreadedMessageDispatcher::IsAwaited(uint32_t msgID) {
  return msgID == TCoreBuildEndMessage::ID || msgID == TCoreBuildExportLogMessage::ID;
}

void TThreadedMessageDispatcher::IdleWithBacklog(std::vector<TOrvelMessagePtr>& spent) {
  uint32_t word;
  bool posted;
  if (!StartLingering(spent, word, posted)) return;
  // One wait, not looks at doubling intervals: the queue holds thousands, and a look that finds a
  // few records is a wake-up for little.
  const auto until = std::chrono::steady_clock::now() + kBacklogLinger;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    FutexWait(FWakeWord, word, &left);
    std::lock_guard<TQueueLock> l(FLock);
    if (FStop || FWakeSent) {
      FDelivery = TDelivery::dsBusy;
      return;
    }
    word = FWakeWord.load();
  }
  {
    std::lock_guard<TQueueLock> l(FLock);
    if (FStop || !FQueue.Empty()) {
      FDelivery = TDelivery::dsBusy;
      return;
    }
  }
  if (!FStop && posted) OnIdle();
  Sleep();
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
        // Waits for the main thread to have run it: the next batch is queued behind what else it has.
        Synchronize([&] { DeliverBatch(batch); });
      }
      batch.clear();
    }
  }
  FThreadDone = true;
}

void TThreadedMessageDispatcher::DeliverBatch(const std::vector<TOrvelMessagePtr>& batch) {
  for (const TOrvelMessagePtr& message : batch) {
    IMessageTarget* target = FTarget;
    if (!FEnabled || FStop || !target) return;
    try {
      target->Dispatch(*message);
    } catch (...) {
      // A view's handler error must not stop the host's main thread.
    }
  }
}

IMessageDispatcherPtr NewThreadedMessageDispatcher() { return std::make_shared<TThreadedMessageDispatcher>(); }

IMessageDispatcherPtr NewBacklogMessageDispatcher(size_t bound) {
  return std::make_shared<TBacklogMessageDispatcher>(bound);
}

}  // namespace ql
