// Scalar typing, documents, collections, anchors, merges, directives, JSON checks and hostile input.
#include "yaml/Parser.h"

#include <gtest/gtest.h>

#include "yaml/Classes.h"

namespace ql::yaml {
namespace {

PYAMLParserOptions Options(bool json = false, bool duplicateError = false) {
  auto o = std::make_shared<TYAMLParserOptions>();
  o->SetJSONMode(json);
  if (duplicateError) o->SetDuplicateKeyBehavior(dkError);
  return o;
}

PYAMLValue Root(const String& text, bool json = false, bool duplicateError = false) {
  const auto o = Options(json, duplicateError);
  TYAMLLexer lexer(TInputReaderFactory::CreateFromString(text), o);
  return TYAMLParser(lexer, o).Parse()->GetRoot();
}

TYAMLDocuments All(const String& text) {
  const auto o = Options();
  TYAMLLexer lexer(TInputReaderFactory::CreateFromString(text), o);
  return TYAMLParser(lexer, o).ParseAll();
}

String ParseError(const String& text, bool json = false, bool duplicateError = false) {
  try {
    Root(text, json, duplicateError);
  } catch (const EYAMLParseException& e) {
    return e.Reason();
  }
  return u"(no error)";
}

TEST(YAMLScalarTyping, YamlRules) {
  const struct {
    const Char* Text;
    TYAMLValueType Type;
  } cases[] = {
      {u"yes", vtBoolean},
      {u"YES", vtBoolean},
      {u"YeS", vtBoolean},
      {u"nO", vtBoolean},
      {u"ON", vtBoolean},
      {u"Off", vtBoolean},
      {u"OfF", vtBoolean},
      {u"True", vtBoolean},
      {u"No", vtString},
      {u"oN", vtString},
      {u"TRUE", vtString},
      {u"FALSE", vtString},
      {u"NULL", vtString},
      {u"~", vtNull},
      {u"Null", vtNull},
      {u"", vtNull},
      {u".nan", vtFloat},
      {u".NaN", vtFloat},
      {u".INF", vtFloat},
      {u".iNf", vtFloat},
      {u"+.inf", vtFloat},
      {u"-.Inf", vtFloat},
      {u"+.nan", vtString},
      {u"0x1F", vtInteger},
      {u"0b101", vtInteger},
      {u"0o17", vtInteger},
      {u"0x", vtString},
      {u"017", vtInteger},
      {u".5", vtString},
      {u"5.", vtString},
      {u"1e5", vtFloat},
      {u"-2.5E-3", vtFloat},
      {u"+7", vtInteger},
      {u"+", vtString},
      {u"2024-01-05", vtTimestamp},
      {u"2024-01-05T10:20", vtTimestamp},
      {u"2024-01-05 10:20:30", vtTimestamp},
      {u"2024-01-05T10:20:30.123+02:00", vtTimestamp},
      {u"0099-01-01", vtString},
      {u"2024-01-05T25:00", vtString},
      {u"2024-01-05T10", vtString},
  };
  for (const auto& c : cases) EXPECT_EQ(TYAMLParser::IsScalarValue(c.Text, false), c.Type) << ToUtf8(c.Text);
  EXPECT_EQ(TYAMLParser::IsScalarValue(u"True", true), vtString);
  EXPECT_EQ(TYAMLParser::IsScalarValue(u"0x10", true), vtString);
  EXPECT_EQ(TYAMLParser::IsScalarValue(u"1.5e3", true), vtFloat);
  EXPECT_EQ(TYAMLParser::IsScalarValue(u"012", true), vtInteger);
  EXPECT_EQ(TYAMLParser::IsScalarValue(u"", true), vtString);
}

TEST(YAMLParser, Documents) {
  EXPECT_TRUE(Root(u"")->IsNull());
  ASSERT_EQ(All(u"").size(), 1u);
  EXPECT_TRUE(All(u"")[0]->GetRoot()->IsNull());
  EXPECT_EQ(All(u"a: 1\n---\nb: 2\n").size(), 2u);
  EXPECT_EQ(All(u"---\n").size(), 1u);
  EXPECT_EQ(All(u"---\n---\n").size(), 2u);
  EXPECT_EQ(Root(u"a: 1\n---\nb: 2\n")->GetValue(u"a")->AsInteger(), 1);
}

TEST(YAMLParser, BlockCollections) {
  const PYAMLValue r = Root(u"a:\nb: 2\nc:\n  - x\n  -\n  - 3rd place\nd:\n  e: -5\n");
  EXPECT_TRUE(r->GetValue(u"a")->IsNull());
  EXPECT_EQ(r->GetValue(u"b")->AsInteger(), 2);
  const PYAMLValue c = r->GetValue(u"c");
  ASSERT_EQ(c->GetCount(), 3);
  EXPECT_TRUE(c->GetNodes(1)->IsNull());
  EXPECT_EQ(c->GetNodes(2)->AsString(), u"3 rd place");
  EXPECT_EQ(r->GetValue(u"d")->GetValue(u"e")->AsInteger(), -5);
  const PYAMLValue items = Root(u"- a: 1\n  b: 2\n- c\n");
  ASSERT_EQ(items->GetCount(), 2);
  EXPECT_EQ(items->GetNodes(0)->GetCount(), 2);
  const PYAMLValue text = Root(u"t: |\n  one\n  two\nn: 1\n");
  EXPECT_EQ(text->GetValue(u"t")->AsString(), u"one\r\ntwo\r\n");
  EXPECT_EQ(text->GetValue(u"n")->AsInteger(), 1);
}

TEST(YAMLParser, AnchorsMergesAndSets) {
  const PYAMLValue r = Root(
      u"base: &b {x: 1, y: 2}\nother: *b\nm:\n  <<: *b\n  y: 3\n  <<: {z: 4}\n  <<: 5\n"
      u"s: !!set {a: 1, b: 2}\n");
  EXPECT_EQ(r->GetValue(u"other"), r->GetValue(u"base"));  // the same node
  const PYAMLValue m = r->GetValue(u"m");
  EXPECT_EQ(m->GetValue(u"x")->AsInteger(), 1);
  EXPECT_EQ(m->GetValue(u"y")->AsInteger(), 3);
  EXPECT_EQ(m->GetValue(u"z")->AsInteger(), 4);
  EXPECT_FALSE(m->AsMapping()->ContainsKey(u"<<"));
  const PYAMLValue s = r->GetValue(u"s");
  ASSERT_TRUE(s->IsSet());
  EXPECT_EQ(s->GetCount(), 2);
  EXPECT_EQ(s->GetNodes(1)->AsString(), u"b");
  EXPECT_EQ(ParseError(u"s: !!set 5\n"), u"Cannot apply !!set tag to scalar value");
  EXPECT_EQ(ParseError(u"a: *x\n&x b: 1\n"), u"Undefined alias \"x\"");
  EXPECT_EQ(ParseError(u"a: &x 1\nb: &x 2\n"), u"Anchor \"x\" already defined");
}

TEST(YAMLParser, FlowCollectionsAndComments) {
  const PYAMLValue r = Root(u"# top\nk: [1, {a: b}, [], 'q'] # same line\nl:\n  # inner\n  - 1\n");
  const PYAMLValue k = r->GetValue(u"k");
  ASSERT_EQ(k->GetCount(), 4);
  EXPECT_EQ(k->GetComment(), u"same line");
  EXPECT_EQ(k->GetNodes(1)->GetValue(u"a")->AsString(), u"b");
  auto& inner = dynamic_cast<IYAMLCollection&>(*r->GetValue(u"l"));
  EXPECT_TRUE(inner.GetHasComments());
  EXPECT_EQ(ParseError(u"[1, 2] x\n"), u"Unexpected text after closing bracket");
  EXPECT_EQ(ParseError(u"{a: 1}, \n"), u"Unexpected comma after closing brace");
  EXPECT_EQ(ParseError(u"[1, 2"), u"Unexpected end of file in flow sequence (missing \"]\")");
  EXPECT_EQ(ParseError(u"]"), u"Unexpected closing bracket \"]\" - no matching opening bracket");
  EXPECT_EQ(ParseError(u"k: @x\n"), u"Invalid characters in unquoted string: \"@x\"");
}

TEST(YAMLParser, DuplicateKeys) {
  EXPECT_EQ(ParseError(u"a: 1\na: 2\n", false, true), u"duplicated mapping key : \"a\"");
  EXPECT_EQ(Root(u"{a: 1, a: 2}", false, true)->GetValue(u"a")->AsInteger(), 2);
  EXPECT_EQ(Root(u"a: 1\na: 2\n")->GetValue(u"a")->AsInteger(), 2);
}

TEST(YAMLParser, JsonMode) {
  const PYAMLValue r = Root(u"{\"a\": [1, 2.5, true, null, \"s\", hello]}", true);
  EXPECT_EQ(r->GetValue(u"a")->GetNodes(5)->AsString(), u"hello");
  const struct {
    const Char* Text;
    const Char* Error;
  } cases[] = {
      {u"[True]",
       u"Invalid literal value in JSON: \"True\". JSON only supports true, false, null, numbers, and "
       u"quoted strings."},
      {u"[yes]",
       u"Invalid literal value in JSON: \"yes\". JSON only supports true, false, null, numbers, and "
       u"quoted strings."},
      {u"[~]",
       u"Invalid literal value in JSON: \"~\". JSON only supports true, false, null, numbers, and "
       u"quoted strings."},
      {u"[0x10]",
       u"Invalid number format in JSON: \"0x10\". JSON does not support hex, octal, or binary number "
       u"literals."},
      {u"{a: 1}", u"Object keys must be quoted strings in JSON"},
      {u"[1,,2]", u"Missing array element: consecutive commas are not allowed in JSON"},
      {u"[1,]", u"Missing array element: trailing comma is not allowed in JSON"},
      {u"[,1]", u"Missing array element: array cannot start with comma in JSON"},
      {u"[\"a\": 1]", u"Invalid syntax: object key-value pairs are not allowed in JSON arrays"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.Text, true), c.Error) << ToUtf8(c.Text);
}

TEST(YAMLParser, Directives) {
  EXPECT_EQ(All(u"%YAML 1.1\n---\na: 1\n")[0]->GetVersion()->ToString(), u"1.1");
  EXPECT_EQ(All(u"%YAML 1.3\n---\na\n")[0]->GetVersion()->ToString(), u"1.3");
  const struct {
    const Char* Text;
    const Char* Error;
  } cases[] = {
      {u"%YAML 1.0\n---\na\n", u"Incompatible YAML version 1.0"},
      {u"%YAML 0.9\n---\na\n", u"Incompatible YAML version 0.9"},
      {u"%YAML 2.0\n---\na\n", u"Unsupported YAML version 2.0 - major version 2 not supported"},
      {u"%YAML 12\n---\na\n", u"Invalid YAML directive format, expected \"major.minor\""},
      {u"%YAML 1.x\n---\na\n", u"Invalid YAML version numbers"},
      {u"%YAML 1.2\n%YAML 1.2\n---\na\n", u"Multiple YAML directives are not allowed in the same document"},
      {u"%TAG !e!\n---\na\n", u"TAG directive requires both handle and prefix"},
      {u"%TAG e! x:\n---\na\n", u"TAG handle must start with \"!\""},
      {u"%TAG !e x:\n---\na\n", u"Named TAG handle must end with \"!\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.Text), c.Error) << ToUtf8(c.Text);
  EXPECT_EQ(All(u"%YAML 1.2\n---\na\n...\n%YAML 1.2\n---\nb\n").size(), 2u);
  EXPECT_EQ(ParseError(u"%FOO bar\n---\na\n"), u"(no error)");
  EXPECT_EQ(ParseError(u"%TAG ! tag:x:\n---\na\n"), u"(no error)");
  // A named handle resolves through its directive.
  const PYAMLDocument d = All(u"%TAG !e! tag:example.com,2000:\n---\nk: !e!foo bar\n")[0];
  EXPECT_EQ(d->GetRoot()->GetValue(u"k")->GetTag(), u"tag:example.com,2000:foo");
  EXPECT_EQ(d->GetTagDirectives().size(), 3u);
}

TEST(YAMLParser, ErrorInALaterDocumentNamesIt) {
  try {
    All(u"a: 1\n---\nb: *nope\n");
    FAIL();
  } catch (const EYAMLParseException& e) {
    EXPECT_EQ(e.Message(), u"Error in document 2: Undefined alias \"nope\" at line 3, column 4 at line 3, column 4");
  }
}

TEST(YAMLParser, HostileInputIsBounded) {
  // Flow and inline nesting past the limit fails instead of exhausting the stack.
  EXPECT_EQ(ParseError(String(20000, u'[')), u"Maximum nesting depth exceeded");
  String dashes;
  for (int i = 0; i < 2000; ++i) dashes += u"- ";
  EXPECT_EQ(ParseError(dashes + u"x"), u"Maximum nesting depth exceeded");
  EXPECT_EQ(Root(String(900, u'[') + String(900, u']'))->GetCount(), 1);
  // An alias bomb shares its nodes: parsing stays small.
  String bomb = u"b0: &b0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int i = 1; i < 30; ++i) {
    const String prev = u"*b" + FromAscii(std::to_string(i - 1));
    const String name = u"b" + FromAscii(std::to_string(i));
    bomb += name + u": &" + name + u" [" + prev;
    for (int k = 1; k < 10; ++k) bomb += u", " + prev;
    bomb += u"]\n";
  }
  const PYAMLValue r = Root(bomb);
  EXPECT_EQ(r->GetCount(), 30);
  // A long scalar is one value.
  const String big(2 << 20, u'x');
  EXPECT_EQ(Root(u"k: " + big + u"\n")->GetValue(u"k")->AsString().size(), big.size());
  // Lone surrogates pass through as they are.
  const String lone = String(u"k: \"") + Char(0xD800) + u"\"";
  EXPECT_EQ(Root(lone)->GetValue(u"k")->AsString(), String(1, Char(0xD800)));
}

}  // namespace
}  // namespace ql::yaml
