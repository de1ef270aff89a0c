// The run-target action inside a real run: the called target after its dependencies, parameters in
// and out, and what a call of a missing or empty target reports.
#include "core/builtinactions/RunTargetAction.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/actions/TestSupport.h"
#include "core/appservices/ioc/IoC.h"
#include "core/engine/Stepping.Stepper.h"
#include "core/engine/Stepping.Target.Dependency.h"
#include "core/engine/Stepping.Target.DependencyRunner.h"
#include "core/engine/Stepping.Target.Runner.h"
#include "core/messaging/Messages.h"
#include "core/engine/TestSupport.h"
#include "core/messaging/RecordingChannel.h"
#include "core/project/TestSupport.h"
#include "core/variables/TargetParamValues.h"

namespace ql {
namespace {

using acttest::TTestCopyAction;

// Builds a small project in which the target Caller holds one run-target action, Call, and runs it
// with a real stepper and dependency runner. Each test adds targets or parameters, points Call at
// one of them and, where a run is needed, starts it with RunCaller. What happened is then read
// from the recording channel, which the fake application instance shares with the run, and from
// the state left on Call and the parameters. SetUp has to finish first, since Project, Caller and
// Call are null until then.
class RunTargetAction : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    acttest::RegisterTestActionTypes();
    App->Channel = Channel;
    Project = TCoreIoC::Resolve<IQLProject>();
    App->Project = Project;
    Caller = Project->GetActionLists()->AddNewActionList(u"Caller");
    Call = std::make_shared<TRunActionListAction>();
    // Parenting the action to the root makes it a step of Caller, so running Caller executes it.
    Call->SetParent(Caller->GetRootAction());
    Call->SetDescription(u"call");
  }

  ITargetPtr AddTarget(const String& name) { return Project->GetActionLists()->AddNewActionList(name); }
  static void Copy(const ITargetPtr& target, const String& description) {
    auto action = std::make_shared<TTestCopyAction>();
    action->SetParent(target->GetRootAction());
    action->SetDescription(description);
    action->SetTargetFolder(u"out");
  }

  // Runs the calling target as a top-level run; answers its result.
  bool RunCaller() {
    // No running list is passed, yet Execute throws without one, so these runs also rely on the
    // runner to supply it to the context.
    auto runner = TTargetDependencyRunner::Create(App, Stepper, nullptr, Project->GetVariables(), nullptr, nullptr);
    runner->SetProject(Project);
    runner->SetTarget(Caller);
    Stepper->ProcessCommands(runner, TSteppingMode::None, nullptr);
    return runner->GetRunResult();
  }

