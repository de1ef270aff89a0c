// The try-block actions, Raise Exception, Exit Target and Stop Run: the layout rules at run time
// and at validation, what the catch and end actions do with what the frames hand them, the retry
// message, and the texts and results of the actions that end work early.
#include "core/builtinactions/TryExceptFinallyActions.h"

#include <gtest/gtest.h>

#include "core/appservices/ioc/IoC.h"
#include "core/builtinactions/CommentAction.h"
#include "core/builtinactions/ExitActionListAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/TestSupport.h"

namespace ql::bitest {
namespace {

// One letter per sibling: T try, C catch, F finally, E end, R raise, c comment, G group; a
// lower-case block letter is a disabled one.
IQLActionPtr AddByLetter(TTree& tree, Char letter) {
  // Actions are added one after another without a parent, so a layout string read from left to
  // right becomes the order of the siblings.
  switch (letter) {
    case u'T': return tree.Add<TQLTryAction>();
    case u'C': return tree.Add<TQLExceptAction>();
    case u'F': return tree.Add<TQLFinallyAction>();
    case u'E': return tree.Add<TQLEndBlockAction>();
    case u'R': return tree.Add<TQLRaiseExceptionAction>();
    case u'c': return tree.Add<TCommentAction>();
    case u'G': return tree.Add<TGroupAction>();
    // The letter c already stands for a comment, so the disabled catch has a letter of its own. It
    // is still added to the tree, because the structure check has to meet it and pass over it.
    case u'x': {
      IQLActionPtr catchAction = tree.Add<TQLExceptAction>();
      catchAction->SetEnabled(false);
      return catchAction;
    }
  }
  // An unknown letter gives null. The run-time part of the layout test dereferences its actions,
  // so a new letter needs its own case here first.
  return nullptr;
}

// The "Project Structure" lines that validating the tree gives, in tree order.
std::vector<String> StructureErrors(TTree& tree) {
  // The list is filled by InternalValidate and has two levels: entries, and the lines inside an
  // entry. The nested loop flattens them, so a test can compare one plain vector.
  auto list = TCoreIoC::Resolve<IQLActionValidateErrorList>();
  tree.FRoot->InternalValidate(nullptr, list, true);
  std::vector<String> lines;
  for (int i = 0; i < list->GetErrorCount(); ++i) {
    const TStringList& errors = list->GetValidationErrors(i)->GetErrors();
    for (int j = 0; j < errors.Count(); ++j) lines.push_back(errors[j]);
  }
  return lines;
}

// Validation reports the errors of the whole tree, while at run time the first failing block ends
// the matter. TE shows the difference: validation gives one line about the next sibling and one
// about the previous sibling, but running the blocks in order stops at the first of the two.
TEST(TryBlockStructure, EachLayoutGivesItsErrorsAtValidationAndAtRunTime) {
  struct TCase {
    const char16_t* Layout;
    // The complete validation lines, in tree order. The first one also serves as the expected
    // run-time message, so the order matters for both halves of the test.
    std::vector<String> Errors;
  } cases[] = {
      {u"TCE", {}},
      {u"TFE", {}},
      {u"TCFE", {}},
      {u"TCcE", {}},  // comments between block actions are allowed
      {u"TxFE", {}},  // the disabled catch is passed over
      {u"TE",
       {u"Project Structure=Next Sibling Action not Catch or Finally",
        u"Project Structure=Previous Sibling not Catch or Finally Action"}},
      {u"TGCE",
       {u"Project Structure=Next Sibling Action not Catch or Finally",
        u"Project Structure=Previous Sibling not Try Action"}},
      {u"TFCE",
       {u"Project Structure=Catch Action must be before Finally Action",
        u"Project Structure=Previous Sibling not Try Action"}},
      {u"TC", {u"Project Structure=No Matching End Action Found"}},
      {u"TFG", {u"Project Structure=No Matching End Action Found"}},
      {u"CE", {u"Project Structure=Previous Sibling not Try Action"}},  // a catch without a try
      {u"GF", {u"Project Structure=Previous Sibling not Try or Except Action"}},
      {u"E", {u"Project Structure=Previous Sibling not Catch or Finally Action"}},
  };
  for (const TCase& c : cases) {
    TTree tree;
    const String layout = c.Layout;
    std::vector<IQLActionPtr> actions;
    for (Char letter : layout) actions.push_back(AddByLetter(tree, letter));
    EXPECT_EQ(StructureErrors(tree), c.Errors) << ToUtf8(layout);

    // At run time the first block action that runs fails with the first error as its message.
    if (c.Errors.empty()) continue;
    // Validation puts the property name and an equals sign before the text, and the run-time
    // message has the text alone. The prefix is therefore cut off before the two are compared.
    const String first = c.Errors[0].substr(String(u"Project Structure=").size());
    for (const IQLActionPtr& action : actions) {
      // Comments and groups are no block actions, so the cast gives null for them. A disabled
      // block is passed over as well.
      auto* block = dynamic_cast<TQLExceptionBlockAction*>(action->GetObjectImplmentation());
      if (!block || !action->GetEnabled()) continue;
      // Blocks that ran before may have left messages. Clearing them here makes the count below
      // belong to this block alone.
      tree.Context->Messages.clear();
      // A block that finds nothing wrong with its own surroundings succeeds, and the search moves
      // on to the next sibling.
      if (RunOnce(*block, tree.Context)) continue;
      ASSERT_EQ(tree.Context->Messages.size(), 1u) << ToUtf8(layout);
      EXPECT_EQ(tree.Context->Messages[0].Text, first) << ToUtf8(layout);
      EXPECT_EQ(tree.Context->Messages[0].Tag, TStatusTag::Error);
      // Later blocks of the same layout may fail with errors of their own, as the end action of TE
      // would. Those are not the first error, so they are left out of the comparison.
      break;
    }
  }
}

// The test plays the part of the frame: it calls SetErrors and SetException by hand before the
// catch action runs. The raise action is there as a child of the try and is not run itself.
TEST(TryBlock, CatchStoresWhatTheFrameHandedItAndTheEndReportsUncaughtErrors) {
  struct TCase {
    bool Append;
    const char16_t* Current;
    const char16_t* Expected;
  } cases[] = {
      {false, u"old", u"Compile failed"},
      {true, u"", u"Compile failed"},  // no leading line break
      {true, u"old", u"old\r\nCompile failed"},
  };
  for (const TCase& c : cases) {
    TTree tree;
    tree.AddVariable(u"ERRS", c.Current);
    tree.AddVariable(u"FAILED", u"");
    auto tryAction = tree.Add<TQLTryAction>();
    tree.Add<TQLRaiseExceptionAction>(tryAction);
    auto catchAction = tree.Add<TQLExceptAction>();
    // Two variables take two different things: ERRS gets the error messages, FAILED the
    // description of the action that failed.
    catchAction->SetErrorsVariableName(u"ERRS");
    catchAction->SetErrorActionVariableName(u"FAILED");
    catchAction->SetAppendErrors(c.Append);
    tree.Add<TQLFinallyAction>();
    tree.Add<TQLEndBlockAction>();

    ASSERT_TRUE(RunOnce(*tryAction, tree.Context));
    catchAction->SetErrors(u"Compile the sources", u"Compile failed");
    catchAction->SetException(true);
    ASSERT_TRUE(RunOnce(*catchAction, tree.Context));
    EXPECT_EQ(catchAction->GetActionStatus(), bsCompleted);
    EXPECT_EQ(tree.Value(u"ERRS"), String(c.Expected));
    EXPECT_EQ(tree.Value(u"FAILED"), u"Compile the sources");

    // The stored messages were used up.
    if (c.Append) continue;
    catchAction->SetException(true);
    ASSERT_TRUE(RunOnce(*catchAction, tree.Context));
    EXPECT_EQ(tree.Value(u"ERRS"), String());
  }

  TTree tree;
  tree.Add<TQLTryAction>();
  tree.Add<TQLFinallyAction>();
  auto end = tree.Add<TQLEndBlockAction>();
  // Errors stored in the end action do not make its own run fail. They can be read after the run,
  // and ResetBuildStatus drops them, after which the description of the failed action falls back
  // to the plain name "End".
  end->StoreErrors(u"Copy the files", u"Access denied");
  ASSERT_TRUE(RunOnce(*end, tree.Context));
  EXPECT_EQ(end->GetErrors(), u"Access denied");
  EXPECT_EQ(end->GetErrorActionDescription(), u"Copy the files");
  end->ResetBuildStatus();
  EXPECT_EQ(end->GetErrorActionDescription(), u"End");
  EXPECT_TRUE(end->GetRunResult());
}

// No SetException call is made, so the catch has nothing to handle. The expected walk holds the
// catch itself but not the group below it, while the children of the try and the finally both
// appear.
TEST(TryBlock, CatchWithoutExceptionIsSkippedWithItsChildrenAndTouchesNoVariable) {
  TTree tree;
  tree.AddVariable(u"ERRS", u"untouched");
  auto tryAction = tree.Add<TQLTryAction>();
  auto inTry = tree.Add<TGroupAction>(tryAction, u"in try");
  auto catchAction = tree.Add<TQLExceptAction>();
  catchAction->SetErrorsVariableName(u"ERRS");
  tree.Add<TGroupAction>(catchAction, u"in catch");
  auto finallyAction = tree.Add<TQLFinallyAction>();
  auto inFinally = tree.Add<TGroupAction>(finallyAction, u"in finally");
  auto end = tree.Add<TQLEndBlockAction>();

  const std::vector<IQLActionPtr> ran = tree.Walk();
  EXPECT_EQ(ran, (std::vector<IQLActionPtr>{tryAction, inTry, catchAction, finallyAction, inFinally, end}));
  // The catch was visited and ran, so the skipping shows in its status and in its missing child,
  // not in its absence from the walk.
  EXPECT_EQ(catchAction->GetActionStatus(), bsCompletedSkipped);
  EXPECT_EQ(tree.Value(u"ERRS"), u"untouched");
}

// Two retries allow three runs in all, so the message counts from the retry number plus one: retry
// 1 reads "try 2 of 3" and retry 2 reads "try 3 of 3".
TEST(TryBlock, RetryRunsReportTheirNumberAndANestedBlockStartsAfresh) {
  TTree tree;
  auto tryAction = tree.Add<TQLTryAction>();
  tree.Add<TQLFinallyAction>();
  tree.Add<TQLEndBlockAction>();
  tryAction->SetMaxRetryAttempts(2);
  // Through the action's own lifecycle, which must leave the runner's count alone.
  auto run = [&] {
    tryAction->StartAction(tree.Context);
    const bool result = tryAction->DoExecute();
    tryAction->EndAction(result);
    return result;
  };
  ASSERT_TRUE(run());
  EXPECT_TRUE(tree.Texts().empty()) << "the first run is no retry";
  for (int retry : {1, 2}) {
    tryAction->SetRetryCount(retry);  // what the runner does before it runs the block again
    ASSERT_TRUE(run());
    // The count is read after EndAction. Had starting, running or ending the action cleared it,
    // this would show 0 in place of the number set above.
    EXPECT_EQ(tryAction->GetRetryCount(), retry);
  }
  ASSERT_EQ(tree.Texts(),
            (std::vector<String>{u"Retrying Try block (try 2 of 3)...", u"Retrying Try block (try 3 of 3)..."}));
  EXPECT_EQ(tree.Context->Messages[0].Tag, TStatusTag::Information);
  // Reset is what an enclosing block's new run relies on: with the count back at 0 the next run is
  // again a first run, which gives no message.
  tryAction->Reset();
  EXPECT_EQ(tryAction->GetRetryCount(), 0);
}

// Three runs fail but leave two messages: the default text, then the text with %WHAT% replaced.
// The run with an empty message fails without reporting anything.
TEST(RaiseException, AlwaysFailsAndReportsItsExpandedMessageWhenThereIsOne) {
  TTree tree;
  tree.AddVariable(u"WHAT", u"the tests");
  auto raise = tree.Add<TQLRaiseExceptionAction>();
  EXPECT_EQ(raise->GetDescription(), u"Raise Exception [Exception raised]");
  EXPECT_FALSE(RunOnce(*raise, tree.Context));
  raise->SetExceptionMessage(u"Failed in %WHAT%");
  EXPECT_FALSE(RunOnce(*raise, tree.Context));
  raise->SetExceptionMessage(String());
  EXPECT_FALSE(RunOnce(*raise, tree.Context));
  EXPECT_EQ(tree.Texts(), (std::vector<String>{u"Exception raised", u"Failed in the tests"}));
  EXPECT_FALSE(raise->GetIsErrorFatal());
  EXPECT_FALSE(raise->GetCanHaveScripts());
  TStringList hidden;
  raise->GetHiddenProperties(hidden);
  // An index of 0 or more means that the name is in the list, so both retry settings are hidden
  // for this action.
  EXPECT_GE(hidden.IndexOf(u"MaxRetryAttempts"), 0);
  EXPECT_GE(hidden.IndexOf(u"RetryPauseInterval"), 0);
}

// The stop action returns its build result as its own result: it fails by default and succeeds
// after SetBuildResult(true). With the one run of the exit action that makes the three messages
// checked at the end.
TEST(EndWorkEarly, ExitTargetAndStopRunReportAndOfferNoNextAction) {
  TTree tree;
  auto exit = tree.Add<TQLExitActionListAction>();
  auto stop = tree.Add<TQLStopBuildAction>();
  tree.Add<TGroupAction>();
  EXPECT_EQ(stop->GetDescription(), u"Stop Run [Failure]");

  EXPECT_TRUE(RunOnce(*exit, tree.Context));
  // A group follows as a sibling, so null here does not come from having reached the end of the
  // list.
  EXPECT_EQ(exit->GetNextAction(tree.Context, exit), nullptr) << "the runner decides";
  EXPECT_FALSE(RunOnce(*stop, tree.Context));
  stop->SetBuildResult(true);
  EXPECT_EQ(stop->GetDescription(), u"Stop Run [Success]");
  EXPECT_TRUE(RunOnce(*stop, tree.Context));
  EXPECT_EQ(stop->GetNextAction(tree.Context, stop), nullptr);

  ASSERT_EQ(tree.Context->Messages.size(), 3u);
  EXPECT_EQ(tree.Context->Messages[0].Text, u"Current Target exited");
  EXPECT_EQ(tree.Context->Messages[0].Tag, TStatusTag::Success);
  EXPECT_EQ(tree.Context->Messages[1].Text, u"Run Stopped");
  EXPECT_EQ(tree.Context->Messages[1].Tag, TStatusTag::Error);
  EXPECT_EQ(tree.Context->Messages[2].Tag, TStatusTag::Success);
  EXPECT_EQ(exit->GetActionType(), atExitActionListAction);
  EXPECT_EQ(stop->GetActionType(), atStopAction);
}

}  // namespace
}  // namespace ql::bitest
