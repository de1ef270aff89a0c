/*
 * Checks the text form of random GUIDs and that they do not repeat. The first test writes, parses
 * and rewrites a text, and refuses malformed ones. The second collects a thousand texts, then
 * forks and reads a child's text through a pipe to compare it with the parent's.
 */
#include "platform/rtl/Guid.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace ql {
namespace {

TEST(Guid, TextFormRoundTripsAndIsFresh) {
  const String a = NewGUIDText(), b = NewGUIDText();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 38u);
  EXPECT_EQ(a[15], u'4');  // version 4
  TGUID g;
  ASSERT_TRUE(TryStringToGUID(a, g));
  EXPECT_EQ(GUIDToString(g), a);
  ASSERT_TRUE(TryStringToGUID(u"{3d7f9cb5-27f2-41bf-8c5f-f6195c578755}", g));
  EXPECT_EQ(GUIDToString(g), u"{3D7F9CB5-27F2-41BF-8C5F-F6195C578755}");
  for (auto bad : {u"", u"3D7F9CB5-27F2-41BF-8C5F-F6195C578755", u"{3D7F9CB5-27F2-41BF-8C5F-F6195C57875G}"})
    EXPECT_FALSE(TryStringToGUID(bad, g));
}

TEST(Guid, ManyAreDistinctAndAForkedChildDrawsItsOwn) {
  std::set<String> seen;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(seen.insert(NewGUIDText()).second);
  // The parent's random pool is part used; the child must not continue from it.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string text = ToUtf8(NewGUIDText());
    _exit(write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // With its own write end still open, the parent's read would wait forever if the child died
  // without writing.
  close(fds[1]);
  char buffer[64] = {};
  const ssize_t n = read(fds[0], buffer, sizeof buffer);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  const String fromChild = FromUtf8(std::string_view(buffer, static_cast<size_t>(n)));
  // A pool of 512 bytes holds 32 GUIDs, so a child that went on from the copied pool would give
  // the very text the parent draws here.
  EXPECT_NE(fromChild, NewGUIDText());
  EXPECT_EQ(seen.count(fromChild), 0u);
}

}  // namespace
}  // namespace ql
