// The child-process object through which every external program of a build is started, the
// receiver of its output, and the accessor that makes a new one.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Text.h"
#include "core/process/ErrorDialogMonitor.h"
#include "core/process/Event.h"
#include "platform/rtl/Classes.h"

namespace ql {

class TEncoding;
class IProcess;

enum TQLExecuteThreadPriority { tpNormal, tpAboveNormal, tpBelowNormal, tpIdle };

// Exit codes with a fixed meaning.
constexpr uint32_t kProcessStillActive = 259;        // not waited for, or still running after the limit
constexpr uint32_t kProcessKilledReturnCode = 1001;  // reported for a child that the system killed
constexpr uint32_t kProcessInitialTerminateCode = 999;

// Receives the output of a redirected run in batches: one or more lines joined by CR LF, without a
// trailing line break. Called one batch at a time: on the thread that called Execute, which reads
// the output pipes while it waits, or (with QL_PLAIN_PATHS=1, and during a kill's grace period) on
// a reader thread per stream, never from both at once, the last batches on the Execute thread.
class IStdIOCallback {
 public:
  virtual ~IStdIOCallback() = default;
  virtual bool RequiresSync() = 0;
  virtual void OnStdOutData(IProcess& process, const String& data) = 0;
  virtual void OnStdErrData(IProcess& process, const String& data) = 0;
};
using IStdIOCallbackPtr = std::shared_ptr<IStdIOCallback>;

// "<program> was killed by signal <n> (<name>)": what a failure says of a child that a signal
// ended, since its exit code alone reads as the tool's own.
String KilledBySignalText(const String& program, int signal);

// One object runs one program at a time. Settings keep their values from run to run.
// Thread-safety: one thread configures and runs it; Terminate and WriteString may be called from
// other threads while Execute waits.
class IProcess {
 public:
  virtual ~IProcess() = default;

  virtual String GetExecutable() const = 0;
  // The exit code of the last run, or the errno of a failed start.
  virtual uint32_t GetLastReturn() const = 0;
  // The signal that ended the last run's child from outside (not Terminate, not a time-out); 0
  // when it exited by itself. Its exit code is then 128 + the signal.
  virtual int GetTermSignal() const = 0;
  virtual String GetLastErrorMessage() const = 0;
  // Stored with one pair of enclosing quotes removed.
  virtual void SetExecutable(const String& value) = 0;
  virtual String GetStartDir() const = 0;
  virtual void SetStartDir(const String& value) = 0;
  // The argument text, split into argv by SplitCommandLine (core/process/Spawn.h).
  virtual String GetParams() const = 0;
  virtual void SetParams(const String& value) = 0;
  // The parameters as messages may show them (passwords masked); empty: none are shown.
  virtual void SetLogParams(const String& value) = 0;
  virtual bool GetRedirectStdOut() const = 0;
  virtual void SetRedirectStdOut(bool value) = 0;
  virtual bool GetRedirectStdIn() const = 0;
  virtual void SetRedirectStdIn(bool value) = 0;
  virtual bool GetRedirectStdErr() const = 0;
  virtual void SetRedirectStdErr(bool value) = 0;
  // Kept for the projects' settings; programs here have no window.
  virtual bool GetHideWindow() const = 0;
  virtual void SetHideWindow(bool value) = 0;
  // Milliseconds; 0 means no limit.
  virtual uint32_t GetTimeout() const = 0;
  virtual void SetTimeout(uint32_t value) = 0;
  virtual uint32_t GetTerminateReturnCode() const = 0;
  virtual void SetTerminateReturnCode(uint32_t value) = 0;
  virtual bool GetTimedOut() const = 0;
  virtual bool GetWaitForCompletion() const = 0;
  virtual void SetWaitForCompletion(bool value) = 0;
  virtual bool GetTerminateOnTimeout() const = 0;
  virtual void SetTerminateOnTimeout(bool value) = 0;
  virtual IStdIOCallbackPtr GetCallBack() const = 0;
  virtual void SetCallBack(const IStdIOCallbackPtr& value) = 0;
  virtual void SetTerminateEvent(const TQLEventPtr& value) = 0;
  virtual TQLEventPtr GetTerminateEvent() const = 0;
  virtual uint32_t Execute() = 0;
  // Every output line appended to output; a callback set before is cleared.
  virtual uint32_t Execute(TStringList& output) = 0;
  // False when there is no writer thread or no running child.
  virtual bool WriteString(const String& value) = 0;
  virtual bool WriteLn(const String& value) = 0;
  // Kills the child's process group when a child runs and the object waits for it.
  virtual void Terminate() = 0;
  virtual String GetInputFile() const = 0;
  virtual void SetInputFile(const String& value) = 0;
  virtual uint32_t GetProcessID() const = 0;
  // How output bytes are decoded (UTF-8 unless set); nullptr is ignored.
  virtual const TEncoding* GetEncoding() const = 0;
  virtual void SetEncoding(const TEncoding* value) = 0;
  virtual TQLExecuteThreadPriority GetThreadPriority() const = 0;
  virtual void SetThreadPriority(TQLExecuteThreadPriority value) = 0;
  virtual uint32_t GetProcessorAffinity() const = 0;
  virtual void SetProcessorAffinity(uint32_t value) = 0;
  // NAME=VALUE lines applied on top of this process's environment.
  virtual TStringList& GetEnvironmentVariables() = 0;
  virtual bool GetImpersonateUser() const = 0;
  virtual String GetImpersonateUserName() const = 0;
  virtual String GetImpersonateUserPassword() const = 0;
  virtual bool GetImpersonateUserNetCredsOnly() const = 0;
  // Running as another user is refused at the start: it is not supported on this platform.
  virtual void SetImpersonateUser(bool value) = 0;
  // "DOMAIN\user" is stored as "user@DOMAIN".
  virtual void SetImpersonateUserName(const String& value) = 0;
  virtual void SetImpersonateUserPassword(const String& value) = 0;
  virtual void SetImpersonateUserNetCredsOnly(bool value) = 0;
  virtual bool GetUseDialogMonitor() const = 0;
  virtual void SetUseDialogMonitor(bool value) = 0;
  virtual IQLDialogMonitorPtr GetErrorDialogMonitor() const = 0;

  // True when the last run ended because this object killed the child (terminate event,
  // Terminate or a time-out), whatever exit code the program would have had.
  virtual bool GetTerminated() const = 0;
  // What the last start could not honour but ran anyway (a priority that needs privileges);
  // empty when all was applied.
  virtual String GetStartWarning() const = 0;
};
using IProcessPtr = std::shared_ptr<IProcess>;

class TProcess {
 public:
  // A new child-process object from the IoC container.
  static IProcessPtr NewProcess();
};

}  // namespace ql
