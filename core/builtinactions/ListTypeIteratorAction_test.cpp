// The stack/queue iterator and the trigger-files iterator: one pass of the children per item,
// items pushed during the pass, leaving early, empty lists, and what each pass assigns; the error
// of the loop base for a pass whose item cannot be had.
#include "core/builtinactions/ListTypeIteratorAction.h"

#include <gtest/gtest.h>

#include "core/builtinactions/BaseIterator.h"
#include "core/builtinactions/ExitLoopAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/ListBase.h"
#include "core/builtinactions/ListDefineAction.h"
#include "core/builtinactions/TestSupport.h"
#include "core/builtinactions/TriggerFilesIteratorAction.h"
#include "core/project/Project.h"
#include "core/variables/TriggerFiles.h"

namespace ql::bitest {

// Records the value of the variable ITEM each time it runs.
class TItemProbe : public TQLAction {
  QL_ACTION_CLASS(TItemProbe)

 public:
  std::vector<String> Seen;

 protected:
  // Seen gets one entry per run, so its length shows how many passes reached the probe and its
  // order shows the order of the items.
  bool Execute() override {
    Seen.push_back(GetVariableAsString(u"ITEM"));
    return true;
  }
};

QL_DEFINE_CLASS(TItemProbe, TQLAction) { b.SerializeAs(u"action.test.itemprobe"); }

const TQLActionTypeInfo& TItemProbe::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Item probe", String(), false};
  return info;
}

// A loop over 1 to 5 whose third value cannot be had.
class TThirdFails : public TQLBaseIterator {
  QL_ACTION_CLASS(TThirdFails)

 public:
  Variant GetCurrentValue() override {
    // Iterations count from 1, so two values are delivered before the throw.
    if (GetCurrentIteration() == 3) throw Exception(u"no third");
    return Variant(GetCurrentIteration());
  }
  bool NoMoreIterations() override { return GetCurrentIteration() > 5; }
};

QL_DEFINE_CLASS(TThirdFails, TQLBaseIterator) { b.SerializeAs(u"action.test.thirdfails"); }

const TQLActionTypeInfo& TThirdFails::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Third fails", String(), false};
  return info;
}

namespace {

using IteratorTexts = std::vector<String>;

// The probe must see 1 and 2 but nothing for the failed third pass, and the log must name that
// pass.
TEST(BaseIterator, APassWhoseItemCannotBeHadIsNamedInTheError) {
  auto project = TQLProject::Create();
  TTree tree;
  tree.FRoot->SetRootObject(project->AsSerializable());
  tree.AddVariable(u"ITEM", u"");
  auto loop = tree.Add<TThirdFails>();
  loop->SetQLVariable(u"ITEM");
  auto probe = tree.Add<TItemProbe>(loop);
  tree.Walk();
  EXPECT_EQ(probe->Seen, (IteratorTexts{u"1", u"2"}));
  const IteratorTexts texts = tree.Texts();
  // The error is logged as two texts in a row: the one naming iteration 3, then the cause, which
  // is why the entry after the match is checked too.
  const auto failed = std::find(texts.begin(), texts.end(), u"Error updating iterator status after iteration #3 : ");
  ASSERT_NE(failed, texts.end()) << ToUtf8(texts.empty() ? String() : texts.back());
  // Guards the failed[1] below against reading past the end.
  ASSERT_NE(failed + 1, texts.end());
  EXPECT_EQ(failed[1], u"Error Setting Variable: no third");
}

// Gives each test an empty list registered as "jobs" in a project that the tree shares, so that an
// iterator in the tree finds it by name.
class ListIterator : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterListTypes();
    tree.FRoot->SetRootObject(project->AsSerializable());
    tree.AddVariable(u"ITEM", u"");
    list = std::make_shared<TQLListObject>();
    // Kept out of the walk, whose run would empty the list.
    define = std::make_shared<TQLListDefineAction>();
    define->SetRootObject(project->AsSerializable());
    // The name is set before the child is added, so AddChildObject registers the list as "jobs" at
    // once.
    define->SetListName(u"jobs");
    define->AddChildObject(list);
  }
  // Adds an iterator over "jobs" that writes to ITEM, the variable the probes read; without a
  // parent argument, null is passed on to the tree.
  std::shared_ptr<TStackQueueIteratorAction> Iterator(const IQLActionPtr& parent = nullptr) {
    auto iterator = tree.Add<TStackQueueIteratorAction>(parent);
    iterator->SetListName(u"jobs");
    iterator->SetQLVariable(u"ITEM");
    return iterator;
  }

  // Members are destroyed in reverse order, so define goes while this pointer still holds the
  // project, whose objects its destructor asks for the list.
  std::shared_ptr<TQLProject> project = TQLProject::Create();
  TTree tree;
  std::shared_ptr<TQLListObject> list;
  std::shared_ptr<TQLListDefineAction> define;
};

