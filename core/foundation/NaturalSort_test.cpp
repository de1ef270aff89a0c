/*
 * Compares a table of text pairs both ways round, so each row pins one expected sign and its
 * reverse.
 */
#include "core/foundation/NaturalSort.h"

#include <gtest/gtest.h>

namespace ql {

namespace {
// Only the sign of a comparison is specified, so results are reduced to -1, 0 or 1 first.
int Sign(int v) { return (v > 0) - (v < 0); }
}  // namespace

TEST(NaturalSort, OrdersRunsByValueAndTextWithoutCase) {
  struct Case {
    const Char* a;
    const Char* b;
    int expected;  // sign of the comparison
  } cases[] = {
      {u"file2", u"file10", -1},
      {u"File10", u"file10", 0},
      {u"a1b", u"a1c", -1},
      {u"x09", u"x9", -1},
      {u"x9", u"x09", 1},
      {u"007", u"07", -1},
      {u"07", u"7", -1},
      {u"abc", u"abc1", 1},
      {u"file.txt", u"file1.txt", 1},
      {u"", u"a", 1},
      {u"a", u"", -1},
      {u"", u"", 0},
      {u"1abc", u"abc", -1},
      {u"abc", u"abd", -1},
      {u"abc", u"abcd", -1},
      {u"123456789012345678901", u"99", 1},
      {u"123456789012345678901", u"123456789012345678902", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(XPSortCompareStrings(StringView(c.a), StringView(c.b))), c.expected)
        << ToUtf8(c.a) << " vs " << ToUtf8(c.b);
    // The swapped call takes the null-terminated overload, so each row covers both overloads.
    EXPECT_EQ(Sign(XPSortCompareStrings(c.b, c.a)), -c.expected) << ToUtf8(c.b) << " vs " << ToUtf8(c.a);
  }
  // The cast selects the pointer overload and gives it a null text.
  EXPECT_EQ(XPSortCompareStrings(static_cast<const Char*>(nullptr), u""), 0);
}

}  // namespace ql
