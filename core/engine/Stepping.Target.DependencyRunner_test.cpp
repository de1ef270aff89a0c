// The dependency runner over a real project and a private stepper: dependency order, each target
// once per call chain, parameters in and out, and what a failing dependency stops.
#include <gtest/gtest.h>

#include "core/actions/TestSupport.h"
#include "core/appservices/ioc/IoC.h"
#include "core/engine/Stepping.Stepper.h"
#include "core/engine/Stepping.Target.Dependency.h"
#include "core/engine/Stepping.Target.DependencyRunner.h"
#include "core/engine/TestSupport.h"
#include "core/messaging/Messages.h"
#include "core/messaging/RecordingChannel.h"
#include "core/project/TestSupport.h"
#include "core/variables/TargetParamValues.h"

namespace ql {
namespace {

using acttest::TTestCopyAction;

// Runs small targets through TTargetDependencyRunner and judges the outcome by the messages on a
// recording channel. Each test adds targets, gives them copy actions and dependencies, calls
// RunTarget, then compares the targets that started and the status texts sent under the parent
// action's ID. The channel collects over the whole test, so a second run in the same test has to
// be preceded by Clear.
class DependencyRunner : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    acttest::RegisterTestActionTypes();
    App->Channel = Channel;
    Project = TCoreIoC::Resolve<IQLProject>();
    App->Project = Project;
    // Has no actions until a test adds some, which ATargetRunsOncePerCallChain relies on.
    Default = Project->GetActionLists()->GetStartActionList();
    Caller = Project->GetActionLists()->AddNewActionList(u"Caller");
    // Sits in a target that no test runs, so the texts found under its ID come from the dependency
    // runner and not from an action doing its own work.
    Parent = Copy(Caller, u"calls");
  }

  ITargetPtr AddTarget(const String& name) { return Project->GetActionLists()->AddNewActionList(name); }
  // The folder decides the outcome: with the default "out" the action succeeds, with an empty one
  // it fails, which is how AFailingDependencyStopsTheRestAndTheTarget breaks its first dependency.
  std::shared_ptr<TTestCopyAction> Copy(const ITargetPtr& target, const String& description,
                                        const String& folder = u"out") {
    auto action = std::make_shared<TTestCopyAction>();
    action->SetParent(target->GetRootAction());
    action->SetDescription(description);
    action->SetTargetFolder(folder);
    return action;
  }
  // Links by target ID and not by pointer. Several calls for the same target add up in call order,
  // and that is the order in which the dependencies run.
  static ITargetDependencyPtr DependOn(const ITargetPtr& target, const ITargetPtr& on) {
    auto dependency = std::make_shared<TTargetDependency>();
    dependency->SetTargetID(on->GetTargetID());
    target->GetDependencies()->Add(dependency);
    return dependency;
  }

  // Runs the target as a run-target action would (with a parent action) or as a top-level run.
  std::shared_ptr<TTargetDependencyRunner> RunTarget(const ITargetPtr& target, bool withParent,
                                                     const ITargetParamValueListPtr& values = nullptr) {
    // The null chain gives each call a fresh record of targets run. With a shared one, the second
    // run in a test would skip what the first had already done.
    auto runner = TTargetDependencyRunner::Create(App, Stepper, nullptr, Project->GetVariables(), nullptr,
                                                  withParent ? IQLActionPtr(Parent) : nullptr);
    runner->SetProject(Project);
    runner->SetTarget(target);
    if (values) runner->SetParamValues(values);
    // Mode None runs straight through instead of waiting before the first action, so results can
    // be read as soon as this returns.
    Stepper->ProcessCommands(runner, TSteppingMode::None, nullptr);
    return runner;
  }

  std::vector<String> Texts(const String& actionID) const { return enginetest::StatusTextsOf(*Channel, actionID); }
  std::vector<String> TargetsRun() const { return enginetest::TargetsStarted(*Channel); }

  std::shared_ptr<acttest::TFakeApplicationInstance> App = std::make_shared<acttest::TFakeApplicationInstance>();
  std::shared_ptr<TRecordingMessageChannel> Channel = std::make_shared<TRecordingMessageChannel>();
  // Built anew for each test, as gtest makes a new fixture object every time, so no cancellation
  // or stepping state carries over.
  std::shared_ptr<TStepper> Stepper = std::make_shared<TStepper>(CreateCancellationToken());
  IQLProjectPtr Project;
  ITargetPtr Default, Caller;
  std::shared_ptr<TTestCopyAction> Parent;
};

