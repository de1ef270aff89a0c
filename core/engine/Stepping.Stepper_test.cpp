// The stepper driven by fake targets: which target a command reaches, how a finished target's
// outcome reaches its caller, when the host hears of a changed summary, and where the host's
// events run.
#include "core/engine/Stepping.Stepper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/actions/TestSupport.h"
#include "core/engine/MainThread.h"
#include "core/engine/Stepping.Target.State.h"
#include "core/foundation/Utils.h"
#include "core/project/Project.h"
#include "tests/support/Waiting.h"

namespace ql {
namespace {

// The Can* answers are the test's to choose.
class TFakeState final : public TSteppingTargetState {
 public:
  bool CanRun() const override { return Run; }
  bool CanStepOver() const override { return StepOver; }
  bool CanStepInto() const override { return StepInto; }
  bool CanPause() const override { return Pause; }
  bool CanStop() const override { return Stop; }
  bool CanTerminateAction() const override { return Terminate; }
  bool CanSkipPauseInterval() const override { return Skip; }
  // The seven answers are fields of this class, so they are copied one by one after Assign. A flag
  // added to the class must be added here too, or a clone would fall back to that flag's default.
  ISteppingTargetStatePtr Clone() const override {
    auto copy = std::make_shared<TFakeState>();
    copy->Assign(*this);
    copy->Run = Run, copy->StepOver = StepOver, copy->StepInto = StepInto, copy->Pause = Pause;
    copy->Stop = Stop, copy->Terminate = Terminate, copy->Skip = Skip;
    return copy;
  }
  // Clears Run as well, the one answer that starts out true, so a test can then switch on just the
  // flag it is about.
  void AllowNothing() { Run = StepOver = StepInto = Pause = Stop = Terminate = Skip = false; }

  // Only Run starts true. Together with a stopped run state this gives the same flags as a default
  // TSummaryState, so a new fake target as base changes nothing in the summary.
  bool Run = true, StepOver = false, StepInto = false, Pause = false, Stop = false, Terminate = false, Skip = false;
};

// The fields stand in the order of UpdateRunState's parameters, because the expected outcomes
// below are written as positional lists. The defaulted comparison covers both texts too and lets
// whole vectors of outcomes be compared.
struct TOutcome {
  bool RunResult, Paused, BuildStopped, BuildStoppedResult, Interrupted;
  String ErrorMsgs, ErrorActionDesc;
  bool operator==(const TOutcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TOutcome. It makes a failed comparison show the fields by name.
void PrintTo(const TOutcome& o, std::ostream* os) {
  *os << "{run " << o.RunResult << ", paused " << o.Paused << ", stopped " << o.BuildStopped << ", stopped result "
      << o.BuildStoppedResult << ", interrupted " << o.Interrupted << ", \"" << ToUtf8(o.ErrorMsgs) << "\", \""
      << ToUtf8(o.ErrorActionDesc) << "\"}";
}

// Records what reaches it; the Send*Command calls also queue the command for WaitForCommand, as
// a target runner hands them to its own thread.
class TFakeTarget final : public IStepperTarget {
 public:
  using TBody = std::function<void(const IStepperPtr&, TSteppingMode)>;

  ITargetParamValueListPtr GetParamValues() const override { return nullptr; }
  void SetParamValues(const ITargetParamValueListPtr&) override {}
  // Hands out the shared state itself, not a clone, so a flag that a test sets on State is what
  // the stepper reads the next time it asks.
  ISteppingTargetStatePtr GetStepState() const override { return State; }
  bool GetRunResult() const override { return State->GetRunResult(); }
  ITargetPtr GetTarget() const override { return nullptr; }
  IVariableNameSpacePtr GetVariableNamespace() const override { return nullptr; }
  void SetVariableNamespace(const IVariableNameSpacePtr&) override {}
  void SendRunCommand() override { Command("SendRun", TSteppingCommand::Run); }
  void SendStepOverCommand() override { Command("SendStepOver", TSteppingCommand::StepOver); }
  void SendStepIntoCommand() override { Command("SendStepInto", TSteppingCommand::StepInto); }
  void HandleInteruptWithStop(const IStepperPtr&) override { Record("HandleInteruptWithStop"); }
  // The interrupts are recorded but not queued, so a body blocked in WaitForCommand is not woken
  // by them.
  void InteruptWithPause() override { Record("InteruptWithPause"); }
  void InteruptWithStop() override { Record("InteruptWithStop"); }
  void InteruptWithTerminateAction() override { Record("InteruptWithTerminateAction"); }
  void InteruptWithSkipPauseInterval() override { Record("InteruptWithSkipPauseInterval"); }
  // Returns the oldest queued command, blocking until there is one. After kGiveUp it records a
  // failure and answers Run, so that a body waiting on its own thread can go on to its end instead
  // of hanging the test.
  TSteppingCommand WaitForCommand() override {
    std::unique_lock<std::mutex> lock(FLock);
    // The predicate covers a command queued before the wait began as well as a spurious wake-up.
    // The lock is given up while waiting, which is what lets Command add to the queue.
    if (!FQueued.wait_for(lock, testsupport::kGiveUp, [&] { return !FCommands.empty(); })) {
      ADD_FAILURE() << "no command came";
      return TSteppingCommand::Run;
    }
    TSteppingCommand command = FCommands.front();
    FCommands.pop_front();
    return command;
  }
  bool TrySetNextActionToFirstAction() override { return false; }
  // Record has released FLock before Body starts. That matters because a body may dispatch a
  // command to this same target, and Command then takes the lock, which is not recursive. Without
  // a Body the target finishes at once.
  void ProcessCommands(const IStepperPtr& stepper, TSteppingMode mode, const IQLActionPtr&) override {
    Record("ProcessCommands");
    if (Body) Body(stepper, mode);
  }
  // Called on the caller's target with the outcome of the one it called. It is kept apart from
  // FCalls, so checks on Calls() are not affected by it.
  void UpdateRunState(bool runResult, bool paused, bool buildStopped, bool buildStoppedResult, bool interrupted,
                      const String& errorMsgs, const String& errorActionDesc) override {
    std::lock_guard<std::mutex> lock(FLock);
    FOutcomes.push_back({runResult, paused, buildStopped, buildStoppedResult, interrupted, errorMsgs, errorActionDesc});
  }

  // Returns a copy made under the lock, since commands may arrive on the task's thread while the
  // test reads.
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FCalls;
  }
  std::vector<TOutcome> Outcomes() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FOutcomes;
  }

