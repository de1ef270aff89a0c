#include "base/Text.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(Text, Utf8AroundTheAsciiBlocks) {
  // Each width of sequence at every offset of the 16-byte ASCII blocks, and a surrogate pair that
  // straddles ToUtf8's pieces.
  for (const String& ch : {String(u"\u00e9"), String(u"\u20ac"), String(u"\U0001F600")}) {
    for (size_t at = 0; at < 40; ++at) {
      const String s = String(at, u'x') + ch + String(20, u'y');
      const std::string utf8 = ToUtf8(s);
      EXPECT_EQ(utf8.size(), s.size() - ch.size() + (ch.size() == 2 ? 4 : ch[0] < 0x800 ? 2 : 3));
      EXPECT_EQ(FromUtf8(utf8), s) << at;
    }
  }
  const String straddling = String(1023, u'x') + u"\U0001F600";
  EXPECT_EQ(ToUtf8(straddling), std::string(1023, 'x') + "\xF0\x9F\x98\x80");
}

TEST(Text, LenientUtf8ReplacesEachBadByte) {
  const struct {
    const char* bytes;
    const char16_t* text;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xE2\x82", u"\uFFFD\uFFFD"},  // cut by the end
      {"\xE2\x82"
       "A",
       u"\uFFFD\uFFFDA"},                                 // cut by a non-continuation
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FromUtf8(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(IsValidUtf8(c.bytes), FromUtf8(c.bytes).find(u'\uFFFD') == String::npos) << c.bytes;
  }
}

TEST(Text, StrictUtf8StopsAtCutsAndMalformedBytes) {
  Char out[32];
  Utf8Decoded r = DecodeUtf8Strict("ab\xE2\x82", out);  // the euro sign's last byte comes later
  EXPECT_EQ(r.consumed, 2u);
  EXPECT_EQ(r.produced, 2u);
  EXPECT_FALSE(r.malformed);
  EXPECT_TRUE(r.nonAscii);
  r = DecodeUtf8Strict(
      "\xE2\x82\xAC"
      "c",
      out);
  EXPECT_EQ(String(out, r.produced), u"\u20acc");
  EXPECT_EQ(r.consumed, 4u);
  r = DecodeUtf8Strict("ab\xE2(", out);  // a cut that is already malformed
  EXPECT_TRUE(r.malformed);
  EXPECT_EQ(r.consumed, 2u);
  r = DecodeUtf8Strict("plain", out);
  EXPECT_FALSE(r.nonAscii || r.malformed);
  EXPECT_EQ(r.consumed, 5u);
}

TEST(Text, EncodeUtf8ReplacesLoneSurrogates) {
  const String s = {u'a', Char(0xDC00), Char(0xD83D), Char(0xDE00), Char(0xD800)};
  char out[16];
  EXPECT_EQ(std::string(out, EncodeUtf8(s, out)), "a\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(Text, Utf16Bytes) {
  const uint8_t le[] = {0xFF, 0xFE, 'h', 0, 0xAC, 0x20, 'x'};  // mark, "h\u20ac", a dangling byte
  EXPECT_EQ(FromUtf16LE(le, sizeof le, true), u"h\u20ac");
  EXPECT_EQ(FromUtf16LE(le, sizeof le), u"\uFEFFh\u20ac");
  EXPECT_EQ(FromUtf16LE(le + 2, 4, true), u"h\u20ac");  // no mark to skip
  const uint8_t be[] = {0xFE, 0xFF, 0, 'h', 0x20, 0xAC};
  EXPECT_EQ(FromUtf16BE(be, sizeof be, true), u"h\u20ac");
  EXPECT_EQ(ToUtf16LE(u"h\u20ac", true), std::vector<uint8_t>(le, le + 6));
  EXPECT_EQ(ToUtf16LE(u"h\u20ac"), std::vector<uint8_t>(le + 2, le + 6));
  EXPECT_EQ(ToUtf16BE(u"h\u20ac", true), std::vector<uint8_t>(be, be + 6));
  EXPECT_TRUE(FromUtf16LE(nullptr, 0).empty());
}

TEST(Text, AsciiCaseAndFoldedHash) {
  // Only A-Z and a-z change: not the neighbours of either range, nor letters beyond ASCII.
  EXPECT_EQ(AsciiLower(u"@AZ[`az{\u00c9\u00e9"), u"@az[`az{\u00c9\u00e9");
  EXPECT_EQ(AsciiUpper(u"@AZ[`az{\u00c9\u00e9"), u"@AZ[`AZ{\u00c9\u00e9");
  EXPECT_EQ(AsciiUpper('q'), 'Q');
  EXPECT_EQ(AsciiLower('\xC3'), '\xC3');
  // FNV-1a 64's offset basis and the value of "a", as published.
  EXPECT_EQ(FoldedHash(u""), 14695981039346656037ull);
  EXPECT_EQ(FoldedHash(u"a"), 0xAF63DC4C8601EC8Cull);
  EXPECT_EQ(FoldedHash(u"Path\\To"), FoldedHash(u"pATH\\tO"));
  EXPECT_NE(FoldedHash(u"\u00c9"), FoldedHash(u"\u00e9"));
}

}  // namespace
}  // namespace ql
