// The facade: loading and writing strings, streams and files, single and multiple documents.
#include "yaml/YAML.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/rtl/Classes.h"
#include "tests/support/TempFolder.h"

namespace ql::yaml {
namespace {

// Binary mode keeps the bytes as they lie on disk, so a byte order mark and each \r\n can be
// compared exactly. A file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(YAMLFacade, AnchorsMergeSetQueryAndJson) {
  const PYAMLDocument doc = TYAML::LoadFromString(
      u"defaults: &d\n  name: base\n  port: 80\n"
      u"server:\n  <<: *d\n  name: web\n"
      u"hosts: !!set\n  ? a\n  ? b\n");
  // The recursive query sees the mapping after the merge. The server's own name replaces the
  // merged one instead of standing beside it, so two names match, not three, and they come in
  // document order.
  const PYAMLSequence names = doc->Query(u"$..name");
  ASSERT_EQ(names->GetCount(), 2);
  EXPECT_EQ(names->GetNodes(0)->AsString(), u"base");
  EXPECT_EQ(names->GetNodes(1)->AsString(), u"web");
  EXPECT_TRUE(doc->GetRoot()->GetValue(u"hosts")->IsSet());
  auto compact = TYAML::CreateWriterOptions();
  compact->SetPrettyPrint(false);
  // JSON has neither merges, aliases nor sets: the merged port is written out under server, and
  // the set becomes an array of its keys.
  EXPECT_EQ(TYAML::WriteToJSONString(doc->GetRoot(), compact),
            u"{\"defaults\":{\"name\":\"base\",\"port\":80},\"server\":{\"name\":\"web\",\"port\":80},"
            u"\"hosts\":[\"a\",\"b\"]}");
}

TEST(YAMLFacade, UndefinedAliasNamesItsPlace) {
  try {
    TYAML::LoadFromString(u"a: 1\nb: *x\n");
    FAIL();
  } catch (const EYAMLParseException& e) {
    // Positions count from 1 and point at the asterisk: in "b: *x" the b, the colon and the space
    // take columns 1 to 3.
    EXPECT_EQ(e.Message(), u"Undefined alias \"x\" at line 2, column 4");
  }
  try {
    TYAML::LoadAllFromString(u"a: 1\n---\nb: *x\n");
    FAIL();
  } catch (const EYAMLParseException& e) {
    // Only the start is compared, so the position that follows the reason is left unchecked here.
    EXPECT_TRUE(e.Message().starts_with(u"Error in document 2: Undefined alias \"x\"")) << ToUtf8(e.Message());
  }
}

TEST(YAMLFacade, DocumentsAndMarkers) {
  // Empty input is a document holding null, not an error.
  EXPECT_TRUE(TYAML::LoadFromString(u"")->GetIsNull());
  const TYAMLDocuments two = TYAML::LoadAllFromString(u"a: 1\n---\nb: 2\n");
  ASSERT_EQ(two.size(), 2u);
  const String both = TYAML::WriteToString(two);
  // A list of documents is written with start and end markers and a blank line between documents,
  // while a single document, as below, gets no markers.
  EXPECT_EQ(both, u"---\r\na: 1\r\n...\r\n\r\n---\r\nb: 2\r\n...\r\n");
  EXPECT_EQ(TYAML::WriteToString(two[0]), u"a: 1\r\n");
  // An empty list gives empty text rather than "[]", but a list of one is still wrapped in an
  // array.
  EXPECT_EQ(TYAML::WriteToJSONString(TYAMLDocuments{}), u"");
  EXPECT_EQ(TYAML::WriteToJSONString(TYAMLDocuments{TYAML::CreateMapping()}), u"[{}]");
  EXPECT_EQ(TYAML::WriteToJSONString(two), u"[{\r\n  \"a\": 1\r\n},{\r\n  \"b\": 2\r\n}]");
  // Round trip keeps types.
  const PYAMLDocument typed = TYAML::LoadFromString(u"s: 'True'\nn: 'null'\nd: '2024-01-05'\no: '0o17'\n");
  // Written plain, these four texts could be read back as a boolean, a null, a date and an octal
  // number. The writer has to keep them quoted for the reload to see strings.
  const PYAMLDocument again = TYAML::LoadFromString(typed->ToYAMLString());
  for (const Char* key : {u"s", u"n", u"d", u"o"}) EXPECT_TRUE(again->GetRoot()->GetValue(key)->IsString());
}

TEST(YAMLFacade, FilesAndJsonMode) {
  testsupport::TTempFolder dir("yaml");
  const std::string json = (dir.Path() / "data.JSON").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // load opens the file.
  std::ofstream(json) << "{\"a\": [1, 2]}";
  EXPECT_EQ(TYAML::LoadFromFile(FromUtf8(json))->GetRoot()->GetValue(u"a")->GetCount(), 2);
  std::ofstream(json) << "{a: 1}";
  // An unquoted key is good YAML but not JSON, so this throw shows that the extension selects JSON
  // mode whatever its letter case.
  EXPECT_THROW(TYAML::LoadFromFile(FromUtf8(json)), EYAMLParseException);
  // The mode chosen for that file must not leak into the shared defaults: the same text still
  // loads from a string as YAML.
  EXPECT_FALSE(TYAML::DefaultParserOptions()->GetJSONMode());
  EXPECT_EQ(TYAML::LoadFromString(u"{a: 1}")->GetRoot()->GetValue(u"a")->AsInteger(), 1);

  const std::string none = (dir.Path() / "none.yaml").string();
  TYAML::WriteToFile(TYAMLDocuments{}, FromUtf8(none));
  EXPECT_FALSE(std::filesystem::exists(none));
  const std::string out = (dir.Path() / "out.yaml").string();
  const PYAMLDocument doc = TYAML::LoadFromString(u"k: v\n");
  doc->GetOptions()->SetWriteBOM(true);
  TYAML::WriteToFile(TYAMLDocuments{doc, doc}, FromUtf8(out));
  // The mark appears once at the head of the file, although both entries carry the option. No
  // blank line separates the documents here, unlike in the string form.
  EXPECT_EQ(Slurp(out), "\xEF\xBB\xBF---\r\nk: v\r\n...\r\n---\r\nk: v\r\n...\r\n");
  EXPECT_EQ(TYAML::LoadAllFromFile(FromUtf8(out)).size(), 2u);
  TMemoryStream stream;
  TYAML::WriteToJSONStream(TYAMLDocuments{doc}, stream);
  // The document still has its byte order mark option set, yet the JSON stream starts straight
  // with the bracket.
  EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "[{\r\n  \"k\": \"v\"\r\n}]");
  EXPECT_THROW(TYAML::LoadFromStream(nullptr), EArgumentNilException);
}

