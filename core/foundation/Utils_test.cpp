// Product file locations, GUIDs, host hooks and the crash report.
#include "core/foundation/Utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "base/Exception.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/FileSystem.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// Points the home, product and state folders into the test's own temporary folder, so the real
// user's files are neither read nor changed.
class UtilsTest : public testsupport::TTempFolderTest {
 protected:
  UtilsTest() : TTempFolderTest("utils") {}
  void SetUp() override {
    env_.Set("HOME", dir_ + "/home");
    UseTempProductFolders();
    env_.Set("XDG_STATE_HOME", dir_ + "/state");
    // These two would override the defaults under HOME that the tests expect, .config and
    // Documents, if the machine running them had them set.
    env_.Unset("XDG_CONFIG_HOME");
    env_.Unset("XDG_DOCUMENTS_DIR");
  }
  String Report() const { return FromUtf8(dir_ + "/state/Quillon8/quillon BugReport.txt"); }
  // Reads through TStringList, which decodes the file; the text comes back with CR LF after each
  // line, the last one included.
  String ReadReport() const {
    TStringList lines;
    lines.LoadFromFile(Report());
    return lines.Text();
  }
};

TEST(NewGUIDStringTest, RegistryFormAndFresh) {
  const String a = NewGUIDString(), b = NewGUIDString();
  // 32 hex digits, 4 hyphens and 2 braces. The opening brace shifts the hyphens by one, to 9, 14,
  // 19 and 24.
  ASSERT_EQ(a.size(), 38u);
  EXPECT_NE(a, b);
  for (size_t i = 0; i < a.size(); ++i) {
    const Char c = a[i];
    if (i == 0)
      EXPECT_EQ(c, u'{');
    else if (i == 37)
      EXPECT_EQ(c, u'}');
    else if (i == 9 || i == 14 || i == 19 || i == 24)
      EXPECT_EQ(c, u'-');
    else
      EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << ToUtf8(a);
  }
}

TEST_F(UtilsTest, ProductFileLocations) {
  EXPECT_EQ(GetProductIniFileName(), FromUtf8(dir_ + "/machine/Quillon8.ini"));
  EXPECT_EQ(GetProductUserIniFileName(), FromUtf8(dir_ + "/user/Quillon8.ini"));
  EXPECT_EQ(GetQLUserVariablesIniFileName(), FromUtf8(dir_ + "/user/QLUserVariables.ini"));
  EXPECT_EQ(GetUserPersistentVarFile(), FromUtf8(dir_ + "/user/QLPersistentVars.xml"));
  // Without this override the user folder falls back to the .config folder under HOME.
  env_.Unset("QL_USER_DIR");
  EXPECT_EQ(GetProductUserIniFileName(), FromUtf8(dir_ + "/home/.config/Quillon8/Quillon8.ini"));
}

TEST_F(UtilsTest, IsQuillonINIWritableIsTestedOnce) {
  // Only this test asks; the machine INI does not exist yet, so the answer is false and stays so.
  EXPECT_FALSE(IsQuillonINIWritable());
  fs::create_directories(dir_ + "/machine");
  // A fresh probe could now open the file, so a second false can only be the remembered answer.
  std::ofstream(dir_ + "/machine/Quillon8.ini") << "[x]\n";
  EXPECT_FALSE(IsQuillonINIWritable());
}

TEST_F(UtilsTest, DefaultProjectDir) {
  const String dir = GetDefaultProjectDir();
  EXPECT_EQ(dir, FromUtf8(dir_ + "/home/Documents/Quillon Projects/"));
  EXPECT_TRUE(fs::is_directory(ToUtf8(dir)));

  // A plain file stands where a parent folder is needed, so the project folder cannot be created
  // and the result must be empty.
  std::ofstream(dir_ + "/blocker") << "x";
  env_.Set("XDG_DOCUMENTS_DIR", dir_ + "/blocker/docs");
  EXPECT_EQ(GetDefaultProjectDir(), u"");
}

// Shows how a host binds an object to the hook: a static function as Code and the object as Data.
// Other exists only to have a different Code.
struct Sink {
  String last;
  static void Take(void* data, const String& text) { static_cast<Sink*>(data)->last = text; }
  static void Other(void*, const String&) {}
};

TEST(GlobalHooksTest, ErrorReportingAndStackTraces) {
  try {
    // Needs the hook to be empty at this point. The hooks are process-wide, so a test that
    // installs one has to remove it again, as this one does.
    ReportGlobalError(u"boom");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Unable to report global error : boom");
  }
  // The hook keeps a bare pointer to this local, so it must be removed before the test returns.
  Sink sink;
  AssignGlobalErrorReportingProcedure({&Sink::Take, &sink});
  RemoveGlobalErrorReportingProcedure({&Sink::Other, &sink});  // not the installed one
  ReportGlobalError(u"first");
  EXPECT_EQ(sink.last, u"first");
  RemoveGlobalErrorReportingProcedure({&Sink::Take, nullptr});  // same code: removed
  EXPECT_THROW(ReportGlobalError(u"second"), Exception);

  EXPECT_EQ(GetStackTrace(true, false, false), u"");
  AssignStackTraceProc(
      [](bool a, bool b, bool c) -> String { return String(a ? u"1" : u"0") + (b ? u"1" : u"0") + (c ? u"1" : u"0"); });
  EXPECT_EQ(GetStackTrace(true, false, true), u"101");
  AssignStackTraceProc(nullptr);
  EXPECT_EQ(GetStackTrace(true, true, true), u"");
}