// The same three pushes come out as a, b, c from a queue and as c, b, a from a stack.
TEST_F(ListIterator, RunsItsChildrenOncePerItemInTheListsOrder) {
  struct TCase {
    TQLListType Type;
    IteratorTexts Seen;
    const char16_t* Description;
  } cases[] = {{ltQueue, {u"a", u"b", u"c"}, u"Iterate Queue [jobs]"},
               {ltStack, {u"c", u"b", u"a"}, u"Iterate Stack [jobs]"}};
  for (const TCase& c : cases) {
    // A new tree per case keeps the messages and variables apart; the list is shared, and the walk
    // before has emptied it.
    TTree fresh;
    fresh.FRoot->SetRootObject(project->AsSerializable());
    fresh.AddVariable(u"ITEM", u"");
    list->SetListType(c.Type);
    for (const char16_t* item : {u"a", u"b", u"c"}) list->Push(item);
    auto iterator = fresh.Add<TStackQueueIteratorAction>();
    iterator->SetListName(u"jobs");
    iterator->SetQLVariable(u"ITEM");
    auto probe = fresh.Add<TItemProbe>(iterator);
    auto after = fresh.Add<TGroupAction>();
    const std::vector<IQLActionPtr> ran = fresh.Walk();
    EXPECT_EQ(probe->Seen, c.Seen);
    EXPECT_EQ(ran.back(), IQLActionPtr(after)) << "the walk goes on after the loop";
    // Three runs pop an item each, and one more is needed to notice the end.
    EXPECT_EQ(std::count(ran.begin(), ran.end(), IQLActionPtr(iterator)), 4) << "the fourth run finds it empty";
    // The count reached 3, but GetNextActionSource reset it when the loop handed over to its
    // parent.
    EXPECT_EQ(iterator->GetItemCount(), 0) << "ready for the next pass";
    EXPECT_EQ(iterator->GetDescription(), c.Description);
    // Taking an item logs nothing, so only the last run leaves a message.
    EXPECT_EQ(fresh.Texts(), IteratorTexts{u"Stack/Queue is empty."});
  }
}

// The list is not copied when the loop starts: "again" is pushed while "first" is being handled,
// and the next run of the iterator pops it.
TEST_F(ListIterator, ItemsPushedByAChildAreTakenInTheSamePass) {
  list->Push(u"first");
  auto iterator = Iterator();
  auto probe = tree.Add<TItemProbe>(iterator);
  auto push = tree.Add<TQLListPushAction>(iterator);
  push->SetListName(u"jobs");
  push->SetItem(u"again");
  // Only the first item pushes: the condition holds once.
  push->GetCondition()->SetScript(u"first only");
  int evaluations = 0;
  // Holds on the first evaluation only. In the second pass the count is 2 and the push is skipped;
  // otherwise each pass would push another item and the loop would not end.
  tree.Engine->OnEvaluate = [&](const IQLActionPtr&) { return ++evaluations == 1; };
  tree.Walk();
  EXPECT_EQ(probe->Seen, (IteratorTexts{u"first", u"again"}));
}

