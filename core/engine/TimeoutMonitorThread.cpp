/*
 * Runs a countdown on a thread of its own and calls the target back when the wait expires before
 * FTerminated is set. One mutex guards the target handover and both flags, and FWake cuts the wait
 * short.
 */
#include "core/engine/TimeoutMonitorThread.h"

#include <chrono>

namespace ql {

TTimeoutMonitorThread::TTimeoutMonitorThread(const IQLTimeoutTargetPtr& target) : FTarget(target) {
  FThread = std::thread([this] { Execute(); });
}

TTimeoutMonitorThread::~TTimeoutMonitorThread() {
  Terminate();
  if (FThread.joinable()) FThread.join();
}

void TTimeoutMonitorThread::Terminate() {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FTerminated = true;
  }
  FWake.notify_all();
}

bool TTimeoutMonitorThread::GetTerminated() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FTerminated;
}

bool TTimeoutMonitorThread::GetFinished() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FFinished;
}

void TTimeoutMonitorThread::Execute() {
  IQLTimeoutTargetPtr target;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The monitor gives up its reference here, so the reset below drops it before FFinished is
    // published.
    target = std::move(FTarget);
  }
  const int32_t minutes = target ? target->GetTimeoutMinutes() : 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(minutes > 0 ? minutes : 0);
  bool timedOut = false;
  {
    std::unique_lock<std::mutex> lock(FLock);
    // The predicate is tested before sleeping, so an earlier Terminate is still seen.
    timedOut = !FWake.wait_until(lock, deadline, [this] { return FTerminated; });
  }
  if (timedOut && target) target->TimeoutOccurred();
  target.reset();
  std::lock_guard<std::mutex> lock(FLock);
  FFinished = true;
}

}  // namespace ql
