// The frames of try blocks and the runner's routines over them, on small trees of the built-in
// try, catch, finally, end, raise, stop and exit actions. The walk below stands in for the target
// runner: before each action the stack is updated, the action runs through its own lifecycle, and
// after it the flow-control handlers and, for a failure, the raise handling decide the next action.
#include "core/engine/Stepping.ActionExceptionStack.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/builtinactions/CommentAction.h"
#include "core/builtinactions/ExitActionListAction.h"
#include "core/builtinactions/ExitLoopAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/TestSupport.h"
#include "core/builtinactions/TryExceptFinallyActions.h"
#include "core/builtinactions/WhileAction.h"
#include "core/engine/Stepping.Target.State.h"

namespace ql {
namespace {

using bitest::RunOnce;
using bitest::TTree;

// The frame routines use only the stopped flag and its result, so the run queries can all answer
// true. Clone gives a new state and does not carry the flags over.
class TTestState final : public TSteppingTargetState {
 public:
  bool CanRun() const override { return true; }
  bool CanStepOver() const override { return true; }
  bool CanStepInto() const override { return true; }
  bool CanPause() const override { return true; }
  bool CanStop() const override { return true; }
  bool CanTerminateAction() const override { return true; }
  bool CanSkipPauseInterval() const override { return true; }
  ISteppingTargetStatePtr Clone() const override { return std::make_shared<TTestState>(); }
};

// Owns a tree, a run state and the routines under test. It is usable as a fixture base and also as
// a local object when a test needs a fresh run per case.
struct TWalker {
  template <class T>
  std::shared_ptr<T> Add(const String& description, const IQLActionPtr& parent = nullptr) {
    // The parent comes second here and defaults to null, which puts the action at the top level of
    // the tree.
    return Tree.Add<T>(parent, description);
  }

  // Runs the tree from its first action; the descriptions of the actions that ran, in order.
  bool Walk() {
    // The returned value is the result of the last step, after the handlers have changed it. A
    // caught failure therefore does not show.
    IQLActionPtr next = Tree.FRoot->GetFirstExcutableChildAction();
    bool result = true;
    // A wrong jump, such as a retry that does not stop, ends after 100 steps and fails the test
    // instead of hanging it.
    for (int limit = 100; next && limit > 0; --limit) {
      const IQLActionPtr action = next;
      IQLActionScriptPtr condition = action->GetCondition();
      // An action whose condition does not hold is marked skipped and passed by. It does not reach
      // UpdateExceptionStack or the handlers and is not listed in Ran. Actions without a script
      // are not evaluated at all.
      if (condition && !condition->GetScript().empty()) {
        Tree.Engine->SetAction(action);
        const bool holds = Tree.Engine->Evaluate(condition->GetName());
        Tree.Engine->SetAction(nullptr);
        if (!holds) {
          action->SetActionStatus(bsSkipped);
          next = action->GetNextAction(Tree.Context, action);
          continue;
        }
      }
      Runner.FCurrentAction = action;
      // Has to precede the action: a raise inside the try needs the frame already there, and an
      // end action must see the pending state merged before StepAction_End reads it.
      Runner.UpdateExceptionStack(action);
      action->StartAction(Tree.Context);
      result = action->DoExecute();
      action->EndAction(result);
      Ran.push_back(ToUtf8(action->GetDescription()));
      bool handled = false;
      Runner.FNextAction = nullptr;
      switch (action->GetActionType()) {
        case atEndAction: Runner.StepAction_End(action, handled, result); break;
        case atStopAction:
          // The handler expects the stop to be in the state already and does not set it when no
          // frame is open, so the walk does this first.
          State->SetBuildStopped(true);
          State->SetBuildStoppedResult(result);
          Runner.StepAction_StopBuild(action, handled, result);
          break;
        case atExitActionListAction:
          // Stays set for the rest of the walk, so that every later end action continues outward
          // instead of going on behind its block.
          Runner.FExitActionList = true;
          Runner.StepAction_ExitTarget(action, handled, result);
          break;
        default: break;
      }
      // Failures that a handler has already routed must not be raised a second time. When a frame
      // offers a next action the failure no longer decides the walk's result.
      if (!handled && !result) {
        Runner.FNextAction = Runner.HandleAction_RaiseException(action);
        handled = true;
        if (Runner.FNextAction) result = true;
      }
      // A handled step without a next action ends the walk, even if the action has successors of
      // its own.
      next = handled ? Runner.FNextAction : action->GetNextAction(Tree.Context, action);
    }
    return result;
  }

