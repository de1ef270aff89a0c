/*
 * Checks how TAntAction prepares a run and reads its output, without starting Ant. The fixture
 * hands out an action held by a test host whose variables supply the two homes; the tests then
 * call the steps of the action directly: argument building, the home lookup, the wrapper text and
 * the line classifier. The argument test turns the builder's text back into elements with
 * SplitCommandLine, so it checks what a child would receive and not how the text is quoted.
 * JavacLineStatus, which the action falls back on, is tested by itself at the end.
 */
#include "packages/java/ant/AntAction.h"

#include <gtest/gtest.h>

#include "tests/support/ActionHost.h"

#include <filesystem>
#include <fstream>

#include "core/process/CommandLine.Builder.h"
#include "core/process/Spawn.h"
#include "tests/support/TempFolder.h"
#include "packages/java/compiler/CompilerSupport.h"

namespace ql::javapack {
namespace {

// The build file's name holds a blank, so its path stays one argument only if it is quoted. It has
// to exist on disk, because BuildAntArguments returns false for a missing build file.
class AntTest : public testsupport::TTempFolderTest {
 protected:
  void SetUp() override { std::ofstream(dir_ + "/build file.xml") << "<project/>"; }
  std::shared_ptr<TAntAction> NewAction(bool antHome = true, bool javaHome = true) {
    auto action = std::make_shared<TAntAction>();
    // The host is kept in the fixture so that it outlives this call. A further call replaces it,
    // so a test works with one action at a time.
    FHost = std::make_unique<testsupport::TActionHost>();
    // Neither folder has to exist: ChildVariable hands a defined variable on without looking at
    // the disk.
    if (antHome) FHost->Define(u"ANT_HOME", u"/usr/share/ant");
    if (javaHome) FHost->Define(u"JAVA_HOME", u"/jdk");
    FHost->Adopt(action);
    return action;
  }
  std::unique_ptr<testsupport::TActionHost> FHost;
};

TEST_F(AntTest, EveryAntArgumentIsOneElementOfArgv) {
  auto owned = NewAction();
  TAntAction& action = *owned;
  action.SetLogLevel(llVerbose);
  action.SetBuildFile(FromUtf8(dir_ + "/build file.xml"));
  // A semicolon, blanks, quotes and a final backslash in one value: the characters a shell or the
  // split rule could act on. They must come back unchanged as a single element.
  action.GetProperties().Add(u"msg=a; touch \"x\" \\");
  // The name is one blank, which Trim reduces to nothing, so the pair is skipped and leaves no
  // "-D=ignored" below.
  action.GetProperties().Add(u" =ignored");
  action.SetPropFile(u" props.txt ");
  action.SetEmacsFlag(true);
  action.SetOutputToLog(true);
  action.SetLogFile(u"ant log.txt");
  action.SetCustomLogger(true);
  action.SetLoggerClass(u"org.Logger");
  // Targets go in unquoted, so the blanks part them; two blanks in a row must not yield an empty
  // element.
  action.SetTargets(u"compile  jar");
  auto builder = TCommandLine::Create();
  ASSERT_TRUE(action.BuildAntArguments(builder));
  const std::vector<String> argv = SplitCommandLine(builder->GetAsString());
  // The comparison covers the order too: log level, build file, properties, property file, the
  // flags, and the targets last.
  const std::vector<String> expected = {u"-verbose",
                                        u"-buildfile",
                                        FromUtf8(dir_ + "/build file.xml"),
                                        u"-Dmsg=a; touch \"x\" \\",
                                        u"-propertyfile",
                                        u"props.txt",
                                        u"-emacs",
                                        u"-logfile",
                                        u"ant log.txt",
                                        u"-logger",
                                        u"org.Logger",
                                        u"compile",
                                        u"jar"};
  EXPECT_EQ(argv, expected);
}

// llNormal is neither of the two levels that add a switch. Empty targets matter here as well,
// since the targets are added only when their text is not empty.
TEST_F(AntTest, NormalLevelAndEmptyPropertyFileAddNothing) {
  auto owned = NewAction();
  TAntAction& action = *owned;
  action.SetBuildFile(FromUtf8(dir_ + "/build file.xml"));
  auto builder = TCommandLine::Create();
  ASSERT_TRUE(action.BuildAntArguments(builder));
  EXPECT_EQ(SplitCommandLine(builder->GetAsString()).size(), 2u);  // -buildfile and its value
}

// JAVA_HOME is absent in both rounds, ANT_HOME in the first alone. Where the first round can
// derive a home from an ant on PATH, it still stops at JAVA_HOME, so the result does not depend on
// the machine's Ant.
TEST_F(AntTest, MissingHomesStopBeforeAnythingElse) {
  for (bool antHome : {false, true}) {
    SCOPED_TRACE(antHome);
    auto action = NewAction(antHome, false);
    action->SetBuildFile(FromUtf8(dir_ + "/build file.xml"));
    auto builder = TCommandLine::Create();
    EXPECT_FALSE(action->BuildAntArguments(builder));
    // Both homes are settled before the first AddArgument, so a failure there leaves the builder
    // untouched.
    EXPECT_EQ(builder->GetCount(), 0);
  }
}

// The action's own environment line reaches the child as it is, so it satisfies the check and the
// wrapper leaves it alone; a project variable is handed on by value.
TEST_F(AntTest, TheActionsEnvironmentLinesAndVariablesCountAsSet) {
  auto action = NewAction(false, true);
  action->SetBuildFile(FromUtf8(dir_ + "/build file.xml"));
  // Names are compared by case, so the search has to pass over this line and reach the next one.
  action->GetEnvironmentVariables()->Add(u"ant_home=/lower/case/is/another/name");
  action->GetEnvironmentVariables()->Add(u"ANT_HOME=/opt/ant");
  auto builder = TCommandLine::Create();
  ASSERT_TRUE(action->BuildAntArguments(builder));
  // Entries stand in the order of the checks. The empty value marks a name the child already has,
  // and WrapperScript skips it.
  const TAntAction::TChildEnvironment expected = {{u"ANT_HOME", u""}, {u"JAVA_HOME", u"/jdk"}};
  EXPECT_EQ(action->ChildEnvironment(), expected);
}

TEST_F(AntTest, AntHomeIsTheFolderAboveTheScriptsBinFolder) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_ + "/ant/bin");
  // AntHomeOf accepts a home only if it has a lib folder; without this one the first two lookups
  // would give an empty string.
  fs::create_directories(dir_ + "/ant/lib");
  fs::create_directories(dir_ + "/usr/bin");
  std::ofstream(dir_ + "/ant/bin/ant") << "#!/bin/sh\n";
  fs::create_symlink(dir_ + "/ant/bin/ant", dir_ + "/usr/bin/ant");
  std::ofstream(dir_ + "/loose-ant") << "#!/bin/sh\n";
  // AntHomeOf resolves links before it cuts the path, so the expected value must be resolved too,
  // in case the temporary folder itself lies behind a link.
  const String home = FromUtf8(fs::canonical(dir_ + "/ant").string());
  EXPECT_EQ(TAntAction::AntHomeOf(FromUtf8(dir_ + "/ant/bin/ant")), home);
  EXPECT_EQ(TAntAction::AntHomeOf(FromUtf8(dir_ + "/usr/bin/ant")), home);  // Debian's link in /usr/bin
  EXPECT_EQ(TAntAction::AntHomeOf(FromUtf8(dir_ + "/loose-ant")), u"");
  EXPECT_EQ(TAntAction::AntHomeOf(FromUtf8(dir_ + "/missing/bin/ant")), u"");
}