  const std::shared_ptr<TFakeState> State = std::make_shared<TFakeState>();
  TBody Body;

 private:
  void Record(const char* call) {
    std::lock_guard<std::mutex> lock(FLock);
    FCalls.push_back(call);
  }
  // The call and its command are stored under one lock, so whoever is woken by the command also
  // finds the call recorded.
  void Command(const char* call, TSteppingCommand command) {
    {
      // The inner scope ends the lock before notify_all, so a woken waiter does not run straight
      // into a mutex that is still held.
      std::lock_guard<std::mutex> lock(FLock);
      FCalls.push_back(call);
      FCommands.push_back(command);
    }
    FQueued.notify_all();
  }

  mutable std::mutex FLock;
  std::condition_variable FQueued;
  std::vector<std::string> FCalls;
  std::deque<TSteppingCommand> FCommands;
  std::vector<TOutcome> FOutcomes;
};

using TCalls = std::vector<std::string>;

// Hands the message to the stepper directly on the calling thread, so its effect can be checked on
// the next line without a task or any waiting. The message carries an ID and no data.
void Dispatch(TStepper& stepper, uint16_t msgID) {
  TTaskMessage message{msgID, {}};
  stepper.DispatchMessage(message);
}

// The summaries the stepper's task has sent to its owner so far.
std::vector<std::shared_ptr<TSummaryState>> TakeSummaries(ITaskControl& task) {
  std::vector<std::shared_ptr<TSummaryState>> summaries;
  TTaskMessage message;
  // Drains the queue until nothing is left, so the next call sees only what was sent in between.
  // An empty result means that nothing was sent, and a message of any other kind is a failure.
  while (task.Comm().Receive(message)) {
    EXPECT_EQ(message.MsgID, kStepperMsgSummaryState);
    summaries.push_back(message.MsgData.AsObject<TSummaryState>());
    EXPECT_NE(summaries.back(), nullptr);
  }
  return summaries;
}

// Waits for the task to be initialised before handing it back, so the tests start from a running
// task. The caller has to hold on to the pointer for as long as the stepper should have its task.
ITaskControlPtr RunningTask(TStepper& stepper) {
  ITaskControlPtr task = stepper.CreateOmniTask(u"ProjectRunner");
  task->Run();
  EXPECT_TRUE(task->WaitForInit());
  return task;
}

TEST(Stepper, ACommandReachesTheCurrentTargetOnlyWhenItsStateAllowsIt) {
  struct TCase {
    uint16_t MsgID;
    // Points to the one answer that gates the command. The test switches it on through this
    // pointer, which keeps a single test body for all seven commands.
    bool TFakeState::*Allowed;
    const char* Call;
    TSteppingMode Mode;
  } cases[] = {
      {kStepperMsgRun, &TFakeState::Run, "SendRun", TSteppingMode::None},
      {kStepperMsgStepInto, &TFakeState::StepInto, "SendStepInto", TSteppingMode::SteppingInto},
      {kStepperMsgStepOver, &TFakeState::StepOver, "SendStepOver", TSteppingMode::SteppingOver},
      {kStepperMsgPause, &TFakeState::Pause, "InteruptWithPause", TSteppingMode::None},
      {kStepperMsgStop, &TFakeState::Stop, "InteruptWithStop", TSteppingMode::None},
      {kStepperMsgTerminate, &TFakeState::Terminate, "InteruptWithTerminateAction", TSteppingMode::None},
      {kStepperMsgSkipPauseInterval, &TFakeState::Skip, "InteruptWithSkipPauseInterval", TSteppingMode::None},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Call);
    auto stepper = std::make_shared<TStepper>();
    auto base = std::make_shared<TFakeTarget>();
    stepper->Init(base);
    // Start from a mode the command would change.
    const bool overFirst = c.Mode != TSteppingMode::SteppingOver;
    // Most rows are primed with a step over. The step over row itself is primed with a step into,
    // because its own mode would already be SteppingOver and the later check could not see a
    // change.
    base->State->StepOver = overFirst;
    base->State->StepInto = !overFirst;
    Dispatch(*stepper, overFirst ? kStepperMsgStepOver : kStepperMsgStepInto);
    const TSteppingMode before = stepper->GetStepMode();
    // If the mode already matched, the checks below would pass whether or not the command had any
    // effect.
    ASSERT_NE(before, c.Mode);
    const TCalls primed = base->Calls();

    base->State->AllowNothing();
    // A refused command must leave both the calls and the mode alone. The timer message is sent
    // along with it and must not reach the target either.
    Dispatch(*stepper, c.MsgID);
    Dispatch(*stepper, kStepperMsgTimer);
    EXPECT_EQ(base->Calls(), primed);
    EXPECT_EQ(stepper->GetStepMode(), before);

    (*base->State).*c.Allowed = true;
    // The same message now gets through and adds exactly one call: in the first row {SendStepOver}
    // grows to {SendStepOver, SendRun} and the mode goes from SteppingOver to None.
    Dispatch(*stepper, c.MsgID);
    TCalls expected = primed;
    expected.push_back(c.Call);
    EXPECT_EQ(base->Calls(), expected);
    EXPECT_EQ(stepper->GetStepMode(), c.Mode);
  }
}

TEST(Stepper, CommandsGoToTheInnermostTargetThenBackDownTheStack) {
  auto stepper = std::make_shared<TStepper>();
  Dispatch(*stepper, kStepperMsgRun);  // neither base nor stack: nothing to tell
  EXPECT_EQ(stepper->PopTarget(), nullptr);
  EXPECT_EQ(stepper->PeekTarget(), nullptr);

  auto base = std::make_shared<TFakeTarget>();
  auto outer = std::make_shared<TFakeTarget>();
  auto inner = std::make_shared<TFakeTarget>();
  // Run is already true by default, so all three targets would accept both commands used here.
  // Which one receives a command is then decided by its place alone.
  for (auto* t : {base.get(), outer.get(), inner.get()}) t->State->StepOver = true;
  stepper->Init(base);
  stepper->PushTarget(outer);
  stepper->PushTarget(inner);
  // The base target is not on the stack and is not counted. It gets commands only while the stack
  // is empty.
  EXPECT_EQ(stepper->TargetCount(), 2);
  EXPECT_EQ(stepper->PeekTarget(), inner);

  Dispatch(*stepper, kStepperMsgStepOver);
  EXPECT_EQ(inner->Calls(), TCalls{"SendStepOver"});
  EXPECT_TRUE(outer->Calls().empty());
  EXPECT_TRUE(base->Calls().empty());
  EXPECT_EQ(stepper->GetStepMode(), TSteppingMode::SteppingOver);

  EXPECT_EQ(stepper->PopTarget(), inner);
  Dispatch(*stepper, kStepperMsgRun);
  EXPECT_EQ(outer->Calls(), TCalls{"SendRun"});
  EXPECT_EQ(stepper->PopTarget(), outer);
  Dispatch(*stepper, kStepperMsgRun);
  EXPECT_EQ(base->Calls(), TCalls{"SendRun"});

  // Reset forgets the base target too.
  stepper->PushTarget(outer);
  stepper->Reset();
  EXPECT_EQ(stepper->TargetCount(), 0);
  // Both targets still allow Run, so their unchanged call lists show that the stepper no longer
  // knows them, not that they refused.
  Dispatch(*stepper, kStepperMsgRun);
  EXPECT_EQ(base->Calls(), TCalls{"SendRun"});
  EXPECT_EQ(outer->Calls(), TCalls{"SendRun"});
}

TEST(Stepper, RefusesNoTarget) {
  auto stepper = std::make_shared<TStepper>();
  try {
    stepper->PushTarget(nullptr);
    ADD_FAILURE() << "pushed none";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Nil target is being pushed on the stack!");
  }
  // Init reports a null base target with EArgumentException. Catching just that type means that
  // any other exception leaves the test body and fails the test.
  try {
    stepper->Init(nullptr);
    ADD_FAILURE() << "took none as base target";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), u"ABaseTarget in TStepper.Init was passed as nil");
  }
  EXPECT_EQ(stepper->TargetCount(), 0);
}

