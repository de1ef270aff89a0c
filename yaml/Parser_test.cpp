// Scalar typing, documents, collections, anchors, merges, directives, JSON checks and hostile input.
#include "yaml/Parser.h"

#include <gtest/gtest.h>

#include "yaml/Classes.h"
#include "yaml/YAML.h"

namespace ql::yaml {
namespace {

// Builds the options object that the lexer and the parser share. Duplicate-key behaviour is set
// only on request, so the other tests run with the library's default for it.
PYAMLParserOptions Options(bool json = false, bool duplicateError = false) {
  auto o = std::make_shared<TYAMLParserOptions>();
  o->SetJSONMode(json);
  if (duplicateError) o->SetDuplicateKeyBehavior(dkError);
  return o;
}

// Parses through Parse(), which gives the first document and adds no "Error in document N" prefix
// to a failure. The lexer is a named local because the parser keeps a reference to it. Callers go
// on using the returned node after document, parser and lexer are gone, so a node must not depend
// on the parser's lifetime.
PYAMLValue Root(const String& text, bool json = false, bool duplicateError = false) {
  const auto o = Options(json, duplicateError);
  TYAMLLexer lexer(TInputReaderFactory::CreateFromString(text), o);
  return TYAMLParser(lexer, o).Parse()->GetRoot();
}

// Reads the whole stream through ParseAll() with default options. Unlike Parse(), this path puts
// the number of the failing document in front of the error's reason.
TYAMLDocuments All(const String& text) {
  const auto o = Options();
  TYAMLLexer lexer(TInputReaderFactory::CreateFromString(text), o);
  return TYAMLParser(lexer, o).ParseAll();
}

// Returns Reason(), the text without the line and column that Message() appends, so the
// expectations need no positions. Any exception other than EYAMLParseException escapes and fails
// the calling test. Input that parses gives "(no error)", which some tests expect on purpose.
String ParseError(const String& text, bool json = false, bool duplicateError = false) {
  try {
    Root(text, json, duplicateError);
  } catch (const EYAMLParseException& e) {
    return e.Reason();
  }
  return u"(no error)";
}

TEST(YAMLScalarTyping, YamlRules) {
  // The words are matched by listed spellings, not by folding case: "YeS" and "nO" are booleans
  // while "No" and "oN" are strings, so lowering the text first would break rows here. Numbers
  // need digits on both sides of the point (".5" and "5." are strings) and at least one after a
  // prefix ("0x" is a string). A sign may stand before .inf but not before .nan. A timestamp's
  // time needs minutes, and an hour of 25 turns the whole text into a string.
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
  // In JSON mode the YAML-only spellings are typed as strings here. Refusing them is a separate
  // step of the parse, which the JsonMode test covers.
  EXPECT_EQ(TYAMLParser::IsScalarValue(u"True", true), vtString);
  EXPECT_EQ(TYAMLParser::IsScalarValue(u"0x10", true), vtString);
  EXPECT_EQ(TYAMLParser::IsScalarValue(u"1.5e3", true), vtFloat);
  EXPECT_EQ(TYAMLParser::IsScalarValue(u"012", true), vtInteger);
  // Empty text is the one input typed null in YAML mode and string in JSON mode within this test.
  EXPECT_EQ(TYAMLParser::IsScalarValue(u"", true), vtString);
}

TEST(YAMLParser, Documents) {
  EXPECT_TRUE(Root(u"")->IsNull());
  // An empty stream still yields one document, with a null root, so callers may take element 0
  // without checking the size.
  ASSERT_EQ(All(u"").size(), 1u);
  EXPECT_TRUE(All(u"")[0]->GetRoot()->IsNull());
  EXPECT_EQ(All(u"a: 1\n---\nb: 2\n").size(), 2u);
  EXPECT_EQ(All(u"---\n").size(), 1u);
  // A "---" opens a document even when nothing follows it, so two markers in a row give two
  // documents.
  EXPECT_EQ(All(u"---\n---\n").size(), 2u);
  // Parse() stops at the first document and does not object to the second one behind it.
  EXPECT_EQ(Root(u"a: 1\n---\nb: 2\n")->GetValue(u"a")->AsInteger(), 1);
}

TEST(YAMLParser, BlockCollections) {
  const PYAMLValue r = Root(u"a:\nb: 2\nc:\n  - x\n  -\n  - 3rd place\nd:\n  e: -5\n");
  // The token after "a:" is "b" in the same column, so it starts a sibling and "a" becomes null.
  // The bare "-" below gives a null item by the same reasoning.
  EXPECT_TRUE(r->GetValue(u"a")->IsNull());
  EXPECT_EQ(r->GetValue(u"b")->AsInteger(), 2);
  const PYAMLValue c = r->GetValue(u"c");
  ASSERT_EQ(c->GetCount(), 3);
  EXPECT_TRUE(c->GetNodes(1)->IsNull());
  EXPECT_EQ(c->GetNodes(2)->AsString(), u"3 rd place");
  EXPECT_EQ(r->GetValue(u"d")->GetValue(u"e")->AsInteger(), -5);
  // The "b" stands in the column of "a", not of the dash, so it joins the mapping opened on the
  // dash's line: two items, the first with two entries.
  const PYAMLValue items = Root(u"- a: 1\n  b: 2\n- c\n");
  ASSERT_EQ(items->GetCount(), 2);
  EXPECT_EQ(items->GetNodes(0)->GetCount(), 2);
  const PYAMLValue text = Root(u"t: |\n  one\n  two\nn: 1\n");
  // A literal block's lines are joined with CR LF although the input has bare LF, and the last
  // line keeps its break.
  EXPECT_EQ(text->GetValue(u"t")->AsString(), u"one\r\ntwo\r\n");
  EXPECT_EQ(text->GetValue(u"n")->AsInteger(), 1);
}

TEST(YAMLParser, AnchorsMergesAndSets) {
  const PYAMLValue r = Root(
      u"base: &b {x: 1, y: 2}\nother: *b\nm:\n  <<: *b\n  y: 3\n  <<: {z: 4}\n  <<: 5\n"
      u"s: !!set {a: 1, b: 2}\n");
  EXPECT_EQ(r->GetValue(u"other"), r->GetValue(u"base"));  // the same node
  const PYAMLValue m = r->GetValue(u"m");
  // The mapping "m" takes x and y from the anchor, then its own "y: 3" replaces the merged 2. A
  // second "<<" merges as well and brings z. The scalar in "<<: 5" has nothing to merge and is
  // passed over without an error.
  EXPECT_EQ(m->GetValue(u"x")->AsInteger(), 1);
  EXPECT_EQ(m->GetValue(u"y")->AsInteger(), 3);
  EXPECT_EQ(m->GetValue(u"z")->AsInteger(), 4);
  EXPECT_FALSE(m->AsMapping()->ContainsKey(u"<<"));
  const PYAMLValue s = r->GetValue(u"s");
  // Under !!set a flow mapping gives its keys as the items, and the values 1 and 2 are dropped.
  ASSERT_TRUE(s->IsSet());
  EXPECT_EQ(s->GetCount(), 2);
  EXPECT_EQ(s->GetNodes(1)->AsString(), u"b");
  EXPECT_EQ(ParseError(u"s: !!set 5\n"), u"Cannot apply !!set tag to scalar value");
  // Aliases resolve while reading, so an anchor must come before its alias; one defined further
  // down does not count.
  EXPECT_EQ(ParseError(u"a: *x\n&x b: 1\n"), u"Undefined alias \"x\"");
  // Stricter than the YAML standard, which lets a later anchor of the same name take over from the
  // earlier one.
  EXPECT_EQ(ParseError(u"a: &x 1\nb: &x 2\n"), u"Anchor \"x\" already defined");
}

TEST(YAMLParser, FlowCollectionsAndComments) {
  const PYAMLValue r = Root(u"# top\nk: [1, {a: b}, [], 'q'] # same line\nl:\n  # inner\n  - 1\n");
  const PYAMLValue k = r->GetValue(u"k");
  ASSERT_EQ(k->GetCount(), 4);
  // A comment on the closing bracket's line goes to the collection itself, without its "#" and the
  // blank after it.
  EXPECT_EQ(k->GetComment(), u"same line");
  EXPECT_EQ(k->GetNodes(1)->GetValue(u"a")->AsString(), u"b");
  // The cast to a reference throws if "l" is not a collection. The comment stands before the first
  // dash, yet it must end up on the sequence and not be lost.
  auto& inner = dynamic_cast<IYAMLCollection&>(*r->GetValue(u"l"));
  EXPECT_TRUE(inner.GetHasComments());
  // After a flow collection at the root the rest of the line is checked separately, and the
  // message names the bracket or the brace that closed it.
  EXPECT_EQ(ParseError(u"[1, 2] x\n"), u"Unexpected text after closing bracket");
  EXPECT_EQ(ParseError(u"{a: 1}, \n"), u"Unexpected comma after closing brace");
  EXPECT_EQ(ParseError(u"[1, 2"), u"Unexpected end of file in flow sequence (missing \"]\")");
  EXPECT_EQ(ParseError(u"]"), u"Unexpected closing bracket \"]\" - no matching opening bracket");
  EXPECT_EQ(ParseError(u"k: @x\n"), u"Invalid characters in unquoted string: \"@x\"");
}

TEST(YAMLParser, DuplicateKeys) {
  EXPECT_EQ(ParseError(u"a: 1\na: 2\n", false, true), u"duplicated mapping key : \"a\"");
  // With the same dkError option the flow form does not raise: the later value, 2, replaces the
  // first. The block form above does raise.
  EXPECT_EQ(Root(u"{a: 1, a: 2}", false, true)->GetValue(u"a")->AsInteger(), 2);
  EXPECT_EQ(Root(u"a: 1\na: 2\n")->GetValue(u"a")->AsInteger(), 2);
}

TEST(YAMLParser, JsonMode) {
  const PYAMLValue r = Root(u"{\"a\": [1, 2.5, true, null, \"s\", hello]}", true);
  // An unquoted word that has no special meaning in YAML is accepted as a string even in JSON
  // mode. The refused ones below are words and numbers that YAML would type as something else,
  // such as "yes", "~" or 0x10.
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
  // Minor versions from 1 up are accepted under major version 1, as 1.1 here and 1.3 below show,
  // while 1.0 is refused.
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
  // The ban on a second %YAML counts per document: after "..." the directive belongs to the next
  // document, so the state must be reset between the two.
  EXPECT_EQ(All(u"%YAML 1.2\n---\na\n...\n%YAML 1.2\n---\nb\n").size(), 2u);
  // An unknown directive is skipped, not refused.
  EXPECT_EQ(ParseError(u"%FOO bar\n---\na\n"), u"(no error)");
  EXPECT_EQ(ParseError(u"%TAG ! tag:x:\n---\na\n"), u"(no error)");
  // A named handle resolves through its directive.
  const PYAMLDocument d = All(u"%TAG !e! tag:example.com,2000:\n---\nk: !e!foo bar\n")[0];
  // The handle "!e!" is replaced by its prefix and the rest of the tag, "foo", is appended.
  EXPECT_EQ(d->GetRoot()->GetValue(u"k")->GetTag(), u"tag:example.com,2000:foo");
  // One directive is declared in the text; the other two are present by default.
  EXPECT_EQ(d->GetTagDirectives().size(), 3u);
}

TEST(YAMLParser, ErrorInALaterDocumentNamesItAndItsPositionOnce) {
  try {
    All(u"a: 1\n---\nb: *nope\n");
    // Reached only if nothing was raised; without it the test would pass silently in that case.
    FAIL();
  } catch (const EYAMLParseException& e) {
    EXPECT_EQ(e.Message(), u"Error in document 2: Undefined alias \"nope\" at line 3, column 4");
    EXPECT_EQ(e.Line(), 3);
    EXPECT_EQ(e.Column(), 4);
  }
}

TEST(YAMLParser, TagThatTheTextDoesNotFitIsAnUnexpectedParsingError) {
  const struct {
    const Char* Text;
    // For "a: !!int 4x" the value fills columns 10 and 11, so the error sits at 12, the line
    // break. For "- !!int {k: 1}" it sits at 9, the opening brace itself.
    int Line, Column;
  } cases[] = {
      {u"a: !!int 4x\nb: 1\n", 1, 12},  // reported at the token after the value, here the line break
      {u"a: !!bool maybe", 1, 16},
      {u"- !!int {k: 1}\n", 1, 9},  // a collection fails as it opens
  };
  for (const auto& c : cases) {
    try {
      Root(c.Text);
      // Records the failure without leaving the test, so the remaining rows still run.
      ADD_FAILURE() << ToUtf8(c.Text);
    } catch (const EYAMLParseException& e) {
      EXPECT_EQ(e.Reason(), u"Unexpected parsing error") << ToUtf8(c.Text);
      EXPECT_EQ(e.Line(), c.Line) << ToUtf8(c.Text);
      EXPECT_EQ(e.Column(), c.Column) << ToUtf8(c.Text);
    }
  }
  try {
    All(u"a: 1\n---\na: !!int 4x\n");
    FAIL();
  } catch (const EYAMLParseException& e) {
    // The document prefix is part of Reason() as well, not just of Message().
    EXPECT_EQ(e.Reason(), u"Error in document 2: Unexpected parsing error");
  }
}

String Json(const PYAMLValue& v) {
  // Compact output puts a whole tree in one short string, which lets the tables below compare
  // shape and values at once and tell null from "".
  auto compact = TYAML::CreateWriterOptions();
  compact->SetPrettyPrint(false);
  return TYAML::WriteToJSONString(v, compact);
}

TEST(YAMLParser, TagOrAnchorAloneAtLineEndIsAnEmptyNodeBesideWhatFollows) {
  // What a reader of the standard gives (checked against a reference reader): what follows the
  // line is the node's content only when it lies deeper than the entry's key, "-" or "?" (a
  // sequence may stand at its key's own column); otherwise the node is empty, null, or "" when
  // tagged !!str, and what follows is its sibling.
  const struct {
    // In "q: !!str" then "t: x", "t" is in column 1, no deeper than "q", so q is empty. In "-
    // !!str" then "  x", x is in column 3 against the dash's 1, so it is the content. In "- a:"
    // then "- x", the second dash is in column 1, left of the key's column 3, so it is the outer
    // sequence's next item. At the root the entry's column is 0, hence column 1 counts as content
    // after "--- !!map".
    const Char* Text;
    const Char* Json;
  } cases[] = {
      {u"q: !!str\nt: x\n", u"{\"q\":\"\",\"t\":\"x\"}"},
      {u"q: !!timestamp\nt: x\n", u"{\"q\":null,\"t\":\"x\"}"},
      {u"q: !local\nt: x\n", u"{\"q\":null,\"t\":\"x\"}"},
      {u"- !!str\n- x\n", u"[\"\",\"x\"]"},
      {u"- &a\n- x\n", u"[null,\"x\"]"},
      {u"a: &anchor\nb: *anchor\n", u"{\"a\":null,\"b\":null}"},
      {u"q: &a !!str\nt: x\n", u"{\"q\":\"\",\"t\":\"x\"}"},
      {u"q: !!str # note\nt: x\n", u"{\"q\":\"\",\"t\":\"x\"}"},
      {u"a: &x\n\n  # c\nb: *x\n", u"{\"a\":null,\"b\":null}"},
      {u"a:\n  b: !!str\nc: 1\n", u"{\"a\":{\"b\":\"\"},\"c\":1}"},
      {u"- a: &x\n  b: 1\n", u"[{\"a\":null,\"b\":1}]"},
      {u"? !!str\n? x\n", u"[\"\",\"x\"]"},
      {u"[!!str , x]", u"[\"\",\"x\"]"},
      {u"{a: !!str }", u"{\"a\":\"\"}"},
      {u"&a\n", u"null"},
      {u"!!str\n", u"\"\""},
      // Content below the line, deeper or a sequence at the key's column, is the node's.
      {u"q: !!map\n  a: 1\nt: x\n", u"{\"q\":{\"a\":1},\"t\":\"x\"}"},
      {u"q: !!seq\n- x\nt: 1\n", u"{\"q\":[\"x\"],\"t\":1}"},
      {u"- &a\n  - x\n- y\n", u"[[\"x\"],\"y\"]"},
      {u"- !!str\n  x\n", u"[\"x\"]"},
      {u"--- !!map\na: 1\n", u"{\"a\":1}"},
      // A tag or an anchor before a key stands where the key's entry starts.
      {u"!t foo:\n  !u baz\n", u"{\"foo\":\"baz\"}"},
      {u"- &a !t k:\n    v\n  l: 1\n", u"[{\"k\":\"v\",\"l\":1}]"},
      // The same rule without a tag or an anchor: a key alone on its line, "-" alone.
      {u"- a:\n  b: 1\n", u"[{\"a\":null,\"b\":1}]"},
      {u"- a:\n- x\n", u"[{\"a\":null},\"x\"]"},
      {u"a:\n  -\nb: 1\n", u"{\"a\":[null],\"b\":1}"},
  };
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(Json(Root(c.Text)), c.Json) << ToUtf8(c.Text);
    } catch (const Exception& e) {
      ADD_FAILURE() << ToUtf8(c.Text) << ": " << ToUtf8(e.Message());
    }
  }
  // The empty node keeps its tag and its anchor.
  const PYAMLValue r = Root(u"q: !local\nt: &a\nu: *a\n");
  EXPECT_EQ(r->GetValue(u"q")->GetTag(), u"!local");
  EXPECT_TRUE(r->GetValue(u"q")->IsNull());
  EXPECT_EQ(r->GetValue(u"u"), r->GetValue(u"t"));
  // An empty node counts as a scalar here, so !!set with nothing below it raises and does not give
  // an empty set.
  EXPECT_EQ(ParseError(u"s: !!set\nt: 1\n"), u"Cannot apply !!set tag to scalar value");
}

