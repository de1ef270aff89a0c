// A named mutex whose holder dies is taken as abandoned by the next owner, once; a mutex opened
// without creating it must already exist.
#include "platform/win/NamedMutex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/TempFolder.h"

namespace ql::win {
namespace {

namespace fs = std::filesystem;

class NamedMutexTest : public testsupport::TTempFolderTest {
 protected:
  NamedMutexTest() : TTempFolderTest("namedmutex") {}
  void SetUp() override {
    env_.Set("XDG_RUNTIME_DIR", dir_ + "/run");
    fs::create_directories(dir_ + "/run");
    fs::permissions(dir_ + "/run", fs::perms::owner_all);
  }
};

TEST_F(NamedMutexTest, AHolderThatDiesLeavesItAbandonedForTheNextOwnerOnly) {
  const String name = u"Local\\abandon";
  const pid_t pid = fork();
  if (pid == 0) {
    TNamedMutex m;
    if (!m.Open(name) || m.Wait(5000) != TWaitResult::Signaled) _exit(1);
    _exit(0);  // dies holding it
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  TNamedMutex m;
  ASSERT_TRUE(m.Open(name));
  ASSERT_EQ(m.Wait(1000), TWaitResult::Signaled);
  EXPECT_TRUE(m.Abandoned());
  m.Close();

  // Released properly this time: the next owner finds nothing amiss.
  ASSERT_TRUE(m.Open(name));
  ASSERT_EQ(m.Wait(1000), TWaitResult::Signaled);
  EXPECT_FALSE(m.Abandoned());
}

TEST_F(NamedMutexTest, OpeningWithoutCreateFindsOnlyAMutexInUse) {
  TNamedMutex absent;
  EXPECT_FALSE(absent.Open(u"Local\\nobody", false));
  EXPECT_EQ(errno, ENOENT);

  TNamedMutex holder;
  ASSERT_TRUE(holder.Open(u"Local\\held"));
  ASSERT_EQ(holder.Wait(1000), TWaitResult::Signaled);
  TNamedMutex other;
  EXPECT_TRUE(other.Open(u"Local\\held", false));
}

}  // namespace
}  // namespace ql::win
