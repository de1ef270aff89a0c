// The run state of stepper targets, the shared command loop and the wrapper that delegates to
// another target, driven by a recording target and a stepper stand-in.
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "core/builtinactions/CommentAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/engine/Stepping.StepperTarget.Base.h"
#include "core/engine/TestSupport.h"
#include "core/engine/Stepping.StepperTarget.Nested.h"
#include "core/engine/Stepping.Target.State.h"
#include "core/engine/Stepping.Target.h"
#include "core/variables/TargetParamValues.h"
#include "core/variables/TestSupport.h"
#include "platform/tasks/Tasks.h"

namespace ql {
namespace {

// The Can* answers are the test's to choose.
class TStepperTestState final : public TSteppingTargetState {
 public:
  bool CanRun() const override { return Allowed; }
  bool CanStepOver() const override { return Allowed; }
  bool CanStepInto() const override { return Allowed; }
  bool CanPause() const override { return Allowed; }
  bool CanStop() const override { return Allowed; }
  bool CanTerminateAction() const override { return Allowed; }
  bool CanSkipPauseInterval() const override { return Allowed; }
  // Assign belongs to the base class and does not know Allowed, so a clone starts with Allowed at
  // true whatever the source has.
  ISteppingTargetStatePtr Clone() const override {
    auto copy = std::make_shared<TStepperTestState>();
    copy->Assign(*this);
    return copy;
  }
  bool Allowed = true;
};

using enginetest::TTestStepper;

// Records each handler it reaches; the queued commands are what the user gives while it waits.
class TRecordingTarget final : public TStepperTarget {
 public:
  // The state must be a TStepperTestState, because State() casts to that type and a failed
  // reference cast throws.
  TRecordingTarget() : TStepperTarget(nullptr, std::make_shared<TStepperTestState>()) {}

  void SendRunCommand() override { Calls.push_back("SendRun"); }
  void SendStepOverCommand() override { Calls.push_back("SendStepOver"); }
  void SendStepIntoCommand() override { Calls.push_back("SendStepInto"); }
  void HandleInteruptWithStop(const IStepperPtr&) override { Calls.push_back("InterruptStop"); }
  void InteruptWithPause() override { Calls.push_back("Pause"); }
  void InteruptWithStop() override { Calls.push_back("Stop"); }
  void InteruptWithTerminateAction() override { Calls.push_back("Terminate"); }
  void InteruptWithSkipPauseInterval() override { Calls.push_back("Skip"); }
  TSteppingCommand WaitForCommand() override {
    // An empty queue fails the test instead of blocking it. The Run returned here leads to
    // HandleCommandRun, which stops the state in this class, so the loop still ends.
    if (Commands.empty()) {
      ADD_FAILURE() << "waited with no command left";
      return TSteppingCommand::Run;
    }
    TSteppingCommand command = Commands.front();
    Commands.pop_front();
    return command;
  }
  bool TrySetNextActionToFirstAction() override { return false; }

  void HandleCommandRunFrom(const IStepperPtr&, const IQLActionPtr& action) override {
    Calls.push_back("RunFrom");
    From = action;
    // AfterStart decides what the command loop does next: with asStopped it returns without
    // waiting, with asPaused it starts taking commands from the queue.
    FState->SetTo(AfterStart);
  }
  void HandleCommandStepOverFrom(const IStepperPtr&, const IQLActionPtr& action) override {
    Calls.push_back("StepOverFrom");
    From = action;
    FState->SetTo(AfterStart);
  }
  void HandleCommandStepIntoFrom(const IStepperPtr&, const IQLActionPtr& action) override {
    Calls.push_back("StepIntoFrom");
    From = action;
    FState->SetTo(AfterStart);
  }
  void HandleCommandRun(const IStepperPtr&) override {
    Calls.push_back("Run");
    // Stopping the state is what ends the loop after a Run command.
    FState->SetTo(asStopped);
  }
  // The two step handlers leave the state alone, so a paused target stays paused and the loop asks
  // for the next command.
  void HandleCommandStepOver(const IStepperPtr&) override { Calls.push_back("StepOver"); }
  void HandleCommandStepInto(const IStepperPtr&) override { Calls.push_back("StepInto"); }

