// The stack and queue actions on lists their define actions registered with a project: defining,
// pushing and taking items, the checks, the messages of each operation and the failures.
#include "core/builtinactions/ListBase.h"

#include <gtest/gtest.h>

#include "core/builtinactions/ListDefineAction.h"
#include "core/builtinactions/TestSupport.h"
#include "core/project/Project.h"

namespace ql::bitest {
namespace {

using Texts = std::vector<String>;

// Runs the list actions against real lists in a project and checks results, messages and
// variables. Define puts a define action with its list object into the tree, which registers the
// list under its name; On adds an action aimed at that name, and List fetches the list for direct
// filling or inspection. Runs share the tree's context, so messages pile up there until Sent
// collects and clears them. A test therefore has to call Sent between the steps it wants to judge
// separately.
class ListActions : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterListTypes();
    // Ties the action tree to the same project that List asks for its objects.
    tree.FRoot->SetRootObject(project->AsSerializable());
    // The target for SaveToVariable throughout these tests; it starts out empty.
    tree.AddVariable(u"V", u"");
  }
  // A define action with its list object, as the project reader hands it over.
  std::shared_ptr<TQLListDefineAction> Define(const String& name, TQLListType type = ltQueue) {
    // The name is set before the list object is added, so the define action has to register a list
    // that arrives after its name.
    auto define = tree.Add<TQLListDefineAction>();
    define->SetListName(name);
    define->AddChildObject(std::make_shared<TQLListObject>());
    define->SetIsQueue(type == ltQueue);
    return define;
  }
  IQLListPtr List(const String& name) {
    return std::dynamic_pointer_cast<IQLList>(
        project->GetProjectObjectService()->GetRegisteredObject(name, kListObjectCategory));
  }
  // Adds a new action to the tree on each call, so properties set on an earlier one don't carry
  // over.
  template <class T>
  std::shared_ptr<T> On(const String& list) {
    auto action = tree.Add<T>();
    action->SetListName(list);
    return action;
  }
  // The texts sent since the last call.
  Texts Sent() {
    // Copied before the clearing, which would otherwise drop the texts to be returned.
    Texts texts = tree.Texts();
    tree.Context->Messages.clear();
    return texts;
  }

  // Declared before the tree and so destroyed after it: the define actions go while the project
  // still exists.
  std::shared_ptr<TQLProject> project = TQLProject::Create();
  TTree tree;
};

// The same three pushes come back as a, b, c from the queue and c, b, a from the stack.
TEST_F(ListActions, QueuePopsInPushOrderAndStackInReverse) {
  struct TCase {
    TQLListType Type;
    const char16_t* Name;
    Texts Popped;
  } cases[] = {{ltQueue, u"q", {u"a", u"b", u"c"}}, {ltStack, u"s", {u"c", u"b", u"a"}}};
  for (const TCase& c : cases) {
    auto define = Define(c.Name, c.Type);
    ASSERT_TRUE(RunOnce(*define, tree.Context));
    const String type = c.Type == ltQueue ? u"Queue" : u"Stack";
    EXPECT_EQ(Sent(), Texts{type + u" [" + c.Name + u"] defined"});
    auto push = On<TQLListPushAction>(c.Name);
    push->SetItem(u"a\r\nb\r\nc");
    // Splits the text into three items; without it the whole text would be one item.
    push->SetAddMultipleItems(true);
    ASSERT_TRUE(RunOnce(*push, tree.Context));
    EXPECT_EQ(Sent(), Texts{u"Pushed: 3 items"});
    EXPECT_EQ(push->GetDescription(), u"Push items on " + type + u" [" + c.Name + u"]");
    auto pop = On<TQLListPopAction>(c.Name);
    pop->SetSaveToVariable(u"V");
    Texts popped;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(RunOnce(*pop, tree.Context));
      popped.push_back(tree.Value(u"V"));
    }
    EXPECT_EQ(popped, c.Popped);
    // Three pops have left three messages. Looking at the first also clears the rest, so the next
    // check sees the failed pop alone.
    EXPECT_EQ(Sent().front(), u"Item popped: " + c.Popped.front());
    EXPECT_FALSE(RunOnce(*pop, tree.Context)) << "the list is empty now";
    EXPECT_EQ(Sent(), (Texts{u"Pop operation failed", u"No items in the list."}));
    // The pop throws before the variable is reached, so V keeps the last item taken.
    EXPECT_EQ(tree.Value(u"V"), c.Popped.back()) << "a failed pop leaves the variable";
  }
}

