// The while loop: it runs while its condition holds, shows its count, can be left with Exit Loop,
// and one whose condition never turns false goes round until the run is stopped.
#include "core/builtinactions/WhileAction.h"

#include <gtest/gtest.h>

#include "core/builtinactions/ExitLoopAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/TestSupport.h"

namespace ql::bitest {
namespace {

TEST(WhileAction, RunsWhileItsConditionHoldsAndShowsItsCount) {
  for (int passes : {0, 3}) {
    TTree tree;
    auto loop = tree.Add<TWhileAction>();
    loop->GetCondition()->SetScript(u"Count < 3");
    auto child = tree.Add<TGroupAction>(loop);
    auto after = tree.Add<TGroupAction>();
    int evaluations = 0;
    tree.Engine->OnEvaluate = [&](const IQLActionPtr& action) {
      EXPECT_EQ(action, IQLActionPtr(loop));
      return ++evaluations <= passes;
    };
    const std::vector<IQLActionPtr> ran = tree.Walk();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), IQLActionPtr(child)), passes);
    EXPECT_EQ(ran.back(), after);
    EXPECT_EQ(loop->GetIterationCount(), passes);
    EXPECT_EQ(loop->GetStatusText(), passes ? u"3 Iterations" : u"Skipped");
    EXPECT_EQ(loop->GetActionStatus(), passes ? bsCompleted : bsSkipped);
    loop->ResetBuildStatus();
    EXPECT_EQ(loop->GetIterationCount(), 0);
  }
}

TEST(WhileAction, ExitLoopLeavesItAndAStopEndsOneThatNeverEnds) {
  TTree tree;
  auto loop = tree.Add<TWhileAction>();
  loop->GetCondition()->SetScript(u"true");
  auto child = tree.Add<TGroupAction>(loop);
  auto exit = tree.Add<TExitLoopAction>(loop);
  exit->GetCondition()->SetScript(u"pass 2");
  auto after = tree.Add<TGroupAction>();
  int exitEvaluations = 0;
  tree.Engine->OnEvaluate = [&](const IQLActionPtr& action) {
    return action != IQLActionPtr(exit) || ++exitEvaluations == 2;
  };
  std::vector<IQLActionPtr> ran = tree.Walk();
  EXPECT_EQ(loop->GetIterationCount(), 2);
  EXPECT_EQ(ran.back(), after);

  // Never false: the loop keeps pointing at itself; the runner's stop check between steps ends it.
  TTree endless;
  auto forever = endless.Add<TWhileAction>();
  forever->GetCondition()->SetScript(u"true");
  endless.Add<TGroupAction>(forever);
  int steps = 0;
  ran = endless.Walk([&] { return ++steps > 50; });
  EXPECT_EQ(ran.size(), 50u);
  EXPECT_EQ(forever->GetIterationCount(), 25);
}

TEST(WhileAction, DescriptionShowsTheFirstLineOfTheCondition) {
  TWhileAction loop;
  EXPECT_EQ(loop.GetDescription(), u"While Loop []");
  loop.GetCondition()->SetScript(u"%COUNT% < 3\r\n&& more");
  EXPECT_EQ(loop.GetDescription(), u"While Loop [ %COUNT% < 3 ]");
  EXPECT_TRUE(loop.IsLoopAction());
}

}  // namespace
}  // namespace ql::bitest
