/*
 * Pins the text, number and quoting routines to literal inputs and results. The tests share no
 * state. Parsing failures are checked both as a false return from the Try forms and as an
 * EConvertError from the raising ones.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql {
namespace {

TEST(SysUtils, CaseKeepsLengthAndAsciiRules) {
  EXPECT_EQ(UpperCase(u"ab\u00e9"), u"AB\u00e9");      // ASCII only
  EXPECT_EQ(AnsiUpperCase(u"ab\u00e9"), u"AB\u00c9");  // every code unit
  EXPECT_EQ(AnsiUpperCase(u"\u00df").size(), 1u);      // no expansion to "SS"
  // A high surrogate without its partner has no case mapping, so it must come back unchanged.
  const String lone(1, Char(0xD800));
  EXPECT_EQ(AnsiUpperCase(lone), lone);
  EXPECT_TRUE(SameText(u"Build", u"bUILD"));
  EXPECT_FALSE(SameText(u"\u00e9", u"\u00c9"));
  EXPECT_TRUE(AnsiSameText(u"\u00e9", u"\u00c9"));
  // By plain code units 'a' (97) sorts after 'A' (65); the negative result shows that case is
  // folded first and that c against d decides.
  EXPECT_LT(CompareText(u"abc", u"ABD"), 0);
  EXPECT_GT(CompareStr(u"b", u"a"), 0);
}

TEST(SysUtils, IntegerParsing) {
  struct Case {
    const char16_t* text;
    bool ok;
    int32_t value;
  };
  // Decimal stops at the signed range, so 2147483648 fails, while hexadecimal may fill all 32 bits
  // and $FFFFFFFF reads as -1.
  const Case cases[] = {
      {u"42", true, 42},
      {u" -7", true, -7},
      {u"+3", true, 3},
      {u"$FF", true, 255},
      {u"0x10", true, 16},
      {u"2147483647", true, 2147483647},
      {u"-2147483648", true, INT32_MIN},
      {u"2147483648", false, 0},
      {u"", false, 0},
      {u"12a", false, 0},
      {u"4 ", false, 0},
      {u"-", false, 0},
      {u"$FFFFFFFF", true, -1},
  };
  for (const auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << ToUtf8(c.text);
    // Failing rows leave the value unchecked, so their 0 promises nothing about v after a failure.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << ToUtf8(c.text);
    }
  }
  try {
    StrToInt(u"x1y");
    // Reached only when nothing was thrown; without it, accepting the text would pass the test.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), u"'x1y' is not a valid integer value");
  }
}

TEST(SysUtils, CountsSaturateAtTheBoundsOfTheirType) {
  EXPECT_EQ(AddCount<int32_t>(2, 3), 5);
  EXPECT_EQ(AddCount<int32_t>(2000000000, 2000000000), INT32_MAX);
  EXPECT_EQ(AddCount<int32_t>(0, INT64_MAX), INT32_MAX);
  EXPECT_EQ(AddCount<int32_t>(-2000000000, -2000000000), INT32_MIN);
  // A total at the bound is not stuck there: a negative count still lowers it.
  EXPECT_EQ(AddCount<int32_t>(INT32_MAX, -1), INT32_MAX - 1);
  EXPECT_EQ(AddCount<int64_t>(INT64_MAX - 1, 5), INT64_MAX);
  EXPECT_EQ(AddCount<int64_t>(INT64_MIN, -1), INT64_MIN);
}

TEST(SysUtils, FloatsUseDotAndBooleans) {
  EXPECT_DOUBLE_EQ(StrToFloat(u"1.5"), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloat(u"-2.5E3"), -2500);
  double d;
  EXPECT_FALSE(TryStrToFloat(u"1,5", d));
  EXPECT_FALSE(TryStrToFloat(u"nan", d));
  EXPECT_EQ(FloatToStr(0.1), u"0.1");
  EXPECT_EQ(FloatToStr(3.0), u"3");
  EXPECT_EQ(FloatToStr(1e20), u"1E+20");
  EXPECT_TRUE(StrToBool(u"true"));
  EXPECT_FALSE(StrToBool(u"0"));
  EXPECT_TRUE(StrToBool(u"-1"));
  EXPECT_EQ(BoolToStr(true), u"-1");
  EXPECT_EQ(BoolToStr(false, true), u"False");
  EXPECT_THROW(StrToBool(u"yes"), EConvertError);
}

TEST(SysUtils, CopyPosTrimQuotes) {
  EXPECT_EQ(Copy(u"Hello", 2, 3), u"ell");
  // Index 0 is clipped to the start without using up any of the count, so two characters come
  // back, not one.
  EXPECT_EQ(Copy(u"Hello", 0, 2), u"He");
  EXPECT_EQ(Copy(u"Hello", 9, 2), u"");
  EXPECT_EQ(Copy(u"Hello", 4), u"lo");
  EXPECT_EQ(Pos(u"l", u"Hello"), 3u);
  EXPECT_EQ(Pos(u"l", u"Hello", 4), 4u);
  EXPECT_EQ(Pos(u"", u"Hello"), 0u);
  EXPECT_EQ(Trim(u" \t a b \r\n"), u"a b");
  EXPECT_EQ(QuotedStr(u"it's"), u"'it''s'");
  EXPECT_EQ(AnsiDequotedStr(u"'it''s'", u'\''), u"it's");
  // The text does not end in a quote, so it does not count as quoted and keeps its opening one.
  EXPECT_EQ(AnsiDequotedStr(u"'a'b", u'\''), u"'a'b");
  EXPECT_EQ(IntToHex(255, 4), u"00FF");
}

}  // namespace
}  // namespace ql
