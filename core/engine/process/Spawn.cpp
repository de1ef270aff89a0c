// posix_spawn, pidfd waits and process-group kills.
#include "core/engine/process/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/rtl/Environment.h"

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
  // waitpid returns 0 while the child still runs. Reaped children and pids that give an error are
  // both dropped from the list.
  std::erase_if(pids, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Restores the calling thread's affinity when the start is over; the child inherits the mask
// that the thread had at the moment of the spawn.
class TAffinityScope {
 public:
  // A zero mask leaves the affinity alone, and a failed change leaves FActive false, so nothing is
  // restored later. Bit n stands for CPU n: mask 5 selects CPUs 0 and 2.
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

}  // namespace

// Blanks separate arguments unless they are inside quotes, and quotes may open or close in the
// middle of an argument. An unclosed quote runs to the end of the line.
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
          // Each pair of backslashes before a quote yields one, and an odd one makes the quote
          // literal. Three and a quote give 3 / 2 = 1 backslash plus the quote; two give one
          // backslash and leave the quote for the next round to toggle quoting.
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
    // Pushed even when empty, so a bare pair of quotes yields an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

// The inverse of SplitCommandLine for one argument. It always adds quotes, so empty arguments and
// those with blanks come back whole.
String QuoteArgument(StringView argument) {
  String out = u"\"";
  size_t backslashes = 0;
  for (Char c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // Two backslashes and a quote become five and the quote, which the split reads as 5 / 2 = 2
      // backslashes and a literal quote.
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes are doubled because the closing quote follows; an odd number would turn
  // it into a literal one.
  out.append(backslashes * 2, u'\\');
  out += u'"';
  return out;
}

// A child still running is not killed: its pid joins the detached list, to be reaped at a later
// Start.
TChildProcess::~TChildProcess() {
  if (FPidFd >= 0) close(FPidFd);
  if (FPid > 0 && !FReaped) {
    std::lock_guard<std::mutex> guard(DetachedLock());
    DetachedChildren().push_back(FPid);
  }
}

// Returns 0 or an errno value; the child's fields change only after a successful spawn.
int TChildProcess::Start(const TSpawnRequest& request) {
  ReapDetachedChildren();
  if (!request.WorkingDir.empty()) {
    std::error_code ec;
    if (!std::filesystem::is_directory(request.WorkingDir, ec)) return ENOENT;
  }
  // Holds the strings that envp points into when the request brings no environment, so it must
  // live until the spawn is over.
  std::vector<std::string> inherited;
  const std::vector<std::string>* env = request.Environment;
  if (!env) {
    for (const String& entry : TEnvironment::Snapshot()) inherited.push_back(ToUtf8(entry));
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

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A negative descriptor leaves the child with the parent's own stream.
  if (request.StdIn >= 0) posix_spawn_file_actions_adddup2(&actions, request.StdIn, 0);
  if (request.StdOut >= 0) posix_spawn_file_actions_adddup2(&actions, request.StdOut, 1);
  if (request.StdErr >= 0) posix_spawn_file_actions_adddup2(&actions, request.StdErr, 2);
  if (!request.WorkingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.WorkingDir.c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t noSignals;
  sigset_t allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  // Group 0 makes the child the leader of a new group whose id is its pid. KillGroup depends on
  // this when it signals the negated pid.
  posix_spawnattr_setpgroup(&attr, 0);
  // The child starts with no signal blocked and default handling, whatever the parent has set.
  // These attributes count only through the flags set below.
  posix_spawnattr_setsigmask(&attr, &noSignals);
  posix_spawnattr_setsigdefault(&attr, &allSignals);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc;
  {
    TAffinityScope affinity(request.Affinity);
    // A name without a slash is looked up on the PATH; one with a slash is used as a path.
    const bool search = request.Program.find('/') == std::string::npos;
    rc = search ? posix_spawnp(&pid, request.Program.c_str(), &actions, &attr, argv.data(), envp.data())
                : posix_spawn(&pid, request.Program.c_str(), &actions, &attr, argv.data(), envp.data());
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  FPid = pid;
  FReaped = false;
  FExitCode = 0;
  // Opening can fail and leave a negative value; Wait then polls the child's state.
  FPidFd = OpenPidFd(pid);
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
  // An error such as ECHILD also counts as reaped, since there is nothing left to wait for;
  // FExitCode then keeps its value. Once set, the flag stops further waits on a pid the system may
  // reuse.
  FReaped = true;
  if (r < 0) return;
  // Death by signal is reported as 128 plus its number, so SIGKILL (9) gives 137.
  if (WIFEXITED(status))
    FExitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    FExitCode = 128 + WTERMSIG(status);
}

bool TChildProcess::HasExited() {
  Reap(false);
  return FReaped;
}

// A negative timeout waits without limit, and negative handles are left out. Exit takes precedence
// over events, as the child is checked before each poll and again when an event fires. The event
// descriptors are not read, so resetting them is up to the caller.
TChildProcess::TWaitResult TChildProcess::Wait(int eventHandle, int otherEventHandle, int64_t timeoutMs) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  while (true) {
    if (HasExited()) return wrExited;
    int waitMs = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
      if (left <= 0) return wrTimeout;
      waitMs = static_cast<int>(left);
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (FPidFd >= 0) fds[count++] = {FPidFd, POLLIN, 0};
    // The pidfd, if there is one, sits before this index. It merely ends the poll; the exit itself
    // is found by HasExited in the next turn.
    const nfds_t firstEvent = count;
    if (eventHandle >= 0) fds[count++] = {eventHandle, POLLIN, 0};
    if (otherEventHandle >= 0) fds[count++] = {otherEventHandle, POLLIN, 0};
    // Without a pidfd the wait falls back to short polls of the child's state.
    if (FPidFd < 0 && (waitMs < 0 || waitMs > 5)) waitMs = 5;
    const int r = poll(fds, count, waitMs);
    if (r < 0 && errno != EINTR) return wrTimeout;
    // Short polls and interrupted calls go round again, where the remaining time is worked out
    // afresh from the fixed deadline.
    if (r <= 0) continue;
    for (nfds_t k = firstEvent; k < count; ++k) {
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
      // Reaping inside the loop collects the group leader as soon as it ends and records its exit
      // code.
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
    // Sent again each round, so members forked since the last signal are hit too. Twenty rounds of
    // 100 ms bound this stage to about two seconds.
    kill(-group, SIGKILL);
    if (waitEmpty(100)) return;
  }
}

void TChildProcess::Detach() {
  if (FPidFd >= 0) close(FPidFd);
  FPidFd = -1;
  if (FPid > 0 && !FReaped) {
    std::lock_guard<std::mutex> guard(DetachedLock());
    DetachedChildren().push_back(FPid);
  }
  // Nothing is left for Reap or the destructor to do with this pid; HasExited reports true from
  // here on.
  FReaped = true;
}

bool ProcessGroupHasMembers(pid_t pgid) {
  // Signal 0 only tests for existence. Just ESRCH proves the group empty; a permission error means
  // that members exist.
  if (kill(-pgid, 0) != 0 && errno == ESRCH) return false;
  // kill() also reaches zombies; a zombie is no longer running, so /proc decides.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string path = "/proc/" + name + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A process may end between the listing and the open; it is then skipped.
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
