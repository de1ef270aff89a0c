// The core's action types in the registry after registration: each category lists its types in
// the order the core registers them.
#include <gtest/gtest.h>

#include "core/actions/Service.h"
#include "core/startup/CoreActions.h"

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

}  // namespace
}  // namespace ql
