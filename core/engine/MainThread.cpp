// The main-thread executors.
#include "core/engine/MainThread.h"

#include <atomic>

namespace ql {

namespace {

// Passes methods to the main thread and holds the process-wide executor, which this lock guards. A
// worker's Execute queues a call and sleeps until Pump, on the main thread, has run it and marked
// it done. Errors travel back in the call record and are thrown again in the worker.
std::mutex gExecutorLock;
IMainThreadExecutorPtr& Installed() {
  static IMainThreadExecutorPtr executor = std::make_shared<TInlineMainThreadExecutor>();
  return executor;
}

}  // namespace

void TPumpedMainThreadExecutor::Execute(const std::function<void()>& method) {
  // Queuing here would deadlock: this thread would wait for a pump that only it can run.
  if (std::this_thread::get_id() == FMainThread) {
    method();
    return;
  }
  auto call = std::make_shared<TCall>();
  call->Method = method;
  std::unique_lock<std::mutex> lock(FLock);
  FQueue.push_back(call);
  // One condition variable serves all waiting callers, so each checks its own call after a
  // wake-up.
  FDone.wait(lock, [&] { return call->Done; });
  if (call->Error) std::rethrow_exception(call->Error);
}

int TPumpedMainThreadExecutor::Pump() {
  int ran = 0;
  for (;;) {
    std::shared_ptr<TCall> call;
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FQueue.empty()) return ran;
      call = FQueue.front();
      FQueue.pop_front();
    }
    try {
      // Runs without FLock, so other threads can queue calls meanwhile.
      call->Method();
    } catch (...) {
      call->Error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(FLock);
      call->Done = true;
    }
    FDone.notify_all();
    ++ran;
  }
}

IMainThreadExecutorPtr MainThreadExecutor() {
  std::lock_guard<std::mutex> lock(gExecutorLock);
  return Installed();
}

void SetMainThreadExecutor(IMainThreadExecutorPtr executor) {
  std::lock_guard<std::mutex> lock(gExecutorLock);
  Installed() = executor ? std::move(executor) : std::make_shared<TInlineMainThreadExecutor>();
}

}  // namespace ql
