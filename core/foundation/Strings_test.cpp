// Tests of the text routines, the fast replace and the string-list classes.
#include "core/foundation/Strings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "base/Exception.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

const String kLoneHigh(1, Char(0xD800));
const String kLoneLow(1, Char(0xDC00));

// One reported line, as expected or as received. A form of SplitStr that does not report a field
// leaves it at false or 0 on both sides, so the comparison of all four fields works for the
// flagged and the numbered form alike.
struct Line {
  String text;
  bool last;
  int number;
  int count;
  bool operator==(const Line& o) const {
    return text == o.text && last == o.last && number == o.number && count == o.count;
  }
};

// Lets a failed comparison print the line's fields instead of raw bytes; the test library finds
// this operator through the namespace of Line.
std::ostream& operator<<(std::ostream& os, const Line& l) {
  return os << "{\"" << ToUtf8(l.text) << "\", " << l.last << ", " << l.number << ", " << l.count << "}";
}

TEST(Strings, SplitStrAllForms) {
  struct Case {
    String text;
    std::vector<Line> lines;
  };
  // The number can run past the count, because lines end at lone breaks that the count leaves out.
  // In "a\rb\r\nc" one CR LF pair gives a count of 2, yet there are three lines, so the last is 3
  // of 2. A lone CR or LF at the very end starts no further line, while CR LF there does.
  const Case cases[] = {
      {u"", {{u"", true, 0, 0}}},
      {u"a\r\n", {{u"a", false, 1, 2}, {u"", true, 2, 2}}},
      {u"a\n", {{u"a", true, 1, 1}}},
      {u"a\r", {{u"a", true, 1, 1}}},
      {u"\r\n", {{u"", false, 1, 2}, {u"", true, 2, 2}}},
      // LF CR is two line ends; lone CR/LF end lines but do not count.
      {u"a\n\rb", {{u"a", false, 1, 1}, {u"", false, 2, 1}, {u"b", true, 3, 1}}},
      {u"a\rb\r\nc", {{u"a", false, 1, 2}, {u"b", false, 2, 2}, {u"c", true, 3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    std::vector<String> plain;
    SplitStr(c.text, [&](StringView l) { plain.emplace_back(l); });
    std::vector<Line> flagged, numbered;
    // The number of lambda parameters picks the overload: std::function converts only from
    // something callable with its own argument list, so this lambda fits the two-argument form
    // alone.
    SplitStr(c.text, [&](StringView l, bool last) { flagged.push_back({String(l), last, 0, 0}); });
    SplitStr(c.text, [&](StringView l, int no, int count) { numbered.push_back({String(l), false, no, count}); });
    // The sizes are asserted, not just expected, because the loop below indexes all the vectors by
    // the expected count. A wrong size must end the test before it reads past an end.
    ASSERT_EQ(plain.size(), c.lines.size());
    ASSERT_EQ(flagged.size(), c.lines.size());
    ASSERT_EQ(numbered.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const Line& e = c.lines[i];
      EXPECT_EQ(plain[i], e.text);
      EXPECT_EQ(flagged[i], (Line{e.text, e.last, 0, 0}));
      EXPECT_EQ(numbered[i], (Line{e.text, false, e.number, e.count}));
    }
  }
}

TEST(Strings, ForEachLineSplitsAtEachKindOfBreak) {
  // Unlike SplitStr, this treats a final CR LF like any other final break. In "a\r\n\r\n" the
  // second pair closes an empty line and leaves start equal to the size, so nothing follows. For
  // "" start is still 0, which is what makes the one empty line come out.
  const std::pair<const char16_t*, std::vector<String>> cases[] = {
      {u"a\r\nb\rc\n", {u"a", u"b", u"c"}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"a\r\n\r\n", {u"a", u""}},
      {u"", {u""}},
      {u"\n", {u""}},
      {u"no break", {u"no break"}},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<String> lines;
    ForEachLine(text, [&](StringView l) { lines.emplace_back(l); });
    EXPECT_EQ(lines, expected) << ToUtf8(text);
  }
}

TEST(Strings, SplitLongString) {
  struct Case {
    String text;
    int max;
    String head, rest;
  };
  // The cut falls after the last space within the limit: 6 units of "abc def ghi" are "abc de", so
  // the head is "abc ". A text that fits whole is still cut, as "ab cd" with limit 10 shows. Limit
  // 0 takes nothing and leaves the text as it was, so a caller that loops until the text is empty
  // needs a limit of at least 1.
  const Case cases[] = {
      {u"abc def ghi", 6, u"abc ", u"def ghi"},
      {u"abcdefgh", 3, u"abc", u"defgh"},
      {u"ab cd", 10, u"ab ", u"cd"},
      {u"ab", 10, u"ab", u""},
      {u"", 5, u"", u""},
      {u"abc", 0, u"", u"abc"},
  };
  for (const Case& c : cases) {
    // The routine shortens its argument, so it gets a copy, and the rest is checked only after the
    // call that produces it.
    String text = c.text;
    EXPECT_EQ(SplitLongString(text, u' ', c.max), c.head) << ToUtf8(c.text);
    EXPECT_EQ(text, c.rest) << ToUtf8(c.text);
  }
}

TEST(Strings, Searching) {
  // The zeros stand in the length parameters, where real lengths would make no difference. A start
  // of 0 acts like 1, as the third call shows.
  EXPECT_EQ(FastPos(u"abcabc", u"bc", 0, 0, 1), 2);
  EXPECT_EQ(FastPos(u"abcabc", u"bc", 0, 0, 3), 5);
  EXPECT_EQ(FastPos(u"abcabc", u"bc", 0, 0, 0), 2);
  EXPECT_EQ(FastPos(u"abcabc", u"bd", 0, 0, 1), 0);
  EXPECT_EQ(FastPos(u"abc", u"", 0, 0, 1), 0);
  EXPECT_EQ(FastPosNoCase(u"xABc", u"ab", 0, 0, 1), 2);
  EXPECT_EQ(FastPosNoCase(u"x\u00c9", u"\u00e9", 0, 0, 1), 0);  // ASCII only
  EXPECT_EQ(FastPosBack(u"abcabc", u"bc", 0, 0, 1), 5);
  // Start is a lower bound for the match, not the point from which the search walks back. The last
  // "bc" begins at 5, so starts 1 and 3 both find it and start 6 finds nothing.
  EXPECT_EQ(FastPosBack(u"abcabc", u"bc", 0, 0, 3), 5);
  EXPECT_EQ(FastPosBack(u"abcabc", u"bc", 0, 0, 6), 0);
  EXPECT_EQ(FastPosBack(u"abc", u"", 0, 0, 1), 3);
  // The last position of an empty text is 0, so this result cannot be told from "not found".
  EXPECT_EQ(FastPosBack(u"", u"", 0, 0, 1), 0);
  // SmartPos takes the pattern first and the source second, the reverse of FastPos. Swapped
  // arguments still compile, since both are texts.
  EXPECT_EQ(SmartPos(u"AB", u"xabab", true, 1, true), 0);
  EXPECT_EQ(SmartPos(u"AB", u"xabab", false, 1, true), 2);
  EXPECT_EQ(SmartPos(u"ab", u"xabab", true, 1, false), 4);
  EXPECT_EQ(SmartPos(u"AB", u"xabab", false, 1, false), 4);
  EXPECT_EQ(FastCharPos3(u"a,b;c", u';', u',', u'|', 1), 2);
  EXPECT_EQ(FastCharPos3(u"a,b;c", u';', u',', u'|', 3), 4);
  EXPECT_EQ(FastCharPos3(u"abc", u';', u',', u'|', 1), 0);
  // After a match the count goes on behind it: in "aaaa" the matches begin at 1 and 3, while in
  // "aaa" only one unit is left after the first.
  EXPECT_EQ(StrCountSubStr(u"aaaa", u"aa"), 2);
  EXPECT_EQ(StrCountSubStr(u"aaa", u"aa"), 1);
  EXPECT_EQ(StrCountSubStr(u"abc", u""), 0);
  EXPECT_EQ(StrCountSubStr(u"", u"a"), 0);
  EXPECT_EQ(StrOccurencesChar(u"a.b.c", u'.'), 2);
  EXPECT_EQ(StrPosChar(u"a=b=c", u'=', 1), 3);
  EXPECT_EQ(StrPosChar(u"a=b=c", u'=', 2), 5);
  // A miss is -1 here, not the 0 of the other searches, so a test for 0 would not notice it.
  EXPECT_EQ(StrPosChar(u"a=b=c", u'=', 3), -1);
}

TEST(Strings, CuttingOutSkipsTheLastPosition) {
  EXPECT_EQ(StrBeforeChar(u"NAME=", u'='), u"");
  EXPECT_EQ(StrBeforeChar(u"a=b=c", u'=', 2), u"a=b");
  EXPECT_EQ(StrBeforeChar(u"a=b", u'=', 2), u"");
  EXPECT_EQ(StrBeforeChar(u"", u'='), u"");
  EXPECT_EQ(StrAfterChar(u"a=b=c", u'='), u"b=c");
  EXPECT_EQ(StrAfterChar(u"a=b=", u'=', 2), u"");
  // The comma at position 4 is the last unit and is passed over, so the one at position 2 counts
  // as the last. That gives "a" before it and "b," after it, with the final comma kept as text.
  EXPECT_EQ(StrBeforeLastChar(u"a,b,", u','), u"a");
  EXPECT_EQ(StrAfterLastChar(u"a,b,", u','), u"b,");
  EXPECT_EQ(StrAfterLastChar(u"a,b", u','), u"b");
  EXPECT_EQ(StrBeforeLastChar(u",", u','), u"");
  EXPECT_EQ(StrAfterLastChar(u"abc", u','), u"");
}

TEST(Strings, StrBetween) {
  EXPECT_EQ(StrBetweenChar(u"[a][b]", u'[', 2, u']', 1), u"b");
  // The end occurrences are counted from the start delimiter on: after the first '[' the second
  // ']' is at position 6. An end delimiter may be the text's last unit, whereas a start delimiter
  // there yields an empty result, as with "x[" below.
  EXPECT_EQ(StrBetweenChar(u"[a][b]", u'[', 1, u']', 2), u"a][b");
  EXPECT_EQ(StrBetweenChar(u"a]b", u'[', 0, u']', 1), u"a");  // from the start
  EXPECT_EQ(StrBetweenChar(u"[a]", u'[', 0, u']', 1), u"");   // starts with the start char
  EXPECT_EQ(StrBetweenChar(u"[a]", u'[', 1, u']', 0), u"");   // end occurrence 0
  EXPECT_EQ(StrBetweenChar(u"x[", u'[', 1, u']', 1), u"");    // start past the end
  EXPECT_EQ(StrBetweenChar(u"[a", u'[', 1, u']', 1), u"");    // no end
  EXPECT_EQ(StrBetween(u"<<a>><<b>>", u"<<", u">>", 2, 1, false), u"b");
  EXPECT_EQ(StrBetween(u"<<a>>", u"<<", u">>", 0, 1, false), u"");
  // With start occurrence 0 the piece runs from the first unit, and a start delimiter further on
  // is ordinary text. A text that begins with the start delimiter gives an empty result instead,
  // as the line above shows.
  EXPECT_EQ(StrBetween(u"ab<<c>>", u"<<", u">>", 0, 1, false), u"ab<<c");
  EXPECT_EQ(StrBetween(u"<<A>>", u"<<", u">>", 1, 1, true), u"A");
  EXPECT_EQ(StrBetween(u"<<a>>", u"<<", u"}}", 1, 1, false), u"");
  EXPECT_EQ(StrBetween(u"(x)", u"(", u")", 1, 1, false), u"x");
  EXPECT_EQ(StrBetween(u"Hello [World] end", u"[", u"]", false), u"World");
  // Case is ignored for finding the delimiters only; the piece is cut from the text as given and
  // keeps its own case.
  EXPECT_EQ(StrBetween(u"xBEGINaBcENDy", u"begin", u"end", true), u"aBc");
  EXPECT_EQ(StrBetween(u"xBEGINaBcENDy", u"begin", u"end", false), u"");
  EXPECT_EQ(StrBetween(u"end begin x", u"begin", u"end", false), u"");
}

TEST(Strings, ArgumentErrors) {
  struct Case {
    std::function<void()> call;
    const char16_t* message;
  };
  // The rows fix the order of the checks as well as the messages. The StrBetweenChar rows begin
  // with four bad arguments and correct one more each time, so the message moves from start
  // occurrence to start character, end occurrence and end character. The last row shows that an
  // empty text does not spare the caller the argument check.
  const Case cases[] = {
      {[] { StrBeforeChar(u"a", u'=', 0); }, u"Occurance for StrBefore can not be less than 1"},
      {[] { StrBeforeChar(u"a", 0, 1); }, u"Before for StrBefore can not be blank"},
      {[] { StrAfterChar(u"a", u'=', 0); }, u"Occurance for StrAfter can not be less than 1"},
      {[] { StrAfterChar(u"a", 0, 1); }, u"After for StrAfter can not be blank"},
      {[] { StrPosChar(u"a", u'=', 0); }, u"Occurance for StrOccurancePos can not be less than 1"},
      {[] { StrPosChar(u"a", 0, 1); }, u"Char for StrOccurance can not be blank"},
      {[] { StrBetweenChar(u"a", 0, -1, 0, -1); }, u"BeforeOccurance for StrBetweenChar can not be less than 0"},
      {[] { StrBetweenChar(u"a", 0, 0, 0, -1); }, u"Before for StrBetweenChar can not be blank"},
      {[] { StrBetweenChar(u"a", u'[', 0, 0, -1); }, u"AfterOccurance for StrBetweenChar can not be less than 0"},
      {[] { StrBetweenChar(u"a", u'[', 0, 0, 0); }, u"After for StrBetweenChar can not be blank"},
      {[] { StrBetween(u"a", u"", u"", -1, -1, false); }, u"BeforeOccurance for StrBetween can not be less than 0"},
      {[] { StrBetween(u"a", u"", u"", 0, -1, false); }, u"Before for StrBetween can not be blank"},
      {[] { StrBetween(u"a", u"<<", u"", 0, -1, false); }, u"AfterOccurance for StrBetween can not be less than 0"},
      {[] { StrBetween(u"a", u"<<", u"", 0, 0, false); }, u"After for StrBetween can not be blank"},
      // Empty texts are checked before the arguments are used.
      {[] { StrBeforeChar(u"", u'=', 0); }, u"Occurance for StrBefore can not be less than 1"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached only when the call returned normally. It records the failure without leaving the
      // loop, so the remaining rows still run.
      ADD_FAILURE() << "no exception for " << ToUtf8(c.message);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
      // The handler also catches classes derived from Exception, so the name is compared to make
      // sure that the plain class was thrown.
      EXPECT_STREQ(e.ClassName(), "Exception");
    }
  }
}

TEST(Strings, EnsuringAndFilling) {
  EXPECT_EQ(StrEnsureLast(u"path", u"/"), u"path/");
  EXPECT_EQ(StrEnsureLast(u"a.TXT", u".txt"), u"a.TXT");
  EXPECT_EQ(StrEnsureLastIsnt(u"a.TXT", u".txt"), u"a");
  // One suffix is removed per call, so one slash of "a//" stays. EnsureLastCharNot, tested below,
  // strips the whole run.
  EXPECT_EQ(StrEnsureLastIsnt(u"a//", u"/"), u"a/");
  EXPECT_EQ(StrEnsureLastIsnt(u"a", u".txt"), u"a");
  EXPECT_EQ(StrEnsureFirst(u"Sub", u"my"), u"mySub");
  EXPECT_EQ(StrEnsureFirst(u"MySub", u"my"), u"MySub");

  struct Case {
    void (*op)(String&, Char);
    String in, out;
  };
  // The two removing routines differ on a text made of the character alone: from the end "//"
  // becomes empty, from the front "///" keeps one slash.
  const Case cases[] = {
      {EnsureLastChar, u"", u""},         {EnsureLastChar, u"a", u"a/"},      {EnsureLastChar, u"a/", u"a/"},
      {EnsureFirstChar, u"", u""},        {EnsureFirstChar, u"a", u"/a"},     {EnsureFirstChar, u"/a", u"/a"},
      {EnsureLastCharNot, u"a//", u"a"},  {EnsureLastCharNot, u"//", u""},    {EnsureLastCharNot, u"", u""},
      {EnsureFirstCharNot, u"//a", u"a"}, {EnsureFirstCharNot, u"///", u"/"}, {EnsureFirstCharNot, u"", u""},
  };
  for (const Case& c : cases) {
    String s = c.in;
    c.op(s, u'/');
    EXPECT_EQ(s, c.out) << ToUtf8(c.in);
  }

  EXPECT_EQ(PadString(u"7", 3, true, u'0'), u"007");
  EXPECT_EQ(PadString(u"ab", 4, false, u'.'), u"ab..");
  // The length is a minimum: a longer text comes back whole and is not cut to 2 units.
  EXPECT_EQ(PadString(u"abcd", 2, true, u'0'), u"abcd");
  EXPECT_EQ(SpaceString(3), u"   ");
  EXPECT_EQ(SpaceString(-1), u"");
}

TEST(Strings, Quoting) {
  struct Case {
    String in, stripped;
  };
  // At least one unit must lie between the quotes, so two quotes alone stay as they are, while
  // three become one.
  const Case strips[] = {
      {u"\"\"", u"\"\""},  // too short
      {u"'a'b'", u"a'b"},  // only the outer pair
      {u"\"a'", u"\"a'"},  // different quotes
      {u"'x'", u"x"},     {u"\"\"\"", u"\""}, {u"`a`", u"`a`"}, {u"", u""},
  };
  for (const Case& c : strips) EXPECT_EQ(StripQuotes(c.in), c.stripped) << ToUtf8(c.in);

  EXPECT_EQ(QuoteString(u"a b", true), u"'a b'");
  EXPECT_EQ(QuoteString(u"ab", true), u"ab");
  EXPECT_EQ(QuoteString(u"ab", false), u"'ab'");
  // Stripping comes before the search for a space. Here 'ab' first becomes ab, which has no space
  // and is not wrapped again, so a call with the flag set can remove quotes that were there.
  EXPECT_EQ(QuoteString(u"'ab'", true), u"ab");
  EXPECT_EQ(QuoteString(u"it's", false), u"'it's'");  // nothing escaped
  EXPECT_EQ(DoubleQuoteString(u"'x'", false), u"\"x\"");
  EXPECT_EQ(DoubleQuoteString(u"\"a b\"", true), u"\"a b\"");
  EXPECT_EQ(DoubleQuoteString(u"a\"b", false), u"\"a\"b\"");
}

TEST(Strings, TextTests) {
  EXPECT_TRUE(DoesStringHaveWhitespace(u"a\tb"));
  EXPECT_FALSE(DoesStringHaveWhitespace(u"ab"));
  EXPECT_TRUE(IsStringMultiline(u"a\nb"));
  EXPECT_FALSE(IsStringMultiline(u"a\n"));
  EXPECT_FALSE(IsStringMultiline(u"a\rb"));
  EXPECT_TRUE(StrIsBool(u"true"));
  EXPECT_FALSE(StrIsBool(u"yes"));
  EXPECT_TRUE(StrIsFloat(u"1.5"));
  EXPECT_FALSE(StrIsFloat(u"1,5x"));
  EXPECT_TRUE(StrIsInt(u"$1F"));
  // One more than the largest signed 32-bit integer, so digits alone are not enough; the value
  // must also fit.
  EXPECT_FALSE(StrIsInt(u"2147483648"));
  EXPECT_TRUE(StrIsChr(u"x"));
  EXPECT_FALSE(StrIsChr(u"xy"));
}

TEST(Strings, SuperFastStringReplaceCases) {
  const TReplaceFlags all{rfReplaceAll}, ic{rfIgnoreCase}, both{rfReplaceAll, rfIgnoreCase}, none;
  struct Case {
    String text, from, to;
    TReplaceFlags flags;
    String result;
  };
  // Without rfReplaceAll the first match alone is replaced, so "aAa" becomes "bAa". In "aaa" the
  // pattern "aa" takes the first two units and the search resumes at the third, giving "ba".
  const Case cases[] = {
      {u"aAa", u"a", u"b", both, u"bbb"},
      {u"aAa", u"a", u"b", ic, u"bAa"},
      {u"aAa", u"a", u"b", all, u"bAb"},
      {u"aAa", u"A", u"b", none, u"aba"},
      {u"A--b--C", u"--", u"+", both, u"A+b+C"},  // no letters: the text keeps its case
      {u"", u"a", u"b", both, u""},
      {u"abc", u"", u"x", both, u"abc"},
      {u"aaa", u"aa", u"b", all, u"ba"},  // matches never overlap
      {u"abab", u"ab", u"xyz", all, u"xyzxyz"},
      {u"abab", u"ab", u"", all, u""},
      {u"Hello hello", u"HELLO", u"howdy", both, u"howdy howdy"},
      {u"\u00c9\u00e9", u"\u00e9", u"e", both, u"ee"},  // every code unit's case
      {u"a" + kLoneHigh + u"b", kLoneHigh, u"x", both, u"axb"},
      {u"abc", u"abcd", u"x", all, u"abc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SuperFastStringReplace(c.text, c.from, c.to, c.flags), c.result)
        << ToUtf8(c.text) << " / " << ToUtf8(c.from);
    EXPECT_EQ(StringReplace(c.text, c.from, c.to, c.flags), c.result);
  }
  EXPECT_EQ(FastReplace(u"aXa", u"x", u"y"), u"aya");
  EXPECT_EQ(FastReplace(u"aXa", u"x", u"y", true), u"aXa");
  String s = u"a.b.c";
  FastReplaceChar(s, u'.', u'/');
  EXPECT_EQ(s, u"a/b/c");
}

// A plain find-and-append loop, the reference for the fast one.
String ReferenceReplace(const String& text, const String& from, const String& to, TReplaceFlags flags) {
  // Needed for the loop below as well as for the rule: find with an empty pattern matches at pos
  // itself, and pos would then never advance.
  if (from.empty()) return text;
  const bool ic = flags.Contains(rfIgnoreCase);
  // The search runs over upper-cased copies while the pieces are cut from the original text at the
  // same offsets. This holds because the folding goes unit by unit and keeps the length.
  const String hay = ic ? AnsiUpperCase(text) : text;
  const String pat = ic ? AnsiUpperCase(from) : from;
  String out;
  size_t pos = 0;
  for (size_t p = hay.find(pat); p != String::npos; p = hay.find(pat, pos)) {
    out += text.substr(pos, p - pos) + to;
    // The next search starts behind the whole match, which prevents overlaps. After the loop pos
    // marks the part not yet copied, the entire text when nothing matched.
    pos = p + from.size();
    if (!flags.Contains(rfReplaceAll)) break;
  }
  return out + text.substr(pos);
}

TEST(Strings, SuperFastStringReplaceMatchesReferenceOnRandomTexts) {
  // Few distinct units, so matches are dense and cross the search's 8-unit blocks.
  const Char alphabet[] = {u'a', u'A', u'b', u'-', 0x00E9, 0x00C9, 0xD800};
  // The fixed seed makes a failing text come back on the next run. Taking remainders of the raw
  // output, instead of using a library distribution, keeps the sequence the same across standard
  // libraries.
  std::mt19937 rng(12345);
  auto randomText = [&](size_t maxLen) {
    // The length runs from 0 to maxLen inclusive, so empty texts, patterns and replacements are
    // drawn too.
    String s(rng() % (maxLen + 1), u' ');
    for (Char& c : s) c = alphabet[rng() % std::size(alphabet)];
    return s;
  };
  const TReplaceFlags flagSets[] = {{}, {rfReplaceAll}, {rfIgnoreCase}, {rfReplaceAll, rfIgnoreCase}};
  for (int round = 0; round < 3000; ++round) {
    const String text = randomText(70);
    const String from = randomText(5);
    const String to = randomText(4);
    for (TReplaceFlags f : flagSets)
      ASSERT_EQ(SuperFastStringReplace(text, from, to, f), ReferenceReplace(text, from, to, f))
          << "text=" << ToUtf8(text) << " from=" << ToUtf8(from) << " flags=" << int(f.ToBits());
  }
}

TEST(Strings, SuperFastStringReplaceIgnoringCaseOnLongTexts) {
  const TReplaceFlags both{rfReplaceAll, rfIgnoreCase};
  // Matches at every offset around the case-folding window's 4096-unit edges.
  for (size_t at = 4090; at < 4100; ++at) {
    // With at = 4094 the first match covers offsets 4094 to 4096 and straddles the edge. The
    // second match comes after 5000 more units, so the search must also carry on correctly in
    // later windows.
    const String text = String(at, u'x') + u"aBc" + String(5000, u'y') + u"ABC";
    EXPECT_EQ(SuperFastStringReplace(text, u"abc", u"-", both), String(at, u'x') + u"-" + String(5000, u'y') + u"-")
        << at;
  }
  // A pattern too long for the window.
  const String longPattern(3000, u'q');
  const String text = u"a" + String(3000, u'Q') + u"b" + longPattern;
  EXPECT_EQ(SuperFastStringReplace(text, longPattern, u"=", both), u"a=b=");

  std::mt19937 rng(7);
  const Char alphabet[] = {u'a', u'A', u'b', 0x00E9, 0x00C9};
  for (int round = 0; round < 20; ++round) {
    // At 9000 to 12999 units the text is longer than two windows of 4096. The pattern below has 1
    // to 4 units and is never empty.
    String t(9000 + rng() % 4000, u' ');
    for (Char& c : t) c = alphabet[rng() % std::size(alphabet)];
    String from(1 + rng() % 4, u' ');
    for (Char& c : from) c = alphabet[rng() % std::size(alphabet)];
    ASSERT_EQ(SuperFastStringReplace(t, from, u"#", both), ReferenceReplace(t, from, u"#", both));
  }
}

TEST(Strings, FastTagReplace) {
  const TTagReplaceProc upper = [](String& tag, uint32_t) { tag = UpperCase(tag); };
  struct Case {
    String text, open, close, result;
  };
  const Case cases[] = {
      {u"a<b>c<d>", u"<", u">", u"aBcD"}, {u"a<b", u"<", u">", u"a<b"},  // no closing tag: unchanged
      {u"<a>b<c", u"<", u">", u"Ab<c"},   {u"ab<", u"<", u">", u"ab<"},  // the tags cannot both fit
      {u"x{{}}y", u"{{", u"}}", u"xy"},   {u"<a>", u"", u">", u"<a>"},  {u"", u"<", u">", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(FastTagReplace(c.text, c.open, c.close, upper), c.result) << ToUtf8(c.text);

  // The user value reaches the callback unchanged for both tags, so each content "n" gets a 7
  // appended.
  EXPECT_EQ(FastTagReplace(
                u"[n][n]", u"[", u"]", [](String& tag, uint32_t data) { tag += IntToStr(data); }, 7),
            u"n7n7");
  EXPECT_THROW(FastTagReplace(u"<a>", u"<", u">", TTagReplaceProc()), EAssertionFailed);
}

TEST(Strings, DatesInText) {
  const double day = 86400000.0;
  // The whole part is the day number and the fraction is the time of day in milliseconds over
  // those of a full day. The hour stays 5 although the text carries an offset of +01:00.
  EXPECT_DOUBLE_EQ(StrUTCDateToDateTime(u"2021-03-04T05:06:07.123+01:00"),
                   44259 + (5 * 3600000 + 6 * 60000 + 7000 + 123) / day);
  // Found anywhere; the fraction's first three digits are read as a number.
  EXPECT_DOUBLE_EQ(StrUTCDateToDateTime(u"at 12000-02-29T00:00:00.5+0:0."), 36585 + 5 / day);
  // Digits after the third are dropped, so .98765 counts as 987 ms. The digits are not scaled
  // either: .5 in the case above is 5 ms, not 500.
  EXPECT_DOUBLE_EQ(StrUTCDateToDateTime(u"2000-02-29T00:00:00.98765+02:00"), 36585 + 987 / day);
  // A text lacking the fraction, the offset or the offset's minutes does not have the expected
  // shape and yields 0. One that has the shape but names an impossible month, day or hour throws,
  // as the last three date cases show.
  EXPECT_EQ(StrUTCDateToDateTime(u"2021-03-04T05:06:07+01:00"), 0);
  EXPECT_EQ(StrUTCDateToDateTime(u"2021-03-04T05:06:07.1"), 0);
  EXPECT_EQ(StrUTCDateToDateTime(u"2021-03-04T05:06:07.1+01"), 0);
  EXPECT_EQ(StrUTCDateToDateTime(u""), 0);
  EXPECT_THROW(StrUTCDateToDateTime(u"2021-13-04T05:06:07.1+01:00"), EConvertError);
  EXPECT_THROW(StrUTCDateToDateTime(u"2021-02-29T05:06:07.1+01:00"), EConvertError);
  EXPECT_THROW(StrUTCDateToDateTime(u"2021-02-28T24:06:07.1+01:00"), EConvertError);

  EXPECT_EQ(StrUTCTimeToTime(u"05:06:07.123"), 18367123);
  EXPECT_EQ(StrUTCTimeToTime(u"T12:00:00.9999Z"), 43200999);
  // Unlike the date routine, this one does no range check: each two-digit field is just multiplied
  // and added, so the result can exceed a day.
  EXPECT_EQ(StrUTCTimeToTime(u"99:99:99.1"), 99 * 3600000 + 99 * 60000 + 99000 + 1);
  EXPECT_EQ(StrUTCTimeToTime(u"1:02:03.4"), 0);
  EXPECT_EQ(StrUTCTimeToTime(u"01:02:03"), 0);
}

// Every routine accepts empty texts and lone surrogates.
TEST(Strings, EmptyAndBrokenTextsAreSafe) {
  // The results are not looked at; the test fails when a call throws or crashes.
  const String texts[] = {u"", kLoneHigh, kLoneLow + u"a", u"\r", u"\n"};
  for (const String& t : texts) {
    SplitStr(t, [](StringView) {});
    String v = t;
    SplitLongString(v, u' ', 1);
    FastPos(t, t, 0, 0, 1);
    FastPosNoCase(t, kLoneHigh, 0, 0, 5);
    FastPosBack(t, t, 0, 0, 1);
    SmartPos(t, t, false, 1, false);
    StrCountSubStr(t, t);
    StrBeforeChar(t, kLoneHigh[0]);
    StrAfterLastChar(t, kLoneHigh[0]);
    StrBetweenChar(t, kLoneHigh[0], 0, kLoneLow[0], 1);
    // The added x keeps the start delimiter from being empty, which this form answers with an
    // exception.
    StrBetween(t, t + u"x", u"yz", 0, 1, false);
    StrBetween(t, t, t, true);
    StrEnsureLastIsnt(t, t);
    v = t;
    EnsureFirstCharNot(v, kLoneLow[0]);
    QuoteString(t, true);
    PadString(t, 3);
    StrIsFloat(t);
    SuperFastStringReplace(t, t, u"x", {rfReplaceAll, rfIgnoreCase});
    FastTagReplace(t, t, t, [](String&, uint32_t) {});
    StrUTCDateToDateTime(t);
    StrUTCTimeToTime(t);
  }
}

// ---- String lists ----

TEST(OrvelStringList, TextKeepsTheTrailingLineBreak) {
  struct Case {
    String text;
    std::vector<String> lines;
    String back;
  };
  // The text is the entries joined with CR LF and nothing after the last, so a trailing break
  // survives as an empty last entry. A final lone LF makes no such entry and is lost, while a
  // final lone CR does and comes back as CR LF. An empty text gives no entries at all.
  const Case cases[] = {
      {u"a\r\n", {u"a", u""}, u"a\r\n"},
      {u"", {}, u""},
      {u"a\r\nb", {u"a", u"b"}, u"a\r\nb"},
      {u"a\rb\nc", {u"a", u"b", u"c"}, u"a\r\nb\r\nc"},
      {u"a\r", {u"a", u""}, u"a\r\n"},
      {u"a\n", {u"a"}, u"a"},
      {u"\r\n\r\n", {u"", u"", u""}, u"\r\n\r\n"},
  };
  for (const Case& c : cases) {
    TOrvelStringList l;
    l.SetText(c.text);
    EXPECT_EQ(l.ToVector(), c.lines) << ToUtf8(c.text);
    EXPECT_EQ(l.Text(), c.back) << ToUtf8(c.text);
  }
}

TEST(OrvelStringList, OtherLineBreakSplitsOnExactlyThatText) {
  TOrvelStringList l;
  l.SetLineBreak(u"||");
  // Once another line break is set, a single | is ordinary text, and so is the CR LF in the second
  // text below.
  l.SetText(u"a||b|c||");
  EXPECT_EQ(l.ToVector(), (std::vector<String>{u"a", u"b|c", u""}));
  EXPECT_EQ(l.Text(), u"a||b|c||");
  l.SetText(u"a\r\nb");
  EXPECT_EQ(l.Count(), 1);
}

// Owns a file in the temporary directory for the length of a scope. The destructor removes it even
// when a failed assertion leaves the test early.
class TempFile {
 public:
  TempFile() {
    char tmpl[] = "/tmp/qlstrings_XXXXXX";
    // mkstemp creates the file and writes the chosen name over the X characters, so the template
    // must be a writable array and the path is taken from it only afterwards.
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    path_ = tmpl;
  }
  ~TempFile() { unlink(path_.c_str()); }
  String Path() const { return FromUtf8(path_); }
  TBytes Bytes() const {
    TMemoryStream m;
    m.LoadFromFile(Path());
    return m.Bytes();
  }

 private:
  std::string path_;
};

TEST(OrvelStringList, RemembersEncodingAndMark) {
  // UTF-16LE with its mark, read from the stream's position on.
  TMemoryStream s;
  const TBytes junk = {'x', 'y'};
  s.WriteBytes(junk);
  s.WriteBytes(TEncoding::Unicode()->GetPreamble());
  s.WriteBytes(TEncoding::Unicode()->GetBytes(u"\u00e9\r\nb"));
  // Skips the two junk bytes. The mark is then found at the stream's position, not at byte 0.
  s.SetPosition(2);
  TOrvelStringList l;
  l.LoadFromStream(s);
  EXPECT_EQ(l.ToVector(), (std::vector<String>{u"\u00e9", u"b"}));
  EXPECT_EQ(l.Encoding(), TEncoding::Unicode());
  EXPECT_TRUE(l.HasBOM());

  TempFile f;
  l.SaveToFile(f.Path());
  const TBytes bytes = f.Bytes();
  // Guards the two index reads below. The bytes FF FE are the UTF-16 little-endian mark, so the
  // save used the encoding remembered from loading.
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);

  l.SaveToFile(f.Path(), TEncoding::UTF8());
  EXPECT_EQ(l.Encoding(), TEncoding::UTF8());
  // A fresh list has no encoding yet, so the one it reports must come from the file.
  TOrvelStringList r;
  r.LoadFromFile(f.Path());
  EXPECT_EQ(r.Encoding(), TEncoding::UTF8());
  EXPECT_TRUE(r.HasBOM());
  EXPECT_EQ(r.Text(), u"\u00e9\r\nb");

  TStringStream plain(u"a\r\n");
  // Loading again into the same list replaces the mark flag as well as the entries, so a true
  // value from the earlier file does not linger.
  r.LoadFromStream(plain);
  EXPECT_FALSE(r.HasBOM());
  EXPECT_EQ(r.Text(), u"a\r\n");
}

TEST(StringListFastCompare, ComparesAsciiCaseInsensitiveAlways) {
  TQLStringListFastCompare l;
  l.SetCaseSensitive(true);
  l.AddStrings(std::vector<String>{u"b", u"C", u"a"});
  l.SetSorted(true);
  // A case-sensitive ordinal order would put "C" first, so this order shows that the setting above
  // has no influence on sorting.
  EXPECT_EQ(l.ToVector(), (std::vector<String>{u"a", u"b", u"C"}));
  EXPECT_EQ(l.IndexOf(u"B"), 1);
  l.Add(u"\u00e9");
  int index;
  EXPECT_FALSE(l.Find(u"\u00c9", index));  // only ASCII case is ignored
}

TEST(StringsHelper, Operations) {
  TStringList l;
  l.Add(u"Name=value");
  EXPECT_TRUE(TQLStringsHelper::Contains(l, u"name=VALUE"));
  // Contains compares the whole entry, name and value together, whereas ContainsName looks just at
  // the part before the equals sign.
  EXPECT_FALSE(TQLStringsHelper::Contains(l, u"Name"));
  EXPECT_TRUE(TQLStringsHelper::ContainsName(l, u"NAME"));
  EXPECT_FALSE(TQLStringsHelper::ContainsName(l, u"value"));
  TQLStringsHelper::EnsureInList(l, u"x");
  TQLStringsHelper::EnsureInList(l, u"x");
  EXPECT_EQ(l.Count(), 2);

  auto owned = std::make_unique<TStringList>();
  auto object = std::make_shared<int>(5);
  std::weak_ptr<int> watch = object;
  owned->AddObject(u"a", object);
  // Drops the test's own reference, leaving the list as the only owner. Otherwise the object would
  // outlive the list and the weak pointer could not show its release.
  object.reset();
  TQLStringsHelper::FreeObjectsAndNil(owned);
  EXPECT_EQ(owned, nullptr);
  EXPECT_TRUE(watch.expired());

  for (auto create :
       {&TQLStringListHelper::CreateSorted, &TOrvelStringList::CreateSorted, &TQLStringListFastCompare::CreateSorted}) {
    const auto sorted = create();
    EXPECT_TRUE(sorted->Sorted());
    // The factories return a plain list even when called through a derived class, so the overrides
    // of that class do not apply to the result.
    EXPECT_EQ(dynamic_cast<TOrvelStringList*>(sorted.get()), nullptr);
    EXPECT_EQ(dynamic_cast<TQLStringListFastCompare*>(sorted.get()), nullptr);
  }
}

}  // namespace
}  // namespace ql
