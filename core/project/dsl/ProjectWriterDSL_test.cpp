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
