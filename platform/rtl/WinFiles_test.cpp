/*
 * Checks the Windows file layer from outside, by what its calls return and what they leave on
 * disk. The tests of masks and paths work on text alone; the others run in a temporary folder that
 * the fixture holds, where Make writes the input files. The copy tests also count or list the
 * folder afterwards, because a leftover temporary file would show only there. The comparison of
 * the copy ways sets a process-wide switch and puts Unnamed back last, so the order of its runs
 * matters to copies made later in the same process.
 */
#include "platform/rtl/WinFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <fstream>

#include "tests/support/TempFolder.h"

namespace ql::winfiles {
namespace {

TEST(WinFilesTest, MasksFollowTheWindowsRules) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"a.txt", "*.txt", true},
      {"a.TXT", "*.txt", false},  // names match case-sensitively
      {"README", "*.*", true},
      {"a.b.c", "*.*", true},
      {"noext", "*.", true},
      {"with.ext", "*.", false},
      {"ab", "ab?", true},  // a trailing '?' may match nothing
      {"abc", "ab?", true},
      {"abcd", "ab?", false},
      {"ab.txt", "ab??.txt", true},
      {"abcde.txt", "ab??.txt", false},
      {"x", "?", true},
      {"file", "file.*", true},
      {"file.c", "f*.c", true},
      {"file.cpp", "f*.c", false},
      {"a*b", "a*b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

TEST(WinFilesTest, PathsTakeBothSeparators) {
  // The split is at the last separator of either kind, and the text comes back as given: the
  // backslash stays in the folder part, since rewriting it is NormaliseSeparators' work.
  EXPECT_EQ(ExtractDir("a\\b/c.txt"), "a\\b/");
  EXPECT_EQ(ExtractName("a\\b\\c.txt"), "c.txt");
  EXPECT_EQ(NormaliseSeparators("a\\b/c"), "a/b/c");
  // From /x/y to /x/z/f.txt the common root is /x: one step up leaves y, then z/f.txt follows. The
  // base counts as a folder with or without its closing slash. A relative base and an absolute
  // target share no root, so the target is returned whole.
  EXPECT_EQ(ExtractRelativePath("/x/y", "/x/z/f.txt"), "../z/f.txt");
  EXPECT_EQ(ExtractRelativePath("/x/y/", "/x/y/sub\\f.txt"), "sub/f.txt");
  EXPECT_EQ(ExtractRelativePath("rel", "/abs/f"), "/abs/f");
}

class WinFilesDiskTest : public ::testing::Test {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the bytes are in the
  // file before the path is returned. An existing file is overwritten, which the cancelled-copy
  // test uses to put "old" into dst.bin.
  std::string Make(const std::string& name, const std::string& content = "x") {
    const std::string path = (tmp.Path() / name).string();
    std::ofstream(path) << content;
    return path;
  }
  testsupport::TTempFolder tmp{"winfiles"};
};

TEST_F(WinFilesDiskTest, AttributesReadBackAndReadOnlyIsTheWriteBit) {
  const std::string file = Make("plain.txt");
  EXPECT_EQ(FileGetAttr(file), faNormal);
  int error = 0;
  ASSERT_TRUE(FileSetAttr(file, faReadOnly, error)) << error;
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others; all three must be gone, though the
  // owner's bit alone decides what FileGetAttr reports.
  EXPECT_EQ(st.st_mode & 0222, 0u);
  EXPECT_EQ(FileGetAttr(file), faReadOnly);
  const bool keepsAttributes = ::setxattr(file.c_str(), "user.probe", "1", 1, 0) == 0;
  if (keepsAttributes) {
    // The new set replaces the old one: faReadOnly is not in it, so the exact comparison below
    // also shows that the write bit came back.
    ASSERT_TRUE(FileSetAttr(file, faHidden | faArchive | faSysFile, error)) << error;
    EXPECT_EQ(FileGetAttr(file), faHidden | faArchive | faSysFile);
  } else {
    EXPECT_FALSE(FileSetAttr(file, faHidden, error));
    EXPECT_EQ(error, ENOTSUP);
  }
  ASSERT_TRUE(FileSetAttr(file, faNormal, error));
  EXPECT_EQ(FileGetAttr(file), faNormal);
  EXPECT_EQ(FileGetAttr(Make(".dotted")) & faHidden, faHidden);
}

TEST_F(WinFilesDiskTest, SearchesFilterHiddenAndDirectoriesAsWindowsDoes) {
  Make("a.txt");
  Make(".hidden.txt");
  // A folder whose name fits the mask, so that only the filter can keep it out.
  std::filesystem::create_directory(tmp.Path() / "dir.txt");
  const std::string spec = (tmp.Path() / "*.txt").string();
  std::vector<TFindEntry> entries;
  int error = 0;
  // Runs the same search under another filter. The names are sorted because the folder's own order
  // is not fixed. `entries` is reused between calls, so FindFiles has to replace its contents;
  // appending would list a.txt twice in the second search.
  auto names = [&](uint32_t filter) {
    TFindOptions options;
    options.Filter = filter;
    EXPECT_TRUE(FindFiles(spec, options, entries, error));
    std::vector<std::string> result;
    for (const TFindEntry& e : entries) result.push_back(e.Name);
    std::sort(result.begin(), result.end());
    return result;
  };
  EXPECT_EQ(names(0), std::vector<std::string>({"a.txt"}));
  // '.' sorts before 'a', so the hidden name comes first. This filter holds only 0x02; faAnyFile
  // (0x1FF) has 0x10 as well and lets dir.txt in.
  EXPECT_EQ(names(faHidden), std::vector<std::string>({".hidden.txt", "a.txt"}));
  EXPECT_EQ(names(faAnyFile), std::vector<std::string>({".hidden.txt", "a.txt", "dir.txt"}));
  EXPECT_FALSE(FindFiles((tmp.Path() / "missing" / "*").string(), TFindOptions{}, entries, error));
}

TEST_F(WinFilesDiskTest, CopyKeepsTimesAndLeavesNothingBehindOnFailure) {
  const std::string source = Make("src.bin", std::string(100000, 'q'));
  const std::string destination = (tmp.Path() / "dst.bin").string();
  int error = 0;
  ASSERT_TRUE(SetLastWriteTime(source, int64_t{1600000000} * 1000000000, error));
  int64_t last = 0;
  // The callback keeps the latest count, or -1 when a wrong total came with it, so the check for
  // 100000 covers both the size reported and the last call made.
  ASSERT_TRUE(CopyFileWithProgress(
      source, destination, false, [&](int64_t total, int64_t done) { last = total == 100000 ? done : -1; }, nullptr,
      error));
  EXPECT_EQ(last, 100000);
  int64_t written = 0;
  ASSERT_TRUE(GetLastWriteTime(destination, written, error));
  EXPECT_EQ(written, int64_t{1600000000} * 1000000000);
  EXPECT_FALSE(CopyFileWithProgress(source, destination, true, nullptr, nullptr, error));
  EXPECT_EQ(error, EEXIST);
  // A cancelled copy leaves the old destination and no temporary file.
  Make("dst.bin", "old");
  EXPECT_FALSE(CopyFileWithProgress(
      source, destination, false, nullptr, [] { return true; }, error));
  EXPECT_EQ(error, ECANCELED);
  std::ifstream in(destination);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "old");
  // The two entries are src.bin and dst.bin; a temporary file left by one of the copies above
  // would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.Path()), {}), 2);
}

// Every way of naming a copy, on the same files, leaves the same destinations and errors and
// nothing beside them.
TEST_F(WinFilesDiskTest, CopyWaysLeaveTheSameFiles) {
  // What one copy returned and left at its destination. The defaulted comparison takes in every
  // field, so whole runs can be compared at once.
  struct TOutcome {
    bool ok;
    int error;
    std::string content;
    unsigned mode;
    int64_t written;
    uint32_t attributes;
    bool operator==(const TOutcome&) const = default;
  };
  // Not every file system keeps user attributes; a trial write decides whether the flags are set
  // and checked below.
  const bool keepsAttributes = ::setxattr(Make("probe").c_str(), "user.probe", "1", 1, 0) == 0;
  // Builds the same files in a folder of its own, works through the cases in order and returns the
  // outcomes with the names found afterwards.
  auto run = [&](const std::string& folder) {
    const std::filesystem::path dir = tmp.Path() / folder;
    std::filesystem::create_directory(dir);
    auto at = [&](const char* name) { return (dir / name).string(); };
    // The fixed time makes runs comparable: copies take over their source's time, so with the
    // current time the `written` of empty.txt or run.sh would differ from run to run.
    auto make = [&](const char* name, const std::string& content) {
      std::ofstream(at(name)) << content;
      int ignored = 0;
      SetLastWriteTime(at(name), int64_t{1400000000} * 1000000000, ignored);
      return at(name);
    };
    int error = 0;
    const std::string plain = make("plain.txt", std::string(100, 'p'));
    // The odd nanoseconds show whether a copy keeps the full precision or cuts the time to whole
    // seconds.
    EXPECT_TRUE(SetLastWriteTime(plain, int64_t{1500000000} * 1000000000 + 123456789, error));
    const std::string empty = make("empty.txt", "");
    const std::string script = make("run.sh", "#!/bin/sh\n");
    ::chmod(script.c_str(), 0750);
    const std::string flagged = make("flagged.txt", "f");
    if (keepsAttributes) {
      EXPECT_TRUE(FileSetAttr(flagged, faHidden | faArchive, error));
    }
    std::filesystem::create_symlink(plain, dir / "link.txt");
    ::mkfifo(at("fifo").c_str(), 0644);
    make("old.txt", "old");
    make("kept.txt", "kept");
    make("stays.txt", "stays");
    make("taken.txt", "taken");
    std::filesystem::create_directory(dir / "out");
    struct TCase {
      const char* source;
      const char* destination;
      bool failIfExists;
      bool cancel;
      bool toNewName = false;
    } cases[] = {
        {"plain.txt", "out/plain.txt", false, false},
        {"empty.txt", "out/empty.txt", true, false},
        {"run.sh", "out/run.sh", false, false},
        {"flagged.txt", "out/flagged.txt", false, false},
        {"link.txt", "out/link.txt", false, false},
        {"plain.txt", "old.txt", false, false},
        {"plain.txt", "kept.txt", true, false},
        {"plain.txt", "stays.txt", false, true},
        {"fifo", "out/fifo", false, false},
        {"missing.txt", "out/missing.txt", false, false},
        {"plain.txt", "nofolder/plain.txt", false, false},
        {"plain.txt", "out/new.txt", false, false, true},
        {"plain.txt", "taken.txt", false, false, true},
    };
    std::vector<TOutcome> outcomes;
    for (const TCase& c : cases) {
      TOutcome o{};
      o.error = 0;
      const TCopyCancel cancel = c.cancel ? TCopyCancel([] { return true; }) : TCopyCancel();
      o.ok = c.toNewName
                 ? CopyFileToNewName(at(c.source), at(c.destination), nullptr, cancel, o.error)
                 : CopyFileWithProgress(at(c.source), at(c.destination), c.failIfExists, nullptr, cancel, o.error);
      // A destination that was never made gives empty content, and a failed lstat leaves the
      // zeroed `st`, so failed cases compare equal too. lstat does not follow links: a link copied
      // as a link would show in the mode.
      std::ifstream in(at(c.destination));
      o.content.assign(std::istreambuf_iterator<char>(in), {});
      struct stat st {};
      ::lstat(at(c.destination).c_str(), &st);
      o.mode = st.st_mode;
      if (o.ok) GetLastWriteTime(at(c.destination), o.written, error);
      o.attributes = FileGetAttr(at(c.destination));
      outcomes.push_back(o);
    }
    // Both folders go into one sorted list, so a name in each appears twice and a stray temporary
    // file in either breaks the comparison.
    std::vector<std::string> names;
    for (const char* sub : {"", "out"})
      for (const auto& e : std::filesystem::directory_iterator(dir / sub))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return std::make_pair(outcomes, names);
  };
  SetCopyWay(TCopyWay::Named);
  const auto plain = run("named");
  SetCopyWay(TCopyWay::UnnamedByProcName);
  const auto byProc = run("proc");
  SetCopyWay(TCopyWay::Unnamed);
  const auto unnamed = run("unnamed");
  const std::vector<std::string> names = {"empty.txt", "empty.txt", "fifo",      "flagged.txt", "flagged.txt",
                                          "kept.txt",  "link.txt",  "link.txt",  "new.txt",     "old.txt",
                                          "out",       "plain.txt", "plain.txt", "run.sh",      "run.sh",
                                          "stays.txt", "taken.txt"};
  EXPECT_EQ(plain.second, names);
  // The indexes follow the order of `cases`; a row put in the middle shifts every number after it.
  const std::vector<TOutcome>& o = plain.first;
  EXPECT_TRUE(o[0].ok);
  EXPECT_EQ(o[0].content, std::string(100, 'p'));
  EXPECT_EQ(o[0].written, int64_t{1500000000} * 1000000000 + 123456789);
  EXPECT_EQ(o[2].mode & 07777, 0750u);
  if (keepsAttributes) {
    EXPECT_EQ(o[3].attributes, faHidden | faArchive);
  }
  EXPECT_TRUE(S_ISREG(o[4].mode));  // a link's file is copied, not the link
  EXPECT_EQ(o[5].content, std::string(100, 'p'));
  EXPECT_EQ(o[6].error, EEXIST);
  EXPECT_EQ(o[6].content, "kept");
  EXPECT_EQ(o[7].error, ECANCELED);
  EXPECT_EQ(o[7].content, "stays");
  EXPECT_EQ(o[8].error, EINVAL);  // a FIFO is refused, not waited on
  EXPECT_EQ(o[9].error, ENOENT);
  EXPECT_EQ(o[10].error, ENOENT);
  EXPECT_EQ(o[11].content, std::string(100, 'p'));
  EXPECT_EQ(o[12].error, EEXIST);  // a destination taken as new but there is left as it was
  EXPECT_EQ(o[12].content, "taken");
  // Checking the Named run in detail is enough, because the other two must equal it in outcomes
  // and names alike.
  EXPECT_EQ(byProc, plain);
  EXPECT_EQ(unnamed, plain);
}

TEST_F(WinFilesDiskTest, DeletingRefusesReadOnlyFilesAndTakesLinksAsLinks) {
  const std::string file = Make("ro.txt");
  int error = 0;
  ASSERT_TRUE(FileSetAttr(file, faReadOnly, error));
  // POSIX lets a file be unlinked whatever its own write bits are, as only the folder's
  // permissions count, so this refusal has to come from DeleteFile itself.
  EXPECT_FALSE(DeleteFile(file, error));
  EXPECT_EQ(error, EACCES);
  std::filesystem::create_directory(tmp.Path() / "target");
  const std::string link = (tmp.Path() / "link").string();
  std::filesystem::create_directory_symlink(tmp.Path() / "target", link);
  EXPECT_TRUE(RemoveDirectory(link, error));
  EXPECT_TRUE(DirectoryExists((tmp.Path() / "target").string()));
}

}  // namespace
}  // namespace ql::winfiles
