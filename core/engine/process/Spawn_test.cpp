#include "core/engine/process/Spawn.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(SplitCommandLine, FollowsTheQuotingRule) {
  struct Case {
    const Char* line;
    std::vector<String> args;
  };
  const Case cases[] = {
      {u"", {}},
      {u"  a\tb  c ", {u"a", u"b", u"c"}},
      {u"\"a b\" c", {u"a b", u"c"}},
      {u"\"\" x", {u"", u"x"}},
      {u"a\"b c\"d", {u"ab cd"}},
      {u"\\\\server\\share x", {u"\\\\server\\share", u"x"}},  // backslashes without a quote are literal
      {u"a\\\"b", {u"a\"b"}},                                  // 2n+1 backslashes: a literal quote
      {u"\"a\\\\\" b", {u"a\\", u"b"}},                        // 2n backslashes: n, and the quote closes
      {u"\"say \"\"hi\"\"\"", {u"say \"hi\""}},                // a doubled quote inside quotes
      {u"a\nb c", {u"a\nb", u"c"}},                            // a newline is no separator
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << ToUtf8(c.line);
}

TEST(QuoteArgument, SurvivesTheSplitWhateverItHolds) {
  const Char* values[] = {u"",     u"plain",           u"a b",          u"say \"hi\"", u"ends\\",  u"ends\\\\",
                          u"\\\"", u"$HOME; rm -rf /", u"line1\nline2", u"tab\there",  u"'single'"};
  for (const Char* value : values) {
    const std::vector<String> back = SplitCommandLine(u"x " + QuoteArgument(value) + u" y");
    ASSERT_EQ(back.size(), 3u) << ToUtf8(value);
    EXPECT_EQ(back[1], value);
  }
}

}  // namespace
}  // namespace ql
