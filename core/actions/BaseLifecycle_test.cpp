// The run of one action: retries and the "OnRetry" script, status, the pause after the run with
// terminate and skip requests, unhandled failures, log-to-variable and the property dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/actions/Base.h"
#include "core/actions/OutputMonitor.h"
#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/project/TestSupport.h"
#include "core/variables/Namespace.h"

namespace ql::acttest {

// An action whose attempts fail, succeed, skip or raise as the test says.
class TScriptedRunAction : public TQLAction {
  QL_ACTION_CLASS(TScriptedRunAction)

 public:
  enum TOutcome { Fail, Succeed, Skip, RaiseFail, RaiseOther };
  // The kind comes from a field, so a test can make this one class pose as a try block, whose
  // failures must not be retried.
  TQLActionType GetActionType() const override { return FKind; }
  String GetServerPassword() const { return FServerPassword; }
  void SetServerPassword(const String& value) { FServerPassword = value; }
  String GetNotes() const { return FNotes; }
  void SetNotes(const String& value) { FNotes = value; }

  TOutcome Outcome = Fail;
  TQLActionType FKind = atStandardAction;
  bool StopWhileWorking = false;  // a stop comes while the work runs
  String Output;                  // logged as information by every attempt when set
  // Counts attempts, not runs, and nothing sets it back. A test that compares it per case needs a
  // new action or has to add up the earlier runs.
  int Executions = 0;
  int AfterCalls = 0;

 protected:
  // The count goes up before anything can raise, so a raising attempt is counted too. The stop and
  // the output come before the outcome, so a failing attempt has already logged its line when it
  // fails.
  bool Execute() override {
    ++Executions;
    if (StopWhileWorking) StopSignalled();
    if (!Output.empty()) LogInfo(Output);
    switch (Outcome) {
      case Succeed: return true;
      // The status set here has to outlast the true result: the run must end as bsSkipped and not
      // as bsCompleted.
      case Skip: SetActionStatus(bsSkipped); return true;
      // The two raised types fare differently in DoExecute. EFailAction counts as an ordinary
      // failure, which can be retried or ignored. A plain Exception is an unhandled one: it ends
      // the run at the first attempt, in bsError even with IgnoreFailure set.
      case RaiseFail: throw EFailAction(u"the work failed");
      case RaiseOther: throw Exception(u"something broke");
      default: return false;
    }
  }
  void AfterExecute(bool) override { ++AfterCalls; }

 private:
  String FServerPassword;
  String FNotes;
};

QL_DEFINE_CLASS(TScriptedRunAction, TQLAction) {
  using T = TScriptedRunAction;
  b.SerializeAs(u"action.test.run");
  // Registered as encrypted, unlike Notes: the property dump must print this value masked and
  // Notes in clear.
  b.String(u"ServerPassword", &T::GetServerPassword, &T::SetServerPassword).Encrypted();
  b.String(u"Notes", &T::GetNotes, &T::SetNotes);
}

const TQLActionTypeInfo& TScriptedRunAction::StaticActionTypeInfo() {
  static const TQLActionTypeInfo info{u"Test Run", String(), false};
  return info;
}

namespace {

// Answers the "OnRetry" script: records CurrentRetry and allows as many retries as it is told.
class TRetryEngine final : public IQLActionScriptEngine {
 public:
  void SetAction(const IQLActionPtr& action) override { FAction = action; }
  IQLActionPtr GetAction() const override { return FAction; }
  void SetDisableDebugger(bool) override {}
  bool Evaluate(const String&) override { return true; }
  bool EvaluateScript(const String&, const String&, const String&) override { return true; }
  // Works on the script's parameters alone and does not look at its text. SetAction must have come
  // first, since the script is looked up on FAction. The verdict goes back through AllowRetry; the
  // return value is true whatever the verdict.
  bool ExecuteScript(const String& scriptName, Variant&, const String&, String&) override {
    IQLActionScriptPtr script = FAction->GetScriptByName(scriptName);
    IQLActionScriptParamsPtr params = script->Params();
    Retries.push_back(params->GetItemByName(u"CurrentRetry")->GetValue().AsInteger());
    // This call is already in Retries, so it counts itself. With Allowed = 1 the first call
    // compares 1 <= 1 and allows the retry; the second compares 2 <= 1 and refuses it.
    params->GetItemByName(u"AllowRetry")->SetValue(Variant(static_cast<int>(Retries.size()) <= Allowed));
    return true;
  }
  bool IsRunning() const override { return false; }
  void InterruptScript() override {}

