// The writers that save a whole file (string list, memory stream, file writer) replace it: a
// failed write keeps the old content and leaves no temporary file; a device is written in place.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/foundation/Files.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// Runs one table of writers through three kinds of target: a fake file system with injected
// failures, real files in a temporary folder, and a real write cut off by a size limit. Each table
// row pairs a write action with the exact bytes it must leave, so a test loops over the rows and
// applies the same checks to each. The checks cover the content, the mode, the names left in the
// folder and the type of the exception. A new writer needs only a new row to get the same
// coverage.
struct TWriter {
  const char* name;
  std::function<void(const String&)> write;
  std::string bytes;  // what the file holds after a write
};

std::vector<TWriter> Writers() {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the literals, which a plain C string would end at.
  // The first row splits its literal after the mark because a following "a" would be read as one
  // more hex digit of \xFE.
  return {
      {"string list, UTF-16 with mark",
       [](const String& path) {
         TStringList l;
         l.Add(u"a");
         l.Add(u"\u00e9");
         l.SaveToFile(path, TEncoding::Unicode());
       },
       "\xFF\xFE" "a\0\r\0\n\0\xE9\0\r\0\n\0"s},
      {"string list, UTF-8 without mark",
       [](const String& path) {
         TStringList l;
         l.SetWriteBOM(false);
         l.Add(u"\u00e9");
         l.SaveToFile(path, TEncoding::UTF8());
       },
       "\xC3\xA9\r\n"s},
      {"memory stream",
       [](const String& path) {
         TMemoryStream m;
         // The zero byte in the middle and the explicit length 3 show that the content is handled
         // as bytes, not as a terminated string.
         m.WriteBuffer("m\0x", 3);
         m.SaveToFile(path);
       },
       "m\0x"s},
      {"file writer, text with UTF-8 mark",
       [](const String& path) { TFileWriter::SaveToFile(path, u"\u00e9", true, TEncoding::UTF8()); },
       "\xEF\xBB\xBF\xC3\xA9"s},
      {"file writer, text as UTF-16 by default",
       [](const String& path) { TFileWriter::SaveToFile(path, u"ab", false, nullptr); }, "a\0b\0"s},
      {"file writer, stream with UTF-8 mark",
       [](const String& path) {
         TStringStream source(u"s");
         TFileWriter::SaveToFile(path, source, true, TEncoding::UTF8());
       },
       "\xEF\xBB\xBFs"s},
  };
}

TEST(WholeFileWritersTest, FailedWriteOrRenameKeepsTheOldFileOnTheFakeFileSystem) {
  const std::string path = "/w/out.txt";
  for (const TWriter& w : Writers()) {
    SCOPED_TRACE(w.name);
    // A fresh file system for each writer, so that no file or armed failure carries over from the
    // row before.
    TFakeFileSystem files;
    TFileSystemOverride use(files);
    files.AddFile(path, "old content", 0640);

    // Each armed failure must be used up by one write: nothing clears it, and the last write to
    // this path is expected to succeed.
    files.FailWrite();
    try {
      w.write(FromUtf8(path));
      ADD_FAILURE() << "no error";
    } catch (const EWriteError& e) {
      // A result of 0 from rfind with start 0 means "starts with". Only the prefix is compared,
      // and the full message is printed on a mismatch.
      EXPECT_EQ(ToUtf8(e.Message()).rfind("Cannot write file \"/w/out.txt\". ", 0), 0u) << ToUtf8(e.Message());
    }
    files.FailRename();
    EXPECT_THROW(w.write(FromUtf8(path)), EFCreateError);
    EXPECT_EQ(files.Contents(path), "old content");
    // Checked after both failures, so a temporary file left by either one would show up as a
    // second name.
    EXPECT_EQ(files.Files(), std::vector<std::string>{path});

    w.write(FromUtf8(path));
    EXPECT_EQ(files.Contents(path), w.bytes);
    EXPECT_EQ(files.ModeOf(path), 0640u);
    EXPECT_THROW(w.write(u"/missing/out.txt"), EFCreateError);
  }
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // The order of directory_iterator is unspecified, so the names are sorted to compare with a
  // fixed list.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WholeFileWritersTest, RealFileKeepsItsModeAndLinkAndGetsTheBytes) {
  for (const TWriter& w : Writers()) {
    SCOPED_TRACE(w.name);
    testsupport::TTempFolder dir("whole");
    const fs::path file = dir.Path() / "out.txt", link = dir.Path() / "link";
    // Longer than any new content in the table, so a write over the old bytes without shortening
    // the file would leave a visible tail.
    std::ofstream(file) << "old content, longer than the new";
    fs::permissions(file, fs::perms(0640));
    fs::create_symlink("out.txt", link);

    // The write goes through the link. A rename onto the link's own path would turn it into a
    // regular file and leave out.txt with its old content.
    w.write(FromUtf8(link.string()));
    EXPECT_EQ(Read(file), w.bytes);
    EXPECT_EQ(static_cast<unsigned>(fs::status(file).permissions()), 0640u);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"link", "out.txt"}));

    try {
      w.write(FromUtf8((dir.Path() / "no" / "out.txt").string()));
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
      const std::string expected = "Cannot create file \"" + (dir.Path() / "no" / "out.txt").string() + "\". ";
      EXPECT_EQ(ToUtf8(e.Message()).rfind(expected, 0), 0u) << ToUtf8(e.Message());
    }
    // Not a regular file: written in place, and still a device.
    EXPECT_NO_THROW(w.write(u"/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
}

// The file size limit makes every write of the new content fail part way, as a full disk does.
TEST(WholeFileWritersTest, RealWriteCutShortKeepsTheOldFileAndNoTemporary) {
  for (const TWriter& w : Writers()) {
    SCOPED_TRACE(w.name);
    testsupport::TTempFolder dir("whole");
    const fs::path file = dir.Path() / "out.txt";
    std::ofstream(file) << "old content";
    // The limit is set in a child process, because lowering it here would also cut short the files
    // of the tests that follow.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      // One byte is below the shortest content in the table, the 3 bytes of the memory stream.
      // With SIGXFSZ ignored, passing the limit makes the write fail instead of killing the child.
      const rlimit limit{1, 1};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      // The exit code carries the result: 0 for the expected EWriteError, 2 for another exception,
      // 1 for no error. _exit skips the destructors and exit handlers the child inherited, so it
      // does not remove the parent's temporary folder.
      try {
        w.write(FromUtf8(file.string()));
      } catch (const EWriteError&) {
        ::_exit(0);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    EXPECT_EQ(Read(file), "old content");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"out.txt"});
  }
}

}  // namespace
}  // namespace ql
