// The child-process object over the platform's child start.
#include "core/process/Impl.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/Exception.h"
#include "base/Format.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/ioc/Register.h"
#include "core/process/CommandLine.Builder.h"
#include "core/process/Logon.h"
#include "core/foundation/Strings.h"
#include "core/foundation/SystemUtils.h"
#include "core/foundation/Utils.h"
#include "core/foundation/WindowsUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// Nice values relative to this process.
int NiceDelta(TQLExecuteThreadPriority priority) {
  switch (priority) {
    case tpAboveNormal: return -5;
    case tpBelowNormal: return 5;
    // StartChild only tests this value for being non-zero: an idle child gets nice 19 itself, not
    // 19 added to this process's own value.
    case tpIdle: return 19;
    case tpNormal: break;
  }
  return 0;
}

// A child sees the real file system, whatever file system the process's own reads go through.
bool IsFolder(const String& path) {
  TFileStatus status;
  return RealFileSystem().Stat(ToUtf8(path), status) && status.IsDirectory();
}

bool IsFile(const String& path) {
  TFileStatus status;
  return RealFileSystem().Stat(ToUtf8(path), status) && status.IsRegular();
}

String CurrentFolder() { return FromUtf8(CurrentDirectory()); }

}  // namespace

TQLProcess::TQLProcess() : FEncoding(TEncoding::UTF8()), FClock([] { return GetTickCount(); }) {}

TQLProcess::~TQLProcess() {
  // A child that was started without waiting is left running. No Execute is active by now, so
  // Terminate kills directly instead of setting an event.
  if (FRunning && FWaitForCompletion) Terminate();
}

String TQLProcess::GetLastErrorMessage() const { return SysErrorMessage(static_cast<int>(FLastReturn)); }

void TQLProcess::SetExecutable(const String& value) { FExecutable = StripQuotes(value); }

void TQLProcess::SetEncoding(const TEncoding* value) {
  if (value) FEncoding = value;
}

void TQLProcess::SetImpersonateUserName(const String& value) {
  const size_t slash = value.find(u'\\');
  // For BUILD\anna the backslash is at index 5, so the stored name is anna@BUILD. Only the first
  // backslash splits, and a name without one is kept as it is.
  FImpersonateUserName = slash == String::npos ? value : value.substr(slash + 1) + u"@" + value.substr(0, slash);
}

String TQLProcess::CommandLine() const {
  String line = DoubleQuoteString(FExecutable, true);
  // FParams stays out even when no log form was set, because this text goes into exception
  // messages and the real parameters may hold passwords.
  if (!FLogParams.empty()) line += u" " + FLogParams;
  return line;
}

String KilledBySignalText(const String& program, int signal) {
  const char* name = ::sigdescr_np(signal);  // thread-safe, unlike strsignal
  return Format(u"%s was killed by signal %d (%s)", program, signal, FromUtf8(name ? name : "unknown"));
}

uint32_t TQLProcess::Execute() {
  FLastReturn = 0;
  FTermSignal = 0;
  FTimedOut = false;
  FTerminated = false;
  FStartWarning.clear();
  // A request left from an earlier run would kill the new child at once. The reset has to precede
  // the guard below: once the thread id is visible, Terminate sets this event, and a later reset
  // would lose that request.
  FTerminateRequest.ResetEvent();
  if (Trim(FExecutable).empty()) throw Exception(u"IProcess - Executable property not set");
  // From here on a Terminate from another thread only asks this one to kill: the child and its
  // reaping belong to the thread that runs it.
  struct TRunningThread {
    std::atomic<std::thread::id>& Id;
    explicit TRunningThread(std::atomic<std::thread::id>& id) : Id(id) { Id = std::this_thread::get_id(); }
    ~TRunningThread() { Id = std::thread::id(); }
  } running(FExecutingThread);
  // Pipes are set up only when this thread stays until the child ends and something takes the
  // lines; a child that is not waited for runs plain even with a callback.
  if (FWaitForCompletion && (FCallBack || FCallBackIsSelf)) return RedirectedExecute();
  return PlainExecute();
}