TEST(Stepper, AFinishedTargetHandsItsOutcomeToItsCaller) {
  struct TCase {
    const char* Name;
    std::function<void(TStepper&, TFakeTarget&)> Run;
    TOutcome Expected;
  } cases[] = {
      {"ends successfully; earlier errors are cleared",
       [](TStepper&, TFakeTarget& t) { t.State->SetTo(asStopped); },
       {true, false, false, true, false, u"", u""}},
      {"stops the build after an error",
       [](TStepper&, TFakeTarget& t) {
         // The body sets its own error texts and they arrive at the caller, while the text set
         // before the run does not. Clearing therefore has to happen before the target's body
         // runs, not after it.
         t.State->SetBuildStopped(true);
         t.State->SetBuildStoppedResult(false);
         t.State->SetErrorMsgs(u"boom");
         t.State->SetErrorActionDesc(u"Copy files");
         t.State->SetTo(asInteruptStopping);
       },
       {false, false, true, false, true, u"boom", u"Copy files"}},
      {"ends while the user steps into it",
       [](TStepper& s, TFakeTarget& t) {
         // The flag has to be on first, or the stepper would ignore the command. This is the only
         // case that steps into the target and the only one whose caller is told Paused.
         t.State->StepInto = true;
         Dispatch(s, kStepperMsgStepInto);
         t.State->SetRunResult(false);
         t.State->SetTo(asInteruptStopped);
       },
       {false, true, false, true, true, u"", u""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto stepper = std::make_shared<TStepper>();
    auto caller = std::make_shared<TFakeTarget>();
    auto called = std::make_shared<TFakeTarget>();
    called->State->SetErrorMsgs(u"from an earlier run");
    int keptCalls = 0;
    // Counts calls to the callback the target had before the run. The stepper puts its own in
    // place while the target runs and has to put this one back afterwards: the count is 0 after
    // the run and 1 after the next update.
    called->State->SetOnStateChanged([&](const ISteppingTargetStatePtr&) { ++keptCalls; });
    called->Body = [&](const IStepperPtr& s, TSteppingMode mode) {
      EXPECT_EQ(s.get(), static_cast<IStepper*>(stepper.get()));
      EXPECT_EQ(mode, TSteppingMode::SteppingOver);
      EXPECT_EQ(stepper->PeekTarget(), called);
      // The two are the caller and the called target, which ProcessCommands pushes before it runs
      // the body.
      EXPECT_EQ(stepper->TargetCount(), 2);
      called->State->SendStateUpdate();  // reaches the stepper, not the kept callback
      c.Run(*stepper, *called);
    };
    // The caller has to be on the stack before the call, since the outcome goes to the target
    // directly below the finished one.
    stepper->PushTarget(caller);
    stepper->ProcessCommands(called, TSteppingMode::SteppingOver, nullptr);

    // Comparing with a list of one also checks that the caller is told once and not again when the
    // target is popped.
    EXPECT_EQ(caller->Outcomes(), std::vector<TOutcome>{c.Expected});
    EXPECT_EQ(stepper->PeekTarget(), caller);
    EXPECT_EQ(keptCalls, 0);
    called->State->SendStateUpdate();
    EXPECT_EQ(keptCalls, 1);
  }
}

TEST(Stepper, AnOutermostTargetHasNoCallerToTell) {
  auto stepper = std::make_shared<TStepper>();
  auto base = std::make_shared<TFakeTarget>();
  auto target = std::make_shared<TFakeTarget>();
  stepper->Init(base);
  // The stack is empty here, so there is no caller. The base target set by Init is not taken for
  // one, and the finished target is not sent its own outcome.
  stepper->ProcessCommands(target, TSteppingMode::None, nullptr);
  EXPECT_EQ(target->Calls(), TCalls{"ProcessCommands"});
  EXPECT_EQ(stepper->TargetCount(), 0);
  EXPECT_TRUE(base->Outcomes().empty());
  EXPECT_TRUE(target->Outcomes().empty());
}

TEST(Stepper, AFailingTargetIsStillPoppedAndItsCallerTold) {
  struct TCase {
    const char* Name;
    std::function<void()> Fail;
    TOutcome Expected;
  } cases[] = {
      {"parameter error: the build goes on",
       [] { throw ETargetParameterException(u"Error : Setting Parameter [x] - [bad]"); },
       {false, false, false, true, false, u"", u""}},
      {"any other error stops the build",
       [] { throw Exception(u"broken"); },
       {false, false, true, false, false, u"", u""}},
  };
  // Both failures give a false run result and differ in the build: a parameter error leaves
  // BuildStopped false with a true result, any other error sets BuildStopped with a false result.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto stepper = std::make_shared<TStepper>();
    auto caller = std::make_shared<TFakeTarget>();
    auto called = std::make_shared<TFakeTarget>();
    int keptCalls = 0;
    called->State->SetOnStateChanged([&](const ISteppingTargetStatePtr&) { ++keptCalls; });
    called->Body = [&](const IStepperPtr&, TSteppingMode) {
      // The expected texts are empty although this one is set just before the throw: after a
      // failure the outcome is not taken from the target's state.
      called->State->SetErrorMsgs(u"not read after a failure");
      c.Fail();
    };
    stepper->PushTarget(caller);
    // The exception still reaches whoever called ProcessCommands, after the pop and the report.
    // Exception is the base type here, so the check holds for both cases.
    EXPECT_THROW(stepper->ProcessCommands(called, TSteppingMode::None, nullptr), Exception);
    EXPECT_EQ(caller->Outcomes(), std::vector<TOutcome>{c.Expected});
    EXPECT_EQ(stepper->PeekTarget(), caller);
    // The target's earlier callback has to come back on the failing path as well.
    called->State->SendStateUpdate();
    EXPECT_EQ(keptCalls, 1);
  }
  // With nobody on the stack to tell, the error must still come out, and as its own type.
  auto stepper = std::make_shared<TStepper>();
  auto called = std::make_shared<TFakeTarget>();
  called->Body = [](const IStepperPtr&, TSteppingMode) { throw ETargetParameterException(u"bad"); };
  EXPECT_THROW(stepper->ProcessCommands(called, TSteppingMode::None, nullptr), ETargetParameterException);
}

TEST(Stepper, SendsASummaryOnlyWhenAFlagChanges) {
  auto stepper = std::make_shared<TStepper>();
  // The task runs before Init, so a summary sent by Init would show up in the check that follows.
  ITaskControlPtr task = RunningTask(*stepper);
  auto base = std::make_shared<TFakeTarget>();

  // A stopped target that can run reads as a fresh summary.
  stepper->Init(base);
  EXPECT_TRUE(TakeSummaries(*task).empty());

  base->State->SetTo(asRunning);
  base->State->Run = false;
  base->State->Pause = base->State->Stop = true;
  base->State->SendStateUpdate();
  // The second update finds the flags that the first one has just sent, so one summary is expected
  // for the two.
  base->State->SendStateUpdate();
  std::vector<std::shared_ptr<TSummaryState>> sent = TakeSummaries(*task);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0]->GetIsRunning());
  EXPECT_FALSE(sent[0]->GetIsStopped());
  EXPECT_FALSE(sent[0]->GetCanRun());
  EXPECT_TRUE(sent[0]->GetCanPause());
  EXPECT_TRUE(sent[0]->GetCanStop());
  EXPECT_TRUE(sent[0]->GetCanProcessCommands());

  // A run state that differs only where the summary does not look sends nothing.
  base->State->SetErrorMsgs(u"ignored");
  base->State->SetBuildStopped(true);
  stepper->TargetUpdated();
  EXPECT_TRUE(TakeSummaries(*task).empty());

  // Two changes in a row, the second from a target on the stack.
  base->State->SetTo(asPaused);
  base->State->StepOver = base->State->StepInto = base->State->Run = true;
  stepper->TargetUpdated();
  auto called = std::make_shared<TFakeTarget>();
  called->Body = [&](const IStepperPtr&, TSteppingMode) {
    // Leaves Terminate as the only command allowed, so this summary differs from the base target's
    // in several flags and the two can be told apart by content and order.
    called->State->AllowNothing();
    called->State->Terminate = true;
    called->State->SetTo(asRunning);
    called->State->SendStateUpdate();
  };
  stepper->ProcessCommands(called, TSteppingMode::None, nullptr);
  sent = TakeSummaries(*task);
  // Exactly two: pushing the target and popping it send nothing by themselves, although each
  // changes whose flags are current.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0]->GetIsWaiting());
  EXPECT_TRUE(sent[0]->GetCanStepOver());
  EXPECT_TRUE(sent[0]->GetCanStepInto());
  EXPECT_FALSE(sent[0]->GetCanTerminateAction());
  EXPECT_TRUE(sent[1]->GetCanTerminateAction());
  EXPECT_FALSE(sent[1]->GetIsWaiting());
  EXPECT_FALSE(sent[1]->GetCanStepOver());
}