TEST(YAMLFacade, TextThatIsNotValidFailsAtItsFirstBadCharacter) {
  const std::string far(9000, 'x');  // past the first chunk the reader decodes
  const struct {
    // A std::string can hold NUL bytes, but only if built with an explicit length, as the UTF-16
    // rows are; a bare literal would stop at the first one.
    std::string Bytes;
    const Char* Reason;
    // Columns count decoded characters, not bytes, and skip a byte order mark. In the long row
    // three characters of "k: " and 9000 of filler put the bad byte at 9004.
    int Line, Column;
  } cases[] = {
      {"k: a\xFF\xFE\n", u"Invalid UTF-8 byte 0xFF", 1, 5},
      {"k: \xC0\xAF\n", u"Invalid UTF-8 byte 0xC0", 1, 4},            // overlong "/"
      {"a: 1\nk: \xED\xA0\x80\n", u"Invalid UTF-8 byte 0xED", 2, 4},  // an encoded surrogate
      {"k: \xF4\x90\x80\x80\n", u"Invalid UTF-8 byte 0xF4", 1, 4},    // past U+10FFFF
      {"k: \xE2\x82", u"Invalid UTF-8 byte 0xE2", 1, 4},              // cut by the end
      {"\xFF", u"Invalid UTF-8 byte 0xFF", 1, 1},
      {"k: " + far + "\x80", u"Invalid UTF-8 byte 0x80", 1, 9004},
      {std::string("a: 1\nk: x\0y\n", 12), u"NUL character in the input", 2, 5},
      {std::string("\xFF\xFEk\0:\0 \0\0\xD8x\0", 12), u"Invalid UTF-16 code unit 0xD800", 1, 4},
      {std::string("\xFE\xFF\0k\xDC\0", 6), u"Invalid UTF-16 code unit 0xDC00", 1, 2},
      {std::string("\xFF\xFEk\0:", 5), u"Incomplete UTF-16 code unit at the end of the input", 1, 2},
      {std::string("\xFF\xFEk\0\0\0", 6), u"NUL character in the input", 1, 2},
  };
  for (const auto& c : cases) {
    // The loader gets raw bytes, so it must work out the encoding itself.
    TBytesStream stream(TBytes(c.Bytes.begin(), c.Bytes.end()));
    try {
      TYAML::LoadAllFromStream(&stream);
      // This failure does not end the test, so the remaining rows still run; the cut keeps the
      // long row readable.
      ADD_FAILURE() << c.Bytes.substr(0, 20);
    } catch (const EYAMLParseException& e) {
      // Inside a document the reason follows the document's number.
      EXPECT_TRUE(e.Reason().ends_with(c.Reason)) << ToUtf8(e.Message());
      EXPECT_EQ(e.Line(), c.Line) << ToUtf8(e.Message());
      EXPECT_EQ(e.Column(), c.Column) << ToUtf8(e.Message());
    }
  }
  // Valid text of each kind loads: a character cut by a chunk edge, a surrogate pair in UTF-16.
  const std::string euro = "k: " + std::string(8190, 'x') + "\xE2\x82\xAC\n";
  TBytesStream utf8(TBytes(euro.begin(), euro.end()));
  EXPECT_EQ(TYAML::LoadFromStream(&utf8)->GetRoot()->GetValue(u"k")->AsString().back(), u'\u20AC');
  // Little-endian units D83D and DE00 form one pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  const std::string pair("\xFF\xFEk\0:\0 \0\x3D\xD8\x00\xDE", 12);
  TBytesStream utf16(TBytes(pair.begin(), pair.end()));
  EXPECT_EQ(TYAML::LoadFromStream(&utf16)->GetRoot()->GetValue(u"k")->AsString(), u"\U0001F600");
  // A file the same way; a text handed over as a string refuses a NUL too.
  testsupport::TTempFolder dir("yaml");
  const std::string file = (dir.Path() / "bad.yaml").string();
  std::ofstream(file, std::ios::binary) << "a: 1\nb: \xC0\xAF\n";
  EXPECT_THROW(TYAML::LoadFromFile(FromUtf8(file)), EYAMLParseException);
  try {
    // The length of 5 keeps the trailing NUL in the string, which then sits at column 5.
    TYAML::LoadFromString(String(u"a: x\0", 5));
    FAIL();
  } catch (const EYAMLParseException& e) {
    EXPECT_EQ(e.Message(), u"NUL character in the input at line 1, column 5");
  }
}

