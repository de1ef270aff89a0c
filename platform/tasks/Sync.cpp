// Events and the main thread's queue of synchronised calls.
#include "platform/tasks/Sync.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <exception>

namespace ql {

// The flag changes under the lock, so a waiter between its check and its sleep cannot miss it. An
// auto-reset event wakes one thread, since only one can take the flag; setting it twice before a
// wait still lets just one through.
void TEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> l(FLock);
    FSignaled = true;
  }
  if (FManualReset)
    FChanged.notify_all();
  else
    FChanged.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> l(FLock);
  FSignaled = false;
}

// The predicate guards against spurious wake-ups, and a timeout of 0 just polls. The flag is
// cleared under the same lock that saw it set, so two waiters cannot both take one auto-reset
// signal.
TWaitResult TEvent::WaitFor(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> l(FLock);
  auto ready = [this] { return FSignaled; };
  if (timeoutMs == kInfinite)
    FChanged.wait(l, ready);
  else if (!FChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), ready))
    return TWaitResult::wrTimeout;
  if (!FManualReset) FSignaled = false;
  return TWaitResult::wrSignaled;
}

// On Linux the initial thread's id equals the process id.
bool IsMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

namespace {

// One call waiting for the main thread.
struct TSyncCall {
  const std::function<void()>* Proc;
  std::exception_ptr Error;
  bool Done = false;
};

// Thread-safety: guarded by FLock; calls run outside it.
struct TSyncQueue {
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TSyncCall*> FCalls;
};

TSyncQueue& SyncQueue() {
  static TSyncQueue queue;
  return queue;
}

}  // namespace

// The queue holds a pointer to `call` on this stack. That works because this function does not
// return before Done is set, after the main thread's last use of the call.
void Synchronize(const std::function<void()>& proc) {
  if (IsMainThread()) {
    proc();
    return;
  }
  TSyncQueue& q = SyncQueue();
  TSyncCall call{&proc, nullptr, false};
  std::unique_lock<std::mutex> l(q.FLock);
  q.FCalls.push_back(&call);
  q.FChanged.notify_all();
  q.FChanged.wait(l, [&] { return call.Done; });
  if (call.Error) std::rethrow_exception(call.Error);
}

bool CheckSynchronize(uint32_t timeoutMs) {
  if (!IsMainThread()) return false;
  TSyncQueue& q = SyncQueue();
  std::unique_lock<std::mutex> l(q.FLock);
  if (q.FCalls.empty() && timeoutMs > 0) {
    auto pending = [&] { return !q.FCalls.empty(); };
    if (timeoutMs == kInfinite)
      q.FChanged.wait(l, pending);
    else
      q.FChanged.wait_for(l, std::chrono::milliseconds(timeoutMs), pending);
  }
  bool ran = false;
  while (!q.FCalls.empty()) {
    TSyncCall* call = q.FCalls.front();
    q.FCalls.pop_front();
    // Unlocked while the call runs, so other threads can queue more; the loop picks those up as
    // well.
    l.unlock();
    try {
      (*call->Proc)();
    } catch (...) {
      call->Error = std::current_exception();
    }
    ran = true;
    l.lock();
    // From here the caller may return and its TSyncCall vanish, so `call` is not touched again.
    // Callers share one condition variable, hence notify_all.
    call->Done = true;
    q.FChanged.notify_all();
  }
  return ran;
}

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

// The futex call works on the plain word inside the atomic (same size and layout).
static uint32_t* FutexAddress(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

// The kernel compares the word with `expected` before sleeping, so a change made just before is
// not missed. The timeout is relative: 1500000 microseconds become 1 second and 500000000
// nanoseconds.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const std::chrono::microseconds* timeout) {
  struct timespec limit;
  if (timeout) {
    limit.tv_sec = static_cast<time_t>(timeout->count() / 1000000);
    limit.tv_nsec = static_cast<long>(timeout->count() % 1000000 * 1000);
  }
  syscall(SYS_futex, FutexAddress(word), FUTEX_WAIT_PRIVATE, expected, timeout ? &limit : nullptr, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word, int count) {
  syscall(SYS_futex, FutexAddress(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace ql
