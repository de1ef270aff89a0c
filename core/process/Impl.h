// The child-process object: starts one program at a time without a shell, in a process group of
// its own, optionally with its standard streams redirected through pipes whose output reaches a
// callback in batches, and waits for it with a time limit and a stop event.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/process/Environment.h"
#include "core/process/Interfaces.h"
#include "core/process/Pipe.h"
#include "core/process/Spawn.h"

namespace ql {

class TQLProcess : public IProcess {
 public:
  // Output is delivered when a stream's cache holds more than kBatchLines lines or kBatchMs have
  // passed since the stream's last delivery.
  static constexpr int kBatchLines = 7;
  static constexpr uint32_t kBatchMs = 60;
  static constexpr int kDefaultKillGraceMs = 2000;

  TQLProcess();
  ~TQLProcess() override;
  TQLProcess(const TQLProcess&) = delete;
  TQLProcess& operator=(const TQLProcess&) = delete;

  String GetExecutable() const override { return FExecutable; }
  uint32_t GetLastReturn() const override { return FLastReturn; }
  int GetTermSignal() const override { return FTermSignal; }
  String GetLastErrorMessage() const override;
  void SetExecutable(const String& value) override;
  String GetStartDir() const override { return FStartDir; }
  void SetStartDir(const String& value) override { FStartDir = value; }
  String GetParams() const override { return FParams; }
  void SetParams(const String& value) override { FParams = value; }
  void SetLogParams(const String& value) override { FLogParams = value; }
  bool GetRedirectStdOut() const override { return FRedirectStdOut; }
  void SetRedirectStdOut(bool value) override { FRedirectStdOut = value; }
  bool GetRedirectStdIn() const override { return FRedirectStdIn; }
  void SetRedirectStdIn(bool value) override { FRedirectStdIn = value; }
  bool GetRedirectStdErr() const override { return FRedirectStdErr; }
  void SetRedirectStdErr(bool value) override { FRedirectStdErr = value; }
  bool GetHideWindow() const override { return FHideWindow; }
  void SetHideWindow(bool value) override { FHideWindow = value; }
  uint32_t GetTimeout() const override { return FTimeout; }
  void SetTimeout(uint32_t value) override { FTimeout = value; }
  uint32_t GetTerminateReturnCode() const override { return FTerminateReturnCode; }
  void SetTerminateReturnCode(uint32_t value) override { FTerminateReturnCode = value; }
  bool GetTimedOut() const override { return FTimedOut; }
  bool GetWaitForCompletion() const override { return FWaitForCompletion; }
  void SetWaitForCompletion(bool value) override { FWaitForCompletion = value; }
  bool GetTerminateOnTimeout() const override { return FTerminateOnTimeout; }
  void SetTerminateOnTimeout(bool value) override { FTerminateOnTimeout = value; }
  IStdIOCallbackPtr GetCallBack() const override { return FCallBack; }
  void SetCallBack(const IStdIOCallbackPtr& value) override { FCallBack = value; }
  void SetTerminateEvent(const TQLEventPtr& value) override { FTerminateEvent = value; }
  TQLEventPtr GetTerminateEvent() const override { return FTerminateEvent; }
  uint32_t Execute() override;
  uint32_t Execute(TStringList& output) override;
  bool WriteString(const String& value) override;
  bool WriteLn(const String& value) override { return WriteString(value + u"\r\n"); }
  void Terminate() override;
  String GetInputFile() const override { return FInputFile; }
  void SetInputFile(const String& value) override { FInputFile = value; }
  uint32_t GetProcessID() const override { return FProcessID; }
  const TEncoding* GetEncoding() const override { return FEncoding; }
  void SetEncoding(const TEncoding* value) override;
  TQLExecuteThreadPriority GetThreadPriority() const override { return FThreadPriority; }
  void SetThreadPriority(TQLExecuteThreadPriority value) override { FThreadPriority = value; }
  uint32_t GetProcessorAffinity() const override { return FProcessorAffinity; }
  void SetProcessorAffinity(uint32_t value) override { FProcessorAffinity = value; }
  TStringList& GetEnvironmentVariables() override { return FEnvironmentVariables; }
  bool GetImpersonateUser() const override { return FImpersonateUser; }
  String GetImpersonateUserName() const override { return FImpersonateUserName; }
  String GetImpersonateUserPassword() const override { return FImpersonateUserPassword; }
  bool GetImpersonateUserNetCredsOnly() const override { return FImpersonateUserNetCredsOnly; }
  void SetImpersonateUser(bool value) override { FImpersonateUser = value; }
  void SetImpersonateUserName(const String& value) override;
  void SetImpersonateUserPassword(const String& value) override { FImpersonateUserPassword = value; }
  void SetImpersonateUserNetCredsOnly(bool value) override { FImpersonateUserNetCredsOnly = value; }
  bool GetUseDialogMonitor() const override { return FUseDialogMonitor; }
  void SetUseDialogMonitor(bool value) override { FUseDialogMonitor = value; }
  IQLDialogMonitorPtr GetErrorDialogMonitor() const override { return FErrorDialogMonitor; }
  bool GetTerminated() const override { return FTerminated; }
  String GetStartWarning() const override { return FStartWarning; }

