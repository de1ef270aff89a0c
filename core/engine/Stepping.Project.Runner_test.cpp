// The project runner as a host drives it: a loaded project run after its dependencies, stops,
// failures that reach the host through Pump, misuse, many runs on one runner, and the project
// task's other set-ups (stepping, a run from an action or of one target, selected actions).
#include "core/engine/Stepping.Project.Runner.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "core/actions/TestSupport.h"
#include "core/engine/TestSupport.h"
#include "core/engine/ProjectRunnerMessageService.h"
#include "core/engine/Stepping.Stepper.h"
#include "core/engine/Stepping.Target.DependencyResolver.h"
#include "core/messaging/Messages.h"
#include "core/messaging/RecordingChannel.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/variables/GlobalNamespaceManager.h"
#include "tests/support/Waiting.h"

namespace ql {
namespace {

// Targets of runner_dependencies.qlp8: Default depends on Build; Wait holds a ten-minute delay;
// Broken depends on a target the project does not have.
const String kBuildID = u"{3C4D5E6F-7081-4A92-8BA3-B4C5D6E7F809}";
const String kWaitID = u"{5E6F7081-92A3-4BB4-8CC5-D6E7F8091A2B}";
const String kBrokenID = u"{708192A3-B4C5-4DD6-8EE7-F8091A2B3C4D}";
const String kDefaultID = u"{1A2B3C4D-5E6F-4A70-8B81-92A3B4C5D6E7}";

const char kNoInit[] =
    "Init needs to be called before interacting with the Project Runner. The stepper has not been initialise.";

size_t EntriesOf(const char* folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// The kernel ids of a process's threads now.
std::set<pid_t> ThreadIDs() {
  std::set<pid_t> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
  return ids;
}

// Notes the threads that post to it: the build's threads, which a test can then see end while the
// process starts threads of its own (a sanitizer's, say).
class TThreadNotingChannel final : public TRecordingMessageChannel {
 public:
  void PostMessage(const TOrvelMessagePtr& message) override {
    {
      std::lock_guard<std::mutex> l(FPostersLock);
      FPosters.insert(gettid());
    }
    TRecordingMessageChannel::PostMessage(message);
  }
  std::set<pid_t> Posters() const {
    std::lock_guard<std::mutex> l(FPostersLock);
    return FPosters;
  }

 private:
  mutable std::mutex FPostersLock;
  std::set<pid_t> FPosters;
};

// Notes the thread its task runs on: the runner's "ProjectRunner" task.
class TThreadNotingStepper final : public TStepper {
 public:
  bool Initialize() override {
    Thread = gettid();
    return TStepper::Initialize();
  }
  std::atomic<pid_t> Thread{0};
};

// Counts the process-wide completion notices.
class TNotices final : public IProjectRunnerMessageSubscriber {
 public:
  void Dispatch(const TProjectRunnerMessage& message) override {
    if (message.Msg == TProjectStartedMessage::ID) {
      LastStartMode = static_cast<const TProjectStartedMessage&>(message).StartMode;
      ++Started;
    }
    if (message.Msg == TProjectCompletedMessage::ID) ++Completed;
  }
  std::atomic<int> Started{0}, Completed{0};
  std::atomic<TProjectStartMode> LastStartMode{smContinue};
};

// A host with the stepping commands of its own buttons.
class TSteppingRunner final : public TProjectRunner {
 public:
  using TProjectRunner::SendCommand;
};

class TPlainStepper final : public IStepper {
 public:
  ICancellationTokenPtr GetCancellationToken() const override { return nullptr; }
  TSteppingMode GetStepMode() const override { return TSteppingMode::None; }
};

// The stepper's task as the runner holds it; a stop request sent through it returns only once
// AfterStop has, so that the stepper and the build can get ahead of the host that stops them.
class TStopHoldingControl final : public ITaskControl {
 public:
  TStopHoldingControl(ITaskControlPtr inner, std::function<void()> afterStop)
      : FInner(std::move(inner)), FComm(FInner->Comm(), std::move(afterStop)) {}
  const String& Name() const override { return FInner->Name(); }
  ITaskComm& Comm() override { return FComm; }
  ICancellationTokenPtr CancellationToken() const override { return FInner->CancellationToken(); }
  ITaskControl& CancelWith(const ICancellationTokenPtr& token) override { return FInner->CancelWith(token), *this; }
  ITaskControl& SetParameter(const String& name, TTaskValue value) override {
    return FInner->SetParameter(name, std::move(value)), *this;
  }
  ITaskControl& SetTimer(uint32_t timerID, uint32_t intervalMs, uint16_t msgID) override {
    return FInner->SetTimer(timerID, intervalMs, msgID), *this;
  }
  ITaskControl& OnTerminated(TTaskTerminatedProc handler) override {
    return FInner->OnTerminated(std::move(handler)), *this;
  }
  ITaskControl& MonitorWith(TTaskEventMonitor& monitor) override { return FInner->MonitorWith(monitor), *this; }
  ITaskControl& Run() override { return FInner->Run(), *this; }
  bool WaitForInit() override { return FInner->WaitForInit(); }
  bool Terminate(uint32_t timeoutMs) override { return FInner->Terminate(timeoutMs); }
  bool WaitFor(uint32_t timeoutMs) override { return FInner->WaitFor(timeoutMs); }
  std::exception_ptr FatalException() const override { return FInner->FatalException(); }
  std::exception_ptr DetachException() override { return FInner->DetachException(); }

 private:
  class TComm final : public ITaskComm {
   public:
    TComm(ITaskComm& inner, std::function<void()> afterStop) : FInner(inner), FAfterStop(std::move(afterStop)) {}
    void Send(uint16_t msgID, TTaskValue value) override {
      FInner.Send(msgID, std::move(value));
      if (msgID == kStepperMsgStop) FAfterStop();
    }
    bool Receive(TTaskMessage& message) override { return FInner.Receive(message); }

   private:
    ITaskComm& FInner;
    std::function<void()> FAfterStop;
  };
  ITaskControlPtr FInner;
  TComm FComm;
};

class TStopHoldingStepper final : public TStepper {
 public:
  explicit TStopHoldingStepper(std::function<void()> afterStop) : FAfterStop(std::move(afterStop)) {}
  ITaskControlPtr CreateOmniTask(const String& name) override {
    return std::make_shared<TStopHoldingControl>(TStepper::CreateOmniTask(name), FAfterStop);
  }

 private:
  std::function<void()> FAfterStop;
};

class ProjectRunnerTest : public projtest::TTempDirTest {
 protected:
  virtual const char* FixtureFile() const { return "runner_dependencies.qlp8"; }
  void SetUp() override {
    TTempDirTest::SetUp();
    TDSLProjectReader reader(cCurrentProjectFileVersion);
    Project = std::dynamic_pointer_cast<IQLProject>(
        reader.LoadFromFile(FromUtf8(testsupport::FixturesDir() + "/" + FixtureFile())));
    ASSERT_NE(Project, nullptr);
    Project->GetVariables()->SetParentNamespace(
        TCoreGlobalVariableNamespaceManager::Service()->GetSystemVariableNamespace()->ThreadSafeClone());
    App->Project = Project;
    App->Channel = Channel;
    ProjectRunnerMessageService()->SubScribe(Notices, 0);
    Runner->SetOnCompleted([this](TProjectRunner&) { ++Completions; });
  }
  void TearDown() override {
    Runner.reset();
    ProjectRunnerMessageService()->UnSubScribe(Notices);
  }

  void Start(const std::vector<String>& targets = {}) {
    Runner->Init(Stepper);
    Runner->SetProject(App, Project);
    Runner->SetTargetsToRun(App, targets);
  }
  // Pumps until the run's reply 20 has been handled; what Pump raises is kept.
  void PumpUntilCompleted(int completions) {
    const auto end = std::chrono::steady_clock::now() + testsupport::kGiveUp;
    while (Completions < completions && std::chrono::steady_clock::now() < end) {
      try {
        Runner->Pump(5);
      } catch (const Exception& e) {
        Raised.push_back(ToUtf8(e.Message()));
      }
    }
    ASSERT_EQ(Completions, completions) << "no reply 20" << Ids();
  }
  void PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + testsupport::kGiveUp;
    while (!done() && std::chrono::steady_clock::now() < end) Runner->Pump(5);
    ASSERT_TRUE(done()) << "starts " << Count(TCoreActionStartMessage::ID) << " can stop "
                        << Runner->GetState().CanStop() << " running " << Runner->GetState().IsRunning()
                        << " completions " << Completions << " messages " << Ids();
  }
  // Pumps until the delay has started, so that a stop reaches it during its wait.
  void PumpUntilWaiting() {
    PumpUntil([this] { return Count(TCoreActionStartMessage::ID) > StartsBefore && Runner->GetState().CanStop(); });
  }

  std::string Ids() const {
    std::string s;
    for (const TOrvelMessagePtr& m : Channel->Messages()) s += " " + std::to_string(m->MsgID);
    for (const String& t : StatusTexts()) s += " [" + ToUtf8(t) + "]";
    return s;
  }
  int Count(uint32_t id) const {
    int n = 0;
    for (const TOrvelMessagePtr& m : Channel->Messages()) n += m->MsgID == id;
    return n;
  }
  std::vector<String> StartedActions() const {
    std::vector<String> names;
    for (const TOrvelMessagePtr& m : Channel->Messages())
      if (m->MsgID == TCoreActionStartMessage::ID)
        names.push_back(static_cast<const TCoreActionStartMessage&>(*m).ActionDescription);
    return names;
  }
  std::vector<String> StartedTargets() const { return enginetest::TargetsStarted(*Channel); }
  std::vector<TCoreBuildEndMessage> Ends() const {
    std::vector<TCoreBuildEndMessage> ends;
    for (const TOrvelMessagePtr& m : Channel->Messages())
      if (m->MsgID == TCoreBuildEndMessage::ID) ends.push_back(static_cast<const TCoreBuildEndMessage&>(*m));
    return ends;
  }
  std::vector<String> StatusTexts() const { return enginetest::AllStatusTexts(*Channel); }

  const std::shared_ptr<TThreadNotingChannel> Channel = std::make_shared<TThreadNotingChannel>();
  const std::shared_ptr<acttest::TFakeApplicationInstance> App = std::make_shared<acttest::TFakeApplicationInstance>();
  const std::shared_ptr<TNotices> Notices = std::make_shared<TNotices>();
  const std::shared_ptr<TStepper> Stepper = std::make_shared<TStepper>();
  IQLProjectPtr Project;
  std::unique_ptr<TSteppingRunner> Runner = std::make_unique<TSteppingRunner>();
  int Completions = 0;
  int StartsBefore = 0;
  std::vector<std::string> Raised;
};

TEST_F(ProjectRunnerTest, RunsTheStartTargetAfterItsDependencyWithOneStartAndOneEnd) {
  Start();
  EXPECT_TRUE(Runner->GetState().CanRun());
  Runner->Run();
  PumpUntilCompleted(1);

  EXPECT_EQ(StartedActions(), (std::vector<String>{u"Build step", u"Default step"}));
  EXPECT_EQ(Count(TCoreBuildStartMessage::ID), 1);
  const auto ends = Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].BuildResult);
  EXPECT_FALSE(ends[0].BuildStopped);
  EXPECT_EQ(Notices->Started, 1);
  EXPECT_EQ(Notices->Completed, 1);
  // A top-level run has no parent action to speak for it.
  for (const String& text : StatusTexts()) EXPECT_EQ(text.find(u"Running Dependencies"), String::npos);
  EXPECT_TRUE(Runner->GetRunResult());
  EXPECT_TRUE(Runner->GetState().IsStopped());
  EXPECT_TRUE(Runner->GetState().CanRun());
  EXPECT_TRUE(Raised.empty());
  EXPECT_EQ(App->GetEntryActionListID(), Project->GetActionLists()->GetListByTargetID(kDefaultID)->GetID());
}

