// The small utility actions: saving the project (to itself, a copy, through a stand-in project),
// the host's status message and progress total, and build metrics.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/builtinactions/MetricsActions.h"
#include "core/builtinactions/SaveProjectAction.h"
#include "core/builtinactions/SetStatusAndProgressActions.h"
#include "core/builtinactions/TestSupport.h"
#include "core/project/Project.h"
#include "core/project/Proxy.h"
#include "core/project/TestSupport.h"

namespace ql::bitest {
namespace {

// Gives the tests below a suite name of their own on top of the temporary folder fixture, whose
// Path turns a plain name into a path in that folder.
class SaveProjectActionTest : public projtest::TTempDirTest {};

TEST_F(SaveProjectActionTest, SavesTheProjectBehindAnyStandIn) {
  auto project = TQLProject::Create();
  // The project gets a file name but has not been saved yet, so finding the file after the run
  // shows that the action wrote it.
  project->SetFileName(Path("build.qlp8"));
  // The action hangs under a stand-in project, as in a run of selected actions.
  auto proxy = TProjectProxy::CreateProxy(project);
  auto action = std::make_shared<TQLSaveProjectAction>();
  action->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());
  action->SetRootObject(proxy);
  auto context = std::make_shared<TRecordingContext>();
  EXPECT_FALSE(action->CanRunUnderAsync());
  ASSERT_TRUE(RunOnce(*action, context));
  EXPECT_TRUE(std::filesystem::exists(ToUtf8(Path("build.qlp8"))));
  EXPECT_EQ(context->Messages.back().Text, u"Saved project file to " + Path("build.qlp8"));
  EXPECT_EQ(action->GetDescription(), u"Save Quillon Project");
}

// The extension is compared with its case: copy.qlp8 and copy.qlz8 are saved, copy.QLP8 is
// refused. Expecting no file of that last name, after copy.qlp8 was written, relies on a
// case-sensitive file system.
TEST_F(SaveProjectActionTest, SaveAsChecksTheExtension) {
  auto project = TQLProject::Create();
  auto action = std::make_shared<TQLSaveProjectAction>();
  action->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());
  action->FSaveAs = true;
  const struct {
    std::string Name;
    bool Saved;
  } cases[] = {{"copy.qlp8", true}, {"copy.qlz8", true}, {"copy.QLP8", false}, {"copy.qlx8", false}, {"copy", false}};
  for (const auto& c : cases) {
    // A new context for each case, so the last message belongs to this name and not to an earlier
    // one.
    auto context = std::make_shared<TRecordingContext>();
    action->FTargetPath = Path(c.Name);
    EXPECT_EQ(RunOnce(*action, context), c.Saved) << c.Name;
    EXPECT_EQ(std::filesystem::exists(ToUtf8(Path(c.Name))), c.Saved) << c.Name;
    if (!c.Saved) {
      EXPECT_EQ(context->Messages.back().Text, u"Error : The project file extension must be either .qlp8 or .qlz8");
    }
  }
  // The description follows the fields and not the outcome: it shows the last target path, though
  // that one was refused.
  EXPECT_EQ(action->GetDescription(), u"Save copy of project as " + Path("copy"));
  // A folder that does not exist: the writer's failure is the action's.
  auto context = std::make_shared<TRecordingContext>();
  // The extension is a valid one here, so the check lets it through and the failure comes from the
  // writing itself. Only the tag is compared, not the text.
  action->FTargetPath = Path("no/such/folder/copy.qlp8");
  EXPECT_FALSE(RunOnce(*action, context));
  ASSERT_GE(context->Messages.size(), 1u);
  EXPECT_EQ(context->Messages.back().Tag, TStatusTag::Error);
}

// Zero is the lowest total that is accepted and it reaches the host. A negative number and a text
// that is no number both fail, each with a message of its own.
TEST(SetEstimatedProgressTotalAction, ConvertsAndReportsToTheHost) {
  struct TCase {
    const char16_t* Value;
    bool Result;
    int Total;  // handed to the host; -1 none
    const char16_t* Text;
  } cases[] = {
      {u"250", true, 250, u"Set estimated progress total to 250"},
      {u"0", true, 0, u"Set estimated progress total to 0"},
      {u"-1", false, -1, u"The new progress total must be greater than zero"},
      {u"lots", false, -1, u"Unable to convert new progress to integer: lots"},
  };
  for (const TCase& c : cases) {
    int total = -1;
    // The callback is process-wide and holds a reference to this round's local. The next round
    // replaces it before anything runs, and after the loop it is cleared.
    SetEstimatedProgressTotalMethod([&](int value) { total = value; });
    TTree tree;
    auto action = tree.Add<TQLSetEstimatedProgressTotalAction>();
    action->FEstimatedProgressTotal = c.Value;
    EXPECT_EQ(RunOnce(*action, tree.Context), c.Result) << ToUtf8(c.Value);
    EXPECT_EQ(total, c.Total);
    EXPECT_EQ(tree.Texts(), std::vector<String>{c.Text});
  }
  // No host listening: the action succeeds quietly.
  SetEstimatedProgressTotalMethod(nullptr);
  TTree tree;
  auto action = tree.Add<TQLSetEstimatedProgressTotalAction>();
  // The value is left at its default here, which the description below shows to be 100.
  EXPECT_TRUE(RunOnce(*action, tree.Context));
  EXPECT_TRUE(tree.Texts().empty());
  EXPECT_EQ(action->GetDescription(), u"Set Estimated Progress Total (Deprecated) to 100");
}

