// The error-dialog monitor of a child process. Programs on this platform show no modal dialogs
// that a build could stall on, so the monitor follows only whether the child still lives and
// never reports a dialog; its interface stays that of a monitor which could.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>

#include "base/Text.h"

namespace ql {

enum TQLDialogState { dsNoDialog, dsDialogClosed, dsDialogKilled };

// Thread-safety: every operation may be called from any thread.
class IQLDialogMonitor {
 public:
  virtual ~IQLDialogMonitor() = default;
  // True until the watched process has ended; false from the start when it could not be opened.
  virtual bool IsMonitoring() = 0;
  virtual TQLDialogState GetDialogState() = 0;
  virtual String GetDialogText() = 0;
};
using IQLDialogMonitorPtr = std::shared_ptr<IQLDialogMonitor>;

class IQLDialogMonitorPrivate {
 public:
  virtual ~IQLDialogMonitorPrivate() = default;
  // False once the watched process has ended.
  virtual bool Poll() = 0;
};

class TQLDialogMonitor : public IQLDialogMonitor, public IQLDialogMonitorPrivate {
 public:
  explicit TQLDialogMonitor(pid_t processID);
  ~TQLDialogMonitor() override;
  TQLDialogMonitor(const TQLDialogMonitor&) = delete;
  TQLDialogMonitor& operator=(const TQLDialogMonitor&) = delete;

  bool IsMonitoring() override { return Poll(); }
  TQLDialogState GetDialogState() override;
  String GetDialogText() override;
  bool Poll() override;

 private:
  std::mutex FFieldLock;
  pid_t FProcessID;
  int FProcessHandle = -1;  // a pidfd: readable once the process has ended
  bool FTerminated = false;
  TQLDialogState FDialogState = dsNoDialog;
  String FDialogText;
};

IQLDialogMonitorPtr CreateDialogMonitor(pid_t processID);

}  // namespace ql