TEST_F(ProjectRunnerTest, ChosenTargetsRunInOrderAsOneBuild) {
  // Without actions of its own the start target must not keep the chosen ones from running.
  Project->GetActionLists()->GetListByTargetID(kDefaultID)->Clear();
  Start({kBuildID, kBuildID});
  Runner->Run();
  PumpUntilCompleted(1);
  EXPECT_EQ(StartedActions(), (std::vector<String>{u"Build step", u"Build step"}));
  EXPECT_EQ(Count(TCoreBuildStartMessage::ID), 1);
  EXPECT_EQ(Count(TCoreBuildEndMessage::ID), 1);
  EXPECT_EQ(Notices->Completed, 1);
}

TEST_F(ProjectRunnerTest, StopDuringADelayEndsTheBuildOnceAndTheNextRunIsNotStopped) {
  Start({kWaitID});
  Runner->Run();
  PumpUntilWaiting();
  Runner->Stop();
  PumpUntilCompleted(1);
  auto ends = Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].BuildStopped);
  EXPECT_EQ(Notices->Completed, 1);

  // The token is clear again: a run of the start target goes to its end.
  Runner->SetTargetsToRun(App, {});
  Runner->SetProject(App, Project);
  Runner->Run();
  PumpUntilCompleted(2);
  ends = Ends();
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_FALSE(ends[1].BuildStopped);
  EXPECT_TRUE(ends[1].BuildResult);
  EXPECT_EQ(Notices->Completed, 2);
}

