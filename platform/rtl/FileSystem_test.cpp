// The real file system over a temporary folder: whole reads or errors, all-or-nothing replaces
// (modes and links kept, no temporary file left, what a killed one left taken away), facts and
// listings with and without links, copies, renames, folder and tree removals that never follow a
// link, and path answers; the fake one where it fakes them.
#include "platform/rtl/FileSystem.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("QL_TEST_TMP");
    fs::path base = root ? fs::path(root) : fs::temp_directory_path();
    fs::create_directories(base);
    std::string templ = (base / "fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = fs::canonical(templ).string();
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ + "/tree/sub", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Put(const std::string& name, const std::string& bytes = "x", mode_t mode = 0644) const {
    fs::create_directories(fs::path(Path(name)).parent_path());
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
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }

  IFileSystem& real_ = RealFileSystem();
  std::string dir_;
};

// The message names the file and the system's reason; ErrorCode() says which.
template <class E>
void ExpectFileError(const std::function<void()>& call, const std::string& path, int error) {
  try {
    call();
    ADD_FAILURE() << "no exception for " << path;
  } catch (const E& e) {
    EXPECT_EQ(e.ErrorCode(), error) << e.what();
    EXPECT_EQ(e.FileName(), path);
    EXPECT_NE(e.Message().find(u"\"" + FromUtf8(path) + u"\""), String::npos) << e.what();
    EXPECT_NE(e.Message().find(SysErrorMessage(error)), String::npos) << e.what();
  }
}

// The error code of what `call` raised as E, whose message names `path`; -1 when it raised nothing.
template <class E>
int ErrorOf(const std::function<void()>& call, const std::string& path) {
  try {
    call();
  } catch (const E& e) {
    EXPECT_EQ(e.FileName(), path);
    EXPECT_NE(e.Message().find(u"\"" + FromUtf8(path) + u"\""), String::npos) << e.what();
    return e.ErrorCode();
  }
  return -1;
}

TEST_F(FileSystemTest, ReadsWholeFilesOrRaises) {
  std::string big(300000, 'x');
  big[299999] = 'y';
  EXPECT_EQ(real_.ReadFile(Put("big", big)), big);
  EXPECT_EQ(real_.ReadFile(Put("empty", "")), "");
  EXPECT_FALSE(real_.ReadFile("/proc/self/cmdline").empty());  // says size 0, has bytes

  ExpectFileError<EFileOpenError>([&] { real_.ReadFile(Path("none")); }, Path("none"), ENOENT);
  TReadOptions missingOk;
  missingOk.MissingIsEmpty = true;
  EXPECT_EQ(real_.ReadFile(Path("none"), missingOk), "");
  EXPECT_EQ(real_.ReadFile(Path("none/deeper"), missingOk), "");
  ExpectFileError<EFileOpenError>([&] { real_.ReadFile(dir_); }, dir_, EISDIR);

  TReadOptions capped;
  capped.MaxSize = 1000;
  EXPECT_EQ(real_.ReadFile(Put("small", "abc"), capped), "abc");
  ExpectFileError<EFileReadError>([&] { real_.ReadFile(Path("big"), capped); }, Path("big"), EFBIG);

  // A read that fails part way is an error, never the bytes read so far.
  ExpectFileError<EFileReadError>([&] { real_.ReadFile("/proc/self/mem"); }, "/proc/self/mem", EIO);
}

TEST_F(FileSystemTest, ReadOptionsKeepToRegularFilesAndLinksNotFollowed) {
  Put("target", "data");
  fs::create_symlink(Path("target"), Path("link"));
  EXPECT_EQ(real_.ReadFile(Path("link")), "data");
  TReadOptions noLinks;
  noLinks.FollowLinks = false;
  ExpectFileError<EFileOpenError>([&] { real_.ReadFile(Path("link"), noLinks); }, Path("link"), ELOOP);

  // A FIFO nobody writes to would block an ordinary read for ever; a device never ends. Both are
  // refused unless the caller asks for them, through the seam and through the descriptor routine.
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const std::string& path : {Path("fifo"), std::string("/dev/zero")}) {
    const String message = u"Cannot open file \"" + FromUtf8(path) + u"\". It is not a regular file";
    try {
      real_.ReadFile(path);
      ADD_FAILURE() << "no exception";
    } catch (const EFileOpenError& e) {
      EXPECT_EQ(e.Message(), message);
    }
    try {
      ::close(OpenRegularFile(path));
      ADD_FAILURE() << "no exception";
    } catch (const EFileOpenError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  EXPECT_EQ(real_.ReadFile(Path("target")), "data");
  const int fd = OpenRegularFile(Path("target"));
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);  // blocking, as reads of a file expect
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
  TReadOptions devices;
  devices.RegularOnly = false;
  EXPECT_EQ(real_.ReadFile("/dev/null", devices), "");
}

