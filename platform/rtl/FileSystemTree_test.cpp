// The seam's renames, tree removals and path answers, on the real file system and on the fake one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/rtl/FileSystem.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// Each fixture test works in a folder of its own, made in SetUp and removed in TearDown. It calls
// the code under test through real_ and mostly arranges and checks the disk with std::filesystem,
// so the seam is not judged by its own answers alone. Path and Put build on dir_, so they are of
// use only once SetUp has filled it. The last test stands outside the fixture and gives a fake its
// own absolute paths.
class FileSystemTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("QL_TEST_TMP");
    fs::path base = root ? fs::path(root) : fs::temp_directory_path();
    fs::create_directories(base);
    std::string templ = (base / "fstree-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so templ must be writable and names
    // the new folder afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    // The temporary folder may itself lie behind a link; without canonical, RealPath's answers
    // would not equal what Path builds.
    dir_ = fs::canonical(templ).string();
  }
  void TearDown() override {
    std::error_code ec;
    // A test that stops while tree/sub is read-only would otherwise leave a folder remove_all
    // cannot empty. Where there is no such folder, ec takes the error.
    fs::permissions(dir_ + "/tree/sub", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Put(const std::string& name, const std::string& bytes = "x") const {
    fs::create_directories(fs::path(Path(name)).parent_path());
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // its path is returned.
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  IFileSystem& real_ = RealFileSystem();
  std::string dir_;
};

TEST_F(FileSystemTree, RenameReplacesTheTargetOrNamesTheSource) {
  Put("a", "new");
  Put("b", "old");
  EXPECT_TRUE(real_.RenameFile(Path("a"), Path("b")));
  EXPECT_FALSE(fs::exists(Path("a")));
  EXPECT_EQ(real_.ReadFile(Path("b")), "new");
  EXPECT_FALSE(real_.RenameFile(Path("a"), Path("c")));  // nothing to rename
  try {
    real_.RenameFile(Path("b"), Path("none/c"));
    ADD_FAILURE() << "renamed into a missing folder";
  } catch (const EFileSystemError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    // Position 0 means the message begins this way: it names the source, though the missing folder
    // is the target's.
    EXPECT_EQ(e.Message().find(u"Cannot rename file \"" + FromUtf8(Path("b")) + u"\""), 0u) << e.what();
  }
}

TEST_F(FileSystemTree, RemoveTreeNeverFollowsALink) {
  Put("keep/precious", "p");
  Put("tree/a/b/file");
  Put("tree/top");
  fs::create_directory_symlink(Path("keep"), Path("tree/a/to-keep"));
  fs::create_symlink(Path("keep/precious"), Path("tree/to-file"));
  EXPECT_TRUE(real_.RemoveTree(Path("tree")));
  // symlink_status looks at the path itself, so even a dangling link left there would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("tree"))));
  EXPECT_EQ(real_.ReadFile(Path("keep/precious")), "p");
  // A link at the path itself goes as a link; a single file as a file; nothing there is no failure.
  fs::create_directory_symlink(Path("keep"), Path("link"));
  EXPECT_TRUE(real_.RemoveTree(Path("link")));
  EXPECT_TRUE(fs::exists(Path("keep/precious")));
  EXPECT_TRUE(real_.RemoveTree(Put("single")));
  EXPECT_FALSE(fs::exists(Path("single")));
  EXPECT_TRUE(real_.RemoveTree(Path("nothing")));
}

TEST_F(FileSystemTree, RemoveTreeGoesOnPastWhatItCannotRemove) {
  if (::geteuid() == 0) GTEST_SKIP() << "root removes anything";
  Put("tree/sub/file");
  Put("tree/free");
  ::chmod(Path("tree/sub").c_str(), 0500);
  // Removing an entry needs write permission on its folder: with sub at 0500 its file stays, and
  // so must sub and tree, which are not empty.
  EXPECT_FALSE(real_.RemoveTree(Path("tree")));
  EXPECT_FALSE(fs::exists(Path("tree/free")));
  EXPECT_TRUE(fs::exists(Path("tree/sub/file")));
  ::chmod(Path("tree/sub").c_str(), 0700);
  EXPECT_TRUE(real_.RemoveTree(Path("tree")));
  EXPECT_FALSE(fs::exists(Path("tree")));
}

TEST_F(FileSystemTree, RealPathResolvesLinksAndAbsolutePathOnlyText) {
  Put("real/file");
  fs::create_directory_symlink(Path("real"), Path("link"));
  EXPECT_EQ(real_.RealPath(Path("link/./file")), Path("real/file"));
  EXPECT_EQ(real_.RealPath(Path("link/missing")), "");
  EXPECT_EQ(AbsolutePath(Path("link/../x")), Path("x"));  // text: ".." drops "link", not "real"

  const std::string cwd = CurrentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd, fs::current_path().string());
  const struct {
    std::string In, Out;
  } cases[] = {
      {"/a/b/../c", "/a/c"}, {"/a//b/./c", "/a/b/c"}, {"/a/b/", "/a/b/"},  {"/a/b/..", "/a/"},
      {"/a/.", "/a/"},       {"/..", "/"},            {"/../a/../..", "/"}, {"/", "/"},
  };
  // In "/../a/../.." the first ".." has nothing to drop at the root, the second drops "a", and the
  // third is at the root again, which gives "/".
  for (const auto& c : cases) EXPECT_EQ(AbsolutePath(c.In), c.Out) << c.In;
  // A cwd of "/" is taken as empty, or the expected text would start with two slashes.
  EXPECT_EQ(AbsolutePath("x/../y"), (cwd == "/" ? "" : cwd) + "/y");
  EXPECT_EQ(AbsolutePath(""), (cwd == "/" ? "" : cwd) + "/");
}

TEST(FakeFileSystemTree, RenamesFilesAndRemovesTrees) {
  TFakeFileSystem fake;
  fake.AddFile("/p/a", "A");
  fake.AddFile("/p/t/x/y", "Y");
  fake.AddFile("/p/tt", "kept: only a prefix of the tree's name");
  EXPECT_TRUE(fake.RenameFile("/p/a", "/p/b"));
  EXPECT_EQ(fake.Contents("/p/b"), "A");
  EXPECT_FALSE(fake.HasFile("/p/a"));
  EXPECT_FALSE(fake.RenameFile("/p/a", "/p/c"));
  EXPECT_THROW(fake.RenameFile("/p/b", "/q/b"), EFileSystemError);  // no such folder
  EXPECT_TRUE(fake.RemoveTree("/p/t"));
  EXPECT_EQ(fake.Files(), (std::vector<std::string>{"/p/b", "/p/tt"}));
  TFileStatus status;
  // Folder x was only implied by the file y, and must go with it.
  EXPECT_FALSE(fake.Stat("/p/t/x", status));
  EXPECT_EQ(fake.RealPath("/p/./b"), "/p/b");
  EXPECT_EQ(fake.RealPath("/p/none"), "");
}

}  // namespace
}  // namespace ql
