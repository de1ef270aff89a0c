// The project text writer: layout, quoting, escaping, value encodings, encodings and failures.
#include "core/project/dsl/DSLWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/project/dsl/DSLTestClasses.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace ql {
namespace {

using namespace dsltest;
using namespace std::string_view_literals;

// Checks the project text writer by building small object trees in memory, writing each with a new
// writer and comparing the text or bytes that come out with literals. WriteText is the common
// road: it writes to a memory stream and decodes the bytes with the same encoding, which must
// therefore not be null. Tests of byte-order marks, of the null encoding and of failures use the
// stream themselves. ItemLines builds on WriteText and cuts off the surrounding blocks, so that
// one item's properties can be compared alone. The escaping functions are called directly, in both
// directions.
String WriteText(const std::shared_ptr<TTestProject>& project, const TEncoding* enc = TEncoding::Default()) {
  TMemoryStream stream;
  TDSLWriterFactory::CreateWriter()->WriteToStream(project, stream, enc);
  return enc->GetString(stream.Bytes());
}

// The name gives the root block its `name = P` line, which the expected texts count on.
std::shared_ptr<TTestProject> NewProject() {
  auto p = std::make_shared<TTestProject>();
  p->Name = u"P";
  return p;
}

// The text of the item block's property lines of a project holding one item.
String ItemLines(const std::shared_ptr<TTestItem>& item) {
  auto p = NewProject();
  p->Children.push_back(item);
  const String text = WriteText(p);
  // The item is a child of the project, so its type name stands two blanks in and its properties
  // four. The root's `end` has no line break after it, hence the bare end of the tail. The checks
  // are non-fatal because a function that returns a value cannot use ASSERT.
  const String head = u"project\r\nbegin\r\n  name = P\r\n  item\r\n  begin\r\n";
  const String tail = u"  end\r\nend";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  String body = text.substr(head.size(), text.size() - head.size() - tail.size());
  // Kinds without a declared default are written even at their constructor's value; drop those.
  for (const char16_t* always :
       {u"    enabled = false\r\n", u"    modes = []\r\n", u"    ratio = 0\r\n", u"    stamp = 0\r\n"}) {
    const size_t at = body.find(always);
    if (at != String::npos) body.erase(at, String(always).size());
  }
  return body;
}

TEST(DSLWriter, EscapeAndUnescape) {
  const struct {
    const char16_t* plain;
    const char16_t* escaped;
  } cases[] = {
      {u"abc", u"abc"},
      {u"a=b", u"a\\=b"},
      {u"x+y>z", u"x\\+y\\>z"},
      {u"say \"hi\"", u"say \\\"hi\\\""},
      {u"c:\\dir\\", u"c:\\\\dir\\\\"},
      {u"\\+", u"\\\\\\+"},
      {u"\\\"", u"\\\\\\\""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeString(c.plain), String(c.escaped)) << ToUtf8(c.plain);
    // Backslash, plus is escaped as three backslashes and a plus. Reading it back, the first pass
    // makes one backslash of the leading pair, which leaves two backslashes and a plus; the plus
    // pass then takes the second backslash and gives backslash, plus again.
    EXPECT_EQ(UnEscapeString(c.escaped), String(c.plain)) << ToUtf8(c.plain);
  }
  // A NUL is backslash and zero; an escaped backslash before a zero stays what it was.
  const struct {
    // Views rather than pointers: a string made from a pointer would end at the NUL, while a `sv`
    // literal carries its length.
    StringView plain, escaped;
  } nuls[] = {{u"a\0b"sv, u"a\\0b"sv}, {u"\0"sv, u"\\0"sv}, {u"\\0"sv, u"\\\\0"sv}, {u"\\\0"sv, u"\\\\\\0"sv}};
  for (const auto& c : nuls) {
    EXPECT_EQ(EscapeString(c.plain), c.escaped);
    // Backslash, zero is escaped as backslash, backslash, zero. The first pass steps over the pair
    // at once, so the backslash it has just put out is not matched with the zero and no NUL comes
    // of it.
    EXPECT_EQ(UnEscapeString(c.escaped), c.plain);
  }
  // Read pass by pass (backslash first), so texts no writer makes read as older files did.
  EXPECT_EQ(UnEscapeString(u"\\\\\""), u"\"");  // backslash, backslash, quote
  // The first pass leaves backslash, plus, and the plus pass makes a plus of that. Escaping the
  // result gives backslash, plus, so such input does not survive a round trip.
  EXPECT_EQ(UnEscapeString(u"\\\\+"), u"+");
  EXPECT_EQ(UnEscapeString(u"a\\b\\"), u"a\\b\\");  // a lone backslash stays
}

// An empty expected text means that the property is not written. Continuation lines stand under
// the opening quote: four blanks, `name` and the three units of the equals sign with its blanks
// make column 11, and `lines` makes 12.
TEST(DSLWriter, ValueLines) {
  const struct {
    const char* what;
    std::function<void(TTestItem&)> set;
    const char16_t* lines;
  } cases[] = {
      {"plain", [](TTestItem& i) { i.Name = u"abc"; }, u"    name = abc\r\n"},
      {"blank quoted", [](TTestItem& i) { i.Name = u"a b"; }, u"    name = \"a b\"\r\n"},
      {"tab quoted", [](TTestItem& i) { i.Name = u"a\tb"; }, u"    name = \"a\tb\"\r\n"},
      {"keyword quoted", [](TTestItem& i) { i.Name = u"End"; }, u"    name = \"End\"\r\n"},
      {"keyword upper", [](TTestItem& i) { i.Name = u"BEGINSCRIPT"; }, u"    name = \"BEGINSCRIPT\"\r\n"},
      {"project keyword", [](TTestItem& i) { i.Name = u"project"; }, u"    name = \"project\"\r\n"},
      {"not a keyword", [](TTestItem& i) { i.Name = u"ending"; }, u"    name = ending\r\n"},
      {"escapes unquoted", [](TTestItem& i) { i.Name = u"a=b+c>\"d\\"; }, u"    name = a\\=b\\+c\\>\\\"d\\\\\r\n"},
      {"escapes quoted", [](TTestItem& i) { i.Name = u"a = b"; }, u"    name = \"a \\= b\"\r\n"},
      {"NUL escaped", [](TTestItem& i) { i.Name = u"a\0b"sv; }, u"    name = a\\0b\r\n"},
      {"crlf lines", [](TTestItem& i) { i.Name = u"one\r\ntwo"; }, u"    name = \"one\" +\r\n           \"two\"\r\n"},
      {"lf lines", [](TTestItem& i) { i.Name = u"one\ntwo\nthree"; },
       u"    name = \"one\" +\r\n           \"two\" +\r\n           \"three\"\r\n"},
      {"ends with crlf", [](TTestItem& i) { i.Name = u"one\r\n"; }, u"    name = \"one\" +\r\n           \"\"\r\n"},
      {"ends with lf", [](TTestItem& i) { i.Name = u"one\ntwo\n"; },
       u"    name = \"one\" +\r\n           \"two\" +\r\n           \"\"\r\n"},
      {"ends with cr", [](TTestItem& i) { i.Name = u"one\r"; }, u"    name = \"one\" +\r\n           \"\"\r\n"},
      {"string list",
       [](TTestItem& i) {
         // Each entry of a list is followed by CR LF in the value, the last one too, so two
         // entries give three lines, the third empty. Once a value has several lines each of them
         // is quoted, even `z`, which would stand bare alone.
         i.Lines.Add(u"x y");
         i.Lines.Add(u"z");
       },
       u"    lines = \"x y\" +\r\n            \"z\" +\r\n            \"\"\r\n"},
      {"integer at default", [](TTestItem& i) { i.Count = 3; }, u""},
      {"integer", [](TTestItem& i) { i.Count = -7; }, u"    count = -7\r\n"},
      {"int64", [](TTestItem& i) { i.Big = 9000000000LL; }, u"    big = 9000000000\r\n"},
      {"char", [](TTestItem& i) { i.Letter = u'Q'; }, u"    letter = Q\r\n"},
      {"boolean true", [](TTestItem& i) { i.Enabled = true; }, u"    enabled = true\r\n"},
      {"enum at default", [](TTestItem& i) { i.Mode = tmFast; }, u""},
      {"enum", [](TTestItem& i) { i.Mode = tmCareful; }, u"    mode = tmCareful\r\n"},
      {"set",
       [](TTestItem& i) {
         // Brackets and commas are not escaped and the text holds no blank, so a set is written
         // without quotes.
         i.Modes.Include(tmFast);
         i.Modes.Include(tmCareful);
       },
       u"    modes = [tmFast,tmCareful]\r\n"},
      {"float", [](TTestItem& i) { i.Ratio = 2.5; }, u"    ratio = 2.5\r\n"},
      {"date-time", [](TTestItem& i) { i.Stamp = 45000.75; }, u"    stamp = 45000.75\r\n"},
      {"empty string", [](TTestItem& i) { i.Name = u""; }, u""},
      {"float default written",
       [](TTestItem& i) {
         // The writer does put out `ratio = 0`, since floats are not compared with a default;
         // ItemLines takes that line away again, so only the set is expected.
         i.Ratio = 0;
         i.Modes.Include(tmSlow);
       },
       u"    modes = [tmSlow]\r\n"},
  };
  for (const auto& c : cases) {
    // A new item for each case, so that nothing set by an earlier one shows up in the lines.
    auto item = std::make_shared<TTestItem>();
    c.set(*item);
    const String expected = c.lines;
    // Keep the writer's order (by name): sort the expected lines the same way.
    std::vector<String> want, got;
    // A property line starts with exactly four blanks and a continuation line with 11 or more, so
    // five blanks after a line break mean that the entry goes on.
    auto split = [](const String& s, std::vector<String>& out) {
      size_t at = 0;
      while (at < s.size()) {
        // A property with continuation lines stays one entry.
        size_t end = s.find(u"\r\n", at);
        while (end != String::npos && end + 2 < s.size() && s.compare(end + 2, 5, u"     ") == 0)
          end = s.find(u"\r\n", end + 2);
        out.push_back(s.substr(at, end + 2 - at));
        at = end + 2;
      }
      // Both sides are sorted, so this test does not check the order of properties; the tests that
      // compare a whole text do.
      std::sort(out.begin(), out.end());
    };
    split(expected, want);
    split(ItemLines(item), got);
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST(DSLWriter, ScriptBlockKeepsInnerIndentation) {
  auto p = NewProject();
  auto s = std::make_shared<TTestGlobalScript>();
  // The outer line breaks and the blanks after `end if` are trimmed before writing; the empty line
  // and the two blanks inside the script have to stay.
  s->Script = u"\r\n\r\nif a then\r\n  b \"q\" = c\r\n\r\nend if  \r\n\r\n";
  s->ScriptLanguage = u"VBScript";
  p->Children.push_back(s);
  // Script lines stand at six blanks, two deeper than `beginscript`, and the inner line keeps its
  // own two on top. The empty line is written as the six blanks alone. Quotes and the equals sign
  // are not escaped inside a script block.
  EXPECT_EQ(WriteText(p),
            u"project\r\nbegin\r\n  name = P\r\n  project.globalscript\r\n  begin\r\n    script >\r\n"
            u"    beginscript\r\n      if a then\r\n        b \"q\" = c\r\n      \r\n      end if\r\n"
            u"    endscript\r\n    scriptlanguage = VBScript\r\n  end\r\nend");
}

TEST(DSLWriter, EmptyProjectAndEncodings) {
  auto p = NewProject();
  // Empty strings are skipped, so without a name the root block has no property line.
  p->Name.clear();
  EXPECT_EQ(WriteText(p), u"project\r\nbegin\r\nend");

  TMemoryStream utf16;
  TDSLWriterFactory::CreateWriter()->WriteToStream(p, utf16, TEncoding::Unicode());
  const TBytes want16 = {0xFF, 0xFE, 'p', 0, 'r', 0, 'o', 0};
  // Fatal, because the iterators below would pass the end of a shorter buffer.
  ASSERT_GE(utf16.Bytes().size(), want16.size());
  EXPECT_EQ(TBytes(utf16.Bytes().begin(), utf16.Bytes().begin() + 8), want16);

  TMemoryStream utf8;
  TDSLWriterFactory::CreateWriter()->WriteToStream(p, utf8, TEncoding::UTF8());
  const TBytes want8 = {0xEF, 0xBB, 0xBF, 'p', 'r'};
  EXPECT_EQ(TBytes(utf8.Bytes().begin(), utf8.Bytes().begin() + 5), want8);
}

TEST(DSLWriter, DefaultEncodingFollowsFileEncoding) {
  auto p = NewProject();
  auto firstBytes = [&] {
    TMemoryStream s;
    TDSLWriterFactory::CreateWriter()->WriteToStream(p, s, nullptr);
    return TBytes(s.Bytes().begin(), s.Bytes().begin() + 2);
  };
  // The setting outlives the test, so it is put back at the end; the checks between are non-fatal
  // so that the last line is still reached when one fails.
  const String saved = GetFileEncoding();
  SetFileEncoding(u"UTF-8");
  EXPECT_EQ(firstBytes(), (TBytes{0xEF, 0xBB}));
  SetFileEncoding(u"utf-8");
  // The name is matched by case: the lower-case spelling is not taken for UTF-8, and the file
  // starts with the UTF-16LE mark.
  EXPECT_EQ(firstBytes(), (TBytes{0xFF, 0xFE}));
  SetFileEncoding(saved);
}

TEST(DSLWriter, ClassWithoutTypeIdNamesEveryEnclosingBlock) {
  auto p = NewProject();
  auto outer = std::make_shared<TTestItem>();
  auto inner = std::make_shared<TTestCustom>();
  // The nameless class sits four levels down, so that the error has to pass through three blocks
  // already begun.
  inner->Children.push_back(std::make_shared<TTestNoType>());
  outer->Children.push_back(inner);
  p->Children.push_back(outer);
  TMemoryStream stream;
  try {
    TDSLWriterFactory::CreateWriter()->WriteToStream(p, stream, TEncoding::Default());
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The failing object has no type name to add. Each enclosing WriteObject puts its own in front
    // while the error passes outwards: first `custom`, then `item`, then `project`.
    EXPECT_EQ(e.Message(), u"project: item: custom: No serializationType for TTestNoType");
  }
  // The states of every object are cleared again.
  EXPECT_EQ(p->GetObjectStates().ToBits(), 0u);
  EXPECT_EQ(inner->GetObjectStates().ToBits(), 0u);
  // What was formed stays in the stream, the ends of the blocks included.
  const String text = TEncoding::Default()->GetString(stream.Bytes());
  // Each block writes its `end` before passing the error on, and the buffer is flushed while
  // WriteToStream is left, so the blocks are closed even though the write failed.
  EXPECT_NE(text.find(u"    custom\r\n    begin\r\n    end\r\n  end\r\nend"), String::npos) << ToUtf8(text);
}

TEST(DSLWriter, CustomPropertiesAsLines) {
  auto p = NewProject();
  auto c = std::make_shared<TTestCustom>();
  c->Title = u"T";
  // Custom properties follow the published ones, with the name in lower case after `as.`; the
  // value is quoted for its blank. The empty one below leaves no line.
  c->Custom[u"Color"] = u"dark red";
  c->Custom[u"Empty"] = u"";
  p->Children.push_back(c);
  EXPECT_EQ(WriteText(p),
            u"project\r\nbegin\r\n  name = P\r\n  custom\r\n  begin\r\n    title = T\r\n"
            u"    as.color = \"dark red\"\r\n  end\r\nend");
}

}  // namespace
}  // namespace ql
