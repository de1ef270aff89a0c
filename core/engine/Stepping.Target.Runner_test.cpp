// The target runner over a real project: the messages that frame a build, the error counters, the
// call-depth limit, conditions and event scripts, and runs driven by commands from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "core/actions/OutputMonitor.h"
#include "core/actions/TestSupport.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/builtinactions/TryExceptFinallyActions.h"
#include "core/builtinactions/VariableActions.h"
#include "core/builtinactions/WhileAction.h"
#include "core/appservices/ioc/IoC.h"
#include "core/engine/Stepping.Target.Runner.Thread.h"
#include "core/engine/Stepping.Target.Runner.h"
#include "core/engine/TestSupport.h"
#include "core/foundation/Utils.h"
#include "core/messaging/Messages.h"
#include "core/messaging/RecordingChannel.h"
#include "core/project/TestSupport.h"
#include "core/variables/GlobalNamespaceManager.h"
#include "core/variables/MessageInterest.h"
#include "platform/tasks/Tasks.h"
#include "tests/support/Waiting.h"

namespace ql {

// Works until it is released, stopped or terminated.
class TBlockingAction final : public TQLAction {
  QL_ACTION_CLASS(TBlockingAction)

 public:
  // The terminate case below waits until the run state reports CanTerminateAction before it
  // interrupts, so the action has to allow termination from the start.
  TBlockingAction() { SetCanTerminate(true); }
  // A stop releases the wait but leaves Terminated alone, so Execute returns true. The false
  // result of a stopped run therefore has to come from the stop itself and not from a failed
  // action.
  void StopSignalled() override {
    TQLAction::StopSignalled();
    Release.SetEvent();
  }
  // Terminated is set before Release. In the other order Execute could wake, still read false and
  // return success for an action that was terminated.
  void TerminateAction() override {
    TQLAction::TerminateAction();
    Terminated = true;
    Release.SetEvent();
  }
  // Started is signalled from inside Execute, so a test that has waited for it knows that the
  // action is really under way. The wait that follows has no limit of its own: it ends only
  // through Release, which StopSignalled, TerminateAction or the test sets.
  bool Execute() override {
    Started.SetEvent();
    Release.WaitFor(kInfinite);
    return !Terminated;
  }

  TEvent Started{true, false};
  TEvent Release{true, false};
  std::atomic<bool> Terminated{false};
};

QL_DEFINE_CLASS(TBlockingAction, TQLAction) { b.SerializeAs(u"action.test.blocking"); }

const TQLActionTypeInfo& TBlockingAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Test Blocking", String(), false};
  return info;
}

namespace {

using acttest::TTestCopyAction;

using enginetest::TTestStepper;

// Conditions and event scripts whose outcome the test decides.
class TScriptedEngine final : public IQLActionScriptEngine {
 public:
  // The engine keeps the action it was last given and hands it to both hooks, so one hook can tell
  // which action of the target is asking.
  void SetAction(const IQLActionPtr& action) override { FAction = action; }
  IQLActionPtr GetAction() const override { return FAction; }
  void SetDisableDebugger(bool) override {}
  // The script text is ignored. A set ConditionError throws first, then the OnEvaluate hook
  // decides if there is one, and ConditionResult is used only when both are absent. A case with an
  // error text can thus carry any ConditionResult.
  bool Evaluate(const String&) override {
    if (!ConditionError.empty()) throw Exception(ConditionError);
    if (OnEvaluate) return OnEvaluate(FAction);
    return ConditionResult;
  }
  bool EvaluateScript(const String&, const String&, const String&) override { return true; }
  // The name is recorded before the hook runs, so Ran also lists scripts that go on to fail.
  // Without a hook each script succeeds and leaves its parameters as they were.
  bool ExecuteScript(const String& scriptName, Variant& result, const String&, String& errorText) override {
    Ran.push_back(scriptName);
    if (OnScript) return OnScript(FAction, scriptName, result, errorText);
    return true;
  }
  bool IsRunning() const override { return false; }
  void InterruptScript() override {}

  bool ConditionResult = true;
  String ConditionError;
  std::vector<String> Ran;
  std::function<bool(const IQLActionPtr&, const String&, Variant&, String&)> OnScript;
  std::function<bool(const IQLActionPtr&)> OnEvaluate;

 private:
  IQLActionPtr FAction;
};

// Hands the same engine to each caller, so hooks and results set by a test reach every runner of
// the fixture, and Ran keeps growing until a test clears it. The one language it refuses is
// NoSuchLanguage, for which the null engine brings out the runner's error for a missing engine.
class TScriptedProvider final : public IQLScriptEngineProvider {
 public:
  IQLActionScriptEnginePtr GetScriptEngine(const String& language, bool) override {
    return language == u"NoSuchLanguage" ? nullptr : Engine;
  }
  // The engine outlives the action's use of it, so the action is taken out again here. Otherwise
  // the shared engine would keep the last action alive after its target was cleared.
  void ReleaseScriptEngine(const IQLActionScriptEnginePtr& engine, bool) override { engine->SetAction(nullptr); }
  IQLActionScriptEnginePtr GetEngineForAction(const IQLActionPtr&) override { return nullptr; }
  std::shared_ptr<TScriptedEngine> Engine = std::make_shared<TScriptedEngine>();
};

class TargetRunner : public projtest::TTempDirTest {
 protected:
  // The channel and the project are put into App before MakeRunner passes App to the runner. A
  // test that swaps the channel afterwards sets App->Channel and makes a new runner.
  void SetUp() override {
    TTempDirTest::SetUp();
    acttest::RegisterTestActionTypes();
    Channel = std::make_shared<TRecordingMessageChannel>();
    App->Channel = Channel;
    Project = TCoreIoC::Resolve<IQLProject>();
    App->Project = Project;
    Target = Project->GetActionLists()->AddNewActionList(u"Build");
    // The system variables (the error counters among them) above the project's.
    AppVariables = TCoreGlobalVariableNamespaceManager::Service()->GetSystemVariableNamespace()->ThreadSafeClone();
    Project->GetVariables()->SetParentNamespace(AppVariables);
    Runner = MakeRunner();
  }