// Inputs the fuzz target found: each loads, and what it writes loads and writes the same again.
TEST(YAMLFacade, FuzzFindingsWriteAFixedPoint) {
  for (const Char* text : {u"q:!!timestamp\n e:\nt:", u"? m:1001-11-23 15:02:31 -l\n", u"q: !!str\nt: x\n",
                           u"q: !local\nt: x\n", u"- &a\n- x\n", u"a: &anchor\nb: *anchor\n"}) {
    try {
      const String first = TYAML::WriteToString(TYAML::LoadFromString(text)->GetRoot());
      const String second = TYAML::WriteToString(TYAML::LoadFromString(first)->GetRoot());
      // The second output is compared with the third, not the first with the second: the first may
      // still differ in form from what a reload writes.
      EXPECT_EQ(TYAML::WriteToString(TYAML::LoadFromString(second)->GetRoot()), second) << ToUtf8(text);
    } catch (const Exception& e) {
      ADD_FAILURE() << ToUtf8(text) << ": " << ToUtf8(e.Message());
    }
  }
}

TEST(YAMLFacade, AliasBombCannotMultiplyOutput) {
  // Each level lists the one before it ten times, so level n stands for 10^(n+1) scalars. Level 12
  // would expand to 10^13 from a text of thirteen lines.
  String text = u"l0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i <= 12; ++i) {
    const String prev = u"*l" + FromAscii(std::to_string(i - 1));
    text += u"l" + FromAscii(std::to_string(i)) + u": &l" + FromAscii(std::to_string(i)) + u" [" + prev;
    // Starts at 1 because the line above already placed the first of the ten aliases.
    for (int k = 1; k < 10; ++k) text += u", " + prev;
    text += u"]\n";
  }
  const PYAMLDocument doc = TYAML::LoadFromString(text);
  const String yaml = doc->ToYAMLString();
  EXPECT_LT(yaml.size(), 4000u);  // every list once, then aliases
  EXPECT_EQ(TYAML::LoadFromString(yaml)->ToYAMLString(), yaml);
  try {
    TYAML::WriteToJSONString(doc->GetRoot());
    FAIL();
  } catch (const Exception& e) {
    // JSON cannot express an alias, so each use would be a full copy. The writer must stop at its
    // limit with an exception instead of expanding them.
    EXPECT_EQ(e.Message(), u"Too many aliased nodes to write as JSON (more than 1000000 repeated)");
  }
}

