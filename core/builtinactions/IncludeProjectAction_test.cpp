// The include-project action inside a real run, on project files in a temporary folder: shared and
// separate namespaces, parameters in and out, the recursion check, bad project files and targets,
// masked secrets, and the stored form of the parameters.
#include "core/builtinactions/IncludeProjectAction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/startup/Application.h"
#include "core/actions/TestSupport.h"
#include "core/builtinactions/VariableActions.h"
#include "core/engine/Stepping.Stepper.h"
#include "core/engine/Stepping.Target.DependencyRunner.h"
#include "core/engine/TestSupport.h"
#include "core/messaging/Messages.h"
#include "core/messaging/RecordingChannel.h"
#include "core/project/TestSupport.h"

namespace ql {

// Must stay in namespace ql and outside the unnamed namespace below: declared in there it would
// name a separate function with internal linkage, and the call in SetUp would have no definition.
void RegisterExpressionExpander();

namespace {

// A real application instance whose action messages are recorded instead of delivered.
class TRecordingHost final : public IQLApplicationInstance {
 public:
  // Both pointers are shared. The fixture keeps the channel too, so recorded messages outlive a
  // host that LoadHost replaces.
  TRecordingHost(std::shared_ptr<TQLApplication> app, IMessageChannelPtr channel)
      : FApp(std::move(app)), FChannel(std::move(channel)) {}

  bool LoadProject(const String& fileName, TProjectLogMode logMode, const IQLApplicationInstancePtr& parent,
                   bool hookNamespace, const TDBProgressCallback& progress) override {
    return FApp->LoadProject(fileName, logMode, parent, hookNamespace, progress);
  }
  void CloseProject() override { FApp->CloseProject(); }
  IQLProjectPtr GetProject() const override { return FApp->GetProject(); }
  String GetProjectFileName() const override { return FApp->GetProjectFileName(); }
  IVariableNameSpacePtr GetVariableNameSpace() const override { return FApp->GetVariableNameSpace(); }
  // The one answer that makes the recording work: the run sends its action messages to the channel
  // it gets from the host, and the tests read that same channel afterwards.
  IMessageChannelPtr GetActionMessageChannel() const override { return FChannel; }
  IMessageChannelPtr GetVariableMessageChannel() const override { return nullptr; }
  std::shared_ptr<IQLLogReceiver> GetLogReceiver() const override { return nullptr; }
  bool GetDisableSaveLogtoArchive() const override { return true; }
  String GetEntryActionListID() const override { return FApp->GetEntryActionListID(); }
  void SetEntryActionListID(const String& value) override { FApp->SetEntryActionListID(value); }
  bool GetIsInteractive() const override { return false; }
  void SetIsInteractive(bool) override {}
  // Null makes this host the outermost application of the run. SetParentApplication below ignores
  // its arguments, so that cannot change later.
  IQLApplicationInstancePtr GetParent() const override { return nullptr; }
  void SetParentApplication(const IQLApplicationInstancePtr&, bool) override {}
  void ResetNonProxyVariables() override { FApp->ResetNonProxyVariables(); }
  void SetModified(bool value) override { FApp->SetModified(value); }
  // The three export calls write nothing and report false, so a test that needs an exported log
  // cannot use this host.
  bool ExportCurrentLog(const std::shared_ptr<IStringExpand>&, const String&, TExportFormat, const String&,
                        const String&, TQLLogExportOptions, const String&, const String&, const String&,
                        bool) override {
    return false;
  }
  bool ExportTargetLog(const std::shared_ptr<IStringExpand>&, const String&, const String&, TExportFormat,
                       const String&, const String&, TQLLogExportOptions, const String&, const String&,
                       const String&) override {
    return false;
  }
  bool ExportActionLog(const std::shared_ptr<IStringExpand>&, const String&, bool, const String&, TExportFormat,
                       const String&, const String&, TQLLogExportOptions, const String&, const String&,
                       const String&) override {
    return false;
  }

