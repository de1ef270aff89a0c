// Tests of the process environment module.
#include "platform/rtl/Environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/Exception.h"

namespace ql {

// Checks TEnvironment against the real process environment, first one thread's round trip through
// set, read, list and delete, then a writer racing a reader. Each test deletes the variable it
// made.
TEST(Environment, SetGetDeleteAndSnapshot) {
  const String name = u"QLTEST_ENV_\u00e9";
  TEnvironment::Set(name, u"caf\u00e9=1");
  String value;
  EXPECT_TRUE(TEnvironment::Get(name, value));
  EXPECT_EQ(value, u"caf\u00e9=1");
  auto snap = TEnvironment::Snapshot();
  EXPECT_NE(std::find(snap.begin(), snap.end(), name + u"=caf\u00e9=1"), snap.end());

  TEnvironment::Delete(name);
  EXPECT_FALSE(TEnvironment::Get(name, value));
  EXPECT_EQ(TEnvironment::GetValue(name), u"");
  TEnvironment::Delete(name);  // absent: no error

  EXPECT_THROW(TEnvironment::Set(u"", u"x"), EOSError);
  EXPECT_THROW(TEnvironment::Set(u"A=B", u"x"), EOSError);
}

TEST(Environment, ConcurrentWritersAndReaders) {
  std::thread writer([] {
    for (int i = 0; i < 2000; ++i) TEnvironment::Set(u"QLTEST_ENV_RACE", i % 2 ? u"one" : u"two");
  });
  for (int i = 0; i < 2000; ++i) {
    const String v = TEnvironment::GetValue(u"QLTEST_ENV_RACE");
    // Empty is allowed because the first read may come before the writer's first Set.
    EXPECT_TRUE(v.empty() || v == u"one" || v == u"two");
    TEnvironment::Snapshot();
  }
  // Joined before the Delete, or a late Set could bring the variable back.
  writer.join();
  TEnvironment::Delete(u"QLTEST_ENV_RACE");
}

}  // namespace ql
