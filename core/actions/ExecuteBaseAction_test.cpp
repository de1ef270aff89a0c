// The program-running bases over real child processes: a small shell action of the test's own,
// and the "Execute Program" action loaded from a project file.
#include "core/actions/ExecuteBaseAction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/actions/Root.h"
#include "core/actions/RunProg.h"
#include "core/actions/TestSupport.h"
#include "core/process/Logon.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/variables/Namespace.h"

namespace ql::acttest {
namespace {

// Runs `/bin/sh -c <Script>`, with an optional password argument that the script ignores.
class TShellAction : public TQLExecuteAbstractAction {
 public:
  // Handed to the base through GetExecutable; the bad-program test replaces it to reach each way
  // of failing.
  String Program = u"/bin/sh";
  String Script;
  String Password;
  String GetExecutable() override { return Program; }
  // Builds -c and the script in double quotes, then the password part only when one is set, so the
  // other tests see the short form in their logs.
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override {
    builder->AddArgument(u"-c", Script, TQuoted::qtDouble);
    if (!Password.empty()) {
      // A shell takes the first operand after the -c text as $0, so this word fills that place and
      // the password option becomes a positional parameter, not an option of the shell itself.
      builder->AddArgument(u"sh", String(), TQuoted::qtNone);
      builder->AddPasswordArgument(u"--password", Password, TQuoted::qtAutoDouble);
    }
    return true;
  }
  using TQLMultiExecAction::SetClock;
};

// Gives each test a root action, a variable namespace and one recording context. Every run within
// a test records into that same context, so a test that runs twice clears Messages before it looks
// at the second run.
class ExecuteActionTest : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    FRoot = std::make_shared<TRootAction>();
    FRoot->SetVariableNameSpace(FNameSpace);
  }
  // Only builds the action under the root; the test can still change its options before passing it
  // to Run.
  std::shared_ptr<TShellAction> Shell(const String& script) {
    auto action = std::make_shared<TShellAction>();
    action->Script = script;
    action->SetParent(FRoot);
    return action;
  }
  // Follows the order an action needs: the context is received in StartAction and held until
  // EndAction, which also takes the result. The same action may go through it more than once.
  bool Run(const std::shared_ptr<TQLAction>& action) {
    action->StartAction(FContext);
    const bool result = action->DoExecute();
    action->EndAction(result);
    return result;
  }
  // Keeps the order of sending, so comparing the whole vector also proves that nothing else was
  // sent with that status.
  std::vector<String> Texts(TStatusTag tag) const {
    std::vector<String> texts;
    for (const TSent& m : FContext->Messages)
      if (m.Tag == tag) texts.push_back(m.Text);
    return texts;
  }
  // Matches the complete text under any status; part of a message is not enough.
  bool Sent(const String& text) const {
    for (const TSent& m : FContext->Messages)
      if (m.Text == text) return true;
    return false;
  }
  std::shared_ptr<TRecordingContext> FContext = std::make_shared<TRecordingContext>();
  std::shared_ptr<TVariableNamespace> FNameSpace = std::make_shared<TVariableNamespace>();  // the root holds it weakly
  std::shared_ptr<TRootAction> FRoot;
};

TEST_F(ExecuteActionTest, ReportsOutputInsideGroupsAndTheFailureOfAnExitCode) {
  auto action = Shell(u"echo out; echo err >&2; exit 3");
  action->FRedirectStdErr = true;
  EXPECT_FALSE(Run(action));
  // Not in /bin/, the program's folder: an action without a project file runs in the current one.
  EXPECT_EQ(Texts(TStatusTag::Information),
            (std::vector<String>{u"Parameters: -c \"echo out; echo err >&2; exit 3\"", u"out"}));
  // The stderr line comes first because it arrives while the shell runs; the exit code 3 is judged
  // only afterwards.
  EXPECT_EQ(Texts(TStatusTag::Error), (std::vector<String>{u"err", u"Action Failed\r\n/bin/sh returned : 3"}));
  // Each of the two groups records a start and an end, which makes four entries. The output group
  // opens inside the process group, and the last end carries the failure.
  ASSERT_EQ(FContext->Groups.size(), 4u);
  EXPECT_EQ(FContext->Groups[0].Text, u"start Executing external process: /bin/sh");
  EXPECT_EQ(FContext->Groups[1].Text, u"start Output from /bin/sh");
  EXPECT_EQ(FContext->Groups[3].Tag, TStatusTag::Error);
  EXPECT_EQ(action->GetActionStatus(), bsError);
}

