#include "core/process/Watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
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

// An unlisting of a group found empty may reach the watchdog late, after the id went to a new
// group: it drops the group only while it is empty. A plain unlisting (a program left to run on)
// drops it whatever it holds. A watchdog of the test's own, told by hand, ends what stays listed.
TEST(Watchdog, ALateUnlistingOfAnEmptiedGroupSparesALiveOne) {
  TChildProcess first;
  TSpawnRequest request;
  request.Program = "/bin/true";
  ASSERT_EQ(first.Start(request), 0);
  ASSERT_EQ(first.Wait(-1, -1, -1), TChildProcess::wrExited);
  const std::string helper = std::filesystem::read_symlink("/proc/" + std::to_string(WatchdogPid()) + "/exe");
  for (const bool emptied : {true, false}) {
    SCOPED_TRACE(emptied ? "emptied" : "plain");
    TChildProcess sleeper;
    request.Program = "/bin/sleep";
    request.Arguments = {"30"};
    ASSERT_EQ(sleeper.Start(request), 0);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    TChildProcess watchdog;
    TSpawnRequest own;
    own.Program = helper;
    own.Arguments = {"0"};  // the socket as its standard input
    own.StdIn = ends[1];
    ASSERT_EQ(watchdog.Start(own), 0);
    close(ends[1]);
    const int32_t records[] = {WatchdogRecord(sleeper.Pid()),
                               emptied ? WatchdogEmptiedRecord(sleeper.Pid()) : -WatchdogRecord(sleeper.Pid())};
    ASSERT_EQ(send(ends[0], records, sizeof records, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof records));
    close(ends[0]);  // as if this process had died
    ASSERT_EQ(watchdog.Wait(-1, -1, 20000), TChildProcess::wrExited);
    EXPECT_EQ(sleeper.HasExited(), emptied);
    sleeper.KillGroup(1000);
  }
}

}  // namespace
}  // namespace ql