  int Allowed = 0;
  std::vector<int64_t> Retries;

 private:
  IQLActionPtr FAction;
};

// Hands the same engine to every request, so its record builds up over the attempts of a run and
// can be read through Engine afterwards.
class TRetryEngineProvider final : public IQLScriptEngineProvider {
 public:
  IQLActionScriptEnginePtr GetScriptEngine(const String&, bool) override { return Engine; }
  void ReleaseScriptEngine(const IQLActionScriptEnginePtr& engine, bool) override { engine->SetAction(nullptr); }
  IQLActionScriptEnginePtr GetEngineForAction(const IQLActionPtr&) override { return Engine; }
  std::shared_ptr<TRetryEngine> Engine = std::make_shared<TRetryEngine>();
};

// Holds one action under a root that carries the variable namespace. A test drives the action
// through StartAction, DoExecute and EndAction and reads what it sent from FContext, which the
// fixture keeps after the action has let go of it.
class ActionLifecycleTest : public ::testing::Test {
 protected:
  // Tests also call this half way to get a new root, namespace and action with counts at zero. It
  // leaves FContext alone, so a test that counts messages afterwards has to replace the context
  // itself.
  void SetUp() override {
    projtest::EnsureProjectTypes();
    FRoot = std::make_shared<TRootAction>();
    FNameSpace = std::make_shared<TVariableNamespace>();
    FRoot->SetVariableNameSpace(FNameSpace);
    FAction = Make<TScriptedRunAction>();
    FAction->SetParent(FRoot);
    FAction->SetRtryPauseInterval(0);
  }
  // The order matters: DoExecute raises without a StartAction before it, and EndAction takes the
  // result and detaches the context. Tests that act between the steps make the three calls
  // themselves.
  bool Run() {
    FAction->StartAction(FContext);
    const bool result = FAction->DoExecute();
    FAction->EndAction(result);
    return result;
  }
  std::vector<String> Texts(TStatusTag tag) const {
    std::vector<String> texts;
    for (const TSent& m : FContext->Messages)
      if (m.Tag == tag) texts.push_back(m.Text);
    return texts;
  }