TEST_F(ExecuteActionTest, LogsAPasswordArgumentMasked) {
  auto action = Shell(u"exit 0");
  action->Password = u"s3cret";
  EXPECT_TRUE(Run(action));
  EXPECT_TRUE(Sent(u"Parameters: -c \"exit 0\" sh --password ****"));
  // Unlike the logged form, this one holds the password in plain text, so it must not be copied
  // into a message.
  EXPECT_EQ(action->LastCommandLine(), u"-c \"exit 0\" sh --password s3cret");

  // An error that names the command line names it in the log form.
  FContext->Messages.clear();
  action->SetImpersonateUser(true);
  action->SetImpersonateUserName(u"someone");
  EXPECT_FALSE(Run(action));
  const std::vector<String> errors = Texts(TStatusTag::Error);
  ASSERT_FALSE(errors.empty());
  // The reason depends on the account running the test: without the privilege to change user that
  // is the error, otherwise the look-up of the unknown user fails.
  EXPECT_EQ(errors[0], u"Failed to execute program /bin/sh -c \"exit 0\" sh --password **** as user someone. Error : " +
                           (MissingUserChangePrivilege().empty() ? u"there is no user someone on this system"
                                                                 : MissingUserChangePrivilege()));
}

TEST_F(ExecuteActionTest, ATimeOutReportsItselfNotAsATermination) {
  // The sleep is a background child of the shell and inherits its output, so the time-out has to
  // deal with two processes, not one.
  auto action = Shell(u"sleep 30 & wait");
  action->SetEnableTimeout(true);
  action->SetTimeoutLength(1);
  action->SetTerminateOnTimeout(true);
  // The action started 59.8 s ago by its clock: the child gets the 200 ms that are left.
  std::atomic<uint32_t> now{1000};
  // The first call returns 1000 and every later one 60800: 59800 ms of the one-minute limit are
  // used up, which leaves 200 ms without a real minute's wait.
  action->SetClock([&] { return now.exchange(60800); });
  EXPECT_FALSE(Run(action));
  EXPECT_TRUE(action->GetTimedOut());
  EXPECT_EQ(Texts(TStatusTag::Error), std::vector<String>{u"Execution timed out after 1 minutes."});
}

TEST_F(ExecuteActionTest, TerminatingTheActionKillsItsChild) {
  auto action = Shell(u"echo running; sleep 30");
  struct TStopOnOutput : TShellAction {
    std::thread Stopper;
    // Runs on the thread that reads the output. The script prints a single line because assigning
    // to a std::thread that is still joinable ends the program.
    void OnStdOutText(const String& text) override {
      TShellAction::OnStdOutText(text);
      Stopper = std::thread([this] { TerminateAction(); });
    }
  };
  auto stopping = std::make_shared<TStopOnOutput>();
  stopping->Script = action->Script;
  stopping->SetParent(FRoot);
  EXPECT_FALSE(Run(stopping));
  // Joined before the messages are read, so the stopping thread has finished logging, and before
  // the action is destroyed along with the thread it holds.
  stopping->Stopper.join();
  // The base logs the request from the stopping thread; the action reports how the child ended.
  EXPECT_THAT(Texts(TStatusTag::Error),
              ::testing::UnorderedElementsAre(String(u"Terminating..."), String(u"Process was terminated.")));
}

