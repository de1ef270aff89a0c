// The parallel group inside a real run: children on threads of their own, the thread limit, how a
// failing child fails the group, and stop and terminate reaching every running child.
#include "core/builtinactions/ParallelGroupAction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "core/actions/TestSupport.h"
#include "core/engine/TestSupport.h"
#include "core/appservices/ioc/IoC.h"
#include "core/builtinactions/DelayAction.h"
#include "core/builtinactions/TryExceptFinallyActions.h"
#include "core/engine/Stepping.Stepper.h"
#include "core/engine/Stepping.Target.DependencyRunner.h"
#include "core/messaging/Messages.h"
#include "core/messaging/RecordingChannel.h"
#include "core/project/TestSupport.h"

namespace ql {
namespace {

// What the children saw: the order they started in, the threads they ran on and how many ran at
// once at most.
struct TStartLog {
  // Children on several threads write the members below under this lock. The tests touch them
  // directly only before a run or after it has returned.
  std::mutex Lock;
  std::vector<String> Order;
  std::set<std::thread::id> Threads;
  int Running = 0;
  int MostRunning = 0;
  // Counts starts, not running children: a child that has ended still counts, so the number only
  // grows within a run. It takes the lock because AwaitStarted polls while children are still
  // writing.
  int Started() {
    std::lock_guard<std::mutex> lock(Lock);
    return static_cast<int>(Order.size());
  }
};

// A delay that records its start and end.
class TRecordingDelay : public TQLDelayAction {
 public:
  // Keeps a reference, so the log has to outlive each run of the delay. The fixture's Log member
  // does.
  explicit TRecordingDelay(TStartLog& log) : FLog(log) {}

 protected:
  bool Execute() override {
    {
      // The inner scope gives the lock up before the wait. Held across the delay, it would make
      // the children run one after another and MostRunning could never pass 1.
      std::lock_guard<std::mutex> lock(FLog.Lock);
      FLog.Order.push_back(GetDescription());
      FLog.Threads.insert(std::this_thread::get_id());
      // Counts this child before taking the maximum: with one child already running, Running goes
      // from 1 to 2 and MostRunning becomes 2.
      FLog.MostRunning = std::max(FLog.MostRunning, ++FLog.Running);
    }
    const bool result = TQLDelayAction::Execute();
    std::lock_guard<std::mutex> lock(FLog.Lock);
    // Reached for a delay that was stopped as well, since the base result is kept and returned
    // only afterwards.
    --FLog.Running;
    return result;
  }

 private:
  TStartLog& FLog;
};

// Builds a target whose root holds the group followed by a copy action, runs it through a real
// runner and reads the outcome from the log, the actions' states and the recorded messages.
class ParallelGroup : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    acttest::RegisterTestActionTypes();
    App->Channel = Channel;
    Project = TCoreIoC::Resolve<IQLProject>();
    App->Project = Project;
    Caller = Project->GetActionLists()->AddNewActionList(u"Caller");
    Group = std::make_shared<TQLParallelGroupAction>();
    Group->SetParent(Caller->GetRootAction());
    Group->SetDescription(u"group");
    After = std::make_shared<acttest::TTestCopyAction>();
    After->SetParent(Caller->GetRootAction());
    After->SetDescription(u"after");
    // With a folder the copy action succeeds, so its completed state shows that the run went on
    // past the group.
    After->SetTargetFolder(u"out");
  }

  std::shared_ptr<TRecordingDelay> AddDelay(const String& description, uint32_t ms) {
    auto delay = std::make_shared<TRecordingDelay>(Log);
    // Parenting appends to the group, so the order of the AddDelay calls is the child order the
    // tests expect.
    delay->SetParent(Group);
    delay->SetDescription(description);
    delay->SetDelay(ms);
    return delay;
  }

  bool RunCaller() {
    // Each call makes a new runner but shares the fixture's stepper, so one test can run the
    // caller twice.
    auto runner = TTargetDependencyRunner::Create(App, Stepper, nullptr, Project->GetVariables(), nullptr, nullptr);
    runner->SetProject(Project);
    runner->SetTarget(Caller);
    // Blocks until the run is over, which is why the stop test calls this method on a thread of
    // its own.
    Stepper->ProcessCommands(runner, TSteppingMode::None, nullptr);
    return runner->GetRunResult();
  }

