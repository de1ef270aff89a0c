// Tests of the variant helpers and variant type names.
#include "core/foundation/Variants.h"

#include <gtest/gtest.h>

#include "platform/com/Variant.h"

namespace ql {
namespace {

// Checks the type-name table, the null test, the integer conversion and the string-conversion test
// against exact results, through direct calls without a fixture.
TEST(VariantUtils, VarTypeName) {
  struct Case {
    // May carry flag bits, which the lookup must ignore; varUInt64 is 21, the first code past the
    // 21-entry table.
    uint16_t code;
    const Char* name;
  } cases[] = {
      {varEmpty, u"Integer"},
      {varInteger, u"Integer"},
      {varSingle, u"Single"},
      {varCurrency, u"Currency"},
      {varDate, u"Date"},
      {varOleStr, u"String"},
      {varDispatch, u"Object"},
      {varError, u"Error"},
      {varBoolean, u"Boolean"},
      {varUnknown, u"Variant"},
      {14, u"Double"},
      {varByte, u"Byte"},
      {varLongWord, u"Cardinal"},
      {varInt64, u"Int64"},
      {varUInt64, u"OleVariant"},
      {256, u"String"},
      {258, u"String"},
      {8204, u"Variant"},
      {varByRef | varOleStr, u"String"},
      {varArray | varUString, u"String"},
      {257, u"OleVariant"},
  };
  // Streaming the code makes a failure show which row broke.
  for (const Case& c : cases) EXPECT_EQ(TVariantUtils::VarTypeName(c.code), c.name) << c.code;
}

TEST(VariantUtils, TestsAndIntegerConversion) {
  EXPECT_TRUE(TVariantUtils::VarIsEmptyOrNull(Variant()));
  EXPECT_TRUE(TVariantUtils::VarIsEmptyOrNull(Variant::Null()));
  // An empty string is still a value, so it counts as neither empty nor Null.
  EXPECT_FALSE(TVariantUtils::VarIsEmptyOrNull(Variant(u"")));

  EXPECT_EQ(VarToInt(Variant::Null()), 0);
  // VarToInt handles only Null itself, so this 0 comes from AsInteger.
  EXPECT_EQ(VarToInt(Variant()), 0);
  EXPECT_EQ(VarToInt(Variant(u"42")), 42);
  // Automation stores true with all bits set, hence -1 and not 1.
  EXPECT_EQ(VarToInt(Variant(true)), -1);
  EXPECT_THROW(VarToInt(Variant(u"abc")), EVariantTypeCastError);

  EXPECT_TRUE(TVariantUtils::VarCanConvertToString(Variant(3)));
  EXPECT_TRUE(TVariantUtils::VarCanConvertToString(Variant::Null()));
  // Refused by type code alone, without trying to read a text.
  EXPECT_FALSE(TVariantUtils::VarCanConvertToString(Variant::Unknown(nullptr)));
  EXPECT_FALSE(TVariantUtils::VarCanConvertToString(Variant::Array({Variant(1)})));
  // An automation object without a readable text.
  EXPECT_FALSE(TVariantUtils::VarCanConvertToString(Variant(std::shared_ptr<IDispatch>())));
}

}  // namespace
}  // namespace ql