  TTree Tree;
  std::shared_ptr<TTestState> State = std::make_shared<TTestState>();
  // Built from Tree and State, so it must be declared after them: members are initialized in
  // declaration order.
  TTargetRunnerExceptionHandling Runner{Tree.FRoot, State, Tree.Context};
  std::vector<std::string> Ran;
};

class TryBlockTest : public ::testing::Test, public TWalker {};

using Names = std::vector<std::string>;

// Each layout is a row of siblings: T try, C catch, F finally, E end, c comment, x disabled catch,
// G group. In TE the end action exists but must not be found, and in TGCE the enabled group hides
// everything behind it.
TEST_F(TryBlockTest, FrameFindsItsBlocksPassingOverCommentsAndDisabledActions) {
  struct TCase {
    const char16_t* Layout;
    bool Catch, Finally, End;
  } cases[] = {
      {u"TCE", true, false, true},    {u"TFE", false, true, true},  {u"TCFE", true, true, true},
      {u"TcCcFcE", true, true, true}, {u"TxFE", false, true, true}, {u"TE", false, false, false},
      {u"TGCE", false, false, false}, {u"TC", true, false, false},
  };
  for (const TCase& c : cases) {
    TTree tree;
    IQLActionPtr tryAction, catchAction, finallyAction, endAction;
    for (Char letter : String(c.Layout)) {
      switch (letter) {
        case u'T': tryAction = tree.Add<TQLTryAction>(); break;
        case u'C': catchAction = tree.Add<TQLExceptAction>(); break;
        case u'F': finallyAction = tree.Add<TQLFinallyAction>(); break;
        case u'E': endAction = tree.Add<TQLEndBlockAction>(); break;
        case u'c': tree.Add<TCommentAction>(); break;
        case u'G': tree.Add<TGroupAction>(); break;
        case u'x': tree.Add<TQLExceptAction>()->SetEnabled(false); break;
      }
    }
    // Both marks are switched on before SetTryAction, so the checks below prove that it clears
    // them on the blocks it finds.
    if (catchAction) dynamic_cast<IQLCatchAction&>(*catchAction).SetException(true);
    if (endAction) dynamic_cast<IQLEndAction&>(*endAction).SetException(true);
    TQLExceptionFrame frame;
    frame.SetTryAction(tryAction);
    const std::string layout = ToUtf8(String(c.Layout));
    EXPECT_EQ(frame.GetCatchAction(), c.Catch ? catchAction : nullptr) << layout;
    EXPECT_EQ(frame.GetFinallyAction(), c.Finally ? finallyAction : nullptr) << layout;
    EXPECT_EQ(frame.GetEndAction(), c.End ? endAction : nullptr) << layout;
    if (c.Catch) {
      EXPECT_FALSE(dynamic_cast<IQLCatchAction&>(*catchAction).GetException()) << layout;
    }
    if (c.End) {
      EXPECT_FALSE(dynamic_cast<IQLEndAction&>(*endAction).GetException()) << layout;
    }
    EXPECT_EQ(frame.GetCurrentBlock(), ebNone);
    EXPECT_EQ(frame.HandleException(u"d", u"m"), nullptr) << layout;  // no block entered yet
  }
}

// Drives one frame by hand through try, finally and back to try, with a stop first and then an
// error on top of it.
TEST_F(TryBlockTest, BlocksKeepOrClearThePendingStateAndRejectOtherActions) {
  auto tryAction = Add<TQLTryAction>(u"T");
  auto finallyAction = Add<TQLFinallyAction>(u"F");
  auto endAction = Add<TQLEndBlockAction>(u"E");
  TQLActionExceptionBlockStack stack;
  stack.PushTry(tryAction);
  const IQLExceptionFramePtr frame = stack.Peek();
  EXPECT_EQ(frame->GetCurrentBlock(), ebTry);

  EXPECT_EQ(frame->HandleStopBuild(false), IQLActionPtr(finallyAction));
  EXPECT_TRUE(endAction->GetStopBuild());
  frame->StartBlock(finallyAction);
  EXPECT_EQ(frame->GetCurrentBlock(), ebFinally);
  EXPECT_TRUE(frame->GetStopOccurred());  // kept into the finally block
  // A failure inside the finally block can go only to the end action, which takes over the texts
  // and the failed result.
  EXPECT_EQ(frame->HandleException(u"Copy files", u"disk full"), IQLActionPtr(endAction));
  EXPECT_EQ(endAction->GetErrorActionDescription(), u"Copy files");
  EXPECT_TRUE(endAction->GetException());
  EXPECT_FALSE(endAction->GetRunResult());
  EXPECT_TRUE(frame->ExceptionOccurred());
  // Entering the try again, as a retry does, forgets both the stop and the error.
  frame->StartBlock(tryAction);
  EXPECT_FALSE(frame->GetStopOccurred());
  EXPECT_FALSE(frame->ExceptionOccurred());

  try {
    // The end action belongs to the frame but is not a block that can be started.
    frame->StartBlock(endAction);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid action passed to TQLExceptionFrame.StartBlock");
  }
  EXPECT_THROW(frame->SetTryAction(nullptr), EAssertionFailed);

  EXPECT_EQ(stack.Depth(), 1);
  // Pop hands out the same frame that Peek showed, and an empty stack answers null to both calls.
  EXPECT_EQ(stack.Pop(), frame);
  EXPECT_EQ(stack.Pop(), nullptr);
  EXPECT_EQ(stack.Peek(), nullptr);
}

// Every kind gets its own tree and runner, because the fatal flag is not reset between updates.
TEST_F(TryBlockTest, BlockActionsWithoutAnOpenTryAreFatal) {
  for (int kind = 0; kind < 3; ++kind) {
    TTree tree;
    IQLActionPtr action = kind == 0   ? IQLActionPtr(tree.Add<TQLExceptAction>())
                          : kind == 1 ? IQLActionPtr(tree.Add<TQLFinallyAction>())
                                      : IQLActionPtr(tree.Add<TQLEndBlockAction>());
    TTargetRunnerExceptionHandling runner(tree.FRoot, std::make_shared<TTestState>(), tree.Context);
    runner.UpdateExceptionStack(action);
    EXPECT_TRUE(runner.FFatalActionError) << kind;
  }
}

// R fails, the frame answers C, and the walk goes on there, so the second child of the try does
// not run. The caught error is not stored on E, which then ends the block normally and lets the
// action behind it run.
TEST_F(TryBlockTest, FailureInTheTryBlockIsCaughtAndTheBlockEndsWell) {
  Tree.AddVariable(u"ERRS", u"");
  auto tryAction = Add<TQLTryAction>(u"T");
  auto raise = Add<TQLRaiseExceptionAction>(u"R", tryAction);
  raise->SetExceptionMessage(u"boom");
  Add<TGroupAction>(u"never", tryAction);
  auto catchAction = Add<TQLExceptAction>(u"C");
  catchAction->SetErrorsVariableName(u"ERRS");
  Add<TGroupAction>(u"handled", catchAction);
  Add<TQLEndBlockAction>(u"E");
  Add<TGroupAction>(u"after");
  EXPECT_TRUE(Walk());
  EXPECT_EQ(Ran, (Names{"T", "R", "C", "handled", "E", "after"}));
  // The catch action passes the error texts on to the variable named in it.
  EXPECT_NE(Tree.Value(u"ERRS").find(u"boom"), String::npos);
  EXPECT_EQ(Runner.FExceptionBlockStack->Depth(), 0);
  EXPECT_FALSE(Runner.FExceptionOccurred);
}

// A maximum of 2 retries means three passes through T, G, R. Only then does the frame get the
// failure: with a catch the run recovers, without one the finally runs, the end action fails and
// the action behind it is not reached.
TEST_F(TryBlockTest, RetriesRunTheWholeTryBlockAgainBeforeTheCatchOrTheFailure) {
  for (const bool withCatch : {true, false}) {
    SCOPED_TRACE(withCatch);
    TWalker walker;
    auto tryAction = walker.Add<TQLTryAction>(u"T");
    tryAction->SetMaxRetryAttempts(2);
    walker.Add<TGroupAction>(u"G", tryAction);
    walker.Add<TQLRaiseExceptionAction>(u"R", tryAction);
    if (withCatch)
      walker.Add<TQLExceptAction>(u"C");
    else
      walker.Add<TQLFinallyAction>(u"F");
    walker.Add<TQLEndBlockAction>(u"E");
    walker.Add<TGroupAction>(u"after");
    EXPECT_EQ(walker.Walk(), withCatch);
    const Names tries = {"T", "G", "R", "T", "G", "R", "T", "G", "R"};
    // The length is capped so that a walk that ended too early fails the comparison instead of
    // reading past the end of Ran.
    Names ran(walker.Ran.begin(), walker.Ran.begin() + std::min(walker.Ran.size(), tries.size()));
    EXPECT_EQ(ran, tries);
    const Names rest = withCatch ? Names{"C", "E", "after"} : Names{"F", "E"};
    EXPECT_EQ(Names(walker.Ran.begin() + ran.size(), walker.Ran.end()), rest);
    // The first pass is not announced, so two messages belong to three passes.
    std::vector<String> retries;
    for (const String& text : walker.Tree.Texts())
      if (text.starts_with(u"Retrying")) retries.push_back(text);
    EXPECT_EQ(retries,
              (std::vector<String>{u"Retrying Try block (try 2 of 3)...", u"Retrying Try block (try 3 of 3)..."}));
  }
}

// The retry jumps back before any frame has recorded the error, so neither the frame nor the end
// action holds one when the second pass succeeds.
TEST_F(TryBlockTest, ASuccessfulRetryEndsTheBlockWithoutAPendingError) {
  auto tryAction = Add<TQLTryAction>(u"T");
  tryAction->SetMaxRetryAttempts(1);
  auto raise = Add<TQLRaiseExceptionAction>(u"R", tryAction);
  Add<TGroupAction>(u"G", tryAction);
  Add<TQLFinallyAction>(u"F");
  Add<TQLEndBlockAction>(u"E");
  Add<TGroupAction>(u"after");
  // The raise runs on the first try only.
  raise->GetCondition()->SetScript(u"first try");
  // The first evaluation gives 0 == 0, true, and the next 1 == 0, false. R is the only action with
  // a script, so the counter advances once per pass. In the second pass R is skipped and does not
  // appear in Ran.
  Tree.Engine->OnEvaluate = [tries = 0](const IQLActionPtr&) mutable { return tries++ == 0; };
  EXPECT_TRUE(Walk());
  EXPECT_EQ(Ran, (Names{"T", "R", "T", "G", "F", "E", "after"}));
  EXPECT_FALSE(Runner.FExceptionOccurred);
  EXPECT_TRUE(Runner.FRunResult);
}

// R1 leads to the catch, R2 inside it to the finally, with the error parked on E. On reaching E it
// is pending again, and no outer frame is left to take it, so the walk fails before the last
// action.
TEST_F(TryBlockTest, FailureInTheCatchBlockGoesToTheFinallyAndTheEndKeepsIt) {
  auto tryAction = Add<TQLTryAction>(u"T");
  Add<TQLRaiseExceptionAction>(u"R1", tryAction);
  auto catchAction = Add<TQLExceptAction>(u"C");
  auto raise = Add<TQLRaiseExceptionAction>(u"R2", catchAction);
  raise->SetExceptionMessage(u"catch failed");
  auto finallyAction = Add<TQLFinallyAction>(u"F");
  Add<TGroupAction>(u"fin", finallyAction);
  auto endAction = Add<TQLEndBlockAction>(u"E");
  Add<TGroupAction>(u"after");
  EXPECT_FALSE(Walk());
  EXPECT_EQ(Ran, (Names{"T", "R1", "C", "R2", "F", "fin", "E"}));
  // The end action must hold the texts of the second raise, not those of the one that was caught.
  EXPECT_EQ(endAction->GetErrorActionDescription(), raise->GetErrorActionDescription());
  EXPECT_NE(endAction->GetErrors().find(u"catch failed"), String::npos);
  EXPECT_EQ(Runner.FExceptionBlockStack->Depth(), 0);
}

// T2 has only an end action behind it, so its frame has no blocks. The routines are called
// directly to look at the stack between the steps.
TEST_F(TryBlockTest, FailureInATryWithoutBlocksWalksOnToTheOuterFrame) {
  auto outer = Add<TQLTryAction>(u"T1");
  auto inner = Add<TQLTryAction>(u"T2", outer);
  auto raise = Add<TQLRaiseExceptionAction>(u"R", inner);
  Add<TQLEndBlockAction>(u"E2", outer);
  auto catchAction = Add<TQLExceptAction>(u"C1");
  Add<TQLEndBlockAction>(u"E1");
  Runner.UpdateExceptionStack(outer);
  Runner.UpdateExceptionStack(inner);
  EXPECT_EQ(Runner.FExceptionBlockStack->Peek()->GetEndAction(), nullptr);
  RunOnce(raise, Tree.Context);
  Runner.FCurrentAction = raise;
  EXPECT_EQ(Runner.HandleAction_RaiseException(raise), IQLActionPtr(catchAction));
  // The inner frame gave no answer and was popped. The outer one stays, since its catch block is
  // about to run.
  EXPECT_EQ(Runner.FExceptionBlockStack->Depth(), 1);
  EXPECT_FALSE(Runner.FExceptionOccurred);  // the catch takes it
}

// S parks the stop on E and the walk jumps to F. Entering F clears the stopped flag so that its
// child can run; entering E sets it again, and with no enclosing frame the walk ends with the
// stop's own result, true or false.
TEST(TryBlocks, StopInsideTheTryBlockRunsTheFinallyAndEndsWithTheStopResult) {
  for (bool stopResult : {false, true}) {
    TWalker w;
    auto tryAction = w.Add<TQLTryAction>(u"T");
    auto stop = w.Add<TQLStopBuildAction>(u"S", tryAction);
    stop->SetBuildResult(stopResult);
    w.Add<TGroupAction>(u"never", tryAction);
    auto finallyAction = w.Add<TQLFinallyAction>(u"F");
    w.Add<TGroupAction>(u"fin", finallyAction);
    auto endAction = w.Add<TQLEndBlockAction>(u"E");
    w.Add<TGroupAction>(u"after");
    EXPECT_EQ(w.Walk(), stopResult);
    EXPECT_EQ(w.Ran, (Names{"T", "S", "F", "fin", "E"})) << stopResult;
    EXPECT_TRUE(endAction->GetStopBuild());
    EXPECT_TRUE(w.State->GetBuildStopped());
    EXPECT_EQ(w.State->GetBuildStoppedResult(), stopResult);
  }
}

// Both handlers must return at once for a skipped action: no next action, no stop and the frame
// still in place.
TEST_F(TryBlockTest, SkippedStopOrExitTargetChangesNothing) {
  auto tryAction = Add<TQLTryAction>(u"T");
  auto stop = Add<TQLStopBuildAction>(u"S", tryAction);
  auto exitTarget = Add<TQLExitActionListAction>(u"X", tryAction);
  Add<TQLFinallyAction>(u"F");
  Add<TQLEndBlockAction>(u"E");
  Runner.UpdateExceptionStack(tryAction);
  for (const IQLActionPtr& action : {IQLActionPtr(stop), IQLActionPtr(exitTarget)}) {
    action->SetActionStatus(bsSkipped);
    bool handled = false, result = true;
    Runner.FNextAction = nullptr;
    if (action == IQLActionPtr(stop))
      Runner.StepAction_StopBuild(action, handled, result);
    else
      Runner.StepAction_ExitTarget(action, handled, result);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(result);
    EXPECT_EQ(Runner.FNextAction, nullptr);
    EXPECT_FALSE(State->GetBuildStopped());
    EXPECT_EQ(Runner.FExceptionBlockStack->Depth(), 1);
  }
}

// The columns say how the step is set up and what must follow. A stop that was already there
// before the call is not handled again, and an included project whose failure is ignored has its
// stop taken back.
TEST(TryBlocks, ACalledTargetOrIncludedProjectThatStoppedTheBuildGoesToTheFinally) {
  // A group stands for the run-target or include-project action: only its ignore-failure flag counts.
  struct TCase {
    bool Include, IgnoreFailure, StoppedBefore;
    bool Handled, ToFinally, StoppedAfter;
  } cases[] = {
      {false, false, false, true, true, true}, {false, false, true, false, false, true},
      {true, false, false, true, true, true},  {true, true, false, false, false, false},
      {true, false, true, false, false, true},
  };
  for (const TCase& c : cases) {
    TWalker w;
    auto tryAction = w.Add<TQLTryAction>(u"T");
    auto caller = w.Add<TGroupAction>(u"call", tryAction);
    caller->SetIgnoreFailure(c.IgnoreFailure);
    auto finallyAction = w.Add<TQLFinallyAction>(u"F");
    w.Add<TQLEndBlockAction>(u"E");
    w.Runner.UpdateExceptionStack(tryAction);
    // What a called target would leave behind is set by hand, after the try block was entered and
    // before the handler is asked.
    w.State->SetBuildStopped(true);  // the called target stopped the build
    w.State->SetBuildStoppedResult(false);
    bool handled = false, result = false;
    if (c.Include)
      w.Runner.StepAction_IncludeProject(caller, handled, result, c.StoppedBefore);
    else
      w.Runner.StepAction_RunTarget(caller, handled, result, c.StoppedBefore);
    EXPECT_EQ(handled, c.Handled) << c.Include << c.IgnoreFailure << c.StoppedBefore;
    EXPECT_EQ(w.Runner.FNextAction, c.ToFinally ? IQLActionPtr(finallyAction) : nullptr);
    EXPECT_EQ(w.State->GetBuildStopped(), c.StoppedAfter);
    // The result starts as false, so it turns true only where the handler routed the stop or
    // ignored it. With StoppedBefore the handler returns without touching it.
    EXPECT_EQ(result, c.Handled || (c.Include && c.IgnoreFailure && !c.StoppedBefore));
  }
}

// X goes to F2. At E2 the exit is still under way, so the inner frame is popped and the outer one
// answers F1. At E1 no frame is left and the walk ends with a good result, without the actions
// behind either block.
TEST_F(TryBlockTest, LeavingTheTargetRunsEachEnclosingFinallyInnermostFirst) {
  auto outer = Add<TQLTryAction>(u"T1");
  auto inner = Add<TQLTryAction>(u"T2", outer);
  Add<TQLExitActionListAction>(u"X", inner);
  Add<TGroupAction>(u"never", inner);
  auto innerFinally = Add<TQLFinallyAction>(u"F2", outer);
  Add<TGroupAction>(u"fin2", innerFinally);
  Add<TQLEndBlockAction>(u"E2", outer);
  Add<TGroupAction>(u"never either", outer);
  auto outerFinally = Add<TQLFinallyAction>(u"F1");
  Add<TGroupAction>(u"fin1", outerFinally);
  Add<TQLEndBlockAction>(u"E1");
  Add<TGroupAction>(u"after");
  EXPECT_TRUE(Walk());
  EXPECT_EQ(Ran, (Names{"T1", "T2", "X", "F2", "fin2", "E2", "F1", "fin1", "E1"}));
  EXPECT_EQ(Runner.FExceptionBlockStack->Depth(), 0);
}

// Whether the try lies under the loop or the loop under the try decides if the frame is popped.
// The handler is called directly, so the actions on the way are prepared by hand.
TEST_F(TryBlockTest, ExitLoopLeavesOnlyTheTryBlocksInsideTheLoop) {
  // try inside the loop: its frame is left, the run goes on after the loop
  {
    auto loop = Add<TWhileAction>(u"W");
    auto tryAction = Add<TQLTryAction>(u"T", loop);
    auto exitLoop = Add<TExitLoopAction>(u"X", tryAction);
    Add<TQLFinallyAction>(u"F", loop);
    Add<TQLEndBlockAction>(u"E", loop);
    auto after = Add<TGroupAction>(u"after");
    Runner.UpdateExceptionStack(tryAction);
    tryAction->SetActionStatus(bsRunning);  // as while the run is inside them
    loop->SetActionStatus(bsRunning);
    ASSERT_TRUE(RunOnce(exitLoop, Tree.Context));
    Runner.FCurrentAction = exitLoop;
    bool handled = false, result = true;
    Runner.StepAction_ExitLoop(exitLoop, handled, result);
    EXPECT_TRUE(handled);
    // The action behind the loop lies outside the try and its blocks, so UnwindTryBlock returns it
    // unchanged after popping the frame.
    EXPECT_EQ(Runner.FNextAction, IQLActionPtr(after));
    EXPECT_EQ(Runner.FLoopAction, IQLActionPtr(loop));
    EXPECT_EQ(Runner.FExceptionBlockStack->Depth(), 0);
    // Popping a frame leaves the exit mode on; it is cleared only when no try inside the loop is
    // on top of the stack.
    EXPECT_TRUE(Runner.FExitingLoop);
  }
  // loop inside the try: the frame stays and the loop exit is an ordinary one
  {
    TTree tree;
    auto state = std::make_shared<TTestState>();
    // A separate tree and runner, because the first part leaves its loop and exit mode in the
    // fixture's runner.
    TTargetRunnerExceptionHandling runner(tree.FRoot, state, tree.Context);
    auto tryAction = tree.Add<TQLTryAction>(nullptr, u"T");
    auto loop = tree.Add<TWhileAction>(tryAction, u"W");
    auto exitLoop = tree.Add<TExitLoopAction>(loop, u"X");
    auto after = tree.Add<TGroupAction>(tryAction, u"after");
    tree.Add<TQLFinallyAction>(nullptr, u"F");
    tree.Add<TQLEndBlockAction>(nullptr, u"E");
    runner.UpdateExceptionStack(tryAction);
    tryAction->SetActionStatus(bsRunning);  // as while the run is inside them
    loop->SetActionStatus(bsRunning);
    ASSERT_TRUE(RunOnce(exitLoop, tree.Context));
    runner.FCurrentAction = exitLoop;
    bool handled = false, result = true;
    runner.StepAction_ExitLoop(exitLoop, handled, result);
    // The next action lies inside the enclosing try, which is still being run, so its frame must
    // remain for later failures.
    EXPECT_EQ(runner.FNextAction, IQLActionPtr(after));
    EXPECT_EQ(runner.FExceptionBlockStack->Depth(), 1);
    EXPECT_FALSE(runner.FExitingLoop);
    EXPECT_EQ(runner.FLoopNextAction, nullptr);
  }
  // With a group as the current action there is no loop to ask for, so the call must throw before
  // it touches the stack.
  Runner.FCurrentAction = Add<TGroupAction>(u"G");
  try {
    Runner.HandleExitLoop();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"HandleExitLoopFromTryBlock called on non Exit Loop Action");
  }
}

}  // namespace
}  // namespace ql
