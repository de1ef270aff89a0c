/*
 * Checks the encodings by exact bytes, by round trip and by detection from a byte-order mark.
 * Expected encodings are compared by address, which works because each accessor returns the same
 * object on every call.
 */
#include "platform/rtl/Encoding.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql {
namespace {

TEST(Encoding, StandardEncodingsRoundTrip) {
  const String text = u"A\u00e9\u20ac";
  EXPECT_EQ(TEncoding::ANSI()->GetBytes(text), (TBytes{0x41, 0xE9, 0x80}));
  EXPECT_EQ(TEncoding::ANSI()->GetString(TBytes{0x41, 0xE9, 0x80}), text);
  EXPECT_EQ(TEncoding::ANSI()->GetBytes(u"\u4e2d"), (TBytes{'?'}));
  EXPECT_EQ(TEncoding::Unicode()->GetBytes(u"A"), (TBytes{0x41, 0x00}));
  EXPECT_EQ(TEncoding::BigEndianUnicode()->GetBytes(u"A"), (TBytes{0x00, 0x41}));
  // 1250 and 28591 bring the iconv path into the same round trip as the built-in classes.
  for (const TEncoding* e : {TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode(),
                             TEncoding::GetEncoding(1250), TEncoding::GetEncoding(28591)})
    EXPECT_EQ(e->GetString(e->GetBytes(u"A\u00e9")), u"A\u00e9") << e->CodePage();
  EXPECT_THROW(TEncoding::GetEncoding(99999), EEncodingError);
}

TEST(Encoding, BufferEncodingFromMark) {
  struct Case {
    TBytes bytes;
    const TEncoding* want;
    size_t len;
  };
  const Case cases[] = {
      {{0xEF, 0xBB, 0xBF, 'a'}, TEncoding::UTF8(), 3},
      {{0xFF, 0xFE, 'a', 0}, TEncoding::Unicode(), 2},
      {{0xFE, 0xFF, 0, 'a'}, TEncoding::BigEndianUnicode(), 2},
      {{'a', 'b'}, TEncoding::Default(), 0},
      {{}, TEncoding::Default(), 0},
  };
  for (const auto& c : cases) {
    // Starts as null for each case to request detection; a pointer left from the previous case
    // would only be checked for its own mark.
    const TEncoding* e = nullptr;
    EXPECT_EQ(TEncoding::GetBufferEncoding(c.bytes.data(), c.bytes.size(), e), c.len);
    EXPECT_EQ(e, c.want);
  }
}

}  // namespace
}  // namespace ql
