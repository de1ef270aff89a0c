// Stacks and queues: the order items come off, what pushing adds, the empty list, the list of
// lists and the list-type registry.
#include "core/builtinactions/Lists.Interfaces.h"

#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"

namespace ql {
namespace {

// Tests the lists through their public operations: push in different ways, then compare the order
// and number of items that come off. Drain empties a list through Pop with no wait, so it shows
// the order a build would see and leaves the list empty. The last test covers lookup by name and
// the process-wide type registry, which keeps its content between tests.
std::vector<String> Drain(IQLList& list) {
  std::vector<String> out;
  while (!list.IsEmpty()) out.push_back(list.Pop(0));
  return out;
}

TEST(StackQueue, QueueGivesTheOldestItemFirstAndStackTheNewest) {
  struct TCase {
    TQLListType Type;
    std::vector<String> Popped;
  } cases[] = {{ltQueue, {u"a", u"b", u"c"}}, {ltStack, {u"c", u"b", u"a"}}};
  // Both types get the same pushes, so any difference in the popped order comes from the type
  // alone.
  for (const TCase& c : cases) {
    TQLListObject list;
    list.SetListType(c.Type);
    for (const char16_t* item : {u"a", u"b", u"c"}) list.Push(item);
    EXPECT_EQ(list.Peek(), c.Popped.front()) << "peeking takes nothing";
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(Drain(list), c.Popped);
  }
}

TEST(StackQueue, WhatEachFormOfPushAdds) {
  TQLListObject list;
  list.Push(u"");
  EXPECT_TRUE(list.IsEmpty()) << "an empty text is not an item";
  list.AddListItems(u"x\r\n\r\ny");
  EXPECT_EQ(list.GetCount(), 3) << "the empty line is an item here";
  list.ClearList();
  TStringList lines;
  // Of these four items only p and q survive: the empty one and the bare CRLF are dropped.
  for (const char16_t* line : {u"p", u"", u"\r\n", u"q"}) lines.Add(line);
  list.Push(lines);
  EXPECT_EQ(Drain(list), (std::vector<String>{u"p", u"q"}));

  TQLListObject stack;
  stack.SetListType(ltStack);
  stack.AddListItems(u"1\n2\n3");
  EXPECT_EQ(stack.Peek(), u"3") << "the last line ends on top";
  // The stack reads 3, 2, 1 from the head, so index 1 puts the new item right below the top,
  // giving 3, mid, 2, 1. The empty insert that follows adds nothing.
  stack.Insert(u"mid", 1);
  stack.Insert(u"", 0);
  EXPECT_EQ(stack.GetListItems()->GetText(), u"3\r\nmid\r\n2\r\n1\r\n");
  // The stack holds 4 items at this point, so 4 would be the last valid index.
  EXPECT_THROW(stack.Insert(u"far", 9), EStringListError);
}

TEST(StackQueue, AnEmptyListRaisesAndResetEmpties) {
  TQLListObject list;
  // Caught by hand rather than with EXPECT_THROW because the message is checked too: a zero wait
  // must give the text without a time-out.
  try {
    list.Pop(0);
    ADD_FAILURE() << "no raise";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"No items in the list.");
  }
  EXPECT_THROW(list.Peek(), Exception);
  list.Push(u"a");
  list.Reset();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.Get_Category(), u"ListObject");
  EXPECT_EQ(list.TypeName(), u"BaseList");
}

TEST(StackQueue, ListOfListsAndTypeRegistry) {
  auto jobs = std::make_shared<TQLListObject>();
  jobs->Set_Name(u"Jobs");
  auto other = std::make_shared<TQLListObject>();
  // The two names differ only in case, so the lookup below can tell first match from exact match.
  other->Set_Name(u"jobs");
  TQLListList lists;
  lists.AddList(jobs);
  lists.AddList(other);
  EXPECT_EQ(lists.FindListByName(u"JOBS"), IQLListPtr(jobs)) << "the first match wins, without case";
  EXPECT_EQ(lists.FindListByName(u"none"), nullptr);

  RegisterListTypes();
  auto registry = QLListTypeRegistry();
  // The same class has already gone in through RegisterListTypes, so this is the duplicate. The
  // expected text below also needs BaseList to be the only type registered in this process.
  registry->RegisterListClass(&TQLListObject::StaticClassInfo());
  TStringList classes;
  registry->GetListClasses(classes);
  EXPECT_EQ(classes.Text(), u"BaseList\r\n") << "a second registration changes nothing";
  EXPECT_EQ(registry->FindListClass(u"baselist"), &TQLListObject::StaticClassInfo());
  EXPECT_EQ(registry->FindListClass(u"Other"), nullptr);
}

}  // namespace
}  // namespace ql
