// Tests of the typing rule for default values.
#include "core/variables/Utils.h"

#include <gtest/gtest.h>

namespace ql {

// Runs CreateDefaultValue over a table of texts and compares the type and the text of each result,
// then checks typed reads and the two valueless variants.
TEST(CreateDefaultValue, TypesTextsByTheirLook) {
  struct Case {
    const char16_t* text;
    uint16_t type;
    const char16_t* asText;
  } cases[] = {
      {u"12", varInteger, u"12"},
      {u"-7", varInteger, u"-7"},
      {u"1.5", varDouble, u"1.5"},
      {u"1e3", varDouble, u"1000"},
      {u"-989898999", varDouble, u"-989898999"},  // the integer parser's failure mark
      {u"true", varBoolean, u"True"},
      {u"False", varBoolean, u"False"},
      {u"0x1F", varUString, u"0x1F"},
      {u"0x10", varUString, u"0x10"},
      {u"$FF", varUString, u"$FF"},
      {u"x12", varUString, u"x12"},
      {u"abc", varUString, u"abc"},
      {u"1.2.3", varUString, u"1.2.3"},
      {u"", varUString, u""},
  };
  for (const auto& c : cases) {
    const Variant v = CreateDefaultValue(Variant(c.text));
    // The type needs its own check, because "12" reads the same as a text and as an integer.
    EXPECT_EQ(v.VarType(), c.type) << ToUtf8(c.text);
    EXPECT_EQ(VarToStr(v), c.asText) << ToUtf8(c.text);
  }
  EXPECT_EQ(CreateDefaultValue(Variant(u"12")).AsInteger(), 12);
  // Words are matched in any case, so "TRUE" is a Boolean too.
  EXPECT_TRUE(CreateDefaultValue(Variant(u"TRUE")).AsBoolean());
  // Null and empty variants both turn into an empty text, not into a variant without a value.
  EXPECT_EQ(CreateDefaultValue(Variant::Null()).VarType(), varUString);
  EXPECT_EQ(CreateDefaultValue(Variant()).VarType(), varUString);
}

}  // namespace ql