TEST(Stepper, TheSummariesSentAreTheSameWithTheFastPathsOnOrOff) {
  // An update that leaves the stepper's flags as they are is dropped by the state itself when the
  // fast paths are on; a state whose own flags did not move must still send once another target
  // changed the summary.
  auto run = [](bool fast) {
    // The switch outlives the stepper, so it is set before anything is built and turned on again
    // before the lambda returns.
    SetFastPathsOn(fast);
    auto stepper = std::make_shared<TStepper>();
    ITaskControlPtr task = RunningTask(*stepper);
    auto base = std::make_shared<TFakeTarget>();
    stepper->Init(base);
    std::vector<int> sent;
    auto take = [&] {
      for (const std::shared_ptr<TSummaryState>& summary : TakeSummaries(*task)) sent.push_back(summary->Flags());
      // Flags() is never negative, so -1 cannot be mistaken for a summary. The marker also records
      // updates that sent nothing, which makes the two runs comparable update by update.
      sent.push_back(-1);  // the end of one update's summaries
    };
    base->State->SetTo(asRunning);
    base->State->Run = false;
    base->State->Pause = base->State->Stop = true;
    for (int i = 0; i < 3; ++i) {
      // Only the first round sends: pause 4, stop 64, process commands 128 and running 512 make
      // 708. The list then reads 708, -1, -1, -1.
      base->State->SendStateUpdate();
      take();
    }
    // The fake answers CanTerminateAction from its own Terminate field, so this call changes the
    // state without moving a summary flag.
    base->State->SetCanTerminate(true);
    base->State->SendStateUpdate();
    take();
    auto called = std::make_shared<TFakeTarget>();
    called->Body = [&](const IStepperPtr&, TSteppingMode) {
      called->State->AllowNothing();
      // Terminate 1, process commands 128 and running 512 make 641, so the first update in this
      // body differs from the base target's 708 and the second one repeats it.
      called->State->Terminate = true;
      called->State->SetTo(asRunning);
      called->State->SendStateUpdate();
      take();
      called->State->SendStateUpdate();
      take();
      base->State->SendStateUpdate();  // its flags as it last sent them, but not the summary's
      take();
      // Pausing swaps the running bit for the waiting bit: 641 - 512 + 1024 = 1153.
      called->State->SetTo(asPaused);
      called->State->SendStateUpdate();
      take();
    };
    stepper->ProcessCommands(called, TSteppingMode::None, nullptr);
    called->State->SendStateUpdate();  // no longer watched
    take();
    base->State->SendStateUpdate();
    take();
    base->State->SetTo(asStopped);
    base->State->SendStateUpdate();
    take();
    SetFastPathsOn(true);
    return sent;
  };
  const std::vector<int> fast = run(true);
  EXPECT_EQ(fast, run(false));
  // One marker for each take(): three in the loop, one after it, four in the body and three at the
  // end. The next check asks for at least four summaries besides, so two equal but empty runs
  // could not pass.
  EXPECT_GE(std::count(fast.begin(), fast.end(), -1), 11);
  EXPECT_GE(fast.size(), 11u + 4u) << "the sequence changes the summary";
}

