/*
 * Checks the text conversions, the placeholder syntax and the exception base together, since
 * Format reports its errors through EConvertError and that class stores its message in UTF-16 and
 * UTF-8. The placeholder cases are a table of results and expected texts, while the mismatch cases
 * must throw with the exact message.
 */
#include "base/Format.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql {
namespace {

TEST(Text, Utf8RoundTripAndReplacement) {
  // The characters take one, two, three and four bytes in UTF-8, and the last needs a surrogate
  // pair.
  const String s = u"a\u00e9\u20ac\U0001F600z";
  EXPECT_EQ(ToUtf8(s), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(FromUtf8(ToUtf8(s)), s);
  // Lone surrogates and invalid bytes become U+FFFD instead of failing.
  EXPECT_EQ(ToUtf8(String(1, Char(0xD800))), "\xEF\xBF\xBD");
  // The literal is split because the hex escape would otherwise take in the b as another digit.
  EXPECT_EQ(FromUtf8("a\xFF"
                     "b"),
            u"a\uFFFDb");
  // A sequence cut by the end yields one replacement for each of its bytes.
  EXPECT_EQ(FromUtf8("\xE2\x82"), u"\uFFFD\uFFFD");
  EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // encoded surrogate
}

TEST(Format, Placeholders) {
  struct Case {
    String got;
    String want;
  };
  const Case cases[] = {
      {Format(u"%s has %d items", u"list", 3), u"list has 3 items"},
      {Format(u"%%"), u"%"},
      {Format(u"%x", 255), u"FF"},
      {Format(u"%.8X", 0xABCu), u"00000ABC"},
      {Format(u"$%.8X", 0xCBF43926u), u"$CBF43926"},
      {Format(u"%5.2f|", 3.14159), u" 3.14|"},
      {Format(u"%-6s|", u"ab"), u"ab    |"},
      {Format(u"%6s|", u"ab"), u"    ab|"},
      {Format(u"%.3d", 7), u"007"},
      {Format(u"%d", -42), u"-42"},
      {Format(u"%u", 42u), u"42"},
      {Format(u"%1:s %0:s", u"a", u"b"), u"b a"},
      {Format(u"%0:s-%s", u"a", u"b"), u"a-b"},
      {Format(u"%*d", 4, 5), u"   5"},
      {Format(u"%.2s", u"abcdef"), u"ab"},
      {Format(u"%n", 1234567.5), u"1,234,567.50"},
      {Format(u"%e", 1234.5), u"1.23450000000000E+003"},
      {Format(u"%g", 0.5), u"0.5"},
      {Format(u"%d", int64_t(-9223372036854775807LL - 1)), u"-9223372036854775808"},
      {Format(u"%s", u'c'), u"c"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToUtf8(c.got), ToUtf8(c.want));
}

TEST(Format, MismatchRaisesConvertError) {
  // In turn: a text given to a number type, too few arguments, a format that ends after the
  // percent sign, and an unknown type.
  for (auto f : {u"%d", u"%s %s", u"%", u"%q"}) {
    try {
      if (String(f) == u"%d")
        Format(f, u"x");
      else
        Format(f, u"x");
      ADD_FAILURE() << ToUtf8(f);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), u"Format '" + String(f) + u"' invalid or incompatible with argument");
    }
  }
}

TEST(Exception, MessageAndWhat) {
  EConvertError e(u"bad \u00e9");
  EXPECT_EQ(e.Message(), u"bad \u00e9");
  EXPECT_STREQ(e.what(), "bad \xC3\xA9");
  EXPECT_STREQ(e.ClassName(), "EConvertError");
  // Asking through the base checks that ClassName is dispatched on the dynamic type.
  const Exception& base = e;
  EXPECT_STREQ(base.ClassName(), "EConvertError");
}

}  // namespace
}  // namespace ql