  void SetTarget(const ITargetPtr& target) { FTarget = target; }
  // Sets the target's own result, which the loop checks before it looks at the state.
  void SetRunResult(bool value) { FRunResult = value; }
  TStepperTestState& State() { return dynamic_cast<TStepperTestState&>(*FState); }

  std::vector<std::string> Calls;
  std::deque<TSteppingCommand> Commands;
  IQLActionPtr From;
  TTargetState AfterStart = asStopped;
};

TEST(SteppingTargetState, RunStateQueriesAndResult) {
  // Finished covers just the two interrupt states. A plain asStopped is not finished, which is why
  // the command loop tests for stopped and finished separately.
  struct TCase {
    TTargetState State;
    bool Finished, Debugging;
  } cases[] = {
      {asInteruptStopping, true, false}, {asInteruptStopped, true, false}, {asStopped, false, false},
      {asStopping, false, false},        {asPausing, false, false},        {asPaused, false, true},
      {asStepping, false, true},         {asRunning, false, true},
  };
  // One state object passes through all the cases, so each SetTo has to replace what the case
  // before it left.
  TStepperTestState state;
  for (const TCase& c : cases) {
    state.SetTo(c.State);
    EXPECT_EQ(state.GetRunState(), c.State);
    EXPECT_EQ(state.GetIsFinished(), c.Finished) << int(c.State);
    EXPECT_EQ(state.GetIsDebugging(), c.Debugging) << int(c.State);
  }
  // The result needs both flags: true with a stopped result of false gives false, true with true
  // gives true, and false with true gives false again.
  state.SetRunResult(true);
  state.SetBuildStoppedResult(false);
  EXPECT_FALSE(state.GetRunResult());
  state.SetBuildStoppedResult(true);
  EXPECT_TRUE(state.GetRunResult());
  state.SetRunResult(false);
  EXPECT_FALSE(state.GetRunResult());
}

TEST(SteppingTargetState, ResetAndAssignLeaveTheRunResultAndErrorTexts) {
  // Every value is set away from what Reset would give, so that what is cleared and what is kept
  // can be told apart.
  TStepperTestState state;
  state.SetTo(asPaused);
  state.SetRunResult(false);
  state.SetBuildStopped(true);
  state.SetBuildStoppedResult(false);
  state.SetCanTerminate(true);
  state.SetErrorMsgs(u"boom");
  state.SetErrorActionDesc(u"Copy");

  TStepperTestState copy;
  copy.Assign(state);
  EXPECT_TRUE(copy.GetIsPaused());
  EXPECT_TRUE(copy.GetBuildStopped());
  EXPECT_FALSE(copy.GetBuildStoppedResult());
  EXPECT_TRUE(copy.GetCanTerminate());
  // The copied stopped result of false would force GetRunResult to false by itself. Raising it
  // first lets the copy's own run result show through.
  copy.SetBuildStoppedResult(true);
  EXPECT_TRUE(copy.GetRunResult());  // the run result was not copied
  EXPECT_TRUE(copy.GetErrorMsgs().empty());

  state.Reset();
  EXPECT_TRUE(state.GetIsStopped());
  EXPECT_FALSE(state.GetBuildStopped());
  // The stopped result is back to true here, so the false on the next line can come only from the
  // run result that Reset kept.
  EXPECT_TRUE(state.GetBuildStoppedResult());
  EXPECT_FALSE(state.GetRunResult());
  EXPECT_TRUE(state.GetCanTerminate());
  EXPECT_EQ(state.GetErrorMsgs(), u"boom");

  state.SetBuildStopped(true);
  // Unlike Reset, which left the terminate flag set above, this clears it together with the
  // stopped build.
  state.ResetBuildStatus();
  EXPECT_FALSE(state.GetBuildStopped());
  EXPECT_FALSE(state.GetCanTerminate());
  state.ResetErrors();
  EXPECT_TRUE(state.GetErrorMsgs().empty());
  EXPECT_TRUE(state.GetErrorActionDesc().empty());
}

TEST(SteppingTargetState, WatcherIsCalledOnlyBySendStateUpdateAndNeverReentered) {
  auto state = std::make_shared<TStepperTestState>();
  int calls = 0;
  state->SetOnStateChanged([&](const ISteppingTargetStatePtr& changed) {
    ++calls;
    EXPECT_EQ(changed.get(), static_cast<ISteppingTargetState*>(state.get()));
    changed->SendStateUpdate();  // ignored: a call is in progress
  });
  // Neither the change to asRunning nor the repeated call reaches the watcher; the count stays at
  // 0 until an update is sent.
  state->SetTo(asRunning);
  state->SetTo(asRunning);
  EXPECT_EQ(calls, 0);
  state->SendStateUpdate();
  // One outer call counts once. If the nested SendStateUpdate had got through, the watcher would
  // have called itself again without end.
  EXPECT_EQ(calls, 1);

  state->SetOnStateChanged([&](const ISteppingTargetStatePtr&) {
    ++calls;
    throw std::runtime_error("watcher failed");
  });
  // The exception must reach the caller and also release the guard against nested calls. If the
  // guard stayed set, the second call would be ignored, would not throw, and the count would stop
  // at 2 instead of 3.
  EXPECT_THROW(state->SendStateUpdate(), std::runtime_error);
  EXPECT_THROW(state->SendStateUpdate(), std::runtime_error);  // the mark was cleared
  EXPECT_EQ(calls, 3);
}

TEST(StepperTarget, UpdateRunStateLetsInterruptWinAndKeepsOwnErrors) {
  auto target = std::make_shared<TRecordingTarget>();
  // Paused and interrupted are both set. The pause is written first and the interrupt over it, so
  // the state ends as asInteruptStopped.
  target->UpdateRunState(false, true, true, false, true, u"given", u"Given action");
  TStepperTestState& state = target->State();
  EXPECT_TRUE(state.GetIsInteruptedStopped());
  EXPECT_TRUE(state.GetBuildStopped());
  EXPECT_FALSE(state.GetBuildStoppedResult());
  EXPECT_EQ(state.GetErrorMsgs(), u"given");
  EXPECT_EQ(state.GetErrorActionDesc(), u"Given action");

  // With interrupted now false, the pause stands and replaces the earlier interrupt. The run
  // result and the stopped result are both true, so the combined result is true, while the texts
  // of the first update hold against the new ones.
  target->UpdateRunState(true, true, false, true, false, u"other", u"Other action");
  EXPECT_TRUE(state.GetIsPaused());
  EXPECT_TRUE(state.GetRunResult());
  EXPECT_EQ(state.GetErrorMsgs(), u"given");
  EXPECT_EQ(state.GetErrorActionDesc(), u"Given action");
}

TEST(StepperTarget, SetParamValuesReplacesTheOwnListsItems) {
  auto target = std::make_shared<TRecordingTarget>();
  // Held across the call to show that the list object itself stays: whoever already has the
  // pointer sees the new items.
  const ITargetParamValueListPtr own = target->GetParamValues();
  own->AddParamValue(u"OLD", u"1");
  ITargetParamValueListPtr given = CreateTargetParamValueList();
  given->AddParamValue(u"NEW", u"2");
  target->SetParamValues(given);
  EXPECT_EQ(target->GetParamValues(), own);
  ASSERT_EQ(own->GetCount(), 1);
  EXPECT_EQ(own->GetParameterValueItem(0)->GetVariableName(), u"NEW");
}

TEST(StepperTarget, InitialModeStartsFromTheFirstRunnableActionOfTheTarget) {
  vartest::EnsureVariableTypes();
  auto tree = std::make_shared<TTarget>();
  // The comment action comes first under the root but is not runnable, so the search has to pass
  // over it and return the group.
  auto comment = std::make_shared<TCommentAction>();
  comment->SetParent(tree->GetRootAction());
  auto group = std::make_shared<TGroupAction>();
  group->SetParent(tree->GetRootAction());
  struct TCase {
    TSteppingMode Mode;
    const char* Handler;
  } cases[] = {{TSteppingMode::None, "RunFrom"},
               {TSteppingMode::SteppingInto, "StepIntoFrom"},
               {TSteppingMode::SteppingOver, "StepOverFrom"}};
  for (const TCase& c : cases) {
    auto target = std::make_shared<TRecordingTarget>();
    target->SetTarget(tree);
    int completions = 0;
    // The watcher runs after HandleCompleted, so it must already find the state stopped.
    target->SetOnProcessCommandsComplete([&](const IStepperTargetPtr& done, const ISteppingTargetStatePtr& state) {
      ++completions;
      EXPECT_EQ(done.get(), static_cast<IStepperTarget*>(target.get()));
      EXPECT_TRUE(state->GetIsStopped());
    });
    // The null first action is what triggers the search in the tree. AfterStart is left at
    // asStopped, so the loop returns before it would wait, and no commands need to be queued.
    target->ProcessCommands(std::make_shared<TTestStepper>(), c.Mode, nullptr);
    EXPECT_EQ(target->Calls, std::vector<std::string>{c.Handler});
    EXPECT_EQ(target->From, IQLActionPtr(group));
    EXPECT_EQ(completions, 1);
  }
}

TEST(StepperTarget, ATargetWithoutActionsRunsNothingAndNoFirstActionFails) {
  vartest::EnsureVariableTypes();
  auto target = std::make_shared<TRecordingTarget>();
  // The new tree has a root without children, so the start returns before choosing a handler. The
  // state is still stopped, which ends the loop without a wait, and the watcher is told as after
  // any other run.
  target->SetTarget(std::make_shared<TTarget>());
  int completions = 0;
  target->SetOnProcessCommandsComplete(
      [&](const IStepperTargetPtr&, const ISteppingTargetStatePtr&) { ++completions; });
  target->ProcessCommands(std::make_shared<TTestStepper>(), TSteppingMode::None, nullptr);
  EXPECT_TRUE(target->Calls.empty());
  EXPECT_EQ(completions, 1);

  // Without a target there is no root to search and no action to start from, which is an error and
  // not an empty run.
  target->SetTarget(nullptr);
  try {
    target->ProcessCommands(std::make_shared<TTestStepper>(), TSteppingMode::None, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"ProcessInitialStepMode - first action is nil");
  }
  EXPECT_EQ(completions, 2);  // also after the failure
}

TEST(StepperTarget, CommandLoopServesCommandsUntilTheRunStops) {
  auto group = std::make_shared<TGroupAction>();
  struct TCase {
    TSteppingMode StepperMode;
    std::vector<std::string> Calls;
  } cases[] = {
      {TSteppingMode::None, {"StepIntoFrom", "StepOver", "StepInto", "SendRun", "Run"}},
      {TSteppingMode::SteppingOver, {"StepIntoFrom", "StepOver", "StepInto", "Run"}},
  };
  for (const TCase& c : cases) {
    auto target = std::make_shared<TRecordingTarget>();
    target->AfterStart = asPaused;
    // Pause has no handler in the loop: it leaves no entry in Calls but still uses up a turn. Run
    // comes last because it is the command that stops this target.
    target->Commands = {TSteppingCommand::StepOver, TSteppingCommand::Pause, TSteppingCommand::StepInto,
                        TSteppingCommand::Run};
    int updates = 0;
    target->State().SetOnStateChanged([&](const ISteppingTargetStatePtr&) { ++updates; });
    auto stepper = std::make_shared<TTestStepper>();
    stepper->Mode = c.StepperMode;
    // The start follows the mode passed here, giving "StepIntoFrom" in both cases. The stepper's
    // own mode matters later, when the StepInto command is served.
    target->ProcessCommands(stepper, TSteppingMode::SteppingInto, group);
    EXPECT_EQ(target->Calls, c.Calls);
    // Four commands make four waits, the ignored Pause included. Run stops the state, so the fifth
    // pass returns before it sends another update.
    EXPECT_EQ(updates, 4);  // once before each wait
    EXPECT_TRUE(target->Commands.empty());
  }
}

TEST(StepperTarget, CommandLoopEndsOnFinishFailureOrInterrupt) {
  auto group = std::make_shared<TGroupAction>();
  {
    auto target = std::make_shared<TRecordingTarget>();
    // An interrupted state counts as finished, so the loop returns without asking for a command.
    // HandleCompleted then turns it into asStopped, which the last check of this block sees.
    target->AfterStart = asInteruptStopping;
    target->ProcessCommands(std::make_shared<TTestStepper>(), TSteppingMode::None, group);
    EXPECT_EQ(target->Calls, std::vector<std::string>{"RunFrom"});
    EXPECT_TRUE(target->State().GetIsStopped());  // completed
  }
  {
    auto target = std::make_shared<TRecordingTarget>();
    // The state alone would make the loop wait, and the empty command queue would then fail the
    // test. The false result has to end the loop first.
    target->AfterStart = asPaused;
    target->SetRunResult(false);  // a failed run waits for nothing
    target->ProcessCommands(std::make_shared<TTestStepper>(), TSteppingMode::None, group);
    EXPECT_EQ(target->Calls, std::vector<std::string>{"RunFrom"});
  }
  {
    auto target = std::make_shared<TRecordingTarget>();
    target->AfterStart = asPaused;
    auto stepper = std::make_shared<TTestStepper>();
    // Signalled before the run starts, yet the first action is still handed over, since the token
    // is looked at in the loop and not before the start. The loop then calls the stop handler in
    // place of waiting. That handler only records here and leaves the state paused, so it is the
    // loop's own return that ends the run.
    stepper->Token->Signal();
    target->ProcessCommands(stepper, TSteppingMode::None, group);
    EXPECT_EQ(target->Calls, (std::vector<std::string>{"RunFrom", "InterruptStop"}));
  }
}

class TWrapper final : public TDebugTargetNested {
 public:
  bool TrySetNextActionToFirstAction() override { return false; }
  IStepperTargetPtr NestedDebugTarget() const override { return Nested; }
  ISteppingTargetStateSetterPtr CreateFallBackState() const override {
    // Counted to show that the fallback is made once and kept, and that it is not made while a
    // target is wrapped. The counter is mutable because this method is const.
    ++FallBacksMade;
    return std::make_shared<TStepperTestState>();
  }
  void HandleCommandRunFrom(const IStepperPtr&, const IQLActionPtr&) override {}
  // Leaves the wrapped state finished but not stopped, so a later asStopped must come from
  // HandleCompleted. Needs Nested to be set.
  void HandleCommandRun(const IStepperPtr&) override { Nested->State().SetTo(asInteruptStopping); }
  void HandleCommandStepOverFrom(const IStepperPtr&, const IQLActionPtr&) override {}
  void HandleCommandStepIntoFrom(const IStepperPtr&, const IQLActionPtr&) override {}
  void HandleCommandStepOver(const IStepperPtr&) override {}
  void HandleCommandStepInto(const IStepperPtr&) override {}

