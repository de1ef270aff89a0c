// Tests of the character reader.
#include "core/variables/lexing/TextReader.h"

#include <gtest/gtest.h>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"

namespace ql {
namespace {

// Drives the reader through short literal texts and small in-memory streams, checking returned
// characters against the offset and line after each move. Positions are 1-based, and a result of 0
// means there was no character at that place. The order of calls within a test matters, because
// each read starts where the last one stopped.
TEST(TextReader, EmptyText) {
  TTextReader r(u"");
  EXPECT_EQ(r.Read(), 0);
  EXPECT_TRUE(r.GetIsAtStart());
  EXPECT_EQ(r.GetOffset(), -1);
  EXPECT_EQ(r.SubString(1, 3), u"");
  r.SetOffset(1);
  EXPECT_TRUE(r.GetIsAtEnd());
}

TEST(TextReader, LinesRiseOnCrAndFallOnLf) {
  TTextReader r(u"a\r\nb");
  EXPECT_EQ(r.Read(), u'a');
  EXPECT_EQ(r.Read(), u'\r');
  EXPECT_EQ(r.GetLine(), 2);
  EXPECT_EQ(r.Read(), u'\n');
  EXPECT_EQ(r.GetLine(), 2);
  EXPECT_EQ(r.Read(), u'b');
  EXPECT_EQ(r.Read(), 0);
  EXPECT_EQ(r.GetOffset(), 5);  // no move at the end
  // SetOffset moves the position alone; the line stays at 2, which the reverse reads below rely
  // on.
  r.SetOffset(4);
  EXPECT_EQ(r.ReadReverse(), u'b');
  EXPECT_EQ(r.ReadReverse(), u'\n');
  EXPECT_EQ(r.GetLine(), 1);
  EXPECT_EQ(r.ReadReverse(), u'\r');
  // The CR does not lower the line again, so stepping back over CR LF undoes exactly one line.
  EXPECT_EQ(r.GetLine(), 1);
}

TEST(TextReader, PeekStackAndSubString) {
  TTextReader r(u"hello");
  r.Read();
  EXPECT_EQ(r.Peek(), u'e');
  // Peek(2) looks at 2 + 2 - 1 = 3, the first "l", so Peek(1) equals Peek().
  EXPECT_EQ(r.Peek(2), u'l');
  EXPECT_EQ(r.PeekReverse(), 0);  // position - 2
  r.Read();
  EXPECT_EQ(r.PeekReverse(), u'h');
  EXPECT_EQ(r.PeekReverse(2), 0);
  r.SetOffset(2);
  r.Push();
  r.Read();
  r.Read();
  EXPECT_TRUE(r.GetHasStackEntries());
  EXPECT_TRUE(r.Pop());
  EXPECT_EQ(r.GetOffset(), 2);
  EXPECT_FALSE(r.Pop());
  EXPECT_TRUE(r.ReadTo(u'l'));
  // From offset 2 the search reads "e" and then the "l" at 3, and stops just after it.
  EXPECT_EQ(r.GetOffset(), 4);
  // A failed search is not undone: the reader is left at the end of the text.
  EXPECT_FALSE(r.ReadTo(u'z'));
  EXPECT_EQ(r.SubString(2, 3), u"ell");
  EXPECT_EQ(r.SubString(4, 99), u"lo");
  EXPECT_EQ(r.SubString(0, 2), u"");
  EXPECT_EQ(r.SubString(6, 1), u"");
  EXPECT_THROW(r.ReadReverseTo(u'h'), ENotImplemented);
  TTextReader at(u"abc", 3, 2);
  EXPECT_EQ(at.GetLine(), 3);
  EXPECT_EQ(at.Current(), u'b');
}

// The first three cases encode the same text as UTF-8, UTF-16 LE and UTF-16 BE. In the last, 0xE9
// opens a three-byte UTF-8 sequence that is cut short, so the bytes are not valid UTF-8 and are
// decoded as ANSI.
TEST(TextReader, StreamDecodedByByteOrderMark) {
  struct Case {
    std::vector<uint8_t> bytes;
    String text;
  } cases[] = {
      {{0xEF, 0xBB, 0xBF, 'a', 0xC3, 0xA9}, u"a\u00e9"},
      {{0xFF, 0xFE, 'a', 0, 0xE9, 0}, u"a\u00e9"},
      {{0xFE, 0xFF, 0, 'a', 0, 0xE9}, u"a\u00e9"},
      {{'a', 0xE9, 0x80}, u"a\u00e9\u20ac"},  // no mark: ANSI
  };
  for (const auto& c : cases) {
    TMemoryStream s;
    s.WriteBuffer(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
    // Writing leaves the stream at its end, and the reader takes only what follows the current
    // position.
    s.SetPosition(0);
    TTextReader r(s);
    EXPECT_EQ(r.GetContent(), c.text);
    EXPECT_EQ(r.GetLength(), static_cast<int32_t>(c.text.size()));
  }
}

}  // namespace
}  // namespace ql
