// The package-source directive rewrite: the replacement line per directive and release, and the
// file handling around it (backup, encoding and line ends kept, read-only source, failures).
#include "packages/delphi/actions/PackageSource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/DelphiTestSupport.h"

namespace ql::delphipack {
namespace {

using V = TCompilerVersion;

// Checks the directive rewrite at two levels against one option set prepared in SetUp. The first
// test calls PackageDirectiveLine directly with single lines and releases. The other two run the
// whole file update through Update, which collects the messages in log_, and then compare the
// bytes of the source and its backup. Tests may change options_ freely, because each one gets a
// new fixture.
class PackageSourceTest : public testing::TDelphiTest {
 protected:
  void SetUp() override {
    TDelphiTest::SetUp();
    options_.SetAssertions(true);
    options_.SetHugeStrings(false);
    // 5242880 is hexadecimal 500000, which the expected lines show as $00500000.
    options_.SetImageBase(5242880);
    options_.SetRecordFieldAlign(fa4);  // aligned: AlignFields follows
    options_.SetReferenceInfo(true);
    options_.SetDefinitionsOnly(false);
  }
  bool Update(const String& file, V version = V::Delphi7) {
    // Cleared on each call, so the log holds the messages of the latest update alone.
    log_.clear();
    return DoUpdatePackageSource(file, options_, version, [this](const String& text, bool isError) {
      // "E:" marks an error and "I:" an information, so one comparison covers both text and kind.
      log_ += (isError ? u"E:" : u"I:") + text + u"\n";
    });
  }
  TDelphiCompilerOptions options_;
  String log_;
};

TEST_F(PackageSourceTest, DirectiveLines) {
  struct TCase {
    const Char* Line;
    V Version;
    const Char* Expected;  // null: left unchanged
  };
  const TCase cases[] = {
      {u"{$IMAGEBASE $00400000}", V::Delphi7, u"{$IMAGEBASE $00500000}"},
      {u"{$align 8}", V::Delphi7, u"{$ALIGN 4}"},
      {u"{$ALIGN 8}", V::Delphi5, u"{$ALIGN ON}"},
      {u"{$ALIGN 1}", V::BCB4, u"{$ALIGN ON}"},
      {u"{$ASSERTIONS OFF} // comment", V::Delphi7, u"{$ASSERTIONS ON}"},
      {u"{$LONGSTRINGS ON}", V::Delphi12, u"{$LONGSTRINGS OFF}"},
      {u"{$DEFINITIONINFO ON}", V::Delphi7, u"{$REFERENCEINFO ON}"},
      {u"  {$ALIGN 8}", V::Delphi7, nullptr},  // leading blanks: not a directive line
      {u"{$R *.res}", V::Delphi7, nullptr},    // not one the option set decides
      {u"{$A+}", V::Delphi7, nullptr},         // short form
      {u"{$DESCRIPTION 'x'}", V::Delphi7, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Line));
    String out;
    // The return value is checked for every case, the text only where a replacement is expected.
    EXPECT_EQ(PackageDirectiveLine(c.Line, options_, c.Version, out), c.Expected != nullptr);
    if (c.Expected) {
      EXPECT_EQ(out, c.Expected);
    }
  }
  // From here the options change step by step and each check builds on the ones before.
  // Definitions only, with reference info still on, gives DEFINITIONINFO.
  options_.SetDefinitionsOnly(true);
  String out;
  ASSERT_TRUE(PackageDirectiveLine(u"{$REFERENCEINFO OFF}", options_, V::Delphi7, out));
  EXPECT_EQ(out, u"{$DEFINITIONINFO ON}");
  // Definitions only is still set, which shows that switching reference info off overrules it.
  options_.SetReferenceInfo(false);
  ASSERT_TRUE(PackageDirectiveLine(u"{$DEFINITIONINFO ON}", options_, V::Delphi7, out));
  EXPECT_EQ(out, u"{$REFERENCEINFO OFF}");
  // Delphi 5 follows the align-fields switch and not the byte count.
  options_.SetAlignFields(false);
  ASSERT_TRUE(PackageDirectiveLine(u"{$ALIGN 8}", options_, V::Delphi5, out));
  EXPECT_EQ(out, u"{$ALIGN OFF}");
  // The last entry of the byte table, for a release that takes a count.
  options_.SetRecordFieldAlign(fa16);
  ASSERT_TRUE(PackageDirectiveLine(u"{$ALIGN 8}", options_, V::Delphi11, out));
  EXPECT_EQ(out, u"{$ALIGN 16}");
}

TEST_F(PackageSourceTest, RewritesWithFreshBackupKeepingEncodingAndLineEnds) {
  // UTF-8 with a mark, CRLF and a last line without an end.
  const std::string source =
      "\xEF\xBB\xBFpackage P\xC3\xA9;\r\n{$ALIGN 8}\r\n{$IMAGEBASE $00400000}\r\n  {$ALIGN 8}\r\nrequires rtl;\r\nend.";
  const String dpk = Path("P.dpk");
  WriteFile(dpk, source);
  // Old content in the backup's place shows that each update replaces it.
  WriteFile(dpk + u".bak", "stale");
  ASSERT_TRUE(Update(dpk)) << ToUtf8(log_);
  EXPECT_EQ(log_, u"I:Updating package source with compiler settings.\n");
  EXPECT_EQ(ReadFile(dpk + u".bak"), source);
  // The two directives at the line start change. The indented one, the accented letter, the mark,
  // the CRLF ends and the unfinished last line stay as they were.
  EXPECT_EQ(ReadFile(dpk),
            "\xEF\xBB\xBFpackage P\xC3\xA9;\r\n{$ALIGN 4}\r\n{$IMAGEBASE $00500000}\r\n  {$ALIGN 8}\r\nrequires "
            "rtl;\r\nend.");

  // An ANSI file stays ANSI.
  const String ansi = Path("A.dpk");
  // E9 followed by a line feed is not valid UTF-8, so this file takes the ANSI path; its ends are
  // plain line feeds.
  WriteFile(ansi, "package \xE9;\n{$ASSERTIONS OFF}\n");
  ASSERT_TRUE(Update(ansi));
  EXPECT_EQ(ReadFile(ansi), "package \xE9;\n{$ASSERTIONS ON}\n");
}

// Covers three points of failure: before anything is read, while reading, and while making the
// backup.
TEST_F(PackageSourceTest, FailuresLeaveTheSource) {
  const String dpk = Path("RO.dpk");
  WriteFile(dpk, "{$ALIGN 8}\n");
  ::chmod(ToUtf8(dpk).c_str(), 0444);
  EXPECT_FALSE(Update(dpk));
  EXPECT_EQ(log_, u"E:Cannot update package source - file is read only\n");
  EXPECT_EQ(ReadFile(dpk), "{$ALIGN 8}\n");
  // The refusal comes before the backup step, so no .bak appears.
  EXPECT_FALSE(std::filesystem::exists(PathUtf8("RO.dpk.bak")));

  // A missing file is not read-only, so it gets as far as the read and is reported from there.
  EXPECT_FALSE(Update(Path("missing.dpk")));
  EXPECT_NE(log_.find(u"E:Error updating package source : "), String::npos) << ToUtf8(log_);

  // A backup that cannot be written stops before the source is touched.
  const String dir = Path("locked");
  std::filesystem::create_directories(ToUtf8(dir));
  WriteFile(dir + u"/L.dpk", "{$ALIGN 8}\n");
  std::filesystem::create_directories(ToUtf8(dir + u"/L.dpk.bak"));  // a folder in the backup's place
  // The file inside keeps the folder from being removed the way an empty one could be.
  WriteFile(dir + u"/L.dpk.bak/x", "");
  EXPECT_FALSE(Update(dir + u"/L.dpk"));
  EXPECT_NE(log_.find(u"E:Error updating package source : "), String::npos) << ToUtf8(log_);
  EXPECT_EQ(ReadFile(dir + u"/L.dpk"), "{$ALIGN 8}\n");
}

}  // namespace
}  // namespace ql::delphipack
