// Tests of "WScript.Shell": running programs with and without their streams, the environment,
// the registry members and the current folder.
#include "core/scripting/ShellObject.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/com/ObjectFactory.h"
#include "platform/rtl/Environment.h"

#include "tests/support/DispatchCalls.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

namespace fs = std::filesystem;
using testsupport::Enumerate;
using testsupport::Get;
using testsupport::Put;
using testsupport::Utf8;

// Each test gets its own Shell from the member initializer, which runs before SetUp moves the
// folders and HOME. The tests reach the object only through dispatch calls by name, as a script
// would.
class ShellObjectTest : public testsupport::TTempFolderTest {
 protected:
  ShellObjectTest() : TTempFolderTest("shell") {}
  void SetUp() override {
    UseTempProductFolders();
    // Whatever the code under test derives from HOME then lands in the test's own folder.
    env_.Set("HOME", dir_);
  }
  std::shared_ptr<IDispatch> Shell = NewShellObject();
};

TEST_F(ShellObjectTest, RunGivesTheExitCodeWhenItWaitsAndExpandsTheCommand) {
  // Has to be set before Run is called, because the fourth case's %QLTEST_OUT% is replaced from
  // the environment at that moment.
  env_.Set("QLTEST_OUT", dir_ + "/ran.txt");
  struct TCase {
    const char16_t* Command;
    bool Wait;
    int Expected;
  } cases[] = {
      {u"/bin/true", true, 0},
      {u"/bin/sh -c \"exit 3\"", true, 3},
      {u"false", true, 1},  // found on PATH
      {u"/bin/sh -c \"echo ran > '%QLTEST_OUT%'\"", true, 0},
      {u"/bin/sh -c \"sleep 0.2; exit 5\"", false, 0},  // not waited for: 0 at once
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Command));
    // The arguments are command, window style and wait flag. The exit code comes back only with
    // the flag set: "exit 3" gives 3, while the unwaited "exit 5" gives 0.
    auto out = Get(*Shell, u"Run", {Variant(c.Command), Variant(0), Variant(c.Wait)});
    EXPECT_EQ(out.Result, S_OK) << ToUtf8(out.Text);
    EXPECT_EQ(out.Value.AsInteger(), c.Expected);
  }
  // Can be read without polling, since the case that writes the file was waited for.
  std::ifstream ran(dir_ + "/ran.txt");
  std::string line;
  std::getline(ran, line);
  EXPECT_EQ(line, "ran");
  auto missing = Get(*Shell, u"Run", {Variant(u"/no/such/program"), Variant(0), Variant(true)});
  EXPECT_NE(missing.Result, S_OK);
  EXPECT_NE(missing.Text.find(u"Cannot run \"/no/such/program\""), String::npos) << ToUtf8(missing.Text);
  EXPECT_EQ(Get(*Shell, u"SendKeys", {Variant(u"x")}).Error, 438);
}

