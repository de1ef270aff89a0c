// The core's action types in the registry after registration: each category lists its types in
// the order the core registers them.
#include <gtest/gtest.h>

#include <set>

#include "core/actions/Service.h"
#include "core/serialization/Common.h"
#include "core/startup/CoreActions.h"
#include "platform/rtl/SysUtils.h"

namespace ql {
namespace {

std::vector<String> NamesIn(const String& category) {
  auto service = std::dynamic_pointer_cast<ICoreActionServiceEx>(ActionService());
  std::vector<String> names;
  if (!service) return names;
  for (const IBuildActionCategoryPtr& c : service->GetCategories())
    if (c->Name() == category)
      for (const IBuildActionInfoPtr& info : c->Actions()) names.push_back(info->Name());
  return names;
}

TEST(RegisterCoreActions, ListsEachCategoryInRegistrationOrder) {
  RegisterCoreActions();
  RegisterCoreActions();  // a second call does nothing
  const std::vector<String> flow = {u"Action Group",
                                    u"ASync Action Group",
                                    u"While Loop",
                                    u"Exit Loop",
                                    u"Include Project",
                                    u"Run Target",
                                    u"Exit Target",
                                    u"Stop Run",
                                    u"Try",
                                    u"Catch",
                                    u"Finally",
                                    u"End",
                                    u"Raise Exception",
                                    u"If .. Then",
                                    u"Else",
                                    u"If Prev Action Failed",
                                    u"Switch",
                                    u"Case",
                                    u"Delay",
                                    u"For Loop"};
  EXPECT_EQ(NamesIn(u"Flow Control"), flow);
  const std::vector<String> variables = {u"Append To Variable", u"Set Variable", u"If Variable Defined",
                                         u"Reset Variable to Default", u"Define Variable (Deprecated)"};
  EXPECT_EQ(NamesIn(u"Variables"), variables);
  const std::vector<String> sets = NamesIn(u"Property Sets");
  ASSERT_EQ(sets.size(), 11u);
  EXPECT_EQ(sets[0], u"PropertySet define");
  EXPECT_EQ(sets[1], u"PropertySet load from INI file");  // the loads before the saves
  EXPECT_EQ(sets[4], u"PropertySet save to INI file");
  EXPECT_EQ(sets[10], u"PropertySet to Variable");
  EXPECT_TRUE(ActionService()->FindActionClass(u"Comment"));
}

// The core's types wait until a lookup names one: the table of names that registers each is the
// core's registration cache, which the build records from what each group registers. Each of its
// names is lower-cased and finds what it stands for once registered, and every core type's display
// name is in it. (Stored and class names the core registers with its classes at load are found
// without asking, so the recording has none of them; e2e.plainpaths loads every stored name.)
TEST(RegisterCoreActions, EveryNameOfACoreTypeIsOneALookupRegistersItBy) {
  RegisterCoreActions();
  RegisterAllCoreActions();
  std::set<std::pair<TRegistrationDemand, String>> table;
  for (const auto& name : CoreActionLookupNames()) {
    table.insert(name);
    EXPECT_EQ(name.second, LowerCase(name.second));
    switch (name.first) {
      case TRegistrationDemand::StoredType:
        EXPECT_NE(TSerializationRegistry::FindClass(name.second), nullptr) << ToUtf8(name.second);
        break;
      case TRegistrationDemand::ClassName:
        EXPECT_TRUE(TSerializationRegistry::FindClassByClassName(name.second) ||
                    !ActionServiceInternal()->GetActionNameOfType(name.second).empty())
            << ToUtf8(name.second);
        break;
      default:
        EXPECT_NE(ActionService()->FindActionClass(name.second), nullptr) << ToUtf8(name.second);
    }
  }
  // The older stored name of the Run Target action among them.
  EXPECT_TRUE(table.count({TRegistrationDemand::StoredType, u"action.target.execute"}));
  auto service = std::dynamic_pointer_cast<ICoreActionServiceEx>(ActionService());
  ASSERT_TRUE(service);
  size_t coreTypes = 0;
  for (const IBuildActionCategoryPtr& c : service->GetCategories())
    for (const IBuildActionInfoPtr& info : c->Actions()) {
      if (info->Package() != u"Core" || !info->ActionTypeID().empty()) continue;
      ++coreTypes;
      EXPECT_TRUE(table.count({TRegistrationDemand::ActionName, LowerCase(info->Name())})) << ToUtf8(info->Name());
    }
  EXPECT_GT(coreTypes, 0u);
}

}  // namespace
}  // namespace ql
