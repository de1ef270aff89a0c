// Token boundaries, scalar forms, escapes, block scalars and the lexer's errors.
#include "yaml/Lexer.h"

#include <gtest/gtest.h>

#include "yaml/Classes.h"

namespace ql::yaml {
namespace {

using K = TYAMLTokenKind;

// "Kind:value" for every token up to the end.
std::vector<String> Lex(const String& text, bool json = false) {
  // Each call builds its own options, so JSON mode set for one case cannot leak into the next.
  auto options = std::make_shared<TYAMLParserOptions>();
  options->SetJSONMode(json);
  TYAMLLexer lexer(TInputReaderFactory::CreateFromString(text), options);
  std::vector<String> out;
  // The bound ends the loop even if the lexer never reports its end, so such a failure shows up as
  // a wrong token list and not as a hang.
  for (int i = 0; i < 100000; ++i) {
    const TYAMLToken t = lexer.NextToken();
    if (t.TokenKind == K::EOF_) break;
    // A prefix is set off by a bar: prefix "e" with value "thing" prints as "Tag:e|thing". A token
    // with neither prints as its kind alone, such as "Colon".
    out.push_back(String(TokenKindName(t.TokenKind)) + (t.Prefix.empty() ? u"" : u":" + t.Prefix + u"|") +
                  (t.Value.empty() ? u"" : (t.Prefix.empty() ? u":" : u"") + t.Value));
  }
  return out;
}

String LexError(const String& text, bool json = false) {
  try {
    Lex(text, json);
  } catch (const EYAMLParseException& e) {
    // The reason carries no position, so the expected texts below need no line or column.
    return e.Reason();
  }
  // Text that lexes without an error gives this marker, which lets a test also assert that nothing
  // was thrown.
  return u"(no error)";
}

using V = std::vector<String>;

TEST(YAMLLexer, TokenBoundaries) {
  const struct {
    const Char* Text;
    V Tokens;
  } cases[] = {
      {u"-\n", {u"SequenceItem", u"NewLine"}},
      {u"-abc", {u"Value:-", u"Value:abc"}},
      {u"a --- b ...", {u"Value:a --- b ..."}},
      {u"x: --- ...", {u"Value:x", u"Colon", u"DocStart", u"DocEnd"}},
      {u"k: a:b", {u"Value:k", u"Colon", u"Value:a:b"}},
      {u"a#b", {u"Value:a", u"Comment:b"}},
      {u"k: a, b", {u"Value:k", u"Colon", u"Value:a", u"Comma", u"Value:b"}},
      {u"+12 1_000 0x1F", {u"Value:+12", u"Value:1000", u"Value:0x1F"}},
      {u"12ab", {u"Value:12", u"Value:ab"}},
      {u"1.2.3 x", {u"Value:1.2.3 x"}},
      {u".inf -.Inf .NaN .infinity", {u"Value:.inf", u"Value:-.Inf", u"Value:.NaN", u"Value:.infinity"}},
      {u"2024-01-05 10:20:30 x", {u"Value:2024-01-05 10:20:30", u"Value:x"}},
      {u"2024-01-05\n10:20", {u"Value:2024-01-05", u"NewLine", u"Value:10", u"Colon", u"Value:20"}},
      // A named handle is the tag's prefix; its value is the name after it.
      {u"&a1 *b-2 !!str !loc !e!thing x",
       {u"Anchor:a1", u"Alias:b-2", u"Tag:!!str", u"Tag:!loc", u"Tag:e|thing", u"Value:x"}},
      // Between brackets a colon and a blank end a value; elsewhere a value keeps them.
      {u"{a: 1 b: 2}", {u"LBrace", u"Value:a", u"Colon", u"Value:1", u"Value:b", u"Colon", u"Value:2", u"RBrace"}},
      {u"{a: x:y z: 2}", {u"LBrace", u"Value:a", u"Colon", u"Value:x:y z", u"Colon", u"Value:2", u"RBrace"}},
      {u"[a: b:]", {u"LBracket", u"Value:a", u"Colon", u"Value:b", u"Colon", u"RBracket"}},
      {u"k: x y: 2", {u"Value:k", u"Colon", u"Value:x y: 2"}},
      {u"? a", {u"SetItem", u"Value:a"}},
      {u"%YAML 1.2", {u"Directive:%YAML 1.2"}},
      {u"  a", {u"Indent", u"Value:a"}},
  };
  // The cases share this one assertion, so the streamed text is what tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(Lex(c.Text), c.Tokens) << ToUtf8(c.Text);
}

TEST(YAMLLexer, QuotedScalars) {
  // A line break inside double quotes is kept together with the next line's blanks; the lexer does
  // not fold them into one space.
  EXPECT_EQ(Lex(u"\"a\n  b\""), V{u"QuotedString:a\n  b"});
  // A backslash before the line break removes the break and the blanks that follow it.
  EXPECT_EQ(Lex(u"\"a\\\n   b\""), V{u"QuotedString:ab"});
  // The second escape is one past the last Unicode code point, U+10FFFF, and becomes a question
  // mark instead of an error.
  EXPECT_EQ(Lex(u"\"\\U0001F600\\U00110000\\x41\\u00e9\\t\""), V{u"QuotedString:\U0001F600?Aé\t"});
  // Between single quotes a doubled quote stands for one quote, while a backslash is plain text.
  EXPECT_EQ(Lex(u"'it''s \\n'"), V{u"QuotedString:it's \\n"});
  EXPECT_EQ(LexError(u"\"\\q\""), u"Invalid escape sequence: \\q");
  EXPECT_EQ(LexError(u"\"\\u12\""), u"Invalid Unicode escape sequence: \\u requires 4 hex digits");
  EXPECT_EQ(LexError(u"\"abc"), u"Unterminated quoted string");
  EXPECT_EQ(LexError(u"'abc"), u"Unterminated quoted string");
}

TEST(YAMLLexer, BlockScalars) {
  // Lines are joined with CR LF although the input has bare line feeds. Without a sign after the
  // bar, the three breaks after "b" shrink to one.
  EXPECT_EQ(Lex(u"|\n a\n b\n\n\n"), V{u"Literal:a\r\nb\r\n"});
  // The plus sign keeps the blank line at the end, the minus sign in the next case drops even the
  // last break.
  EXPECT_EQ(Lex(u"|+\n a\n\n"), V{u"Literal:a\r\n\r\n"});
  EXPECT_EQ(Lex(u"|-\n a\n\n"), V{u"Literal:a"});
  // The first line's single blank sets the indentation, so three blanks before "b" leave two. The
  // "k" at column 1 ends the block.
  EXPECT_EQ(Lex(u"|\n a\n   b\nk"), (V{u"Literal:a\r\n  b\r\n", u"Value:k"}));
  // One line break folds into a blank; one blank line, or three in a row, becomes a single break.
  EXPECT_EQ(Lex(u">\n a\n b\n\n c\n\n\n\n d\n"), V{u"Folded:a b\r\nc\r\nd\r\n"});
  EXPECT_EQ(Lex(u"| # note\n a\n"), V{u"Literal:# note\r\na\r\n"});
  // A first line at column 1 takes every later line.
  EXPECT_EQ(Lex(u"|\nx\ny: 1\n"), V{u"Literal:x\r\ny: 1\r\n"});
}

TEST(YAMLLexer, Errors) {
  EXPECT_EQ(LexError(u"\ta"), u"Tabs are not allowed for indentation in YAML");
  // The same tab is plain indentation in JSON mode.
  EXPECT_EQ(Lex(u"\ta", true), (V{u"Indent", u"Value:a"}));
  // One indentation level per line: the bound is the parser's nesting bound.
  String deep;
  // Line i starts with i blanks, one deeper than the line before, so the last line stands exactly
  // at kMaxNesting levels. The second check below adds one line more and must fail.
  for (int i = 1; i <= kMaxNesting; ++i) deep += String(static_cast<size_t>(i), u' ') + u"a\n";
  EXPECT_EQ(LexError(deep), u"(no error)");
  EXPECT_EQ(LexError(deep + String(kMaxNesting + 1, u' ') + u"a\n"), u"Maximum nesting depth exceeded");
  EXPECT_EQ(LexError(u"& x"), u"Invalid anchor name");
  EXPECT_EQ(LexError(u"* x"), u"Invalid alias name");
  EXPECT_EQ(LexError(u"! x"), u"Invalid tag name");
  EXPECT_EQ(LexError(u"'a'", true), u"Single-quoted strings are not valid in JSON");
  EXPECT_EQ(LexError(u"012", true), u"Numbers with leading zeros are not valid in JSON");
  EXPECT_EQ(LexError(u".5", true), u"Decimal numbers must have a leading digit before the dot in JSON");
  EXPECT_EQ(LexError(u"1e", true), u"Invalid number format in JSON: exponent must have at least one digit after e/E");
  // YAML mode accepts this same break inside double quotes.
  EXPECT_EQ(LexError(u"\"a\nb\"", true), u"Literal line breaks are not allowed in JSON strings. Use \\n for newlines.");
  EXPECT_EQ(LexError(u"\"\\a\"", true), u"Invalid escape sequence in JSON: \\a is not supported");
  EXPECT_EQ(LexError(u">2\n  a\n   b\n"), u"bad indentation of a mapping entry at ");
}

}  // namespace
}  // namespace ql::yaml