// The program prints to both streams and then blocks in "read x", so the order of steps matters:
// take the first line, send the input, then read the rest. Calling ReadAll first would wait for an
// end that cannot come.
TEST_F(ShellObjectTest, ExecHandsTheProgramsStreamsToTheScript) {
  auto exec = Get(*Shell, u"Exec",
                  {Variant(u"/bin/sh -c \"echo out; echo err >&2; read x; echo got $x; printf tail; exit 4\"")})
                  .Value.AsDispatch();
  ASSERT_TRUE(exec);
  EXPECT_GT(Get(*exec, u"ProcessID").Value.AsInteger(), 0);
  auto in = Get(*exec, u"StdIn").Value.AsDispatch();
  auto out = Get(*exec, u"StdOut").Value.AsDispatch();
  auto err = Get(*exec, u"StdErr").Value.AsDispatch();
  // The program is still running here, so ReadLine must return at the line break and not wait for
  // the end of the stream. The break itself is dropped.
  EXPECT_EQ(Utf8(Get(*out, u"ReadLine").Value), "out");
  // The line break that WriteLine adds is what lets the program's "read x" finish.
  EXPECT_EQ(Get(*in, u"WriteLine", {Variant(u"input")}).Result, S_OK);
  Get(*in, u"Close");
  EXPECT_EQ(Utf8(Get(*out, u"ReadLine").Value), "got input");
  // "tail" is printed without a line break, so ReadAll must also return an unfinished last line.
  EXPECT_EQ(Utf8(Get(*out, u"ReadAll").Value), "tail");
  EXPECT_TRUE(Get(*out, u"AtEndOfStream").Value.AsBoolean());
  // 62 is the script error for reading past the end.
  EXPECT_EQ(Get(*out, u"ReadLine").Error, 62);
  // ReadAll keeps the line break that ReadLine drops.
  EXPECT_EQ(Utf8(Get(*err, u"ReadAll").Value), "err\n");
  EXPECT_EQ(Get(*out, u"Write", {Variant(u"x")}).Error, 54);
  // The streams can end a moment before the exit is noticed, so Status (0 running, 1 finished) is
  // polled for up to 500 x 10 ms = 5 seconds.
  for (int i = 0; i < 500 && Get(*exec, u"Status").Value.AsInteger() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Get(*exec, u"Status").Value.AsInteger(), 1);
  EXPECT_EQ(Get(*exec, u"ExitCode").Value.AsInteger(), 4);

  // A program that never ends: Terminate ends it, and a released one leaves no thread behind.
  auto endless = Get(*Shell, u"Exec", {Variant(u"/bin/sh -c \"while :; do sleep 1; done\"")}).Value.AsDispatch();
  ASSERT_TRUE(endless);
  EXPECT_EQ(Get(*endless, u"Status").Value.AsInteger(), 0);
  Get(*endless, u"Terminate");
  // No polling here: Status must already be 1 when Terminate returns.
  EXPECT_EQ(Get(*endless, u"Status").Value.AsInteger(), 1);
  auto left = Get(*Shell, u"Exec", {Variant(u"/bin/sh -c \"sleep 0.3\"")}).Value.AsDispatch();
  auto leftOut = Get(*left, u"StdOut").Value.AsDispatch();
  // The stream object has to go on working after the object it came from is released. The program
  // prints nothing, so the end is all the stream can find.
  left.reset();
  EXPECT_TRUE(Get(*leftOut, u"AtEndOfStream").Value.AsBoolean());
}