// Covers the count of a multi-line push, the cut after 20 of 25 letters, a line break shown as a
// blank, and an empty item that succeeds silently.
TEST_F(ListActions, PushReportsWhatItAdded) {
  Define(u"q");
  struct TCase {
    const char16_t* Item;
    bool Multiple;
    Texts Messages;
    int Count;  // items in the list afterwards
  } cases[] = {
      {u"one\r\n\r\nthree", true, {u"Pushed: 3 items"}, 2},  // the empty line is counted, not pushed
      {u"abcdefghijklmnopqrstuvwxy", false, {u"Pushed: abcdefghijklmnopqrst..."}, 1},
      {u"two\r\nlines", false, {u"Pushed: two lines"}, 1},
      {u"", false, {}, 0},
  };
  for (const TCase& c : cases) {
    // Emptied directly on the list, which sends no message, so that each count belongs to its own
    // case.
    List(u"q")->ClearList();
    auto push = On<TQLListPushAction>(u"q");
    push->SetItem(c.Item);
    push->SetAddMultipleItems(c.Multiple);
    EXPECT_TRUE(RunOnce(*push, tree.Context));
    EXPECT_EQ(Sent(), c.Messages) << ToUtf8(c.Item);
    EXPECT_EQ(List(u"q")->GetCount(), c.Count) << ToUtf8(c.Item);
  }
}

// The steps build on each other: peek leaves a and b in place, insert makes it a, x, b, count
// finds 3, and the log shows that order before clear empties the list.
TEST_F(ListActions, PeekCountInsertClearAndLogItems) {
  Define(u"q");
  List(u"q")->AddListItems(u"a\nb");
  auto peek = On<TQLListPeekAction>(u"q");
  peek->SetSaveToVariable(u"V");
  EXPECT_TRUE(RunOnce(*peek, tree.Context));
  EXPECT_EQ(tree.Value(u"V"), u"a");
  auto insert = On<TQLListInsertAction>(u"q");
  insert->SetItem(u"x");
  insert->SetIndex(u"1");
  EXPECT_TRUE(RunOnce(*insert, tree.Context));
  auto count = On<TQLListGetCountAction>(u"q");
  count->SetSaveToVariable(u"V");
  EXPECT_TRUE(RunOnce(*count, tree.Context));
  EXPECT_EQ(tree.Value(u"V"), u"3");
  EXPECT_TRUE(RunOnce(*On<TQLListLogItemsAction>(u"q"), tree.Context));
  EXPECT_TRUE(RunOnce(*On<TQLListClearAction>(u"q"), tree.Context));
  // Holds one message for each of the five runs, in order, as nothing was collected in between.
  EXPECT_EQ(Sent(), (Texts{u"Item peeked: a", u"Added (at index 1): x", u"Items in Queue: 3", u"a\r\nx\r\nb",
                           u"Queue cleared"}));
  EXPECT_TRUE(List(u"q")->IsEmpty());

  insert->SetIndex(u"first");
  EXPECT_FALSE(RunOnce(*insert, tree.Context));
  // Two messages come from the insert action itself, which rejects the index before it touches the
  // list.
  EXPECT_EQ(Sent(), (Texts{u"Invalid index: first", u"'first' is not a valid integer value"}));
  // The list was cleared above, so 5 lies past the end. The colon in the first message marks it as
  // coming from the base Execute, where the list's exception ends up.
  insert->SetIndex(u"5");
  EXPECT_FALSE(RunOnce(*insert, tree.Context)) << "beyond the end";
  EXPECT_EQ(Sent(), (Texts{u"Queue operation failed:", u"List index out of bounds (5)"}));
}

// The first table pairs an empty and a filled list with each of the three conditions; the second
// does the checks for a contained value.
TEST_F(ListActions, IsEmptyAndContainsDecideBySetCondition) {
  Define(u"q");
  struct TEmptyCase {
    bool Filled;
    TListEmptyFailCondition Condition;
    bool Result;
  } emptyCases[] = {
      {false, lfFailIfEmpty, false},   {true, lfFailIfEmpty, true}, {false, lfFailIfNotEmpty, true},
      {true, lfFailIfNotEmpty, false}, {false, lfDontFail, true},   {true, lfDontFail, true},
  };
  for (const TEmptyCase& c : emptyCases) {
    List(u"q")->ClearList();
    if (c.Filled) List(u"q")->Push(u"Item");
    auto isEmpty = On<TQLListIsEmptyAction>(u"q");
    isEmpty->SetSaveToVariable(u"V");
    isEmpty->SetFailIfCondition(c.Condition);
    EXPECT_EQ(RunOnce(*isEmpty, tree.Context), c.Result) << c.Filled << " " << c.Condition;
    EXPECT_EQ(Sent(), Texts{c.Filled ? u"Queue is not empty" : u"Queue is empty"});
    // Holds for the failing cases too, as the variable is written before the condition decides.
    EXPECT_EQ(tree.Value(u"V"), c.Filled ? u"False" : u"True");
  }

  struct TContainsCase {
    const char16_t* Value;
    TListContainsFailCondition Condition;
    bool Result;
    TSent Message;
  } containsCases[] = {
      {u"ITEM", lcFailIfContains, false, {u"Queue contains : ITEM", TStatusTag::Error}},
      {u"other", lcFailIfContains, true, {u"Queue does not contain : other", TStatusTag::Information}},
      {u"item", lcFailIfNotContains, true, {u"Queue contains : item", TStatusTag::Information}},
      {u"other", lcFailIfNotContains, false, {u"Queue does not contain : other", TStatusTag::Error}},
      {u"other", lcDontFail, true, {u"Queue does not contain : other", TStatusTag::Information}},
  };
  // These cases rely on the "Item" left by the last row of the first table, whose Filled is true.
  // Reordering those rows could leave the list empty here.
  for (const TContainsCase& c : containsCases) {
    auto contains = On<TQLListContainsAction>(u"q");
    contains->SetSaveToVariable(u"V");
    contains->SetContainsValue(c.Value);
    contains->SetFailIfCondition(c.Condition);
    EXPECT_EQ(RunOnce(*contains, tree.Context), c.Result) << ToUtf8(c.Value) << " " << c.Condition;
    // Reads the context directly because Sent returns texts only and the tag matters here.
    ASSERT_EQ(tree.Context->Messages.size(), 1u);
    EXPECT_EQ(tree.Context->Messages[0].Text, c.Message.Text);
    EXPECT_EQ(tree.Context->Messages[0].Tag, c.Message.Tag);
    // SameText ignores case, as the search does: "ITEM" finds "Item".
    EXPECT_EQ(tree.Value(u"V"), SameText(c.Value, u"item") ? u"True" : u"False");
    EXPECT_EQ(contains->GetDescription(), u"Queue Contains [q]");
    // Called only to clear the messages, so that the next case again finds exactly one.
    Sent();
  }
}

