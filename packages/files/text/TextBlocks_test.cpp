/*
 * Checks that a search in blocks gives the same matches, offsets and replaced text as the
 * regular-expression engine run on the whole text. Whole takes the expected result from the
 * engine, Walk drives TTextMatches through a find-and-replace pass, and both return a TRun, which
 * the first test compares over a range of block sizes. The other tests pin down the helpers
 * consulted before a block search: the pattern scan, the line-length check and the replacement
 * check.
 */
#include "packages/files/text/TextBlocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/foundation/RegularExpression.h"
#include "platform/rtl/Encoding.h"

namespace ql::filepack {
namespace {

struct THit {
  size_t Start;
  int Length;
  String Value;
  // Compares offset, length and value together, so the right text found at a wrong offset still
  // fails.
  bool operator==(const THit&) const = default;
};

struct TRun {
  std::vector<THit> Hits;
  String Replaced;
};

std::shared_ptr<IRegularExpression> Pattern(StringView pattern) {
  // Walk and Whole both compile through here, so a difference between their results cannot come
  // from different options. Multi-line is also what MatchesWithinLines presumes.
  return RegEx::NewRegularExpression(pattern, RegExOption::MultiLine);
}

// Every match in turn, each replaced by the replacement resolved against it, as the action does.
TRun Walk(TTextMatches& matches, StringView pattern, StringView replacement) {
  TRun run;
  matches.SetSource([&](const String& text, size_t from, size_t count) { run.Replaced.append(text, from, count); });
  const auto regex = Pattern(pattern);
  TFound current = matches.First(*regex);
  while (current.Found()) {
    const IMatch& m = *current.Match;
    run.Hits.push_back({current.Start, m.Length(), m.Value()});
    // Looked for before the current match is written, but with far false: a far search would go
    // through Continue, which copies the source up to the block's end before the replacement is in
    // place.
    TFound next = matches.Next(current, false);
    matches.CopyTo(current.Start);
    run.Replaced += m.Result(replacement);
    matches.SkipTo(current.Start + static_cast<size_t>(m.Length()));
    // Continue copies the rest of the block and then loads the next one, so it has to wait until
    // the replacement is appended and SkipTo has passed the match.
    current = next.Pending ? matches.Continue() : std::move(next);
  }
  matches.CopyRest();
  return run;
}

// The matches and the replaced text of the whole text, from the engine alone.
TRun Whole(StringView text, StringView pattern, StringView replacement) {
  TRun run;
  const auto regex = Pattern(pattern);
  const auto all = regex->Matches(text);
  // Index counts from 1, while TFound.Start counts from 0.
  for (const auto& m : *all) run.Hits.push_back({static_cast<size_t>(m->Index() - 1), m->Length(), m->Value()});
  run.Replaced = regex->Replace(text, replacement);
  return run;
}

TEST(TextBlocksTest, BlocksOfEverySizeFindWhatTheWholeTextHas) {
  const struct {
    const char* Name;
    const char* Utf8;
    const char16_t* Pattern;
    const char16_t* Replacement;
  } cases[] = {
      {"a match across the room of a block", "one version 12 two\nversion 345\nno\n", u"version ([0-9]+)", u"v<$1>"},
      {"characters of several bytes at the cut", "caf\xc3\xa9\n\xe2\x82\xac\xf0\x9f\x98\x80x\n\xf0\x9f\x98\x80",
       u"\\b\\w+\\b|.", u"[$0]"},
      {"CR LF kept whole, anchors at it", "a\r\nb\r\n\r\nc", u"^|$", u"|"},
      {"empty lines between CR LF", "a\r\n\r\n\r\nb\r\n", u"^$", u"E"},
      {"CR alone ends a line", "ab\rcd\r\rx", u"^.|.$", u"<$0>"},
      {"empty matches everywhere", "xx\nyx\n\nx", u"x*", u"-"},
      {"look-behind at the start of a block", "ab\nab\nb\n", u"(?<=a)b|(?<!\\w)b", u"B"},
      {"whole-text anchors", "abc\nabc\nabc\n", u"\\Aa|c\\z|c\\Z|c$", u"#"},
      {"text end without a line break", "abc\nabc", u"c\\Z|c\\z", u"#"},
      {"a line longer than a block", "zzzzzzzzzzzz version 7 zzzzzzzz\nversion 8", u"(?i)VERSION (\\d)", u"$1"},
      {"wildcards take to the line end", "k=1;\nk=22;\r\nk=;\n", u"k=(.*);", u"$1"},
      {"no text at all", "", u"^", u"start"},
      {"a class without the breaks", "a\"b\"\n\"c\nd\"\n", u"\"[^\"\\r\\n]*\"", u"Q"},
  };
  for (const auto& c : cases) {
    const std::string utf8 = c.Utf8;
    const String text = TEncoding::UTF8()->GetString(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
    ASSERT_TRUE(MatchesWithinLines(c.Pattern)) << c.Name;
    const TRun expected = Whole(text, c.Pattern, c.Replacement);
    // Small sizes move the cut through the text; from the full size on, one block holds it all. In
    // the CR LF case a block of 2 has room for "a\r", and the cut moves on to 3 to keep the LF
    // with its CR.
    for (size_t block = 1; block <= utf8.size() + 1; ++block) {
      TTextMatches blocks(utf8, block);
      EXPECT_EQ(blocks.Size(), text.size()) << c.Name;
      const TRun got = Walk(blocks, c.Pattern, c.Replacement);
      EXPECT_EQ(got.Hits, expected.Hits) << c.Name << ", blocks of " << block;
      EXPECT_EQ(got.Replaced, expected.Replaced) << c.Name << ", blocks of " << block;
    }
    TTextMatches whole(std::make_shared<const String>(text));
    EXPECT_EQ(Walk(whole, c.Pattern, c.Replacement).Replaced, expected.Replaced) << c.Name;
  }
}

TEST(TextBlocksTest, OnlyPatternsThatKeepToALineAreSearchedInBlocks) {
  for (const char16_t* pattern :
       {u"version ([0-9]+)", u"\\bnummer (\\d+)\\b", u"^x=(.*);$", u"(?i)abc", u"[a-z_]+\\S*", u"[^\\r\\n\"]+",
        u"(?<name>\\w+)-\\k<name>", u"a\\.b\\$", u"\\Qa+b\\E", u"(?:ab|cd){2,3}", u"[[:alpha:]]+", u"(?<=x)y(?!z)",
        u"(a)(?1)\\1", u"(?#note)a", u"[^\\s]", u"\\Aa|b\\z"})
    EXPECT_TRUE(MatchesWithinLines(pattern)) << ToUtf8(pattern);
  // Refusal is the cautious answer: [^\n] can still take a CR, and \p{L} is refused because the
  // scan does not know it.
  for (const char16_t* pattern :
       {u"a\\sb", u"a\\nb",  u"a\\r\\nb", u"[^\"]*",        u"(?s)a.b",     u"(*CR)a.b",  u"\\x0a", u"a\\Rb",
        u"[\\s]", u"\\Ga",   u"\\p{L}",   u"[\\x00-\\x7f]", u"(?x)a b",     u"a\nb",      u"\\cJ",  u"\\012",
        u"[\\n]", u"[^\\n]", u"\\X",      u"\\N{U+000A}",   u"[[:space:]]", u"[\t-\x0e]", u"\\D",   u"(?C1)a",
        u"[a",    u"a\\"})
    EXPECT_FALSE(MatchesWithinLines(pattern)) << ToUtf8(pattern);
}

TEST(TextBlocksTest, LinesLongerThanABlockMay) {
  const struct {
    const char* Text;
    bool Longer;
  } cases[] = {{"", false},         {"abc", true},    {"ab\ncd", false},   {"ab\r\ncd\r\n", false},
               {"ab\rcd\n", false}, {"abcd\r", true}, {"a\n\n\nbcd", true}};
  // With a limit of 2, "ab\r\n" has 3 bytes before its LF and gets the second look, where the CR
  // ends the line at 2. "abcd\r" reaches 4 and counts as longer.
  for (const auto& c : cases) EXPECT_EQ(HasLineLongerThan(c.Text, 2), c.Longer) << c.Text;
}

TEST(TextBlocksTest, ReplacementsThatTakeInTheTextAroundTheMatch) {
  EXPECT_FALSE(MayReferToWholeText(u"<$1> ${name} $& $$", true));
  EXPECT_TRUE(MayReferToWholeText(u"$`", false));
  EXPECT_TRUE(MayReferToWholeText(u"\\'", false));
  EXPECT_TRUE(MayReferToWholeText(u"$_", false));
  EXPECT_TRUE(MayReferToWholeText(u"%V%", true));
  // A percent sign matters just for an expanded replacement, where a variable's value could bring
  // in one of the forms above.
  EXPECT_FALSE(MayReferToWholeText(u"%V%", false));
}

}  // namespace
}  // namespace ql::filepack