  // Each call gives a runner with its own dependency chain and, through the null argument, its own
  // running list, so no call count or record of targets already run passes from one case to the
  // next. It reads the Stepper and Target members as they are now: a test that replaces the
  // stepper must do so before this call.
  std::shared_ptr<TTargetRunner> MakeRunner() {
    auto runner = TTargetRunner::Create(App, Stepper, nullptr, std::make_shared<TTargetDependencyChain>(),
                                        Project->GetVariables());
    runner->SetProject(Project);
    runner->SetTarget(Target);
    runner->SetScriptEngineProvider(Provider);
    return runner;
  }

  // A null parent puts the action directly under the target's root. The order of the Add calls is
  // the order in which siblings run, so the tests build their targets in reading order.
  template <class T>
  std::shared_ptr<T> Add(const String& description, const IQLActionPtr& parent = nullptr) {
    auto action = std::make_shared<T>();
    action->SetParent(parent ? parent : Target->GetRootAction());
    action->SetDescription(description);
    return action;
  }
  // The folder decides the outcome: the default lets the action complete, an empty one makes it
  // fail. The action goes under the root; for a child of another action the tests call Add and set
  // the folder themselves.
  std::shared_ptr<TTestCopyAction> AddCopy(const String& description, const String& folder = u"out") {
    auto action = Add<TTestCopyAction>(description);
    action->SetTargetFolder(folder);
    return action;
  }

  // The ids of the posted records, in order.
  std::vector<uint32_t> Ids() const {
    std::vector<uint32_t> ids;
    for (const TOrvelMessagePtr& m : Channel->Messages()) ids.push_back(m->MsgID);
    return ids;
  }
  int Count(uint32_t id) const {
    int n = 0;
    for (uint32_t i : Ids()) n += i == id;
    return n;
  }
  std::vector<String> StatusTexts() const { return enginetest::AllStatusTexts(*Channel); }
  bool HasText(const String& text) const {
    for (const String& t : StatusTexts())
      if (t == text) return true;
    return false;
  }
  // The lookup starts in the project's namespace and reaches the error counters through the parent
  // set in SetUp. A value that is not a number gives -1, which cannot be mistaken for a counter at
  // zero.
  int Counter(const String& name) {
    return StrToIntDef(Project->GetVariables()->GetVariableValue(name).AsString(), -1);
  }

  // Runs the whole target on the calling thread and returns when it has ended. With mode None the
  // run does not pause before its first action, so no commands are needed from another thread.
  void Run() { Runner->ProcessCommands(Stepper, TSteppingMode::None, nullptr); }

