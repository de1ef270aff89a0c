// Actions in project files: a type of its own with a script written and read back, a file saved
// before the action base existed, and an action type no class is registered for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "core/actions/OutputMonitor.h"
#include "core/actions/Root.h"
#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/actions/TestSupport.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "platform/rtl/Encoding.h"
#include "tests/support/Waiting.h"

namespace ql::acttest {
namespace {

// Sends actions through project files and checks what comes back: a project is built or taken from
// a fixture, written, loaded and written again, and both the objects and the raw bytes are
// compared. New actions go under the root of the start action list, where FirstAction finds them.
// Load replaces FWarnings on each call, so a test looks at them before it loads again. The last
// test needs no file: it keeps property values in a project in memory and copies them back to the
// action.
class ActionProjectFileTest : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    RegisterTestActionTypes();
  }
  // The result is null if the reader gives something other than a TQLProject. The warnings are
  // taken over before the reader goes out of scope.
  std::shared_ptr<TQLProject> Load(const String& file) {
    TDSLProjectReader reader(cCurrentProjectFileVersion);
    auto project = std::dynamic_pointer_cast<TQLProject>(reader.LoadFromFile(file));
    FWarnings = WordedWarnings(reader.GetLoadWarnings());
    return project;
  }
  static IQLActionPtr FirstAction(const std::shared_ptr<TQLProject>& project) {
    return project->GetActionLists()->GetStartActionList()->GetRootAction()->GetChildAction(0);
  }
  std::vector<String> FWarnings;
};

TEST_F(ActionProjectFileTest, OutputMonitorIsStoredWithItsAction) {
  auto project = TQLProject::Create();
  auto action = Make<TTestCopyAction>();
  auto monitor = std::make_shared<TQLActionOutputMonitor>();
  monitor->SetMatchMode(mmRegex);
  monitor->SetBehaviour(mbLastMatchToVariable);
  // The backslash and the brackets have to survive the writing and reading of the text.
  monitor->SetMatchString(u"v(\\d+)");
  monitor->SetVariableName(u"VERSION");
  action->GetOutputMonitors().push_back(monitor);
  action->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());
  const String first = Path("first.qlp8"), second = Path("second.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(project, first, TEncoding::UTF8()));

  auto loaded = Load(first);
  EXPECT_TRUE(FWarnings.empty());
  IQLActionPtr copy = FirstAction(loaded);
  ASSERT_EQ(copy->GetOutputMonitors().size(), 1u);
  auto read = std::dynamic_pointer_cast<TQLActionOutputMonitor>(copy->GetOutputMonitors()[0]);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetMatchMode(), mmRegex);
  EXPECT_EQ(read->GetBehaviour(), mbLastMatchToVariable);
  EXPECT_EQ(read->GetMatchString(), monitor->GetMatchString());
  EXPECT_EQ(read->GetVariableName(), u"VERSION");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(loaded, second, TEncoding::UTF8()));
  // Equal bytes also cover settings that the getters above do not look at, such as case and whole
  // words.
  EXPECT_EQ(ReadBytes(second), ReadBytes(first));
}

