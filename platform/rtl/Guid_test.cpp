#include "platform/rtl/Guid.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ql
