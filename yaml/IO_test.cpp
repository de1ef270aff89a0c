// The string and stream readers: positions, lines, encodings, chunk edges and the mark.
#include "yaml/IO.h"

#include <gtest/gtest.h>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"

namespace ql::yaml {
namespace {

// Checks how the string reader and the stream reader report text, positions and errors, and pins
// down where the two differ. The struct feeds raw bytes through a memory stream, rewound to 0 so
// that reading starts at the first byte, and ReadAll drains a reader into one string for
// comparison. Stream is declared before Reader, so it is destroyed after the reader that holds its
// address.
struct TStreamReader {
  explicit TStreamReader(const std::string& bytes) {
    Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    Stream.SetPosition(0);
    Reader = TInputReaderFactory::CreateFromStream(&Stream);
  }
  TMemoryStream Stream;
  PInputReader Reader;
};

String ReadAll(IInputReader& r) {
  String out;
  while (!r.IsEOF()) out.push_back(r.Read());
  return out;
}

TEST(YAMLInput, EmptyInputs) {
  TStreamReader s("");
  const PInputReader str = TInputReaderFactory::CreateFromString(u"");
  for (IInputReader* r : {str.get(), s.Reader.get()}) {
    EXPECT_TRUE(r->IsEOF());
    EXPECT_EQ(r->GetPosition(), -1);
    EXPECT_EQ(r->GetLine(), -1);
    EXPECT_EQ(r->GetColumn(), -1);
    EXPECT_EQ(r->GetCurrent(), 0);
  }
}

TEST(YAMLInput, LoneCarriageReturnStartsALineOnlyInTheStreamReader) {
  auto str = TInputReaderFactory::CreateFromString(u"a\rb");
  TStreamReader s("a\rb");
  // Two characters go, the "a" and the carriage return, which leaves both readers on "b".
  str->Read(2);
  s.Reader->Read(2);
  EXPECT_EQ(str->GetCurrent(), u'b');
  EXPECT_EQ(str->GetLine(), 1);
  EXPECT_EQ(s.Reader->GetCurrent(), u'b');
  EXPECT_EQ(s.Reader->GetLine(), 2);
  EXPECT_EQ(s.Reader->GetColumn(), 1);
  EXPECT_EQ(str->Peek(0), u'b');
  EXPECT_EQ(s.Reader->Peek(0), u'b');
  // Looking past the end gives 0 instead of an error.
  EXPECT_EQ(str->Peek(5), 0);
  EXPECT_EQ(s.Reader->Peek(5), 0);
  EXPECT_EQ(str->GetPrevious(), u'\r');
}

TEST(YAMLInput, ByteOrderMarksChooseTheEncoding) {
  // The length is passed because the text holds zero bytes, at which a plain C string would end.
  TStreamReader be(std::string("\xFE\xFF\x00\x41\x00\x42", 6));
  EXPECT_EQ(ReadAll(*be.Reader), u"AB");
  TStreamReader le(std::string("\xFF\xFE\x41\x00", 4));
  EXPECT_EQ(ReadAll(*le.Reader), u"A");
  TStreamReader utf8("\xEF\xBB\xBF\xC3\xA9");
  EXPECT_EQ(ReadAll(*utf8.Reader), u"é");
  TStreamReader plain("\xC3\xA9x");
  EXPECT_EQ(ReadAll(*plain.Reader), u"éx");
  // A mark later in the text is a character like any other.
  TStreamReader middle("a\xEF\xBB\xBF");
  EXPECT_EQ(ReadAll(*middle.Reader), u"a\uFEFF");
}

TEST(YAMLInput, CharacterAcrossTheChunkEdgeArrivesWhole) {
  std::string bytes(8191, 'x');
  bytes += "\xE2\x82\xAC";  // the euro sign: bytes 8191 to 8193
  bytes += "y";
  TStreamReader s(bytes);
  const String text = ReadAll(*s.Reader);
  // 8191 letters, one euro sign and one "y": three bytes became a single character.
  ASSERT_EQ(text.size(), 8193u);
  EXPECT_EQ(text[8191], u'€');
  EXPECT_EQ(text[8192], u'y');
}

TEST(YAMLInput, RestoreAfterRefillsGivesTheSameCharacters) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "ab\n";
  TStreamReader s(bytes);
  IInputReader& r = *s.Reader;
  // 33 lines of three characters and one more, so the mark lies inside a line and the column is
  // tested too.
  r.Read(100);
  r.SavePosition();
  const int line = r.GetLine(), column = r.GetColumn();
  String first;
  for (int i = 0; i < 12000; ++i) first.push_back(r.Read());
  r.RestorePosition();
  EXPECT_EQ(r.GetLine(), line);
  EXPECT_EQ(r.GetColumn(), column);
  String again;
  for (int i = 0; i < 12000; ++i) again.push_back(r.Read());
  EXPECT_EQ(first, again);
  // The first restore used up the mark.
  EXPECT_THROW(r.RestorePosition(), Exception);
}

TEST(YAMLInput, Errors) {
  TStreamReader s("abc");
  s.Reader->SavePosition();
  // The stream reader holds one mark at a time and refuses a second.
  EXPECT_THROW(s.Reader->SavePosition(), Exception);
  EXPECT_THROW(s.Reader->Read(-1), EArgumentException);
  EXPECT_THROW(TInputReaderFactory::CreateFromStream(nullptr), EArgumentNilException);
  EXPECT_THROW(TInputReaderFactory::CreateFromFile(u"/nonexistent/x.yaml"), EStreamError);
  auto str = TInputReaderFactory::CreateFromString(u"ab");
  str->SavePosition();
  str->Read();
  str->SavePosition();  // the string reader just moves its mark
  str->Read();
  // Back to the second mark, after "a"; the first would give "a" here.
  str->RestorePosition();
  EXPECT_EQ(str->GetCurrent(), u'b');
}

}  // namespace
}  // namespace ql::yaml