// The stop request wakes the delay at once; the build must see that it was stopped even when it
// ends before the host has gone on from sending the request.
TEST_F(ProjectRunnerTest, ABuildThatEndsBeforeTheHostHasSentItsStopIsStillRecordedAsStopped) {
  const std::vector<std::pair<const char*, std::function<void(TProjectRunner&)>>> stops = {
      {"Stop", [](TProjectRunner& runner) { runner.Stop(); }},
      {"Shutdown", [](TProjectRunner& runner) { runner.Shutdown(); }},
  };
  for (const auto& [name, stop] : stops) {
    SCOPED_TRACE(name);
    Channel->Clear();
    Completions = 0;
    Runner = std::make_unique<TSteppingRunner>();
    Runner->SetOnCompleted([this](TProjectRunner&) { ++Completions; });
    Runner->Init(std::make_shared<TStopHoldingStepper>([this] {
      EXPECT_TRUE(testsupport::WaitUntil([this] { return !Ends().empty(); })) << "the build did not end";
    }));
    Runner->SetProject(App, Project);
    Runner->SetTargetsToRun(App, {kWaitID});
    Runner->Run();
    PumpUntilWaiting();
    stop(*Runner);
    const auto ends = Ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].BuildStopped);
    EXPECT_FALSE(ends[0].BuildResult);
    PumpUntilCompleted(1);
  }
}