TEST(Stepper, EverySummaryFlagHasABitOfItsOwn) {
  // The stepper tells "nothing changed" from the bits alone: two flags sharing a bit would lose an update.
  struct TFlag {
    bool (TSummaryState::*Get)() const;
    void (TSummaryState::*Set)(bool);
  };
  const TFlag flags[] = {{&TSummaryState::GetCanTerminateAction, &TSummaryState::SetCanTerminateAction},
                         {&TSummaryState::GetCanSkipPauseInterval, &TSummaryState::SetCanSkipPauseInterval},
                         {&TSummaryState::GetCanPause, &TSummaryState::SetCanPause},
                         {&TSummaryState::GetCanRun, &TSummaryState::SetCanRun},
                         {&TSummaryState::GetCanStepOver, &TSummaryState::SetCanStepOver},
                         {&TSummaryState::GetCanStepInto, &TSummaryState::SetCanStepInto},
                         {&TSummaryState::GetCanStop, &TSummaryState::SetCanStop},
                         {&TSummaryState::GetCanProcessCommands, &TSummaryState::SetCanProcessCommands},
                         {&TSummaryState::GetIsStopped, &TSummaryState::SetIsStopped},
                         {&TSummaryState::GetIsRunning, &TSummaryState::SetIsRunning},
                         {&TSummaryState::GetIsWaiting, &TSummaryState::SetIsWaiting}};
  const TSummaryState fresh;
  unsigned seen = 0;
  for (const TFlag& flag : flags) {
    // Each round starts from a fresh copy and flips one flag through its getter, so CanRun,
    // CanProcessCommands and IsStopped, which start true, are turned off and the others on.
    TSummaryState changed = fresh;
    (changed.*flag.Set)(!(fresh.*flag.Get)());
    ASSERT_TRUE(changed.IsDifferent(fresh));
    // The exclusive or leaves just the bits that moved. For CanRun it is 384 ^ 392 = 8, and 8 & 7
    // = 0 shows a single bit; two bits such as 12 would leave 12 & 11 = 8.
    const unsigned bit = static_cast<unsigned>(changed.Flags() ^ fresh.Flags());
    EXPECT_TRUE(bit != 0 && (bit & (bit - 1)) == 0) << "one bit per flag";
    EXPECT_EQ(seen & bit, 0u) << "a bit of its own";
    seen |= bit;
  }
}

