/*
 * Checks the string list and the streams through their public interface only. The list tests feed
 * text in and compare items, indexes and the text that comes back out; one goes through a
 * temporary file to see how the encoding is picked on loading. The stream tests cover position,
 * growth, gaps and the errors raised for short or failed transfers. No test shares state with
 * another.
 */
#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "base/Exception.h"

namespace ql {
namespace {

TEST(StringList, TextSplitsOnAnyLineEnd) {
  TStringList l;
  // The closing line end finishes "d" and does not start a fifth, empty item.
  l.SetText(u"a\r\nb\nc\rd\r\n");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[3], u"d");
  EXPECT_EQ(l.Text(), u"a\r\nb\r\nc\r\nd\r\n");
  l.SetLineBreak(u"||");
  l.SetText(u"x||y");
  EXPECT_EQ(l.Count(), 2);
}

TEST(StringList, SortedDuplicatesAndFind) {
  TStringList l;
  l.SetSorted(true);
  l.Add(u"b");
  l.Add(u"A");
  l.Add(u"c");
  EXPECT_EQ(l.Add(u"B"), 1);  // dupIgnore, case ignored: the existing index
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0], u"A");
  EXPECT_EQ(l.IndexOf(u"C"), 2);
  l.SetDuplicates(dupError);
  EXPECT_THROW(l.Add(u"a"), EStringListError);
  // "z" is no duplicate, so this throw comes from choosing a position in a sorted list.
  EXPECT_THROW(l.Insert(0, u"z"), EStringListError);
  try {
    l.Get(7);
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (7)");
  }
}

TEST(StringList, NamesAndValues) {
  TStringList l;
  l.Add(u"Key=1");
  l.Add(u"plain");
  l.Add(u"Other=a=b");
  EXPECT_EQ(l.Values(u"key"), u"1");
  EXPECT_EQ(l.Values(u"other"), u"a=b");
  // A line without the separator has an empty name, so IndexOfName does not find it by its whole
  // text either.
  EXPECT_EQ(l.Names(1), u"");
  EXPECT_EQ(l.IndexOfName(u"plain"), -1);
  l.SetValue(u"New", u"x");
  EXPECT_EQ(l[3], u"New=x");
  l.SetValue(u"key", u"");
  EXPECT_EQ(l.IndexOfName(u"Key"), -1);
}

TEST(StringList, DelimitedAndCommaText) {
  TStringList l;
  l.SetCommaText(u"a, \"b c\",\"d\"\"e\",,f,");
  ASSERT_EQ(l.Count(), 6);
  EXPECT_EQ(l[1], u"b c");
  EXPECT_EQ(l[2], u"d\"e");
  EXPECT_EQ(l[3], u"");
  EXPECT_EQ(l[5], u"");
  EXPECT_EQ(l.CommaText(), u"a,\"b c\",\"d\"\"e\",,f,");
  TStringList s;
  s.SetDelimiter(u';');
  s.SetStrictDelimiter(true);
  s.SetDelimitedText(u"a b;c");
  ASSERT_EQ(s.Count(), 2);
  EXPECT_EQ(s[0], u"a b");
  TStringList one;
  one.Add(u"");
  // A lone empty item is written as a pair of quotes, which tells it from an empty list.
  EXPECT_EQ(one.CommaText(), u"\"\"");
}

TEST(StringList, FileRoundTripAndEncodingDetection) {
  char tmpl[] = "/tmp/qlsl_XXXXXX";
  const int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  const String path = FromUtf8(tmpl);
  TStringList l;
  l.Add(u"caf\u00e9");
  // The encoding is given only on saving; LoadFromFile below has to find it from the bytes.
  l.SaveToFile(path, TEncoding::Unicode());
  TStringList r;
  r.LoadFromFile(path);
  EXPECT_EQ(r[0], u"caf\u00e9");
  {  // no mark, not UTF-8: read as ANSI
    TFileStream f(path, fmCreate);
    // 0xE9 opens a three-byte UTF-8 sequence but only one byte follows, so the content cannot be
    // UTF-8.
    const uint8_t bytes[] = {'c', 'a', 'f', 0xE9, 0x80};
    f.WriteBuffer(bytes, sizeof bytes);
  }
  r.LoadFromFile(path);
  EXPECT_EQ(r[0], u"caf\u00e9\u20ac");
  unlink(tmpl);
  try {
    TFileStream missing(u"/nonexistent/x", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message().rfind(u"Cannot open file \"/nonexistent/x\". ", 0), 0u);
  }
}

TEST(Streams, MemoryStreamReadWriteSeek) {
  TMemoryStream m;
  m.WriteBuffer("hello", 5);
  EXPECT_EQ(m.Size(), 5);
  m.SetPosition(1);
  char buf[3];
  m.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "ell");
  // The position is 4 of 5: one byte is left and three are asked for.
  EXPECT_THROW(m.ReadBuffer(buf, 3), EReadError);
  TMemoryStream copy;
  copy.CopyFrom(m, 0);
  EXPECT_EQ(copy.Bytes(), m.Bytes());
  TStringStream s(u"\u00e9");
  EXPECT_EQ(s.Size(), 2);
  EXPECT_EQ(s.DataString(), u"\u00e9");
}

TEST(Streams, MemoryStreamGrowsPastSeveralMegabytesIntact) {
  // Growth moves the bytes into a new, larger block more than once on the way.
  TMemoryStream m;
  std::vector<uint8_t> piece(1000);
  for (int i = 0; i < 7000; ++i) {
    for (size_t j = 0; j < piece.size(); ++j) piece[j] = static_cast<uint8_t>(i + j);
    m.WriteBuffer(piece.data(), static_cast<int64_t>(piece.size()));
  }
  ASSERT_EQ(m.Size(), 7'000'000);
  bool intact = true;
  // Byte k lies in piece k / 1000 at offset k % 1000; the step of 997 makes the samples fall on
  // changing offsets.
  for (size_t k = 0; k < 7'000'000 && intact; k += 997)
    intact = m.Memory()[k] == static_cast<uint8_t>(k / 1000 + k % 1000);
  EXPECT_TRUE(intact);
  // Writing past the end after a seek leaves zeros in the gap.
  m.Seek(3'000'000, soEnd);
  // 3,000,000 past the end of 7,000,000 puts the byte at index 10,000,000.
  m.WriteBuffer("x", 1);
  EXPECT_EQ(m.Size(), 10'000'001);
  EXPECT_EQ(m.Memory()[9'000'000], 0);
  EXPECT_EQ(m.Memory()[10'000'000], 'x');
}

}  // namespace
}  // namespace ql

namespace ql {
namespace {

TEST(Streams, ReadErrorIsNotEndOfData) {
  THandleStream bad(-1);
  char c;
  EXPECT_THROW(bad.Read(&c, 1), EReadError);
  EXPECT_THROW(bad.Write(&c, 1), EWriteError);
}

}  // namespace
}  // namespace ql
