// The for loop on the loop action base, and Exit Loop: passes and their status texts, the counts
// the bounds give, bounds read from variables, loops inside loops, leaving a loop early, and the
// loops that cannot start.
#include "core/builtinactions/ForLoopAction.h"

#include <gtest/gtest.h>

#include "core/builtinactions/ExitLoopAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/TestSupport.h"

namespace ql::bitest {

// Records, each time it runs, its parent's status text and the value of the variable I.
class TProbeAction : public TQLAction {
  QL_ACTION_CLASS(TProbeAction)

 public:
  // Gets one entry for each run of the probe, so its size is the number of passes that reached it.
  std::vector<String> Seen;

 protected:
  bool Execute() override {
    Seen.push_back(GetParent()->GetStatusText() + u" / " + GetVariableAsString(u"I"));
    return true;
  }
};

QL_DEFINE_CLASS(TProbeAction, TQLAction) { b.SerializeAs(u"action.test.probe"); }

const TQLActionTypeInfo& TProbeAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Probe", String(), false};
  return info;
}

namespace {

// Without a parent the loop goes in at the top level of the tree; with one it becomes that
// action's child. No loop variable is set here, so a test that wants one names it itself.
std::shared_ptr<TQLForLoop> AddLoop(TTree& tree, int from, int to, int step, const IQLActionPtr& parent = nullptr) {
  auto loop = tree.Add<TQLForLoop>(parent);
  loop->SetFromValue(from);
  loop->SetToValue(to);
  loop->SetStepValue(step);
  return loop;
}

TEST(ForLoop, RunsItsChildrenOncePerValueAndShowsItsProgress) {
  TTree tree;
  tree.AddVariable(u"I", u"");
  auto loop = AddLoop(tree, 1, 3, 1);
  loop->SetQLVariable(u"I");
  auto probe = tree.Add<TProbeAction>(loop);
  // A sibling after the loop, which shows that the walk carries on once the loop has ended.
  auto after = tree.Add<TGroupAction>();
  const std::vector<IQLActionPtr> ran = tree.Walk();
  EXPECT_EQ(probe->Seen,
            (std::vector<String>{u"Iteration 1 of 3 / 1", u"Iteration 2 of 3 / 2", u"Iteration 3 of 3 / 3"}));
  EXPECT_EQ(loop->GetStatusText(), u"Completed x 3");
  EXPECT_EQ(loop->GetActionStatus(), bsCompleted);
  EXPECT_EQ(ran.back(), after);
  EXPECT_EQ(loop->GetIterationCount(), 3);
  const std::vector<String> texts = tree.Texts();
  // Looks for a few chosen lines only, so other messages between them do not matter.
  for (const char16_t* line : {u"Looping with I set to 1", u"Variable I set to 1", u"Looping with I set to 3",
                               u"No more items found - iteration ended"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << ToUtf8(line);
  // The first title sent is the loop's description followed by the value of the first pass.
  EXPECT_EQ(tree.Context->Titles.front(), u"For [ I ] = [ 1 ] To [ 3 ]  [ I = 1 ]");
}

TEST(ForLoop, BoundsGiveTheCountAndTheValues) {
  struct TCase {
    int From, To, Step;
    // The count the loop works out beforehand, which can be negative: from 5 to 1 by 1 gives (1 -
    // 5) / 1 + 1 = -3, and the loop then completes without a pass.
    int Count;
    std::vector<String> Values;
  } cases[] = {
      {1, 10, 1, 10, {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10"}},
      {10, 1, -1, 10, {u"10", u"9", u"8", u"7", u"6", u"5", u"4", u"3", u"2", u"1"}},
      {1, 6, 2, 3, {u"1", u"3", u"5"}},
      {5, 1, 1, -3, {}},  // 5 is above 1 at once
  };
  for (const TCase& c : cases) {
    // Each case builds its own tree, so no variable, message or status carries over from the case
    // before.
    TTree tree;
    tree.AddVariable(u"I", u"");
    auto loop = AddLoop(tree, c.From, c.To, c.Step);
    loop->SetQLVariable(u"I");
    auto probe = tree.Add<TProbeAction>(loop);
    tree.Walk();
    std::vector<String> values;
    // Skips the three characters of the divider and keeps the value: "Iteration 2 of 3 / 3" gives
    // 3.
    for (const String& seen : probe->Seen) values.push_back(seen.substr(seen.find(u" / ") + 3));
    EXPECT_EQ(values, c.Values) << c.From << ".." << c.To;
    EXPECT_EQ(loop->GetIterationCount(), c.Count);
    EXPECT_EQ(loop->GetActionStatus(), bsCompleted);
  }
}

// With no pass the loop variable keeps what it held, even a value that would lie in the range.
TEST(ForLoop, ALoopWithNoPassLeavesItsVariableAsItWas) {
  struct TCase {
    int From, To, Step;
    const char16_t* Before;
  } cases[] = {{5, 1, 1, u"keep"}, {5, 1, 1, u"-3"}, {5, 1, 1, u""}, {1, 5, -1, u"9"}};
  for (const TCase& c : cases) {
    TTree tree;
    tree.AddVariable(u"I", c.Before);
    auto loop = AddLoop(tree, c.From, c.To, c.Step);
    loop->SetQLVariable(u"I");
    auto probe = tree.Add<TProbeAction>(loop);
    tree.Walk();
    EXPECT_TRUE(probe->Seen.empty()) << ToUtf8(c.Before);
    EXPECT_EQ(loop->GetVariableAsString(u"I"), String(c.Before));
    EXPECT_EQ(loop->GetActionStatus(), bsCompleted);
  }
}

TEST(ForLoop, BoundsFromVariablesAreReadBeforeEachPass) {
  TTree tree;
  tree.AddVariable(u"I", u"");
  tree.AddVariable(u"FIRST", u"2");
  tree.AddVariable(u"LAST", u"5");
  // The fixed bounds of 0 and 0 would give a single pass with the value 0, so the values seen
  // below can only come from the variables.
  auto loop = AddLoop(tree, 0, 0, 1);
  loop->SetQLVariable(u"I");
  loop->SetUseFromVariable(true);
  loop->SetFromVariable(u"FIRST");
  loop->SetUseToVariable(true);
  loop->SetToVariable(u"LAST");
  // LAST holds 5, so the loop ends at 4 and the values are 2, 3 and 4. The description still shows
  // the plain variable name.
  loop->SetSubtractOneFromVar(true);
  EXPECT_EQ(loop->GetDescription(), u"For [ I ] = [ FIRST ] To [ LAST ]");
  auto probe = tree.Add<TProbeAction>(loop);
  tree.Walk();
  EXPECT_EQ(probe->Seen,
            (std::vector<String>{u"Iteration 1 of 3 / 2", u"Iteration 2 of 3 / 3", u"Iteration 3 of 3 / 4"}));
  loop->SetUseStepVariable(true);
  // STEP is never defined. That is enough here, since the loop is not run again and the
  // description only needs the name.
  loop->SetStepVariable(u"STEP");
  EXPECT_EQ(loop->GetDescription(), u"For [ I ] = [ FIRST ] To [ LAST ] Step [ STEP ]");
}

TEST(ForLoop, AnInnerLoopStartsAfreshOnEveryOuterPass) {
  TTree tree;
  auto outer = AddLoop(tree, 1, 2, 1);
  auto inner = AddLoop(tree, 1, 2, 1, outer);
  // Placed in the inner loop, so it records that loop's progress: 2 outer passes with 2 inner ones
  // each give 4 entries, and the numbering starts again at 1 after the second.
  auto probe = tree.Add<TProbeAction>(inner);
  tree.Walk();
  EXPECT_EQ(probe->Seen, (std::vector<String>{u"Iteration 1 of 2 / ", u"Iteration 2 of 2 / ", u"Iteration 1 of 2 / ",
                                              u"Iteration 2 of 2 / "}));
  EXPECT_EQ(outer->GetStatusText(), u"Completed x 2");
}

TEST(ForLoop, ExitLoopEndsTheLoopAfterThePassInProgress) {
  TTree tree;
  tree.AddVariable(u"I", u"");
  // The value stays at 1, which is not above the end of 1, so only the exit action can finish this
  // loop.
  auto loop = AddLoop(tree, 1, 1, 0);  // a step of 0 never ends by counting
  loop->SetQLVariable(u"I");
  auto probe = tree.Add<TProbeAction>(loop);
  auto exit = tree.Add<TExitLoopAction>(loop);
  // Stands behind the exit action, so it shows whether the rest of a pass still runs once the exit
  // has been taken.
  auto afterExit = tree.Add<TProbeAction>(loop);
  exit->GetCondition()->SetScript(u"pass 3");
  int evaluations = 0;
  // The test's own evaluator answers in place of a real script: false twice, then true. The exit
  // action thus runs in the third pass, after the first probe has run 3 times and the second one 2
  // times.
  tree.Engine->OnEvaluate = [&](const IQLActionPtr&) { return ++evaluations == 3; };
  auto after = tree.Add<TGroupAction>();
  const std::vector<IQLActionPtr> ran = tree.Walk();
  EXPECT_EQ(probe->Seen.size(), 3u);
  EXPECT_EQ(afterExit->Seen.size(), 2u) << "the rest of the pass is left out";
  EXPECT_EQ(ran.back(), after);
  EXPECT_EQ(loop->GetActionStatus(), bsCompleted);
  // The exit action finds the loop that encloses it, here its direct parent.
  EXPECT_EQ(exit->GetLoopAction(), IQLActionPtr(loop));

  // An exit action with no loop around it fails and says why.
  TTree outside;
  auto lost = outside.Add<TExitLoopAction>();
  EXPECT_FALSE(RunOnce(*lost, outside.Context));
  EXPECT_EQ(outside.Texts(), std::vector<String>{u"No loop found.. the Exit Loop action must be inside a loop or "
                                                 u"iterator."});
}

TEST(ForLoop, LoopsThatCannotStartFail) {
  struct TCase {
    const char16_t* From;  // the FROM variable's text; none: not defined
    // Decides whether a loop with no pass is an error. From 5 to 1 by 1 has none, and fails only
    // because this is set; the bounds test above completes with the same numbers.
    bool FailIfNone;
    int To;
    // The whole list of messages is compared, in order: the general failure comes first and its
    // cause second.
    std::vector<String> Errors;
  } cases[] = {
      {u"abc", false, 3, {u"The iterator could not be initialised.", u"'abc' is not a valid integer value"}},
      {nullptr, false, 3, {u"The iterator could not be initialised.", u"Variable not defined : FROM"}},
      {u"5", true, 1, {u"Failing because there are no iterations to perform."}},
  };
  for (const TCase& c : cases) {
    TTree tree;
    // A null text skips the definition, so the loop meets a variable that does not exist, which is
    // a different failure from one holding bad text.
    if (c.From) tree.AddVariable(u"FROM", c.From);
    // The fixed start of 0 would allow passes, but it is not used, since the start is taken from
    // FROM.
    auto loop = AddLoop(tree, 0, c.To, 1);
    loop->SetUseFromVariable(true);
    loop->SetFromVariable(u"FROM");
    loop->SetFailIfNoIterations(c.FailIfNone);
    auto probe = tree.Add<TProbeAction>(loop);
    tree.Walk();
    EXPECT_TRUE(probe->Seen.empty());
    EXPECT_EQ(loop->GetActionStatus(), bsError);
    EXPECT_EQ(tree.Texts(), c.Errors);
  }
  TTree tree;
  auto loop = AddLoop(tree, 1, 2, 1);
  // Here the loop variable itself is missing, and the loop fails although its bounds are valid.
  loop->SetQLVariable(u"NOPE");
  EXPECT_FALSE(RunOnce(*loop, tree.Context));
  EXPECT_EQ(tree.Texts(), std::vector<String>{u"Iterator variable NOPE has not been defined."});
}

TEST(ForLoop, StatusTextsLongerThanSeventeenCharactersBecomeNumbers) {
  // "Iteration 12 of 345" has 19 characters, so the short form is used.
  EXPECT_EQ(GetIteratorStatusText(false, 12, true, 345), u"12/345");
  // This text has exactly 17 characters and is still written in full.
  EXPECT_EQ(GetIteratorStatusText(false, 9, true, 99), u"Iteration 9 of 99");
  // With no known total there is no slash, only the number of the pass.
  EXPECT_EQ(GetIteratorStatusText(false, 123456789, false, 0), u"123456789");
  EXPECT_EQ(GetIteratorStatusText(false, 7, false, 0), u"Iteration 7");
  EXPECT_EQ(GetIteratorStatusText(true, 4, true, 3), u"Completed x 3");
}

}  // namespace
}  // namespace ql::bitest