uint32_t TQLProcess::Execute(TStringList& output) {
  FOutput = &output;
  // HandleLine prefers a callback to FOutput, so the callback has to go. FCallBackIsSelf then
  // stands in for it, or Execute would take the path without pipes and the list would stay empty.
  FCallBack.reset();
  FCallBackIsSelf = true;
  try {
    const uint32_t result = Execute();
    FOutput = nullptr;
    FCallBackIsSelf = false;
    return result;
  } catch (...) {
    FOutput = nullptr;
    FCallBackIsSelf = false;
    throw;
  }
}

void TQLProcess::StartChild(int stdIn, int stdOut, int stdErr) {
  // Left empty, the child stays in this process's folder, which is what the start folder then
  // reads: no check and no change of folder for it.
  const bool ownFolder = FStartDir.empty();
  if (ownFolder) FStartDir = CurrentFolder();
  // With network credentials only, the child runs as this process's user: a process here has no
  // network credentials of its own to be given.
  const bool changeUser = FImpersonateUser && !FImpersonateUserNetCredsOnly;
  const auto asUserFails = [this](int code, const String& why) {
    FLastReturn = static_cast<uint32_t>(code);
    return Exception(
        Format(u"Failed to execute program %s as user %s. Error : %s", CommandLine(), FImpersonateUserName, why));
  };
  TUserIdentity user;
  if (changeUser) {
    if (const String missing = MissingUserChangePrivilege(); !missing.empty()) throw asUserFails(EPERM, missing);
    std::string password = ToUtf8(FImpersonateUserPassword);
    const String refused = CheckUserLogon(ToUtf8(FImpersonateUserName), password, user);
    // Wiped before the result is tested, so that the throw below leaves no password in this buffer
    // either.
    explicit_bzero(password.data(), password.size());
    if (!refused.empty()) throw asUserFails(EACCES, refused);
  }
  // Zero means that no affinity was asked for. With a system mask of 0x0F, 0x05 leaves no bits
  // after the masking and passes, while 0x30 keeps both of its bits and is refused.
  if (FProcessorAffinity != 0 && (FProcessorAffinity & ~TSystemUtils::GetSystemProcessorAffinity()) != 0)
    throw Exception(u"Process affinity mask " + IntToStr(static_cast<int64_t>(FProcessorAffinity)) +
                    u" is not valid on this system.");
  TSpawnRequest request;
  request.Program = ToUtf8(FExecutable);
  for (const String& arg : SplitCommandLine(FParams)) request.Arguments.push_back(ToUtf8(arg));
  if (!ownFolder) request.WorkingDir = ToUtf8(FStartDir);
  if (changeUser) {
    // The user's own home, names and shell, as a logon gives them; the action's lines on top.
    TStringList lines;
    lines.Add(u"HOME=" + FromUtf8(user.Home));
    lines.Add(u"USER=" + FromUtf8(user.Name));
    lines.Add(u"LOGNAME=" + FromUtf8(user.Name));
    lines.Add(u"SHELL=" + FromUtf8(user.Shell));
    for (int i = 0; i < FEnvironmentVariables.Count(); ++i) lines.Add(FEnvironmentVariables[i]);
    auto block = std::make_shared<TEnvBlock>(&lines);
    // request.Environment is a bare pointer into the block, and the local pointer ends with this
    // brace, before Start runs; the field keeps the entries alive.
    FEnvironmentBlock = block;
    request.Environment = &block->Entries();
    request.User = &user;
  } else if (FEnvironmentVariables.Count() > 0) {
    auto block = std::make_shared<TEnvBlock>(&FEnvironmentVariables);
    FEnvironmentBlock = block;
    request.Environment = &block->Entries();
  }
  request.StdIn = stdIn;
  request.StdOut = stdOut;
  request.StdErr = stdErr;
  request.Affinity = FProcessorAffinity;
  // A child that this thread waits for to the end goes with it; one that may be left running
  // (not waited for, or left to finish after its time-out) does not.
  request.EndWithParent = FWaitForCompletion && (FTimeout == 0 || FTerminateOnTimeout);

  auto child = std::make_unique<TChildProcess>();
  const int rc = child->Start(request);
  if (rc != 0) {
    FLastReturn = static_cast<uint32_t>(rc);
    // ENOENT can mean that the program or the working folder is missing. Looking at the folder
    // afterwards tells which one to name.
    const String what = rc == ENOENT && !FStartDir.empty() && !IsFolder(FStartDir)
                            ? u"the working folder " + FStartDir + u" does not exist"
                            : SysErrorMessage(rc);
    if (changeUser && rc == EACCES)
      throw asUserFails(
          rc, FExecutable + u": " + what + u" (to the user, the program or the working folder " + FStartDir + u")");
    if (changeUser) throw asUserFails(rc, FExecutable + u": " + what);
    throw Exception(Format(u"Failed to execute program. Error : %s", FExecutable + u": " + what));
  }
  FChild = std::move(child);
  FProcessID = static_cast<uint32_t>(FChild->Pid());
  const int delta = NiceDelta(FThreadPriority);
  if (delta != 0) {
    errno = 0;
    const int ours = getpriority(PRIO_PROCESS, 0);
    // With this process at nice 5, tpBelowNormal asks for 10 and tpAboveNormal for 0, while tpIdle
    // is 19 wherever this process stands. A refusal becomes a warning, because the child already
    // runs.
    const int wanted = FThreadPriority == tpIdle ? 19 : ours + delta;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(FChild->Pid()), wanted) != 0)
      FStartWarning = u"The priority of " + FExecutable + u" could not be set (" + SysErrorMessage(errno) +
                      u"); it runs at normal priority.";
  }
  FErrorDialogMonitor = FUseDialogMonitor ? CreateDialogMonitor(FChild->Pid()) : nullptr;
  FRunning = true;
}