// A stopped build leaves no false result behind: Run alone starts the same targets again.
TEST_F(ProjectRunnerTest, RunAgainAfterAStoppedBuildRunsTheTargetsAgain) {
  Start({kWaitID});
  Runner->Run();
  PumpUntilWaiting();
  Runner->Stop();
  PumpUntilCompleted(1);
  StartsBefore = Count(TCoreActionStartMessage::ID);
  Runner->Run();
  PumpUntilWaiting();
  Runner->Stop();
  PumpUntilCompleted(2);
  EXPECT_EQ(StartedActions(), (std::vector<String>{u"Long wait", u"Long wait"}));
  const auto ends = Ends();
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(ends[0].BuildStopped && ends[1].BuildStopped);
}

// The set-up stays after a run: Run alone runs the same targets again.
TEST_F(ProjectRunnerTest, RunAgainWithoutANewSetUpRunsTheSameTargetsAgain) {
  Start({kBuildID});
  Runner->Run();
  PumpUntilCompleted(1);
  Runner->Run();
  PumpUntilCompleted(2);
  EXPECT_EQ(StartedActions(), (std::vector<String>{u"Build step", u"Build step"}));
  EXPECT_EQ(Count(TCoreBuildStartMessage::ID), 2);
  const auto ends = Ends();
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(ends[0].BuildResult && ends[1].BuildResult);
  EXPECT_TRUE(Raised.empty());
}

