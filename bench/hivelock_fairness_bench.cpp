// Fairness of the machine-wide lock under contention: P processes each make N increments of one
// registry value, holding the lock H ms per increment and asking again at once. Reports, per side,
// the worst, 99th-percentile and median wait for the lock, the time-outs and the final count.
// Both sides do the same read-modify-write of the hive (read, increment, write with fsync, hold):
//   registry: TRegistry::Update, which takes the hive's own lock (20 s time-out);
//   flock:    the baseline, a plain blocking flock on a lock file of its own around the same
//             update (no time-out; the kernel wakes every waiter and the first to run wins).
// Usage: hivelock_fairness_bench [processes=8] [increments=100] [holdMs=50] [registry|flock|both]
// Runs in a temporary folder (QL_USER_DIR, QL_MACHINE_DIR and XDG_RUNTIME_DIR point into it).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Registry.h"

namespace {

using namespace ql;
using namespace ql::win;
using Clock = std::chrono::steady_clock;

constexpr const char16_t* kKey = u"Software\\Bench";

// One increment under the hive's lock; the wait runs from `asked` to the moment the change runs.
void Increment(int holdMs, Clock::time_point asked, std::vector<double>& waits) {
  TRegistry::Update(HKEY_CURRENT_USER, [&](TRegistryHive& hive) {
    waits.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
    TRegistryKey& key = hive.Create(kKey);
    uint32_t count = 0;
    if (const TRegistryValue* v = key.FindValue(u"Count")) std::memcpy(&count, v->Data.data(), 4);
    ++count;
    std::vector<uint8_t> data(4);
    std::memcpy(data.data(), &count, 4);
    key.SetValue({u"Count", REG_DWORD, data});
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    return true;
  });
}

// The child's loop; writes its waits (doubles, ms) and then its time-out count to `out`.
void Child(bool baseline, int increments, int holdMs, const std::string& lockFile, int out) {
  std::vector<double> waits;
  int timeouts = 0;
  for (int i = 0; i < increments; ++i) {
    const Clock::time_point asked = Clock::now();
    try {
      if (!baseline) {
        Increment(holdMs, asked, waits);
        continue;
      }
      const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      while (flock(fd, LOCK_EX) != 0) {
      }
      Increment(holdMs, asked, waits);  // the hive's own lock is free by now
      close(fd);                        // drops the flock
    } catch (const Exception& e) {
      ++timeouts;
      std::fprintf(stderr, "%s\n", e.what());
    }
  }
  for (double w : waits) (void)!write(out, &w, sizeof w);
  const double end = -1.0 - timeouts;  // a negative number closes the list
  (void)!write(out, &end, sizeof end);
}

void Run(bool baseline, int processes, int increments, int holdMs, const std::string& dir) {
  std::filesystem::remove(dir + "/user/HKEY_CURRENT_USER.reg");
  const std::string lockFile = dir + "/baseline.lock";
  std::vector<int> pipes;
  std::vector<pid_t> children;
  int go[2];
  if (pipe(go) != 0) return;
  const auto start = Clock::now();
  for (int p = 0; p < processes; ++p) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      close(go[1]);
      char c;
      (void)!read(go[0], &c, 1);
      Child(baseline, increments, holdMs, lockFile, fds[1]);
      _exit(0);
    }
    close(fds[1]);
    pipes.push_back(fds[0]);
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);  // all start together
  std::vector<double> waits;
  int timeouts = 0;
  for (int fd : pipes) {
    double w;
    while (read(fd, &w, sizeof w) == sizeof w) {
      if (w < 0) {
        timeouts += static_cast<int>(-1.0 - w);
        break;
      }
      waits.push_back(w);
    }
    close(fd);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(waits.begin(), waits.end());
  auto at = [&](double q) { return waits.empty() ? 0.0 : waits[static_cast<size_t>(q * (waits.size() - 1))]; };
  const auto count = TRegistry::GetDWORD(HKEY_CURRENT_USER, kKey, u"Count").value_or(0);
  std::printf(
      "%-8s %d x %d x %d ms: worst wait %.0f ms, p99 %.0f ms, median %.0f ms, time-outs %d, count %u of %d, %.1f s\n",
      baseline ? "flock" : "registry", processes, increments, holdMs, waits.empty() ? 0.0 : waits.back(), at(0.99),
      at(0.5), timeouts, count, processes * increments, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int processes = argc > 1 ? std::atoi(argv[1]) : 8;
  const int increments = argc > 2 ? std::atoi(argv[2]) : 100;
  const int holdMs = argc > 3 ? std::atoi(argv[3]) : 50;
  const std::string side = argc > 4 ? argv[4] : "both";
  std::string dir = (std::filesystem::temp_directory_path() / "ql-fairness-XXXXXX").string();
  if (!mkdtemp(dir.data())) return 1;
  std::filesystem::create_directories(dir + "/user");
  std::filesystem::create_directories(dir + "/machine");
  std::filesystem::create_directories(dir + "/run");
  chmod((dir + "/run").c_str(), 0700);
  setenv("QL_USER_DIR", (dir + "/user").c_str(), 1);
  setenv("QL_MACHINE_DIR", (dir + "/machine").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
  if (side != "flock") Run(false, processes, increments, holdMs, dir);
  if (side != "registry") Run(true, processes, increments, holdMs, dir);
  std::filesystem::remove_all(dir);
  return 0;
}