TEST(Stepper, CancellationTokenAndSummaryFollowTheStepperKind) {
  // The host's stepper stops with its task's token, and has none without a task.
  auto hostStepper = std::make_shared<TStepper>();
  EXPECT_EQ(hostStepper->GetCancellationToken(), nullptr);
  {
    // The inner scope lets go of the task at its end, after which the stepper must answer with no
    // token again.
    ITaskControlPtr task = RunningTask(*hostStepper);
    EXPECT_EQ(hostStepper->GetCancellationToken(), task->CancellationToken());
    EXPECT_NE(task->CancellationToken(), nullptr);
  }
  EXPECT_EQ(hostStepper->GetCancellationToken(), nullptr);

  // A private stepper keeps its own token and never sends, even inside a task.
  ICancellationTokenPtr token = CreateCancellationToken();
  auto privateStepper = std::make_shared<TStepper>(token);
  EXPECT_EQ(privateStepper->GetCancellationToken(), token);
  ITaskControlPtr task = RunningTask(*privateStepper);
  EXPECT_EQ(privateStepper->GetCancellationToken(), token);
  auto base = std::make_shared<TFakeTarget>();
  // Running and then paused both differ from a fresh summary, so a stepper that reports to a host
  // would have something to send here.
  base->State->SetTo(asRunning);
  privateStepper->Init(base);
  base->State->SetTo(asPaused);
  privateStepper->TargetUpdated();
  EXPECT_TRUE(TakeSummaries(*task).empty());
}

