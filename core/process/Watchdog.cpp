// The watchdog's side in this process: the helper program started, the socket it reads, the list
// it is told, and a new watchdog as soon as one is lost.
#include "core/process/Watchdog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/Utils.h"
#include "platform/rtl/SpawnGate.h"

namespace ql {

namespace {

// ---- starting the helper program

#ifndef QL_WATCHDOG_FROM_LIB
#define QL_WATCHDOG_FROM_LIB "../libexec/quillon8/qlwatchdog"
#endif

// The helper beside the core: installed in libexec/quillon8, built in bin.
const std::string& HelperPath() {
  static const std::string path = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&WatchdogSocket), &info) == 0 || !info.dli_fname) return std::string();
    std::string library = info.dli_fname;
    if (char* real = realpath(library.c_str(), nullptr)) {
      library = real;
      free(real);
    }
    const std::string folder = library.substr(0, library.rfind('/'));
    for (const char* relative : {QL_WATCHDOG_FROM_LIB, "../bin/qlwatchdog"}) {
      const std::string candidate = folder + "/" + relative;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
  }();
  return path;
}

struct THelperStart {
  const char* Path;
  char* const* Argv;
  int Socket;
  volatile int Error = 0;
};

#define QL_HELPER_SIDE __attribute__((no_sanitize("address", "thread", "undefined")))

// Runs on a borrowed stack in this process's memory until the exec: plain system calls only.
QL_HELPER_SIDE int HelperMain(void* arg) {
  auto* start = static_cast<THelperStart*>(arg);
  const long zeroAction[8] = {};
  for (long sig = 1; sig < 65; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) syscall(SYS_rt_sigaction, sig, zeroAction, nullptr, 8);
  // The socket becomes descriptor 3, inherited; nothing else of this process stays open in the
  // watchdog (a pipe end or a lock it held would outlive this process).
  long r = start->Socket == 3 ? syscall(SYS_fcntl, 3, F_SETFD, 0) : syscall(SYS_dup3, start->Socket, 3, 0);
  if (r >= 0) {
    syscall(SYS_close_range, 0, 2, 0);
    syscall(SYS_close_range, 4, ~0U, 0);
    const uint64_t none = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, 8);
    char* const noEnvironment[] = {nullptr};
    r = syscall(SYS_execve, start->Path, start->Argv, noEnvironment);
  }
  start->Error = r < 0 ? errno : EINVAL;
  syscall(SYS_close_range, 0, ~0U, 0);
  for (;;) syscall(SYS_exit_group, 127);
}

std::mutex& WatchLock() {
  static std::mutex lock;
  return lock;
}
int gSocket = -1;
pid_t gWatchdog = 0;
uint64_t gGeneration = 0;  // counts the watchdogs started
std::condition_variable gStarted;

// Unlistings of emptied groups that the next start's child writes.
std::vector<int32_t>& Pending() {
  static std::vector<int32_t> records;
  return records;
}

// The groups on the list, kept here too, so that a watchdog started after one was lost (killed)
// is told about them all.
std::vector<pid_t>& Listed() {
  static std::vector<pid_t> groups;
  return groups;
}