TEST_F(ActionProjectFileTest, TypeWithScriptRoundTripsAndRuns) {
  auto project = TQLProject::Create();
  auto action = Make<TTestCopyAction>();
  action->SetTargetFolder(u"%OUT%/bin");
  action->SetDescription(u"Copy the binaries");
  // The text ends in a line break here but comes back without it, as the check on GetScript(1)
  // shows; the second file is still the same as the first.
  action->GetScriptByName(u"BeforeAction")->SetScript(u"Action.Echo(\"copying\");\r\nSkipAction = false;\r\n");
  action->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());
  const String id = action->GetObjectID();

  const String first = Path("first.qlp8"), second = Path("second.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(project, first, TEncoding::UTF8()));
  const std::string bytes = ReadBytes(first);
  // First and last hit coincide, so there are no two script blocks. The test would hold with no
  // block at all too, which the check of the loaded script text rules out.
  EXPECT_EQ(bytes.find("endscript"), bytes.rfind("endscript")) << "only the script with text is written";

  auto loaded = Load(first);
  EXPECT_TRUE(FWarnings.empty());
  auto copy = std::dynamic_pointer_cast<TTestCopyAction>(FirstAction(loaded));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetObjectID(), id);
  EXPECT_EQ(copy->GetOriginalActionID(), id);
  EXPECT_EQ(copy->GetTargetFolder(), u"%OUT%/bin");
  EXPECT_EQ(copy->GetDescription(), u"Copy the binaries");
  EXPECT_EQ(copy->GetScriptCount(), 5);  // the read script took the place of the standard one
  EXPECT_EQ(copy->GetScript(1)->GetScript(), u"Action.Echo(\"copying\");\r\nSkipAction = false;");

  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(loaded, second, TEncoding::UTF8()));
  EXPECT_EQ(ReadBytes(second), bytes);

  // The loaded copy is run, not the action it came from, with a fake engine that records the
  // language, text and parameters it is handed.
  auto context = std::make_shared<TRecordingContext>();
  auto provider = std::make_shared<TFakeScriptEngineProvider>();
  context->Provider = provider;
  copy->StartAction(context);
  Variant result;
  ASSERT_TRUE(copy->ExecuteScript(u"BeforeAction", result));
  ASSERT_EQ(provider->Engine->Runs.size(), 1u);
  const TFakeScriptEngine::TRun& run = provider->Engine->Runs[0];
  EXPECT_EQ(run.Language, u"JavaScript");
  EXPECT_EQ(run.Text, u"Action.Echo(\"copying\");\r\nSkipAction = false;");
  EXPECT_EQ(run.Params, (std::map<String, String>{{u"Action", u"const"}, {u"SkipAction", u"var:Boolean"}}));
  EXPECT_EQ(provider->Engine->GetAction(), nullptr) << "the engine was not given back";
}

// Saved by the stand-ins that came before the action base: targets, a group, a run-target action
// with an export-log child, base properties away from their defaults.
TEST_F(ActionProjectFileTest, FileSavedBeforeLoadsUnchanged) {
  const String fixture = FromUtf8(testsupport::FixturesDir() + "/standin_project.qlp8");
  auto loaded = Load(fixture);
  ASSERT_NE(loaded, nullptr);
  // Each warning becomes a failure of its own with its text, which says more than a count would.
  for (const String& w : FWarnings) ADD_FAILURE() << ToUtf8(w);
  ITargetCollectionPtr targets = loaded->GetActionLists();
  ASSERT_EQ(targets->GetCount(), 3);
  ITargetPtr build = targets->GetListByName(u"Build");
  ASSERT_NE(build, nullptr);
  IQLActionPtr root = targets->GetStartActionList()->GetRootAction();
  ASSERT_EQ(root->GetChildActionCount(), 2);
  // The casts here and below show that the stored type names lead to the real action classes, down
  // the tree from the group to the run-target action and its export-log child.
  auto group = std::dynamic_pointer_cast<TGroupAction>(root->GetChildAction(0));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetDescription(), u"Outer group");
  EXPECT_EQ(group->GetActionComment(), u"kept comment");
  EXPECT_TRUE(group->GetIgnoreFailure());
  EXPECT_EQ(group->GetPauseInterval(), 250u);
  EXPECT_EQ(group->GetLogToVariable(), u"LogVar");
  EXPECT_EQ(group->GetOriginalActionID(), group->GetObjectID());
  auto run = std::dynamic_pointer_cast<TRunActionListAction>(group->GetChildAction(0));
  ASSERT_NE(run, nullptr);
  // The run-target action refers to its target by ID, so this shows that the link still points at
  // Build after loading.
  EXPECT_EQ(run->GetActionListID(), build->GetTargetID());
  auto exportLog = std::dynamic_pointer_cast<TExportLogAction>(run->GetChildAction(0));
  ASSERT_NE(exportLog, nullptr);
  EXPECT_FALSE(exportLog->GetEnabled());
  EXPECT_EQ(exportLog->GetMaxRetryAttempts(), 4u);
  EXPECT_EQ(exportLog->FExportFragment, expActionList);

  const String again = Path("again.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(loaded, again, TEncoding::UTF8()));
  // The real export action always writes its log-option settings, which the stand-in did not
  // have; without them the file is written as it was read.
  std::string rewritten, line;
  std::istringstream lines(ReadBytes(again));
  // The file is rebuilt line by line without those settings. In a line such as "  exportformat =
  // x" the name is what stands between the indent and the equals sign; a line without one counts
  // as a name up to its end, since substr stops at the end of the text.
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(' ');
    const std::string name = start == std::string::npos ? "" : line.substr(start, line.find(" = ", start) - start);
    static const std::set<std::string> kLogOptionSettings = {
        "exportformat",         "erroractionsonly",     "htmlstyle",         "htmltheme",
        "includeactionendtime", "includeactionruntime", "includeactiontype", "includeactionstarttime",
        "includeheading",       "includelinenumbers",   "includeoutput",     "includesearch",
        "includesummary"};
    // eof is set when the last line had no line break, and then none is added; otherwise the
    // comparison would fail on the final byte.
    if (!kLogOptionSettings.count(name)) rewritten += line + (lines.eof() ? "" : "\n");
  }
  EXPECT_EQ(rewritten, ReadBytes(fixture));
}