// A single quote cannot be escaped inside single quotes, so it's written by closing the quote,
// adding \' and opening it again. The name in the printf lines is what follows the last slash,
// here "ant". A code of 137 would be told as signal 9, since 137 - 128 = 9.
TEST(AntWrapper, TheLocationIsQuotedForTheShellAndTheArgumentsPassedOn) {
  const std::string script = TAntAction::WrapperScript(u"/opt/it's ant/bin/ant", {});
  EXPECT_EQ(script,
            "#!/bin/sh\n'/opt/it'\\''s ant/bin/ant' \"$@\"\ncode=$?\n"
            "[ $code -gt 128 ] && [ $code -lt 193 ] && printf '%s was killed by signal %s\\n' 'ant' $((code - 128))\n"
            "printf '%s returned exit code %s\\n' 'ant' \"$code\"\nexit $code\n");
  // A home is set only when the child's environment lacks it; one from the action's lines is not written.
  const std::string homes =
      TAntAction::WrapperScript(u"/a/bin/ant", {{u"ANT_HOME", u"/a b/it's"}, {u"JAVA_HOME", u""}});
  EXPECT_EQ(homes,
            "#!/bin/sh\n[ -n \"$ANT_HOME\" ] || ANT_HOME='/a b/it'\\''s'\nexport ANT_HOME\n'/a/bin/ant' \"$@\"\n"
            "code=$?\n[ $code -gt 128 ] && [ $code -lt 193 ] && printf '%s was killed by signal %s\\n' 'ant' "
            "$((code - 128))\nprintf '%s returned exit code %s\\n' 'ant' \"$code\"\nexit $code\n");
}

