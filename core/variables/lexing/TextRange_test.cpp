// Tests of text ranges, positions and position ranges.
#include "core/variables/lexing/TextRange.h"

#include <gtest/gtest.h>

#include "base/Exception.h"
#include "core/variables/lexing/TextPosition.h"

namespace ql {
namespace {

// Exercises ranges, positions and position ranges as plain values, built directly from numbers
// without a reader or lexer. Many checks compare the ToString text, which shows the stored offsets
// together and so reveals a swap at once. No fixture or state is shared, so the tests can run in
// any order.
TEST(TextRange, OutOfOrderRangeMeasuresAndContainsInOrder) {
  TTextRange r(7, 3);
  EXPECT_EQ(r.GetLength(), -4);
  EXPECT_EQ(r.GetAbsoluteLength(), 4);
  EXPECT_TRUE(r.Contains(5));
  EXPECT_TRUE(r.Contains(3));
  EXPECT_FALSE(r.Contains(8));
  EXPECT_EQ(r.ToString(), u"(7,3)");
  EXPECT_FALSE(r.GetIsNormalised());
  EXPECT_EQ(TTextRange::Union(r, TTextRange(1, 2))->ToString(), u"(1,7)");
  EXPECT_EQ(r.NormalisedTextRange()->ToString(), u"(3,7)");
  EXPECT_EQ(r.ToString(), u"(7,3)");  // put in order only for the operation
}

// The constructor with one argument leaves the end at -1. Such a range has length 0 yet still
// contains its own start offset, and nothing after it.
TEST(TextRange, OpenAndEmptyRanges) {
  TTextRange open(4);
  EXPECT_EQ(open.GetEndOffset(), -1);
  EXPECT_EQ(open.GetLength(), 0);
  EXPECT_TRUE(open.Contains(4));
  EXPECT_FALSE(open.Contains(5));
  EXPECT_EQ(TTextRange().ToString(), u"(-1,-1)");
  EXPECT_EQ(TTextRange::CreateWithLength(3, 4)->ToString(), u"(3,7)");
  EXPECT_TRUE(TTextRange(5, 5).GetIsZeroLength());
}

TEST(TextRange, CompareEqualBorders) {
  TTextRange a(2, 6);
  EXPECT_EQ(a.CompareTo(TTextRange(2, 9)), 0);
  EXPECT_EQ(a.CompareTo(TTextRange(9, 4)), 1);  // other taken in order: starts at 4
  // The sign is pinned from the side of a: it starts at 2, after the other's 1, hence -1.
  EXPECT_EQ(a.CompareTo(TTextRange(1, 9)), -1);
  EXPECT_TRUE(a.IsEqualTo(TTextRange(6, 2)));
  EXPECT_TRUE(a.BordersOn(TTextRange(6, 8)));
  EXPECT_TRUE(a.BordersOn(TTextRange(0, 2)));
  // Overlapping is not bordering: 3 is not a's end 6, and 8 is not a's start 2.
  EXPECT_FALSE(a.BordersOn(TTextRange(3, 8)));
  EXPECT_TRUE(a.IntersectsWith(TTextRange(5, 8)));
  EXPECT_FALSE(a.IntersectsWith(TTextRange(6, 8)));
}

// The constructor takes offset, line and character in that order, while ToString prints character,
// line and offset.
TEST(TextPosition, OrderTextAndEmptiness) {
  auto a = std::make_shared<TTextPosition>(5, 1, 5);
  auto b = std::make_shared<TTextPosition>(9, 2, 1);
  EXPECT_EQ(a->ToString(), u"( Char :5, Line:1, Offset:5) ");
  EXPECT_EQ(a->CompareTo(*b), 1);
  EXPECT_EQ(b->CompareTo(*a), -1);
  EXPECT_EQ(a->CompareTo(TTextPosition(99, 1, 5)), 0);  // offset not compared
  // These compare shared pointers, so First and Last must return the very object passed in, not an
  // equal copy.
  EXPECT_EQ(TTextPosition::First(b, a), a);
  EXPECT_EQ(TTextPosition::Last(a, b), b);
  auto tie = std::make_shared<TTextPosition>(5, 1, 5);
  // On a tie First gives its first argument and Last its second, so the two calls still return
  // different objects.
  EXPECT_EQ(TTextPosition::First(a, tie), a);
  EXPECT_EQ(TTextPosition::Last(a, tie), tie);
  EXPECT_TRUE(TTextPosition::Empty()->GetIsEmpty());
  EXPECT_EQ(TTextPosition::Zero()->GetOffset(), 0);
}

TEST(TextPositionRange, NormaliseLengthContainsAndText) {
  // The positions are given in reverse, the later one first, to show that length and containment
  // work before Normalise() is called.
  TTextPositionRange r(TTextPosition(9, 2, 1), TTextPosition(5, 1, 5));
  EXPECT_EQ(r.GetLines(), 1);
  EXPECT_EQ(r.GetLength(), 4);
  EXPECT_TRUE(r.Contains(7));
  EXPECT_FALSE(r.Contains(10));
  r.Normalise();
  EXPECT_EQ(r.GetStartPosition()->GetOffset(), 5);
  EXPECT_EQ(r.ToString(), u"[( Char :5, Line:1, Offset:5) ,( Char :1, Line:2, Offset:9) )");
  r.SetEndPosition(std::make_shared<TTextPosition>(12, 2, 4));
  // Replacing an end position clears the flag, even though 12 still lies after the start at 5.
  EXPECT_FALSE(r.GetIsNormalised());
  EXPECT_TRUE(TTextPositionRange().GetIsEmpty());
  EXPECT_TRUE(TTextPositionRange(TTextPosition(3, 1, 3)).GetIsZeroLength());
}

TEST(TextPositionRange, UnusedComparisonsRaiseNotImplemented) {
  TTextPositionRange r(1, 1, 1, 4, 1, 4);
  const TTextPosition p(2, 1, 2);
  try {
    r.Contains(p);
    // FAIL() makes the test fail if the call returns normally; the try block is used because the
    // message text is checked too.
    FAIL();
  } catch (const ENotImplemented& e) {
    EXPECT_EQ(e.Message(), u"Not Implemented");
  }
  EXPECT_THROW(r.Contains(r), ENotImplemented);
  EXPECT_THROW(r.GetFirstPosition(), ENotImplemented);
  EXPECT_THROW(r.OverlapsWith(r), ENotImplemented);
}

}  // namespace
}  // namespace ql