 private:
  std::shared_ptr<TQLApplication> FApp;
  IMessageChannelPtr FChannel;
};

using TBuild = std::function<void(const IQLProjectPtr&)>;

// Each test saves its project files with SaveProject, calls LoadHost, sets up Include and then
// calls RunHost, after which the helpers read the recorded messages and the host's variables.
// Host, HostProject and Include are null until LoadHost has run, so RunHost, HostValue and Texts
// must not come before it. Messages pile up in Channel across runs; a test that runs the host more
// than once clears it in between.
class IncludeProject : public projtest::TTempDirTest {
 protected:
  // Registration comes before any project is saved or loaded, because the tests expect actions
  // stored in a file to come back as their own types.
  void SetUp() override {
    TTempDirTest::SetUp();
    RegisterExpressionExpander();
    acttest::RegisterTestActionTypes();
    SetVariableAction::RegisterAction();
    IncludeProjectAction::RegisterActions();
  }
  void TearDown() override {
    // Host is still null when a test ends before LoadHost got that far. The project is closed
    // before the base class winds up the temporary folder.
    if (Host) Host->CloseProject();
    TTempDirTest::TearDown();
  }

  // A new project saved under the temporary folder with a start target "Default"; its full name.
  String SaveProject(const std::string& name, const TBuild& build) {
    // The name may contain a subfolder, as in "lib/b.qlp8", which has to exist before the save. A
    // folder that is already there is no error.
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + name).parent_path());
    // A separate application builds the project and is gone on return, so whatever the test loads
    // later comes from the file alone.
    TQLApplication app(false);
    app.NewProject();
    build(app.GetProject());
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failed save marks the test as failed, and the path is still returned.
    EXPECT_TRUE(app.SaveProject(Path(name), true));
    return Path(name);
  }
  static ITargetPtr Target(const IQLProjectPtr& project, const String& name) {
    // Looks the target up before adding it, so "Default" gives the start target a new project
    // already has, while a name such as "Build" creates one. Asking twice gives the same target.
    ITargetPtr target = project->GetActionLists()->GetListByName(name);
    return target ? target : project->GetActionLists()->AddNewActionList(name);
  }
  static void AddVariable(const IQLProjectPtr& project, const String& name, const String& value,
                          TVariableType type = btString) {
    project->GetVariables()->AddVariable(name, String(), type, String(), value, false, false, false, String(),
                                         String());
  }
  static void SetVar(const ITargetPtr& target, const String& name, const String& value) {
    auto action = std::make_shared<TSetVariableAction>();
    // Attaching to the root action puts the step into the target, in call order. The new value is
    // stored as written, so text such as "%P%+%V%" is expanded only when the step runs.
    action->SetParent(target->GetRootAction());
    action->SetDescription(u"set " + name);
    action->SetVariableName(name);
    action->SetNewValue(value);
  }
  // The copy action fails on its blank folder; the failure is ignored and counted.
  static void FailIgnored(const ITargetPtr& target) {
    auto action = std::make_shared<acttest::TTestCopyAction>();
    action->SetParent(target->GetRootAction());
    action->SetDescription(u"fails");
    action->SetIgnoreFailure(true);
  }

  // Loads the host project and adds the include action as the last action of its start target.
  void LoadHost(const String& file) {
    auto app = std::make_shared<TQLApplication>(false);
    ASSERT_TRUE(app->LoadProject(file, DontLoad, nullptr, false, nullptr));
    app->ResetVariables();  // as a run does first: variables take their default values
    Host = std::make_shared<TRecordingHost>(app, Channel);
    HostProject = app->GetProject();
    // The action is added to the loaded project only and is never saved, so host.qlp8 on disk does
    // not contain it and a later LoadHost starts without it.
    Include = std::make_shared<TIncludeProjectAction>();
    Include->SetParent(HostProject->GetActionLists()->GetStartActionList()->GetRootAction());
    Include->SetDescription(u"include");
  }
  bool RunHost() {
    // A new runner for each call lets a test change Include and run again. It works on the host
    // project's own variables, which is why HostValue sees what the run changed.
    auto runner =
        TTargetDependencyRunner::Create(Host, Stepper, nullptr, HostProject->GetVariables(), nullptr, nullptr);
    runner->SetProject(HostProject);
    runner->SetTarget(HostProject->GetActionLists()->GetStartActionList());
    Stepper->ProcessCommands(runner, TSteppingMode::None, nullptr);
    return runner->GetRunResult();
  }
  String HostValue(const String& name) const { return HostProject->GetVariables()->GetVariableValue(name).AsString(); }

