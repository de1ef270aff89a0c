// The watchdog process: a socket to its parent, the list of groups, and the end of them all.
#include "core/process/Watchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ql {

namespace {

#define QL_WATCHDOG_SIDE __attribute__((no_sanitize("address", "thread", "undefined")))

// ---- the watchdog's side
//
// It is forked from a process that may run many threads, so it makes only plain system calls:
// nothing that allocates or takes a lock another thread may have held at the fork. Its tables
// are static: the watchdog is the only user of its copy of them.

constexpr int kMaxGroups = 4096;
constexpr int kMaxProcesses = 32768;
constexpr int kGraceMs = 3000;

struct TProcessEntry {
  pid_t Pid, Parent, Group;
  bool Marked;
};

pid_t gGroups[kMaxGroups];
int gGroupCount = 0;
TProcessEntry gProcesses[kMaxProcesses];
int gProcessCount = 0;
char gDirBuffer[32 * 1024];

QL_WATCHDOG_SIDE long Sys(long number, long a = 0, long b = 0, long c = 0, long d = 0) { return syscall(number, a, b, c, d); }

QL_WATCHDOG_SIDE void SleepMs(long ms) {
  const struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  Sys(SYS_nanosleep, reinterpret_cast<long>(&t), 0);
}

QL_WATCHDOG_SIDE bool IsListed(pid_t group) {
  for (int i = 0; i < gGroupCount; ++i)
    if (gGroups[i] == group) return true;
  return false;
}

QL_WATCHDOG_SIDE void List(pid_t group) {
  if (group > 1 && !IsListed(group) && gGroupCount < kMaxGroups) gGroups[gGroupCount++] = group;
}

QL_WATCHDOG_SIDE void Unlist(pid_t group) {
  for (int i = 0; i < gGroupCount; ++i)
    if (gGroups[i] == group) {
      gGroups[i] = gGroups[--gGroupCount];
      return;
    }
}

// Reads "/proc/<pid>/stat" ("pid (comm) state ppid pgrp ..."; the command may hold blanks and
// parentheses). False for a process that is gone or a zombie.
QL_WATCHDOG_SIDE bool ReadStat(const char* name, TProcessEntry& entry) {
  char path[64] = "/proc/";
  size_t at = 6;
  for (const char* p = name; *p && at < sizeof path - 6; ++p) path[at++] = *p;
  for (const char* p = "/stat"; *p; ++p) path[at++] = *p;
  path[at] = '\0';
  const long fd = Sys(SYS_openat, AT_FDCWD, reinterpret_cast<long>(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  const long got = Sys(SYS_read, fd, reinterpret_cast<long>(buf), sizeof buf - 1);
  Sys(SYS_close, fd);
  if (got <= 0) return false;
  buf[got] = '\0';
  const char* p = nullptr;
  for (const char* q = buf; *q; ++q)
    if (*q == ')') p = q;
  if (!p || p[1] != ' ') return false;
  p += 2;
  const char state = *p++;
  if (state == 'Z' || state == 'X' || state == 'x') return false;
  auto number = [&p]() {
    while (*p == ' ') ++p;
    long value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    return static_cast<pid_t>(value);
  };
  entry.Parent = number();
  entry.Group = number();
  return true;
}

// Every live process of the system into gProcesses.
QL_WATCHDOG_SIDE void ScanProcesses() {
  gProcessCount = 0;
  const long dir = Sys(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/proc"), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  const pid_t self = static_cast<pid_t>(Sys(SYS_getpid));
  for (;;) {
    const long n = Sys(SYS_getdents64, dir, reinterpret_cast<long>(gDirBuffer), sizeof gDirBuffer);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
      const auto* bytes = reinterpret_cast<const unsigned char*>(gDirBuffer + off + 16);
      const unsigned reclen = bytes[0] | (bytes[1] << 8);
      const char* name = gDirBuffer + off + 19;
      off += reclen;
      if (*name < '1' || *name > '9') continue;
      long pid = 0;
      const char* p = name;
      while (*p >= '0' && *p <= '9') pid = pid * 10 + (*p++ - '0');
      if (*p != '\0' || pid == self || gProcessCount >= kMaxProcesses) continue;
      TProcessEntry& entry = gProcesses[gProcessCount];
      entry.Pid = static_cast<pid_t>(pid);
      entry.Marked = false;
      if (ReadStat(name, entry)) ++gProcessCount;
    }
  }
  Sys(SYS_close, dir);
}

// Marks every process of a listed group and every descendant of a marked one, and lists the
// groups of the descendants; true when a group was added.
QL_WATCHDOG_SIDE bool MarkTree() {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int i = 0; i < gProcessCount; ++i) {
      TProcessEntry& entry = gProcesses[i];
      if (entry.Marked) continue;
      bool mark = IsListed(entry.Group);
      for (int k = 0; !mark && k < gProcessCount; ++k)
        mark = gProcesses[k].Marked && gProcesses[k].Pid == entry.Parent;
      if (mark) entry.Marked = changed = true;
    }
  }
  bool added = false;
  for (int i = 0; i < gProcessCount; ++i)
    if (gProcesses[i].Marked && !IsListed(gProcesses[i].Group)) {
      List(gProcesses[i].Group);
      added = true;
    }
  return added;
}

QL_WATCHDOG_SIDE void SignalGroups(int sig) {
  for (int i = 0; i < gGroupCount; ++i) Sys(SYS_kill, -gGroups[i], sig);
}

QL_WATCHDOG_SIDE bool AnyGroupAlive() {
  ScanProcesses();
  for (int i = 0; i < gProcessCount; ++i)
    if (IsListed(gProcesses[i].Group)) return true;
  return false;
}

QL_WATCHDOG_SIDE void EndGroups() {
  if (gGroupCount == 0) return;
  // Stopped processes start nothing new, so the tree found is the whole tree; a few rounds
  // catch what was started while the first stops went out.
  for (int round = 0; round < 8; ++round) {
    ScanProcesses();
    const bool added = MarkTree();
    for (int i = 0; i < gProcessCount; ++i)
      if (gProcesses[i].Marked) Sys(SYS_kill, gProcesses[i].Pid, SIGSTOP);
    SignalGroups(SIGSTOP);
    if (!added && round > 0) break;
  }
  SignalGroups(SIGTERM);
  SignalGroups(SIGCONT);
  for (int waited = 0; waited < kGraceMs; waited += 20) {
    if (!AnyGroupAlive()) return;
    SleepMs(20);
  }
  for (int round = 0; round < 50; ++round) {
    SignalGroups(SIGKILL);
    SleepMs(20);
    if (!AnyGroupAlive()) return;
  }
}

[[noreturn]] QL_WATCHDOG_SIDE void WatchdogMain(int fd) {
  // Its parent's handlers are not its own; terminal signals are for its parent's group.
  for (int sig = 1; sig < 65; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    // The kernel's layout: handler, flags, restorer, mask.
    const bool ignore = sig == SIGINT || sig == SIGHUP || sig == SIGQUIT || sig == SIGPIPE || sig == SIGTSTP ||
                        sig == SIGTTIN || sig == SIGTTOU;
    const long action[4] = {ignore ? 1L : 0L, 0, 0, 0};
    Sys(SYS_rt_sigaction, sig, reinterpret_cast<long>(action), 0, 8);
  }
  const uint64_t none = 0;
  Sys(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, 8);
  Sys(SYS_setpgid, 0, 0);
  // Nothing of the parent's stays open here: a pipe end or a lock held by the watchdog would
  // outlive the parent.
  if (fd > 0) Sys(SYS_close_range, 0, fd - 1, 0);
  Sys(SYS_close_range, fd + 1, ~0U, 0);
  Sys(SYS_prctl, PR_SET_NAME, reinterpret_cast<long>("qlwatchdog"));
  char buf[4096];
  size_t fill = 0;
  for (;;) {
    const long n = Sys(SYS_read, fd, reinterpret_cast<long>(buf + fill), sizeof buf - fill);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    fill += static_cast<size_t>(n);
    size_t used = 0;
    for (; fill - used >= sizeof(int32_t); used += sizeof(int32_t)) {
      uint32_t bits = 0;
      for (size_t k = 0; k < sizeof bits; ++k) bits |= static_cast<uint32_t>(static_cast<unsigned char>(buf[used + k])) << (8 * k);
      const auto record = static_cast<int32_t>(bits);
      if (record > 0)
        List(record);
      else
        Unlist(-record);
    }
    for (size_t k = used; k < fill; ++k) buf[k - used] = buf[k];
    fill -= used;
  }
  EndGroups();
  for (;;) Sys(SYS_exit_group, 0);
}

// ---- this process's side

std::mutex& WatchLock() {
  static std::mutex lock;
  return lock;
}
int gSocket = -1;
pid_t gWatchdog = 0;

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

bool StartWatchdog() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // A plain fork by system call: no fork handler of a library runs in either process, and the
  // child continues on a copy of this stack.
  const pid_t pid = static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
  if (pid == 0) WatchdogMain(ends[1]);
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    return false;
  }
  gSocket = ends[0];
  gWatchdog = pid;
  for (const pid_t group : Listed())
    if (!Send(static_cast<int32_t>(group))) return false;
  return true;
}

bool Tell(int32_t record) {
  std::lock_guard<std::mutex> guard(WatchLock());
  std::vector<pid_t>& listed = Listed();
  if (record > 0) {
    listed.push_back(record);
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

int WatchdogSocket() {
  std::lock_guard<std::mutex> guard(WatchLock());
  if (gSocket < 0 && !StartWatchdog() && gSocket >= 0) {
    close(gSocket);
    gSocket = -1;
  }
  return gSocket;
}

bool WatchProcessGroup(pid_t pgid) { return pgid > 1 && Tell(static_cast<int32_t>(pgid)); }

void UnwatchProcessGroup(pid_t pgid) {
  if (pgid > 1) Tell(-static_cast<int32_t>(pgid));
}

pid_t WatchdogPid() {
  std::lock_guard<std::mutex> guard(WatchLock());
  return gWatchdog;
}

}  // namespace ql