// The first pass takes "a" and then exits, so the probe behind the exit action never runs and two
// of the three items stay.
TEST_F(ListIterator, ExitLoopLeavesTheRestInTheList) {
  for (const char16_t* item : {u"a", u"b", u"c"}) list->Push(item);
  auto iterator = Iterator();
  auto probe = tree.Add<TItemProbe>(iterator);
  auto exit = tree.Add<TExitLoopAction>(iterator);
  auto skipped = tree.Add<TItemProbe>(iterator);
  auto after = tree.Add<TGroupAction>();
  const std::vector<IQLActionPtr> ran = tree.Walk();
  EXPECT_EQ(probe->Seen, IteratorTexts{u"a"});
  EXPECT_TRUE(skipped->Seen.empty());
  // Leaving early still continues with the action after the loop.
  EXPECT_EQ(ran.back(), IQLActionPtr(after));
  EXPECT_EQ(list->GetCount(), 2);

  // ExitLoop only sets FDone; the count is cleared by the reset between runs.
  iterator->ResetBuildStatus();
  EXPECT_EQ(iterator->GetItemCount(), 0);
}

// Nothing is pushed here, so "jobs" is empty in each case. The settings are checked in the order
// list name, variable, lookup, and the first failure ends the run with its single message.
TEST_F(ListIterator, EmptyListsAndMissingSettings) {
  struct TCase {
    const char16_t* ListName;
    const char16_t* Variable;
    bool FailIfNone;
    bool Result;
    IteratorTexts Messages;
  } cases[] = {
      {u"jobs", u"ITEM", false, true, {u"Stack/Queue is empty."}},
      {u"jobs",
       u"ITEM",
       true,
       false,
       {u"Stack/Queue is empty.", u"No iterations done and Fail if no Iterations is set."}},
      {u"", u"ITEM", false, false, {u"The Stack/Queue name hasn't been set."}},
      {u"jobs", u"", false, false, {u"The Variable name hasn't been set."}},
      {u"nope", u"ITEM", false, false, {u"Stack/Queue not found: nope"}},
  };
  for (const TCase& c : cases) {
    TTree fresh;
    fresh.FRoot->SetRootObject(project->AsSerializable());
    auto iterator = fresh.Add<TStackQueueIteratorAction>();
    iterator->SetListName(c.ListName);
    iterator->SetQLVariable(c.Variable);
    iterator->SetFailIfNoIterations(c.FailIfNone);
    auto probe = fresh.Add<TItemProbe>(iterator);
    // Runs the iterator alone, without a walk, so that its own result can be compared.
    EXPECT_EQ(RunOnce(*iterator, fresh.Context), c.Result) << ToUtf8(c.ListName);
    EXPECT_EQ(fresh.Texts(), c.Messages);
    // With an empty list the reason is FDone, which sends control to the parent, where no other
    // action waits.
    EXPECT_EQ(iterator->GetNextAction(fresh.Context, iterator), nullptr) << "the children are skipped";
    EXPECT_TRUE(probe->Seen.empty());
  }
}

class TriggerFilesIterator : public ::testing::Test {
 protected:
  // The trigger files are shared by the whole process; without this, the two files of one test
  // would still be there in the test that expects none.
  void TearDown() override { TriggerFilesShutDown(); }
  TTree tree;
};