  std::shared_ptr<TRecordingContext> FContext = std::make_shared<TRecordingContext>();
  std::shared_ptr<TVariableNamespace> FNameSpace;
  std::shared_ptr<TRootAction> FRoot;
  std::shared_ptr<TScriptedRunAction> FAction;
};

TEST_F(ActionLifecycleTest, AlwaysFailingActionIsRetriedThenEndsInError) {
  // Two retries on top of the first attempt make 1 + 2 = 3 executions, with AfterExecute called
  // for each. GetRetryCount leaves out the first attempt and so ends at 2.
  FAction->SetMaxRetryAttempts(2);
  EXPECT_FALSE(Run());
  EXPECT_EQ(FAction->Executions, 3);
  EXPECT_EQ(FAction->AfterCalls, 3);
  EXPECT_EQ(Texts(TStatusTag::Warning),
            (std::vector<String>{u"Retrying action (1 of 2)...", u"Retrying action (2 of 2)..."}));
  EXPECT_EQ(FAction->GetActionStatus(), bsError);
  EXPECT_EQ(FAction->GetRetryCount(), 2);
}

TEST_F(ActionLifecycleTest, WhenNotToRetry) {
  struct TCase {
    const char* Name;
    uint32_t MaxRetries;
    TQLActionType Kind;
    TScriptedRunAction::TOutcome Outcome;
    // Expected attempts, the first included: one allowed retry of a raised failure gives 1 + 1 =
    // 2, while a 1 beside three allowed retries means that none was taken.
    int Executions;
  };
  for (const TCase& c : {TCase{"no retries allowed", 0, atStandardAction, TScriptedRunAction::Fail, 1},
                         TCase{"a try block", 3, atTryAction, TScriptedRunAction::Fail, 1},
                         TCase{"a success", 3, atStandardAction, TScriptedRunAction::Succeed, 1},
                         TCase{"an unhandled exception", 3, atStandardAction, TScriptedRunAction::RaiseOther, 1},
                         TCase{"a raised failure is retried", 1, atStandardAction, TScriptedRunAction::RaiseFail, 2}}) {
    SCOPED_TRACE(c.Name);
    SetUp();
    FContext = std::make_shared<TRecordingContext>();
    FAction->SetMaxRetryAttempts(c.MaxRetries);
    FAction->FKind = c.Kind;
    FAction->Outcome = c.Outcome;
    Run();
    EXPECT_EQ(FAction->Executions, c.Executions);
  }
}

TEST_F(ActionLifecycleTest, OnRetryScriptDecidesAndIsToldTheRetryNumber) {
  auto provider = std::make_shared<TRetryEngineProvider>();
  FContext->Provider = provider;
  FAction->GetScriptByName(u"OnRetry")->SetScript(u"AllowRetry = CurrentRetry < 2;");
  FAction->SetMaxRetryAttempts(5);
  // After attempt 1 the script is asked with CurrentRetry 1 and allows it; after attempt 2 it is
  // asked with 2 and refuses. That makes two entries and two executions, although five retries
  // were permitted.
  provider->Engine->Allowed = 1;
  EXPECT_FALSE(Run());
  EXPECT_EQ(provider->Engine->Retries, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(FAction->Executions, 2);

  // Without retries left, the script is not asked.
  SetUp();
  FContext = std::make_shared<TRecordingContext>();
  FContext->Provider = provider;
  // The engine is the one from the first half and still holds 1 and 2; without clearing, the check
  // for an empty record could not pass.
  provider->Engine->Retries.clear();
  FAction->GetScriptByName(u"OnRetry")->SetScript(u"AllowRetry = true;");
  Run();
  EXPECT_TRUE(provider->Engine->Retries.empty());
}

TEST_F(ActionLifecycleTest, StatusAfterTheRun) {
  struct TCase {
    TScriptedRunAction::TOutcome Outcome;
    bool IgnoreFailure;
    // Result and status are separate answers: an ignored failure still returns false, and only
    // bsErrorIgnored tells that it was ignored.
    bool Result;
    TQLActionStatus Status;
  };
  // The last two rows both have IgnoreFailure on and differ only in what is raised: it covers a
  // raised failure, but an unhandled exception still ends in bsError.
  for (const TCase& c :
       {TCase{TScriptedRunAction::Succeed, false, true, bsCompleted},
        TCase{TScriptedRunAction::Skip, false, true, bsSkipped}, TCase{TScriptedRunAction::Fail, false, false, bsError},
        TCase{TScriptedRunAction::Fail, true, false, bsErrorIgnored},
        TCase{TScriptedRunAction::RaiseFail, true, false, bsErrorIgnored},
        TCase{TScriptedRunAction::RaiseOther, true, false, bsError}}) {
    SCOPED_TRACE(static_cast<int>(c.Status));
    SetUp();
    FAction->Outcome = c.Outcome;
    FAction->SetIgnoreFailure(c.IgnoreFailure);
    EXPECT_EQ(Run(), c.Result);
    EXPECT_EQ(FAction->GetActionStatus(), c.Status);
  }
}

TEST_F(ActionLifecycleTest, FailuresAreLogged) {
  FAction->Outcome = TScriptedRunAction::RaiseFail;
  Run();
  // A raised failure is logged once and bare, without the heading that an unhandled exception
  // gets.
  EXPECT_EQ(Texts(TStatusTag::Error), (std::vector<String>{u"the work failed"}));

  SetUp();
  FContext = std::make_shared<TRecordingContext>();
  FAction->SetDescription(u"Deploy");
  FAction->Outcome = TScriptedRunAction::RaiseOther;
  Run();
  const std::vector<String> errors = Texts(TStatusTag::Error);
  // Asserted, so that the three lookups below stay inside the vector. More lines may follow
  // without failing the test.
  ASSERT_GE(errors.size(), 3u);
  EXPECT_EQ(errors[0], u"An Unhandled Exception occured in Action : Deploy");
  EXPECT_EQ(errors[1], u"something broke");
  EXPECT_NE(errors[2].find(u"report"), String::npos);
  EXPECT_EQ(FAction->AfterCalls, 1);  // called although Execute raised
}

// What a run made for itself goes at its end; what a caller asks of the action after it stays.
TEST_F(ActionLifecycleTest, WhatARunLeavesBehind) {
  FAction->Outcome = TScriptedRunAction::RaiseFail;
  FAction->StartAction(FContext);
  // Opened by hand and left open, so that EndAction has a group to clear away. This is why the
  // test does not use Run.
  FAction->StartMessageGroup(u"group", gtMessages, TStatusTag::Information);
  EXPECT_TRUE(FAction->IsInMessageGroup());
  EXPECT_FALSE(FAction->DoExecute());
  FAction->EndAction(false);
  EXPECT_EQ(FAction->GetActionContext(), nullptr);
  EXPECT_EQ(FAction->GetTerminateEvent(), nullptr);
  EXPECT_FALSE(FAction->IsInMessageGroup());
  EXPECT_EQ(FAction->GetActionStatus(), bsError);
  EXPECT_EQ(FAction->GetRunCount(), 1);
  EXPECT_EQ(FAction->GetErrorCount(), 1);
  EXPECT_EQ(FAction->GetErrors(), u"the work failed");

  // Requests and messages after the end reach nothing and change nothing.
  const size_t sent = FContext->Messages.size();
  FAction->TerminateAction();
  FAction->SkipPause();
  FAction->EndMessageGroup();
  FAction->LogError(u"late");
  EXPECT_EQ(FContext->Messages.size(), sent);
  EXPECT_EQ(FAction->GetErrors(), u"the work failed");

  // A walk under a context leaves no run behind on an action that is not running.
  auto idle = Make<TScriptedRunAction>();
  idle->SetParent(FRoot);
  // The root was not started; it only gets the context for the length of this call and must not
  // hold it afterwards.
  FRoot->GetNextAction(FContext, idle);
  EXPECT_EQ(FRoot->GetActionContext(), nullptr);

  // The next run starts afresh and ends with its own errors.
  FAction->Outcome = TScriptedRunAction::Succeed;
  FAction->Output = u"again";
  EXPECT_TRUE(Run());
  EXPECT_EQ(FAction->GetRunCount(), 2);
  EXPECT_EQ(FAction->GetErrors(), u"");
  EXPECT_EQ(FAction->GetActionStatus(), bsCompleted);
  EXPECT_EQ(Texts(TStatusTag::Information).back(), u"again");
}

TEST_F(ActionLifecycleTest, RunWithoutContextOrAfterStop) {
  // The inner handler checks the message and raises again, because EXPECT_THROW looks at the type
  // only.
  EXPECT_THROW(
      {
        try {
          FAction->DoExecute();
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), u"FContext is nil in DoExecute");
          throw;
        }
      },
      Exception);

