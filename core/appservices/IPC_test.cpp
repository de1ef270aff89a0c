// Tests of the close and reload requests between instances.
#include "core/appservices/IPC.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/TempFolder.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// The empty text never enters the loop. For abc the steps are 0x61, 0x672, 0x6783. Only the last,
// long text fills the top four bits and so exercises the folding step.
TEST(IPCTest, ElfHashOfKnownTexts) {
  EXPECT_EQ(ElfHash(u""), 0u);
  EXPECT_EQ(ElfHash(u"abc"), 0x6783u);
  EXPECT_EQ(ElfHash(u"printf"), 0x077905A6u);
  EXPECT_EQ(ElfHash(u"a-much-longer-symbol-name-for-the-hash"), 0x03708638u);
}

TEST(IPCTest, ProjectHashIgnoresCaseSeparatorsAndRelativeForm) {
  uint32_t hash = QLProjectFileHash(u"C:\\Work\\A.qlp8");
  EXPECT_EQ(QLProjectFileHash(u"c:\\work\\a.QLP8"), hash);
  // Sub is collected as a path part and then dropped by the two dots, which leaves C:/Work/A.qlp8
  // before lower-casing.
  EXPECT_EQ(QLProjectFileHash(u"C:/Work/Sub/../A.qlp8"), hash);
  EXPECT_NE(QLProjectFileHash(u"C:\\Work\\B.qlp8"), hash);

  std::string templ = "/tmp/ql-ipc-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer, and
  // templ holds the real name afterwards.
  ASSERT_NE(mkdtemp(templ.data()), nullptr);
  fs::path old = fs::current_path();
  // The hash builds on getcwd, which reports a path free of symbolic links. Without canonical, a
  // linked /tmp would make the absolute path hash differently.
  fs::path dir = fs::canonical(templ);
  fs::create_directory(dir / "Sub");
  fs::current_path(dir / "Sub");
  // The backslash becomes a slash first, then the current folder is put in front, and the two dots
  // cancel Sub.
  uint32_t relative = QLProjectFileHash(u"..\\A.qlp8");
  uint32_t plain = QLProjectFileHash(u"../a.QLP8");
  fs::current_path(dir);
  uint32_t here = QLProjectFileHash(u"A.qlp8");
  // The current folder belongs to the whole process, so it is restored before the temporary one is
  // deleted.
  fs::current_path(old);
  fs::remove_all(dir);
  // Works although the folder is already gone, because hashing handles the path as text and never
  // opens the file.
  uint32_t absolute = QLProjectFileHash(FromUtf8((dir / "a.qlp8").string()));
  EXPECT_EQ(relative, absolute);
  EXPECT_EQ(plain, absolute);
  EXPECT_EQ(here, absolute);
}

TEST(IPCTest, CheckForCloseRequest) {
  // Registering the same names gives the numbers that the checked functions use. The order matches
  // theirs too, so the numbers agree whichever side registers first.
  const UINT quiet = RegisterWindowMessage(u"Quillon8 Quiet Close Message");
  const UINT force = RegisterWindowMessage(u"Quillon8 Force Close Message");
  const UINT reload = RegisterWindowMessage(u"Quillon8 Reload Packages Message");
  const LPARAM project = static_cast<LPARAM>(QLProjectFileHash(u"/work/a.qlp8"));
  const LPARAM other = static_cast<LPARAM>(QLProjectFileHash(u"/work/b.qlp8"));
  const WPARAM me = 100;
  struct Case {
    TMessage message;
    TQLCloseMessageType expected;
  } cases[] = {
      {{force, 5, project, 0}, qlForceCloseMessage}, {{quiet, 5, project, 0}, qlCloseNiceMessage},
      {{force, me, project, 0}, qlNotCloseMessage},  // our own broadcast
      {{quiet, 5, other, 0}, qlNotCloseMessage},     {{reload, 5, project, 0}, qlNotCloseMessage},
  };
  // The project is passed in upper case while the messages carry the hash of the lower-case path,
  // so a match also depends on case folding.
  for (const auto& c : cases)
    EXPECT_EQ(QLCheckForCloseQuillonRequest(c.message, u"/WORK/A.qlp8", me), c.expected)
        << c.message.Msg << " " << c.message.WParam;
  EXPECT_TRUE(QLMessageIsPackageReloadRequest({reload, 0, 0, 0}));
  EXPECT_FALSE(QLMessageIsPackageReloadRequest({quiet, 0, 0, 0}));
}

TEST(IPCTest, RequestsTravelToAnotherInstance) {
  const testsupport::TTempFolder folder("ql-ipc", "/tmp");  // socket paths stay short
  testsupport::TEnvironmentOverride env;
  // Set before the window is created and before the fork, so that sender and receiver see the same
  // runtime folder.
  env.Set("XDG_RUNTIME_DIR", folder.Str());
  {
    // The window must exist before the child broadcasts, or there would be nobody to receive the
    // messages.
    TMessageWindow window;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      QLSendBroadcastCloseRequest(u"/work/A.qlp8", true, 42);
      QLSendReloadPackagesMessage();
      // Leaves at once, without running the destructors of the child's copies of the window and
      // folder, or the test program's exit handlers.
      _exit(0);
    }
    waitpid(child, nullptr, 0);
    TMessage close;
    TMessage reload;
    // The messages are expected in sending order: close first, then reload.
    ASSERT_TRUE(window.Receive(close, 2000));
    ASSERT_TRUE(window.Receive(reload, 2000));
    // The sender was 42 and this side claims to be 1, so the request is not dropped as its own.
    EXPECT_EQ(QLCheckForCloseQuillonRequest(close, u"/work/a.qlp8", 1), qlForceCloseMessage);
    EXPECT_TRUE(QLMessageIsPackageReloadRequest(reload));
    EXPECT_EQ(reload.WParam, 0u);
    EXPECT_EQ(reload.LParam, 0);
  }
}

}  // namespace
}  // namespace ql
