// Waits a target's number of minutes on a thread of its own and tells the target when the time is
// up, unless the monitor is ended first.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace ql {

class IQLTimeoutTarget {
 public:
  virtual ~IQLTimeoutTarget() = default;
  virtual int32_t GetTimeoutMinutes() = 0;
  virtual void TimeoutOccurred() = 0;
};
using IQLTimeoutTargetPtr = std::shared_ptr<IQLTimeoutTarget>;

// Thread-safety: Terminate and the destructor may be called from any thread but the monitor's.
class TTimeoutMonitorThread {
 public:
  // Starts waiting at once.
  explicit TTimeoutMonitorThread(const IQLTimeoutTargetPtr& target);
  // Ends the wait without a time-out and waits for the thread.
  ~TTimeoutMonitorThread();
  TTimeoutMonitorThread(const TTimeoutMonitorThread&) = delete;
  TTimeoutMonitorThread& operator=(const TTimeoutMonitorThread&) = delete;

  // Wakes the wait: the target is not told.
  void Terminate();
  bool GetTerminated() const;
  // Whether the wait is over (timed out or ended).
  bool GetFinished() const;

 private:
  void Execute();

  mutable std::mutex FLock;
  std::condition_variable FWake;
  bool FTerminated = false;
  bool FFinished = false;
  IQLTimeoutTargetPtr FTarget;
  std::thread FThread;
};

}  // namespace ql