  FAction->StartAction(FContext);
  // The stop falls between StartAction and DoExecute. No attempt is made and the result is false,
  // yet this is no error: the status stays bsReady and a warning is the only trace.
  FAction->StopSignalled();
  EXPECT_FALSE(FAction->DoExecute());
  EXPECT_EQ(FAction->Executions, 0);
  EXPECT_EQ(FAction->GetActionStatus(), bsReady);
  EXPECT_EQ(Texts(TStatusTag::Warning), (std::vector<String>{u"Stop signalled."}));
  EXPECT_TRUE(Texts(TStatusTag::Error).empty());
}

TEST_F(ActionLifecycleTest, AStopWhileTheWorkRunsLetsItsResultStand) {
  FAction->StopWhileWorking = true;
  FAction->SetMaxRetryAttempts(3);
  for (const auto& [outcome, status] :
       {std::pair{TScriptedRunAction::Succeed, bsCompleted}, std::pair{TScriptedRunAction::Fail, bsError}}) {
    FAction->Outcome = outcome;
    FAction->StartAction(FContext);
    EXPECT_EQ(FAction->DoExecute(), outcome == TScriptedRunAction::Succeed);
    EXPECT_EQ(FAction->GetActionStatus(), status);
    // Executions adds up over both passes: 1 after the success and 1 + 1 = 2 after the failure.
    // Had the failure used its three retries, the sum would be 1 + 4 = 5.
    EXPECT_EQ(FAction->Executions, outcome == TScriptedRunAction::Succeed ? 1 : 2) << "a stopped action is not retried";
  }
  EXPECT_TRUE(Texts(TStatusTag::Error).empty());
}

TEST_F(ActionLifecycleTest, PauseFollowsEveryRunButAnError) {
  FAction->SetPauseInterval(1);
  FAction->Outcome = TScriptedRunAction::Fail;
  FAction->SetIgnoreFailure(true);
  Run();
  EXPECT_EQ(FContext->Pauses, 1);
  EXPECT_EQ(FContext->Continues, 1);
  EXPECT_FALSE(FAction->CanSkipPause());  // the pause event is gone after the run

  FAction->SetIgnoreFailure(false);
  Run();
  // The context is the same, so a count still at 1 means that the failure that was not ignored
  // went without a pause.
  EXPECT_EQ(FContext->Pauses, 1);
}

// A request from another thread ends a long pause at once.
TEST_F(ActionLifecycleTest, TerminateOrSkipDuringThePause) {
  for (bool terminate : {true, false}) {
    SCOPED_TRACE(terminate ? "terminate" : "skip");
    SetUp();
    FContext = std::make_shared<TRecordingContext>();
    FAction->Outcome = TScriptedRunAction::Succeed;
    FAction->SetPauseInterval(600000);
    FAction->StartAction(FContext);
    // The thread spins until the pause can be skipped, so its request cannot come before the pause
    // begins. It is joined before EndAction, so that no request touches the action while it is
    // being ended.
    std::thread requester([this, terminate] {
      while (!FAction->CanSkipPause()) std::this_thread::yield();
      EXPECT_TRUE(FAction->GetCanTerminate());
      if (terminate)
        FAction->TerminateAction();
      else
        FAction->SkipPause();
    });
    const bool result = FAction->DoExecute();
    requester.join();
    FAction->EndAction(result);
    // Terminating turns the success into a failure; skipping only cuts the pause short and leaves
    // the success as it was.
    EXPECT_EQ(result, !terminate);
    EXPECT_EQ(FAction->GetActionStatus(), terminate ? bsError : bsCompleted);
    if (terminate) {
      // The request's message and the run's may come in either order.
      std::vector<String> errors = Texts(TStatusTag::Error);
      std::sort(errors.begin(), errors.end());
      EXPECT_EQ(errors, (std::vector<String>{u"Action Terminated.", u"Terminating..."}));
    }
  }
}

TEST_F(ActionLifecycleTest, OutputMonitorVerdictAppliesToEveryAttempt) {
  auto monitor = std::make_shared<TQLActionOutputMonitor>();
  // The attempt itself returns false, but "done" occurs in "all done", so this behaviour makes it
  // a success. One attempt is then enough and the three retries stay unused.
  monitor->SetBehaviour(mbSucceedIfFound);
  monitor->SetMatchString(u"done");
  FAction->GetOutputMonitors().push_back(monitor);
  FAction->SetMaxRetryAttempts(3);
  FAction->Outcome = TScriptedRunAction::Fail;
  FAction->Output = u"all done";
  EXPECT_TRUE(Run());
  EXPECT_EQ(FAction->Executions, 1);
  EXPECT_EQ(FAction->GetActionStatus(), bsCompleted);

  // A success that the monitor fails is retried, and judged again each time.
  SetUp();
  FContext = std::make_shared<TRecordingContext>();
  monitor = std::make_shared<TQLActionOutputMonitor>();
  monitor->SetMatchString(u"warning");
  FAction->GetOutputMonitors().push_back(monitor);
  FAction->SetMaxRetryAttempts(1);
  FAction->Outcome = TScriptedRunAction::Succeed;
  FAction->Output = u"one warning";
  EXPECT_FALSE(Run());
  EXPECT_EQ(FAction->Executions, 2);
  // Execute sends the line as information, yet once matched it is expected among the errors, next
  // to the verdict: 2 attempts x 2 lines = 4.
  EXPECT_EQ(Texts(TStatusTag::Error).size(), 4u);  // per attempt: the line and the verdict
}

TEST_F(ActionLifecycleTest, LogToVariableNeedsADefinedVariable) {
  FAction->Outcome = TScriptedRunAction::Succeed;
  FAction->Output = u"line one";
  FAction->SetLogToVariable(u"NOSUCHVAR");
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Texts(TStatusTag::Error).empty());