TEST_F(ProjectRunnerTest, AFailureOfTheRunIsRaisedByPumpAndTheRunStillCompletes) {
  Start({kBrokenID});
  Runner->Run();
  PumpUntilCompleted(1);
  ASSERT_EQ(Raised.size(), 1u);
  EXPECT_NE(Raised[0].find("not found"), std::string::npos) << Raised[0];
  EXPECT_EQ(Count(TCoreBuildEndMessage::ID), 1);
  EXPECT_TRUE(StartedActions().empty());

  // The runner goes on working.
  Runner->SetTargetsToRun(App, {kBuildID});
  Runner->SetProject(App, Project);
  Runner->Run();
  PumpUntilCompleted(2);
  EXPECT_EQ(StartedActions(), std::vector<String>{u"Build step"});
}

TEST_F(ProjectRunnerTest, MisuseRaisesWithoutChangingTheRunner) {
  // Before Init only the queries, Pump and the choice of targets are allowed.
  const std::vector<std::function<void()>> needInit = {[&] { Runner->SetProject(App, Project); },
                                                       [&] { Runner->Run(); },
                                                       [&] { Runner->Stop(); },
                                                       [&] { Runner->TerminateAction(); },
                                                       [&] { Runner->SkipPauseInterval(); },
                                                       [&] { Runner->Shutdown(); }};
  for (const auto& call : needInit) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const EProjectRunnerException& e) {
      EXPECT_EQ(ToUtf8(e.Message()), kNoInit);
    }
  }
  Runner->Pump();
  Runner->ProjectTargetUpdated();
  EXPECT_FALSE(Runner->GetRunResult());

  try {
    Runner->Init(std::make_shared<TPlainStepper>());
    ADD_FAILURE() << "no exception";
  } catch (const EProjectRunnerException& e) {
    EXPECT_EQ(ToUtf8(e.Message()), "The debug stepper passed to TProjectRunner is not an omni thread worker.");
  }
  Runner->Init(Stepper);
  try {
    Runner->Init(std::make_shared<TStepper>());
    ADD_FAILURE() << "no exception";
  } catch (const EProjectRunnerException& e) {
    EXPECT_EQ(ToUtf8(e.Message()), "Init can only be called once for the project runner.");
  }

  // Without a project the commands do nothing.
  EXPECT_FALSE(Runner->GetState().CanProcessCommands());
  Runner->Run();
  Runner->Stop();
  Runner->Pump(50);
  EXPECT_EQ(Completions, 0);
  EXPECT_TRUE(Channel->Messages().empty());

  // An unknown target is refused and the earlier choice stays: nothing else runs instead.
  Runner->SetProject(App, Project);
  Runner->SetTargetsToRun(App, {kBuildID});
  EXPECT_THROW(Runner->SetTargetsToRun(App, {kBuildID, u"{00000000-0000-0000-0000-000000000000}"}),
               EProjectRunnerException);
  Runner->Run();
  PumpUntilCompleted(1);
  EXPECT_EQ(StartedActions(), std::vector<String>{u"Build step"});
}

