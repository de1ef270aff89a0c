// qlwatchdog: the watchdog process of core/process/Watchdog.h, a program of its own so that it
// carries its own command line and starts afresh rather than as a fork of a threaded process.
//
//   qlwatchdog <descriptor>
//
// Reads records from the socket at <descriptor> (see WatchdogRecord) until it closes, keeping the
// list of the build's process groups; then ends every process of them and every process
// descended from one, including those that left their group. A process is known by its pid and
// its start time, and signalled only through a pidfd opened and checked against both, so that a
// pid or group id reused by a process of someone else is never signalled.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr int32_t kEmptied = int32_t{1} << 30;  // kWatchdogEmptied of core/process/Watchdog.h
constexpr int kTickMs = 250;                    // how often a listed group is looked at while the build runs
constexpr int kGraceMs = 3000;

struct TStat {
  pid_t Pid = 0, Parent = 0, Group = 0;
  uint64_t Start = 0;  // clock ticks after boot
};

// "/proc/<pid>/stat": "pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt
// cmajflt utime stime cutime cstime priority nice threads itrealvalue starttime ...". False for a
// process that is gone or a zombie.
bool ReadStat(pid_t pid, TStat& out) {
  char path[48];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  const ssize_t got = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (got <= 0) return false;
  buf[got] = '\0';
  const char* p = std::strrchr(buf, ')');
  if (!p || p[1] != ' ') return false;
  p += 2;
  const char state = *p;
  if (state == 'Z' || state == 'X' || state == 'x') return false;
  // Fields after the state: ppid is the first, pgrp the second, starttime the nineteenth.
  uint64_t fields[19] = {};
  ++p;
  for (int i = 0; i < 19; ++i) {
    while (*p == ' ') ++p;
    const bool negative = *p == '-';
    if (negative) ++p;
    uint64_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<uint64_t>(*p++ - '0');
    fields[i] = negative ? 0 : value;
  }
  out.Pid = pid;
  out.Parent = static_cast<pid_t>(fields[0]);
  out.Group = static_cast<pid_t>(fields[1]);
  out.Start = fields[18];
  return true;
}

uint64_t TicksNow() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const uint64_t hz = static_cast<uint64_t>(sysconf(_SC_CLK_TCK));
  return static_cast<uint64_t>(now.tv_sec) * hz + static_cast<uint64_t>(now.tv_nsec) / (1000000000 / hz);
}

std::vector<TStat> Scan() {
  std::vector<TStat> all;
  const int dir = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return all;
  const pid_t self = getpid();
  alignas(8) char buf[32 * 1024];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
      unsigned short reclen;
      std::memcpy(&reclen, buf + off + 16, sizeof reclen);
      const char* name = buf + off + 19;
      off += reclen;
      char* end = nullptr;
      const long pid = std::strtol(name, &end, 10);
      if (pid <= 0 || *end != '\0' || pid == self) continue;
      TStat entry;
      if (ReadStat(static_cast<pid_t>(pid), entry)) all.push_back(entry);
    }
  }
  close(dir);
  return all;
}

// A listed group: its id and its leader's start (or, when the leader was gone before it was
// looked at, the time it was listed). A process whose pid is the group's id and which started
// later is someone else's: the id was reused, and the group is ours no more.
struct TGroup {
  uint64_t Start;
  bool Reused = false;
};

class TWatchdog {
 public:
  void List(pid_t group) {
    TStat leader;
    const uint64_t start = ReadStat(group, leader) && leader.Group == group ? leader.Start : TicksNow();
    FGroups[group] = TGroup{start};
  }
  void Unlist(pid_t group) { FGroups.erase(group); }
  // A group found empty by the build, told late: dropped unless its id names a group again (a
  // new one of the build, or one whose leader's start Refresh checks).
  void UnlistEmptied(pid_t group) {
    if (kill(-group, 0) != 0 && errno == ESRCH) FGroups.erase(group);
  }
  bool Idle() const { return FGroups.empty() && FLeft.empty(); }

  // Drops the groups that emptied or were reused, and remembers the descendants that left them
  // (setsid, setpgid), so that they are ended with the rest even once their parent has gone.
  void Refresh() {
    const std::vector<TStat> all = Scan();
    std::unordered_set<pid_t> populated;
    MarkReused(all);
    for (const TStat& p : all)
      if (Ours(p)) populated.insert(p.Group);
    for (auto it = FGroups.begin(); it != FGroups.end();)
      it = it->second.Reused || !populated.count(it->first) ? FGroups.erase(it) : std::next(it);
    std::unordered_map<pid_t, uint64_t> left;
    for (const TStat& p : Tree(all))
      if (!FGroups.count(p.Group)) left[p.Pid] = p.Start;
    FLeft = std::move(left);
  }