  FNameSpace->AddVariable(u"OUT", String(), btString, String(), String(), false, false, false, String(), String());
  FAction->SetLogToVariable(u"OUT");
  EXPECT_TRUE(Run());
  // Holds one line although the action ran twice: the first run had no variable to write to, and
  // its output is not made up for later.
  EXPECT_EQ(FNameSpace->GetVariableValue(u"OUT").AsString(), u"line one\r\n");
}

TEST_F(ActionLifecycleTest, PropertyDumpCutsLongValuesAndMasksSecrets) {
  FAction->Outcome = TScriptedRunAction::Succeed;
  FAction->SetLogActionProperties(true);
  FAction->SetServerPassword(u"hunter2");
  FAction->SetNotes(String(60, u'x'));
  // Carriage return and line feed each become a space in the dump, hence the two spaces in the
  // expected line.
  FAction->SetActionComment(u"first\r\nsecond");
  Run();
  const std::vector<String> lines = Texts(TStatusTag::Information);
  auto has = [&](const String& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has(u"ServerPassword = *****"));
  EXPECT_TRUE(has(u"Notes = " + String(50, u'x') + u"..."));
  EXPECT_TRUE(has(u"ActionComment = first  second"));
  // Searching backwards from position 0 finds a name only at the very start of a line, so a value
  // that mentions the name does not count.
  for (const String& line : lines) {
    EXPECT_EQ(line.find(u"hunter2"), String::npos);
    EXPECT_NE(line.rfind(u"ActionTypeID", 0), 0u);  // hidden
    EXPECT_NE(line.rfind(u"ActionName", 0), 0u);    // read-only
  }
  ASSERT_GE(FContext->Groups.size(), 2u);
  EXPECT_EQ(FContext->Groups.front().Text, u"start Action Properties");
  EXPECT_EQ(FContext->Groups.back().Text, u"end");
  EXPECT_EQ(FContext->Groups.back().Tag, TStatusTag::Information);
}

