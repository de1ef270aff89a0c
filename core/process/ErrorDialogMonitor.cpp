// The liveness-only error-dialog monitor.
#include "core/process/ErrorDialogMonitor.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ql {

// The pidfd refers to the process itself, so a later reuse of the number cannot mislead the
// monitor. If it cannot be opened, monitoring counts as ended from the start.
TQLDialogMonitor::TQLDialogMonitor(pid_t processID)
    : FProcessID(processID), FProcessHandle(static_cast<int>(syscall(SYS_pidfd_open, processID, 0))) {
  if (FProcessHandle < 0) FTerminated = true;
}

TQLDialogMonitor::~TQLDialogMonitor() {
  if (FProcessHandle >= 0) close(FProcessHandle);
}

bool TQLDialogMonitor::Poll() {
  std::lock_guard<std::mutex> guard(FFieldLock);
  if (FTerminated) return false;
  pollfd p{FProcessHandle, POLLIN, 0};
  // The zero timeout makes this a check without waiting, so the lock is held only briefly.
  // FTerminated is never reset, and later calls return before touching the descriptor.
  if (poll(&p, 1, 0) != 0) FTerminated = true;
  return !FTerminated;
}

TQLDialogState TQLDialogMonitor::GetDialogState() {
  std::lock_guard<std::mutex> guard(FFieldLock);
  return FDialogState;
}

String TQLDialogMonitor::GetDialogText() {
  std::lock_guard<std::mutex> guard(FFieldLock);
  return FDialogText;
}

IQLDialogMonitorPtr CreateDialogMonitor(pid_t processID) { return std::make_shared<TQLDialogMonitor>(processID); }

}  // namespace ql