  // Stops every process of the tree first, so that none starts another or leaves unseen, then
  // SIGTERM, a grace period and SIGKILL.
  void EndAll() {
    std::unordered_map<pid_t, int> held;  // pid -> pidfd of a stopped process
    for (int round = 0; round < 16; ++round) {
      const std::vector<TStat> all = Scan();
      MarkReused(all);
      bool added = false;
      for (const TStat& p : Tree(all)) {
        if (held.count(p.Pid)) continue;
        const int fd = Open(p);
        if (fd < 0) continue;
        Signal(fd, SIGSTOP);
        held[p.Pid] = fd;
        added = true;
      }
      if (!added) break;
    }
    for (const auto& [pid, fd] : held) {
      Signal(fd, SIGTERM);
      Signal(fd, SIGCONT);
    }
    for (int waited = 0; waited < kGraceMs && Remaining(held); waited += 20) usleep(20 * 1000);
    for (int round = 0; round < 50 && Remaining(held); ++round) {
      for (const auto& [pid, fd] : held) Signal(fd, SIGKILL);
      usleep(20 * 1000);
    }
  }

 private:
  void MarkReused(const std::vector<TStat>& all) {
    for (const TStat& p : all)
      if (const auto it = FGroups.find(p.Pid); it != FGroups.end() && p.Start > it->second.Start)
        it->second.Reused = true;
  }

  bool Ours(const TStat& p) const {
    const auto it = FGroups.find(p.Group);
    return it != FGroups.end() && !it->second.Reused;
  }

  // The members of the listed groups, the processes that left them, and every descendant of one.
  std::vector<TStat> Tree(const std::vector<TStat>& all) const {
    std::unordered_set<pid_t> marked;
    std::vector<TStat> tree;
    for (const TStat& p : all) {
      const auto left = FLeft.find(p.Pid);
      if (Ours(p) || (left != FLeft.end() && left->second == p.Start)) {
        marked.insert(p.Pid);
        tree.push_back(p);
      }
    }
    std::unordered_multimap<pid_t, const TStat*> children;
    for (const TStat& p : all) children.emplace(p.Parent, &p);
    for (size_t i = 0; i < tree.size(); ++i) {
      const auto [from, to] = children.equal_range(tree[i].Pid);
      for (auto it = from; it != to; ++it)
        if (marked.insert(it->second->Pid).second) tree.push_back(*it->second);
    }
    return tree;
  }

  // A pidfd of the process that the entry names, or -1 when it has gone or its pid now names
  // another process: checked after the open, the pidfd then holds the one that was checked.
  static int Open(const TStat& p) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, p.Pid, 0));
    if (fd < 0) return -1;
    TStat now;
    if (!ReadStat(p.Pid, now) || now.Start != p.Start) {
      close(fd);
      return -1;
    }
    return fd;
  }

  static void Signal(int pidfd, int sig) { syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0); }

  static bool Remaining(const std::unordered_map<pid_t, int>& held) {
    for (const auto& [pid, fd] : held) {
      pollfd ended{fd, POLLIN, 0};
      if (poll(&ended, 1, 0) == 0) return true;
    }
    return false;
  }

  std::unordered_map<pid_t, TGroup> FGroups;
  std::unordered_map<pid_t, uint64_t> FLeft;  // pid -> start of a descendant that left its group
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int fd = std::atoi(argv[1]);
  // Terminal signals are for the build's group, not this one; it sits in a group of its own.
  for (const int sig : {SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) signal(sig, SIG_IGN);
  setpgid(0, 0);
  // One pidfd per process to end: the soft limit on descriptors goes as high as allowed.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  TWatchdog watchdog;
  char buf[4096];
  size_t fill = 0;
  for (;;) {
    pollfd in{fd, POLLIN, 0};
    const int ready = poll(&in, 1, watchdog.Idle() ? -1 : kTickMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      watchdog.Refresh();
      continue;
    }
    const ssize_t n = read(fd, buf + fill, sizeof buf - fill);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    fill += static_cast<size_t>(n);
    size_t used = 0;
    for (; fill - used >= sizeof(int32_t); used += sizeof(int32_t)) {
      int32_t record;
      std::memcpy(&record, buf + used, sizeof record);
      if (record > 0)
        watchdog.List(record);
      else if (record < 0 && ((-record) & kEmptied))
        watchdog.UnlistEmptied((-record) & ~kEmptied);
      else if (record < 0)
        watchdog.Unlist(-record);
    }
    std::memmove(buf, buf + used, fill - used);
    fill -= used;
  }
  watchdog.EndAll();
  return 0;
}
