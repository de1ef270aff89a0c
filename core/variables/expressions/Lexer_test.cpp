// Tests of the expression lexer.
#include "core/variables/expressions/Lexer.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

// Kind names and texts of every token up to and including tkEOF.
std::vector<std::pair<TTokenKind, String>> Lex(const String& text) {
  // Reads through Next alone, so the lists below show what a parser would receive, with blanks and
  // line ends included.
  TQuillsightLexer lexer(text);
  std::vector<std::pair<TTokenKind, String>> out;
  // The cap turns a lexer that never reaches tkEOF into a failed comparison instead of a hang.
  for (int guard = 0; guard < 1000; ++guard) {
    auto t = lexer.Next();
    out.emplace_back(t->GetTokenKind(), t->GetText());
    if (t->GetTokenKind() == tkEOF) break;
  }
  return out;
}

// Each row fixes one cutting rule. An exclamation mark is its own token only where a token starts,
// so a!b stays whole while !c splits. A line feed followed by a carriage return counts as two line
// ends. The row with U+0000 passes its length, since a plain literal would stop at that character.
TEST(QuillsightLexer, TokenKinds) {
  using V = std::vector<std::pair<TTokenKind, String>>;
  struct Case {
    String text;
    V tokens;
  } cases[] = {
      {u"%Foo%", {{tkPercent, u"%"}, {tkText, u"Foo"}, {tkPercent, u"%"}, {tkEOF, u""}}},
      {u"$(A.B)",
       {{tkDollar, u"$"},
        {tkOpenParenthesis, u"("},
        {tkText, u"A"},
        {tkDot, u"."},
        {tkText, u"B"},
        {tkCloseParenthesis, u")"},
        {tkEOF, u""}}},
      {u"a  \tb", {{tkText, u"a"}, {tkWhiteSpace, u"  \t"}, {tkText, u"b"}, {tkEOF, u""}}},
      {u"a!b !c", {{tkText, u"a!b"}, {tkWhiteSpace, u" "}, {tkExclamation, u"!"}, {tkText, u"c"}, {tkEOF, u""}}},
      {u"'\"[],\\",
       {{tkSingleQuote, u"'"},
        {tkDoubleQuote, u"\""},
        {tkOpenBracket, u"["},
        {tkCloseBracket, u"]"},
        {tkComma, u","},
        {tkEscape, u"\\"},
        {tkEOF, u""}}},
      {u"x\n\ry\r",
       {{tkText, u"x"}, {tkLineEnd, u"\n"}, {tkLineEnd, u"\r"}, {tkText, u"y"}, {tkLineEnd, u"\r"}, {tkEOF, u""}}},
      {String(u"ab\0cd", 5), {{tkText, u"ab"}, {tkEOF, u""}}},
      {u"\u00e9\u4e2d\u00ff-%", {{tkText, u"\u00e9\u4e2d\u00ff-"}, {tkPercent, u"%"}, {tkEOF, u""}}},
      {u"", {{tkEOF, u""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lex(c.text), c.tokens) << ToUtf8(c.text);
}

TEST(QuillsightLexer, PositionsAndDisplayTexts) {
  TQuillsightLexer lexer(u"ab\r\n%x%");
  auto a = lexer.Next();
  EXPECT_EQ(a->GetLine(), 1);
  EXPECT_EQ(a->GetCharacter(), 1);
  EXPECT_EQ(a->GetStartOffset(), 1);
  EXPECT_EQ(a->GetEndOffset(), 3);
  auto crlf = lexer.Next();
  EXPECT_EQ(crlf->GetText(), u"\r\n");
  EXPECT_EQ(crlf->ToDisplayString(), u"CRLF");
  auto pct = lexer.Next();
  EXPECT_EQ(pct->GetLine(), 2);
  EXPECT_EQ(pct->GetCharacter(), 1);
  EXPECT_EQ(pct->GetStartOffset(), 5);
  EXPECT_EQ(lexer.Next()->GetCharacter(), 2);
  EXPECT_EQ(lexer.GetCurrentLine(), 2);
  lexer.Next();
  auto eof = lexer.Next();
  EXPECT_EQ(eof->ToDisplayString(), u"EOF");
  // The tokens are ab, line end, %, x, % and the end, which makes the end token the sixth.
  EXPECT_EQ(eof->GetTokenIndex(), 6);
  EXPECT_TRUE(lexer.IsAtEnd());
  EXPECT_EQ(lexer.Next()->GetTokenKind(), tkEOF);  // stays at the end
}

TEST(QuillsightLexer, PeekPushPopAndReset) {
  TQuillsightLexer lexer(u"a b");
  auto peeked = lexer.PeekNext();
  EXPECT_EQ(lexer.PeekNextID(), tkText);
  EXPECT_EQ(lexer.GetOffset(), 1);
  auto taken = lexer.Next();
  EXPECT_EQ(taken, peeked);  // scanned once
  // Push marks the place after a, so Pop must bring the blank back.
  lexer.Push();
  EXPECT_EQ(lexer.Next()->GetTokenKind(), tkWhiteSpace);
  lexer.Pop();
  EXPECT_EQ(lexer.Next()->GetTokenKind(), tkWhiteSpace);
  EXPECT_EQ(lexer.Next()->GetText(), u"b");
  lexer.Reset();
  auto again = lexer.Next();
  EXPECT_EQ(again->GetText(), u"a");
  // Reset restarts the token count as well as the position.
  EXPECT_EQ(again->GetTokenIndex(), 1);
}

}  // namespace
}  // namespace ql
