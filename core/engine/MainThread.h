// Running code on the host's main thread: what an action's Synchronize ends in. A console host and
// the tests run the code at once on the calling thread; an interactive host installs an executor
// whose queue it pumps from its main thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ql {

// Runs a method on the main thread and returns once it has run there; what the method raises is
// raised to the caller. Thread-safety: Execute may be called from any thread.
class IMainThreadExecutor {
 public:
  virtual ~IMainThreadExecutor() = default;
  virtual void Execute(const std::function<void()>& method) = 0;
};
using IMainThreadExecutorPtr = std::shared_ptr<IMainThreadExecutor>;

// Runs the method at once on the calling thread.
class TInlineMainThreadExecutor final : public IMainThreadExecutor {
 public:
  void Execute(const std::function<void()>& method) override { method(); }
};

// Queues the methods of other threads until the main thread (the one that made the executor)
// calls Pump; the main thread's own calls run at once. A caller waits while its method is queued,
// so the host must keep pumping while worker threads run.
class TPumpedMainThreadExecutor final : public IMainThreadExecutor {
 public:
  TPumpedMainThreadExecutor() : FMainThread(std::this_thread::get_id()) {}
  void Execute(const std::function<void()>& method) override;
  // Runs every queued method, in order; returns how many ran. Main thread only.
  int Pump();

 private:
  struct TCall {
    std::function<void()> Method;
    std::exception_ptr Error;
    bool Done = false;
  };
  const std::thread::id FMainThread;
  std::mutex FLock;
  std::condition_variable FDone;
  std::deque<std::shared_ptr<TCall>> FQueue;
};

// The process-wide executor; inline until a host installs another (none puts inline back).
IMainThreadExecutorPtr MainThreadExecutor();
void SetMainThreadExecutor(IMainThreadExecutorPtr executor);

}  // namespace ql
