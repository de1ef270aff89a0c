#include "core/builtinactions/ListComputers.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace ql {
namespace {

using testsupport::TTempFolder;

// The system bus the client library looks for, for the time of a test.
class TSystemBus {
 public:
  explicit TSystemBus(const std::string& address) {
    if (const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS")) FOld = old, FHadOld = true;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~TSystemBus() {
    if (FHadOld)
      setenv("DBUS_SYSTEM_BUS_ADDRESS", FOld.c_str(), 1);
    else
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

 private:
  std::string FOld;
  bool FHadOld = false;
};

// Ends a process this test started, however the test ends.
struct TEndProcess {
  int Pid = 0;
  ~TEndProcess() {
    if (Pid > 0) kill(Pid, SIGTERM);
  }
};

// The client library keeps the first system bus address a process asks for: each list is read
// in a process of its own (a death test's), which reports the names it found and exits.
[[noreturn]] void ListAndReport() {
  TQLListComputers list;
  list.Refresh();
  std::string names;
  for (int i = 0; i < list.GetCount(); ++i) names += (i ? "," : "") + ToUtf8(list.GetItem(i));
  fprintf(stderr, "names: [%s] past the end: [%s]\n", names.c_str(), ToUtf8(list.GetItem(list.GetCount())).c_str());
  fflush(stderr);
  _exit(0);
}

// The first line a command prints, and the command's stream (closed by the caller).
std::string FirstLine(FILE* stream) {
  char line[512] = {};
  if (!stream || !fgets(line, sizeof line, stream)) return std::string();
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(ListComputers, WithoutADaemonTheListIsEmpty) {
  TTempFolder folder;
  TSystemBus bus("unix:path=" + folder.Str() + "/no-bus");
  EXPECT_EXIT(ListAndReport(), ::testing::ExitedWithCode(0), "names: \\[\\] past the end: \\[\\]");
}

TEST(ListComputers, HostsAnnouncingWorkstationsOrSharesFromAStandInDaemon) {
  if (std::system("command -v dbus-daemon >/dev/null && /usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") != 0)
    GTEST_SKIP() << "no stand-in daemon: dbus-daemon and /usr/bin/python3 with the dbus and gi modules are needed";
  TTempFolder folder;
  const std::string config = folder.Str() + "/bus.conf";
  std::ofstream(config) << "<busconfig><listen>unix:path=" << folder.Str()
                        << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow own=\"*\"/>"
                           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
  // Their output goes nowhere but for the lines read here: neither holds the test's streams open.
  FILE* daemon = popen(
      ("dbus-daemon --fork --print-address=3 --print-pid=4 --config-file=" + config + " 3>&1 4>&1 >/dev/null 2>&1")
          .c_str(),
      "r");
  const std::string address = FirstLine(daemon);
  const std::string daemonPid = FirstLine(daemon);
  if (daemon) pclose(daemon);
  const TEndProcess endDaemon{atoi(daemonPid.c_str())};
  ASSERT_FALSE(address.empty());
  ASSERT_GT(endDaemon.Pid, 0);
  const std::string standIn = std::string(QL_TEST_FIXTURES) + "/../faketools/avahi_standin.py";
  // A workstation and a share of the same host are one computer; names keep their case.
  FILE* services = popen(("exec /usr/bin/python3 " + standIn + " '" + address +
                          "' '_workstation._tcp=alpha [00:11:22:33:44:55]' '_smb._tcp=ALPHA' '_smb._tcp=Beta' "
                          "'_nfs._tcp=gamma' '_http._tcp=not-a-computer' 2>/dev/null")
                             .c_str(),
                         "r");
  const std::string ready = FirstLine(services);  // "ready <pid>"
  TEndProcess endStandIn{ready.rfind("ready ", 0) == 0 ? atoi(ready.c_str() + 6) : 0};
  EXPECT_GT(endStandIn.Pid, 0) << ready;
  if (endStandIn.Pid > 0) {
    TSystemBus bus(address);
    EXPECT_EXIT(ListAndReport(), ::testing::ExitedWithCode(0), "names: \\[alpha,Beta,gamma\\] past the end: \\[\\]");
  }
  if (endStandIn.Pid > 0) kill(endStandIn.Pid, SIGTERM);  // before pclose, which waits for its end
  endStandIn.Pid = 0;
  if (services) pclose(services);
}

}  // namespace
}  // namespace ql
