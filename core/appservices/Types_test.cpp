// Tests of core types, the IDE flag and script-model attributes.
#include "core/appservices/Types.h"

#include <gtest/gtest.h>

#include "core/appservices/Attributes.h"
#include "core/appservices/Constants.h"
#include "base/Exception.h"

namespace ql {
namespace {

TEST(Types, VariableTypeNames) {
  const struct {
    TVariableType type;
    const Char* name;
  } cases[] = {{btVariant, u"Variant"},   {btString, u"String"},   {btInteger, u"Integer"},  {btDouble, u"Double"},
               {btDateTime, u"DateTime"}, {btBoolean, u"Boolean"}, {btPassword, u"Password"}};
  for (const auto& c : cases) EXPECT_EQ(TVariableTypeHelper::Name(c.type), c.name);
  try {
    // btPassword is 6, so 7 is the first value without a name. If no exception comes, FAIL ends
    // the test.
    TVariableTypeHelper::Name(static_cast<TVariableType>(7));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid Variable Type");
  }
}

// Pins numbers that follow from the order of the enumerators. Inserting one in the middle would
// shift the later ones and change the meaning of stored option bits.
TEST(Types, StoredValues) {
  // eoExportFromRoot is option 10, so its bit is 1 shifted left by 10, which is 0x400.
  EXPECT_EQ(TQLLogExportOptions{eoExportFromRoot}.ToBits(), 0x400);
  EXPECT_EQ(TQLLogExportOptions{eoExportFromTarget}.ToBits(), 0x800);
  // Options 0 and 13 combine to 0x0001 plus 0x2000.
  EXPECT_EQ((TQLLogExportOptions{eoErrorActionsOnly, eoIncludeSearch}).ToBits(), 0x2001);
  // Plus forms the union and minus the difference of two sets.
  const auto both = TQLLogExportOptions{eoIncludeSummary} + TQLLogExportOptions{eoIncludeHeading};
  EXPECT_TRUE(both.Contains(eoIncludeHeading));
  EXPECT_EQ(both - TQLLogExportOptions{eoIncludeSummary}, TQLLogExportOptions{eoIncludeHeading});
  EXPECT_EQ(static_cast<int>(ql8), 8);
  EXPECT_EQ(cCurrentProjectFileVersion, ql8);
  EXPECT_EQ(static_cast<int>(asRunning), 7);
  EXPECT_EQ(static_cast<int>(TSteppingCommand::SkipPauseInterval), 6);
}

// The flag cannot be cleared again, so a SetIsIDE call in any test run earlier in the same process
// would break this one.
TEST(Constants, NotTheIdeUnlessSet) {
  // The test program is a console run that never calls SetIsIDE.
  EXPECT_FALSE(_ISIDE());
}

// Part of a name (Alp) and even a piece across the comma (a,B) count as excluded. The comparison
// is case-sensitive, so alpha does not.
TEST(Attributes, ExcludedIsASubstringTest) {
  const ExposeMethodsAttribute attr(true, true, false, u"Alpha,Beta");
  EXPECT_TRUE(attr.IncludeInherited());
  EXPECT_FALSE(attr.ExposePublished());
  const struct {
    const Char* name;
    bool excluded;
  } cases[] = {{u"Alpha", true},  {u"Beta", true},   {u"Alp", true}, {u"a,B", true},
               {u"alpha", false}, {u"Gamma", false}, {u"", false}};
  for (const auto& c : cases) EXPECT_EQ(attr.IsExcluded(c.name), c.excluded) << ToUtf8(c.name);
}

}  // namespace
}  // namespace ql