  std::shared_ptr<acttest::TFakeApplicationInstance> App = std::make_shared<acttest::TFakeApplicationInstance>();
  std::shared_ptr<TRecordingMessageChannel> Channel;
  std::shared_ptr<TTestStepper> Stepper = std::make_shared<TTestStepper>();
  std::shared_ptr<TScriptedProvider> Provider = std::make_shared<TScriptedProvider>();
  IQLProjectPtr Project;
  IVariableNameSpacePtr AppVariables;
  ITargetPtr Target;
  std::shared_ptr<TTargetRunner> Runner;
};

TEST_F(TargetRunner, FramesEachActionAndCountsAnIgnoredFailure) {
  AddCopy(u"first");
  auto failing = AddCopy(u"second", String());  // a blank folder fails the action
  failing->SetIgnoreFailure(true);
  AddCopy(u"third");
  Run();

  // 5140, then per action 5150, its 5155s, 5151 and its children-done 5162, then 5141.
  std::vector<uint32_t> frame;
  // Shrinks each unbroken series of status messages to one entry, so the expected frame does not
  // depend on how many lines an action writes: 5150, 5155, 5155, 5151 becomes 5150, 5155, 5151.
  // Other ids are kept even when they repeat, so a doubled start or end record still shows. The
  // empty check guards back() on the first message.
  for (uint32_t id : Ids())
    if (id != TCoreActionStatusMessage::ID || frame.empty() || frame.back() != id) frame.push_back(id);
  const std::vector<uint32_t> expected = {5140, 5150, 5155, 5151, 5162, 5150, 5155,
                                          5151, 5162, 5150, 5155, 5151, 5162, 5141};
  EXPECT_EQ(frame, expected);
  // An ignored failure does not fail the run, yet it still counts as an error: the single failing
  // action takes all three counters to 1.
  EXPECT_TRUE(Runner->GetRunResult());
  EXPECT_EQ(failing->GetActionStatus(), bsErrorIgnored);
  EXPECT_EQ(Counter(u"QLIGNOREDERRORS"), 1);
  EXPECT_EQ(Counter(u"QLERRORCOUNT"), 1);
  EXPECT_EQ(Counter(u"QLBUILDERRORS"), 1);
  const auto& end = static_cast<const TCoreActionListEndMessage&>(*Channel->Messages().back());
  EXPECT_TRUE(end.ActionListResult);
  EXPECT_EQ(end.ActionListName, u"Build");
}

// The same target without the ignore flag: the third action does not start, the runner keeps the
// id of the failed one, and the target still gets its one end record, now with a false result.
TEST_F(TargetRunner, AFailureEndsTheTargetAndKeepsWhatFailed) {
  AddCopy(u"first");
  auto failing = AddCopy(u"second", String());
  auto third = AddCopy(u"third");
  Run();
  EXPECT_FALSE(Runner->GetRunResult());
  EXPECT_EQ(failing->GetActionStatus(), bsError);
  EXPECT_EQ(third->GetRunCount(), 0);
  EXPECT_EQ(Runner->GetErrorActionID(), failing->GetObjectID());
  EXPECT_EQ(Count(TCoreActionListEndMessage::ID), 1);
  EXPECT_FALSE(static_cast<const TCoreActionListEndMessage&>(*Channel->Messages().back()).ActionListResult);
}

TEST_F(TargetRunner, CallDepthBeyondTheLimitRunsNothing) {
  // The limit itself is still allowed: depth 100 runs the action, depth 101 does not and gives a
  // false run result.
  for (const int depth : {kMaxCallDepth, kMaxCallDepth + 1}) {
    SCOPED_TRACE(depth);
    Channel->Clear();
    auto action = AddCopy(u"only");
    Runner = MakeRunner();
    Runner->SetCallDepth(depth);
    Run();
    const bool ran = action->GetRunCount() > 0;
    EXPECT_EQ(ran, depth <= kMaxCallDepth);
    EXPECT_EQ(Runner->GetRunResult(), ran);
    bool limitPosted = false;
    // Each target status message overwrites the flag, so the last one decides. At depth 101 that
    // has to be the limit error, and at depth 100 it must not be.
    for (const TOrvelMessagePtr& m : Channel->Messages())
      if (m->MsgID == TCoreTargetStatusMessage::ID) {
        const auto& status = static_cast<const TCoreTargetStatusMessage&>(*m);
        limitPosted =
            status.MessageText == u"Error: Call stack limit has been reached!" && status.Status == TStatusTag::Error;
      }
    EXPECT_EQ(limitPosted, !ran);
    // Empties the target, so the next depth starts with one action again instead of also running
    // the one from this pass.
    Target->Clear();
  }
}

TEST_F(TargetRunner, ConditionsSkipReportOrFailTheAction) {
  // One condition outcome and what it must leave behind. The two failing cases expect bsReady,
  // because the action was never started, while a condition that is merely false gives bsSkipped
  // and lets the run succeed.
  struct TCase {
    bool ConditionResult;
    String ConditionError;
    String Language;
    std::vector<String> Texts;  // status messages of the action, in order
    TQLActionStatus Status;
    bool RunResult;
  };
  const std::vector<TCase> cases = {
      {false,
       String(),
       u"JavaScript",
       {u"Condition : x > 1", u"Action Skipped because Condition evaluated to False"},
       bsSkipped,
       true},
      {true,
       String(),
       u"JavaScript",
       {u"Condition : x > 1", u"Condition evaluated to True", u"Copying to out"},
       bsCompleted,
       true},
      {true,
       u"Syntax error at line 1, column 3",
       u"JavaScript",
       {u"Condition : x > 1", u"Error In Execute Condition (JavaScript) guarded : Syntax error at line 1, column 3"},
       bsReady,
       false},
      {true,
       String(),
       u"NoSuchLanguage",
       {u"Condition : x > 1",
        u"Error In Execute Condition (NoSuchLanguage) guarded : No script engine was available for language : "
        u"NoSuchLanguage"},
       bsReady,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Texts.back()));
    Channel->Clear();
    // The old action goes and a new runner is made further down, so status, errors and run result
    // belong to this case alone.
    Target->Clear();
    auto action = AddCopy(u"guarded");
    action->GetCondition()->SetScript(u"x > 1");
    action->GetCondition()->SetScriptLanguage(c.Language);
    Provider->Engine->ConditionResult = c.ConditionResult;
    Provider->Engine->ConditionError = c.ConditionError;
    Runner = MakeRunner();
    Run();
    EXPECT_EQ(StatusTexts(), c.Texts);
    EXPECT_EQ(action->GetActionStatus(), c.Status);
    EXPECT_EQ(Runner->GetRunResult(), c.RunResult);
    // Only the case whose action executes leaves the loop here. Ran is not cleared between the
    // cases, so finding it empty in the last one also shows that no earlier case ran an event
    // script.
    if (c.ConditionResult && c.ConditionError.empty() && c.Language == u"JavaScript") continue;
    // No BeforeAction script and no execution for a skipped or failed condition.
    EXPECT_TRUE(Provider->Engine->Ran.empty());
  }
  // The condition opens its own message group.
  bool grouped = false;
  // The channel was cleared at the start of each case, so it holds just the messages of the last
  // one. That is why the group name carries NoSuchLanguage.
  for (const TOrvelMessagePtr& m : Channel->Messages())
    if (m->MsgID == TCoreActionStartMessageGroupMessage::ID)
      grouped = static_cast<const TCoreActionStartMessageGroupMessage&>(*m).MessageGroupName ==
                u"Execute Condition (NoSuchLanguage)";
  EXPECT_TRUE(grouped);
}