TEST_F(ActionLifecycleTest, SynchronizeRunsAtOnceInAConsoleAndNeverWithoutARun) {
  int runs = 0;
  FAction->Synchronize([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  FAction->StartAction(FContext);
  FAction->Synchronize([&] { ++runs; });
  FAction->EndAction(true);
  // The call made before the run is dropped and not kept for later, or the count would be 2.
  EXPECT_EQ(runs, 1);
}

// A loop's own state, reset between its passes.
class TCountingLoop : public TScriptedRunAction, public IQLActionNeedsRuntimeReset {
 public:
  void Reset() override { ++Resets; }
  int Resets = 0;
};

TEST_F(ActionLifecycleTest, RuntimeResetKeepsTheRunStatusOfTheTree) {
  auto loop = std::make_shared<TCountingLoop>();
  loop->SetParent(FRoot);
  auto child = std::make_shared<TCountingLoop>();
  child->SetParent(loop);
  child->Outcome = TScriptedRunAction::Succeed;
  child->StartAction(FContext);
  child->DoExecute();
  child->EndAction(true);

  // With false the loop passes over itself and resets what is below it. The child's Reset is
  // called, but its status and run count stay as the run left them.
  loop->ResetChildrenAtRuntime(false);
  EXPECT_EQ(loop->Resets, 0);
  EXPECT_EQ(child->Resets, 1);
  EXPECT_EQ(child->GetActionStatus(), bsCompleted);
  EXPECT_EQ(child->GetRunCount(), 1);

  // The full reset is the contrast: it reaches the loop itself and takes the child back to bsReady
  // with no runs.
  loop->ResetBuildStatus();
  EXPECT_EQ(loop->Resets, 1);
  EXPECT_EQ(child->GetActionStatus(), bsReady);
  EXPECT_EQ(child->GetRunCount(), 0);
}

// Has virtual functions, so as a base it takes up room in the object and moves the base declared
// after it.
class ITestSpacer {
 public:
  virtual ~ITestSpacer() = default;
  virtual int Space() const { return 0; }
};

// The same interface at another place in the object than in TCountingLoop.
class TWideLoop : public TScriptedRunAction, public ITestSpacer, public IQLActionNeedsRuntimeReset {
 public:
  void Reset() override { ++Resets; }
  int Resets = 0;
};

TEST_F(ActionLifecycleTest, RuntimeResetFindsItsTypesAmongOthers) {
  auto loop = std::make_shared<TCountingLoop>();
  loop->SetParent(FRoot);
  std::vector<std::shared_ptr<TCountingLoop>> counting;
  std::vector<std::shared_ptr<TWideLoop>> wide;
  // The children are mixed on purpose: a plain one without the interface, and two classes that
  // hold it at different places. A place worked out for one class and used for another would show
  // in the counts.
  for (int i = 0; i < 3; ++i) {
    std::make_shared<TScriptedRunAction>()->SetParent(loop);
    counting.push_back(std::make_shared<TCountingLoop>());
    counting.back()->SetParent(loop);
    wide.push_back(std::make_shared<TWideLoop>());
    wide.back()->SetParent(loop);
  }
  // The two calls differ for the loop alone: true includes it and false does not. It is reset
  // once, each child with the interface twice.
  loop->ResetChildrenAtRuntime(true);
  loop->ResetChildrenAtRuntime(false);
  EXPECT_EQ(loop->Resets, 1);
  for (const auto& c : counting) EXPECT_EQ(c->Resets, 2);
  for (const auto& w : wide) EXPECT_EQ(w->Resets, 2);
}

// Looks at its terminate event while it runs.
class TEventWatchingAction : public TScriptedRunAction {
 public:
  bool SetEvent = false;
  bool KeepEvent = false;
  bool SawSetEvent = false;
  // Holding the pointers here keeps the events alive beyond their runs, which is when a run must
  // not get the last one's event again.
  std::vector<TActionEventPtr> Kept;

 protected:
  // Looks at the event before setting it, so SawSetEvent shows what the run was given and not what
  // it did itself. Each attempt overwrites it.
  bool Execute() override {
    TActionEventPtr event = GetTerminateEvent();
    SawSetEvent = event->WaitFor(0);
    if (SetEvent) event->Set();
    if (KeepEvent) Kept.push_back(event);
    return TScriptedRunAction::Execute();
  }
};

TEST_F(ActionLifecycleTest, EveryRunStartsWithAnUnsetTerminateEventOfItsOwn) {
  auto action = std::make_shared<TEventWatchingAction>();
  action->SetParent(FRoot);
  action->Outcome = TScriptedRunAction::Succeed;
  auto run = [&] {
    action->StartAction(FContext);
    action->DoExecute();
    action->EndAction(true);
  };
  // Left set by a run and held by nobody: the next run still begins with it unset.
  action->SetEvent = true;
  run();
  action->SetEvent = false;
  run();
  EXPECT_FALSE(action->SawSetEvent);
  // Held beyond its run: the next run gets another one, and the held one keeps its state.
  action->KeepEvent = true;
  run();
  // Set only after its run has ended. If the next run were given the same event, it would find it
  // set.
  action->Kept.front()->Set();
  run();
  ASSERT_EQ(action->Kept.size(), 2u);
  EXPECT_NE(action->Kept[0], action->Kept[1]);
  EXPECT_FALSE(action->SawSetEvent);
  EXPECT_TRUE(action->Kept[0]->WaitFor(0));
  EXPECT_EQ(action->GetTerminateEvent(), nullptr);
}

TEST_F(ActionLifecycleTest, TheNextActionToStartInheritsNothingOfTheLastRun) {
  // The first ends inside a warning group, having kept its callback until the end.
  FAction->Outcome = TScriptedRunAction::Succeed;
  std::vector<String> calls;
  FAction->SetCanTerminateChanged([&](bool) { calls.push_back(u"first"); });
  FAction->StartAction(FContext);
  FAction->DoExecute();
  FAction->StartMessageGroup(u"open", gtMessages, TStatusTag::Warning);
  ASSERT_EQ(FAction->CurrentGroupSeverity(), TStatusTag::Warning);
  FAction->EndAction(true);
  FAction->SetCanTerminateChanged(nullptr);

  auto next = Make<TScriptedRunAction>();
  next->SetParent(FRoot);
  auto context = std::make_shared<TRecordingContext>();
  next->StartAction(context);
  EXPECT_EQ(next->GetActionContext(), context);
  EXPECT_EQ(next->CurrentGroupSeverity(), TStatusTag::Information);
  EXPECT_EQ(next->GetTerminateEvent(), nullptr);
  next->SetCanTerminateChanged([&](bool) { calls.push_back(u"next"); });
  next->SetCanTerminate(true);
  // The first action's callback was removed, so this change must reach nobody. If it went to the
  // callback of the action now running, a second "next" would appear in the list.
  FAction->SetCanTerminate(true);
  EXPECT_EQ(calls, std::vector<String>{u"next"});
  next->EndAction(true);
  EXPECT_EQ(next->GetActionContext(), nullptr);
}

TEST_F(ActionLifecycleTest, CanTerminateChangesAreAnnounced) {
  std::vector<bool> seen;
  FAction->SetCanTerminateChanged([&](bool value) { seen.push_back(value); });
  FAction->SetCanTerminate(true);
  // The value is already true, so nothing is announced: three calls leave two entries.
  FAction->SetCanTerminate(true);
  FAction->SetCanTerminate(false);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace ql::acttest
