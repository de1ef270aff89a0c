#include "core/process/Watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/process/Spawn.h"

namespace ql {
namespace {

// The watchdog comes with the first child; it keeps none of this process's descriptors (a pipe
// end or a lock it held would outlive this process) and sits in a group of its own, out of the
// reach of a terminal's signals to this one.
TEST(Watchdog, StartsWithAChildHoldingOnlyItsSocket) {
  TChildProcess child;
  TSpawnRequest request;
  request.Program = "/bin/true";
  ASSERT_EQ(child.Start(request), 0);
  ASSERT_EQ(child.Wait(-1, -1, -1), TChildProcess::wrExited);
  const pid_t watchdog = WatchdogPid();
  ASSERT_GT(watchdog, 0);
  const std::filesystem::path proc = std::filesystem::path("/proc") / std::to_string(watchdog);
  auto settled = [&] {
    std::string name;
    std::ifstream(proc / "comm") >> name;
    int descriptors = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(proc / "fd", ec), end; !ec && it != end; it.increment(ec))
      ++descriptors;
    return name == "qlwatchdog" && getpgid(watchdog) == watchdog && descriptors == 1;
  };
  // Its own start-up runs beside this thread: a bounded wait for it.
  bool done = false;
  for (int i = 0; i < 500 && !(done = settled()); ++i) usleep(10000);
  EXPECT_TRUE(done);
}

// A watchdog that was killed is replaced at once, while a child runs and none is started: the new
// one is told the list (and so ends the running child's group should this process die).
TEST(Watchdog, OneThatWasKilledIsReplacedAtOnce) {
  TSpawnRequest request;
  request.Program = "/bin/sleep";
  request.Arguments = {"30"};
  TChildProcess running;
  ASSERT_EQ(running.Start(request), 0);
  const pid_t old = WatchdogPid();
  ASSERT_GT(old, 0);
  ASSERT_EQ(kill(old, SIGKILL), 0);
  pid_t now = 0;
  for (int i = 0; i < 500 && ((now = WatchdogPid()) == old || now <= 0); ++i) usleep(10000);
  EXPECT_NE(now, old);
  EXPECT_EQ(kill(now, 0), 0);
  // Its command line is its own: a search for this program's name does not find it.
  std::ifstream cmdline("/proc/" + std::to_string(now) + "/cmdline");
  std::string argv0;
  std::getline(cmdline, argv0, '\0');
  EXPECT_EQ(argv0, "qlwatchdog");
  running.KillGroup(1000);
}

}  // namespace
}  // namespace ql