TEST_F(TargetRunner, EventScriptsSkipStopAndFailActions) {
  const String separator(54, u'-');
  // BeforeAction sets SkipAction: the action is skipped, the target goes on.
  {
    auto skipped = AddCopy(u"skipped");
    skipped->GetScriptByName(u"BeforeAction")->SetScript(u"SkipAction = true");
    auto after = AddCopy(u"after");
    // The text given to SetScript is not interpreted by the scripted engine. This hook does what
    // the text says, by setting the script's SkipAction parameter, which the runner reads after
    // the script returns.
    Provider->Engine->OnScript = [](const IQLActionPtr& action, const String& name, Variant&, String&) {
      action->GetScriptByName(name)->Params()->GetItemByName(u"SkipAction")->SetValue(Variant(true));
      return true;
    };
    Run();
    EXPECT_EQ(skipped->GetActionStatus(), bsSkipped);
    EXPECT_EQ(after->GetActionStatus(), bsCompleted);
    // The second action copies, so one text is expected here. If the skipped action had copied as
    // well there would be two, and the check would fail.
    EXPECT_FALSE(HasText(u"Copying to out") && StatusTexts().size() > 1);
  }
  // AfterAction sets ActionResult false: an error the target goes past, unless Continue is false too.
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    Target->Clear();
    Channel->Clear();
    auto failed = AddCopy(u"failed");
    auto after = AddCopy(u"after");
    failed->GetScriptByName(u"AfterAction")->SetScript(u"ActionResult = false");
    // The hook stays in the provider's engine after this pass ends, so it captures stop by value;
    // a reference would dangle. Setting Continue to false is what turns the ignored error into one
    // that ends the target.
    Provider->Engine->OnScript = [stop](const IQLActionPtr& action, const String& name, Variant&, String&) {
      IQLActionScriptParamsPtr params = action->GetScriptByName(name)->Params();
      params->GetItemByName(u"ActionResult")->SetValue(Variant(false));
      if (stop) params->GetItemByName(u"Continue")->SetValue(Variant(false));
      return true;
    };
    // Both passes use the same project variables, so the count is compared with its value before
    // the run. The error counts once whether the target goes past it or stops.
    const int errorsBefore = Counter(u"QLERRORCOUNT");
    Runner = MakeRunner();
    Run();
    EXPECT_EQ(failed->GetActionStatus(), stop ? bsError : bsErrorIgnored);
    EXPECT_EQ(after->GetRunCount() > 0, !stop);
    EXPECT_EQ(Runner->GetRunResult(), !stop);
    EXPECT_EQ(Counter(u"QLERRORCOUNT"), errorsBefore + 1);
  }
  // An AfterAction script that fails to run: the block between two separators.
  {
    Target->Clear();
    Channel->Clear();
    auto broken = AddCopy(u"broken");
    broken->GetScriptByName(u"AfterAction")->SetScript(u"oops(");
    // Returning false reports that the script itself could not run, unlike the hook above, which
    // runs well and sets a false ActionResult. The copy has already succeeded by then, yet the
    // action ends as bsError and the run fails.
    Provider->Engine->OnScript = [](const IQLActionPtr&, const String&, Variant&, String& error) {
      error = u"Unexpected end of input";
      return false;
    };
    Runner = MakeRunner();
    Run();
    const std::vector<String> texts = StatusTexts();
    // The order matters: the action's own line comes first, then the error block with a separator
    // on each side. The engine's error text is not one of these status lines; the block names the
    // script and its language.
    const std::vector<String> expected = {
        u"Copying to out", separator, u"Error in AfterScript : JavaScript",
        u"This Action did execute successfully however an error occurred in the AfterAction script.", separator};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(broken->GetActionStatus(), bsError);
    EXPECT_NE(Runner->GetErrors().find(u"Error in AfterScript : JavaScript"), String::npos);
    EXPECT_FALSE(Runner->GetRunResult());
  }
}

TEST_F(TargetRunner, CatchingAFailureInATryBlockLetsTheTargetSucceed) {
  // The try, catch, finally and end actions are siblings under the root, and only the guarded
  // action is a child, here of the try. It is given no target folder, which makes it fail.
  auto tryAction = Add<TQLTryAction>(u"try");
  auto failing = Add<TTestCopyAction>(u"failing", tryAction);
  auto catchAction = Add<TQLExceptAction>(u"catch");
  auto finallyAction = Add<TQLFinallyAction>(u"finally");
  Add<TQLEndBlockAction>(u"end");
  auto after = AddCopy(u"after");
  Run();
  EXPECT_EQ(failing->GetActionStatus(), bsError);
  EXPECT_EQ(catchAction->GetActionStatus(), bsCompleted);
  EXPECT_GT(finallyAction->GetRunCount(), 0);
  EXPECT_EQ(after->GetActionStatus(), bsCompleted);
  EXPECT_TRUE(Runner->GetRunResult());
  // At least one action end record must carry the handled subtype, so that a reader of the log can
  // tell a caught failure from one that ended the target.
  bool handled = false;
  for (const TOrvelMessagePtr& m : Channel->Messages())
    if (m->MsgID == TCoreActionEndMessage::ID)
      handled |= static_cast<const TCoreActionEndMessage&>(*m).MessageSubType == msExceptionHandled;
  EXPECT_TRUE(handled);
}

TEST_F(TargetRunner, ARaisedExceptionGoesToTheCatchOrPastTheFinally) {
  // With the catch, the handler and the cleanup run and the target goes on to its last action with
  // a true result. Without it the cleanup still runs, but the exception passes on: the last action
  // does not run and the result is false.
  for (const bool withCatch : {true, false}) {
    SCOPED_TRACE(withCatch);
    Target->Clear();
    Channel->Clear();
    auto tryAction = Add<TQLTryAction>(u"try");
    auto raise = Add<TQLRaiseExceptionAction>(u"raise", tryAction);
    auto skipped = Add<TTestCopyAction>(u"after raise", tryAction);
    std::shared_ptr<TQLExceptAction> catchAction;
    std::shared_ptr<TTestCopyAction> handler;
    if (withCatch) {
      catchAction = Add<TQLExceptAction>(u"catch");
      handler = Add<TTestCopyAction>(u"handler", catchAction);
      handler->SetTargetFolder(u"out");
    }
    auto finallyAction = Add<TQLFinallyAction>(u"finally");
    auto cleanup = Add<TTestCopyAction>(u"cleanup", finallyAction);
    cleanup->SetTargetFolder(u"out");
    Add<TQLEndBlockAction>(u"end");
    auto after = AddCopy(u"after");
    Runner = MakeRunner();
    Run();
    EXPECT_EQ(raise->GetActionStatus(), bsError);
    // The action after the raise in the same try must not run, whether or not there is a catch to
    // go to.
    EXPECT_EQ(skipped->GetRunCount(), 0);
    EXPECT_EQ(cleanup->GetActionStatus(), bsCompleted);  // the finally always runs
    if (withCatch) {
      EXPECT_EQ(handler->GetActionStatus(), bsCompleted);
    }
    EXPECT_EQ(after->GetRunCount() > 0, withCatch);
    EXPECT_EQ(Runner->GetRunResult(), withCatch);
  }
}