// A chain of three: Default needs Build, Build needs Prepare, so the deepest runs first. The
// numbered list names the dependencies alone; Default appears only in its heading.
TEST_F(DependencyRunner, RunsDependenciesFirstAndListsThemForACallingAction) {
  ITargetPtr build = AddTarget(u"Build");
  ITargetPtr prepare = AddTarget(u"Prepare");
  Copy(build, u"compile");
  Copy(prepare, u"fetch");
  Copy(Default, u"package");
  DependOn(Default, build);
  DependOn(build, prepare);
  auto runner = RunTarget(Default, true);
  EXPECT_TRUE(runner->GetRunResult());
  EXPECT_EQ(TargetsRun(), (std::vector<String>{u"Prepare", u"Build", u"Default"}));
  EXPECT_EQ(Texts(Parent->GetObjectID()),
            (std::vector<String>{u"Running Dependencies For [Default]", u"1. Prepare", u"2. Build"}));

  // A top-level run sends nothing of its own.
  Channel->Clear();
  RunTarget(Default, false);
  EXPECT_EQ(TargetsRun(), (std::vector<String>{u"Prepare", u"Build", u"Default"}));
  EXPECT_TRUE(Texts(Parent->GetObjectID()).empty());
}

// A diamond: Left and Right both need Shared. It runs ahead of Left, and when it comes up again
// for Right it is skipped with a message.
TEST_F(DependencyRunner, ATargetRunsOncePerCallChain) {
  ITargetPtr shared = AddTarget(u"Shared");
  ITargetPtr left = AddTarget(u"Left");
  ITargetPtr right = AddTarget(u"Right");
  Copy(shared, u"s");
  Copy(left, u"l");
  Copy(right, u"r");
  DependOn(left, shared);
  DependOn(right, shared);
  DependOn(Default, left);
  DependOn(Default, right);
  // Default has no actions of its own: its dependencies still run.
  auto runner = RunTarget(Default, true);
  EXPECT_TRUE(runner->GetRunResult());
  const std::vector<String> run = TargetsRun();
  // Default is absent because a target without child actions never gets as far as sending its
  // start message.
  EXPECT_EQ(run, (std::vector<String>{u"Shared", u"Left", u"Right"}));
  const std::vector<String> texts = Texts(Parent->GetObjectID());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Skipping Target [Shared]. It has already run in this call chain."),
            texts.end());
}

TEST_F(DependencyRunner, AFailingDependencyStopsTheRestAndTheTarget) {
  ITargetPtr broken = AddTarget(u"Broken");
  ITargetPtr later = AddTarget(u"Later");
  Copy(broken, u"fails", String());
  Copy(later, u"l");
  auto last = Copy(Default, u"d");
  DependOn(Default, broken);
  DependOn(Default, later);
  auto runner = RunTarget(Default, true);
  EXPECT_FALSE(runner->GetRunResult());
  // Broken is listed although it fails, since the start message goes out before its first action
  // runs.
  EXPECT_EQ(TargetsRun(), (std::vector<String>{u"Broken"}));
  EXPECT_EQ(last->GetRunCount(), 0);
}

TEST_F(DependencyRunner, ACircularDependencyFailsTheRunBeforeAnythingRuns) {
  ITargetPtr a = AddTarget(u"A");
  ITargetPtr b = AddTarget(u"B");
  ITargetPtr c = AddTarget(u"C");
  for (const ITargetPtr& target : {a, b, c}) Copy(target, target->GetListName());
  DependOn(a, b);
  DependOn(b, c);
  DependOn(c, a);
  // Both ways of starting are tried because the error must reach the channel even when there is no
  // calling action to send it under.
  for (const bool withParent : {true, false}) {
    SCOPED_TRACE(withParent);
    Channel->Clear();
    auto runner = RunTarget(a, withParent);
    EXPECT_FALSE(runner->GetRunResult());
    // The result can be read from the runner and from its step state, and a failure found before
    // any action ran has to show in both.
    EXPECT_FALSE(runner->GetStepState()->GetRunResult());
    EXPECT_TRUE(TargetsRun().empty());
    std::vector<String> errors;
    // Filters on the error status and not on an action ID, because a top-level run has no parent
    // ID to look up.
    for (const TOrvelMessagePtr& m : Channel->Messages())
      if (m->MsgID == TCoreTargetStatusMessage::ID) {
        const auto& status = static_cast<const TCoreTargetStatusMessage&>(*m);
        if (status.Status == TStatusTag::Error) errors.push_back(status.MessageText);
      }
    // Exactly one error, naming the target that was asked for and not B or C, which are on the
    // same circle.
    EXPECT_EQ(errors, (std::vector<String>{u"Circular reference found in Target [A]"}));
  }
}