TEST_F(FileSystemTest, ReplaceKeepsModeAndLinks) {
  const std::string file = Put("a.ini", "old content, longer than the new one", 0640);
  real_.ReplaceFile(file, "new");
  EXPECT_EQ(Bytes(file), "new");
  EXPECT_EQ(ModeOf(file), 0640u);

  // A link stays a link; the file it leads to gets the bytes.
  fs::create_symlink(file, Path("link.ini"));
  real_.ReplaceFile(Path("link.ini"), "through the link");
  EXPECT_TRUE(fs::is_symlink(Path("link.ini")));
  EXPECT_EQ(Bytes(file), "through the link");
  EXPECT_EQ(ModeOf(file), 0640u);

  TReplaceOptions private_;
  private_.NewMode = 0600;
  real_.ReplaceFile(Path("new.reg"), "x", private_);
  EXPECT_EQ(ModeOf(Path("new.reg")), 0600u);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  real_.ReplaceFile(Path("plain"), "x");
  EXPECT_EQ(ModeOf(Path("plain")), 0666u & ~mask);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.ini", "link.ini", "new.reg", "plain"}));
}

// A replacement written by name (as a library writes it) replaces its target only at Commit, with
// the target's own mode; one that goes uncommitted leaves the target and no temporary file.
TEST_F(FileSystemTest, AReplacementWrittenByNameTakesEffectOnlyAtCommit) {
  real_.ReplaceFile(Path("kept"), "old");
  real_.ReplaceFile(Path("done"), "old");
  ASSERT_EQ(::chmod(Path("done").c_str(), 0640), 0);
  {
    TFileReplacement kept(Path("kept")), done(Path("done"));
    kept.Write("new");
    FILE* f = std::fopen(done.TempPath().c_str(), "we");  // truncates, as a library's writer does
    ASSERT_NE(f, nullptr);
    std::fputs("new by name", f);
    std::fclose(f);
    EXPECT_EQ(Bytes(Path("done")), "old");
    done.Commit();
    EXPECT_THROW(done.Commit(), EFileWriteError);
  }
  EXPECT_EQ(Bytes(Path("kept")), "old");
  EXPECT_EQ(Bytes(Path("done")), "new by name");
  EXPECT_EQ(ModeOf(Path("done")), 0640u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"done", "kept"}));
}

// Only a regular file is replaced: a folder or a FIFO at the path (or behind a link) is refused
// before anything is written, and stays what it was.
TEST_F(FileSystemTest, ReplaceRefusesWhatIsNotARegularFile) {
  real_.MakeDirectory(Path("folder"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_symlink(Path("fifo"), Path("to-fifo"));
  const struct {
    const char* Name;
    int Error;
  } rows[] = {{"folder", EISDIR}, {"fifo", ENOTSUP}, {"to-fifo", ENOTSUP}};
  for (const auto& row : rows) {
    ExpectFileError<EFileCreateError>([&] { real_.ReplaceFile(Path(row.Name), "bytes"); }, Path(row.Name), row.Error);
  }
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Path("fifo"))));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(Path("to-fifo"))));
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "folder", "to-fifo"}));
}

TEST_F(FileSystemTest, ReplaceFromPiecesCommitsOnlyWhenTheProducerSaysSo) {
  const std::string file = Put("made", "old", 0640);
  auto pieces = [](bool keep) {
    return [keep](const IFileSystem::TByteSink& sink) {
      sink("new ");
      sink("bytes");
      return keep;
    };
  };
  EXPECT_FALSE(real_.ReplaceFileFrom(file, pieces(false)));
  EXPECT_EQ(Bytes(file), "old");
  EXPECT_THROW(real_.ReplaceFileFrom(file,
                                     [](const IFileSystem::TByteSink& sink) -> bool {
                                       sink("half");
                                       throw EInOutError(u"refused");
                                     }),
               EInOutError);
  EXPECT_EQ(Bytes(file), "old");
  EXPECT_TRUE(real_.ReplaceFileFrom(file, pieces(true)));
  EXPECT_EQ(Bytes(file), "new bytes");
  EXPECT_EQ(ModeOf(file), 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"made"});
}

