/*
 * Checks the conversions, type codes and references of Variant against values written out by hand.
 * The first three tests work on short-lived values and cover text, numbers, and arrays with type
 * names and equality. The last test reaches one shared variable through a reference, a copy of it
 * and a reference to that reference, and looks at the variable itself after each store.
 */
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

namespace ql {
namespace {

TEST(Variant, KindsAndTextConversions) {
  EXPECT_EQ(Variant().VarType(), varEmpty);
  EXPECT_EQ(Variant(1).VarType(), varInteger);
  EXPECT_EQ(Variant(int64_t(1)).VarType(), varInt64);
  EXPECT_EQ(Variant(u"x").VarType(), varUString);
  EXPECT_EQ(Variant(true).AsString(), u"True");
  EXPECT_EQ(Variant(-5).AsString(), u"-5");
  EXPECT_EQ(Variant(1.5).AsString(), u"1.5");
  EXPECT_EQ(VarToStr(Variant::Null()), u"");
  EXPECT_THROW(Variant::Null().AsString(), EVariantTypeCastError);
  // A date is a day count, and 45293 falls on 2 January 2024.
  EXPECT_EQ(Variant::Date(45293.0).AsString(), u"1/2/2024");
}

TEST(Variant, NumericConversionsFollowAutomationRules) {
  EXPECT_EQ(Variant(true).AsInteger(), -1);
  EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // half to even
  EXPECT_EQ(Variant(3.5).AsInteger(), 4);
  EXPECT_EQ(Variant(u"12").AsInteger(), 12);
  // The text is read as a float and then rounded half to even, like the plain 2.5 above.
  EXPECT_EQ(Variant(u"2.5").AsInteger(), 2);
  EXPECT_EQ(Variant(u"True").AsInteger(), -1);
  EXPECT_DOUBLE_EQ(Variant(u"1.25").AsDouble(), 1.25);
  EXPECT_TRUE(Variant(u"true").AsBoolean());
  EXPECT_TRUE(Variant(7).AsBoolean());
  EXPECT_FALSE(Variant().AsBoolean());
  EXPECT_EQ(Variant(int64_t(1) << 40).AsInt64(), int64_t(1) << 40);
  // 2^40 does not fit 32 bits, and a signed source is refused rather than wrapped.
  EXPECT_THROW(Variant(int64_t(1) << 40).AsInteger(), EVariantTypeCastError);
  try {
    Variant(u"abc").AsInteger();
    FAIL();
  } catch (const EVariantTypeCastError& e) {
    // The message names Int64 although AsInteger was called, because the text is parsed by
    // AsInt64.
    EXPECT_EQ(e.Message(), u"Could not convert variant of type (UnicodeString) into type (Int64)");
  }
}

TEST(Variant, TypeNamesArraysAndEquality) {
  EXPECT_EQ(VarTypeAsText(varOleStr), u"OleStr");
  EXPECT_EQ(VarTypeAsText(varArray | varVariant), u"Array Variant");
  const Variant a = Variant::Array({Variant(1), Variant(u"x")});
  EXPECT_TRUE(a.IsArray());
  EXPECT_EQ(a.AsArray().size(), 2u);
  EXPECT_FALSE(VarCanConvertToString(a));
  EXPECT_TRUE(VarCanConvertToString(Variant(3)));
  EXPECT_EQ(Variant(u"5").AsType(varInteger), Variant(5));
  EXPECT_FALSE(Variant(5) == Variant(int64_t(5)));
}

TEST(Variant, AReferenceReadsAndWritesTheCallersVariable) {
  auto variable = std::make_shared<Variant>(Variant(u"12"));
  const Variant ref = Variant::Ref(variable);
  EXPECT_TRUE(ref.IsByRef());
  EXPECT_EQ(ref.VarType(), varByRef | varVariant);
  EXPECT_EQ(ref.Deref(), Variant(u"12"));
  EXPECT_EQ(ref.AsInteger(), 12);  // conversions read the variable
  EXPECT_EQ(VarTypeAsText(ref.VarType()), u"Ref Variant");
  const Variant copy = ref;
  copy.SetRefValue(Variant(7));
  EXPECT_EQ(*variable, Variant(7));
  EXPECT_EQ(copy, ref);  // both refer to the one variable
  // A reference to a reference is followed to its end.
  auto outer = std::make_shared<Variant>(ref);
  // The store passes through outer, which holds a reference, and lands in variable; outer itself
  // keeps its reference.
  Variant::Ref(outer).SetRefValue(Variant(8));
  EXPECT_EQ(*variable, Variant(8));
  EXPECT_THROW(Variant(1).SetRefValue(Variant(2)), EVariantError);
  EXPECT_THROW(Variant::Ref(nullptr), EVariantError);
}

}  // namespace
}  // namespace ql
