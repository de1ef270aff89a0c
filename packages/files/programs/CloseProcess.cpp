// The close-process action on pidfds: the id is pinned once, so a process that ends and whose id
// is reused meanwhile is never signalled by mistake.
#include "packages/files/programs/CloseProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/Format.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

namespace {

// Ends a process given by id. Execute expands and checks the id, opens a pidfd for it and sends
// SIGTERM; with a time-out set, it then waits in WaitForEnd and sends SIGKILL if the process is
// still there. Signals and waits use the one descriptor, which a TFd holds until Execute returns.
// Both system call wrappers return a negative value on failure and leave the reason in errno.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSignal(int pidfd, int sig) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

// Closes the descriptor on whichever path Execute leaves by. A negative value marks a failed open
// and is not closed.
class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() {
    if (FFd >= 0) close(FFd);
  }
  // A copy would close the same number twice, the second time perhaps hitting a descriptor opened
  // since.
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

String ErrnoText(int err) { return FromUtf8(std::strerror(err)); }

}  // namespace

QL_DEFINE_CLASS(TQLCloseProcessAction, TQLAction) {
  using T = TQLCloseProcessAction;
  b.SerializeAs(u"action.process.close");
  b.String(u"ProcessID", &T::GetProcessID, &T::SetProcessID);
  // Not stored, because Execute works it out from ProcessID on each run that expands the text.
  b.Int64(u"ProcessIDInt", &T::GetProcessIDInt, &T::SetProcessIDInt).Stored(false);
  b.Bool(u"Timeout", &T::GetTimeout, &T::SetTimeout).Default(false);
  b.Integer(u"TimeoutLimit", &T::GetTimeoutLimit, &T::SetTimeoutLimit).Default(3);
  b.Bool(u"SendWMClose", &T::GetSendWMClose, &T::SetSendWMClose).Default(false);
}

const TQLActionTypeInfo& TQLCloseProcessAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Close Process", u"Window", false};
  return info;
}

String TQLCloseProcessAction::GetFormattedDescription() const {
  return (FSendWMClose ? u"Close Process [ PID:" : u"Quit Process [ PID:") + UIntToStr(FProcessIDInt) + u" ]";
}

void TQLCloseProcessAction::GetHiddenProperties(TStringList& props) {
  TQLAction::GetHiddenProperties(props);
  props.Add(u"ProcessIDInt");
}

void TQLCloseProcessAction::GetPropertyAlias(TStringList& alias) {
  TQLAction::GetPropertyAlias(alias);
  for (const Char* line : {u"[Close Process]", u"ProcessID=Process ID", u"Timeout=Timeout",
                           u"TimeoutLimit=Timeout Limit", u"SendWMClose=Send Close"})
    alias.Add(line);
}

void TQLCloseProcessAction::GetPropertyHelp(TStringList& desc) {
  TQLAction::GetPropertyHelp(desc);
  for (const Char* line :
       {u"ProcessID=The Windows Process ID of the process to send the close process message to",
        u"Timeout=Set to true to close the process if it doesn't quit in a resonable time",
        u"TimeoutLimit=The time to wait before closing the process",
        u"SendWMClose=Set this to send a WM_Close message, otherwise a WM_Quit will be sent"})
    desc.Add(line);
}

// A pidfd polls as readable once its process has ended. The poll comes before the deadline check,
// so even a wait of 0 ms looks once, and a wait can overrun by about one slice. False also covers
// a stopped build, which the caller tells apart with GetTerminated.
bool TQLCloseProcessAction::WaitForEnd(int pidfd, int64_t ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    pollfd p{pidfd, POLLIN, 0};
    // Short slices, so that a stop of the build is noticed while waiting.
    if (poll(&p, 1, 100) > 0) return true;
    if (GetTerminated() || std::chrono::steady_clock::now() >= deadline) return false;
  }
}

bool TQLCloseProcessAction::Execute() {
  String text;
  if (!TryExpandExpression(u"ProcessID", FProcessID, text, true)) return false;
  int64_t parsed = 0;
  // The upper bound keeps the marker value itself out and makes the cast to 32 bits lossless. " 42
  // " gives 42, while "abc", "-1" and "99999999" all end up as kInvalidProcessID.
  const bool numeric = TryStrToInt64(Trim(text), parsed) && parsed >= 0 && parsed < kInvalidProcessID;
  FProcessIDInt = numeric ? static_cast<uint32_t>(parsed) : kInvalidProcessID;
  if (FProcessIDInt == kInvalidProcessID) {
    LogError(u"Invalid Process ID : " + UIntToStr(kInvalidProcessID));
    return false;
  }
  LogInfo(u"Closing Process with ID " + UIntToStr(FProcessIDInt));
  const pid_t pid = static_cast<pid_t>(FProcessIDInt);
  // 0 and 1 would signal a group or the init process; this process is not to be closed from within.
  if (pid <= 1 || pid == getpid()) {
    LogError(u"Process ID " + UIntToStr(FProcessIDInt) + u" cannot be closed.");
    return false;
  }
  const TFd pidfd(PidfdOpen(pid));
  if (pidfd.Get() < 0) {
    // ESRCH means that no process has this id; other failures are reported with the system's text.
    if (errno == ESRCH) {
      LogError(u"A window handle for the desired process ID could not be found.");
    } else {
      LogError(u"Unable to open process " + UIntToStr(FProcessIDInt) + u": " + ErrnoText(errno));
    }
    return false;
  }
  // The setting changes the wording only; the signal that follows is SIGTERM either way.
  LogInfo(FSendWMClose ? u"Sending main window a WM_CLOSE message" : u"Sending main window a WM_QUIT message");
  if (PidfdSignal(pidfd.Get(), SIGTERM) != 0) {
    // Saved at once, since building and logging the message may change errno.
    const int err = errno;
    if (err == ESRCH)
      LogError(u"A window handle for the desired process ID could not be found.");
    else
      LogError(u"Unable to send SIGTERM to process " + UIntToStr(FProcessIDInt) + u": " + ErrnoText(err));
    return false;
  }
  LogInfo(u"Sent SIGTERM to process " + UIntToStr(FProcessIDInt));
  // The limit is in seconds with 100 ms added, so the default of 3 waits 3100 ms. Widening before
  // the multiplication keeps large limits from overflowing 32 bits. Without a time-out the action
  // succeeds as soon as SIGTERM is sent.
  if (FTimeout && !WaitForEnd(pidfd.Get(), static_cast<int64_t>(FTimeoutLimit) * 1000 + 100)) {
    // A stopped build also ends the wait early; the process is then left without a SIGKILL and the
    // action fails.
    if (GetTerminated()) return false;
    LogInfo(u"Timed out waiting for process to close. Terminating process.");
    // ESRCH is accepted here: the process ended between the wait and the kill, which is the result
    // wanted.
    if (PidfdSignal(pidfd.Get(), SIGKILL) != 0 && errno != ESRCH) {
      LogError(u"Unable to send SIGKILL to process " + UIntToStr(FProcessIDInt) + u": " + ErrnoText(errno));
      return false;
    }
    // A kill is not refused: the process ends with the signal's code, never a clean 0.
    LogInfo(u"Sent SIGKILL to process " + UIntToStr(FProcessIDInt));
    // Gives the killed process up to 5 seconds to go; the result is not used, so a slower end
    // still counts as success.
    WaitForEnd(pidfd.Get(), 5000);
  }
  LogSuccess(u"Success");
  return true;
}

}  // namespace ql::filepack