TEST_F(FileSystemTest, FailedReplaceLeavesTheOldBytesAndNoTemporaryFile) {
  const std::string file = Put("keep", "previous bytes");

  // The write fails half way: the file-size limit cuts it.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  ExpectFileError<EFileWriteError>([&] { real_.ReplaceFile(file, std::string(10000, 'n')); }, file, EFBIG);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(Bytes(file), "previous bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"keep"});

  // The rename fails: a folder with something in it cannot be replaced by a file.
  fs::create_directories(Path("full/inside"));
  ExpectFileError<EFileCreateError>([&] { real_.ReplaceFile(Path("full"), "x"); }, Path("full"), EISDIR);
  EXPECT_EQ(Names(), (std::vector<std::string>{"full", "keep"}));

  // No folder to put the temporary file in.
  ExpectFileError<EFileCreateError>([&] { real_.ReplaceFile(Path("none/f"), "x"); }, Path("none/f"), ENOENT);
}

TEST_F(FileSystemTest, StatAndListingFollowLinksOnlyWhenAsked) {
  Put("file", "12345");
  fs::create_directory(Path("sub"));
  fs::create_directory_symlink(Path("sub"), Path("dirlink"));
  fs::create_symlink(Path("nowhere"), Path("dangling"));

  TFileStatus st;
  ASSERT_TRUE(real_.Stat(Path("file"), st));
  EXPECT_TRUE(st.IsRegular());
  EXPECT_EQ(st.Size, 5);
  EXPECT_EQ(st.Mode & 0777, 0644u);
  EXPECT_GT(st.ModifyTime.Sec, 0);
  ASSERT_TRUE(real_.Stat(Path("dirlink"), st));
  EXPECT_TRUE(st.IsDirectory());
  ASSERT_TRUE(real_.Stat(Path("dirlink"), st, false));
  EXPECT_EQ(st.Kind, TFileKind::Link);
  EXPECT_FALSE(real_.Stat(Path("dangling"), st));
  EXPECT_FALSE(st.Exists());
  EXPECT_TRUE(real_.Stat(Path("dangling"), st, false));

  auto listed = [&](bool follow) {
    TDirectoryListing listing;
    EXPECT_TRUE(real_.ListDirectory(dir_, listing, follow));
    std::map<std::string, std::pair<TFileKind, bool>> out;
    for (const auto& e : listing.Entries) out[std::string(listing.Name(e))] = {e.Kind, e.IsLink};
    return out;
  };
  using K = TFileKind;
  EXPECT_EQ(listed(false), (std::map<std::string, std::pair<K, bool>>{{"dangling", {K::Link, true}},
                                                                      {"dirlink", {K::Link, true}},
                                                                      {"file", {K::Regular, false}},
                                                                      {"sub", {K::Directory, false}}}));
  EXPECT_EQ(listed(true), (std::map<std::string, std::pair<K, bool>>{{"dangling", {K::Link, true}},
                                                                     {"dirlink", {K::Directory, true}},
                                                                     {"file", {K::Regular, false}},
                                                                     {"sub", {K::Directory, false}}}));
  TDirectoryListing listing;
  listing.Add("stale", K::Regular, false);
  EXPECT_FALSE(real_.ListDirectory(Path("file"), listing, true));
  EXPECT_TRUE(listing.Entries.empty());
}

TEST_F(FileSystemTest, MakeAndRemove) {
  real_.MakeDirectory(Path("a/b/c"), 0700);
  real_.MakeDirectory(Path("a/b/c/"), 0700);  // there already
  EXPECT_TRUE(fs::is_directory(Path("a/b/c")));
  EXPECT_EQ(ModeOf(Path("a/b")), 0700u);
  Put("f", "x");
  ExpectFileError<EFileSystemError>([&] { real_.MakeDirectory(Path("f/g")); }, Path("f/g"), ENOTDIR);
  EXPECT_TRUE(real_.RemoveFile(Path("f")));
  EXPECT_FALSE(real_.RemoveFile(Path("f")));
  ExpectFileError<EFileSystemError>([&] { real_.RemoveFile(Path("a")); }, Path("a"), EISDIR);
}

// A rename replaces the target in one step; a missing source is an answer, other failures raise.
TEST_F(FileSystemTest, RenameReplacesTheTargetOrTellsWhy) {
  Put("from", "new");
  Put("to", "old");
  EXPECT_TRUE(real_.RenameFile(Path("from"), Path("to")));
  EXPECT_EQ(real_.ReadFile(Path("to")), "new");
  EXPECT_FALSE(fs::exists(Path("from")));
  EXPECT_FALSE(real_.RenameFile(Path("from"), Path("to")));
  real_.MakeDirectory(Path("d"));
  ExpectFileError<EFileSystemError>([&] { real_.RenameFile(Path("to"), Path("d")); }, Path("to"), EISDIR);
  ExpectFileError<EFileSystemError>([&] { real_.RenameFile(Path("to"), Path("none/to")); }, Path("to"), ENOENT);
  try {
    real_.RenameFile(Path("to"), Path("none/to"));
  } catch (const EFileSystemError& e) {
    EXPECT_EQ(e.Message().find(u"Cannot rename file \"" + FromUtf8(Path("to")) + u"\""), 0u) << e.what();
  }
  EXPECT_EQ(real_.ReadFile(Path("to")), "new");
}