  // Keeps only the texts sent under Include's own ID. Messages from actions inside the included
  // project are left out; use AllTexts for those.
  std::vector<String> Texts() const { return enginetest::StatusTextsOf(*Channel, Include->GetObjectID()); }
  // Compares whole texts, so an expected message must match to the last character.
  bool Logged(const String& text) const {
    const std::vector<String> texts = Texts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Every status text of the run, whichever action sent it.
  std::vector<String> AllTexts() const { return enginetest::AllStatusTexts(*Channel); }
  // Names in starting order, with the included project's targets after the host target that called
  // them.
  std::vector<String> TargetsRun() const { return enginetest::TargetsStarted(*Channel); }

  std::shared_ptr<TRecordingMessageChannel> Channel = std::make_shared<TRecordingMessageChannel>();
  std::shared_ptr<TStepper> Stepper = std::make_shared<TStepper>(CreateCancellationToken());
  std::shared_ptr<TRecordingHost> Host;
  IQLProjectPtr HostProject;
  std::shared_ptr<TIncludeProjectAction> Include;
};

TEST_F(IncludeProject, ASharedNamespaceSeesTheHostsVariablesAndHandsBackItsCounters) {
  const String included = SaveProject("lib/b.qlp8", [](const IQLProjectPtr& p) {
    AddVariable(p, u"Own", u"b's own");
    const ITargetPtr target = Target(p, u"Default");
    // Shared exists only in the host and Own only in the included project, so the step needs both:
    // "from host" and "b's own" give "from host and b's own".
    SetVar(target, u"Shared", u"%Shared% and %Own%");
    FailIgnored(target);
  });
  LoadHost(SaveProject("host.qlp8", [](const IQLProjectPtr& p) { AddVariable(p, u"Shared", u"from host"); }));
  Include->SetProjectFile(included);
  EXPECT_EQ(Include->GetFormattedDescription(), u"Include Project - [ " + included + u" ]");

  ASSERT_TRUE(RunHost());
  // The first Default is the host's start target, the second the included project's.
  EXPECT_EQ(TargetsRun(), (std::vector<String>{u"Default", u"Default"}));
  EXPECT_TRUE(Logged(u"Including Project: " + included));
  EXPECT_TRUE(Logged(u"Included project successfully run"));
  EXPECT_EQ(HostValue(u"Shared"), u"from host and b's own");
  // The one ignored failure happened inside the included project; the host shows 1 because the
  // count is handed back.
  EXPECT_EQ(HostValue(u"QLIGNOREDERRORS"), u"1");
  EXPECT_FALSE(HostProject->GetVariables()->IsVariableDefined(u"Own"));
}

TEST_F(IncludeProject, SeparateNamespacesTakeParametersAndGiveOutVariablesBack) {
  const String included = SaveProject("b.qlp8", [](const IQLProjectPtr& p) {
    AddVariable(p, u"V", u"unset");
    Target(p, u"Default");
    const ITargetPtr build = Target(p, u"Build");
    // P is a parameter of the target Build, while V is a variable of the whole project. Both can
    // be set from outside, but the last part of this test depends on the difference.
    build->GetParameters()->AddNewParameter(u"P");
    SetVar(build, u"P", u"%P%+%V%");
  });
  LoadHost(SaveProject("host.qlp8", [](const IQLProjectPtr& p) {
    AddVariable(p, u"Given", u"given");
    AddVariable(p, u"Back", String());
  }));
  Include->SetProjectFile(included);
  Include->SetShareHostVariableNameSpace(false);
  Include->SetRunActionList(u"Build");
  // %Given% is expanded with the host's variables, so P starts as "given". Build then sets P to
  // "given" + "+" + "v", and that final value goes to Back.
  Include->GetParams()->Add(u"P", u"%Given%", u"Back");
  Include->GetParams()->Add(u"V", u"v", String());
  Include->GetParams()->Add(u"Missing", u"x", String());

  ASSERT_TRUE(RunHost());
  EXPECT_EQ(TargetsRun(), (std::vector<String>{u"Default", u"Build"}));
  EXPECT_EQ(HostValue(u"Back"), u"given+v");
  EXPECT_TRUE(Logged(u"Out variable [Back] was set to [given+v]."));
  EXPECT_TRUE(Logged(u"Warning -  Variable : [Missing] does not exist in the included project"));

  // Strict: the unknown variable fails the action before the included project runs.
  Channel->Clear();
  Include->SetFailIfUndefinedVars(true);
  EXPECT_FALSE(RunHost());
  EXPECT_TRUE(Logged(u"Error - Variable : [Missing] does not exist in the included project"));
  // Only the host's own target started, which shows the check comes before the run.
  EXPECT_EQ(TargetsRun(), (std::vector<String>{u"Default"}));

  // An out variable whose parameter the called target lacks fails the action after the run.
  Channel->Clear();
  Include->SetFailIfUndefinedVars(false);
  // V is a project variable and not a parameter of Build, so it cannot be read back from the
  // target's namespace. Build has run by then, hence it is listed although the result is false.
  Include->GetParams()->Add(u"V", u"w", u"Back");
  EXPECT_FALSE(RunHost());
  EXPECT_EQ(TargetsRun(), (std::vector<String>{u"Default", u"Build"}));
  EXPECT_TRUE(Logged(u"Unable to set out variable [Back]. [V] does not exist in [Build] namespace."));
}

TEST_F(IncludeProject, AProjectThatWouldIncludeItselfIsRefused) {
  const String host = Path("host.qlp8");
  const String other = Path("other.qlp8");
  // Only the path of host.qlp8 is stored here, so that file need not exist yet.
  SaveProject("other.qlp8", [&host](const IQLProjectPtr& p) {
    auto back = std::make_shared<TIncludeProjectAction>();
    back->SetParent(Target(p, u"Default")->GetRootAction());
    back->SetProjectFile(host);
  });
  SaveProject("host.qlp8", [](const IQLProjectPtr&) {});
  const String kRecursion =
      u"Recursion detected, a project cannot include itself. Use Run Target to run a different target.";
  const struct {
    const char* what;
    String file;
    std::vector<String> targets;
  } cases[] = {
      {"itself", host, {u"Default"}},
      {"itself, written differently", Path("lib/.././/host.qlp8"), {u"Default"}},
      {"through another project", other, {u"Default", u"Default"}},
  };
  // In the third case the host's Default includes other.qlp8, whose Default starts and tries to
  // include the host again. That inner include is refused, and its failure travels up to the
  // host's result.
  for (const auto& c : cases) {
    Channel->Clear();
    LoadHost(host);
    Include->SetProjectFile(c.file);
    EXPECT_FALSE(RunHost()) << c.what;
    // Searches every sender, because in the third case the refusal comes from the action inside
    // other.qlp8 and not from Include.
    const std::vector<String> texts = AllTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), kRecursion), texts.end()) << c.what;
    EXPECT_EQ(TargetsRun(), c.targets) << c.what;
  }
}