uint32_t TQLProcess::WaitForChild() {
  if (!FWaitForCompletion) {
    FChild->Detach();
    return kProcessStillActive;
  }
  const int eventHandle = FTerminateEvent ? FTerminateEvent->Handle() : -1;
  // Readers without a thread are served here while the child runs; a kill or a time-out hands
  // them to threads of their own, since the grace period of the kill serves no pipe.
  TQLPipeReader* const readers[] = {FStdOutPipeReaderThread.get(), FStdErrPipeReaderThread.get()};
  // Line handlers can run on this thread during the wait. The flag turns a Terminate from such a
  // handler into a request that ends the wait, rather than a kill in the middle of it.
  FServingOutput = true;
  // Widening to 64 bits keeps a limit above 2147483647 ms positive, so only an FTimeout of 0 gives
  // the -1 for no limit.
  const TChildProcess::TWaitResult r = FChild->Wait(eventHandle, FTerminateRequest.Handle(),
                                                    FTimeout == 0 ? -1 : static_cast<int64_t>(FTimeout), readers, 2);
  FServingOutput = false;
  if (r != TChildProcess::wrExited)
    for (TQLPipeReader* reader : readers)
      if (reader) reader->StartThread();
  switch (r) {
    // The signal is taken on this path only; after KillTree it stays 0, so this object's own kill
    // is not reported as one from outside. An outside SIGKILL gives signal 9 and exit code 137.
    case TChildProcess::wrExited: FTermSignal = FChild->TermSignal(); return static_cast<uint32_t>(FChild->ExitCode());
    // The stop event and a Terminate request both end the wait this way. KillTree has to run
    // before the return, since it sets the code that is returned, 1001.
    case TChildProcess::wrEvent: KillTree(); return FTerminateReturnCode;
    case TChildProcess::wrTimeout:
      FTimedOut = true;
      if (!FTerminateOnTimeout) return kProcessStillActive;
      KillTree();
      return FTerminateReturnCode;
  }
  return FTerminateReturnCode;
}