// A blank name and an unknown name give different messages, and a wait time does not change the
// outcome for an unknown list.
TEST_F(ListActions, ActionsWithoutTheirListFail) {
  auto pop = On<TQLListPopAction>(u"");
  EXPECT_EQ(pop->GetDescription(), u"Stack/Queue Pop");
  EXPECT_FALSE(RunOnce(*pop, tree.Context));
  pop->SetListName(u"missing");
  EXPECT_FALSE(RunOnce(*pop, tree.Context));
  pop->SetWaitTime(5);  // outside a parallel branch the pop does not wait
  EXPECT_FALSE(RunOnce(*pop, tree.Context));
  EXPECT_EQ(Sent(),
            (Texts{u"List name is not set", u"List object not found: missing", u"List object not found: missing"}));
}

TEST_F(ListActions, DefineChecksItsNameAndKeepsNamesApart) {
  auto first = Define(u"jobs");
  EXPECT_EQ(first->GetDescription(), u"Define queue [jobs]");
  auto second = Define(u"Jobs", ltStack);
  EXPECT_EQ(second->GetListName(), u"Copy_of_Jobs") << "names compare without case";
  EXPECT_EQ(List(u"Copy_of_Jobs"), second->GetListObject());
  second->SetListName(u"jobs");
  // A taken name is changed rather than refused, and the prefix goes on the name just asked for,
  // hence the small j this time.
  EXPECT_EQ(second->GetListName(), u"Copy_of_jobs");
  second->SetListName(u"builds");
  EXPECT_EQ(List(u"builds"), second->GetListObject());
  EXPECT_EQ(List(u"Copy_of_jobs"), nullptr) << "the old name is given up";
  EXPECT_EQ(List(u"jobs"), first->GetListObject());
  second->SetListName(u"");
  // Setting a blank name is ignored once the action has a name.
  EXPECT_EQ(second->GetListName(), u"builds");

  List(u"jobs")->Push(u"left over");
  EXPECT_TRUE(RunOnce(*first, tree.Context));
  EXPECT_TRUE(List(u"jobs")->IsEmpty()) << "a run starts with an empty list";

  // Has neither name nor list object. The name is checked first, so the missing object is reported
  // only once a name is set.
  auto blank = tree.Add<TQLListDefineAction>();
  EXPECT_EQ(blank->GetDescription(), u"Stack/Queue define [  ]");
  EXPECT_FALSE(RunOnce(*blank, tree.Context));
  blank->SetListName(u"nolist");
  EXPECT_FALSE(RunOnce(*blank, tree.Context));
  auto spaced = Define(u"my list");
  EXPECT_FALSE(RunOnce(*spaced, tree.Context));
  EXPECT_EQ(Sent(), (Texts{u"Queue [jobs] defined", u"List name is blank",
                           u"List object is nil - have you set the list name?", u"List names cannot contain spaces."}));

  // Keeps the list object itself alive, so the lookup below can fail only because the registration
  // is gone.
  IQLListPtr list = first->GetListObject();
  first.reset();
  // The tree holds the define action as well, so both this and the reset above are needed to let
  // it go.
  tree.FRoot->RemoveChildren();
  EXPECT_EQ(List(u"jobs"), nullptr) << "a define action that goes takes its list with it";
}

}  // namespace
}  // namespace ql::bitest
