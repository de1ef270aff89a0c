/*
 * Drives the tokeniser through its factory and interface, checking both the text returned and
 * where the position is left. The calls within a test build on each other, since each one starts
 * where the last stopped; SetTheString or Reset begins a new scenario.
 */
#include "core/foundation/StringTokeniser.h"

#include <gtest/gtest.h>

#include "base/Exception.h"

namespace ql {
namespace {

TEST(StringTokeniser, SkipToTokenStopsOnTheToken) {
  auto t = CreateStringTokeniser(u"a,b");
  EXPECT_EQ(t->SkipToToken(u','), u"a");
  EXPECT_EQ(t->Token(), u',');
  EXPECT_EQ(t->SkipToToken(u','), u"");  // already on it: nothing moves
  EXPECT_EQ(t->GetPosition(), 2);
  EXPECT_EQ(t->NextToken(), u'b');
  EXPECT_EQ(t->PeekNextToken(), u'\0');
  EXPECT_EQ(t->NextToken(), u'\0');
  EXPECT_TRUE(t->EOL());

  t->SetTheString(u"  key  = v");
  // Only leading blanks are dropped; those in front of the token belong to the result.
  EXPECT_EQ(t->SkipToToken(u'='), u"key  ");
  t->Reset();
  EXPECT_EQ(t->SkipToTokenEx(u'=', true), u"  key  ");
  EXPECT_EQ(t->SkipToToken(u';'), u"= v");  // absent: the rest
  EXPECT_TRUE(t->EOL());
}

TEST(StringTokeniser, CharacterSetFormTakesTheFirstCharacterUntested) {
  auto t = CreateStringTokeniser(u"  ,x");
  // The comma is not the current character until the blanks are gone, and by then the test for a
  // delimiter is over.
  EXPECT_EQ(t->SkipToToken(StringView(u",")), u",x");
  EXPECT_TRUE(t->EOL());

  t->SetTheString(u"ab;cd,ef");
  EXPECT_EQ(t->SkipToToken(StringView(u";,")), u"ab");
  EXPECT_EQ(t->Token(), u';');
  EXPECT_EQ(t->SkipToToken(StringView(u";,")), u"");
  t->NextToken();
  EXPECT_EQ(t->SkipToToken(StringView(u";,")), u"cd");

  t->SetTheString(u"   ");  // nothing after the blanks: nothing, not an end marker
  EXPECT_EQ(t->SkipToTokenEx(StringView(u","), false), u"");
  t->Reset();
  EXPECT_EQ(t->SkipToEOL(), u"");
  t->SetTheString(u"  rest of line");
  EXPECT_EQ(t->SkipToEOL(), u"rest of line");
  EXPECT_TRUE(t->EOL());
}

TEST(StringTokeniser, CheckTokenLooksAtTheNextCharacter) {
  auto t = CreateStringTokeniser(u"(x");
  EXPECT_EQ(t->Token(), u'(');
  try {
    t->CheckToken(u'(');
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Expected: ( but found : x");
  }
  // The failed check has already moved on to the x, so without this the next check would look past
  // the end.
  t->Reset();
  EXPECT_NO_THROW(t->CheckToken(u'x'));
}

TEST(StringTokeniser, SkipToString) {
  auto t = CreateStringTokeniser(u"one-->two-->three");
  EXPECT_EQ(t->SkipToString(u"-->", false), u"one");
  EXPECT_EQ(t->RemainingString(), u"two-->three");
  EXPECT_EQ(t->SkipToString(u"-->", true), u"two-->");
  // A text that is not found uses up the rest, so "three" is gone afterwards.
  EXPECT_EQ(t->SkipToString(u"missing", false), u"");
  EXPECT_TRUE(t->EOL());
  EXPECT_EQ(t->RemainingString(), u"");
}

}  // namespace
}  // namespace ql