void TQLProcess::KillTree() {
  // The group is addressed, not just the child, so that processes it started and left in the group
  // go too.
  FChild->KillGroup(FKillGraceMs);
  FTerminateReturnCode = kProcessKilledReturnCode;
  FTerminated = true;
}

void TQLProcess::Terminate() {
  // Read once, as Execute may end on its own thread between the tests. An empty id means that no
  // Execute is active; otherwise another thread only wakes the wait and does not touch FChild.
  const std::thread::id running = FExecutingThread.load();
  // A line handler called while this thread waits asks as another thread would.
  if (running != std::thread::id() && (running != std::this_thread::get_id() || FServingOutput)) {
    FTerminateRequest.SetEvent();
    return;
  }
  if (!FRunning || !FWaitForCompletion || !FChild) return;
  KillTree();
}

uint32_t TQLProcess::PlainExecute() {
  StartChild(-1, -1, -1);
  const uint32_t result = WaitForChild();
  FLastReturn = result;
  // Also cleared after a time-out that leaves the child running, so that the destructor does not
  // kill that child later.
  if (FWaitForCompletion) FRunning = false;
  return result;
}

uint32_t TQLProcess::RedirectedExecute() {
  QL_ASSERT(FWaitForCompletion);
  const String inputFile = Trim(FInputFile);
  // Checked before a pipe or descriptor exists, so the throw has nothing to undo. A folder has to
  // be refused here, because opening one read-only succeeds.
  if (!inputFile.empty() && !IsFile(inputFile)) throw Exception(u"IProcess - InputFile not found!");
  int childIn = -1;
  int childOut = -1;
  int childErr = -1;
  try {
    if (!inputFile.empty()) {
      FInputHandle = open(ToUtf8(inputFile).c_str(), O_RDONLY | O_CLOEXEC);
      if (FInputHandle < 0) RaiseLastOSError();
      childIn = FInputHandle;
    } else {
      // The child gets a pipe even when its input is not redirected. The write end is then closed
      // before the start, so a program that reads its input meets the end at once instead of
      // waiting.
      FStdInPipe = std::make_unique<TQLPipe>();
      childIn = FStdInPipe->ReadHandle();
      if (FRedirectStdIn) {
        std::lock_guard<std::mutex> guard(FWriterLock);
        FPipeWriterThread = std::make_unique<TQLPipeWriter>(FStdInPipe.get());
      }
    }
    if (FRedirectStdOut) {
      FStdOutPipe = std::make_unique<TQLPipe>();
      childOut = FStdOutPipe->WriteHandle();
      FStdOutPipeReaderThread = std::make_unique<TQLPipeReader>(
          FStdOutPipe.get(), [this](const String& line) { HandleLine(false, line); }, FEncoding, !FastPathsOn());
    }
    if (FRedirectStdErr) {
      FStdErrPipe = std::make_unique<TQLPipe>();
      childErr = FStdErrPipe->WriteHandle();
      FStdErrPipeReaderThread = std::make_unique<TQLPipeReader>(
          FStdErrPipe.get(), [this](const String& line) { HandleLine(true, line); }, FEncoding, !FastPathsOn());
    }
    if (!FRedirectStdIn && FStdInPipe) FStdInPipe->CloseWrite();
    StartChild(childIn, childOut, childErr);
  } catch (...) {
    try {
      RedirectedProcessTerminated();
    } catch (...) {
    }
    throw;
  }
  // This process keeps only its own ends, so that end of input reaches the readers.
  if (FStdOutPipe) FStdOutPipe->CloseWrite();
  if (FStdErrPipe) FStdErrPipe->CloseWrite();
  // If a read end stayed open here, writing to a child that has died could fill the pipe and
  // block; with it closed the write fails.
  if (FStdInPipe) FStdInPipe->CloseRead();
  uint32_t result;
  try {
    result = WaitForChild();
  } catch (...) {
    RedirectedProcessTerminated();
    throw;
  }
  RedirectedProcessTerminated();
  FLastReturn = result;
  return result;
}