bool Send(int32_t record) {
  ssize_t n;
  do {
    n = send(gSocket, &record, sizeof record, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(sizeof record);
}

void KeepWatchdog();

// Under WatchLock.
bool StartWatchdog() {
  const std::string& path = HelperPath();
  if (path.empty()) return false;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  char name[] = "qlwatchdog";
  char fd[] = "3";
  char* argv[] = {name, fd, nullptr};
  THelperStart start{path.c_str(), argv, ends[1]};
  constexpr size_t kStackSize = 64 * 1024;
  void* stack = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  pid_t pid = -1;
  if (stack != MAP_FAILED) {
    TSpawnGateScope gate;
    uint64_t all = ~uint64_t{0};
    uint64_t saved = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &saved, 8);
    pid = clone(HelperMain, static_cast<char*>(stack) + kStackSize, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &saved, nullptr, 8);
    munmap(stack, kStackSize);
  }
  close(ends[1]);
  if (pid > 0 && start.Error != 0) {
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  if (pid < 0) {
    close(ends[0]);
    return false;
  }
  gSocket = ends[0];
  gWatchdog = pid;
  ++gGeneration;
  static std::once_flag keeper;
  std::call_once(keeper, [] { std::thread(KeepWatchdog).detach(); });
  gStarted.notify_all();
  for (const pid_t group : Listed())
    if (!Send(static_cast<int32_t>(group))) return false;
  return true;
}

// Under WatchLock: the watchdog is gone; a new one is told the list.
void ReplaceWatchdog() {
  if (gSocket >= 0) close(gSocket);
  gSocket = -1;
  if (gWatchdog > 0) waitpid(gWatchdog, nullptr, WNOHANG);
  if (!Listed().empty() && !StartWatchdog() && gSocket >= 0) {
    close(gSocket);
    gSocket = -1;
  }
}

// A thread for the life of the process: it learns at once that the watchdog ended (its end of
// the socket closes) and starts a new one, whether or not a child starts meanwhile.
void KeepWatchdog() {
  for (;;) {
    int watched;
    uint64_t generation;
    {
      std::unique_lock<std::mutex> guard(WatchLock());
      gStarted.wait(guard, [] { return gSocket >= 0; });
      // A copy of its own: the socket may be closed and its number reused while this waits.
      watched = fcntl(gSocket, F_DUPFD_CLOEXEC, 0);
      generation = gGeneration;
    }
    if (watched < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    pollfd closed{watched, POLLRDHUP, 0};
    while (poll(&closed, 1, -1) < 0 && errno == EINTR) {
    }
    close(watched);
    std::lock_guard<std::mutex> guard(WatchLock());
    if (generation == gGeneration && gSocket >= 0) ReplaceWatchdog();
  }
}

bool Tell(int32_t record, uint64_t toldGeneration = 0) {
  std::lock_guard<std::mutex> guard(WatchLock());
  std::vector<pid_t>& listed = Listed();
  if (record > 0) {
    listed.push_back(record);
    // The watchdog has the record already; should it be lost from here on, its successor is
    // told the list, which now holds the group.
    if (toldGeneration != 0 && toldGeneration == gGeneration && gSocket >= 0) return true;
  } else if (const auto it = std::find(listed.begin(), listed.end(), -record); it != listed.end()) {
    *it = listed.back();
    listed.pop_back();
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (gSocket < 0 && (record < 0 || !StartWatchdog())) {
      // Not started (or lost while it was told the list): the next start tries again.
      if (gSocket >= 0) {
        close(gSocket);
        gSocket = -1;
      }
      return false;
    }
    if (Send(record)) return true;
    // The watchdog is gone (killed): a new one is started and told the whole list.
    close(gSocket);
    gSocket = -1;
    waitpid(gWatchdog, nullptr, WNOHANG);
    if (record < 0) return false;
  }
  return false;
}

}  // namespace

int WatchdogSocket(TWatchdogTelling* telling) {
  std::lock_guard<std::mutex> guard(WatchLock());
  if (gSocket < 0 && !StartWatchdog() && gSocket >= 0) {
    close(gSocket);
    gSocket = -1;
  }
  if (telling) {
    telling->Count = 0;
    telling->Generation = gSocket >= 0 ? gGeneration : 0;
    std::vector<int32_t>& pending = Pending();
    if (gSocket >= 0) {
      telling->Count = std::min(pending.size(), TWatchdogTelling::kMaxRecords - 1);
      std::copy(pending.end() - static_cast<ptrdiff_t>(telling->Count), pending.end(), telling->Records);
      pending.resize(pending.size() - telling->Count);
    }
  }
  return gSocket;
}

bool WatchProcessGroup(pid_t pgid, uint64_t toldGeneration) {
  return pgid > 1 && Tell(static_cast<int32_t>(pgid), toldGeneration);
}

void UnwatchProcessGroup(pid_t pgid) {
  if (pgid > 1) Tell(-static_cast<int32_t>(pgid));
}

void UnwatchEmptiedProcessGroup(pid_t pgid) {
  if (pgid <= 1) return;
  if (FastPathsOn()) {
    std::lock_guard<std::mutex> guard(WatchLock());
    std::vector<pid_t>& listed = Listed();
    if (const auto it = std::find(listed.begin(), listed.end(), pgid); it != listed.end()) {
      *it = listed.back();
      listed.pop_back();
    }
    // Held back only while a watchdog runs and the list of them stays short; a watchdog started
    // later is told the list, which no longer holds the group.
    std::vector<int32_t>& pending = Pending();
    if (gSocket < 0) return;
    if (pending.size() < TWatchdogTelling::kMaxRecords - 1) {
      pending.push_back(WatchdogEmptiedRecord(pgid));
      return;
    }
  }
  Tell(-static_cast<int32_t>(pgid));
}

pid_t WatchdogPid() {
  std::lock_guard<std::mutex> guard(WatchLock());
  return gWatchdog;
}

}  // namespace ql