TEST_F(TargetRunner, AWhileLoopRunsItsChildrenWhileItsConditionHolds) {
  auto loop = Add<TWhileAction>(u"loop");
  loop->GetCondition()->SetScript(u"i < 3");
  auto body = Add<TTestCopyAction>(u"body", loop);
  body->SetTargetFolder(u"out");
  auto after = AddCopy(u"after");
  int evaluations = 0;
  // The hook is asked about each action that has a condition evaluated, so it answers true for all
  // but the loop without counting. For the loop it says true at counts 1, 2 and 3 and false at 4,
  // which gives three iterations; the fourth evaluation ends the loop and is not an iteration.
  // Capturing by reference works because the locals outlive Run.
  Provider->Engine->OnEvaluate = [&](const IQLActionPtr& action) {
    return action != IQLActionPtr(loop) || ++evaluations <= 3;
  };
  Run();
  EXPECT_EQ(loop->GetIterationCount(), 3);
  EXPECT_EQ(body->GetRunCount(), 3);
  EXPECT_EQ(after->GetActionStatus(), bsCompleted);
  EXPECT_TRUE(Runner->GetRunResult());
}

// A leaf's children-done record follows its end record and shares its title; a group is closed
// after its children, with its title expanded as it is then.
TEST_F(TargetRunner, ChildrenDoneTitlesAreExpandedWhenTheActionCloses) {
  Project->GetVariables()->AddVariable(u"Turn", String(), btString, String(), u"before", false, false, false, String(),
                                       String());
  Project->GetVariables()->GetVariable(u"Turn")->SetAsVariant(Variant(u"before"));
  auto group = Add<TGroupAction>(u"group %Turn%");
  auto body = Add<TTestCopyAction>(u"body %Turn%", group);
  body->SetTargetFolder(u"out");
  body->GetScriptByName(u"AfterAction")->SetScript(u"turn");
  auto after = AddCopy(u"after %Turn%");
  // Only the body has a script, so the variable changes once: after the group's end record was
  // sent and before the body's own.
  Provider->Engine->OnScript = [&](const IQLActionPtr&, const String&, Variant&, String&) {
    Project->GetVariables()->GetVariable(u"Turn")->SetAsVariant(Variant(u"after"));
    return true;
  };
  Run();
  ASSERT_TRUE(Runner->GetRunResult());

  using TTitles = std::vector<std::pair<String, String>>;  // (action id, title)
  TTitles ends, closes;
  for (const TOrvelMessagePtr& m : Channel->Messages())
    if (m->MsgID == TCoreActionEndMessage::ID) {
      const auto& end = static_cast<const TCoreActionEndMessage&>(*m);
      ends.emplace_back(end.ActionID, end.ActionLogTitle);
    } else if (m->MsgID == TCoreActionChildrenDoneMessage::ID) {
      const auto& done = static_cast<const TCoreActionChildrenDoneMessage&>(*m);
      closes.emplace_back(done.ActionID, done.MessageText);
    }
  const String groupID = group->GetObjectID(), bodyID = body->GetObjectID(), afterID = after->GetObjectID();
  // The group's end record comes before its child runs and so still reads before. The body's is
  // expanded after its AfterAction script has changed the variable and reads after. The last title
  // starts with the word after by itself, hence after after.
  EXPECT_EQ(ends, (TTitles{{groupID, u"group before"}, {bodyID, u"body after"}, {afterID, u"after after"}}));
  // The order differs from the end records: the body closes first and the group follows, and the
  // group's title is expanded anew, so it changes from group before to group after.
  EXPECT_EQ(closes, (TTitles{{bodyID, u"body after"}, {groupID, u"group after"}, {afterID, u"after after"}}));
}

TEST_F(TargetRunner, ContextClampsProgressAndClosesAnUnopenedGroup) {
  // The context's calls are made directly, with no run in progress, so the channel holds exactly
  // what each call posts: progress -5 is sent as 0, 250 as 100, and ending a group when none is
  // open sends an empty group name.
  auto action = AddCopy(u"a");
  Runner->SendProgress(action, u"p", -5);
  Runner->SendProgress(action, u"p", 250);
  Runner->SendEndMessageGroup(action, TStatusTag::Information);
  int ran = 0;
  Runner->Synchronize([&] { ++ran; });  // no sync method: not called
  ASSERT_EQ(Channel->Messages().size(), 3u);
  EXPECT_EQ(static_cast<const TCoreActionProgressMessage&>(*Channel->Messages()[0]).Progress, 0);
  EXPECT_EQ(static_cast<const TCoreActionProgressMessage&>(*Channel->Messages()[1]).Progress, 100);
  EXPECT_EQ(static_cast<const TCoreActionEndMessageGroupMessage&>(*Channel->Messages()[2]).GroupName, String());
  EXPECT_EQ(ran, 0);
  // Suppression belongs to the action and holds even for an error: the message count stays at
  // three.
  action->SetSuppressStatusMessages(true);
  Runner->SendMessage(action, u"hidden", TStatusTag::Error);
  EXPECT_EQ(Channel->Messages().size(), 3u);
}

TEST_F(TargetRunner, ASelectionRunsItsActionsButNoCalledTargetAndNoBreakpoint) {
  auto a = AddCopy(u"a");
  auto call = Add<TRunActionListAction>(u"call");
  auto b = AddCopy(u"b");
  b->CreateBreakPoint();
  // Everything happens on the test's own thread. If the breakpoint on the last action were
  // honoured, the run would wait for a command that nobody sends.
  Runner->RunSelection({a, call, b});
  EXPECT_EQ(a->GetActionStatus(), bsCompleted);
  EXPECT_EQ(call->GetRunCount(), 0);
  EXPECT_EQ(b->GetActionStatus(), bsCompleted);
  EXPECT_TRUE(Runner->GetEnableBreakPoints());  // restored
  EXPECT_EQ(Count(TCoreActionListStartMessage::ID), 1);
  EXPECT_EQ(Count(TCoreActionListEndMessage::ID), 1);
  Runner->RunSelection({});  // nothing to run: no messages
  EXPECT_EQ(Count(TCoreActionListStartMessage::ID), 1);
}