void TQLProcess::RedirectedProcessTerminated() {
  FRunning = false;
  if (FStdOutPipeReaderThread) {
    // Called without FOutputLock, because lines that the reader still passes on go through
    // HandleLine, which takes that lock. DeliverBatch then hands over the lines that never reached
    // a batch limit.
    FStdOutPipeReaderThread->ShutDown();
    std::lock_guard<std::mutex> guard(FOutputLock);
    DeliverBatch(false);
  }
  FStdOutPipeReaderThread.reset();
  if (FStdErrPipeReaderThread) {
    FStdErrPipeReaderThread->ShutDown();
    std::lock_guard<std::mutex> guard(FOutputLock);
    DeliverBatch(true);
  }
  FStdErrPipeReaderThread.reset();
  {
    // Waits for a WriteString in progress on another thread; later calls find the pointer null and
    // return false.
    std::lock_guard<std::mutex> guard(FWriterLock);
    FPipeWriterThread.reset();
  }
  FStdOutPipe.reset();
  FStdErrPipe.reset();
  FStdInPipe.reset();
  if (FInputHandle >= 0) close(FInputHandle);
  FInputHandle = -1;
}

bool TQLProcess::WriteString(const String& value) {
  std::lock_guard<std::mutex> guard(FWriterLock);
  if (!FPipeWriterThread || !FRunning) return false;
  FPipeWriterThread->Write(value);
  return true;
}

void TQLProcess::HandleLine(bool stdErr, const String& line) {
  // One lock serves both streams, so their callbacks never overlap, and it is held while a
  // callback runs.
  std::lock_guard<std::mutex> guard(FOutputLock);
  if (FCallBack) {
    std::vector<String>& cache = stdErr ? FStdErrCache : FStdOutCache;
    uint32_t& last = stdErr ? FLastStdErr : FLastStdOut;
    cache.push_back(line);
    const uint32_t now = FClock();
    // With 7 lines cached and under 60 ms gone the batch waits; the eighth line sends it. The test
    // is made only when a line arrives, so lines before a pause stay cached until the stream's
    // next line or the end of the run.
    if (static_cast<int>(cache.size()) > kBatchLines || TWindowsUtils::GetElapsedTime(last, now) >= kBatchMs) {
      DeliverBatch(stdErr);
      last = now;
    }
  } else if (FOutput) {
    FOutput->Add(line);
  }
}

// The caller holds FOutputLock, which guards both caches.
void TQLProcess::DeliverBatch(bool stdErr) {
  std::vector<String>& cache = stdErr ? FStdErrCache : FStdOutCache;
  if (cache.empty()) return;
  String data;
  size_t size = cache.size() * 2;
  for (const String& line : cache) size += line.size();
  data.reserve(size);
  for (size_t i = 0; i < cache.size(); ++i) {
    if (i) data += u"\r\n";
    data += cache[i];
  }
  // Emptied before the callback, so that a callback that throws does not get the same lines again
  // during the clean-up.
  cache.clear();
  if (!FCallBack) return;
  if (stdErr)
    FCallBack->OnStdErrData(*this, data);
  else
    FCallBack->OnStdOutData(*this, data);
}

// The container learns of IProcess in RegisterProcessTypes, which therefore has to run first.
IProcessPtr TProcess::NewProcess() { return TCoreIoC::Resolve<IProcess>(); }

void RegisterProcessTypes() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterCommandLineClasses(); });
  static TIoCOnceFlag iocOnce;
  iocOnce.Run([] { TCoreIoCRegister::RegisterType<IProcess, TQLProcess>(false); });
}

}  // namespace ql