  // Keeps only status texts sent under the object ID of Call; messages of other actions and
  // targets don't show up here.
  std::vector<String> Texts() const { return enginetest::StatusTextsOf(*Channel, Call->GetObjectID()); }
  bool Logged(const String& text) const {
    const std::vector<String> texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  std::vector<String> TargetsRun() const { return enginetest::TargetsStarted(*Channel); }

  std::shared_ptr<acttest::TFakeApplicationInstance> App = std::make_shared<acttest::TFakeApplicationInstance>();
  std::shared_ptr<TRecordingMessageChannel> Channel = std::make_shared<TRecordingMessageChannel>();
  std::shared_ptr<TStepper> Stepper = std::make_shared<TStepper>(CreateCancellationToken());
  IQLProjectPtr Project;
  ITargetPtr Caller;
  std::shared_ptr<TRunActionListAction> Call;
};

TEST_F(RunTargetAction, RunsTheCalledTargetAfterItsDependencies) {
  ITargetPtr build = AddTarget(u"T");
  ITargetPtr before = AddTarget(u"B");
  Copy(build, u"compile");
  Copy(before, u"fetch");
  auto dependency = std::make_shared<TTargetDependency>();
  dependency->SetTargetID(before->GetTargetID());
  // The dependency hangs on T, not on Caller, so B can start only as a result of the call.
  build->GetDependencies()->Add(dependency);
  Call->SetActionListID(build->GetTargetID());
  EXPECT_EQ(Call->GetFormattedDescription(), u"Run Target [ T ]");

  EXPECT_TRUE(RunCaller());
  // Start order shows the nesting: Caller is already running when the call brings in B and then T.
  EXPECT_EQ(TargetsRun(), (std::vector<String>{u"Caller", u"B", u"T"}));
  const std::vector<String> texts = Texts();
  const auto at = std::find(texts.begin(), texts.end(), u"Running Target : T");
  ASSERT_NE(at, texts.end());
  // Guards the two reads past the match below, which would otherwise run off the end of the
  // vector.
  ASSERT_GE(texts.end() - at, 3);
  // Execute logs its own line before entering the stepper, so the dependency lines, reported under
  // the same action, must follow it directly.
  EXPECT_EQ(*(at + 1), u"Running Dependencies For [T]");
  EXPECT_EQ(*(at + 2), u"1. B");
}

// Follows one value both ways: the call writes it to Notes in T, and after the run the value of
// Notes is copied to O of Caller. The line break token in the middle must arrive as a real CR LF
// at both ends.
TEST_F(RunTargetAction, ParametersGoInAndOutVariablesComeBack) {
  ITargetPtr build = AddTarget(u"T");
  Copy(build, u"uses params");
  ITargetParameterPtr notes = build->GetParameters()->AddNewParameter(u"Notes");
  // The out variable is one the caller's own namespace holds: a parameter of the calling target.
  ITargetParameterPtr out = Caller->GetParameters()->AddNewParameter(u"O");
  Call->SetActionListID(build->GetTargetID());
  Call->GetParamValues()->AddParamValue(u"Notes", String(u"one") + CRLFToken + u"two");
  Call->GetParamValues()->GetParameterValueItem(0)->SetOutVariableName(u"O");

  EXPECT_TRUE(RunCaller());
  EXPECT_EQ(notes->GetAsVariant().AsString(), u"one\r\ntwo");
  EXPECT_EQ(out->GetAsVariant().AsString(), u"one\r\ntwo");
  EXPECT_TRUE(Logged(u"Out variable [O] was set to [one\r\ntwo]."));
  const std::unique_ptr<TStringList> defined = Call->GetDefinedVariables();
  ASSERT_EQ(defined->Count(), 1);
  // Defined variables are the parameter names set by the call; the out variable O isn't among
  // them.
  EXPECT_EQ((*defined)[0], u"Notes");

  // The lower-case name still matches O, because the rename ignores case.
  Call->RenameVariableReference(u"o", u"Back");
  EXPECT_EQ(Call->GetParamValues()->GetParameterValueItem(0)->GetOutVariableName(), u"Back");
}

// The result of Caller mirrors that of its only step, so each row's expected result is both. An
// empty target is the one case that depends on the flag: the same text is logged, but the result
// flips from true to false.
TEST_F(RunTargetAction, ACallThatCannotRunSaysWhy) {
  ITargetPtr empty = AddTarget(u"Empty");
  const struct {
    const char* what;
    String id;
    bool failIfEmpty;
    bool result;
    const char16_t* text;
  } cases[] = {
      {"no target", String(), false, false, u"No Target selected"},
      {"missing target", u"{0BAD}", false, false, u"Target : {0BAD} not found in project!"},
      {"empty target", empty->GetTargetID(), false, true, u"Target Has No Actions"},
      {"empty target, failing", empty->GetTargetID(), true, false, u"Target Has No Actions"},
  };
  for (const auto& c : cases) {
    // The fixture is shared by all rows, so without clearing, a text from an earlier row could
    // satisfy the check; both empty-target rows log the same one.
    Channel->Clear();
    Call->SetActionListID(c.id);
    Call->FFailIfActionListEmpty = c.failIfEmpty;
    EXPECT_EQ(RunCaller(), c.result) << c.what;
    EXPECT_TRUE(Logged(c.text)) << c.what;
    // Caller alone has started, so the call gave up before any nested run.
    EXPECT_EQ(TargetsRun(), (std::vector<String>{u"Caller"})) << c.what;
  }
}

// A target that calls itself runs until the call stack is full; the deepest run says so and every
// level fails back to the first.
TEST_F(RunTargetAction, ACallOfItselfEndsAtTheCallStackLimit) {
  Call->SetActionListID(Caller->GetTargetID());
  EXPECT_FALSE(RunCaller());
  const std::vector<String> started = TargetsRun();
  // Counting the first run as depth 0, the run at kMaxCallDepth + 1 still starts and is the one
  // that reports the limit. With a limit of 3, depths 0 to 4 would start, which is five runs, or 3
  // + 2.
  EXPECT_EQ(started.size(), static_cast<size_t>(kMaxCallDepth) + 2);
  EXPECT_TRUE(std::all_of(started.begin(), started.end(), [](const String& name) { return name == u"Caller"; }));
  int limits = 0;
  for (const TOrvelMessagePtr& m : Channel->Messages())
    if (m->MsgID == TCoreTargetStatusMessage::ID) {
      const auto& status = static_cast<const TCoreTargetStatusMessage&>(*m);
      if (status.MessageText == u"Error: Call stack limit has been reached!" && status.Status == TStatusTag::Error)
        ++limits;
    }
  // Only the deepest level reports the limit; the levels above fail without repeating it.
  EXPECT_EQ(limits, 1);
  int failedEnds = 0;
  for (const TOrvelMessagePtr& m : Channel->Messages())
    if (m->MsgID == TCoreActionListEndMessage::ID &&
        !static_cast<const TCoreActionListEndMessage&>(*m).ActionListResult)
      ++failedEnds;
  // Matches the number of starts, so no level ends with success or goes without an end message.
  EXPECT_EQ(failedEnds, kMaxCallDepth + 2);
  EXPECT_EQ(Call->GetActionStatus(), bsError);
}

// The third entry carries 1, not 3, since a lookup by name stops at the first A. The raw lines
// stay as given, so their count is still three.
TEST_F(RunTargetAction, OlderParameterLinesBecomeValues) {
  TStringList lines;
  lines.SetText(u"A=1\r\nB=2\r\nA=3");
  Call->SetParams(lines);
  const std::vector<ITargetParamValuePtr> values = Call->GetParamValues()->ToList();
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0]->GetVariableName(), u"A");
  EXPECT_EQ(values[1]->GetValue(), u"2");
  EXPECT_EQ(values[2]->GetVariableName(), u"A");
  EXPECT_EQ(values[2]->GetValue(), u"1");
  EXPECT_EQ(Call->GetParams().Count(), 3);
}

TEST_F(RunTargetAction, SettingTheTargetByAnUnknownNameRaises) {
  ITargetPtr build = AddTarget(u"T");
  Call->SetActionListByName(u"T");
  EXPECT_EQ(Call->GetActionListID(), build->GetTargetID());
  EXPECT_THROW(Call->SetActionListByName(u"Nope"), Exception);
  // The failed call must leave the earlier choice of T in place.
  EXPECT_EQ(Call->GetActionListID(), build->GetTargetID());
}

}  // namespace
}  // namespace ql