  std::vector<String> Texts(const String& actionID) const { return enginetest::StatusTextsOf(*Channel, actionID); }
  // Matches a whole status text of that action, not a part of one.
  bool Logged(const String& actionID, const String& text) const {
    const std::vector<String> texts = Texts(actionID);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Polls until n children have started (or a generous bound has passed).
  void AwaitStarted(int n) {
    // 500 rounds of 10 ms give the children at least 5 seconds to start.
    for (int i = 0; i < 500 && Log.Started() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A failed assertion leaves only this helper, so the calling test still goes on to end the
    // group and join its thread.
    ASSERT_GE(Log.Started(), n);
  }

  std::shared_ptr<acttest::TFakeApplicationInstance> App = std::make_shared<acttest::TFakeApplicationInstance>();
  std::shared_ptr<TRecordingMessageChannel> Channel = std::make_shared<TRecordingMessageChannel>();
  std::shared_ptr<TStepper> Stepper = std::make_shared<TStepper>(CreateCancellationToken());
  IQLProjectPtr Project;
  ITargetPtr Caller;
  std::shared_ptr<TQLParallelGroupAction> Group;
  std::shared_ptr<acttest::TTestCopyAction> After;
  TStartLog Log;
};

TEST_F(ParallelGroup, ALimitStartsTheChildrenSoManyAtATimeInChildOrder) {
  Group->SetLimitThreads(true);
  Group->SetMaxThreads(2);
  std::vector<std::shared_ptr<TRecordingDelay>> children;
  for (const char16_t* name : {u"c1", u"c2", u"c3", u"c4", u"c5"}) children.push_back(AddDelay(name, 30));

  EXPECT_TRUE(RunCaller());
  // Exactly 2 proves both sides: the limit was kept, and the children did overlap.
  EXPECT_EQ(Log.MostRunning, 2);
  ASSERT_EQ(Log.Order.size(), 5u);
  // The first two start together; the later ones only as running ones end.
  EXPECT_EQ(std::set<String>(Log.Order.begin(), Log.Order.begin() + 2), (std::set<String>{u"c1", u"c2"}));
  EXPECT_EQ(Log.Threads.size(), 5u);
  EXPECT_TRUE(Logged(Group->GetObjectID(), u"Running child actions asynchronously"));
  EXPECT_TRUE(Logged(Group->GetObjectID(), u"Thread Limit: 2"));
  // The children are back under the group and the run went on after it, not through them again.
  for (const auto& child : children) {
    EXPECT_EQ(child->GetParent(), Group);
    EXPECT_EQ(child->GetRunCount(), 1);
  }
  EXPECT_EQ(After->GetActionStatus(), bsCompleted);
}

TEST_F(ParallelGroup, WithoutALimitAllStartAtOnceAndAMaxBelowTwoIsTwo) {
  for (int value : {0, 1, -3}) {
    Group->SetMaxThreads(value);
    EXPECT_EQ(Group->GetMaxThreads(), 2) << value;
  }
  // This setter takes seconds and the getter below answers milliseconds: 3 becomes 3000.
  Group->SetThreadStartDelay(3);
  EXPECT_EQ(Group->GetThreadStartDelayMs(), 3000u);
  Group->SetLimitThreads(true);
  // The limit of 2 shown here is left from the loop above, whose last value, -3, was raised to 2.
  EXPECT_EQ(Group->GetFormattedDescription(), u"ASync Action Group [Thread Limit: 2, Delay Start: 3000ms]");
  // Clears the start delay, so that it plays no part in the run below, which needs the children to
  // overlap.
  Group->SetThreadStartDelayMs(0);

  // Fewer children than the limit: all start at once.
  Group->SetMaxThreads(4);
  // 200 ms is long enough for all three to be running at once, which MostRunning then shows.
  for (const char16_t* name : {u"a", u"b", u"c"}) AddDelay(name, 200);
  EXPECT_TRUE(RunCaller());
  EXPECT_EQ(Log.MostRunning, 3);
}

TEST_F(ParallelGroup, AFailingChildFailsTheGroupWithItsErrors) {
  AddDelay(u"ok", 0);
  auto broken = std::make_shared<acttest::TTestCopyAction>();
  broken->SetParent(Group);
  broken->SetDescription(u"broken");  // no folder: fails
  AddDelay(u"also ok", 0);

  EXPECT_FALSE(RunCaller());
  EXPECT_EQ(Log.Order.size(), 2u);  // the others still ran
  EXPECT_EQ(Group->GetActionStatus(), bsError);
  EXPECT_FALSE(Group->GetErrors().empty());
  // A failing child is an error of the group, not a stop of the build.
  EXPECT_FALSE(Group->GetBuildStopped());
}

TEST_F(ParallelGroup, StopAndTerminateReachEveryRunningChild) {
  for (bool terminate : {false, true}) {
    SCOPED_TRACE(terminate ? "terminate" : "stop");
    // Both rounds share one fixture, and Started counts the entries of Order, so the second round
    // has to begin with an empty list.
    Log.Order.clear();
    Group->RemoveChildren();
    Group->SetLimitThreads(true);
    Group->SetMaxThreads(2);
    std::vector<std::shared_ptr<TRecordingDelay>> children;
    // A delay of a minute cannot end by itself in time, so a quick return means that the signal
    // reached the children.
    for (const char16_t* name : {u"r1", u"r2", u"p1"}) children.push_back(AddDelay(name, 60000));

    // Starts as true, so the false expected below can only come from the run.
    bool result = true;
    std::thread run([&] { result = RunCaller(); });
    // Both slots must be taken before the signal, or there would be no running children for it to
    // reach.
    AwaitStarted(2);
    if (terminate)
      Group->TerminateAction();
    else
      Group->StopSignalled();
    // The join comes before result is read, because the other thread writes it.
    run.join();
    EXPECT_FALSE(result);
    // The pending child never started; the running ones were ended.
    EXPECT_EQ(Log.Started(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(children[static_cast<size_t>(i)]->GetActionStatus(), bsError);
    EXPECT_EQ(children[2]->GetRunCount(), 0);
    // The child that never started has to be back under the group too.
    for (const auto& child : children) EXPECT_EQ(child->GetParent(), Group);
  }
}

TEST_F(ParallelGroup, DisabledRunsTheChildrenInTurnOnTheRunnersThread) {
  Group->SetDisableAsync(true);
  EXPECT_EQ(Group->GetFormattedDescription(), u"ASync Action Group [Async Disabled]");
  for (const char16_t* name : {u"a", u"b"}) AddDelay(name, 0);
  EXPECT_TRUE(RunCaller());
  EXPECT_EQ(Log.Order, (std::vector<String>{u"a", u"b"}));
  // RunCaller is called directly here, so the runner's thread is the test's own.
  EXPECT_EQ(Log.Threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
  EXPECT_TRUE(Logged(Group->GetObjectID(), u"Async disabled - running child actions sequentially"));
}

TEST_F(ParallelGroup, ChildrenThatCannotRunOnAThreadAreRefused) {
  auto tryAction = std::make_shared<TQLTryAction>();
  tryAction->SetParent(Group);
  const String refused =
      u"Action : " + tryAction->GetDescription() + u" - cannot be an immediate child of an async group!";
  EXPECT_FALSE(RunCaller());
  EXPECT_TRUE(Logged(Group->GetObjectID(), refused));

  // One level deeper a try block is allowed.
  Channel->Clear();
  Group->RemoveChildren();
  auto inner = std::make_shared<TGroupAction>();
  inner->SetParent(Group);
  // The same action moves one level down, so the text in refused is still the one to look for.
  tryAction->SetParent(inner);
  auto end = std::make_shared<TQLEndBlockAction>();
  end->SetParent(inner);
  // The result is left unread: only the absence of the refusal matters here.
  RunCaller();
  EXPECT_FALSE(Logged(Group->GetObjectID(), refused));
}

}  // namespace
}  // namespace ql
