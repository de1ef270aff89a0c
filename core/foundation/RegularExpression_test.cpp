// Tests of the regular-expression facility: options, positions, groups, replace, split, escape,
// failures and invalid UTF-16.
#include "core/foundation/RegularExpression.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <vector>

namespace ql {
namespace {

// Exercises the regular-expression interface through its public calls only. Most tests walk a
// table of cases, and SCOPED_TRACE labels each row with its text so that a failure points to the
// row; U8 makes those labels printable. One-call RegEx functions are used where a fresh expression
// is enough. A kept IRegularExpression is used where the question is what one search leaves behind
// for the next, since earlier matches must stay valid after later searches. ASSERT guards the
// checks whose failure would make the following lines read a missing item.
std::string U8(const String& s) { return ToUtf8(s); }

TEST(RegularExpression, OptionsAndNewlines) {
  struct Case {
    const char16_t* pattern;
    RegExOptions options;
    const char16_t* input;
    const char16_t* want;  // matched text, or nullptr for no match
  };
  // The MultiLine rows fix what counts as a line break: LF, CR, CR LF and U+2028 all let "^" match
  // after them. The same set stops "." at a CR unless SingleLine is given. "a$" matches before a
  // final CR LF even without MultiLine, so the pair is taken as one line end.
  const Case cases[] = {
      {u"abc", {}, u"xABCx", nullptr},
      {u"abc", RegExOption::IgnoreCase, u"xABCx", u"ABC"},
      {u"\u00e9", RegExOption::IgnoreCase, u"\u00c9", u"\u00c9"},
      {u"^b", {}, u"a\nb", nullptr},
      {u"^b", RegExOption::MultiLine, u"a\nb", u"b"},
      {u"^b", RegExOption::MultiLine, u"a\rb", u"b"},
      {u"^b", RegExOption::MultiLine, u"a\r\nb", u"b"},
      {u"^b", RegExOption::MultiLine, u"a\u2028b", u"b"},
      {u"a$", {}, u"a\r\n", u"a"},
      {u"a.b", {}, u"a\rb", nullptr},
      {u"a.b", RegExOption::SingleLine, u"a\rb", u"a\rb"},
      {u"a b # note", RegExOption::IgnorePatternSpace, u"xab", u"ab"},
      {u"a b", {}, u"xab", nullptr},
      {u"A.B", RegExOption::IgnoreCase | RegExOption::SingleLine, u"a\nb", u"a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.pattern) + " on " + U8(c.input));
    const auto m = RegEx::Match(c.input, c.pattern, c.options);
    // Stops the test on a mismatch, because the value check below makes sense only when the
    // outcome is the expected one.
    ASSERT_EQ(m->Success(), c.want != nullptr);
    if (c.want) {
      EXPECT_EQ(m->Value(), c.want);
    }
    // IsMatch is a separate entry point that builds no match object for the caller, so it must
    // agree with Match on each row.
    EXPECT_EQ(RegEx::IsMatch(c.input, c.pattern, c.options), c.want != nullptr);
  }
}

TEST(RegularExpression, PositionsAreUtf16Indexes) {
  struct Case {
    String input;
    const char16_t* pattern;
    int index, length;
  };
  // Index and length count UTF-16 units, whatever the characters would take in another encoding.
  // In the third row the emoji fills positions 1 and 2 and "-" is 3, so "x" is at 4. The ".b" row
  // starts at 2 with length 3, two units for the pair and one for "b". The last row shows that an
  // empty match on empty input reports index 1, which keeps it apart from the 0 of a failed match.
  const Case cases[] = {
      {u"\u00e9-x", u"x", 3, 1},      {u"\u20ac\u00e9x", u"x", 3, 1},
      {u"\U0001F600-x", u"x", 4, 1},   // a character outside the BMP is two units
      {u"a\U0001F600b", u".b", 2, 3},  // "." takes the whole pair
      {u"abc", u"c$", 3, 1},          {u"", u"^$", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.input));
    const auto m = RegEx::Match(c.input, c.pattern);
    ASSERT_TRUE(m->Success());
    EXPECT_EQ(m->Index(), c.index);
    EXPECT_EQ(m->Length(), c.length);
  }
}

TEST(RegularExpression, StartPositionSpanAndNextMatch) {
  const auto re = RegEx::NewRegularExpression(u"\\d+");
  // Positions: "1" is at 2, "22" at 5 and 6, the accented letter at 8 and "333" at 9 to 11. Start
  // 6 therefore falls inside "22" and finds only its second digit. Start 12 is one past the end
  // and 99 far beyond it; both give a failed match, not an exception.
  const String text = u"a1 b22 \u00e9333";
  EXPECT_EQ(re->Match(text, 3)->Value(), u"22");
  EXPECT_EQ(re->Match(text, 6)->Value(), u"2");
  EXPECT_FALSE(re->Match(text, 12)->Success());
  EXPECT_FALSE(re->Match(text, 99)->Success());
  EXPECT_TRUE(re->IsMatch(text, 9));
  EXPECT_FALSE(re->IsMatch(text, 12));

  // The span form: the match must end inside the span.
  const auto abc = RegEx::NewRegularExpression(u"abc");
  // "abc" occupies positions 3 to 5. A span of 4 from position 1 ends at 4 and cuts it off, while
  // a span of 5 just holds it.
  EXPECT_FALSE(abc->Match(u"xxabcx", 1, 4)->Success());
  EXPECT_EQ(abc->Match(u"xxabcx", 1, 5)->Index(), 3);
  // The span starts after the "a" and its length runs past the end of the text; the result is
  // simply a failed match.
  EXPECT_FALSE(abc->Match(u"xxabcx", 4, 10)->Success());
  // The engine sees the span's end as the end of the text.
  EXPECT_TRUE(RegEx::NewRegularExpression(u"c$")->Match(u"abcd", 1, 3)->Success());

  // NextMatch walks the same input, also after other operations on the expression.
  auto m = re->Match(text);
  // Changes the expression's search state between two steps of the walk. NextMatch must go on from
  // the match's own input and position, not from the last search.
  re->IsMatch(u"999");
  std::vector<String> seen;
  for (; m->Success(); m = m->NextMatch()) seen.push_back(m->Value());
  EXPECT_EQ(seen, (std::vector<String>{u"1", u"22", u"333"}));
  // A failed match still answers NextMatch with another failed match, never a null pointer, so
  // loops may test Success alone.
  EXPECT_FALSE(m->NextMatch()->Success());

  // NextMatch keeps to the span of its match.
  const auto d = RegEx::NewRegularExpression(u"\\d");
  auto first = d->Match(u"1234", 1, 2);
  EXPECT_EQ(first->NextMatch()->Value(), u"2");
  // The span covers "12" only, so the third step fails although "3" follows in the text.
  EXPECT_FALSE(first->NextMatch()->NextMatch()->Success());
}

TEST(RegularExpression, FailedMatch) {
  const auto m = RegEx::Match(u"abc", u"x");
  EXPECT_FALSE(m->Success());
  EXPECT_EQ(m->Value(), u"");
  EXPECT_EQ(m->Length(), 0);
  // Not even group 0 exists after a failure, unlike a successful match, whose collection begins
  // with the whole match.
  EXPECT_EQ(m->Groups()->Count(), 0);
  EXPECT_EQ(m->Groups()->Item(0), nullptr);
  EXPECT_FALSE(m->NextMatch()->Success());
  // Only group references need a successful match. Plain text and the "$$" escape expand without
  // one.
  EXPECT_EQ(m->Result(u"plain $$"), u"plain $");
  // One sample of each kind of reference: by number, by name, whole match, prefix, highest group
  // and case conversion. Each must raise the same message instead of expanding to nothing.
  for (const char16_t* r : {u"$0", u"$1", u"${x}", u"$&", u"$`", u"$+", u"\\U1"}) {
    SCOPED_TRACE(U8(r));
    try {
      m->Result(r);
      ADD_FAILURE() << "no exception";
    } catch (const ERegularExpressionError& e) {
      EXPECT_EQ(e.Message(), u"Successful match required");
    }
  }
}

TEST(RegularExpression, Groups) {
  // Groups above the highest that took part are not in the collection.
  auto m = RegEx::Match(u"a", u"(a)(b)?");
  ASSERT_TRUE(m->Success());
  // The whole match and group 1 make two items; group 2 is defined by the pattern but took no
  // part.
  EXPECT_EQ(m->Groups()->Count(), 2);
  EXPECT_EQ(m->Groups()->Item(2), nullptr);
  // A reference to such a group expands to empty text, although the collection has no item for it.
  EXPECT_EQ(RegEx::Replace(u"a", u"(a)(b)?", u"[$2]"), u"[]");

  // A group below the highest that did not take part is empty but reports the match's success.
  m = RegEx::Match(u"xb", u"(a)?(b)");
  ASSERT_EQ(m->Groups()->Count(), 3);
  EXPECT_TRUE(m->Groups()->Item(1)->Success());
  EXPECT_EQ(m->Groups()->Item(1)->Value(), u"");
  EXPECT_EQ(m->Groups()->Item(1)->Length(), 0);
  EXPECT_EQ(m->Groups()->Item(2)->Index(), 2);

  // Named groups; unknown names and numbers give no group.
  m = RegEx::Match(u"2024-05", u"(?<year>\\d{4})-(?<month>\\d\\d)");
  const auto g = m->Groups();
  EXPECT_EQ(g->Item(u"year")->Value(), u"2024");
  EXPECT_EQ(g->Item(u"month")->Index(), 6);
  EXPECT_EQ(g->Item(u"day"), nullptr);
  EXPECT_EQ(g->Item(-1), nullptr);
  EXPECT_EQ(g->Item(3), nullptr);
  std::vector<String> values;
  for (const auto& group : *g) values.push_back(group->Value());
  // Iteration begins at item 0, so the whole match comes before the groups.
  EXPECT_EQ(values, (std::vector<String>{u"2024-05", u"2024", u"05"}));

  // Only named groups capture with ExplicitCapture.
  m = RegEx::Match(u"ab", u"(a)(?<n>b)", RegExOption::ExplicitCapture);
  // "(a)" no longer captures, so the count is the whole match plus the group "n".
  ASSERT_EQ(m->Groups()->Count(), 2);
  EXPECT_EQ(m->Groups()->Item(u"n")->Value(), u"b");

  // A match keeps its groups when later searches run on the expression.
  const auto re = RegEx::NewRegularExpression(u"(\\w)(\\w)");
  m = re->Match(u"ab");
  re->Matches(u"xyz");
  EXPECT_EQ(m->Groups()->Item(2)->Value(), u"b");

  // More groups than the engine reports back: no crash, at most 100 items.
  String many;
  // The pattern has 120 groups, which with the whole match would make 121 items; the collection
  // stops at 100, items 0 to 99.
  for (int i = 0; i < 120; ++i) many += u"(a)";
  String input(120, u'a');
  m = RegEx::Match(input, many);
  ASSERT_TRUE(m->Success());
  EXPECT_EQ(m->Groups()->Count(), 100);
}

TEST(RegularExpression, Matches) {
  const auto all = RegEx::Matches(u"a1b22c333", u"\\d+");
  ASSERT_EQ(all->Count(), 3);
  EXPECT_EQ(all->Item(2)->Value(), u"333");
  EXPECT_EQ(all->Item(2)->Index(), 7);
  EXPECT_EQ(all->Item(3), nullptr);
  int n = 0;
  for (const auto& m : *all) n += m->Length();
  EXPECT_EQ(n, 6);

  // Position 5 is the second digit of "22", so the matches are "2" and "333".
  EXPECT_EQ(RegEx::NewRegularExpression(u"\\d+")->Matches(u"a1b22c333", 5)->Count(), 2);
  EXPECT_EQ(RegEx::Matches(u"abc", u"x")->Count(), 0);

  // Empty matches advance by one character, never into a surrogate pair.
  const auto empty = RegEx::Matches(u"a\U0001F600", u"x*");
  std::vector<int> at;
  for (const auto& m : *empty) at.push_back(m->Index());
  // Position 4 is one past the last unit, because an empty match at the end of the text counts
  // too. Position 3 is missing since it lies between the halves of the pair.
  EXPECT_EQ(at, (std::vector<int>{1, 2, 4}));
}

TEST(RegularExpression, ReplacementSyntax) {
  struct Case {
    const char16_t* pattern;
    const char16_t* input;
    const char16_t* replacement;
    const char16_t* want;
  };
  // A number takes as many digits as name an existing group. With two groups "$10" is group 1
  // followed by "0", giving "ab0d"; with ten groups it is group 10, while "$11" is group 1 and
  // "1". A single digit without a group, or an unknown name, expands to nothing. Forms that are
  // not complete, such as "${2", "\g<first", "$x" or "\Ux", stay as written. "\i" capitalises each
  // word, and an apostrophe does not start a new one.
  const Case cases[] = {
      {u"(?<first>b)(c)", u"abcd", u"$2$1", u"acbd"},
      {u"(?<first>b)(c)", u"abcd", u"\\2\\1", u"acbd"},
      {u"(?<first>b)(c)", u"abcd", u"$$|\\$|$", u"a$|$|$d"},
      {u"(?<first>b)(c)", u"abcd", u"x\\", u"ax\\d"},
      {u"(?<first>b)(c)", u"abcd", u"\\\\", u"a\\d"},
      {u"(?<first>b)(c)", u"abcd", u"$10", u"ab0d"},
      {u"(?<first>b)(c)", u"abcd", u"$3|$0", u"a|bcd"},
      {u"(?<first>b)(c)", u"abcd", u"${2}${first}${nope}", u"acbd"},
      {u"(?<first>b)(c)", u"abcd", u"${2", u"a${2d"},
      {u"(?<first>b)(c)", u"abcd", u"\\g<first>\\g<nope>", u"abd"},
      {u"(?<first>b)(c)", u"abcd", u"\\g<first", u"a\\g<firstd"},
      {u"(?<first>b)(c)", u"abcd", u"$&\\&", u"abcbcd"},
      {u"(?<first>b)(c)", u"abcd", u"[$`|\\`|$'|\\']", u"a[a|a|d|d]d"},
      {u"(?<first>b)(c)", u"abcd", u"$+\\+", u"accd"},
      {u"(?<first>b)(c)", u"abcd", u"$_", u"aabcdd"},
      {u"(?<first>b)(c)", u"abcd", u"$x\\q$", u"a$x\\q$d"},
      {u"(b)", u"abc", u"$\\1", u"a$bc"},
      {u"(.+)", u"heLLo wORLD-foo.bar", u"\\U1", u"HELLO WORLD-FOO.BAR"},
      {u"(.+)", u"heLLo wORLD-foo.bar", u"\\l1", u"hello world-foo.bar"},
      {u"(.+)", u"heLLo wORLD-foo.bar", u"\\F1", u"Hello world-foo.bar"},
      {u"(.+)", u"heLLo wORLD-foo.bar o'neil", u"\\i1", u"Hello World-Foo.Bar O'neil"},
      {u"(.+)", u"\u00e9t\u00e9", u"\\U1", u"\u00c9T\u00c9"},
      {u"(.+)", u"ab", u"\\Ux", u"\\Ux"},
      {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", u"abcdefghij", u"$10|$11|\\10", u"j|a1|j"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.replacement));
    EXPECT_EQ(RegEx::Replace(c.input, c.pattern, c.replacement), c.want);
  }
  // Result expands against the match it is called on.
  const auto re = RegEx::NewRegularExpression(u"(\\d)");
  const auto m = re->Match(u"a1b2");
  // This search fails on another text, yet the two Result calls below must still see the groups
  // and surroundings of their own match.
  re->Match(u"xyz");
  EXPECT_EQ(m->Result(u"<$1|$`>"), u"<1|a>");
  EXPECT_EQ(m->NextMatch()->Result(u"<$1|$'>"), u"<2|>");
}

TEST(RegularExpression, ReplaceCountsAndEvaluators) {
  const auto re = RegEx::NewRegularExpression(u"a");
  EXPECT_EQ(re->Replace(u"aaaa", u"x"), u"xxxx");
  EXPECT_EQ(re->Replace(u"aaaa", u"x", 0), u"xxxx");
  EXPECT_EQ(re->Replace(u"aaaa", u"x", -1), u"xxxx");
  EXPECT_EQ(re->Replace(u"aaaa", u"x", 2), u"xxaa");
  EXPECT_EQ(re->Replace(u"bbb", u"x"), u"bbb");
  // The pattern matches empty text at positions 1, 2 and 3, so a dash goes before each letter and
  // one at the end.
  EXPECT_EQ(RegEx::Replace(u"ab", u"x*", u"-"), u"-a-b-");
  EXPECT_EQ(RegEx::Replace(u"", u"x*", u"y"), u"y");

  // The evaluator's text goes in literally; it may use the expression meanwhile.
  const auto digits = RegEx::NewRegularExpression(u"(\\d)");
  int calls = 0;
  const MatchEvaluator twice = [&](const std::shared_ptr<IMatch>& m) {
    ++calls;
    EXPECT_TRUE(m->Success());
    // Searches with the same expression while its Replace is still running, on a text with a lone
    // surrogate. Replace has to keep its own place and input across this call. The space ends the
    // hex escape, which would otherwise take in the "9".
    digits->IsMatch(u"\xD800 9");
    return m->Value() + m->Value() + u"$1";
  };
  // The "$1" from the evaluator stays as text, and the lone surrogate after the last match is
  // copied unchanged.
  EXPECT_EQ(digits->Replace(u"a1b2\xDC00", twice), u"a11$1b22$1\xDC00");
  // Checked here because the later calls raise the counter further.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(digits->Replace(u"a1b2c3", twice, 1), u"a11$1b2c3");
  EXPECT_EQ(RegEx::Replace(u"x1", u"\\d", twice), u"x11$1");

  // An evaluator's exception leaves the expression usable.
  const MatchEvaluator failing = [](const std::shared_ptr<IMatch>&) -> String { throw EAbort("stop"); };
  EXPECT_THROW(digits->Replace(u"1", failing), EAbort);
  EXPECT_EQ(digits->Replace(u"1", u"[$1]"), u"[1]");
}

TEST(RegularExpression, Split) {
  struct Case {
    const char16_t* input;
    const char16_t* pattern;
    int count, start;
    std::vector<String> want;
  };
  // The last two numbers are count and start. Captured separators become pieces, but only the
  // highest group that took part: for "(,)|(;)" the semicolon adds ";" and no empty piece for
  // group 1. A start of 3 skips the first comma, yet the first piece still begins at the start of
  // the text, giving "a,b" and "c". Without a usable separator the whole input is the single
  // piece, even when it is empty.
  const Case cases[] = {
      {u"a,b,,c", u",", 100, 1, {u"a", u"b", u"", u"c"}},
      {u"a,b,,c", u"(,)", 100, 1, {u"a", u",", u"b", u",", u"", u",", u"c"}},
      {u"a,b;c", u"(,)|(;)", 0, 1, {u"a", u",", u"b", u";", u"c"}},
      {u",a,", u",", 0, 1, {u"", u"a", u""}},
      {u"a,b,c", u",", 1, 1, {u"a,b,c"}},
      {u"a,b,c", u",", 2, 1, {u"a", u"b,c"}},
      {u"a,b,c", u",", -1, 1, {u"a", u"b", u"c"}},
      {u"a,b,c", u",", 0, 3, {u"a,b", u"c"}},
      {u"a,b,c", u",", 0, 5, {u"a,b,c"}},
      {u"abc", u"x", 0, 1, {u"abc"}},
      {u"", u",", 0, 1, {u""}},
      {u"\u00e9,\U0001F600,x", u",", 0, 1, {u"\u00e9", u"\U0001F600", u"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.input) + " / " + U8(c.pattern) + " " + std::to_string(c.count));
    EXPECT_EQ(RegEx::NewRegularExpression(c.pattern)->Split(c.input, c.count, c.start), c.want);
  }
  EXPECT_EQ(RegEx::Split(u"a,b,,c", u","), (TStringArray{u"a", u"b", u"", u"c"}));

  // The one-call form stops at 100 pieces; the last holds the rest.
  String text;
  // Builds the numbers 0 to 150 joined by commas, which is 151 pieces when nothing limits the
  // split.
  for (int i = 0; i < 151; ++i) {
    if (i) text += u',';
    text += FromAscii(std::to_string(i));
  }
  const TStringArray parts = RegEx::Split(text, u",");
  ASSERT_EQ(parts.size(), 100u);
  EXPECT_EQ(parts[98], u"98");
  EXPECT_EQ(parts[99].substr(0, 7), u"99,100,");
  EXPECT_EQ(RegEx::NewRegularExpression(u",")->Split(text, 0).size(), 151u);
}

TEST(RegularExpression, Escape) {
  struct Case {
    const char16_t* text;
    bool wild;
    const char16_t* want;
  };
  // With wildcards a backslash in the text does not protect a following star: the backslash is
  // escaped and the star still becomes a group. Only CR LF together is written as escapes; a lone
  // CR or LF is left as it is.
  const Case cases[] = {
      {u"a.b*?", true, u"a\\.b(.*)(.)"},
      {u"a.b*?", false, u"a\\.b\\*\\?"},
      {u"\\[]^$.|?*+(){}", false, u"\\\\\\[\\]\\^\\$\\.\\|\\?\\*\\+\\(\\)\\{\\}"},
      {u"\\*", true, u"\\\\(.*)"},
      {u"# x", false, u"# x"},
      {u"a\r\nb\rc\n", false, u"a\\r\\nb\rc\n"},
      {u"", true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    EXPECT_EQ(RegEx::Escape(c.text, c.wild), c.want);
  }
  // An escaped text matches itself literally; a wildcard pattern captures per wildcard.
  const String special = u"C:\\a+b (1) [x] {y} ^$|.?*\r\n# z";
  EXPECT_EQ(RegEx::Match(special, RegEx::Escape(special))->Value(), special);
  // The pattern becomes "report-(.*)\.t(.)t", so the dot must be a real one and the wildcards are
  // groups 1 and 2.
  const auto m = RegEx::Match(u"report-2024.txt", RegEx::Escape(u"report-*.t?t", true));
  ASSERT_TRUE(m->Success());
  EXPECT_EQ(m->Groups()->Item(1)->Value(), u"2024");
  EXPECT_EQ(m->Groups()->Item(2)->Value(), u"x");
}

TEST(RegularExpression, PatternErrors) {
  // An empty pattern fails at the first search, or at creation with Compiled.
  std::shared_ptr<IRegularExpression> re;
  // Without Compiled, creation does not check the pattern, so even an empty one is accepted until
  // the first search.
  ASSERT_NO_THROW(re = RegEx::NewRegularExpression(u""));
  try {
    re->IsMatch(u"abc");
    ADD_FAILURE() << "no exception";
  } catch (const ERegularExpressionError& e) {
    EXPECT_EQ(e.Message(), u"A regular expression specified in RegEx is required");
  }
  EXPECT_THROW(RegEx::NewRegularExpression(u"", RegExOption::Compiled), ERegularExpressionError);
  EXPECT_THROW(RegEx::Split(u"a", u""), ERegularExpressionError);

  ASSERT_NO_THROW(re = RegEx::NewRegularExpression(u"ab(c"));
  try {
    re->Match(u"abc");
    ADD_FAILURE() << "no exception";
  } catch (const ERegularExpressionError& e) {
    // Offset 4 is the length of "ab(c", the point where the closing parenthesis was still awaited.
    EXPECT_EQ(e.Message(), u"Error in regular expression at offset 4: missing closing parenthesis");
  }
  EXPECT_THROW(RegEx::NewRegularExpression(u"a{2,1}", RegExOption::Compiled), ERegularExpressionError);
  EXPECT_THROW(RegEx::Replace(u"a", u"[", u"x"), ERegularExpressionError);
  // The offset counts UTF-16 units of the pattern.
  try {
    RegEx::IsMatch(u"", u"\U0001F600)");
    ADD_FAILURE() << "no exception";
  } catch (const ERegularExpressionError& e) {
    // The character before the parenthesis is a surrogate pair, hence 2 and not 1. Only the first
    // 40 characters are compared, which leaves out the engine's own wording.
    EXPECT_EQ(e.Message().substr(0, 40), u"Error in regular expression at offset 2:");
  }
  // Compiled compiles at creation; a good pattern then works as usual.
  EXPECT_EQ(RegEx::NewRegularExpression(u"b+", RegExOption::Compiled)->Match(u"abbc")->Length(), 2);
}

// A search the engine gives up on raises instead of reading as no match, in every kind of search.
TEST(RegularExpression, MatchLimitRaises) {
  // The final "!" keeps "$" from matching after the run of "a", so the nested repeats try the many
  // ways to divide 40 letters, and the engine reaches its limit before it has an answer.
  const String text = String(40, u'a') + u"!";
  auto re = RegEx::NewRegularExpression(u"(a+)+$");
  const std::function<void()> searches[] = {[&] { re->IsMatch(text); }, [&] { re->Match(text); },
                                            [&] { re->Matches(text); }, [&] { re->Replace(text, u"x"); },
                                            [&] { RegEx::Split(text, u"(a+)+$"); }};
  for (const auto& search : searches) {
    try {
      search();
      ADD_FAILURE() << "no exception";
    } catch (const ERegularExpressionError& e) {
      // Compares the text up to the opening bracket; what follows in it is left open.
      EXPECT_EQ(e.Message().substr(0, 43), u"The search was stopped at its match limit (");
    }
  }
  EXPECT_TRUE(re->IsMatch(u"aaa"));  // the engine stays usable
}

TEST(RegularExpression, LoneSurrogates) {
  const String high(1, Char(0xD800));
  const String low(1, Char(0xDC00));
  const String text = u"a" + high + u"b" + low;

  // Each lone surrogate counts as one unit, so "b" is third.
  EXPECT_EQ(RegEx::Match(text, u"b")->Index(), 3);
  const auto dots = RegEx::Matches(text, u".");
  ASSERT_EQ(dots->Count(), 4);
  EXPECT_EQ(dots->Item(1)->Value(), high);  // values come from the input as given
  EXPECT_EQ(dots->Item(3)->Value(), low);
  EXPECT_EQ(RegEx::Replace(text, u"[ab]", u"-"), u"-" + high + u"-" + low);
  EXPECT_EQ(RegEx::Split(text, u"b"), (TStringArray{u"a" + high, low}));
  // For matching, a lone surrogate behaves as U+FFFD, while the values above still return the
  // original unit.
  EXPECT_TRUE(RegEx::IsMatch(high, u"\uFFFD"));
  EXPECT_TRUE(RegEx::IsMatch(u"x" + low, low));  // a lone surrogate in the pattern too
  // A proper pair is one character, so half of it in a pattern does not match inside it.
  EXPECT_FALSE(RegEx::IsMatch(u"\U0001F600", high));

  // Starting or stopping inside a surrogate pair moves to a character boundary.
  const auto re = RegEx::NewRegularExpression(u".");
  // The span ends between the two halves, so the stop moves back to the start and leaves nothing
  // for "." to match.
  EXPECT_FALSE(re->Match(u"\U0001F600", 1, 1)->Success());
  // The start moves forward past the second half, to 3; moving back would have returned the pair.
  EXPECT_EQ(re->Match(u"\U0001F600x", 2)->Value(), u"x");
  EXPECT_EQ(re->Match(u"\U0001F600", 1, 2)->Length(), 2);
}

TEST(RegularExpression, LargeSubjectUsesSameResults) {
  // Past the JIT threshold, results are the same as the interpreter's.
  String big(200000, u'x');
  big += u"\u00e9needle42";
  big += String(100, u'y');
  const auto re = RegEx::NewRegularExpression(u"needle(\\d+)");
  for (int i = 0; i < 3; ++i) {
    const auto m = re->Match(big);
    ASSERT_TRUE(m->Success());
    // 200000 fillers and the accented letter come before the "n".
    EXPECT_EQ(m->Index(), 200002);
    EXPECT_EQ(m->Groups()->Item(1)->Value(), u"42");
  }
  EXPECT_EQ(RegEx::Split(big, u"\u00e9").size(), 2u);
}

// A shared text gives the matches of a copied one, and the matches keep it alive.
TEST(RegularExpression, SharedSubjectMatchesAsACopyDoes) {
  const String lone(1, Char(0xD800));
  // Digits in plain text, digits after a lone surrogate, and an empty text where the first match
  // already fails and both lists stay empty.
  for (const String& text : {String(u"ab12cd345e"), u"x" + lone + u"7y88", String()}) {
    const auto re = RegEx::NewRegularExpression(u"(\\d)(\\d*)");
    std::vector<std::tuple<int, int, String, String>> copied, shared;
    for (auto m = re->Match(text); m->Success(); m = m->NextMatch())
      copied.emplace_back(m->Index(), m->Length(), m->Value(), m->Result(u"<$2>"));
    auto held = std::make_shared<const String>(text);
    std::shared_ptr<IMatch> m = re->Match(held);
    // A weak pointer observes the text without owning it, so once the local pointer is reset the
    // walk below depends on the matches alone to keep the text alive.
    std::weak_ptr<const String> watch = held;
    held.reset();
    for (; m->Success(); m = m->NextMatch())
      shared.emplace_back(m->Index(), m->Length(), m->Value(), m->Result(u"<$2>"));
    EXPECT_EQ(shared, copied);
    // The loop ends with a failed match still in hand. Once it is dropped the text must be gone
    // although the expression still exists, so the expression itself may not hold on to the text.
    m.reset();
    EXPECT_TRUE(watch.expired());
  }
}

}  // namespace
}  // namespace ql
