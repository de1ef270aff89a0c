#include "core/foundation/IStringBuilder.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(StringBuilder, GrowsByDoublingAndTrimsOnAsString) {
  auto b = CreateStringBuilder();
  EXPECT_EQ(b->GetBufferLength(), 1024);
  b->AddString(u"");
  EXPECT_TRUE(b->IsEmptyString());
  EXPECT_EQ(b->GetBufferLength(), 1024);

  b->AddString(String(1025, u'x'));
  EXPECT_EQ(b->GetBufferLength(), 2048);
  EXPECT_EQ(b->AsString().size(), 1025u);
  EXPECT_EQ(b->GetBufferLength(), 1025);

  b->AddString(String(3000, u'y'));  // more than twice the capacity: exactly what is needed
  EXPECT_EQ(b->GetBufferLength(), 4025);
  b->Reset();
  EXPECT_EQ(b->AsString(), u"");
  b->AddChar(u'a');  // a trimmed, empty buffer grows from nothing
  b->AddLine(u"b");
  EXPECT_EQ(b->AsString(), u"ab\r\n");
}

TEST(StringBuilder, LengthsStayInsideTheBuffer) {
  auto b = CreateStringBuilder();
  b->AddString(u"abcdef");
  b->SetActualLength(3);
  EXPECT_EQ(b->AsString(), u"abc");
  b->SetActualLength(100);  // clamped to the capacity, which AsString made 3
  EXPECT_EQ(b->GetActualLength(), 3);
  b->SetBufferLength(2);  // the used part shrinks with the buffer instead of reading past it
  EXPECT_EQ(b->AsString(), u"ab");
  EXPECT_EQ(b->GetMyRefCount(), 1);
  auto other = b;
  EXPECT_EQ(b->GetMyRefCount(), 2);
}

}  // namespace
}  // namespace ql