TEST_F(IncludeProject, BadProjectFilesAndTargetsSayWhy) {
  // The project has two targets, Default and Other, and neither holds an action.
  const String empty = SaveProject("empty.qlp8", [](const IQLProjectPtr& p) { Target(p, u"Other"); });
  const String garbage = Path("garbage.qlp8");
  WriteBytes(garbage, "this is not a project\n");
  LoadHost(SaveProject("host.qlp8", [](const IQLProjectPtr&) {}));
  const struct {
    const char* what;
    String file;
    String target;
    bool result;
    String text;
    bool prefixOnly;
  } cases[] = {
      {"missing file", Path("none.qlp8"), String(), false,
       u"Project Load Failed : File : " + Path("none.qlp8") + u" - does not exist!", false},
      {"unreadable file", garbage, String(), false, u"Project Load Failed : ", true},
      {"blank name", String(), String(), false, String(), false},
      {"unknown target", empty, u"Nope", false, u"Target [Nope] not found in project", false},
      {"target without actions", empty, u"Other", true, u"Target [Other] has no runnable actions", false},
  };
  // One loaded host serves all cases. Each case sets both the file and the target, so nothing
  // carries over from the case before.
  for (const auto& c : cases) {
    Channel->Clear();
    Include->SetProjectFile(c.file);
    Include->SetRunActionList(c.target);
    EXPECT_EQ(RunHost(), c.result) << c.what;
    // The blank name has no expected text; only its result is checked.
    if (c.text.empty()) continue;
    const std::vector<String> texts = Texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&c](const String& t) {
      // Searching backwards from position 0 can match only at the start, so this is a "starts
      // with" test. It leaves the loader's own wording after the prefix open.
      return c.prefixOnly ? t.rfind(c.text, 0) == 0 : t == c.text;
    })) << c.what;
  }
}