// A load's nodes share memory blocks: a node kept after its document, or freed on another
// thread, stays whole, and so do nodes edited or added afterwards. The size takes the loader past
// its first blocks onto its large ones.
TEST(YAMLFacade, NodesOutliveTheirDocumentAndFreeOnAnyThread) {
  String text;
  for (int i = 0; i < 6000; ++i) {
    const String n = FromAscii(std::to_string(i));
    text += u"- {id: " + n + u", name: \"item " + n + u"\", tags: [a, b]}\n";
  }
  // Declared outside the block so that these two references outlive the document.
  PYAMLValue kept;
  PYAMLMapping last;
  {
    PYAMLDocument doc = TYAML::LoadFromString(text);
    ASSERT_EQ(doc->GetRoot()->GetCount(), 6000);
    kept = doc->GetRoot()->GetNodes(4321)->GetValue(u"name");
    last = doc->GetRoot()->GetNodes(5999)->AsMapping();
    // The move leaves the thread holding the document, so its release runs there. The join ensures
    // it has finished before the kept nodes are read.
    std::thread([d = std::move(doc)]() mutable { d.reset(); }).join();
  }
  EXPECT_EQ(kept->AsString(), u"item 4321");
  EXPECT_EQ(kept->GetParent(), nullptr);  // its mapping went with the document
  // Replacing a value keeps the key's place, so name stays second in the output, while the new key
  // goes to the end.
  last->SetObjectString(u"name", u"changed");
  last->AddOrSetSequence(u"more")->AddValue(u"x");
  // Null options are accepted and give the indented layout.
  EXPECT_EQ(TYAML::WriteToJSONString(last, nullptr),
            u"{\r\n  \"id\": 5999,\r\n  \"name\": \"changed\",\r\n  \"tags\": [\r\n    \"a\",\r\n    \"b\"\r\n  ],"
            u"\r\n  \"more\": [\r\n    \"x\"\r\n  ]\r\n}");
}

}  // namespace
}  // namespace ql::yaml