// The file with an unknown type is made by writing a known one and swapping the type name in the
// text.
TEST_F(ActionProjectFileTest, UnknownActionTypeIsKeptWithAWarning) {
  auto project = TQLProject::Create();
  auto action = Make<TTestCopyAction>();
  action->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());
  const String file = Path("unknown.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(project, file, TEncoding::UTF8()));
  std::string text = ReadBytes(file);
  const size_t at = text.find("action.test.copy");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, std::string("action.test.copy").size(), "action.nosuch.kind");
  WriteBytes(file, text);

  auto loaded = Load(file);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(FWarnings.size(), 1u);
  EXPECT_NE(FWarnings[0].find(u"action.nosuch.kind"), String::npos) << ToUtf8(FWarnings[0]);
  const String saved = Path("saved.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(loaded, saved, TEncoding::UTF8()));
  // What the reader could not match to a class must go back unchanged, so that loading and saving
  // such a project does not lose the action.
  EXPECT_EQ(ReadBytes(saved), text);
}

// Registering marks a property as one whose value is kept in the project. Saving copies the value
// there under the action's original ID, and loading copies it back.
TEST_F(ActionProjectFileTest, PersistedValuesLiveInTheProjectUnderTheOriginalID) {
  auto loose = Make<TTestCopyAction>();
  // The inner handler checks the text and throws again, because EXPECT_THROW looks at just the
  // type of the exception.
  EXPECT_THROW(
      {
        try {
          loose->RegisterDynamicProperty(u"NoSuchProperty");
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), u"Cannot register dynamic property NoSuchProperty. Property does not exist.");
          throw;
        }
      },
      Exception);
  loose->RegisterDynamicProperty(u"TargetFolder");
  EXPECT_FALSE(loose->SaveDynamicProperties());  // in no project: nowhere to keep the value

  auto project = TQLProject::Create();
  auto action = Make<TTestCopyAction>();
  action->SetDescription(u"Copy the binaries");
  action->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());
  action->RegisterDynamicProperty(u"TargetFolder");
  action->RegisterDynamicProperty(u"TargetFolder");  // kept once
  action->SetTargetFolder(u"/out/first");
  ASSERT_TRUE(action->SaveDynamicProperties());
  const String id = action->GetOriginalActionID();
  EXPECT_EQ(project->ProjectInfoActionRetrieveValue(id, u"TargetFolder"), u"/out/first");
  // Description was not registered, yet it is kept beside the registered property under the same
  // ID.
  EXPECT_EQ(project->ProjectInfoActionRetrieveValue(id, u"Description"), u"Copy the binaries");

  action->SetTargetFolder(u"/out/changed");
  // Loading puts the stored value over the later change.
  action->LoadDynamicProperties();
  EXPECT_EQ(action->GetTargetFolder(), u"/out/first");
  // Once unregistered, the property is left out of loading, so this time the changed value stands.
  action->UnRegisterDynamicProperty(u"TargetFolder");
  action->SetTargetFolder(u"/out/changed");
  action->LoadDynamicProperties();
  EXPECT_EQ(action->GetTargetFolder(), u"/out/changed");
}

}  // namespace
}  // namespace ql::acttest