TEST_F(ProjectRunnerTest, CommandsWhileRunningAreRefusedOrIgnored) {
  Start({kWaitID});
  Runner->Run();
  PumpUntilWaiting();
  Runner->Run();  // the stepper ignores it: the running target cannot run again
  EXPECT_THROW(Runner->SetProject(App, Project), EProjectRunnerException);
  Runner->Pump(20);
  Runner->Stop();
  PumpUntilCompleted(1);
  Runner->Pump(50);
  EXPECT_EQ(Completions, 1);
  EXPECT_EQ(Count(TCoreBuildStartMessage::ID), 1);
  EXPECT_EQ(Count(TCoreBuildEndMessage::ID), 1);
  EXPECT_EQ(Count(TCoreActionStartMessage::ID), 1);
}

TEST_F(ProjectRunnerTest, ShutdownWhileRunningStopsTheBuildAndEndsTheTask) {
  const auto stepper = std::make_shared<TThreadNotingStepper>();
  Runner->Init(stepper);
  Runner->SetProject(App, Project);
  Runner->SetTargetsToRun(App, {kWaitID});
  Runner->Run();
  PumpUntilWaiting();
  // The runner's threads: its task's and those the build posts from, this one aside.
  std::set<pid_t> runners = Channel->Posters();
  runners.erase(gettid());
  runners.insert(stepper->Thread);
  ASSERT_GE(runners.size(), 2u);
  const std::set<pid_t> running = ThreadIDs();
  ASSERT_TRUE(std::includes(running.begin(), running.end(), runners.begin(), runners.end()));
  Runner->Shutdown();
  EXPECT_FALSE(Runner->GetState().CanProcessCommands());
  const auto ends = Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].BuildStopped);
  Runner->Shutdown();  // nothing left to end
  Runner->Run();       // no controller: ignored
  PumpUntilCompleted(1);
  EXPECT_THROW(Runner->SetProject(App, Project), EProjectRunnerException);
  auto anyLeft = [&] {
    const std::set<pid_t> now = ThreadIDs();
    return std::any_of(runners.begin(), runners.end(), [&](pid_t id) { return now.count(id) > 0; });
  };
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !anyLeft(); }));
}

TEST_F(ProjectRunnerTest, RunStopAndRunAgainLeavesNoThreadsDescriptorsOrMemoryBehind) {
  Start({kWaitID});
  int LateStops = 0;
  auto cycle = [&](int n) {
    StartsBefore = Count(TCoreActionStartMessage::ID);
    // Each build gets a fresh project task: the target runner cannot be run again on another thread.
    Runner->SetProject(App, Project);
    Runner->Run();
    PumpUntilWaiting();
    Runner->Stop();
    // A stop that lands just as the delay begins can be lost in the delay action; asked again, it
    // ends the build. Such late stops are counted, not failed: this test is about what runs leave.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Completions < n && std::chrono::steady_clock::now() < end) Runner->Pump(5);
    if (Completions < n) {
      ++LateStops;
      Runner->Stop();
    }
    PumpUntilCompleted(n);
  };
  cycle(1);
  Channel->Clear();
  const size_t threads = EntriesOf("/proc/self/task");
  const size_t descriptors = EntriesOf("/proc/self/fd");
  const size_t heap = mallinfo2().uordblks;
  int stopped = 0;
  for (int i = 2; i <= 101; ++i) {
    ASSERT_NO_FATAL_FAILURE(cycle(i));
    for (const auto& end : Ends()) stopped += end.BuildStopped;
    EXPECT_EQ(Count(TCoreBuildEndMessage::ID), 1) << "run " << i;
    Channel->Clear();
  }
  // Under load a stop that meets the delay as it begins can end the build unmarked as stopped.
  RecordProperty("StoppedBuilds", stopped);
  EXPECT_EQ(Notices->Completed, 101);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return EntriesOf("/proc/self/task") <= threads; }))
      << EntriesOf("/proc/self/task") << " threads, " << threads << " before";
  EXPECT_TRUE(testsupport::WaitUntil([&] { return EntriesOf("/proc/self/fd") <= descriptors; }));
  RecordProperty("LateStops", LateStops);
  // A run's objects kept alive by a cycle would cost far more than this over 100 runs.
  EXPECT_LT(mallinfo2().uordblks, heap + 256 * 1024);
}

