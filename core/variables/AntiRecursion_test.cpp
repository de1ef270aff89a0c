// Tests of the anti-recursion guard.
#include "core/variables/AntiRecursion.h"

#include <gtest/gtest.h>

namespace ql {

TEST(VariableAntiRecursion, PushRefusesNamesOnTheStackAndPopOnlyTakesTheTop) {
  TVariableAntiRecursion guard;
  EXPECT_TRUE(guard.TryPushVariable(u"project.a"));
  EXPECT_FALSE(guard.TryPushVariable(u"project.a"));
  EXPECT_EQ(guard.Count(), 1u);
  EXPECT_TRUE(guard.TryPushVariable(u"Project.A"));  // exact comparison: callers lower-case
  EXPECT_TRUE(guard.TryPushVariable(u"project.b"));

  EXPECT_FALSE(guard.TryPopVariable(u"project.a"));  // not on top
  EXPECT_EQ(guard.Count(), 3u);
  EXPECT_TRUE(guard.TryPopVariable(u"project.b"));
  EXPECT_TRUE(guard.TryPopVariable(u"Project.A"));
  EXPECT_TRUE(guard.TryPopVariable(u"project.a"));
  EXPECT_FALSE(guard.TryPopVariable(u"project.a"));  // empty
  EXPECT_EQ(guard.Count(), 0u);
}

// Popped slots keep their buffers for reuse; what they held must not count as on the stack.
TEST(VariableAntiRecursion, PoppedNamesLeaveNoTrace) {
  TVariableAntiRecursion guard;
  ASSERT_TRUE(guard.TryPushVariable(u"project.a"));
  ASSERT_TRUE(guard.TryPushVariable(u"project.longer.name.b"));
  ASSERT_TRUE(guard.TryPopVariable(u"project.longer.name.b"));
  EXPECT_FALSE(guard.TryPopVariable(u"project.longer.name.b"));
  ASSERT_TRUE(guard.TryPushVariable(u"c"));  // into the slot b left
  EXPECT_TRUE(guard.TryPopVariable(u"c"));
  EXPECT_TRUE(guard.TryPushVariable(u"project.longer.name.b"));
  EXPECT_FALSE(guard.TryPushVariable(u"project.a"));
  EXPECT_EQ(guard.Count(), 2u);
}

}  // namespace ql