TEST_F(DependencyRunner, ParametersGoInExpandedAndComeBackOut) {
  ITargetPtr build = AddTarget(u"Build");
  Copy(build, u"uses params");
  ITargetParameterPtr notes = build->GetParameters()->AddNewParameter(u"Notes");
  ITargetParameterPtr count = build->GetParameters()->AddNewParameter(u"Count");
  count->SetParamType(paInteger);  // declared without a default
  Project->GetVariables()->AddVariable(u"Back", String(), btString, String(), String(), false, false, false, String(),
                                       String());
  Project->GetVariables()->AddVariable(u"Word", String(), btString, String(), u"two", false, false, false, String(),
                                       String());
  Project->GetVariables()->GetVariable(u"Word")->SetAsVariant(Variant(u"two"));

  auto values = CreateTargetParamValueList();
  // Two expansions in one value: CRLFToken becomes a line break and %Word% becomes "two", so the
  // parameter reads "one\r\ntwo".
  values->AddParamValue(u"Notes", String(u"one") + CRLFToken + u"%Word%");
  // Ties the first value to Back, so what Notes holds after the run is written to that project
  // variable.
  values->GetParameterValueItem(0)->SetOutVariableName(u"Back");
  auto runner = RunTarget(build, true, values);
  EXPECT_TRUE(runner->GetRunResult());
  EXPECT_EQ(notes->GetAsVariant().AsString(), u"one\r\ntwo");
  // Count has no entry in values, yet the run still gives it the integer form of empty.
  EXPECT_EQ(count->GetAsVariant().AsString(), u"0");
  EXPECT_EQ(count->GetDefaultValue(), u"");  // the declaration is not changed by the run
  EXPECT_EQ(Project->GetVariables()->GetVariable(u"Back")->GetAsVariant().AsString(), u"one\r\ntwo");
  const std::vector<String> texts = Texts(Parent->GetObjectID());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Parameter: [Notes] = [one\r\ntwo]"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Out variable [Back] was set to [one\r\ntwo]."), texts.end());

  // An out variable the caller lacks fails the step and says why.
  values->GetParameterValueItem(0)->SetOutVariableName(u"Missing");
  Channel->Clear();
  // Reuses the same value list, so the name of the out variable is the only difference from the
  // run that passed.
  runner = RunTarget(build, true, values);
  const std::vector<String> failed = Texts(Parent->GetObjectID());
  EXPECT_NE(std::find(failed.begin(), failed.end(),
                      u"Unable to set out variable [Missing]. [Missing] does not exist in [Project] namespace."),
            failed.end());
}

TEST_F(DependencyRunner, AParameterThatCannotConvertIsATargetParameterError) {
  ITargetPtr build = AddTarget(u"Build");
  auto action = Copy(build, u"never runs");
  build->GetParameters()->AddNewParameter(u"Count")->SetParamType(paInteger);
  auto values = CreateTargetParamValueList();
  values->AddParamValue(u"Count", u"abc");
  // The exception travels out through the stepper's ProcessCommands to the caller; it is not
  // turned into a failed run result.
  EXPECT_THROW(RunTarget(build, true, values), ETargetParameterException);
  EXPECT_EQ(action->GetRunCount(), 0);
  const std::vector<String> texts = Texts(Parent->GetObjectID());
  // Has to be an ASSERT: back() on an empty vector is undefined, so the test must end here.
  ASSERT_FALSE(texts.empty());
  // rfind with position 0 yields 0 only if the text starts with this prefix. The rest, the
  // conversion error itself, is left open.
  EXPECT_EQ(texts.back().rfind(u"Error : Setting Parameter [Count] - [", 0), 0u);
}

}  // namespace
}  // namespace ql