  // The tick source of the batching (tests freeze it); GetTickCount by default.
  void SetClock(std::function<uint32_t()> clock) { FClock = std::move(clock); }
  // How long a killed group has between SIGTERM and SIGKILL.
  void SetKillGraceMs(int value) { FKillGraceMs = value; }
  // The command line for messages: the program (quoted when it holds a blank) and the parameters
  // in their log form when one was given.
  String CommandLine() const;

 private:
  uint32_t PlainExecute();
  uint32_t RedirectedExecute();
  void StartChild(int stdIn, int stdOut, int stdErr);
  uint32_t WaitForChild();
  void KillTree();
  void RedirectedProcessTerminated();
  void HandleLine(bool stdErr, const String& line);
  void DeliverBatch(bool stdErr);

  String FExecutable;
  TStringList FEnvironmentVariables;
  IEnvironmentBlockPtr FEnvironmentBlock;
  uint32_t FLastReturn = 0;
  int FTermSignal = 0;
  String FStartDir;
  String FParams;
  String FLogParams;
  bool FHideWindow = true;
  bool FRedirectStdErr = true;
  bool FRedirectStdIn = false;
  bool FRedirectStdOut = true;
  std::unique_ptr<TQLPipe> FStdOutPipe, FStdErrPipe, FStdInPipe;
  std::unique_ptr<TQLPipeReader> FStdOutPipeReaderThread, FStdErrPipeReaderThread;
  std::unique_ptr<TQLPipeWriter> FPipeWriterThread;
  int FInputHandle = -1;
  TStringList* FOutput = nullptr;
  std::atomic<bool> FRunning = false;
  IStdIOCallbackPtr FCallBack;
  std::unique_ptr<TChildProcess> FChild;
  uint32_t FProcessID = 0;
  uint32_t FTimeout = 0;
  bool FWaitForCompletion = true;
  bool FTerminateOnTimeout = true;
  uint32_t FTerminateReturnCode = kProcessInitialTerminateCode;
  bool FTimedOut = false;
  bool FTerminated = false;
  bool FCallBackIsSelf = false;
  TQLEventPtr FTerminateEvent;
  TQLEvent FTerminateRequest;                     // Terminate from another thread while Execute waits
  std::atomic<std::thread::id> FExecutingThread;  // the thread inside Execute
  bool FServingOutput = false;                    // that thread serves the output pipes in its wait
  std::vector<String> FStdOutCache, FStdErrCache;
  uint32_t FLastStdOut = 0;
  uint32_t FLastStdErr = 0;
  String FInputFile;
  uint32_t FProcessorAffinity = 0;
  TQLExecuteThreadPriority FThreadPriority = tpNormal;
  bool FImpersonateUser = false;
  String FImpersonateUserName;
  String FImpersonateUserPassword;
  bool FImpersonateUserNetCredsOnly = false;
  bool FUseDialogMonitor = false;
  IQLDialogMonitorPtr FErrorDialogMonitor;
  std::mutex FOutputLock;
  std::mutex FWriterLock;  // guards the writer thread against WriteString from other threads
  const TEncoding* FEncoding;
  std::function<uint32_t()> FClock;
  int FKillGraceMs = kDefaultKillGraceMs;
  String FStartWarning;
};

// IProcess to TQLProcess, a new object per resolve. Once per process.
void RegisterProcessTypes();

}  // namespace ql
