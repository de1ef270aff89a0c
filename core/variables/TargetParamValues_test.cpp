// Tests of target parameter values and their lists.
#include "core/variables/TargetParamValues.h"

#include <gtest/gtest.h>

namespace ql {

// Checks name lookup, Apply and Remove on shared items, and the registered form of both classes.
// The first two tests build their lists through CreateTargetParamValueList and AddParamValue,
// while the last one adds children the way stored content comes in.
TEST(TargetParamValues, IndexOfNameIsCaseSensitive) {
  auto list = CreateTargetParamValueList();
  list->AddParamValue(u"param", u"1");
  list->AddParamValue(u"Other", u"2");
  EXPECT_EQ(list->IndexOfName(u"Param"), -1);
  // Only the spelling with the same case is found, at the index of its insertion.
  EXPECT_EQ(list->IndexOfName(u"param"), 0);
  EXPECT_EQ(list->IndexOfName(u"Other"), 1);
  EXPECT_EQ(list->GetParameterValueItem(1)->GetValue(), u"2");
  EXPECT_EQ(list->GetParameterValueItem(0)->GetOutVariableName(), u"");
  // Two items were added, so 2 is the first index past the end.
  EXPECT_THROW(list->GetParameterValueItem(2), EListError);
}

// Replacing means that "old" is gone afterwards: one item before, the two of the source after.
TEST(TargetParamValues, ApplyReplacesContentsSharingTheItems) {
  auto target = CreateTargetParamValueList();
  target->AddParamValue(u"old", u"x");
  auto source = CreateTargetParamValueList();
  source->AddParamValue(u"a", u"1");
  source->AddParamValue(u"b", u"2");

  target->Apply(source);
  ASSERT_EQ(target->GetCount(), 2);
  // Compares pointers, which shows that the item is shared and not copied.
  EXPECT_EQ(target->GetParameterValueItem(0), source->GetParameterValueItem(0));
  EXPECT_EQ(target->GetParameterValueItem(1)->GetVariableName(), u"b");
  target->Apply(target);  // applying itself keeps the items
  EXPECT_EQ(target->GetCount(), 2);

  // The item belongs to both lists; removing it from one takes nothing from the other.
  target->Remove(source->GetParameterValueItem(0));
  EXPECT_EQ(target->GetCount(), 1);
  EXPECT_EQ(source->GetCount(), 2);
  target->Clear();
  EXPECT_EQ(target->GetCount(), 0);
}

TEST(TargetParamValues, StoredFormChildrenAndTypeNames) {
  // The registry lookups below need both classes registered first.
  RegisterTargetParamValueTypes();
  EXPECT_EQ(TSerializationRegistry::FindClass(u"target.argvalue"), &TTargetParamValue::StaticClassInfo());
  EXPECT_EQ(TSerializationRegistry::FindClass(u"target.argvalues"), &TTargetParamValueList::StaticClassInfo());
  std::vector<String> names;
  for (auto* p : TTargetParamValue::StaticClassInfo().OwnProperties()) names.push_back(p->Name());
  // The names come in the order in which QL_DEFINE_CLASS lists them.
  EXPECT_EQ(names, (std::vector<String>{u"VariableName", u"Value", u"OutVariableName"}));
  EXPECT_TRUE(TTargetParamValueList::StaticClassInfo().OwnProperties().empty());

  auto list = std::make_shared<TTargetParamValueList>();
  auto item = std::make_shared<TTargetParamValue>();
  item->SetVariableName(u"p");
  list->AddChildObject(item);
  list->AddChildObject(std::make_shared<TTargetParamValueList>());  // not an item: ignored
  std::vector<ISerializablePtr> children;
  list->GetChildren([&](const ISerializablePtr& c) { children.push_back(c); });
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(std::dynamic_pointer_cast<ITargetParamValue>(children[0])->GetVariableName(), u"p");
}

}  // namespace ql
