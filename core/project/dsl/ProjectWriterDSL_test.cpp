// Saving a project file: all or nothing, the target's mode kept, and read back through the reader.
#include "core/project/dsl/ProjectWriterDSL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "core/project/dsl/DSLTestClasses.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "platform/rtl/Encoding.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

using namespace dsltest;
namespace fs = std::filesystem;

class ProjectWriterDSLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "qldslXXXXXX").string();
    dir_ = ::mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  String File(const char* name) const { return FromUtf8((dir_ / name).string()); }
  fs::path dir_;
};

TEST_F(ProjectWriterDSLTest, WritesReplacesAndKeepsMode) {
  auto p = std::make_shared<TTestProject>();
  p->Name = u"Saved";
  const String file = File("a.qlp8");
  { std::ofstream(ToUtf8(file)) << "old content that is longer than the new one will be, much longer"; }
  ::chmod(ToUtf8(file).c_str(), 0640);
  TDSLProjectWriter writer;
  EXPECT_TRUE(writer.WriteToFile(p, file, TEncoding::Unicode()));
  struct stat st {};
  ASSERT_EQ(::stat(ToUtf8(file).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temp left

  TDSLProjectReader reader(ql8, TestClassLookup());
  auto back = std::dynamic_pointer_cast<TTestProject>(reader.LoadFromFile(file));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Name, u"Saved");
  EXPECT_FALSE(reader.GetIsModified());
  EXPECT_TRUE(TDSLProjectReader(ql7).GetIsModified());
}

TEST_F(ProjectWriterDSLTest, FailedWriteLeavesTargetUntouched) {
  auto p = std::make_shared<TTestProject>();
  auto bad = std::make_shared<TTestItem>();
  bad->Children.push_back(std::make_shared<TTestNoType>());
  p->Children.push_back(bad);
  const String file = File("b.qlp8");
  { std::ofstream(ToUtf8(file)) << "keep me"; }
  TDSLProjectWriter writer;
  EXPECT_THROW(writer.WriteToFile(p, file, TEncoding::Unicode()), Exception);
  std::ifstream in(ToUtf8(file));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "keep me");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // A folder that does not exist is the file system's error.
  EXPECT_THROW(writer.WriteToFile(std::make_shared<TTestProject>(), File("none/c.qlp8"), nullptr), EFCreateError);
}

// The file's bytes are read and decoded piece by piece: what each encoding gives stays what the
// whole text decoded at once gives, a character cut by a piece's end included.
TEST_F(ProjectWriterDSLTest, EveryEncodingReadsAsTheWholeTextDecodedAtOnce) {
  const std::string head = "project\r\nbegin\r\n  name = \"", tail = "\"\r\nend\r\n";
  const std::string bom = "\xEF\xBB\xBF", euro = "\xE2\x82\xAC";
  struct Case {
    std::string bytes;
    String name;
  };
  std::vector<Case> cases = {
      {bom + head + "caf\xC3\xA9" + tail, u"caf\u00e9"},
      {head + "caf\xC3\xA9" + tail, u"caf\u00e9"},
      // Marked UTF-8: a byte that starts nothing well-formed becomes U+FFFD, a cut sequence one per byte.
      {bom + head + "a\xFF" + "b\xE2\x82" + tail, u"a\uFFFDb\uFFFD\uFFFD"},
      // Unmarked bytes that are no UTF-8 are the ANSI code page.
      {head + "caf\xE9 \xE2\x82" + tail, TEncoding::ANSI()->GetString(TBytes{'c', 'a', 'f', 0xE9, ' ', 0xE2, 0x82})},
  };
  for (const TEncoding* utf16 : {TEncoding::Unicode(), TEncoding::BigEndianUnicode()}) {
    const TBytes mark = utf16->GetPreamble();
    const TBytes text = utf16->GetBytes(FromUtf8(head) + u"caf\u00e9" + FromUtf8(tail));
    cases.push_back({std::string(mark.begin(), mark.end()) + std::string(text.begin(), text.end()), u"caf\u00e9"});
  }
  // A euro sign, and a bad byte, at each place around the end of the first 64 KiB.
  for (size_t shift = 0; shift < 4; ++shift) {
    const std::string marked(65536 - bom.size() - head.size() - 2 + shift, 'x');
    const std::string unmarked(65536 - head.size() - 2 + shift, 'x');
    cases.push_back({bom + head + marked + euro + tail, FromUtf8(marked) + u"\u20ac"});
    cases.push_back({head + unmarked + euro + tail, FromUtf8(unmarked) + u"\u20ac"});
    cases.push_back({bom + head + marked + "\xE2\x82" + tail, FromUtf8(marked) + u"\uFFFD\uFFFD"});
  }
  const String file = File("encodings.qlp8");
  for (size_t i = 0; i < cases.size(); ++i) {
    { std::ofstream(ToUtf8(file), std::ios::binary | std::ios::trunc) << cases[i].bytes; }
    TDSLProjectReader reader(ql8, TestClassLookup());
    auto back = std::dynamic_pointer_cast<TTestProject>(reader.LoadFromFile(file));
    ASSERT_TRUE(back) << "case " << i;
    EXPECT_EQ(back->Name, cases[i].name) << "case " << i;
  }
}

// A save that fails while writing or renaming leaves the previous file byte for byte; a read that
// fails is an error, never a shorter project.
TEST(ProjectWriterDSLFaults, FailedSavesKeepThePreviousFile) {
  TFakeFileSystem fake;
  TFileSystemOverride use(fake);
  fake.AddFile("/p/a.qlp8", "previous \xFF bytes", 0640);
  auto p = std::make_shared<TTestProject>();
  p->Name = u"Saved";
  TDSLProjectWriter writer;
  fake.FailWrite();
  EXPECT_THROW(writer.WriteToFile(p, u"/p/a.qlp8", TEncoding::Unicode()), EWriteError);
  fake.FailRename();
  EXPECT_THROW(writer.WriteToFile(p, u"/p/a.qlp8", TEncoding::Unicode()), EFCreateError);
  EXPECT_EQ(fake.Contents("/p/a.qlp8"), "previous \xFF bytes");
  EXPECT_EQ(fake.Files(), std::vector<std::string>{"/p/a.qlp8"});

  EXPECT_TRUE(writer.WriteToFile(p, u"/p/a.qlp8", TEncoding::Unicode()));
  EXPECT_EQ(fake.ModeOf("/p/a.qlp8"), 0640u);
  TDSLProjectReader reader(ql8, TestClassLookup());
  fake.FailRead("/p/a.qlp8");
  EXPECT_THROW(reader.LoadFromFile(u"/p/a.qlp8"), EReadError);
  auto back = std::dynamic_pointer_cast<TTestProject>(reader.LoadFromFile(u"/p/a.qlp8"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Name, u"Saved");
}

}  // namespace
}  // namespace ql
