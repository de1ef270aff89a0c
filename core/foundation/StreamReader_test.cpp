/*
 * Feeds the reader byte strings from memory and checks the decoded text, the line ends, the
 * encoding chosen and the errors for bad arguments. Several inputs are sized to the reader's
 * block, 4096 bytes by default, so that a character or a CR LF pair falls at the point where one
 * read stops and the next begins.
 */
#include "core/foundation/StreamReader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql {
namespace {

TBytesStream Stream(const std::string& bytes) { return TBytesStream(TBytes(bytes.begin(), bytes.end())); }

TEST(StreamReader, CharactersAcrossTheReadBoundaryStayWhole) {
  // The first block ends at byte 4096. With 4093 letters it cuts the three-byte character after
  // its first byte, with 4095 the two-byte one; with 4094 and 4096 it ends between characters.
  for (size_t pad = 4093; pad <= 4096; ++pad) {
    TBytesStream s = Stream(std::string(pad, 'a') + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80!");
    TStreamReader r(&s);
    const String text = r.ReadToEnd();
    // The five units are one each for the first two characters, two for the surrogate pair and one
    // for "!".
    ASSERT_EQ(text.size(), pad + 5);
    EXPECT_EQ(text.substr(pad), u"\u00E9\u20AC\U0001F600!");
  }
  // UTF-16 with a surrogate pair on the boundary.
  std::string bytes = "\xFF\xFE";
  // The 2 bytes of the mark and 2047 units of 2 bytes make 4096 bytes, so the pair opens the
  // second block.
  for (int i = 0; i < 2047; ++i) bytes += std::string("x\0", 2);
  bytes += std::string("\x3D\xD8\x00\xDE", 4);
  TBytesStream s = Stream(bytes);
  TStreamReader r(&s);
  const String text = r.ReadToEnd();
  EXPECT_EQ(r.CurrentEncoding(), TEncoding::Unicode());
  EXPECT_EQ(text.substr(2047), u"\U0001F600");
}

TEST(StreamReader, LinesEndAtCrLfOrCrOrLf) {
  std::string bytes =
      "\xEF\xBB\xBF"
      "one\r\ntwo\nthree\r";
  TBytesStream s = Stream(bytes);
  TStreamReader r(&s);
  EXPECT_EQ(r.ReadLine(), u"one");
  EXPECT_EQ(r.ReadLine(), u"two");
  EXPECT_FALSE(r.EndOfStream());
  EXPECT_EQ(r.ReadLine(), u"three");
  // The CR that closes "three" is the last byte, and no empty line follows it.
  EXPECT_TRUE(r.EndOfStream());
  EXPECT_EQ(r.ReadLine(), u"");
  EXPECT_EQ(r.Read(), -1);
  EXPECT_EQ(r.Peek(), -1);

  r.Rewind();  // the mark is skipped again
  EXPECT_EQ(r.Peek(), u'o');
  Char buf[8] = {};
  EXPECT_EQ(r.Read(buf, 1, 3), 3);
  EXPECT_EQ(String(buf + 1, 3), u"one");

  // CR at the end of one block, LF at the start of the next: one line end.
  TBytesStream s2 = Stream(std::string(127, 'z') + "\r\nnext");
  TStreamReader r2(&s2, TEncoding::UTF8(), false, 128);
  EXPECT_EQ(r2.ReadLine(), String(127, u'z'));
  EXPECT_EQ(r2.ReadLine(), u"next");
}

TEST(StreamReader, EncodingsAndNullArguments) {
  TBytesStream s = Stream("caf\xE9");
  TStreamReader r(&s, TEncoding::ANSI(), true);
  // There is no mark, so the encoding passed in stays in use even with detection on.
  EXPECT_EQ(r.ReadToEnd(), u"caf\u00E9");
  // The length is given because the text contains zero bytes, at which a plain literal would end.
  TBytesStream be = Stream(std::string("\xFE\xFF\0h\0i", 6));
  TStreamReader rb(&be, TEncoding::ANSI(), true);
  EXPECT_EQ(rb.ReadToEnd(), u"hi");
  EXPECT_EQ(rb.CurrentEncoding(), TEncoding::BigEndianUnicode());

  try {
    TStreamReader bad(static_cast<TStream*>(nullptr));
    FAIL() << "no exception";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), u"Parameter Stream cannot be nil");
  }
  EXPECT_THROW(TStreamReader(&s, static_cast<const TEncoding*>(nullptr)), EArgumentException);
  EXPECT_THROW(TStreamReader(String(u"/nonexistent/file")), EFOpenError);

  TBytesStream trunc = Stream("ab\xE2\x82");  // the stream ends inside a character
  TStreamReader rt(&trunc);
  // Only the whole characters are compared; what the two cut bytes decode to is left open.
  EXPECT_EQ(rt.ReadToEnd().substr(0, 2), u"ab");
  EXPECT_TRUE(rt.EndOfStream());
}

}  // namespace
}  // namespace ql
