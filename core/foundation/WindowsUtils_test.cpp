// Tests of the account, session and tick helpers.
#include "core/foundation/WindowsUtils.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace ql {
namespace {

// Checks the tick arithmetic against fixed pairs, and the account answers against the same system
// calls made directly, so the tests hold for whichever user runs them. The root-only expectations
// apply just when the effective uid is 0. The session test changes the process environment and
// puts it back at its end.
TEST(WindowsUtils, ElapsedTimeAcrossTheWrap) {
  const struct {
    uint32_t last, now, elapsed;
  } cases[] = {
      {100, 250, 150},
      {5, 5, 0},
      {0xFFFFFF00u, 0x100u, 0x1FFu},  // one less than the plain wrapped difference
      {0xFFFFFFFFu, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TWindowsUtils::GetElapsedTime(c.last, c.now), c.elapsed) << c.last;
  const uint32_t start = GetTickCount();
  // A loose bound: it catches a wrong unit or a swapped subtraction without failing on a slow
  // machine.
  EXPECT_LT(TWindowsUtils::GetElapsedTime(start), 60000u);
}

TEST(WindowsUtils, AccountFactsFollowTheProcessCredentials) {
  const passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(TWindowsUtils::WindowsUserID(), FromUtf8(pw->pw_name));
  if (geteuid() == 0) {
    EXPECT_TRUE(TWindowsUtils::IsElevated());
    EXPECT_TRUE(TWindowsUtils::IsAdministrator());
  }
  EXPECT_FALSE(TWindowsUtils::IsPowerUser());
  EXPECT_EQ(TWindowsUtils::IsAdminOrPowerUser(), TWindowsUtils::IsAdministrator());
  EXPECT_EQ(TWindowsUtils::IsElevated(), TWindowsUtils::IsElevated());  // cached, stable
  EXPECT_FALSE(TWindowsUtils::IsWin64());
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(TWindowsUtils::MachineName(), FromUtf8(host));
}

TEST(WindowsUtils, RemoteSessionFromTheSshLogin) {
  const char* old = std::getenv("SSH_CONNECTION");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  setenv("SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22", 1);
  EXPECT_TRUE(TWindowsUtils::IsRemoteSession());
  unsetenv("SSH_CONNECTION");
  EXPECT_FALSE(TWindowsUtils::IsRemoteSession());
  // A variable that was unset before stays unset, rather than coming back as an empty one.
  if (old) setenv("SSH_CONNECTION", saved.c_str(), 1);
}

}  // namespace
}  // namespace ql
