// The base of every action that starts child processes: the process settings of the action (a
// time-out over the whole action, priority, processor affinity, running as another user, the
// error-dialog monitor), the making of each configured child-process object and the judgement of
// how a finished process ended.
#pragma once

#include <functional>
#include <mutex>

#include "core/actions/Base.h"
#include "core/process/Interfaces.h"

namespace ql {

QL_ENUM_INFO(TQLExecuteThreadPriority, tpNormal, tpAboveNormal, tpBelowNormal, tpIdle)

// Abstract: no action type of its own. Thread-safety: that of an action; the terminate event may
// be signalled from any thread.
class TQLMultiExecAction : public TQLAction, public IQLTimeoutAction {
  QL_CLASS(TQLMultiExecAction)

 public:
  TQLMultiExecAction();

  void Loaded() override;
  void GetHiddenProperties(TStringList& props) override;
  void GetPropertyHelp(TStringList& desc) override;
  void GetPropertyAlias(TStringList& alias) override;
  bool GetTimedOut() const override { return FTimedOut; }
  bool GetCanTimeout() const override { return true; }
  bool CanImpersonateUser() const override { return true; }
  void TerminateAction() override;
  bool DoExecute() override;

  bool GetEnableTimeout() const override { return FEnableTimeout; }
  void SetEnableTimeout(bool value) override { FEnableTimeout = value; }
  int GetTimeoutLength() const override { return static_cast<int>(FTimeoutLength); }
  void SetTimeoutLength(int value) override { FTimeoutLength = static_cast<uint32_t>(value); }
  uint32_t GetTimeoutMinutes() const { return FTimeoutLength; }
  void SetTimeoutMinutes(uint32_t value) { FTimeoutLength = value; }
  bool GetTerminateOnTimeout() const { return FTerminateOnTimeout; }
  void SetTerminateOnTimeout(bool value) { FTerminateOnTimeout = value; }
  TQLExecuteThreadPriority GetProcessPriority() const { return FProcessPriority; }
  void SetProcessPriority(TQLExecuteThreadPriority value) { FProcessPriority = value; }
  uint32_t GetProcessorAffinity() const { return FProcessorAffinity; }
  // While the project is read the value is kept as stored; afterwards it is masked by the
  // processors this machine has.
  void SetProcessorAffinity(uint32_t value);
  bool GetImpersonateUser() const { return FImpersonateUser; }
  void SetImpersonateUser(bool value) { FImpersonateUser = value; }
  String GetImpersonateToken() const { return FImpersonateToken; }
  void SetImpersonateToken(const String& value) { FImpersonateToken = value; }
  String GetImpersonateUserName() const { return FImpersonateUserName; }
  void SetImpersonateUserName(const String& value) { FImpersonateUserName = value; }
  bool GetImpersonateUseNetCredOnly() const { return FImpersonateUseNetCredOnly; }
  void SetImpersonateUseNetCredOnly(bool value) { FImpersonateUseNetCredOnly = value; }
  bool GetExpandImpersonationToken() const { return FExpandImpersonationToken; }
  void SetExpandImpersonationToken(bool value) { FExpandImpersonationToken = value; }
  bool GetUseErrorDialogMonitor() const { return FUseErrorDialogMonitor; }
  void SetUseErrorDialogMonitor(bool value) { FUseErrorDialogMonitor = value; }
  String GetImpersonateUserPassword() const { return FImpersonateToken; }

  // A new child-process object with the action's process settings; its time-out is what is left
  // of the action's limit.
  IProcessPtr NewActionProcess();
  // Whether a finished process ended cleanly; message says why not (or what a dialog said).
  bool CheckProcessCleanExit(const IProcessPtr& process, String& message);
  // Whether a process that ended cleanly returned on its own: one that a signal ended returned no
  // code, whatever its code reads as. When not, the text that says so is added to the message.
  static bool CheckProcessNotKilled(const IProcessPtr& process, String& message);
  // Signalled when the action is asked to terminate; the process waits watch it. It exists only
  // while the action runs (none otherwise): a loaded project holds no descriptor per action.
  TQLEventPtr GetTerminateEvent() const;

  // The tick source of the time-out bookkeeping (tests move it by hand).
  void SetClock(std::function<uint32_t()> clock) { FClock = std::move(clock); }

 protected:
  bool Execute() override;
  void SetTimedOut(bool value) { FTimedOut = value; }
  virtual IProcessPtr CreateProcess() { return TProcess::NewProcess(); }

  bool FEnableTimeout = false;
  uint32_t FTimeoutLength = 2;
  bool FTerminateOnTimeout = false;
  TQLExecuteThreadPriority FProcessPriority = tpNormal;
  uint32_t FProcessorAffinity = 0;
  bool FImpersonateUser = false;
  String FImpersonateToken;
  String FImpersonateUserName;
  bool FImpersonateUseNetCredOnly = false;
  bool FExpandImpersonationToken = false;
  bool FUseErrorDialogMonitor = false;

 private:
  bool FTimedOut = false;
  uint32_t FStartTick = 0;
  bool FLoading = true;
  mutable std::mutex FProcessEventLock;  // guards FTerminateEvent against TerminateAction
  TQLEventPtr FTerminateEvent;
  std::function<uint32_t()> FClock;
};

}  // namespace ql