// Only the variables that are named get values: USER is assigned in each pass and ends with the
// second file's "bob", while VERSION, never given to the iterator, keeps its first value.
TEST_F(TriggerFilesIterator, EachFileGivesItsValuesToTheNamedVariables) {
  TriggerFiles()->Add(u"src/a.cpp", u"12", u"ann", u"edit", u"fix a");
  TriggerFiles()->Add(u"src/b.cpp", u"13", u"bob", u"add", u"new b");
  for (const char16_t* name : {u"ITEM", u"USER", u"VERSION"}) tree.AddVariable(name, u"untouched");
  auto iterator = tree.Add<TTrigerFilesIteratorAction>();
  iterator->SetFileNameVariable(u"ITEM");
  iterator->SetUserNameVariable(u"USER");
  EXPECT_EQ(iterator->GetQLVariable(), u"ITEM") << "the file name is the loop variable";
  auto probe = tree.Add<TItemProbe>(iterator);
  tree.Walk();
  EXPECT_EQ(probe->Seen, (IteratorTexts{u"src/a.cpp", u"src/b.cpp"}));
  EXPECT_EQ(tree.Value(u"USER"), u"bob");
  EXPECT_EQ(tree.Value(u"VERSION"), u"untouched");
  EXPECT_EQ(tree.Texts().front(), u"2 items in Trigger Files");
  EXPECT_EQ(iterator->GetActionStatus(), bsCompleted);

  TStringList hidden;
  iterator->GetHiddenProperties(hidden);
  // QLVariable repeats the file name variable, so it is hidden from the user and left out of the
  // stored project.
  EXPECT_GE(hidden.IndexOf(u"QLVariable"), 0);
  EXPECT_FALSE(iterator->ClassInfo().FindProperty(u"QLVariable")->IsStored(*iterator));
}

// Without files the probe never runs either way; the setting only decides whether the iterator
// ends as completed or as an error.
TEST_F(TriggerFilesIterator, NoFilesMeansNoPasses) {
  for (bool failIfNone : {false, true}) {
    TTree fresh;
    fresh.AddVariable(u"ITEM", u"");
    auto iterator = fresh.Add<TTrigerFilesIteratorAction>();
    iterator->SetFileNameVariable(u"ITEM");
    iterator->SetFailIfNoIterations(failIfNone);
    auto probe = fresh.Add<TItemProbe>(iterator);
    fresh.Walk();
    EXPECT_TRUE(probe->Seen.empty());
    EXPECT_EQ(iterator->GetActionStatus(), failIfNone ? bsError : bsCompleted);
  }
}

}  // namespace
}  // namespace ql::bitest

namespace ql::bitest {
namespace {

// Stored projects refer to actions by these ids, so a changed or missing one would keep them from
// loading.
TEST(StackQueueRegistration, TypesAreRegisteredWithTheirStoredIdsAndTheIteratorUnderItsOldClassName) {
  auto service = std::dynamic_pointer_cast<ICoreActionServiceEx>(ActionService());
  ASSERT_NE(service, nullptr);
  IteratorTexts ids;
  for (const IBuildActionCategoryPtr& category : service->GetCategories())
    if (category->Name() == u"Stacks & Queues")
      for (const IBuildActionInfoPtr& info : category->Actions())
        ids.push_back(info->ActionClass()->ClassInfo().SerializeAs());
  // Sorted so that the order of registration doesn't matter; the expected ids below are in
  // alphabetical order.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids,
            (IteratorTexts{u"action.stack-queue.clear", u"action.stack-queue.contains", u"action.stack-queue.count",
                           u"action.stack-queue.define", u"action.stack-queue.insert", u"action.stack-queue.isempty",
                           u"action.stack-queue.iterator", u"action.stack-queue.logitems", u"action.stack-queue.peek",
                           u"action.stack-queue.pop", u"action.stack-queue.push"}));
  // The alias must lead to the very same class info object, not merely to an equal one, hence the
  // comparison of addresses.
  EXPECT_EQ(TSerializationRegistry::FindClassByClassName(u"TListIteratorAction"),
            &TStackQueueIteratorAction::StaticClassInfo());
  // The list itself is no action and has no category, so its id is looked up apart from the
  // others.
  EXPECT_EQ(TSerializationRegistry::FindClass(u"list"), &TQLListObject::StaticClassInfo());
}

}  // namespace
}  // namespace ql::bitest
