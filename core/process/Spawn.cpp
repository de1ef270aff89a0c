// Starting children with clone and exec, pidfd waits and process-group kills.
#include "core/process/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "base/Sanitizers.h"
#include "core/foundation/Utils.h"
#include "core/process/Logon.h"
#include "core/process/Pipe.h"
#include "core/process/Watchdog.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SpawnGate.h"

namespace ql {

namespace {

bool IsBlank(Char c) { return c == u' ' || c == u'\t'; }

// Children started without a wait, reaped at later starts so that they do not stay zombies.
std::mutex& DetachedLock() {
  static std::mutex lock;
  return lock;
}
std::vector<pid_t>& DetachedChildren() {
  static std::vector<pid_t> pids;
  return pids;
}

void ReapDetachedChildren() {
  std::lock_guard<std::mutex> guard(DetachedLock());
  std::vector<pid_t>& pids = DetachedChildren();
  std::erase_if(pids, [](pid_t pid) {
    if (waitpid(pid, nullptr, WNOHANG) == 0) return false;
    if (!ProcessGroupHasMembers(pid)) UnwatchEmptiedProcessGroup(pid);
    return true;
  });
}

int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Restores the calling thread's affinity when the start is over; the child inherits the mask
// that the thread had at the moment of the spawn.
class TAffinityScope {
 public:
  explicit TAffinityScope(uint64_t mask) {
    if (mask == 0 || sched_getaffinity(0, sizeof FSaved, &FSaved) != 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
      if (mask & (uint64_t{1} << cpu)) CPU_SET(cpu, &set);
    FActive = sched_setaffinity(0, sizeof set, &set) == 0;
  }
  ~TAffinityScope() {
    if (FActive) sched_setaffinity(0, sizeof FSaved, &FSaved);
  }
  TAffinityScope(const TAffinityScope&) = delete;
  TAffinityScope& operator=(const TAffinityScope&) = delete;

 private:
  cpu_set_t FSaved{};
  bool FActive = false;
};

// The child's side of a start runs in this process's memory on a stack of its own, while the
// starting thread is suspended: it makes only plain system calls (no allocation, no wrapper that
// the C library or a sanitizer keeps state in) and reports a failed step through Error.
using KernelSigset = uint64_t;
constexpr size_t kChildStackSize = 64 * 1024;

struct TChildSetup {
  const char* const* Paths = nullptr;  // where to look for the program, in order
  char* const* Argv = nullptr;
  char* const* Envp = nullptr;
  int Fds[3] = {-1, -1, -1};
  const char* WorkingDir = nullptr;
  bool EndWithParent = false;
  pid_t Parent = 0;
  int Watchdog = -1;  // the watchdog's socket, on which the child lists its own group
  TWatchdogTelling* Telling = nullptr;
  int KeepFd = -1;  // a descriptor above 2 that stays open until the exec (the fork's gate)
  bool ChangeUser = false;
  uid_t Uid = 0;
  gid_t Gid = 0;
  const gid_t* Groups = nullptr;
  size_t GroupCount = 0;
  volatile int Error = 0;
  volatile bool Told = false;  // the watchdog has the child's record
};

// The stack that a thread's children borrow until their exec, kept for its next starts: a mapping
// made and dropped per start would cost every other thread of this process a flush of its
// address translations. A child is done with it when its start returns.
class TChildStack {
 public:
  TChildStack() = default;
  ~TChildStack() {
    if (FBase) munmap(FBase, kChildStackSize);
  }
  TChildStack(const TChildStack&) = delete;
  TChildStack& operator=(const TChildStack&) = delete;
  // Its top (stacks grow down), or nullptr with errno set.
  void* Top() {
    if (!FBase) {
      void* base =
          mmap(nullptr, kChildStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
      if (base == MAP_FAILED) return nullptr;
      FBase = base;
    }
    return static_cast<char*>(FBase) + kChildStackSize;
  }

 private:
  void* FBase = nullptr;
};

thread_local TChildStack tChildStack;

// The child's helpers: no sanitizer bookkeeping either, since they run on the borrowed stack.
#define QL_CHILD_SIDE __attribute__((no_sanitize("address", "thread", "undefined")))

// A system call's result, or minus its errno.
QL_CHILD_SIDE inline long Checked(long result) { return result < 0 ? -errno : result; }

[[noreturn]] QL_CHILD_SIDE void ChildFails(TChildSetup* setup, long result) {
  setup->Error = static_cast<int>(-result);
  // Its copies of this process's descriptors go before the parent goes on (an exit drops them
  // only after that).
  if (setup->KeepFd < 3) syscall(SYS_close_range, 3, ~0U, 0);
  for (;;) syscall(SYS_exit_group, 127);
}

QL_CHILD_SIDE int ChildMain(void* arg) {
  auto* setup = static_cast<TChildSetup*>(arg);
  // Every signal to its default: a zeroed action is SIG_DFL without flags or mask.
  const long zeroAction[8] = {};
  for (long sig = 1; sig < 65; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) syscall(SYS_rt_sigaction, sig, zeroAction, nullptr, sizeof(KernelSigset));
  long r = Checked(syscall(SYS_setpgid, 0, 0));
  if (r < 0) ChildFails(setup, r);
  if (setup->ChangeUser) {
    // Groups, then the group, then the user: each step needs the privilege the next one drops.
    // Before the parent-death signal, which a change of ids clears.
    r = Checked(syscall(SYS_setgroups, setup->GroupCount, setup->Groups));
    if (r >= 0) r = Checked(syscall(SYS_setresgid, setup->Gid, setup->Gid, setup->Gid));
    if (r >= 0) r = Checked(syscall(SYS_setresuid, setup->Uid, setup->Uid, setup->Uid));
    if (r < 0) ChildFails(setup, r);
  }
  if (setup->Watchdog >= 0) {
    // Listed before the program runs: should this process die from here on, the watchdog ends
    // whatever the program starts. A lost watchdog is replaced and told by the parent.
    TWatchdogTelling* telling = setup->Telling;
    telling->Records[telling->Count] = WatchdogRecord(static_cast<pid_t>(syscall(SYS_getpid)));
    const long bytes = static_cast<long>((telling->Count + 1) * sizeof(int32_t));
    setup->Told = syscall(SYS_sendto, setup->Watchdog, telling->Records, bytes, MSG_NOSIGNAL, nullptr, 0) == bytes;
  }
  if (setup->EndWithParent && setup->Watchdog < 0) {
    // Without a watchdog only. With one, the child lives on until the watchdog has found what
    // descends from it: killed (or stopped, which the orphaning of its group turns into a
    // hang-up) as this process dies, it would leave its children, one in a session of its own
    // too, to init before the watchdog sees them.
    syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // The parent may have died before the request took hold.
    if (syscall(SYS_getppid) != setup->Parent) ChildFails(setup, -ESRCH);
  }
  // A source among 0-2 that another stream's dup would replace (this process started with one
  // of its standard streams closed) moves out of the way first.
  int fds[3] = {setup->Fds[0], setup->Fds[1], setup->Fds[2]};
  for (int target = 0; target < 3; ++target) {
    if (fds[target] < 0 || fds[target] >= 3 || fds[target] == target) continue;
    r = Checked(syscall(SYS_fcntl, fds[target], F_DUPFD_CLOEXEC, 3));
    if (r < 0) ChildFails(setup, r);
    fds[target] = static_cast<int>(r);
  }
  for (int target = 0; target < 3; ++target) {
    const int fd = fds[target];
    if (fd < 0) continue;
    r = Checked(fd == target ? syscall(SYS_fcntl, fd, F_SETFD, 0) : syscall(SYS_dup3, fd, target, 0));
    if (r < 0) ChildFails(setup, r);
  }
  if (setup->WorkingDir) {
    r = Checked(syscall(SYS_chdir, setup->WorkingDir));
    if (r < 0) ChildFails(setup, r);
  }
  // Every copy of this process's descriptors goes before the exec, so that none is left once
  // the start is over (see platform/rtl/SpawnGate.h); the program needs only 0-2.
  if (setup->KeepFd >= 3) {
    if (setup->KeepFd > 3) syscall(SYS_close_range, 3, setup->KeepFd - 1, 0);
    syscall(SYS_close_range, setup->KeepFd + 1, ~0U, 0);
  } else {
    syscall(SYS_close_range, 3, ~0U, 0);
  }
  const KernelSigset none = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
  // As a PATH search does: a missing entry tries the next one, a refused one is remembered.
  long failure = -ENOENT;
  for (const char* const* path = setup->Paths; *path; ++path) {
    r = Checked(syscall(SYS_execve, *path, setup->Argv, setup->Envp));
    if (r == -EACCES) {
      failure = r;
    } else if (r != -ENOENT && r != -ENOTDIR) {
      failure = r;
      break;
    }
  }
  ChildFails(setup, failure);
}

// The folders of this process's PATH in order, empty entries included.
std::vector<std::string> PathFolders() {
  const char* value = getenv("PATH");
  const std::string path = value ? value : "/bin:/usr/bin";
  std::vector<std::string> result;
  size_t start = 0;
  while (true) {
    const size_t end = path.find(':', start);
    result.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return result;
}

// The program as given when it holds a slash, else each folder of this process's PATH joined
// with it (an empty entry is the working folder).
std::vector<std::string> ProgramCandidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  std::vector<std::string> result;
  for (const std::string& folder : PathFolders()) result.push_back(folder.empty() ? program : folder + "/" + program);
  return result;
}

}  // namespace

String FindProgramOnPath(StringView name) {
  if (name.empty()) return String();
  const std::string program = ToUtf8(name);
  // Unset, PATH is the default folders a start searches too.
  for (const std::string& folder : PathFolders()) {
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = folder + "/" + program;
    TFileStatus status;
    if (CurrentFileSystem().Stat(candidate, status) && status.IsRegular() && access(candidate.c_str(), X_OK) == 0)
      return FromUtf8(candidate);
  }
  return String();
}

std::vector<String> SplitCommandLine(StringView line) {
  std::vector<String> args;
  size_t i = 0;
  const size_t n = line.size();
  while (true) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    String arg;
    bool inQuotes = false;
    while (i < n) {
      const Char c = line[i];
      if (c == u'\\') {
        size_t count = 0;
        while (i < n && line[i] == u'\\') ++count, ++i;
        if (i < n && line[i] == u'"') {
          arg.append(count / 2, u'\\');
          if (count % 2 == 1) {
            arg += u'"';
            ++i;
          }
        } else {
          arg.append(count, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        if (inQuotes && i + 1 < n && line[i + 1] == u'"') {
          arg += u'"';
          i += 2;
          continue;
        }
        inQuotes = !inQuotes;
        ++i;
        continue;
      }
      if (!inQuotes && IsBlank(c)) break;
      arg += c;
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

String QuoteArgument(StringView argument) {
  String out = u"\"";
  size_t backslashes = 0;
  for (Char c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

String ArgumentText(StringView argument) {
  if (!argument.empty() && argument.find_first_of(u" \t\"") == StringView::npos) return String(argument);
  return QuoteArgument(argument);
}

bool LooksLikeOption(StringView value) { return !value.empty() && value[0] == u'-'; }

String OperandPath(StringView path) {
  if (!LooksLikeOption(path)) return String(path);
  return u"./" + String(path);
}

TChildProcess::~TChildProcess() {
  if (FPidFd >= 0) close(FPidFd);
  if (FPid > 0 && !FReaped) {
    std::lock_guard<std::mutex> guard(DetachedLock());
    DetachedChildren().push_back(FPid);
  }
}

int TChildProcess::Start(const TSpawnRequest& request) {
  ReapDetachedChildren();
  // A NUL would end the text early: the child would run a shorter command than the one asked for.
  auto holdsNul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (holdsNul(request.Program) || holdsNul(request.WorkingDir) ||
      std::any_of(request.Arguments.begin(), request.Arguments.end(), holdsNul) ||
      (request.Environment && std::any_of(request.Environment->begin(), request.Environment->end(), holdsNul)))
    return EINVAL;
  if (!request.WorkingDir.empty()) {
    TFileStatus status;
    if (!RealFileSystem().Stat(request.WorkingDir, status) || !status.IsDirectory()) return ENOENT;
  }
  if (request.Program.empty()) return ENOENT;
  std::vector<std::string> inherited;
  const std::vector<std::string>* env = request.Environment;
  if (!env) {
    // As bytes: a detour through UTF-16 would change a value that is not valid UTF-8.
    inherited = TEnvironment::SnapshotBytes();
    env = &inherited;
  }
  std::vector<char*> envp;
  envp.reserve(env->size() + 1);
  for (const std::string& entry : *env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.reserve(request.Arguments.size() + 2);
  argv.push_back(const_cast<char*>(request.Program.c_str()));
  for (const std::string& arg : request.Arguments) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The child may not allocate: every path it tries is made here.
  const std::vector<std::string> candidates = ProgramCandidates(request.Program);
  std::vector<const char*> paths;
  paths.reserve(candidates.size() + 1);
  for (const std::string& path : candidates) paths.push_back(path.c_str());
  paths.push_back(nullptr);

  TChildSetup setup;
  setup.Paths = paths.data();
  setup.Argv = argv.data();
  setup.Envp = envp.data();
  setup.Fds[0] = request.StdIn;
  setup.Fds[1] = request.StdOut;
  setup.Fds[2] = request.StdErr;
  setup.WorkingDir = request.WorkingDir.empty() ? nullptr : request.WorkingDir.c_str();
  setup.EndWithParent = request.EndWithParent;
  TWatchdogTelling telling;
  setup.Watchdog = WatchdogSocket(&telling);
  setup.Telling = &telling;
  // Only a child without a watchdog checks its parent.
  if (setup.EndWithParent && setup.Watchdog < 0) setup.Parent = getpid();
  if (request.User) {
    setup.ChangeUser = true;
    setup.Uid = request.User->Uid;
    setup.Gid = request.User->Gid;
    setup.Groups = request.User->Groups.data();
    setup.GroupCount = request.User->Groups.size();
  }

  pid_t pid;
  int pidFd = -1;
  int rc = 0;
  {
    // Until the child has closed its copies of this process's descriptors, no writer may take a
    // file it wrote meanwhile for finished.
    TSpawnGateScope spawnGate;
    TAffinityScope affinity(request.Affinity);
    // No handler of this process may run on the child's side before it has reset them.
    KernelSigset all = ~KernelSigset{0};
    KernelSigset saved = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &saved, sizeof(KernelSigset));
    // The thread sanitizer takes a clone for a fork and, the memory being shared, then believes
    // this process is the forked child, which may start no thread: fork for real instead. So does
    // a child that changes user: the kernel would mark the shared memory, and so this process,
    // as not dumpable. The child's error comes back in a shared page; the pipe closes on its exec
    // or its exit.
    if (QL_TSAN || setup.ChangeUser) {
      auto* shared = static_cast<TChildSetup*>(
          mmap(nullptr, sizeof(TChildSetup), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
      int gate[2] = {-1, -1};
      if (shared == MAP_FAILED || pipe2(gate, O_CLOEXEC) != 0) {
        rc = errno;
        pid = -1;
      } else {
        new (shared) TChildSetup(setup);
        shared->KeepFd = gate[1];
        pid = fork();
        if (pid == 0) ChildMain(shared);
        if (pid < 0) rc = errno;
        close(gate[1]);
        for (char byte; pid > 0;) {
          const ssize_t n = read(gate[0], &byte, 1);
          if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
        close(gate[0]);
        setup.Error = shared->Error;
        setup.Told = shared->Told;
      }
      if (shared != MAP_FAILED) munmap(shared, sizeof(TChildSetup));
    } else {
      // The child shares this memory until it execs or exits, and this thread waits until then.
      // The fast path has the kernel make the pidfd with the child (close-on-exec, in this
      // process only) rather than open it by the id afterwards.
      const int pidFdFlag = FastPathsOn() ? CLONE_PIDFD : 0;
      void* stack = tChildStack.Top();
      pid = stack ? clone(ChildMain, stack, CLONE_VM | CLONE_VFORK | pidFdFlag | SIGCHLD, &setup, &pidFd) : -1;
      if (pid < 0) rc = errno;
      if (pid < 0 || !pidFdFlag) pidFd = -1;
    }
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &saved, nullptr, sizeof(KernelSigset));
  }
  if (rc != 0) return rc;
  if (setup.Error != 0) {
    if (pidFd >= 0) close(pidFd);
    // It got no further than its own set-up and has exited.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return setup.Error;
  }
  FPid = pid;
  FReaped = false;
  FExitCode = 0;
  FPidFd = pidFd >= 0 ? pidFd : OpenPidFd(pid);
  // Should this process die without ending the group, the watchdog ends it. The child told it
  // already unless its record was lost; the fast path leaves out the second telling.
  WatchProcessGroup(pid, setup.Told && FastPathsOn() ? telling.Generation : 0);
  return 0;
}

void TChildProcess::Reap(bool block) {
  if (FReaped || FPid <= 0) return;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(FPid, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return;
  FReaped = true;
  // Nothing is left to wait for; held, the pidfd would keep the id from ever being given again.
  if (FPidFd >= 0) close(FPidFd);
  FPidFd = -1;
  // A member left behind in the group stays on the watchdog's list until this process ends.
  if (!ProcessGroupHasMembers(FPid)) UnwatchEmptiedProcessGroup(FPid);
  if (r < 0) return;
  if (WIFEXITED(status))
    FExitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) {
    FTermSignal = WTERMSIG(status);
    FExitCode = 128 + FTermSignal;
  }
}

bool TChildProcess::HasExited() {
  Reap(false);
  return FReaped;
}

TChildProcess::TWaitResult TChildProcess::Wait(int eventHandle, int otherEventHandle, int64_t timeoutMs,
                                               TQLPipeReader* const* outputs, size_t outputCount) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  constexpr size_t kMaxOutputs = 2;
  if (outputCount > kMaxOutputs) outputCount = kMaxOutputs;
  // With a pidfd the first look at the child's state is the poll's.
  for (bool first = true;; first = false) {
    if ((!first || FPidFd < 0 || FReaped || timeoutMs == 0) && HasExited()) return wrExited;
    int waitMs = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      if (left <= 0) return wrTimeout;
      waitMs = static_cast<int>(left);
    }
    pollfd fds[3 + kMaxOutputs];
    TQLPipeReader* served[kMaxOutputs];
    nfds_t count = 0;
    if (FPidFd >= 0) fds[count++] = {FPidFd, POLLIN, 0};
    const nfds_t firstEvent = count;
    if (eventHandle >= 0) fds[count++] = {eventHandle, POLLIN, 0};
    if (otherEventHandle >= 0) fds[count++] = {otherEventHandle, POLLIN, 0};
    const nfds_t firstOutput = count;
    for (size_t k = 0; k < outputCount; ++k) {
      const int fd = outputs[k] ? outputs[k]->PollHandle() : -1;
      if (fd < 0) continue;
      served[count - firstOutput] = outputs[k];
      fds[count++] = {fd, POLLIN, 0};
    }
    // Without a pidfd the wait falls back to short polls of the child's state.
    if (FPidFd < 0 && (waitMs < 0 || waitMs > 5)) waitMs = 5;
    const int r = poll(fds, count, waitMs);
    if (r < 0 && errno != EINTR) return wrTimeout;
    if (r <= 0) continue;
    // An ended input is polled no more: its reader says so by its handle.
    for (nfds_t k = firstOutput; k < count; ++k)
      if (fds[k].revents) served[k - firstOutput]->Serve();
    for (nfds_t k = firstEvent; k < firstOutput; ++k) {
      if (!(fds[k].revents & POLLIN)) continue;
      if (HasExited()) return wrExited;
      return wrEvent;
    }
  }
}

void TChildProcess::KillGroup(int graceMs) {
  if (FPid <= 0) return;
  const pid_t group = FPid;
  using clock = std::chrono::steady_clock;
  auto waitEmpty = [&](int limitMs) {
    const auto deadline = clock::now() + std::chrono::milliseconds(limitMs);
    while (true) {
      Reap(false);
      if (!ProcessGroupHasMembers(group)) return true;
      if (clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  kill(-group, SIGTERM);
  if (waitEmpty(graceMs)) return;
  // A member that survives SIGKILL for seconds is stuck in the kernel; the wait stops there.
  for (int round = 0; round < 20; ++round) {
    kill(-group, SIGKILL);
    if (waitEmpty(100)) return;
  }
}

void TChildProcess::Detach() {
  // A child started without a wait is meant to outlive the build.
  if (FPid > 0 && !FReaped) UnwatchProcessGroup(FPid);
  if (FPidFd >= 0) close(FPidFd);
  FPidFd = -1;
  if (FPid > 0 && !FReaped) {
    std::lock_guard<std::mutex> guard(DetachedLock());
    DetachedChildren().push_back(FPid);
  }
  FReaped = true;
}

bool ProcessGroupHasMembers(pid_t pgid) {
  if (kill(-pgid, 0) != 0 && errno == ESRCH) return false;
  // kill() also reaches zombies; a zombie is no longer running, so /proc decides.
  TDirectoryListing processes;
  RealFileSystem().ListDirectory("/proc", processes, false);
  for (const TDirectoryListing::TEntry& entry : processes.Entries) {
    const std::string_view name = processes.Name(entry);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string path = "/proc/" + std::string(name) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[512];
    const ssize_t got = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (got <= 0) continue;
    buf[got] = '\0';
    // "pid (comm) state ppid pgrp ...": the command may hold blanks and parentheses.
    const char* end = strrchr(buf, ')');
    if (!end) continue;
    char state = 0;
    int ppid = 0;
    int pgrp = 0;
    if (sscanf(end + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == pgid && state != 'Z' && state != 'X') return true;
  }
  return false;
}

}  // namespace ql