// Every receiver reads only trouble, as qlrun's console does under --quiet without the log.
class TTroubleOnlyChannel final : public TRecordingMessageChannel, public IMessageInterest {
 public:
  // No message kind is refused here, so what goes missing on this channel goes missing because of
  // the trouble-only answer below.
  bool IsWanted(uint32_t) const override { return true; }
  bool IsOnlyTroubleWanted() const override { return true; }
};

TEST_F(TargetRunner, WhatOnlyTroubleReadersGetIsTheSameWithTheFastPathsOnOrOff) {
  Channel = std::make_shared<TTroubleOnlyChannel>();
  // SetUp made its runner with the ordinary channel. The new one takes effect because the lambda
  // below makes a new runner for each run.
  App->Channel = Channel;
  const IVariableNameSpacePtr variables = Project->GetVariables();
  for (const Char* name : {u"A", u"V", u"LOG"})
    variables->AddVariable(name, String(), btString, String(), String(), false, false, false, String(), String());
  // What a run posted and left behind.
  struct TOutcome {
    std::vector<uint32_t> Ids;
    std::vector<std::pair<TStatusTag, String>> Status;
    String Value, Log;
    std::vector<String> Scripts;
    bool Result = false;
    bool operator==(const TOutcome&) const = default;
  };
  // Who reads an action's messages on their way: nothing, its log-to variable, an output monitor
  // that makes a line an error, an OnStatusMessage script.
  enum class TReader { None, LogToVariable, Monitor, Script };
  // Does one complete run from the same starting point: empty target, channel and script list, A
  // at its first value and LOG empty. Two runs with the same reader can then differ only by the
  // fast-path switch.
  auto run = [&](TReader reader) {
    Target->Clear();
    Channel->Clear();
    Provider->Engine->Ran.clear();
    variables->SetVariableValue(u"A", Variant(String(u"a")));
    variables->SetVariableValue(u"LOG", Variant(String()));
    auto set = Add<TSetVariableAction>(String());
    set->SetVariableName(u"V");
    set->SetNewValue(u"%A%-x");
    switch (reader) {
      case TReader::None: break;
      case TReader::LogToVariable: set->SetLogToVariable(u"LOG"); break;
      // The monitor looks for text in the line that the action writes on success, so the action
      // fails only if that line really reaches the monitor.
      case TReader::Monitor: {
        auto monitor = std::make_shared<TQLActionOutputMonitor>();
        monitor->SetBehaviour(mbFailIfFound);
        monitor->SetMatchString(u"set to");
        set->GetOutputMonitors().push_back(monitor);
        break;
      }
      case TReader::Script: set->GetScriptByName(u"OnStatusMessage")->SetScript(u"x = 1"); break;
    }
    Runner = MakeRunner();
    Run();
    // What a reader of trouble keeps: the plain path sends it all, and the reader drops the rest.
    TOutcome outcome;
    // Information lines are dropped, and so are the action start, end and children-done records,
    // because the fast path may leave them out. Of a plain run with 5140, 5150, 5155, 5151, 5162
    // and 5141 and no trouble, only 5140 and 5141 are compared. Warnings and errors are kept with
    // both their text and their id.
    for (const TOrvelMessagePtr& m : Channel->Messages()) {
      if (m->MsgID == TCoreActionStatusMessage::ID) {
        const auto& status = static_cast<const TCoreActionStatusMessage&>(*m);
        if (status.Status != TStatusTag::Warning && status.Status != TStatusTag::Error) continue;
        outcome.Status.emplace_back(status.Status, status.MessageText);
      }
      if (m->MsgID == TCoreActionStartMessage::ID || m->MsgID == TCoreActionEndMessage::ID ||
          m->MsgID == TCoreActionChildrenDoneMessage::ID)
        continue;
      outcome.Ids.push_back(m->MsgID);
    }
    outcome.Value = variables->GetVariableValue(u"V").AsString();
    outcome.Log = variables->GetVariableValue(u"LOG").AsString();
    outcome.Scripts = Provider->Engine->Ran;
    outcome.Result = Runner->GetRunResult();
    return outcome;
  };
  for (const TReader reader : {TReader::None, TReader::LogToVariable, TReader::Monitor, TReader::Script}) {
    SCOPED_TRACE(static_cast<int>(reader));
    // The plain run comes first and sets the expectation; the run with fast paths must leave the
    // same messages, variables, scripts and result.
    SetFastPathsOn(false);
    const TOutcome plain = run(reader);
    SetFastPathsOn(true);
    const TOutcome fast = run(reader);
    EXPECT_EQ(fast, plain);
    // The variable text was expanded on the fast path too: A holds a, so the new value is a-x.
    EXPECT_EQ(fast.Value, u"a-x");
  }
  // Each reader saw the messages: the monitor failed the action on its line, the script ran for
  // the information and the success, the log-to variable holds both.
  SetFastPathsOn(false);
  EXPECT_TRUE(run(TReader::None).Status.empty());
  EXPECT_EQ(run(TReader::LogToVariable).Log, u"Variable V set to: a-x\r\nSuccess\r\n");
  EXPECT_FALSE(run(TReader::Monitor).Result);
  EXPECT_EQ(run(TReader::Script).Scripts, (std::vector<String>{u"OnStatusMessage", u"OnStatusMessage"}));
  // The switch belongs to neither the runner nor the fixture, so it is turned on again for the
  // tests that follow.
  SetFastPathsOn(true);
}

TEST_F(TargetRunner, ConsecutiveRunsNumberTheTargetInstance) {
  AddCopy(u"a");
  Run();
  Runner->Reset();
  // The second run comes on another thread, as a host's next build does.
  std::thread second([&] { Run(); });
  // The join comes before the channel is read, so the records of both runs are complete. Only the
  // difference between the two instance numbers is checked, not where the numbering starts.
  second.join();
  std::vector<int> instances;
  for (const TOrvelMessagePtr& m : Channel->Messages())
    if (m->MsgID == TCoreActionListStartMessage::ID)
      instances.push_back(static_cast<const TCoreActionListStartMessage&>(*m).ActionListInstance);
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[1], instances[0] + 1);
}

