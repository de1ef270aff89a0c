// The buffered stream writer and the string writer.
#include "yaml/StreamWriter.h"

#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql::yaml {
namespace {

// Checks the exact bytes that reach a stream: the encoding mark, the line ends and the moment at
// which buffered text goes out, and lastly the string writer. Where a test has an inner block, the
// block ends the writer's life before the stream is read, because the destructor flushes what is
// still buffered.
std::string Text(const TMemoryStream& s) { return std::string(s.Bytes().begin(), s.Bytes().end()); }

TEST(YAMLStreamWriter, MarkOnlyAtTheStartOfTheStream) {
  TMemoryStream fresh;
  {
    TYAMLStreamWriter w(&fresh, 8192, TEncoding::UTF8(), true);
    w.WriteLine(u"a");
  }
  EXPECT_EQ(Text(fresh),
            "\xEF\xBB\xBF"
            "a\r\n");
  TMemoryStream used;
  used.WriteBuffer("x", 1);
  {
    TYAMLStreamWriter w(&used, 8192, TEncoding::UTF8(), true);
    w.Write(u"é");
  }
  EXPECT_EQ(Text(used), "x\xC3\xA9");
}

TEST(YAMLStreamWriter, FullBuffersGoOutAndTheRestWaitsForFlush) {
  TMemoryStream s;
  TYAMLStreamWriter w(&s, 10, TEncoding::UTF8(), false);  // raised to 128 bytes
  w.Write(String(300, u'x'));
  // 300 bytes fill the 128-byte buffer twice; the other 44 wait.
  EXPECT_EQ(s.Size(), 256);
  w.Flush();
  EXPECT_EQ(s.Size(), 300);
  w.SetNewLine(u"\n");
  w.WriteLine(u"y");
  w.Close();
  EXPECT_EQ(Text(s).substr(300), "y\n");
}

TEST(YAMLStreamWriter, Utf16AndStringWriter) {
  TMemoryStream s;
  {
    TYAMLStreamWriter w(&s, 8192, TEncoding::BigEndianUnicode(), true);
    w.Write(u"A");
  }
  // The length is given because a literal alone would end at its zero byte.
  EXPECT_EQ(Text(s), std::string("\xFE\xFF\x00\x41", 4));
  TYAMLStringWriter sw;
  sw.Write(u"a");
  sw.WriteLine(u"b");
  EXPECT_EQ(sw.ToString(), u"ab\r\n");
}

}  // namespace
}  // namespace ql::yaml