// The metric is sent in both rounds, but the log text appears only when a host is listening. The
// variable is expanded in what is shown and sent, while the description keeps %Stage% as it was
// typed.
TEST(SetBuildStatusMessage, ReachesTheHostAndTheMetrics) {
  for (bool host : {true, false}) {
    String shown;
    uint32_t colour = 0;
    bool bold = false;
    // The lambda is wrapped in the callback type because a lambda and nullptr have no common type
    // for the conditional operator.
    SetBuildStatusMethodEx(host ? TBuildStatusMethodEx([&](const String& m, bool, uint32_t c, bool, bool b) {
      shown = m;
      colour = c;
      bold = b;
    })
                                : nullptr);
    TTree tree;
    tree.AddVariable(u"Stage", u"tests");
    auto action = tree.Add<TQLSetBuildStatusMessage>();
    action->FStatusMessage = u"Running %Stage%";
    action->FSetColour = true;
    action->FTheColour = 0xFF;
    action->FIsBold = true;
    EXPECT_TRUE(RunOnce(*action, tree.Context));
    EXPECT_EQ(shown, host ? u"Running tests" : u"");
    EXPECT_EQ(colour, host ? 0xFFu : 0u);
    EXPECT_EQ(bold, host);
    EXPECT_EQ(tree.Texts(), host ? std::vector<String>{u"Set status message to Running tests"} : std::vector<String>{});
    EXPECT_EQ(tree.Context->Metrics, std::vector<String>{u"Build_Info/Build_Status=Running tests"});
    EXPECT_EQ(action->GetDescription(), u"Set Build Status Message to \"Running %Stage%\"");
  }
  // The last callback must not outlive the test: the setting is global, and the locals that the
  // lambda refers to are gone.
  SetBuildStatusMethodEx(nullptr);
}

// A line is group, name, value and an optional kind, parted by bars. Kind 0 demands an integer, so
// 42 passes and 1.2.3 fails; kind 1 or no kind sends the text as it is. The line with kind 7 sends
// nothing and fails nothing. Names gain underscores on the way, as TestsRun becomes Tests_Run.
TEST(SetMetricsAction, SendsEachLine) {
  struct TCase {
    std::vector<String> Lines;
    bool Result;
    std::vector<String> Metrics;
    std::vector<String> Texts;
    const char16_t* Description;
  } cases[] = {
      {{u"BuildInfo|BuildVersion|%Version%"},
       true,
       {u"Build_Info/Build_Version=1.2.3"},
       {},
       u"Set Metrics [BuildInfo - BuildVersion]"},
      {{u"Tests|TestsRun|%Count%|0", u"Tests|Note|a,b|1", u"Tests|Skipped|x|7"},
       true,
       {u"Tests/Tests_Run=42", u"Tests/Note=a,b"},
       {},
       u"Set Metrics [(Tests - TestsRun),(Tests - Note),(Tests - Skipped)]"},
      {{u"Tests|TestsRun|%Version%|0"},
       false,
       {},
       {u"Error Sending Metric : Tests,Tests_Run,%Version%", u"'1.2.3' is not a valid integer value"},
       u"Set Metrics [Tests - TestsRun]"},
      {{}, true, {}, {u"No Metrics to set!"}, u"Set Metrics []"},
  };
  for (const TCase& c : cases) {
    // The loop variable is a reference into the array, so the pointer difference is the index of
    // the case. A failure then names the case it came from.
    SCOPED_TRACE(&c - cases);
    TTree tree;
    tree.AddVariable(u"Version", u"1.2.3");
    tree.AddVariable(u"Count", u"42");
    auto action = tree.Add<TQLSetMetricsAction>();
    for (const String& line : c.Lines) action->FMetricsList.Add(line);
    EXPECT_EQ(RunOnce(*action, tree.Context), c.Result);
    EXPECT_EQ(tree.Context->Metrics, c.Metrics);
    EXPECT_EQ(tree.Texts(), c.Texts);
    EXPECT_EQ(action->GetDescription(), String(c.Description));
  }
}

}  // namespace
}  // namespace ql::bitest