// ---- driven from another thread --------------------------------------------------------

// The runner on a thread of its own, as the stepper runs it; the test is the host.
class TRunThread {
 public:
  // The thread starts inside the initialiser list. It holds the runner and the stepper by shared
  // pointer and uses this for the two flags. An exception is turned into Failed, as one that left
  // the thread function would end the whole process.
  TRunThread(const std::shared_ptr<TTargetRunner>& runner, const IStepperPtr& stepper, TSteppingMode mode)
      : FThread([runner, stepper, mode, this] {
          try {
            runner->ProcessCommands(stepper, mode, nullptr);
          } catch (const std::exception&) {
            Failed = true;
          }
          Done = true;
        }) {}
  // A failed ASSERT leaves a test early with the thread still joinable, and destroying a joinable
  // std::thread ends the process. The join also keeps the flags alive until the thread has written
  // them.
  ~TRunThread() {
    if (FThread.joinable()) FThread.join();
  }
  // Waits for Done with a time limit before joining, so a run that hangs is reported as false. The
  // thread then stays joinable and is left to the destructor.
  bool Join() {
    if (!testsupport::WaitUntil([&] { return Done.load(); })) return false;
    FThread.join();
    return true;
  }
  // Both flags must stay declared before FThread. Members are initialised in declaration order,
  // and the thread may write to them as soon as it exists.
  std::atomic<bool> Done{false};
  std::atomic<bool> Failed{false};

 private:
  std::thread FThread;
};

TEST_F(TargetRunner, StepOverPauseContinueAndStopFromTheHost) {
  auto first = AddCopy(u"first");
  auto second = AddCopy(u"second");
  auto blocking = Add<TBlockingAction>(u"blocking");
  auto last = AddCopy(u"last");
  const ISteppingTargetStatePtr state = Runner->GetStepState();

  // Stepping over from the start only positions the run before the first action.
  Stepper->Mode = TSteppingMode::SteppingOver;
  // The mode is set on the stepper before the thread starts, and the same mode is passed to the
  // run, so the two agree from the first action on.
  TRunThread run(Runner, Stepper, TSteppingMode::SteppingOver);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return state->GetIsPaused(); }));
  EXPECT_EQ(first->GetRunCount(), 0);
  EXPECT_TRUE(state->CanStepOver());
  EXPECT_FALSE(state->CanStepInto());  // a plain action

  // One step runs one action and pauses before the next.
  Runner->SendStepOverCommand();
  // Paused alone is not enough: the state may still be the pause from before the command. Together
  // with the completed first action it shows that the step was taken and has ended.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return first->GetActionStatus() == bsCompleted && state->GetIsPaused(); }));
  EXPECT_EQ(second->GetRunCount(), 0);

  // Continue: runs until the blocking action, where a pause request waits for the action to end.
  Stepper->Mode = TSteppingMode::None;
  Runner->SendRunCommand();
  ASSERT_TRUE(blocking->Started.WaitFor(20000) == TWaitResult::wrSignaled);
  EXPECT_TRUE(state->GetIsRunning());
  EXPECT_TRUE(state->CanPause());
  // The pause cannot interrupt the action that is executing, so the state is pausing until the
  // test releases it. The run then stops before the last action.
  Runner->InteruptWithPause();
  EXPECT_TRUE(state->GetIsPausing());
  blocking->Release.SetEvent();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return state->GetIsPaused(); }));
  EXPECT_EQ(last->GetRunCount(), 0);
  EXPECT_EQ(Count(TCoreBuildPauseMessage::ID), 2);  // after the step and at the pause

  // Stop while paused: the run ends once, with its target's end.
  Stepper->Token->Signal();
  Runner->InteruptWithStop();
  ASSERT_TRUE(run.Join());
  EXPECT_FALSE(run.Failed);
  EXPECT_EQ(last->GetRunCount(), 0);
  EXPECT_EQ(Count(TCoreActionListEndMessage::ID), 1);
  EXPECT_EQ(Count(TCoreActionEndBreakPointMessage::ID), 3);  // left for the step, the continue and the stop
}

