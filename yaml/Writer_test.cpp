// The YAML and JSON writers.
#include "yaml/Writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "yaml/Classes.h"
#include "yaml/Writer.JSON.h"
#include "yaml/YAML.h"

namespace ql::yaml {
namespace {

// Builds small trees through the mapping and sequence interfaces, writes them with the YAML or
// JSON writer and compares the text exactly, line ends included. Opts makes a fresh option record
// that a lambda may adjust, and Yaml runs a new writer for its one call, so neither anchors nor
// options pass from one check to the next. One test also loads the written text again, to prove
// that quoting keeps each value's type and content.
PYAMLEmitOptions Opts(const std::function<void(IYAMLEmitOptions&)>& set = {}) {
  auto o = std::make_shared<TYAMLEmitOptions>();
  // An empty std::function tests as false; calling it would throw std::bad_function_call, so
  // Opts() without an argument stops here with the defaults.
  if (set) set(*o);
  return o;
}

String Yaml(const PYAMLValue& v, const PYAMLEmitOptions& o = Opts()) { return TYAMLWriterImpl(o).WriteToString(v); }

TEST(YAMLWriter, BlockMappingDefaults) {
  auto m = TYAMLMapping::Create();
  m->SetObjectString(u"name", u"x");
  m->SetObjectInt(u"n", 3);
  // An empty text with an empty tag is stored as null, and block style writes nothing after "none:
  // ", so the space stays at the end of the line.
  m->AddOrSetValue(u"none", String(), u"");
  EXPECT_EQ(Yaml(m), u"name: x\r\nn: 3\r\nnone: \r\n");
}

TEST(YAMLWriter, QuotesWhatWouldReadBackAsSomethingElse) {
  const struct {
    const Char* Text;
    // Single quotes are the usual form and double an inner quote. Double quotes appear where an
    // escape is needed: the tab, the backslash and U+0085. "plain text" is the counter-example
    // that stays bare.
    const Char* Written;
  } cases[] = {
      {u"true", u"'true'"},   {u"123", u"'123'"},
      {u"1.5", u"'1.5'"},     {u"0x1F", u"'0x1F'"},
      {u"a#b", u"'a#b'"},     {u"a: b", u"'a: b'"},
      {u" lead", u"' lead'"}, {u"a\tb", u"\"a\\tb\""},
      {u"it's", u"'it''s'"},  {u"True", u"'True'"},
      {u"Null", u"'Null'"},   {u".inf", u"'.inf'"},
      {u"0o17", u"'0o17'"},   {u"2024-01-05", u"'2024-01-05'"},
      {u"-", u"'-'"},         {u"?", u"'?'"},
      {u"3rd", u"'3rd'"},     {u"plain text", u"plain text"},
      {u"", u"''"},           {u"a\\b", u"\"a\\\\b\""},
      {u"\x85", u"\"\\N\""},
  };
  for (const auto& c : cases) {
    auto s = TYAMLSequence::Create();
    s->AddValue(String(c.Text));
    // The text goes into the failure message, since the cases share one expectation.
    EXPECT_EQ(Yaml(s), u"- " + String(c.Written) + u"\r\n") << ToUtf8(c.Text);
  }
}

TEST(YAMLWriter, BlockScalarsFlowAndNesting) {
  auto m = TYAMLMapping::Create();
  m->SetObjectString(u"t", u"one\ntwo");
  auto lit = Opts([](IYAMLEmitOptions& o) { o.SetBlockScalarStyle(bssLiteral); });
  EXPECT_EQ(Yaml(m, lit), u"t: |\r\n  one\r\n  two\r\n");
  auto keep = Opts([](IYAMLEmitOptions& o) {
    o.SetBlockScalarStyle(bssLiteral);
    o.SetBlockChompingIndicator(bciKeep);
  });
  // "one\ntwo" has no final line break, so keeping differs from the literal case above in the
  // header alone: "|+" instead of "|".
  EXPECT_EQ(Yaml(m, keep), u"t: |+\r\n  one\r\n  two\r\n");
  EXPECT_EQ(Yaml(m), u"t: \"one\\ntwo\"\r\n");

  auto mixed = Opts([](IYAMLEmitOptions& o) { o.SetFormat(yofMixed); });
  auto five = TYAMLSequence::Create();
  for (int i = 0; i < 5; ++i) five->AddValue(i);
  EXPECT_EQ(Yaml(five, mixed), u"[0, 1, 2, 3, 4]\r\n");
  five->AddValue(5);
  // Five numbers still fit the one-line form of mixed style; the sixth turns the same sequence
  // into block style, so its first five characters are "- 0" plus CR LF.
  EXPECT_EQ(Yaml(five, mixed).substr(0, 5), u"- 0\r\n");
  auto three = TYAMLMapping::Create();
  three->SetObjectInt(u"a", 1);
  three->SetObjectString(u"b", u"x, y");
  three->AddOrSetValue(u"c", String(), u"");
  // Inside braces a comma would end the entry, so "x, y" gets quotes, and the null is spelled out
  // where block style leaves it empty.
  EXPECT_EQ(Yaml(three, mixed), u"{a: 1, b: 'x, y', c: null}\r\n");

  auto outer = TYAMLSequence::Create();
  outer->AddSequence()->AddValue(u"in");
  auto item = outer->AddMapping();
  item->SetObjectInt(u"k", 1);
  item->AddOrSetSequence(u"l")->AddValue(2);
  item->SetObjectInt(u"z", 3);
  // A sequence inside a sequence starts below its dash, but a mapping starts on the dash's line,
  // and its later keys line up under the first, two columns in.
  EXPECT_EQ(Yaml(outer), u"-\r\n  - in\r\n- k: 1\r\n  l:\r\n    - 2\r\n  z: 3\r\n");
}

// An empty text, in every place the writer puts a scalar, and timestamps whose text would not
// read back as itself: written quoted, read back unchanged (what reads back as null is null).
TEST(YAMLWriter, EmptyTextsAndOddTimestampsReadBackUnchanged) {
  auto m = TYAMLMapping::Create();
  m->SetObjectString(u"k", u"");
  m->SetObjectString(u"", u"x");
  // Without a tag argument, AddValue keeps the empty text as a string, hence '' in the output.
  m->AddOrSetSequence(u"s")->AddValue(String());
  m->AddOrSetSequence(u"i")->AddMapping()->SetObjectString(u"k", u"");
  // The " - " inside this timestamp forces quotes; the next entry, the same text without the dash,
  // stays bare behind its tag.
  m->AddOrSetValue(u"d", String(u"2024-01-05 10:20:30 - x"), u"!!timestamp");
  m->AddOrSetValue(u"e", String(u"2024-01-05 10:20:30 x"), u"!!timestamp");
  m->AddOrSetValue(u"n", String(), u"");  // the tagged text form stores an empty text as null
  const String written = Yaml(m);
  EXPECT_EQ(written,
            u"k: ''\r\n'': x\r\ns:\r\n  - ''\r\ni:\r\n  - k: ''\r\nd: !!timestamp '2024-01-05 10:20:30 - x'\r\n"
            u"e: !!timestamp 2024-01-05 10:20:30 x\r\nn: \r\n");
  const PYAMLValue back = TYAML::LoadFromString(written)->GetRoot();
  // Comparing through JSON shows both trees' values without leaning on the YAML writer again: an
  // empty string is "" there and a null is null.
  EXPECT_EQ(TYAML::WriteToJSONString(back), TYAML::WriteToJSONString(PYAMLValue(m)));
  EXPECT_TRUE(back->GetValue(u"k")->IsString());
  EXPECT_TRUE(back->GetValue(u"n")->IsNull());
  auto mixed = Opts([](IYAMLEmitOptions& o) { o.SetFormat(yofMixed); });
  auto flow = TYAMLMapping::Create();
  flow->SetObjectString(u"k", u"");
  EXPECT_EQ(Yaml(flow, mixed), u"{k: ''}\r\n");
  // A set's mapping item whose timestamp ends in " - l" (read from "? m:1001-11-23 15:02:31 -l").
  const String key = TYAML::WriteToString(TYAML::LoadFromString(u"? m:1001-11-23 15:02:31 -l\n")->GetRoot());
  EXPECT_EQ(key, u"? {m: '1001-11-23 15:02:31 - l'}\r\n");
  EXPECT_EQ(TYAML::WriteToString(TYAML::LoadFromString(key)->GetRoot()), key);
}

TEST(YAMLWriter, SharedNodesGetAnAnchor) {
  auto root = TYAMLMapping::Create();
  auto shared = root->AddOrSetMapping(u"a");
  shared->SetObjectInt(u"x", 1);
  // The same node now hangs under two keys, and the list below adds a third place. The first one
  // written carries &a1, the others become *a1.
  root->SetObject(u"b", shared);
  auto list = root->AddOrSetSequence(u"c");
  list->AddValue(PYAMLValue(shared));
  EXPECT_EQ(Yaml(root), u"a: &a1\r\n  x: 1\r\nb: *a1\r\nc:\r\n  - *a1\r\n");
}

TEST(YAMLWriter, FloatsTagsAndMarkers) {
  auto s = TYAMLSequence::Create();
  s->AddValue(0.1);
  s->AddValue(1e20);
  s->AddValue(std::numeric_limits<double>::quiet_NaN());
  s->AddValue(-std::numeric_limits<double>::infinity());
  EXPECT_EQ(Yaml(s), u"- 0.1\r\n- 1E20\r\n- NAN\r\n- -INF\r\n");
  auto m = TYAMLMapping::Create();
  m->AddOrSetValue(u"s", String(u"v"), u"!!str");
  EXPECT_EQ(Yaml(m), u"s: !!str v\r\n");
  EXPECT_EQ(Yaml(m, Opts([](IYAMLEmitOptions& o) { o.SetEmitTags(false); })), u"s: v\r\n");
  TYAMLDocument doc(m, nullptr, nullptr);
  auto markers = Opts([](IYAMLEmitOptions& o) { o.SetEmitDocumentMarkers(true); });
  EXPECT_EQ(TYAMLWriterImpl(markers).WriteToString(doc), u"---\r\ns: !!str v\r\n...\r\n");
  auto directive = Opts([](IYAMLEmitOptions& o) { o.SetEmitYAMLDirective(true); });
  // The directive brings "---" with it although markers are off, because YAML needs that line to
  // end the directives. No "..." follows.
  EXPECT_EQ(TYAMLWriterImpl(directive).WriteToString(doc), u"%YAML 1.2\r\n---\r\ns: !!str v\r\n");
}

TEST(JSONWriter, CompactAndPretty) {
  auto m = TYAMLMapping::Create();
  m->SetObjectInt(u"a", 1);
  auto b = m->AddOrSetSequence(u"b");
  b->AddValue(1);
  b->AddValue(2);
  auto compact = Opts([](IYAMLEmitOptions& o) { o.SetPrettyPrint(false); });
  EXPECT_EQ(TJSONWriterImpl(compact).WriteToString(PYAMLValue(m)), u"{\"a\":1,\"b\":[1,2]}");
  EXPECT_EQ(TJSONWriterImpl(Opts()).WriteToString(PYAMLValue(m)),
            u"{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    1,\r\n    2\r\n  ]\r\n}");
  auto e = TYAMLMapping::Create();
  e->AddOrSetMapping(u"m");
  e->AddOrSetSequence(u"s");
  e->SetObjectString(u"t\n", u"\x01é");
  e->AddOrSetValue(u"d", String(u"2024-01-05"), u"!!timestamp");
  // JSON has no number for infinity, so null is expected.
  e->AddOrSetValue(u"n", std::numeric_limits<double>::infinity(), u"");
  e->SetComment(u"dropped");
  EXPECT_EQ(TJSONWriterImpl(compact).WriteToString(PYAMLValue(e)),
            u"{\"m\":{},\"s\":[],\"t\\n\":\"\\u0001é\",\"d\":\"2024-01-05\",\"n\":null}");
}

}  // namespace
}  // namespace ql::yaml