TEST_F(IncludeProject, LoggedParametersKeepSecretsOut) {
  const String included = SaveProject("b.qlp8", [](const IQLProjectPtr& p) {
    AddVariable(p, u"Key", String(), btPassword);
    AddVariable(p, u"Plain", String());
    Target(p, u"Default");
  });
  LoadHost(
      SaveProject("host.qlp8", [](const IQLProjectPtr& p) { AddVariable(p, u"HostSecret", u"hunter2", btPassword); }));
  Include->SetProjectFile(included);
  Include->SetShareHostVariableNameSpace(false);
  Include->SetLogParameters(true);
  // Key is a password variable in the included project, so even a plain literal given to it must
  // be logged as [****].
  Include->GetParams()->Add(u"Key", u"s3cret", String());
  // The opposite direction: Plain is an ordinary string, but its value takes in a password
  // variable of the host, and that part must not show up either.
  Include->GetParams()->Add(u"Plain", u"user:%HostSecret%", String());
  // Shown is not defined in the included project. With strict checking off the run still succeeds,
  // and the value is logged in clear.
  Include->GetParams()->Add(u"Shown", u"visible", String());

  ASSERT_TRUE(RunHost());
  EXPECT_TRUE(Logged(u"[Key] set to [****]"));
  EXPECT_TRUE(Logged(u"[Shown] set to [visible]"));
  for (const String& text : AllTexts()) {
    EXPECT_EQ(text.find(u"s3cret"), String::npos) << ToUtf8(text);
    EXPECT_EQ(text.find(u"hunter2"), String::npos) << ToUtf8(text);
  }
}

TEST_F(IncludeProject, ParametersAreStoredAsTheActionsChildren) {
  TStringList lines;
  // "A=1" adds A, "continued" has no "=" and replaces the 1, and "B=x=y" is split at its first "="
  // only. That leaves two parameters, A with "continued" and B with "x=y".
  lines.SetText(u"A=1\r\ncontinued\r\nB=x=y");
  Include = std::make_shared<TIncludeProjectAction>();
  Include->SetParameters(lines);
  ASSERT_EQ(Include->GetParams()->Count(), 2);
  EXPECT_EQ(Include->GetParams()->GetParamByIndex(0)->GetValue(), u"continued");
  EXPECT_EQ(Include->GetParams()->GetParamByIndex(1)->GetName(), u"B");
  EXPECT_EQ(Include->GetParams()->GetParamByIndex(1)->GetValue(), u"x=y");

  const String file = SaveProject("host.qlp8", [](const IQLProjectPtr& p) {
    auto action = std::make_shared<TIncludeProjectAction>();
    action->SetParent(p->GetActionLists()->GetStartActionList()->GetRootAction());
    action->SetProjectFile(u"b.qlp8");
    action->SetRunActionList(u"Build");
    action->GetParams()->Add(u"P", u"%Old%-$(old)", u"old");
  });
  LoadHost(file);
  // Child 0 is the action read from the file. LoadHost has added its own Include after it, so the
  // two must not be confused.
  auto loaded = std::dynamic_pointer_cast<TIncludeProjectAction>(
      HostProject->GetActionLists()->GetStartActionList()->GetRootAction()->GetChildAction(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetFormattedDescription(), u"Include Project - [ b.qlp8 : Build ]");
  ASSERT_EQ(loaded->GetParams()->Count(), 1);
  // The old name is matched without regard to case: OLD finds %Old%, $(old) and the out variable
  // old, and each takes the spelling New. The parameter's name P stays, since it names something
  // in the included project.
  loaded->RenameVariableReference(u"OLD", u"New");
  const IProjectParameterPtr parameter = loaded->GetParams()->GetParamByIndex(0);
  EXPECT_EQ(parameter->GetValue(), u"%New%-$(New)");
  EXPECT_EQ(parameter->GetOutVariableName(), u"New");
  EXPECT_EQ(parameter->GetName(), u"P");
}

}  // namespace
}  // namespace ql