TEST(YAMLParser, FlowMappingEntryEndsAtCommaOrBrace) {
  const struct {
    // A value may hold blanks, as "1 b" does below, so the missing comma shows only when a colon
    // and a blank follow "b". The text must then fail and not be folded into the value.
    const Char* Text;
    const Char* Error;
  } cases[] = {
      {u"{a: 1 b: 2}", u"Expected \",\" or \"}\" in flow mapping"},
      {u"{a: x b: 2}", u"Expected \",\" or \"}\" in flow mapping"},
      {u"k: {a: x y: 2}\n", u"Expected \",\" or \"}\" in flow mapping"},
      {u"[a: 1 b: 2]", u"Expected \",\" or \"]\" in flow sequence"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseError(c.Text), c.Error) << ToUtf8(c.Text);
  // A colon inside a value, not followed by a blank, stays in it; a block value keeps ": " too.
  EXPECT_EQ(Json(Root(u"{u: http://x.org/a, t: a:b, n: 1 b}")),
            u"{\"u\":\"http://x.org/a\",\"t\":\"a:b\",\"n\":\"1 b\"}");
  EXPECT_EQ(Root(u"k: a: b\n")->GetValue(u"k")->AsString(), u"a: b");
}

// Mappings nested so that the scalar at the bottom is `levels` deep, in block or in flow form.
String NestedMappings(int levels, bool flow) {
  // With levels = 3 the block form is "k:", then " k: x" on the next line: two mappings, and the
  // scalar is the third level. The flow form gives the same depth with two braces. The block form
  // needs levels of at least 2, since at 1 the text is empty and size() - 1 wraps round.
  String text;
  for (int i = 0; i < levels - 1; ++i) text += flow ? u"{k: " : String(static_cast<size_t>(i), u' ') + u"k:\n";
  if (!flow) text.resize(text.size() - 1);  // the last key holds the scalar on its line
  text += u" x";
  if (flow) text += String(static_cast<size_t>(levels - 1), u'}');
  return text + u"\n";
}

TEST(YAMLParser, NestingHasOneBoundInBlockAndFlow) {
  for (const bool flow : {false, true}) {
    const PYAMLValue r = Root(NestedMappings(kMaxNesting, flow));
    PYAMLValue v = r;
    // Starts at 1 because the root is already level one; kMaxNesting - 1 steps lead to the scalar,
    // which counts as a level itself.
    for (int i = 1; i < kMaxNesting; ++i) v = v->GetValue(u"k");
    EXPECT_EQ(v->AsString(), u"x") << flow;
    EXPECT_EQ(ParseError(NestedMappings(kMaxNesting + 1, flow)), u"Maximum nesting depth exceeded") << flow;
  }
  String block, flow;  // sequences, each level on a deeper line
  for (int i = 0; i < kMaxNesting; ++i) block += String(static_cast<size_t>(i), u' ') + u"-\n";
  // The loop opens kMaxNesting sequences, and the dash appended here, one column deeper, is the
  // first past the bound.
  EXPECT_EQ(ParseError(block + String(kMaxNesting, u' ') + u"- x\n"), u"Maximum nesting depth exceeded");
  // The brackets are also unclosed, so the depth check has to fire before the end of the input is
  // noticed.
  EXPECT_EQ(ParseError(String(kMaxNesting + 1, u'[') + u"x"), u"Maximum nesting depth exceeded");
}

TEST(YAMLParser, HostileInputIsBounded) {
  // Flow and inline nesting past the limit fails instead of exhausting the stack.
  EXPECT_EQ(ParseError(String(20000, u'[')), u"Maximum nesting depth exceeded");
  String dashes;
  // These sequences all open on one line, so depth has to be counted by nesting and not by
  // indentation.
  for (int i = 0; i < 2000; ++i) dashes += u"- ";
  EXPECT_EQ(ParseError(dashes + u"x"), u"Maximum nesting depth exceeded");
  // Ties the bound from below: 900 levels must still parse, so a kMaxNesting under 900 fails here.
  EXPECT_EQ(Root(String(900, u'[') + String(900, u']'))->GetCount(), 1);
  // Tags and anchors one after another count as nesting too.
  String props;
  for (int i = 0; i < 5000; ++i) props += u"!t ";
  EXPECT_EQ(ParseError(props + u"x"), u"Maximum nesting depth exceeded");
  // An alias bomb shares its nodes: parsing stays small.
  String bomb = u"b0: &b0 [x, x, x, x, x, x, x, x, x, x]\n";
  // Each level lists the previous one ten times, so b29 written out would hold 10 to the power 30
  // scalars, while the parse makes just ten of them and 30 sequences. The check below therefore
  // counts the root's entries and never walks the tree.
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

namespace ql::yaml {
namespace {

// Every document of the input as compact JSON, joined by " | "; or the parse error's text.
String Loaded(const String& text) {
  try {
    // Goes through the public TYAML entry point, not the lexer and parser by hand. Failures are
    // returned with Message(), so the table also pins the document number, line and column.
    auto compact = TYAML::CreateWriterOptions();
    compact->SetPrettyPrint(false);
    String all;
    for (const PYAMLDocument& doc : TYAML::LoadAllFromString(text)) {
      // An empty document still writes "null", so the text so far is empty only before the first
      // document and no separator gets lost.
      if (!all.empty()) all += u" | ";
      all += TYAML::WriteToJSONString(doc->GetRoot(), compact);
    }
    return all;
  } catch (const EYAMLParseException& e) {
    return u"error: " + e.Message();
  }
}

// Inputs that once loaded as other data without an error: each reads as the plain-scalar,
// sequence and block-scalar rules say, or fails at its place where the subset has no such form.
TEST(YAMLParser, NothingLoadsAsOtherData) {
  // In "20:03:20" no blank follows the colons, so they stay in the value. In "!!str a: b" the tag
  // belongs to the key, not to the mapping. Keys given by "?" without values form a set, written
  // as an array. In the timestamp row the value ends at column 26, so the error is at 27. A root
  // block scalar may start in column 1 and ends at "..." or "---". A continued plain scalar fails
  // at its first further line.
  const std::pair<const Char*, const Char*> cases[] = {
      {u"time: 20:03:20\n", u"{\"time\":\"20:03:20\"}"},
      {u"1 - 3\n", u"\"1 - 3\""},
      {u"k: 1 - 3\n", u"{\"k\":\"1 - 3\"}"},
      {u"!!str a: b\n", u"{\"a\":\"b\"}"},
      {u"plain: a\n  b\n  c\n",
       u"error: Error in document 1: A plain scalar cannot go on over several lines here at line 2, column 3"},
      {u"- a\n  b\n",
       u"error: Error in document 1: A plain scalar cannot go on over several lines here at line 2, column 3"},
      {u"a\n b\n",
       u"error: Error in document 1: A plain scalar cannot go on over several lines here at line 2, column 2"},
      // The value is "1502:31 -l", which is no timestamp.
      {u"? m:!!timestamp 1502:31 -l\n", u"error: Error in document 1: Unexpected parsing error at line 1, column 27"},
      {u"- ? a\n  ? b\n- c\n", u"[[\"a\",\"b\"],\"c\"]"},
      {u"-", u"[null]"},
      {u"- a\n-", u"[\"a\",null]"},
      {u"--- |\nfoo\n...\n%YAML 1.2\n---\nbar\n", u"\"foo\\r\\n\" | \"bar\""},
      {u"--- |\nfoo\n---\nbar\n", u"\"foo\\r\\n\" | \"bar\""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ToUtf8(Loaded(text)), ToUtf8(want)) << ToUtf8(text);
}

}  // namespace
}  // namespace ql::yaml