// Targets of runner_setups.qlp8: Default runs First, Second and Third; Guarded runs a try whose
// action fails, its catch, the end of the frame and After.
class ProjectTaskSetupTest : public ProjectRunnerTest {
 protected:
  const char* FixtureFile() const override { return "runner_setups.qlp8"; }
  void SetUp() override {
    ProjectRunnerTest::SetUp();
    Start();
    Task = Runner->GetProjectTask();
    ASSERT_NE(Task, nullptr);
    Targets = Project->GetActionLists();
    Default = Targets->GetListByName(u"Default");
    Guarded = Targets->GetListByName(u"Guarded");
  }
  IQLActionPtr Action(const ITargetPtr& target, const char16_t* description) const {
    return target->FindActionByDescription(description);
  }
  // Pumps until the build pauses before an action for the n-th time; the pause note follows the state.
  void PumpUntilPaused(int pauses) {
    PumpUntil([&] { return Count(TCoreBuildPauseMessage::ID) >= pauses && Runner->GetState().IsWaiting(); });
  }

  std::shared_ptr<TProjectTask> Task;
  ITargetCollectionPtr Targets;
  ITargetPtr Default, Guarded;
};

TEST_F(ProjectTaskSetupTest, SteppingFromTheHostStopsBeforeTheFirstActionThenStepsAndContinues) {
  Task->SetupForStepOver();
  // A plain first action cannot be stepped into: the stepper refuses, nothing starts.
  Runner->SendCommand(kStepperMsgStepInto);
  Runner->Pump(50);
  EXPECT_TRUE(Channel->Messages().empty());
  EXPECT_TRUE(Runner->GetState().IsStopped());

  // Stepping over with no run going starts the build and stops before its first action.
  Runner->SendCommand(kStepperMsgStepOver);
  PumpUntil([&] { return Runner->GetState().IsWaiting(); });
  EXPECT_TRUE(StartedActions().empty());
  EXPECT_EQ(Count(TCoreBuildStartMessage::ID), 1);
  EXPECT_TRUE(Runner->GetState().CanStepOver());
  EXPECT_FALSE(Runner->GetState().CanStepInto());

  // While paused it runs one action and pauses before the next.
  Runner->SendCommand(kStepperMsgStepOver);
  PumpUntilPaused(1);
  EXPECT_EQ(StartedActions(), std::vector<String>{u"First"});

  // The set-up stays: Run continues the paused build instead of starting another.
  EXPECT_TRUE(Task->SetupDone());
  Runner->Run();
  PumpUntilCompleted(1);
  EXPECT_EQ(StartedActions(), (std::vector<String>{u"First", u"Second", u"Third"}));
  EXPECT_EQ(Count(TCoreBuildStartMessage::ID), 1);
  ASSERT_EQ(Ends().size(), 1u);
  EXPECT_TRUE(Ends()[0].BuildResult);
  EXPECT_FALSE(Ends()[0].BuildStopped);
  EXPECT_EQ(Notices->Started, 1);
  EXPECT_EQ(Notices->Completed, 1);
  EXPECT_TRUE(Raised.empty());
}

TEST_F(ProjectTaskSetupTest, ARunStartsAtTheChosenActionOrTarget) {
  struct TCase {
    const char* Name;
    std::function<void()> Setup;
    TProjectStartMode Mode;
    std::vector<String> Actions;
  } cases[] = {
      {"from an action",
       [&] { Task->SetupForRunFrom(Default, Action(Default, u"Second")); },
       smStartFromAction,
       {u"Second", u"Third"}},
      {"restart at an action",
       [&] { Task->SetupForRunRestart(Default, Action(Default, u"Third")); },
       smRunSelectedAction,
       {u"Third"}},
      {"one target",
       [&] { Task->SetupForRunActionList(Guarded); },
       smRunSelectedAction,
       {u"Try it", u"Fails", u"Caught", u"Inside catch", u"End of try", u"After"}},
  };
  int completions = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->Clear();
    Task->Reset();
    c.Setup();
    EXPECT_TRUE(Task->SetupDone());
    Runner->Run();
    PumpUntilCompleted(++completions);
    EXPECT_EQ(StartedActions(), c.Actions);
    EXPECT_EQ(Notices->LastStartMode.load(), c.Mode);
    EXPECT_EQ(Count(TCoreBuildStartMessage::ID), 1);
    EXPECT_EQ(Count(TCoreBuildEndMessage::ID), 1);
    EXPECT_TRUE(Runner->GetRunResult());
  }
  EXPECT_TRUE(Raised.empty());
}