// A project of thousands of program actions must load and run within a small descriptor limit.
TEST_F(ExecuteActionTest, HoldsNoDescriptorOutsideItsRun) {
  // The listing opens a descriptor of its own, but does so in every count, so the comparisons
  // still hold.
  auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  const auto before = openDescriptors();
  std::vector<std::shared_ptr<TShellAction>> actions;
  // Building alone must open nothing; the three runs below must give back whatever they open.
  for (int i = 0; i < 20; ++i) actions.push_back(Shell(u"exit 0"));
  EXPECT_EQ(openDescriptors(), before);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Run(actions[i]));
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(ExecuteActionTest, BadProgramsAndFoldersFailWithClearErrors) {
  const std::string plain = dir_ + "/plain.sh";
  // The temporary stream closes at the end of the statement, and a file created this way has no
  // execute permission, hence the "Permission denied" case.
  std::ofstream(plain) << "echo no\n";
  struct Case {
    String program;
    String message;
  };
  // Missing programs given with a folder are reported as not existing, while a bare name yields
  // the system's error from the attempt to start it.
  const Case cases[] = {
      {u"", u"Target executable not specified."},
      {u"/no/such/tool", u"Exe : /no/such/tool - does not exist!"},
      {FromUtf8(dir_ + "/missing-tool"), u"Exe : " + FromUtf8(dir_ + "/missing-tool") + u" - does not exist!"},
      {u"no-such-tool-on-path", u"Failed to execute program. Error : no-such-tool-on-path: No such file or directory"},
      {FromUtf8(plain), u"Failed to execute program. Error : " + FromUtf8(plain) + u": Permission denied"},
  };
  for (const Case& c : cases) {
    FContext->Messages.clear();
    auto action = Shell(u"exit 0");
    action->Program = c.program;
    EXPECT_FALSE(Run(action));
    const std::vector<String> errors = Texts(TStatusTag::Error);
    ASSERT_FALSE(errors.empty()) << ToUtf8(c.program);
    // Only the first error is compared; others may follow it.
    EXPECT_EQ(errors[0], c.message);
  }
}

TEST_F(ExecuteActionTest, RunsAShellCommandOfAProjectFile) {
  const String file = Path("run.qlp8");
  {
    // The inner block closes the stream, so the whole file is on disk before the reader opens it.
    std::ofstream out(ToUtf8(file));
    out << "project\nbegin\n  name = Run\n  target\n  begin\n    name = Default\n    rootaction\n    begin\n"
           "      action.process.execute\n      begin\n"
           "        programname = /bin/sh\n"
           "        params = \"-c \\\"echo from the project; exit 2\\\"\"\n"
           "        returncodetocheck = 2\n"
           "        startindir = \""
        << dir_
        << "\"\n"
           "      end\n    end\n  end\nend\n";
  }
  TDSLProjectReader reader(cCurrentProjectFileVersion);
  auto project = std::dynamic_pointer_cast<TQLProject>(reader.LoadFromFile(file));
  ASSERT_NE(project, nullptr);
  // A warning fails the test without stopping it, so all of them are listed.
  for (const String& w : WordedWarnings(reader.GetLoadWarnings())) ADD_FAILURE() << ToUtf8(w);
  IQLActionPtr loaded = project->GetActionLists()->GetStartActionList()->GetRootAction()->GetChildAction(0);
  auto action = std::dynamic_pointer_cast<TRunProgramAction>(loaded);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->GetDescription(), u"Execute Program [ /bin/sh ]");
  // The script exits with 2, which would normally be a failure, but it equals returncodetocheck.
  EXPECT_TRUE(Run(action));
  EXPECT_TRUE(Sent(u"from the project"));
  EXPECT_EQ(action->GetReturnCode(), 2u);

  // A program a signal ended returned nothing: it fails, and says so, even with no code to check.
  action->SetEnableReturnCodeCheck(false);
  // $$ is the shell's own process id, so the shell kills itself after its output and leaves no
  // exit code.
  action->SetParams(u"-c \"echo before; kill -9 $$\"");
  FContext->Messages.clear();
  EXPECT_FALSE(Run(action));
  EXPECT_TRUE(Sent(u"before"));
  EXPECT_TRUE(Sent(u"/bin/sh was killed by signal 9 (Killed)"));
}

}  // namespace
}  // namespace ql::acttest