TEST_F(TargetRunner, StopOrTerminateInEveryStateEndsTheRunOnce) {
  // The states the run can be in when the stop arrives. AlreadyStopping starts out like Running
  // and sends the stop twice, which must not end the target twice.
  enum TWhen { Idle, Running, Paused, Stepping, AlreadyStopping };
  struct TCase {
    const char* Name;
    TWhen When;
    bool Terminate;
  };
  const TCase cases[] = {
      {"idle", Idle, false},         {"running", Running, false},          {"paused", Paused, false},
      {"stepping", Stepping, false}, {"stopping", AlreadyStopping, false}, {"terminate while running", Running, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Channel->Clear();
    Target->Clear();
    // The last case left its token signalled, which would stop the next run before its first
    // action. A new stepper brings a new token, and it has to be in place before MakeRunner reads
    // the member.
    Stepper = std::make_shared<TTestStepper>();
    auto blocking = Add<TBlockingAction>(u"blocking");
    auto after = AddCopy(u"after");
    Runner = MakeRunner();
    const ISteppingTargetStatePtr state = Runner->GetStepState();
    // The ASSERT inside returns from this lambda only, not from the test. A terminate waits until
    // the state allows it; a stop signals the token first and then interrupts.
    auto stop = [&] {
      if (c.Terminate) {
        ASSERT_TRUE(testsupport::WaitUntil([&] { return state->CanTerminateAction(); }));
        Runner->InteruptWithTerminateAction();
      } else {
        Stepper->Token->Signal();
        Runner->InteruptWithStop();
      }
    };
    if (c.When == Idle) {
      stop();
      Run();  // a run that begins after the stop ends before its first action
    } else {
      // Paused and Stepping both begin by stepping over, which halts before the blocking action.
      // Stepping then sends one more step, so that the stop arrives while that action executes.
      const bool stepping = c.When == Paused || c.When == Stepping;
      Stepper->Mode = stepping ? TSteppingMode::SteppingOver : TSteppingMode::None;
      TRunThread run(Runner, Stepper, Stepper->Mode);
      if (stepping) {
        ASSERT_TRUE(testsupport::WaitUntil([&] { return state->GetIsPaused(); }));
        if (c.When == Stepping) {
          Runner->SendStepOverCommand();
          ASSERT_TRUE(blocking->Started.WaitFor(20000) == TWaitResult::wrSignaled);
          EXPECT_TRUE(state->GetIsStepping());
        }
      } else {
        ASSERT_TRUE(blocking->Started.WaitFor(20000) == TWaitResult::wrSignaled);
      }
      stop();
      if (c.When == AlreadyStopping) stop();
      // In the plain running case and the terminate case nothing here releases the action, so the
      // join succeeds only if the stop or the terminate reaches the action itself.
      if (c.When == Stepping || c.When == AlreadyStopping) blocking->Release.SetEvent();
      ASSERT_TRUE(run.Join());
      EXPECT_FALSE(run.Failed);
    }
    EXPECT_EQ(after->GetRunCount(), 0);
    EXPECT_FALSE(Runner->GetRunResult());
    // Not every case has to start its target, so one end record is allowed but not required. The
    // next check ties it to the start: whatever was opened is closed exactly once.
    EXPECT_LE(Count(TCoreActionListEndMessage::ID), 1);
    EXPECT_EQ(Count(TCoreActionListEndMessage::ID), Count(TCoreActionListStartMessage::ID));
    if (c.Terminate) {
      EXPECT_TRUE(blocking->Terminated);
    }
  }
}

TEST_F(TargetRunner, AThreadRunsItsTargetOnceStartedAndNotAfterAnEarlyStop) {
  auto action = AddCopy(u"a");
  auto token = CreateCancellationToken();
  {
    // This thread is never started. The early stop must still let WaitFor return, with the object
    // finished and the action not run.
    TTargetRunnerThread early(Project, Target, App, Project->GetVariables(), nullptr, token);
    early.StopSignalled();
    early.WaitFor();
    EXPECT_TRUE(early.GetFinished());
    EXPECT_TRUE(early.GetRunResult());  // the runner's initial result
    early.TerminateAction();            // after the end: nothing
  }
  EXPECT_EQ(action->GetRunCount(), 0);

  std::atomic<int> ended{0};
  // Uses the same token as the stopped thread above. Stopping that one did not signal the token,
  // so this one runs to its end. The end event is set before Start, so that a short run cannot
  // finish without it.
  TTargetRunnerThread thread(Project, Target, App, Project->GetVariables(), nullptr, token);
  thread.SetTerminateEvent([&] { ++ended; });
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(action->GetActionStatus(), bsCompleted);
  EXPECT_TRUE(thread.GetRunResult());
  EXPECT_FALSE(thread.GetBuildStopped());
  // An async runner does not number the target's runs.
  for (const TOrvelMessagePtr& m : Channel->Messages()) {
    if (m->MsgID == TCoreActionListStartMessage::ID) {
      EXPECT_TRUE(static_cast<const TCoreActionListStartMessage&>(*m).IsAsync);
    }
  }
}

TEST_F(TargetRunner, AStopReachesTheActionOfARunningThread) {
  auto blocking = Add<TBlockingAction>(u"blocking");
  auto after = AddCopy(u"after");
  auto token = CreateCancellationToken();
  TTargetRunnerThread thread(Project, Target, App, Project->GetVariables(), nullptr, token);
  thread.Start();
  ASSERT_TRUE(blocking->Started.WaitFor(20000) == TWaitResult::wrSignaled);
  // Started alone shows that the action executes; the test also waits until the runner's state
  // says running, so the stop meets a run in a known state.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return thread.GetTargetRunner()->GetStepState()->GetIsRunning(); }));
  // As with the stepper, the token comes first and the call that reaches the action second. The
  // action returns success when it is released, so the false result and GetBuildStopped come from
  // the stop.
  token->Signal();
  thread.StopSignalled();
  thread.WaitFor();
  EXPECT_FALSE(thread.GetRunResult());
  EXPECT_TRUE(thread.GetBuildStopped());
  EXPECT_EQ(after->GetRunCount(), 0);
  EXPECT_EQ(Count(TCoreActionListEndMessage::ID), 1);
}

TEST(TargetsRunning, CountsNestedCallsOfATarget) {
  // IncrementCallCount tells whether the target was already running in this chain: false for the
  // first call, true for the nested one. After two decrements the count is back at zero and the
  // next call is a first one again.
  TTargetsRunning running;
  EXPECT_FALSE(running.IncrementCallCount(u"Build"));
  EXPECT_TRUE(running.IncrementCallCount(u"Build"));
  running.DecrementCallCount(u"Build");
  running.DecrementCallCount(u"Build");
  running.DecrementCallCount(u"Other");  // not counted: ignored
  EXPECT_FALSE(running.IncrementCallCount(u"Build"));
}

TEST(TargetDependencyChain, ResetWorksOnAFreshRecordUntilRestored) {
  TTargetDependencyChain chain;
  chain.MarkAsRun(u"{A}");
  // Reset sets the record with {A} aside and begins an empty one, which takes {B}. Restore brings
  // the old record back and drops the new one, so {A} has run again and {B} has not.
  chain.Reset();
  EXPECT_FALSE(chain.HasRun(u"{A}"));
  chain.MarkAsRun(u"{B}");
  chain.Restore();
  EXPECT_TRUE(chain.HasRun(u"{A}"));
  EXPECT_FALSE(chain.HasRun(u"{B}"));
  EXPECT_FALSE(chain.HasRun(u"{a}"));  // exact case
  chain.Restore();                     // nothing set aside: no change
  EXPECT_TRUE(chain.HasRun(u"{A}"));
}

}  // namespace
}  // namespace ql