  std::shared_ptr<TRecordingTarget> Nested;
  mutable int FallBacksMade = 0;
};

TEST(DebugTargetNested, WithoutANestedTargetAnswersAFinishedSuccessfulRun) {
  auto wrapper = std::make_shared<TWrapper>();
  EXPECT_TRUE(wrapper->GetRunResult());
  EXPECT_EQ(wrapper->WaitForCommand(), TSteppingCommand::Run);
  const ISteppingTargetStatePtr state = wrapper->GetStepState();
  // The same object must come back, not an equal one; the count of 1 after two calls confirms it.
  EXPECT_EQ(wrapper->GetStepState(), state);
  EXPECT_EQ(wrapper->FallBacksMade, 1);
  EXPECT_EQ(wrapper->GetTarget(), nullptr);
  EXPECT_EQ(wrapper->GetParamValues(), nullptr);
  // With nothing wrapped these calls have no receiver and must simply return. The update carries a
  // failure and an interrupt, yet the fallback state read earlier is still stopped afterwards.
  wrapper->SendRunCommand();
  wrapper->InteruptWithStop();
  wrapper->UpdateRunState(false, true, true, false, true, u"x", u"y");
  EXPECT_TRUE(state->GetIsStopped());
}

TEST(DebugTargetNested, PassesInterruptsOnlyWhenTheNestedStateAllowsThem) {
  for (bool allowed : {true, false}) {
    auto wrapper = std::make_shared<TWrapper>();
    wrapper->Nested = std::make_shared<TRecordingTarget>();
    // One flag answers every Can* question, so the two passes cover all interrupts let through and
    // all held back.
    wrapper->Nested->State().Allowed = allowed;
    std::vector<IStepperTargetPtr> completed;
    wrapper->SetOnProcessCommandsComplete(
        [&](const IStepperTargetPtr& target, const ISteppingTargetStatePtr&) { completed.push_back(target); });
    // The wrapper just hands the stepper on, and the recording target ignores it, so null will do
    // here.
    wrapper->HandleInteruptWithStop(nullptr);
    wrapper->InteruptWithPause();
    wrapper->InteruptWithStop();
    wrapper->InteruptWithSkipPauseInterval();
    wrapper->InteruptWithTerminateAction();
    // A command, not an interrupt: it is forwarded without asking the state and is therefore the
    // one call recorded when Allowed is false.
    wrapper->SendStepOverCommand();
    if (allowed) {
      EXPECT_EQ(wrapper->Nested->Calls,
                (std::vector<std::string>{"InterruptStop", "Pause", "Stop", "Skip", "Terminate", "SendStepOver"}));
      // Five interrupts get through but one completion arrives, the one from the terminate call,
      // and it names the wrapped target instead of the wrapper.
      ASSERT_EQ(completed.size(), 1u);
      EXPECT_EQ(completed[0], IStepperTargetPtr(wrapper->Nested));
    } else {
      EXPECT_EQ(wrapper->Nested->Calls, std::vector<std::string>{"SendStepOver"});
      EXPECT_TRUE(completed.empty());
    }
    EXPECT_EQ(wrapper->GetStepState(), wrapper->Nested->GetStepState());
    // Reading the state with a target wrapped must not create the fallback.
    EXPECT_EQ(wrapper->FallBacksMade, 0);
  }
}

TEST(DebugTargetNested, CompletionStopsTheNestedState) {
  auto wrapper = std::make_shared<TWrapper>();
  wrapper->Nested = std::make_shared<TRecordingTarget>();
  // Paused, so that the loop does not return at once but waits and takes the queued command
  // through the wrapper.
  wrapper->Nested->State().SetTo(asPaused);
  wrapper->Nested->Commands = {TSteppingCommand::Run};
  // The wrapper's start handler does nothing, so the state is still asPaused when the loop begins.
  // The wait takes Run from the wrapped queue, HandleCommandRun sets asInteruptStopping, the next
  // pass returns, and HandleCompleted sets asStopped on the wrapped state. The null stepper means
  // the loop has no token to check.
  wrapper->ProcessCommands(nullptr, TSteppingMode::None, std::make_shared<TGroupAction>());
  EXPECT_TRUE(wrapper->Nested->State().GetIsStopped());
}

}  // namespace
}  // namespace ql
