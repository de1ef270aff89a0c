// Tests of window-message broadcast between processes through the user's runtime folder.
#include "platform/win/WindowMessages.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "base/Exception.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// Points XDG_RUNTIME_DIR at a fresh temporary folder for the test, under /tmp so that socket
// paths stay short.
class WindowMessagesTest : public testsupport::TTempFolderTest {
 protected:
  WindowMessagesTest() : TTempFolderTest("ql-wm", "/tmp") {}
  void SetUp() override { env_.Set("XDG_RUNTIME_DIR", dir_); }

  // Runs body in a child process (another instance) and waits for it.
  static void InOtherProcess(const std::function<void()>& body) {
    // The child starts with a copy of the name table and of open descriptors, but has its own
    // process id, which is what makes Receive accept its packets.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      body();
      // Leaving at once keeps the child from running on into the test, where destroying its copies
      // of the windows would unlink sockets the parent still uses.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Only the exit status comes back, so a failed expectation inside body would go unnoticed;
    // checks belong in the parent.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
};

TEST(RegisterWindowMessageTest, SameNameSameNumber) {
  UINT a = RegisterWindowMessage(u"Test Message A");
  UINT b = RegisterWindowMessage(u"Test Message B");
  EXPECT_EQ(RegisterWindowMessage(u"Test Message A"), a);
  // Holds even if both names hash alike, because registration probes on to a free number.
  EXPECT_NE(a, b);
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessage(u""), 0u);
}

TEST_F(WindowMessagesTest, BroadcastReachesEveryOtherInstanceButNotItsOwnSender) {
  // Registered before the fork, so parent and child both know the name.
  const UINT message = RegisterWindowMessage(u"Test Broadcast Message");
  TMessageWindow first;
  TMessageWindow second;

  InOtherProcess([&] {
    // Noise first: a packet of no known form, and a message this receiver never registered.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    for (const auto& entry : fs::directory_iterator(UserRuntimeFolder())) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, entry.path().c_str(), sizeof address.sun_path - 1);
      // Four bytes are fewer than the 6-byte header, so Decode refuses the packet at its first
      // check.
      sendto(fd, "junk", 4, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    close(fd);
    // Registering after the fork adds the name to the child's table only. The packet is well
    // formed, but the lookup in the parent fails.
    BroadcastWindowMessage(RegisterWindowMessage(u"Only The Child Knows This"), 1, 1, 1000);
    BroadcastWindowMessage(message, 7, -42, 1000);
  });

  for (TMessageWindow* window : {&first, &second}) {
    TMessage received;
    // Both noise packets were queued ahead of the real one, so this single call has to pass over
    // them before it returns.
    ASSERT_TRUE(window->Receive(received, 2000));
    EXPECT_EQ(received.Msg, message);
    EXPECT_EQ(received.WParam, 7u);
    EXPECT_EQ(received.LParam, -42);
    EXPECT_FALSE(window->Receive(received, 0));  // the noise was dropped
  }

  // Our own broadcast reaches our sockets but is ignored there.
  BroadcastWindowMessage(message, 1, 2, 1000);
  TMessage received;
  EXPECT_FALSE(first.Receive(received, 0));
  EXPECT_FALSE(second.Receive(received, 0));
}

TEST_F(WindowMessagesTest, SocketOfAnEndedInstanceIsRemoved) {
  std::string folder = UserRuntimeFolder();
  // The name must fit the wm-*.sock pattern, or the broadcast would never try this socket.
  std::string stale = folder + "/wm-1-dead.sock";
  int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing does not remove the bound path. What stays behind refuses connections, and that
  // refusal is what makes SendTo unlink it.
  close(fd);
  ASSERT_TRUE(fs::exists(stale));
  BroadcastWindowMessage(RegisterWindowMessage(u"Test Broadcast Message"), 0, 0, 1000);
  EXPECT_FALSE(fs::exists(stale));
}

TEST_F(WindowMessagesTest, RuntimeFolderIsPrivateAndChecked) {
  std::string folder = UserRuntimeFolder();
  EXPECT_EQ(folder, (folder_.Path() / "Quillon8").string());
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // The mask strips the file type bits, leaving only the permissions to compare.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  chmod(folder.c_str(), 0755);
  EXPECT_THROW(UserRuntimeFolder(), EOSError);
  EXPECT_THROW(TMessageWindow(), EOSError);

  // This removes only an empty folder, which it is: the constructor above threw before binding a
  // socket.
  fs::remove(folder);
  fs::create_directory(folder_.Path() / "elsewhere");
  fs::create_directory_symlink(folder_.Path() / "elsewhere", folder);
  // The link leads to a real folder of the same user, so it is the link itself that has to be
  // refused.
  EXPECT_THROW(UserRuntimeFolder(), EOSError);
}

TEST_F(WindowMessagesTest, WithoutRuntimeDirUsesPerUserFolderInTemp) {
  env_.Unset("XDG_RUNTIME_DIR");
  // With the first choice unset, the folder name carries the user id, since a temp folder can be
  // shared between users.
  env_.Set("TMPDIR", dir_);
  std::string folder = UserRuntimeFolder();
  EXPECT_EQ(folder, (folder_.Path() / ("Quillon8-" + std::to_string(geteuid()))).string());
}

}  // namespace
}  // namespace ql