TEST_F(UtilsTest, BugReportNewestFirstInUtf16) {
  WriteBugReportFile(u"first\r\nsecond line");
  // Opened as binary to see the raw byte order mark, FF FE for little-endian UTF-16, which
  // ReadReport would hide.
  std::ifstream in(ToUtf8(Report()), std::ios::binary);
  char bom[2] = {};
  in.read(bom, 2);
  EXPECT_EQ(std::string(bom, 2), "\xFF\xFE");
  EXPECT_EQ(ReadReport(), u"first\r\nsecond line\r\n");
  struct stat st {};
  ASSERT_EQ(stat((dir_ + "/state/Quillon8").c_str(), &st), 0);
  // The mask 077 picks the group and other bits; all must be clear because reports may hold
  // private paths.
  EXPECT_EQ(st.st_mode & 077, 0u);

  WriteBugReportFile(u"newer");
  EXPECT_EQ(ReadReport(), u"newer\r\nfirst\r\nsecond line\r\n");  // no trim line for small files
}

TEST_F(UtilsTest, BugReportTrimsOldText) {
  fs::create_directories(dir_ + "/state/Quillon8");
  String old;
  // Each line is 85 units long, so the loop stops at 600015, well above the 0x80000 (524288) that
  // are kept.
  while (old.size() < 600000)
    old += u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijk\r\n";
  TStringList seed;
  seed.SetText(old);
  // The old report is seeded as UTF-8 although the writer produces UTF-16, so it also has to be
  // decoded properly when read back.
  seed.SaveToFile(Report(), TEncoding::UTF8());

  WriteBugReportFile(u"new report");
  const String text = ReadReport();
  const String oldText = seed.Text();
  EXPECT_EQ(text.rfind(u"new report\r\n", 0), 0u);
  // The cut falls inside a line: 6168 whole lines make 524280 units, and 8 more come from the next
  // one.
  const String kept = oldText.substr(0, 0x80000);
  // 12 is the length of "new report" and its CR LF, where the old text begins.
  EXPECT_EQ(text.compare(12, kept.size(), kept), 0);
  const String tail = u"(Excess information trimmed.)\r\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(UtilsTest, BugReportNeverFollowsLinksNorRaises) {
  fs::create_directories(dir_ + "/state/Quillon8");
  std::ofstream(dir_ + "/target") << "precious";
  // The link itself is not a regular file, so the writer must leave without touching the target.
  fs::create_symlink(dir_ + "/target", ToUtf8(Report()));
  WriteBugReportFile(u"report");
  std::ifstream in(dir_ + "/target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");

  env_.Set("XDG_STATE_HOME", dir_ + "/target/sub");  // under a file: cannot be made
  // There is nothing to compare: the test passes when no exception comes out.
  WriteBugReportFile(u"report");
}

TEST_F(UtilsTest, BugReportIsReplacedSoAFailedWriteKeepsTheOldOne) {
  TFakeFileSystem fake;
  // Puts the fake in place of the real file system while this object lives, so write and rename
  // errors can be produced at will.
  TFileSystemOverride use(fake);
  const std::string path = ToUtf8(Report());
  fake.AddDirectory(dir_ + "/state/Quillon8");
  const auto text = [&] {
    const std::string bytes = fake.Contents(path);
    TBytesStream in(TBytes(bytes.begin(), bytes.end()));
    TStringList lines;
    lines.LoadFromStream(in);
    return lines.Text();
  };
  WriteBugReportFile(u"first");
  EXPECT_EQ(text(), u"first\r\n");
  EXPECT_EQ(fake.ModeOf(path) & 0777, 0600u);

  // The two faults hit different stages of replacing the file: writing the new content, and moving
  // it over the old name.
  const struct {
    const char* fault;
    std::function<void()> inject;
  } kFaults[] = {{"disk full", [&] { fake.FailWrite(); }}, {"rename", [&] { fake.FailRename(); }}};
  for (const auto& f : kFaults) {
    f.inject();
    // The writer swallows the error, so the unchanged old content is the only visible sign of how
    // the failure was handled.
    WriteBugReportFile(u"lost");
    EXPECT_EQ(text(), u"first\r\n") << f.fault;
  }
  WriteBugReportFile(u"second");
  // Neither "lost" text may appear, and reporting must work again after the failures.
  EXPECT_EQ(text(), u"second\r\nfirst\r\n");
}

}  // namespace
}  // namespace ql
