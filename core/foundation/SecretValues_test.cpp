#include "core/foundation/SecretValues.h"

#include <gtest/gtest.h>

#include <thread>

namespace ql {
namespace {

TEST(SecretValues, MaskEveryHeldValueAndAValueHoldingAnotherWhole) {
  TSecretValues::ClearForTesting();
  String text = u"pw=hunter2 pin=hunter hunter2hunter2";
  EXPECT_FALSE(TSecretValues::Any());
  EXPECT_FALSE(TSecretValues::MaskInPlace(text));
  TSecretValues::Add(String());  // no secret
  EXPECT_FALSE(TSecretValues::Any());
  TSecretValues::Add(u"hunter");
  TSecretValues::Add(std::vector<String>{u"hunter2", u"hunter"});
  ASSERT_TRUE(TSecretValues::Any());
  EXPECT_EQ(TSecretValues::Values()->size(), 2u);
  EXPECT_EQ(TSecretValues::Values()->front(), u"hunter2");
  EXPECT_TRUE(TSecretValues::MaskInPlace(text));
  EXPECT_EQ(text, u"pw=***** pin=***** **********");
  EXPECT_EQ(TSecretValues::Mask(u"nothing here"), u"nothing here");
  // A value made of the mask's own character does not feed on the masks it leaves.
  TSecretValues::Add(u"**");
  EXPECT_EQ(TSecretValues::Mask(u"a ** b"), u"a ***** b");
  TSecretValues::ClearForTesting();
  EXPECT_EQ(TSecretValues::Mask(u"hunter2"), u"hunter2");
}

TEST(SecretValues, AddedWhileOtherThreadsMask) {
  TSecretValues::ClearForTesting();
  std::thread writer([] {
    for (int i = 0; i < 200; ++i) TSecretValues::Add(u"secret-" + String(1 + i % 7, u'x'));
  });
  for (int i = 0; i < 2000; ++i) {
    const String masked = TSecretValues::Mask(u"value secret-xxxxxxx");
    EXPECT_TRUE(masked == u"value secret-xxxxxxx" || masked.find(u"*****") != String::npos) << ToUtf8(masked);
  }
  writer.join();
  EXPECT_EQ(TSecretValues::Mask(u"value secret-xxxxxxx"), u"value *****");
  TSecretValues::ClearForTesting();
}

}  // namespace
}  // namespace ql