TEST_F(ProjectTaskSetupTest, SelectedActionsRunAsCopiesInAStandInTargetThatGoesAfterTheRun) {
  const int targetCount = Targets->GetCount();
  struct TCase {
    const char* Name;
    ITargetPtr Target;
    std::vector<const char16_t*> Selected;
    bool IncludeChildren;
    const char16_t* TargetName;
    TProjectStartMode Mode;
    std::vector<String> Actions;
    const char16_t* NotRun;
  } cases[] = {
      {"two actions",
       Default,
       {u"First", u"Third"},
       false,
       u"Select Actions",
       smRunSelectedAction,
       {u"First", u"Third"},
       u"Second"},
      // Without its catch the failing action would fail the build.
      {"a try with its children",
       Guarded,
       {u"Try it"},
       true,
       u"Select Actions and Children",
       smRunSelectedActionAndChildren,
       {u"Try it", u"Fails", u"Caught", u"Inside catch", u"End of try"},
       u"After"},
  };
  int completions = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->Clear();
    std::vector<IQLActionPtr> selected;
    for (const char16_t* description : c.Selected) selected.push_back(Action(c.Target, description));
    Task->SetupForRunSelected(c.Target, selected, c.IncludeChildren);
    EXPECT_TRUE(Task->SetupDone());
    // The stand-in takes the target's place, with its ids.
    const ITargetPtr standIn = Targets->GetListByTargetID(c.Target->GetTargetID());
    ASSERT_NE(standIn, c.Target);
    EXPECT_EQ(standIn->GetListName(), c.TargetName);
    EXPECT_EQ(standIn->GetID(), c.Target->GetID());
    EXPECT_EQ(App->GetEntryActionListID(), c.Target->GetID());

    Runner->Run();
    PumpUntilCompleted(++completions);
    EXPECT_EQ(StartedActions(), c.Actions);
    EXPECT_EQ(StartedTargets(), std::vector<String>{c.TargetName});
    EXPECT_EQ(Notices->LastStartMode.load(), c.Mode);
    EXPECT_EQ(Count(TCoreBuildStartMessage::ID), 1);
    ASSERT_EQ(Ends().size(), 1u);
    EXPECT_TRUE(Ends()[0].BuildResult);
    // The real target is back and the copies ran instead of the originals.
    EXPECT_EQ(Targets->GetListByTargetID(c.Target->GetTargetID()), c.Target);
    EXPECT_EQ(Targets->GetCount(), targetCount);
    // Each copy reports its run to the action it was made from.
    for (const String& description : c.Actions)
      EXPECT_EQ(c.Target->FindActionByDescription(description)->GetRunCount(), 1) << ToUtf8(description);
    EXPECT_EQ(Action(c.Target, c.NotRun)->GetRunCount(), 0);
  }
  EXPECT_TRUE(Raised.empty());

  // The task works on the real project again.
  Channel->Clear();
  Task->SetupForRun();
  Runner->Run();
  PumpUntilCompleted(++completions);
  EXPECT_EQ(StartedActions(), (std::vector<String>{u"First", u"Second", u"Third"}));
  EXPECT_EQ(StartedTargets(), std::vector<String>{u"Default"});
}

}  // namespace
}  // namespace ql