// The host's commands travel through the task to a target that runs on a thread of its own.
TEST(Stepper, CommandsThroughTheTaskReachATargetRunningElsewhere) {
  auto stepper = std::make_shared<TStepper>();
  ITaskControlPtr task = RunningTask(*stepper);
  auto target = std::make_shared<TFakeTarget>();
  target->State->AllowNothing();
  std::atomic<TSteppingMode> modeSeen{TSteppingMode::None};
  std::atomic<bool> waiting{false};
  target->Body = [&](const IStepperPtr& s, TSteppingMode) {
    // The flag and the state are set before the update goes out, because the host answers the
    // summary with a command that the stepper checks against these same flags.
    target->State->StepInto = true;
    target->State->SetTo(asPaused);
    target->State->SendStateUpdate();
    waiting = true;
    EXPECT_EQ(target->WaitForCommand(), TSteppingCommand::StepInto);
    // Read as soon as the command wakes this thread, so the stepper has to set the mode before it
    // passes the command on.
    modeSeen = s->GetStepMode();
    target->State->StepInto = false;
    target->State->Run = true;
    target->State->SetTo(asStepping);
    target->State->SendStateUpdate();
    EXPECT_EQ(target->WaitForCommand(), TSteppingCommand::Run);
    target->State->SetTo(asStopped);
  };
  // ProcessCommands returns only when the body has ended, and the body waits for commands sent
  // further down, so it needs a thread of its own.
  std::thread processing([&] { stepper->ProcessCommands(target, TSteppingMode::None, nullptr); });

  // Every summary says what the host may send next.
  auto nextSummary = [&]() -> std::shared_ptr<TSummaryState> {
    const auto end = std::chrono::steady_clock::now() + testsupport::kGiveUp;
    TTaskMessage message;
    while (std::chrono::steady_clock::now() < end) {
      // Polls until the deadline and gives null when no summary comes, which the assertions after
      // each call test before they look at a flag.
      if (task->Comm().Receive(message)) return message.MsgData.AsObject<TSummaryState>();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
  };
  std::shared_ptr<TSummaryState> summary = nextSummary();
  ASSERT_TRUE(summary && summary->GetCanStepInto());
  task->Comm().Send(kStepperMsgStepInto);
  summary = nextSummary();
  ASSERT_TRUE(summary && summary->GetCanRun());
  task->Comm().Send(kStepperMsgRun);
  // After the join the target has left the stack and no more calls are recorded, so the checks
  // below see final values.
  processing.join();

  EXPECT_TRUE(waiting);
  EXPECT_EQ(modeSeen.load(), TSteppingMode::SteppingInto);
  EXPECT_EQ(stepper->GetStepMode(), TSteppingMode::None);
  EXPECT_EQ(target->Calls(), (TCalls{"ProcessCommands", "SendStepInto", "SendRun"}));
  EXPECT_EQ(stepper->TargetCount(), 0);
}

TEST(Stepper, WithoutHostEventsNothingOpensOrReleases) {
  auto stepper = std::make_shared<TStepper>();
  // The instance starts out non-null to show that a failed open clears the caller's pointer as
  // well as answering false.
  IQLApplicationInstancePtr instance = std::make_shared<acttest::TFakeApplicationInstance>();
  EXPECT_FALSE(stepper->OpenProject(instance, u"/p/child.qlp8", nullptr, true, false));
  EXPECT_EQ(instance, nullptr);
  EXPECT_FALSE(stepper->ReleaseProject(std::make_shared<acttest::TFakeApplicationInstance>(), nullptr));
  stepper->ProjectReady(nullptr);

  // An event that opens nothing answers false as well.
  stepper->SetOnOpenProject([](const String&, const IQLApplicationInstancePtr&, bool, bool) { return nullptr; });
  instance = std::make_shared<acttest::TFakeApplicationInstance>();
  EXPECT_FALSE(stepper->OpenProject(instance, u"/p/child.qlp8", nullptr, true, false));
  EXPECT_EQ(instance, nullptr);
}

// The release event is given file names while ReleaseProject is given instances, so each instance
// needs a project that knows its file name.
std::shared_ptr<acttest::TFakeApplicationInstance> InstanceOf(const String& fileName) {
  auto instance = std::make_shared<acttest::TFakeApplicationInstance>();
  auto project = TQLProject::Create();
  project->SetFileName(fileName);
  instance->Project = project;
  return instance;
}

TEST(Stepper, HostEventsRunOnTheMainThreadWhileTheCallerWaits) {
  auto executor = std::make_shared<TPumpedMainThreadExecutor>();
  SetMainThreadExecutor(executor);
  // Takes the executor out again on every way out of the test, including an early return from the
  // ASSERT below.
  struct TRestore {
    ~TRestore() { SetMainThreadExecutor(nullptr); }
  } restore;

  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::string> ranOffMain;
  auto onMain = [&](const char* what) {
    if (std::this_thread::get_id() != mainThread) ranOffMain.push_back(what);
  };
  auto parent = InstanceOf(u"/p/parent.qlp8");
  auto child = InstanceOf(u"/p/child.qlp8");
  auto stepper = std::make_shared<TStepper>();
  std::vector<String> seen;
  stepper->SetOnOpenProject([&](const String& fileName, const IQLApplicationInstancePtr& p, bool useLog, bool hook) {
    onMain("open");
    EXPECT_EQ(p, parent);
    EXPECT_TRUE(useLog);
    EXPECT_FALSE(hook);
    seen.push_back(fileName);
    return child;
  });
  stepper->SetOnReleaseProject([&](const String& fileName, const String& parentFileName) {
    onMain("release");
    seen.push_back(fileName);
    seen.push_back(parentFileName);
    return true;
  });
  stepper->SetOnProjectReady([&](const IQLApplicationInstancePtr& instance) {
    onMain("ready");
    EXPECT_EQ(instance, child);
  });
  ASSERT_NE(stepper->GetOnOpenProject(), nullptr);

  IQLApplicationInstancePtr opened;
  bool released = false;
  int synced = 0;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // Each call blocks until its event has run on the main thread. The next line relies on that,
    // since it uses the instance which this one opened.
    EXPECT_TRUE(stepper->OpenProject(opened, u"/p/child.qlp8", parent, true, false));
    stepper->ProjectReady(opened);
    released = stepper->ReleaseProject(opened, parent);
    stepper->InternalSync([&] {
      onMain("sync");
      ++synced;
    });
    done = true;
  });
  const auto end = std::chrono::steady_clock::now() + testsupport::kGiveUp;
  while (!done && std::chrono::steady_clock::now() < end) {
    // Runs the queued events on this thread. Going straight to join would leave the worker waiting
    // for events that nobody runs. A result of 0 means that nothing was queued, hence the short
    // sleep.
    if (executor->Pump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();

  EXPECT_EQ(opened, child);
  EXPECT_TRUE(released);
  EXPECT_EQ(synced, 1);
  // The message is evaluated only when the check fails, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(ranOffMain.empty()) << ranOffMain.front();
  EXPECT_EQ(seen, (std::vector<String>{u"/p/child.qlp8", u"/p/child.qlp8", u"/p/parent.qlp8"}));
}

}  // namespace
}  // namespace ql
