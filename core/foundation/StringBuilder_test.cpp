/*
 * Table-driven checks of ReplaceNoCase, one table for results and one for rejected ranges. Each
 * result row builds its own builder, calls the ranged form and compares the whole text, so
 * characters outside the range are checked too. The error rows compare the exact message, which
 * fixes both its wording and which argument is complained about first.
 */
#include "core/foundation/StringBuilder.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(OrvelStringBuilder, ReplaceNoCaseTable) {
  struct Case {
    String text, oldValue, newValue;
    int32_t start, count;
    String expected;
  } cases[] = {
      {u"aXbxc", u"x", u"--", 0, 5, u"a--b--c"},
      {u"FooBARbar", u"bar", u"!", 0, 9, u"Foo!!"},
      {u"abab", u"AB", u"abab", 0, 4, u"abababab"},  // no rescan of the inserted text
      {u"xxxx", u"x", u"y", 1, 2, u"xyyx"},          // only inside the range
      {u"abc", u"bc", u"", 0, 2, u"abc"},            // a match must fit in the range
      {u"abc", u"", u"z", 0, 3, u"abc"},
      {u"abc", u"b", u"z", -5, 0, u"abc"},               // a zero count is checked first
      {u"\u00E9X", u"\u00C9x", u"e", 0, 2, u"\u00E9X"},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    TOrvelStringBuilder b(c.text);
    b.ReplaceNoCase(c.oldValue, c.newValue, c.start, c.count);
    EXPECT_EQ(b.ToString(), c.expected) << ToUtf8(c.text);
  }
  // The form without a range covers the whole text, and the case of the matched text plays no part
  // in what is inserted.
  TOrvelStringBuilder whole(u"One one ONE");
  EXPECT_EQ(whole.ReplaceNoCase(u"one", u"1").ToString(), u"1 1 1");
}

TEST(OrvelStringBuilder, ReplaceNoCaseRangeErrors) {
  TOrvelStringBuilder b(u"abc");
  // In the first row both values are negative and StartIndex is the one named, which pins the
  // order of the checks. In the last, 2 + 2 = 4 runs past the length of 3.
  struct Case {
    int32_t start, count;
    const char16_t* message;
  } cases[] = {
      {-1, -1, u"Parameter StartIndex cannot be a negative value"},
      {0, -1, u"Parameter Count cannot be a negative value"},
      {2, 2, u"Input buffer exceeded for StartIndex = 2, Count = 2"},
  };
  for (const Case& c : cases) {
    try {
      b.ReplaceNoCase(u"a", u"b", c.start, c.count);
      // ADD_FAILURE does not leave the test, so the remaining rows still run.
      ADD_FAILURE() << "no exception";
    } catch (const ERangeError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

}  // namespace
}  // namespace ql
