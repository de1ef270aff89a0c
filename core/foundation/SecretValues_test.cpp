/*
 * Checks which values are masked, which lead to warnings, and that masking can run while another
 * thread adds values. The table is shared by the whole process, so each test clears it at its
 * start and again at its end.
 */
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
  // "hunter" is held already, so this adds one value, and the longer "hunter2" moves in front of
  // it although it came later.
  TSecretValues::Add(std::vector<String>{u"hunter2", u"hunter"});
  ASSERT_TRUE(TSecretValues::Any());
  EXPECT_EQ(TSecretValues::Values()->size(), 2u);
  EXPECT_EQ(TSecretValues::Values()->front(), u"hunter2");
  EXPECT_TRUE(TSecretValues::MaskInPlace(text));
  // Had "hunter" been replaced first, "hunter2" would have become "*****2". The two adjacent
  // occurrences give two masks, ten stars in a row.
  EXPECT_EQ(text, u"pw=***** pin=***** **********");
  EXPECT_EQ(TSecretValues::Mask(u"nothing here"), u"nothing here");
  // A value made of the mask's own character does not feed on the masks it leaves.
  TSecretValues::Add(u"****");
  EXPECT_EQ(TSecretValues::Mask(u"a **** b"), u"a ***** b");
  TSecretValues::ClearForTesting();
  EXPECT_EQ(TSecretValues::Mask(u"hunter2"), u"hunter2");
}

TEST(SecretValues, AValueTooShortToMaskIsKeptForAWarningNotForMasking) {
  TSecretValues::ClearForTesting();
  struct Case {
    const Char* value;
    const Char* name;
    bool masked;
  } cases[] = {{u"p", u"Y", false}, {u"ab", u"", false}, {u"abc", u"Pin", false}, {u"abcd", u"Long", true}};
  for (const Case& c : cases) EXPECT_EQ(TSecretValues::Add(c.value, c.name), c.masked) << ToUtf8(c.value);
  // The held "p", "ab" and "abc" change nothing, not even inside "apple"; the four-character value
  // is the first length that is masked.
  EXPECT_EQ(TSecretValues::Mask(u"apple ab abc abcd"), u"apple ab abc *****");
  TSecretValues::Add(u"p", u"Later");  // known already: no second warning
  EXPECT_TRUE(TSecretValues::HasShortValueWarnings());
  const std::vector<String> warnings = TSecretValues::TakeShortValueWarnings();
  EXPECT_FALSE(TSecretValues::HasShortValueWarnings());
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0],
            u"The value of password variable Y is shorter than 4 characters: too short to mask elsewhere, it is not "
            u"masked inside other text (the variable's own value still shows as \"*****\")");
  EXPECT_TRUE(warnings[1].starts_with(u"A password value is shorter than 4 characters"));
  // The values are searched with blanks around them, because a bare "p" also occurs in the
  // warning's own words, such as "password".
  for (const String& warning : warnings)
    for (const Char* value : {u" p ", u" ab ", u" abc "}) EXPECT_EQ(warning.find(value), String::npos);
  EXPECT_TRUE(TSecretValues::TakeShortValueWarnings().empty());
  TSecretValues::Add(u"xy", u"New");
  EXPECT_EQ(TSecretValues::TakeShortValueWarnings().size(), 1u);
  TSecretValues::ClearForTesting();
}

TEST(SecretValues, AddedWhileOtherThreadsMask) {
  TSecretValues::ClearForTesting();
  std::thread writer([] {
    // The suffix runs from one to seven x, so the first seven rounds add new values and the later
    // ones repeat them.
    for (int i = 0; i < 200; ++i) TSecretValues::Add(u"secret-" + String(1 + i % 7, u'x'));
  });
  for (int i = 0; i < 2000; ++i) {
    const String masked = TSecretValues::Mask(u"value secret-xxxxxxx");
    // The result depends on how far the writer has come. While "secret-x" is the longest value
    // held, the text becomes "value *****xxxxxx"; before the first Add it is unchanged.
    EXPECT_TRUE(masked == u"value secret-xxxxxxx" || masked.find(u"*****") != String::npos) << ToUtf8(masked);
  }
  writer.join();
  // After the join the seven-x value is certain to be held, and being the longest it is replaced
  // first, leaving no x behind.
  EXPECT_EQ(TSecretValues::Mask(u"value secret-xxxxxxx"), u"value *****");
  TSecretValues::ClearForTesting();
}

}  // namespace
}  // namespace ql