// What a console shows as errors of an Ant run: the failure and its cause, and the compiler's
// lines Ant echoes; the lines around them stay Ant's output.
TEST_F(AntTest, TheFailureAndTheCompilerErrorsAreRecognised) {
  auto action = NewAction();
  // The order of these lines is part of the test, because the action remembers a failure between
  // calls. The "Compile failed" line counts as an error only because "BUILD FAILED" came before
  // it; the empty line ends that state, so "Total time" is plain output again.
  const std::vector<std::pair<String, TStatusTag>> lines = {
      {u"Buildfile: /p/build.xml", TStatusTag::Information},
      {u"    [javac] /p/src/A.java:3: error: incompatible types: String cannot be converted to int", TStatusTag::Error},
      {u"    [javac] /p/src/B.java:9: warning: [deprecation] stop() in Thread has been deprecated",
       TStatusTag::Warning},
      {u"    [javac] 1 error", TStatusTag::Information},
      {u"BUILD FAILED", TStatusTag::Error},
      {u"/p/build.xml:7: Compile failed; see the compiler error output for details.", TStatusTag::Error},
      {u"", TStatusTag::Information},
      {u"Total time: 1 second", TStatusTag::Information},
      {u"Buildfile: /q/build.xml does not exist!", TStatusTag::Error},
      {u"Build failed", TStatusTag::Error},
  };
  for (const auto& [line, status] : lines) EXPECT_EQ(action->RecogniseOutputLine(line), status) << ToUtf8(line);
}

// No state is involved here: each line is judged alone. The count "1 error" and the source excerpt
// lack the "error: " form and stay information.
TEST(JavacLines, ErrorsAndWarningsAsJavacWritesThem) {
  const std::vector<std::pair<String, TStatusTag>> lines = {
      {u"src/A.java:3: error: cannot find symbol", TStatusTag::Error},
      {u"error: file not found: Missing.java", TStatusTag::Error},
      {u"src/A.java:5: warning: [unchecked] unchecked call", TStatusTag::Warning},
      {u"warning: [options] bootstrap class path not set", TStatusTag::Warning},
      {u"        int x = \"no\";", TStatusTag::Information},
      {u"1 error", TStatusTag::Information},
      {u"Note: A.java uses unchecked or unsafe operations.", TStatusTag::Information},
  };
  for (const auto& [line, status] : lines) EXPECT_EQ(JavacLineStatus(line), status) << ToUtf8(line);
}

}  // namespace
}  // namespace ql::javapack
