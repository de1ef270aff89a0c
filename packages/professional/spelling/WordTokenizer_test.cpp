// The words a spell check sees, with each ignore rule on and off.
#include "packages/professional/spelling/WordTokenizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace ql::propack::spelling {
namespace {

// Drains one tokenizer over the text and copies each view it yields into a String, so the list can
// be compared after the tokenizer is gone.
std::vector<String> Words(StringView text, const TIgnoreRules& rules) {
  std::vector<String> words;
  TWordTokenizer tokenizer(text, rules);
  StringView word;
  while (tokenizer.Next(word)) words.emplace_back(word);
  return words;
}

// Each row pairs a text with a rule set and the words expected in order. The same address gives
// nothing under the defaults but http, example, org and pathword with the rules off, and r2d2
// survives just when Numbers is off.
TEST(WordTokenizer, WordsAndTheIgnoreRules) {
  const TIgnoreRules defaults;
  TIgnoreRules none;
  // Uppercase is false by default, so clearing these three leaves no rule on.
  none.HTML = none.URL = none.Numbers = false;
  TIgnoreRules upper;
  upper.Uppercase = true;
  struct Case {
    const char16_t* text;
    TIgnoreRules rules;
    std::vector<String> words;
  } cases[] = {
      {u"Teh quick brown fox", defaults, {u"Teh", u"quick", u"brown", u"fox"}},
      {u"don't stop-gap, it\u2019s 'quoted'", defaults, {u"don't", u"stop", u"gap", u"it\u2019s", u"quoted"}},
      {u"<p class=\"x\">Hello</p> &amp; <br/>", defaults, {u"Hello"}},
      {u"<p>Hello</p>", none, {u"p", u"Hello", u"p"}},
      {u"a < b", defaults, {u"a", u"b"}},
      {u"see http://example.org/pathword and www.test.com or mail me@host.org now",
       defaults,
       {u"see", u"and", u"or", u"mail", u"now"}},
      {u"(https://x.y/z) @home", defaults, {u"home"}},
      {u"see http://example.org/pathword", none, {u"see", u"http", u"example", u"org", u"pathword"}},
      {u"version 2 of r2d2 in 1999", defaults, {u"version", u"of", u"in"}},
      {u"r2d2 1999", none, {u"r2d2", u"1999"}},
      {u"NASA and Nasa", upper, {u"and", u"Nasa"}},
      {u"Caf\u00e9 na\u00efve \u00fcber", defaults, {u"Caf\u00e9", u"na\u00efve", u"\u00fcber"}},
      {u"", defaults, {}},
  };
  for (const Case& c : cases) {
    // The cases share one EXPECT line, so the trace names the text that failed.
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(Words(c.text, c.rules), c.words);
  }
}

}  // namespace
}  // namespace ql::propack::spelling
