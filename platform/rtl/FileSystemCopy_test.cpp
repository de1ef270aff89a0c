// The seam's copy, its folder removal and the temporary files a killed replace leaves, on the real
// file system and, where it fakes them, on the fake one.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/rtl/FileSystem.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

class SeamCopyRemove : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Str() + "/" + name; }
  std::string Put(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    ::chmod(Path(name).c_str(), mode);
    return Path(name);
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_.Path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  // The error code of what `call` raised as E; -1 when it raised nothing.
  template <class E>
  static int ErrorOf(const std::function<void()>& call, const std::string& path) {
    try {
      call();
    } catch (const E& e) {
      EXPECT_EQ(e.FileName(), path);
      EXPECT_NE(e.Message().find(u"\"" + FromUtf8(path) + u"\""), String::npos) << e.what();
      return e.ErrorCode();
    }
    return -1;
  }

  testsupport::TTempFolder folder_{"seam"};
  IFileSystem& real_ = RealFileSystem();
};

TEST_F(SeamCopyRemove, CopyTakesTheBytesAndANewFileTheSourceMode) {
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  const std::string tool = Put("tool", big, 0755);
  real_.CopyFile(tool, Path("copy"));
  EXPECT_EQ(Bytes(Path("copy")), big);
  EXPECT_EQ(ModeOf(Path("copy")), 0755u);

  // One there already keeps its own bits, as every replace does.
  const std::string kept = Put("kept", "old", 0600);
  real_.CopyFile(tool, kept);
  EXPECT_EQ(Bytes(kept), big);
  EXPECT_EQ(ModeOf(kept), 0600u);

  EXPECT_EQ(ErrorOf<EFileOpenError>([&] { real_.CopyFile(Path("missing"), kept); }, Path("missing")), ENOENT);
  EXPECT_EQ(Bytes(kept), big);
  EXPECT_EQ(ErrorOf<EFileCreateError>([&] { real_.CopyFile(tool, Path("none/copy")); }, Path("none/copy")), ENOENT);
  EXPECT_EQ(Names(), (std::vector<std::string>{"copy", "kept", "tool"}));

  // On the fake, a write that fails leaves the old bytes.
  TFakeFileSystem fake;
  fake.AddFile("/w/a", "new bytes", 0755);
  fake.AddFile("/w/b", "old");
  fake.CopyFile("/w/a", "/w/c");
  EXPECT_EQ(fake.Contents("/w/c"), "new bytes");
  EXPECT_EQ(fake.ModeOf("/w/c"), 0755u);
  fake.FailWrite();
  EXPECT_EQ(ErrorOf<EFileWriteError>([&] { fake.CopyFile("/w/a", "/w/b"); }, "/w/b"), ENOSPC);
  EXPECT_EQ(fake.Contents("/w/b"), "old");
}

TEST_F(SeamCopyRemove, RemoveDirectoryTakesOnlyAnEmptyFolder) {
  TFakeFileSystem fake;
  for (IFileSystem* fsys : {&real_, static_cast<IFileSystem*>(&fake)}) {
    const bool isReal = fsys == &real_;
    SCOPED_TRACE(isReal ? "real" : "fake");
    const std::string root = isReal ? folder_.Str() : std::string("/r");
    fsys->MakeDirectory(root + "/empty");
    fsys->MakeDirectory(root + "/full/sub");
    fsys->ReplaceFile(root + "/file", "x");
    EXPECT_TRUE(fsys->RemoveDirectory(root + "/empty"));
    EXPECT_FALSE(fsys->RemoveDirectory(root + "/empty"));
    struct Row {
      std::string name;
      int error;
    } rows[] = {{"full", ENOTEMPTY}, {"file", ENOTDIR}};
    for (const Row& row : rows) {
      const std::string path = root + "/" + row.name;
      EXPECT_EQ(ErrorOf<EFileSystemError>([&] { fsys->RemoveDirectory(path); }, path), row.error) << row.name;
    }
    TFileStatus status;
    EXPECT_TRUE(fsys->Stat(root + "/full/sub", status) && status.IsDirectory());
    EXPECT_FALSE(fsys->Stat(root + "/empty", status));
  }
  // A link to a folder is not followed: the folder stays.
  fs::create_directory_symlink(Path("full"), Path("link"));
  EXPECT_EQ(ErrorOf<EFileSystemError>([&] { real_.RemoveDirectory(Path("link")); }, Path("link")), ENOTDIR);
  EXPECT_TRUE(fs::is_directory(Path("full/sub")));
}

TEST_F(SeamCopyRemove, AReplaceRemovesTheTemporaryFileAKilledOneLeftButNotABusyOne) {
  const std::string target = Put("t.cs", "old");
  // What a replace killed half way leaves: its temporary file, its lock gone with the process.
  Put(".t.cs.qltmp0", "half writ");
  // Names that are not this file's temporaries stay.
  Put(".other.cs.qltmp0", "another file's");
  Put(".t.cs.qltmp", "no number");
  real_.ReplaceFile(target, "new");
  EXPECT_EQ(Bytes(target), "new");
  EXPECT_EQ(Names(), (std::vector<std::string>{".other.cs.qltmp0", ".t.cs.qltmp", "t.cs"}));

  // One that a running writer holds locked is left to it; this replace takes the next name.
  const std::string busy = Put(".t.cs.qltmp0", "being written");
  const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  // A link with a temporary's name is not followed nor taken.
  fs::create_symlink(target, Path(".t.cs.qltmp1"));
  real_.ReplaceFile(target, "newer");
  EXPECT_EQ(Bytes(target), "newer");
  EXPECT_EQ(Bytes(busy), "being written");
  EXPECT_TRUE(fs::is_symlink(Path(".t.cs.qltmp1")));
  ::close(held);
  EXPECT_EQ(Names(), (std::vector<std::string>{".other.cs.qltmp0", ".t.cs.qltmp", ".t.cs.qltmp0", ".t.cs.qltmp1",
                                               "t.cs"}));
  // Once its writer is gone it is abandoned, and the next replace takes it away.
  real_.ReplaceFile(target, "newest");
  EXPECT_EQ(Names(), (std::vector<std::string>{".other.cs.qltmp0", ".t.cs.qltmp", ".t.cs.qltmp1", "t.cs"}));
}

}  // namespace
}  // namespace ql
