/*
 * Drives the Subversion actions through their hooks instead of running the client: the tests build
 * command lines, feed in sample output and compare the resulting argv, messages, counters,
 * variables and validation errors. The fixture hangs each started action under a root that owns
 * the variables and gives it a context that keeps what it sends. Actions also read the global
 * Subversion options, which outlive a single test, so a test that changes them has to put them
 * back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/process/CommandLine.Builder.h"
#include "core/process/Spawn.h"
#include "core/startup/CoreModules.h"
#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/SvnTestSetup.h"
#include "packages/subversion/actions/SubversionCommands.h"
#include "packages/subversion/actions/SubversionInfo.h"
#include "packages/subversion/actions/SubversionStatus.h"
#include "packages/subversion/utils/SubversionUtils.h"
#include "tests/support/ValidationErrors.h"

namespace ql::svnpack {
namespace {

using acttest::TRecordingContext;

// Runs the hooks of one action by hand, with a context that records what it sends.
class SvnActionTest : public ::testing::Test {
 protected:
  // Runs once before the first SetUp of the suite, which relies on SubversionOptions() returning
  // an object.
  static void SetUpTestSuite() { StartSvnTestCore(); }
  void SetUp() override {
    // "Defined" is the one variable the tests can expand or write to, and it starts out empty.
    // Names such as "NoSuchVar" are left undefined on purpose, to reach the error path.
    FNameSpace->AddVariable(u"Defined", String(), btString, String(), String(), false, false, false, String(),
                            String());
    FRoot->SetVariableNameSpace(FNameSpace);
    FGlobal = SubversionOptions();
    // A fatal failure in SetUp keeps the test body from running, and the lines below need the
    // pointer.
    ASSERT_TRUE(FGlobal);
    // A default user or password goes into the command line of an action that has none of its own,
    // so a leftover value would add switches to the argv expected by other tests.
    FGlobal->SetDefUser(String());
    FGlobal->SetDefPassword(String());
  }
  void TearDown() override {
    FGlobal->SetDefUser(String());
    FGlobal->SetDefPassword(String());
  }
  // Creates an action below FRoot, where it finds the variables, and starts it with the recording
  // context. The constructor copies several global options, so a test that wants other defaults
  // must set them before this call.
  template <class A>
  std::shared_ptr<A> Start() {
    auto action = std::make_shared<A>();
    action->SetParent(FRoot);
    action->StartAction(FContext);
    return action;
  }
  // The argv the client would get.
  static std::vector<String> Argv(TQLSubversionBaseAction& action, bool* ok = nullptr) {
    // GetCommandLine appends to its builder, so each call takes a new one; a test can change the
    // action and ask again without seeing the earlier arguments.
    ICommandLineBuilderPtr builder = TCommandLine::Create();
    // When the action refuses, the arguments added up to that point are still returned, so a test
    // for a refusal has to look at ok and not at the list.
    const bool result = action.GetCommandLine(builder);
    if (ok) *ok = result;
    return SplitCommandLine(builder->GetAsString());
  }
  // Compares the whole text of a message. To look for a part of one, search in AllSent().
  bool Sent(const String& text) const {
    for (const acttest::TSent& m : FContext->Messages)
      if (m.Text == text) return true;
    return false;
  }
  String AllSent() const {
    String all;
    for (const acttest::TSent& m : FContext->Messages) all += m.Text + u"\n";
    return all;
  }
  // Gives an empty string when the file can't be opened, so a comparison with expected text then
  // fails instead of crashing.
  static std::string ReadFile(const String& path) {
    std::ifstream in(ToUtf8(path));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // GoogleTest builds a new fixture object for each test, so variables, root and recorded messages
  // start fresh. FGlobal is different: it points to the shared options.
  std::shared_ptr<TVariableNamespace> FNameSpace = std::make_shared<TVariableNamespace>();
  std::shared_ptr<TRootAction> FRoot = std::make_shared<TRootAction>();
  std::shared_ptr<TRecordingContext> FContext = std::make_shared<TRecordingContext>();
  IQLSubversionOptionsPtr FGlobal;
};

using Strings = std::vector<String>;

TEST_F(SvnActionTest, TheClientsNumberedErrorsAndWarningsAreRecognised) {
  auto checkout = Start<TQLSubversionCheckout>();
  ASSERT_TRUE(checkout->RecognisesOutput());
  // A code is a letter, exactly six digits and a colon after the prefix. "E15500:" has one digit
  // too few, and the cleanup hint has the "svn: " prefix but no code, so both stay plain
  // information.
  const std::pair<const Char*, TStatusTag> lines[] = {
      {u"svn: E155007: '/tmp/x' is not a working copy", TStatusTag::Error},
      {u"svn: E170013: Unable to connect to a repository at URL 'file:///none'", TStatusTag::Error},
      {u"svn: warning: W155010: The node '/tmp/x/a' was not found.", TStatusTag::Warning},
      {u"svn: E15500: five digits", TStatusTag::Information},
      {u"A    wc/file.txt", TStatusTag::Information},
      {u"Checked out revision 3.", TStatusTag::Information},
      {u"svn: run 'svn cleanup' to remove locks", TStatusTag::Information},
  };
  for (const auto& [line, status] : lines) EXPECT_EQ(checkout->RecogniseOutputLine(line), status) << ToUtf8(line);
}

TEST_F(SvnActionTest, CommandLineHoldsOnlyTheSwitchesTheSubCommandTakes) {
  auto checkout = Start<TQLSubversionCheckout>();
  checkout->SetArgumentOption(svoDiff3Cmd, u"/bin/true");  // checkout takes no --diff3-cmd
  checkout->SetFlagOption(svoQuiet, true);
  checkout->SetArgumentOption(svoRevision, u"12");
  // One text can name several operands: it is split at blanks outside quotes, so this source gives
  // two URLs, and the quoted "wc dir" below stays one argument.
  checkout->SetSource(u"file:///srv/r \"file:///srv/my repo\"");
  checkout->SetDestination(u"\"wc dir\"");
  // Extra arguments are added unquoted, so this text arrives as two arguments, after the switches
  // from the option table and before "--".
  checkout->SetExtraCommandLineArgs(u"--depth infinity");
  EXPECT_EQ(Argv(*checkout), (Strings{u"checkout", u"--non-interactive", u"--quiet", u"--revision", u"12", u"--depth",
                                      u"infinity", u"--", u"file:///srv/r", u"file:///srv/my repo", u"wc dir"}))
      << ToUtf8(AllSent());
}

TEST_F(SvnActionTest, DefaultCredentialsAndThePasswordOnStandardInput) {
  // The action sets no credentials itself, so AddBaseCommandLine falls back to these values while
  // it builds the command line.
  FGlobal->SetDefUser(u"ann");
  FGlobal->SetDefPassword(u"Hidden 1");
  auto update = Start<TQLSubversionUpdate>();
  ICommandLineBuilderPtr builder = TCommandLine::Create();
  ASSERT_TRUE(update->GetCommandLine(builder));
  const Strings argv = SplitCommandLine(builder->GetAsString());
  // The password itself is absent from argv. The switch tells svn to read it from standard input,
  // which is fed from FInputFile.
  EXPECT_EQ(argv, (Strings{u"update", u"--non-interactive", u"--password-from-stdin", u"--username", u"ann", u"--"}));
  EXPECT_EQ(update->GetParametersStrToLog(builder),
            u"update --non-interactive --password [suppressed] --username ann --");
  // GetCommandLine is called directly here. Execute would clear FInputFile once the run is over,
  // and there would be no path left to read.
  ASSERT_FALSE(update->FInputFile.empty());
  EXPECT_EQ(ReadFile(update->FInputFile), "Hidden 1\n");

  // The action's own value wins over the default.
  update->SetArgumentOption(svoUsername, u"bob smith");
  // Index 3 follows "update", "--non-interactive" and "--password-from-stdin": the default
  // password still applies when the action brings its own user name.
  EXPECT_EQ(Argv(*update)[3], u"--username");
  EXPECT_EQ(Argv(*update)[4], u"bob smith");
}

TEST_F(SvnActionTest, PasswordsAreMaskedInLoggedCommandLines) {
  // The hard part is finding where the value ends. An escaped quote, a doubled quote and a quote
  // that opens in mid-word (x"y z") all belong to one value, so the mask must cover the blanks
  // inside them and leave what follows readable. A switch with no value after it stays as it is,
  // and "--passwordless" is a different word.
  struct Case {
    const Char* text;
    const Char* masked;
  } cases[] = {
      {u"co --password s3cret --username u", u"co --password [suppressed] --username u"},
      // The mask covers the password's value only, read as the command-line split reads it.
      {u"co --password \"a b\" --username \"c d\"", u"co --password [suppressed] --username \"c d\""},
      {u"co --password \"a \\\" b\" --username u", u"co --password [suppressed] --username u"},
      {u"co --password \"a \"\" b\" url", u"co --password [suppressed] url"},
      {u"co --password x\"y z\" url", u"co --password [suppressed] url"},
      {u"co --password s --password t url", u"co --password [suppressed] --password [suppressed] url"},
      {u"co --passwordless x", u"co --passwordless x"},
      {u"co --password", u"co --password"},
      {u"co --password-from-stdin url", u"co --password [suppressed] url"},
      {u"co --username u", u"co --username u"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskPassword(c.text), c.masked) << ToUtf8(c.text);
}

TEST_F(SvnActionTest, MissingFileSwitchStopsTheCommandLine) {
  auto commit = Start<TQLSubversionCommit>();
  commit->SetArgumentOption(svoFile, u"/no/such/args.txt");
  // Starts as true so that the false below can only come from the build.
  bool ok = true;
  Argv(*commit, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Sent(u"Error: ArgsFile file (/no/such/args.txt) does not exist")) << ToUtf8(AllSent());
}

TEST_F(SvnActionTest, TrailingArgumentsAndTheirRequiredParts) {
  auto sw = Start<TQLSubversionSwitch>();
  sw->SetRelocate(true);
  sw->SetSource(u"svn://old");
  sw->SetDestination(u"svn://new");
  sw->SetPath(u"sub");
  EXPECT_EQ(Argv(*sw),
            (Strings{u"switch", u"--non-interactive", u"--relocate", u"--", u"svn://old", u"svn://new", u"sub"}));
  sw->SetRelocate(false);
  EXPECT_EQ(Argv(*sw), (Strings{u"switch", u"--non-interactive", u"--", u"svn://new", u"sub"}));

  // No path is set, and delete requires one. The build fails after "--" has been added, and the
  // incomplete command line is sent along with the reason.
  auto del = Start<TQLSubversionDelete>();
  bool ok = true;
  Argv(*del, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Sent(u"Path is empty"));
  EXPECT_TRUE(Sent(u"delete --force-log --non-interactive --"));

  // The --xml switch is there without being asked for, because StoreAnswer reads the answer as
  // XML.
  auto info = Start<TQLSubversionInfo>();
  info->SetPath(u"wc");
  EXPECT_EQ(Argv(*info), (Strings{u"info", u"--non-interactive", u"--xml", u"--", u"wc"}));

  auto generic = Start<TQLSubversionGeneric>();
  generic->SetSubVersionCommand(u"propget");
  generic->SetCommandLineParameters(u"svn:ignore --strict");
  generic->SetArgumentOption(svoUsername, u"a b");
  // A path that looks like a switch: it has to land behind "--" to be taken as an operand.
  generic->SetPath(u"-p");
  EXPECT_EQ(Argv(*generic), (Strings{u"propget", u"--username", u"a b", u"svn:ignore", u"--strict", u"--", u"-p"}));
  // The user's own "--" ends the switches: no second one.
  generic->SetCommandLineParameters(u"svn:ignore --strict -- x");
  EXPECT_EQ(Argv(*generic),
            (Strings{u"propget", u"--username", u"a b", u"svn:ignore", u"--strict", u"--", u"x", u"-p"}));
}

TEST_F(SvnActionTest, PathsAndUrlsComeAfterTheEndOfSwitches) {
  // Whatever a path or URL holds, svn sees it after "--", and so as an operand.
  struct Case {
    const Char* source;
    const Char* destination;
    Strings operands;
  } cases[] = {
      {u"svn+evil://x/repo",
       u"--config-option=config:tunnels:evil=sh",
       {u"svn+evil://x/repo", u"--config-option=config:tunnels:evil=sh"}},
      {u"--diff-cmd=/bin/sh", u"\"-x y\"", {u"--diff-cmd=/bin/sh", u"-x y"}},
      {u"file:///srv/r", u"", {u"file:///srv/r"}},
  };
  for (const Case& c : cases) {
    // New actions for each case, so no source or destination carries over from the row before. An
    // empty destination adds no operand, as the last row shows.
    for (auto action : std::initializer_list<std::shared_ptr<TQLSubversionBaseAction>>{
             Start<TQLSubversionCheckout>(), Start<TQLSubversionExport>(), Start<TQLSubversionImport>()}) {
      action->SetSource(c.source);
      action->SetDestination(c.destination);
      const Strings argv = Argv(*action);
      const auto end = std::find(argv.begin(), argv.end(), u"--");
      // Fatal, because end + 1 below would step past the end of the list if "--" were missing.
      ASSERT_NE(end, argv.end()) << ToUtf8(c.source);
      EXPECT_EQ(Strings(end + 1, argv.end()), c.operands) << ToUtf8(action->GetCommandText());
      // Skips the sub-command and wants each remaining argument before "--" to be a switch. This
      // works as long as no switch with a separate value is set: the 12 of "--revision 12" would
      // fail here.
      for (auto it = argv.begin() + 1; it != end; ++it) EXPECT_TRUE(StartsStr(u"--", *it)) << ToUtf8(*it);
    }
  }
  for (auto action : std::initializer_list<std::shared_ptr<TQLSubversionBaseAction>>{
           Start<TQLSubversionAdd>(), Start<TQLSubversionCleanup>(), Start<TQLSubversionCommit>(),
           Start<TQLSubversionDelete>(), Start<TQLSubversionMkDir>(), Start<TQLSubversionRevert>(),
           Start<TQLSubversionUpdate>(), Start<TQLSubversionStatus>(), Start<TQLSubversionInfo>()}) {
    // Splits into two operands, which with "--" make up the last three arguments. The size check
    // below keeps end() - 3 inside the list.
    action->SetPath(u"-R --force");
    const Strings argv = Argv(*action);
    ASSERT_GE(argv.size(), 3u);
    EXPECT_EQ(Strings(argv.end() - 3, argv.end()), (Strings{u"--", u"-R", u"--force"}))
        << ToUtf8(action->GetCommandText());
  }
}

TEST_F(SvnActionTest, OnlyARevisionReachesTheRevisionSwitch) {
  // Keywords count in either case, and a range is two valid revisions around one colon, where each
  // side may be a date in braces.
  const Char* revisions[] = {u"12",
                             u"r12",
                             u"HEAD",
                             u"head",
                             u"BASE",
                             u"COMMITTED",
                             u"PREV",
                             u"{2024-01-02}",
                             u"{2024-01-02 10:00}",
                             u"3:HEAD",
                             u"{2024-01-02}:{2024-02-01 10:00}"};
  // "1:" lacks its second half, "1:2:3" has one part too many, and "r" has no number. " 1" is
  // refused because of its blank: AddBaseCommandLine trims a value before it asks.
  const Char* others[] = {u"",  u"-1", u"--config-option=x", u"12 --force", u"1:2:3", u"1:", u"{}", u"{a}b}", u"NEXT",
                          u"r", u" 1"};
  for (const Char* value : revisions) EXPECT_TRUE(QLIsSvnRevision(value)) << ToUtf8(value);
  for (const Char* value : others) EXPECT_FALSE(QLIsSvnRevision(value)) << ToUtf8(value);

  auto update = Start<TQLSubversionUpdate>();
  // Without a work folder, validation would report that as well and the expected text would not
  // match.
  update->SetWorkFolder(u"/wc");
  update->SetArgumentOption(svoRevision, u"--config-option=config:tunnels:evil=sh");
  // The text has no variable in it, so validation can refuse it already. Building the command line
  // below makes the same check again, for values that are known only after expansion.
  EXPECT_EQ(ValidationErrors(*update), u"Revision=Revision (--config-option=config:tunnels:evil=sh) is not a revision");
  bool ok = true;
  Argv(*update, &ok);
  EXPECT_FALSE(ok);
  // Looks for a part of the message, since the full text goes on to list the accepted forms.
  EXPECT_NE(AllSent().find(u"Error: Revision (--config-option=config:tunnels:evil=sh) is not a revision"), String::npos)
      << ToUtf8(AllSent());
  // A variable's value is checked once expanded.
  update->SetArgumentOption(svoRevision, u"%Defined%");
  // Validation passes even though "Defined" is still empty: a value that contains a variable is
  // not judged here.
  EXPECT_EQ(ValidationErrors(*update), u"");
  FNameSpace->GetVariable(u"Defined")->SetAsString(u"{2024-01-02}");
  // ok is still false from the refused build, so the check below shows that this build set it to
  // true.
  EXPECT_EQ(Argv(*update, &ok)[2], u"--revision");
  EXPECT_TRUE(ok);
}

TEST_F(SvnActionTest, ProcessedItemsAndConflicts) {
  // Only needed as an argument for OnStdOutData; the test does not run anything with it.
  IProcessPtr child = TProcess::NewProcess();
  IProcess& process = *child;
  auto update = Start<TQLSubversionUpdate>();
  // One batch carries several lines, and the last has no line break. The lines for new.txt, a.txt
  // and b c.txt count, while "Updating" and "Updated" do not, although they begin with U like an
  // updated file.
  update->OnStdOutData(process, u"Updating '.':\r\nA    new.txt\r\nU    a.txt\r\nC    b c.txt");
  update->OnStdOutData(process, u"Updated to revision 3.");
  EXPECT_EQ(update->ProcessedFileCount(), 3);
  EXPECT_TRUE(update->InterpretResult(0));
  EXPECT_TRUE(Sent(u"3 files processed"));
  // The conflict was noted while the output came in, but with this option off it did not spoil the
  // result. With it on, the same exit code 0 becomes a failure, and the name is reported with its
  // blank intact.
  update->SetFailOnConflicts(true);
  EXPECT_FALSE(update->InterpretResult(0));
  EXPECT_TRUE(Sent(u"Conflicting updates in \"b c.txt\""));

  auto commit = Start<TQLSubversionCommit>();
  // "Sending" and "Adding" count as processed files and "Deleting" does not, hence 2.
  commit->OnStdOutData(process, u"Sending        a.txt\r\nAdding         n.txt\r\nDeleting       d.txt");
  EXPECT_EQ(commit->ProcessedFileCount(), 2);
}

TEST_F(SvnActionTest, NewActionsTakeTheirDefaultsFromTheGlobalOptions) {
  // Kept for the end of the test, because the options are shared with other tests.
  const bool quiet = FGlobal->GetQuiet();
  const String diff3 = FGlobal->GetDiff3Command(), editor = FGlobal->GetEditorCommand();
  const String encoding = FGlobal->GetEncoding();
  FGlobal->SetQuiet(true);
  FGlobal->SetDiff3Command(u"d3");
  FGlobal->SetEditorCommand(u"ed");
  FGlobal->SetEncoding(u"enc");
  // Each row lists what a new action should have taken over; an empty text or false means that
  // this type leaves the global value alone.
  struct Case {
    const char* type;
    std::function<std::shared_ptr<TQLSubversionBaseAction>()> make;
    bool quiet;
    const Char* diff3;
    const Char* editor;
    const Char* encoding;
  } cases[] = {
      {"add", [] { return std::make_shared<TQLSubversionAdd>(); }, false, u"", u"", u""},
      {"checkout", [] { return std::make_shared<TQLSubversionCheckout>(); }, true, u"d3", u"", u""},
      {"commit", [] { return std::make_shared<TQLSubversionCommit>(); }, true, u"", u"", u"enc"},
      {"copy", [] { return std::make_shared<TQLSubversionCopy>(); }, true, u"", u"ed", u"enc"},
      {"delete", [] { return std::make_shared<TQLSubversionDelete>(); }, false, u"", u"", u""},
      {"mkdir", [] { return std::make_shared<TQLSubversionMkDir>(); }, true, u"", u"ed", u"enc"},
      {"update", [] { return std::make_shared<TQLSubversionUpdate>(); }, true, u"d3", u"", u""},
  };
  for (const Case& c : cases) {
    // Made inside the loop, after the global values were set, because an action takes its defaults
    // on construction.
    const auto action = c.make();
    EXPECT_EQ(action->GetFlagOption(svoQuiet), c.quiet) << c.type;
    EXPECT_EQ(action->GetArgumentOption(svoDiff3Cmd), c.diff3) << c.type;
    EXPECT_EQ(action->GetArgumentOption(svoEditorCmd), c.editor) << c.type;
    EXPECT_EQ(action->GetArgumentOption(svoEncoding), c.encoding) << c.type;
  }
  // Reached even when a row fails, since EXPECT carries on. An ASSERT in the loop would return
  // early and leave the changed options to later tests.
  FGlobal->SetQuiet(quiet);
  FGlobal->SetDiff3Command(diff3);
  FGlobal->SetEditorCommand(editor);
  FGlobal->SetEncoding(encoding);
}

TEST_F(SvnActionTest, StatusColumnsCountIntoTheCounters) {
  auto status = Start<TQLSubversionStatus>();
  status->SetFlagOption(svoShowUpdates, false);
  // One status line counts once for the item, once for its properties and once for its lock, so
  // this line raises three counters and the total below is 3.
  status->CountLine(u"?       new.txt");
  // The counters are indexed from 0 and the fc values used here from 1, hence the "- 1".
  EXPECT_EQ(status->GetCounter(fcTotalItemsNotUnderVersionControl - 1), 1);
  EXPECT_EQ(status->GetCounter(fcTotalPropertiesUnModified - 1), 1);
  EXPECT_EQ(status->GetCounter(fcTotalitemsUnlocked - 1), 1);
  int total = 0;
  for (int i = 0; i < kStatusCounterCount; ++i) total += status->GetCounter(i);
  EXPECT_EQ(total, 3);
  status->CountLine(u"M      *       3   a.txt");  // out of date, but updates are not shown
  status->CountLine(u"M  ");                       // too short
  EXPECT_EQ(status->GetCounter(fcTotalItemsModified - 1), 1);
  EXPECT_EQ(status->GetCounter(fcTotalitemswithNewerRevisions - 1), 0);
  status->SetFlagOption(svoShowUpdates, true);
  // The star for a newer revision stands at index 7 here. For the newer output format, switched on
  // below, it is expected one column further on, at index 8.
  status->CountLine(u"M      *       3   a.txt");
  EXPECT_EQ(status->GetCounter(fcTotalitemswithNewerRevisions - 1), 1);
  status->SetSubVersion16OrHigher(true);
  status->CountLine(u"M       *      3   a.txt");
  EXPECT_EQ(status->GetCounter(fcTotalitemswithNewerRevisions - 1), 2);
  status->ResetCounters();
  EXPECT_EQ(status->GetCounter(fcTotalItemsModified - 1), 0);

  // Output as it comes: each line is counted without its line break, so a short line stays short.
  IProcessPtr child = TProcess::NewProcess();
  status->OnStdOutData(*child, u"M    \r\n?       new.txt\r\nA       b.txt");
  EXPECT_EQ(status->GetCounter(fcTotalItemsModified - 1), 0);
  EXPECT_EQ(status->GetCounter(fcTotalItemsNotUnderVersionControl - 1), 1);
  EXPECT_EQ(status->GetCounter(fcTotalItemsAdded - 1), 1);
}

TEST_F(SvnActionTest, FailConditionsCombine) {
  std::array<int, kStatusCounterCount> counters{};
  counters[fcTotalItemsModified - 1] = 1;
  // Value-initialised conditions count as unset. With none set the result is false, so an action
  // without conditions does not fail on them.
  std::array<TStatusCondition, 4> conditions{};
  EXPECT_FALSE(StatusConditionsHold(counters, conditions, true));  // none set
  // Reads as "modified > 0" and "added = 0". The last argument of StatusConditionsHold chooses
  // whether all set conditions must hold (true) or one is enough (false).
  conditions[0] = {fcTotalItemsModified, flGT, 0};
  conditions[1] = {fcTotalItemsAdded, flE, 0};
  EXPECT_TRUE(StatusConditionsHold(counters, conditions, true));
  // Now added is 1, so the second condition breaks: "all" turns false while "one is enough" still
  // holds through the modified item.
  counters[fcTotalItemsAdded - 1] = 1;
  EXPECT_FALSE(StatusConditionsHold(counters, conditions, true));
  EXPECT_TRUE(StatusConditionsHold(counters, conditions, false));
  // Missing is 0, which is not >= 1, and with modified back at 0 none of the three conditions
  // holds.
  conditions[2] = {fcTotalItemsMissing, flGTE, 1};
  counters[fcTotalItemsModified - 1] = 0;
  EXPECT_FALSE(StatusConditionsHold(counters, conditions, false));
  for (TFailLogic logic : {flLT, flLTE}) {
    conditions = {};
    // Uses the last slot with the first three unset, which shows that unset slots are skipped and
    // don't count as broken. With the counter at 0, "< 0" is false and "<= 0" is true.
    conditions[3] = {fcTotalItemsIgnored, logic, 0};
    EXPECT_EQ(StatusConditionsHold(counters, conditions, true), logic == flLTE);
  }
}

TEST_F(SvnActionTest, InfoAnswers) {
  auto info = Start<TQLSubversionInfo>();
  EXPECT_TRUE(info->StoreAnswer(u"<info><entry path=\"x\"/></info>"));  // no targets: nothing stored or sent
  // Has to come before the failing answers below, because the context keeps all messages.
  EXPECT_TRUE(FContext->Messages.empty()) << ToUtf8(AllSent());
  EXPECT_FALSE(info->StoreAnswer(u"svn: E155007: not a working copy"));
  EXPECT_TRUE(Sent(u"Failed to load Subversion output as XML: svn: E155007: not a working copy"));
  // One undefined target makes StoreAnswer return false but does not stop it: the path is still
  // sent, and the revision still reaches "Defined".
  info->SetPathTargetVariable(u"NoSuchVar");
  info->SetAuthorTargetVariable(u"AlsoMissing");
  info->SetRevisionTargetVariable(u"Defined");
  EXPECT_FALSE(info->StoreAnswer(u"<info><entry path=\"wc\" kind=\"dir\" revision=\"3\"/></info>"));
  EXPECT_TRUE(Sent(u"Path: Variable 'NoSuchVar' is not defined."));
  EXPECT_TRUE(Sent(u"Path: wc"));
  EXPECT_EQ(info->GetVariableAsString(u"Defined"), u"3");
  EXPECT_FALSE(Sent(u"Last Changed Author: "));  // no commit element: left alone
}

TEST_F(SvnActionTest, Validation) {
  auto copy = Start<TQLSubversionCopy>();
  copy->SetSource(u"svn://a");
  copy->SetDestination(u"svn://b");
  // Emptied by hand, because the constructor fills it from the global options. A server-side copy
  // does without a work folder; the same action with that turned off reports it.
  copy->SetWorkFolder(String());
  copy->SetServerSideCopy(true);
  EXPECT_EQ(ValidationErrors(*copy), u"");
  copy->SetServerSideCopy(false);
  EXPECT_EQ(ValidationErrors(*copy), u"Work Folder=Work Folder has not been set");

  auto sw = Start<TQLSubversionSwitch>();
  sw->SetWorkFolder(u"/wc");
  sw->SetDestination(u"svn://b");
  // A source is required for relocating only; without relocate the same empty source passes.
  sw->SetRelocate(true);
  EXPECT_EQ(ValidationErrors(*sw), u"Source=Source has not been set");
  sw->SetRelocate(false);
  EXPECT_EQ(ValidationErrors(*sw), u"");

  EXPECT_EQ(ValidationErrors(*Start<TQLSubversionDelete>()), u"Path=A path to the file to delete must be specified");
  EXPECT_EQ(ValidationErrors(*Start<TQLSubversionGeneric>()),
            u"SubVersion Command=SubVersion command has not been set");
  auto mkdir = Start<TQLSubversionMkDir>();
  // With this on, the empty work folder below is not reported, and the missing path is the single
  // error left.
  mkdir->SetServerSideDir(true);
  mkdir->SetWorkFolder(String());
  EXPECT_EQ(ValidationErrors(*mkdir), u"Path=Path has not been set");
}

}  // namespace
}  // namespace ql::svnpack