TEST_F(ShellObjectTest, TheEnvironmentIsTheProcesssOwnAndExpandsInTexts) {
  env_.Set("QLTEST_A", "alpha");
  env_.Unset("QLTEST_NONE");
  // In "%QLTEST_NONE%QLTEST_A%" the first name is undefined, so its opening percent sign stays as
  // text and the second one opens %QLTEST_A%, giving "%QLTEST_NONEalpha". A lone percent sign and
  // an empty name stay as they are.
  const struct {
    const char16_t* Text;
    const char* Expected;
  } cases[] = {
      {u"%QLTEST_A%/bin", "alpha/bin"},    {u"%QLTEST_A%%QLTEST_A%", "alphaalpha"},
      {u"%QLTEST_NONE%", "%QLTEST_NONE%"}, {u"%QLTEST_NONE%QLTEST_A%", "%QLTEST_NONEalpha"},
      {u"100% sure", "100% sure"},         {u"%%", "%%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Text));
    EXPECT_EQ(Utf8(Get(*Shell, u"ExpandEnvironmentStrings", {Variant(c.Text)}).Value), c.Expected);
  }

  auto env = Get(*Shell, u"Environment", {Variant(u"Process")}).Value.AsDispatch();
  ASSERT_TRUE(env);
  EXPECT_EQ(Utf8(Get(*env, u"Item", {Variant(u"QLTEST_A")}).Value), "alpha");
  env_.Set("QLTEST_B", "");  // put back when the test ends
  EXPECT_EQ(Put(*env, u"Item", {Variant(u"QLTEST_B"), Variant(u"beta")}).Result, S_OK);
  // Read past the script object, to show that the value reached the process itself.
  EXPECT_EQ(TEnvironment::GetValue(u"QLTEST_B"), u"beta");
  bool listed = false;
  for (const Variant& entry : Enumerate(Variant(env))) listed |= Utf8(entry) == "QLTEST_B=beta";
  EXPECT_TRUE(listed);
  Get(*env, u"Remove", {Variant(u"QLTEST_B")});
  String value;
  // Removed means undefined, not set to an empty text.
  EXPECT_FALSE(TEnvironment::Get(u"QLTEST_B", value));
  EXPECT_EQ(Get(*Shell, u"Environment", {Variant(u"Elsewhere")}).Error, 5);
  // Entries have the form NAME=value, so a name containing "=" is refused.
  EXPECT_EQ(Put(*env, u"Item", {Variant(u"A=B"), Variant(u"x")}).Error, 5);
}

TEST_F(ShellObjectTest, RegistryMembersReadWriteAndDeleteThroughTheRegistryLayer) {
  // The part after the last backslash names a value; a path that ends in a backslash means the key
  // itself, or its default value.
  const String key = u"HKCU\\Software\\QlShellTest\\";
  EXPECT_EQ(Get(*Shell, u"RegWrite", {Variant(key + u"Name"), Variant(u"value")}).Result, S_OK);
  EXPECT_EQ(Get(*Shell, u"RegWrite", {Variant(key + u"Count"), Variant(42), Variant(u"REG_DWORD")}).Result, S_OK);
  EXPECT_EQ(Get(*Shell, u"RegWrite", {Variant(key + u"Sub\\"), Variant(u"default")}).Result, S_OK);
  // The long root name and the lower-case path must find what was written under HKCU.
  EXPECT_EQ(Utf8(Get(*Shell, u"RegRead", {Variant(u"HKEY_CURRENT_USER\\software\\qlshelltest\\name")}).Value), "value");
  auto count = Get(*Shell, u"RegRead", {Variant(key + u"Count")}).Value;
  EXPECT_EQ(count.VarType(), varInteger);
  EXPECT_EQ(count.AsInteger(), 42);
  EXPECT_EQ(Utf8(Get(*Shell, u"RegRead", {Variant(key + u"Sub\\")}).Value), "default");
  EXPECT_EQ(Get(*Shell, u"RegWrite", {Variant(key + u"Bad"), Variant(1), Variant(u"REG_WHAT")}).Error, 5);

  EXPECT_EQ(Get(*Shell, u"RegDelete", {Variant(key + u"Name")}).Result, S_OK);
  auto gone = Get(*Shell, u"RegRead", {Variant(key + u"Name")});
  EXPECT_EQ(ToUtf8(gone.Text), "Unable to open registry key \"HKCU\\Software\\QlShellTest\\Name\" for reading.");
  // A key with keys below it is not removed in one go.
  EXPECT_NE(Get(*Shell, u"RegDelete", {Variant(key)}).Result, S_OK);
  EXPECT_EQ(Get(*Shell, u"RegDelete", {Variant(key + u"Sub\\")}).Result, S_OK);
  auto root = Get(*Shell, u"RegRead", {Variant(u"HKXX\\Software\\x")});
  EXPECT_EQ(ToUtf8(root.Text), "Invalid root in registry key \"HKXX\\Software\\x\".");
}

TEST_F(ShellObjectTest, CurrentDirectoryIsTheProcesssFolderAndTheFactoryKnowsTheShell) {
  // The current folder belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const fs::path before = fs::current_path();
  fs::create_directory(dir_ + "/here");
  String backslashed = FromUtf8(dir_ + "/here");
  std::replace(backslashed.begin(), backslashed.end(), u'/', u'\\');
  EXPECT_EQ(Put(*Shell, u"CurrentDirectory", {Variant(backslashed)}).Result, S_OK);
  EXPECT_EQ(fs::current_path(), fs::path(dir_ + "/here"));
  EXPECT_EQ(Utf8(Get(*Shell, u"CurrentDirectory").Value), dir_ + "/here");
  EXPECT_EQ(Put(*Shell, u"CurrentDirectory", {Variant(FromUtf8(dir_ + "/none"))}).Error, 76);
  fs::current_path(before);

  RegisterScriptObjectFactories();
  for (const char16_t* name : {u"WScript.Shell", u"Scripting.Dictionary", u"Scripting.FileSystemObject"})
    EXPECT_TRUE(TObjectFactory::IsRegistered(name)) << ToUtf8(name);
  EXPECT_TRUE(CreateObjectByName(u"wscript.shell"));
}

}  // namespace
}  // namespace ql
