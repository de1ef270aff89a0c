// Tests of set values to and from bracketed name lists.
#include "core/foundation/Sets.h"

#include <gtest/gtest.h>

#include "platform/rtl/TypInfo.h"

namespace ql {
namespace {

const TEnumInfo& Letters() {
  static const TEnumInfo info(u"TLetter", std::vector<String>{u"a", u"b", u"c"});
  return info;
}

// More members than a 32-bit set holds.
const TEnumInfo& Wide() {
  static const TEnumInfo info = [] {
    std::vector<String> names;
    // Gives n0 to n39, so the ordinals 32 to 39 have no bit in the set.
    for (int i = 0; i < 40; ++i) names.push_back(u"n" + FromAscii(std::to_string(i)));
    return TEnumInfo(u"TWide", names);
  }();
  return info;
}

TEST(SetUtils, SetToStringQL) {
  EXPECT_EQ(TSetUtils::SetToStringQL(&Letters(), 0), u"[]");
  EXPECT_EQ(TSetUtils::SetToStringQL(&Letters(), 0b101), u"[a,c]");
  EXPECT_EQ(TSetUtils::SetToStringQL(&Letters(), 0x80000002u), u"[b]");  // no such member 31
  EXPECT_EQ(TSetUtils::SetToStringQL(nullptr, 3), u"");
  const String all = TSetUtils::SetToStringQL(&Wide(), 0xFFFFFFFFu);
  // All 32 bits are set, yet the list ends at n31 because the loop stops at the smaller of the
  // member count and 32.
  EXPECT_TRUE(all.ends_with(u",n30,n31]")) << ToUtf8(all);
}

TEST(SetUtils, StringToSetQL) {
  struct Case {
    const Char* text;
    uint32_t bits;
  } cases[] = {
      {u"", 0},        {u"[]", 0},      {u"[a, b]", 0b011}, {u"  [B,,c]", 0b110},
      {u"a c", 0b101}, {u"[c]", 0b100}, {u"[ a ]", 0b001},
  };
  // The cases cover names in another letter case, runs of delimiters and missing brackets. For
  // "[]" the first name is empty, which ends the parse with 0.
  for (const Case& c : cases) EXPECT_EQ(TSetUtils::StringToSetQL(Letters(), c.text), c.bits) << ToUtf8(c.text);
  // n32 and n39 are known names, so they raise nothing, but their ordinals do not fit and are
  // dropped; n31 alone sets bit 31.
  EXPECT_EQ(TSetUtils::StringToSetQL(Wide(), u"[n31,n32,n39]"), 0x80000000u);
  try {
    TSetUtils::StringToSetQL(Letters(), u"[a,x]");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid Enum Value!");
  }
}

TEST(SetUtils, RunTimeLibraryForms) {
  EXPECT_EQ(SetToString(Letters(), 0b110, false), u"b,c");
  EXPECT_EQ(StringToSet(Letters(), u"[a,c]"), 0b101u);
  try {
    StringToSet(Letters(), u"[a,x]");
    ADD_FAILURE();
  } catch (const EPropertyConvertError& e) {
    // The valid "a" passes first; the message then carries the offending name without its bracket.
    EXPECT_EQ(e.Message(), u"Invalid property element: x");
  }
}

}  // namespace
}  // namespace ql
