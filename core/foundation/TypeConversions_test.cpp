// Tests of the boolean, character and hexadecimal conversions.
#include "core/foundation/TypeConversions.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql {
namespace {

using namespace TypeConversions;

TEST(TypeConversions, Booleans) {
  EXPECT_EQ(BooleanToString(true), u"True");
  EXPECT_EQ(BooleanToText(false), u"False");
  EXPECT_TRUE(StringToBoolean(u"tRuE"));
  // Nothing is trimmed and no other word for yes counts, so " true" with its leading space is
  // false.
  for (const Char* no : {u"1", u"yes", u" true", u"False", u""}) EXPECT_FALSE(StringToBoolean(no));
  EXPECT_EQ(BooleanToPlusMinus(0xFFFF), u"+");
  EXPECT_EQ(BooleanToPlusMinus(0), u"-");
}

TEST(TypeConversions, CharactersAndHex) {
  EXPECT_EQ(CharToHex(u'A'), u"41");
  EXPECT_EQ(CharToHex(u'\0'), u"00");
  EXPECT_EQ(CharToHex(static_cast<Char>(300)), u"12C");
  EXPECT_EQ(HexToChar(u"41"), u'A');
  EXPECT_EQ(HexToChar(u"ff"), u'\xFF');
  // "041" would parse as 0x41, so it is the length check alone that must refuse it.
  for (const Char* bad : {u"4", u"041", u""}) {
    try {
      HexToChar(bad);
      // Reached only when nothing was thrown; the failure is not fatal, so the remaining inputs
      // still run.
      ADD_FAILURE() << ToUtf8(bad);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), u"Bad format of HexStr : " + String(bad));
    }
  }
  EXPECT_THROW(HexToChar(u"zz"), EConvertError);
  // "-1" has two characters and passes the length check, so the parse must refuse the sign.
  EXPECT_THROW(HexToChar(u"-1"), EConvertError);
}

}  // namespace
}  // namespace ql