TEST_F(FileSystemTest, CopyTakesTheBytesAndANewFileTheSourceMode) {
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

TEST_F(FileSystemTest, RemoveDirectoryTakesOnlyAnEmptyFolder) {
  TFakeFileSystem fake;
  for (IFileSystem* fsys : {&real_, static_cast<IFileSystem*>(&fake)}) {
    const bool isReal = fsys == &real_;
    SCOPED_TRACE(isReal ? "real" : "fake");
    const std::string root = isReal ? dir_ : std::string("/r");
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

TEST_F(FileSystemTest, AReplaceRemovesTheTemporaryFileAKilledOneLeftButNotABusyOne) {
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
  EXPECT_EQ(Names(),
            (std::vector<std::string>{".other.cs.qltmp0", ".t.cs.qltmp", ".t.cs.qltmp0", ".t.cs.qltmp1", "t.cs"}));
  // Once its writer is gone it is abandoned, and the next replace takes it away.
  real_.ReplaceFile(target, "newest");
  EXPECT_EQ(Names(), (std::vector<std::string>{".other.cs.qltmp0", ".t.cs.qltmp", ".t.cs.qltmp1", "t.cs"}));
}

TEST_F(FileSystemTest, RemoveTreeNeverFollowsALink) {
  Put("keep/precious", "p");
  Put("tree/a/b/file");
  Put("tree/top");
  fs::create_directory_symlink(Path("keep"), Path("tree/a/to-keep"));
  fs::create_symlink(Path("keep/precious"), Path("tree/to-file"));
  EXPECT_TRUE(real_.RemoveTree(Path("tree")));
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

TEST_F(FileSystemTest, RemoveTreeGoesOnPastWhatItCannotRemove) {
  if (::geteuid() == 0) GTEST_SKIP() << "root removes anything";
  Put("tree/sub/file");
  Put("tree/free");
  ::chmod(Path("tree/sub").c_str(), 0500);
  EXPECT_FALSE(real_.RemoveTree(Path("tree")));
  EXPECT_FALSE(fs::exists(Path("tree/free")));
  EXPECT_TRUE(fs::exists(Path("tree/sub/file")));
  ::chmod(Path("tree/sub").c_str(), 0700);
  EXPECT_TRUE(real_.RemoveTree(Path("tree")));
  EXPECT_FALSE(fs::exists(Path("tree")));
}

TEST_F(FileSystemTest, RealPathResolvesLinksAndAbsolutePathOnlyText) {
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
      {"/a/b/../c", "/a/c"}, {"/a//b/./c", "/a/b/c"}, {"/a/b/", "/a/b/"}, {"/a/b/..", "/a/"}, {"/a/.", "/a/"},
      {"/..", "/"},          {"/../a/../..", "/"},    {"/", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsolutePath(c.In), c.Out) << c.In;
  EXPECT_EQ(AbsolutePath("x/../y"), (cwd == "/" ? "" : cwd) + "/y");
  EXPECT_EQ(AbsolutePath(""), (cwd == "/" ? "" : cwd) + "/");
}

TEST(FakeFileSystem, RenamesFilesAndRemovesTrees) {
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
  EXPECT_FALSE(fake.Stat("/p/t/x", status));
  EXPECT_EQ(fake.RealPath("/p/./b"), "/p/b");
  EXPECT_EQ(fake.RealPath("/p/none"), "");
}

TEST(FileSystemOverride, PutsAFileSystemInPlaceForItsLifetime) {
  EXPECT_EQ(&CurrentFileSystem(), &RealFileSystem());
  TFakeFileSystem outer, inner;
  {
    TFileSystemOverride useOuter(outer);
    {
      TFileSystemOverride useInner(inner);
      EXPECT_EQ(&CurrentFileSystem(), &inner);
    }
    EXPECT_EQ(&CurrentFileSystem(), &outer);
  }
  EXPECT_EQ(&CurrentFileSystem(), &RealFileSystem());
}

}  // namespace
}  // namespace ql
