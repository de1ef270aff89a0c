/*
 * Checks text loading and saving, encoding detection, checksums, temporary names and file dates,
 * mostly on real files in a folder of the test's own. The fixture plants raw bytes and reads raw
 * bytes back without the code under test, so a fault shared by reader and writer cannot hide.
 * Encodings are compared by address, which relies on each TEncoding accessor returning the same
 * object every time. The two tests at the end use no fixture: they swap in a fake file system to
 * make a read or a write fail on demand.
 */
#include "core/foundation/Files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/rtl/Encoding.h"
#include "tests/support/TempFolder.h"
#include "tests/support/FakeFileSystem.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// A private folder for each test; TMPDIR points into it so temp-file routines stay inside.
class FilesTest : public testsupport::TTempFolderTest {
 protected:
  FilesTest() : TTempFolderTest("files") {}
  // The build's folder is made once per process, under the TMPDIR of its first use: each test
  // starts it afresh under its own, and leaves none behind for the next.
  void SetUp() override {
    env_.Set("TMPDIR", dir_);
    TBuildTempFolder::Remove();
  }
  // googletest calls this before the fixture is destroyed, so the build's folder goes while the
  // base class's members still exist.
  void TearDown() override { TBuildTempFolder::Remove(); }
  String Path(const char* name) const { return FromUtf8((fs::path(dir_) / name).string()); }
  // The stream is a temporary that dies at the end of its statement, so the bytes are flushed and
  // the file closed before the path is returned.
  String Put(const char* name, const std::string& bytes) const {
    std::ofstream(fs::path(dir_) / name, std::ios::binary) << bytes;
    return Path(name);
  }
  // Reads in binary through stream-buffer iterators, so line ends, blanks and NUL bytes come back
  // untouched. A file that cannot be opened gives an empty string, the same as an empty file.
  std::string Bytes(const String& path) const {
    std::ifstream in(ToUtf8(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(FilesTest, DetectsEncodingFromMarkOrBytes) {
  // Inputs that hold NUL bytes need the std::string constructor with a length, as a plain literal
  // would end at the first NUL. In "encoded-surrogate" the strict decoder refuses ED A0 80, the
  // looser detector still answers 1, and the UTF-8 decoder then yields three replacement
  // characters.
  struct Case {
    const char* name;
    std::string bytes;
    const TEncoding* encoding;
    bool bom;
    String text;
  } cases[] = {
      {"ascii", "plain", TEncoding::ASCII(), false, u"plain"},
      {"empty", "", TEncoding::ASCII(), false, u""},
      {"utf8", "caf\xC3\xA9", TEncoding::UTF8(), false, u"caf\u00E9"},
      {"ansi", "caf\xE9", TEncoding::ANSI(), false, u"caf\u00E9"},
      {"ansi-euro", "\x80", TEncoding::ANSI(), false, u"\u20AC"},
      {"utf8-bom", "\xEF\xBB\xBFhi", TEncoding::UTF8(), true, u"hi"},
      {"utf8-bom-only", "\xEF\xBB\xBF", TEncoding::UTF8(), true, u""},
      {"utf16le-bom", std::string("\xFF\xFEh\0i\0", 6), TEncoding::Unicode(), true, u"hi"},
      {"utf16be-bom", std::string("\xFE\xFF\0h\0i", 6), TEncoding::BigEndianUnicode(), true, u"hi"},
      // Without a mark UTF-16 is not recognised: its bytes are tested like any other.
      {"utf16le-nomark", std::string("h\0i\0", 4), TEncoding::ASCII(), false, String(u"h\0i\0", 4)},
      {"utf16le-nomark-accent", std::string("\xE9\0", 2), TEncoding::ANSI(), false, String(u"\u00E9\0", 2)},
      {"cut-4-byte", "ab\xF0\x9F\x98", TEncoding::ANSI(), false, u"ab\u00F0\u0178\u02DC"},
      {"astral", "\xF0\x9F\x98\x80", TEncoding::UTF8(), false, u"\U0001F600"},
      {"encoded-surrogate", "a\xED\xA0\x80", TEncoding::UTF8(), false, u"a\uFFFD\uFFFD\uFFFD"},
      {"overlong", "\xC0\xAF", TEncoding::ANSI(), false, u"\u00C0\u00AF"},
      {"binary", std::string("\x00\xFF\x10\xFE\x00", 5), TEncoding::ANSI(), false,
       String(u"\0\u00FF\u0010\u00FE\0", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const String path = Put(c.name, c.bytes);
    // Must be null again for each case: the load stores the encoding it found here, and a non-null
    // value would be taken as given and switch detection off.
    const TEncoding* encoding = nullptr;
    // Starts as the opposite of the expected value, so a load that never sets the flag fails the
    // case.
    bool bom = !c.bom;
    EXPECT_EQ(TFileReader::LoadFromFile(path, encoding, bom), c.text);
    EXPECT_EQ(encoding, c.encoding);
    EXPECT_EQ(bom, c.bom);
  }
}

TEST_F(FilesTest, SequencesAcrossReadChunksAndInvalidLateInLargeFiles) {
  // Multi-byte characters land on every offset around the 64 KiB read boundary.
  for (size_t pad = 65530; pad < 65540; ++pad) {
    // With a pad of 65534 the first 65536-byte chunk ends after E2 82; those two bytes are moved
    // to the front of the buffer and joined by AC from the next read. With 65530 the chunk ends
    // three bytes into the four-byte character instead.
    std::string bytes(pad, 'a');
    bytes += "\xE2\x82\xAC\xF0\x9F\x98\x80z";
    const String path = Put("chunk", bytes);
    const String text = TFileReader::LoadFromFile(path);
    // The eight bytes after the padding become four UTF-16 units: one for the euro sign, two for
    // the surrogate pair and one for z.
    ASSERT_EQ(text.size(), pad + 4);
    EXPECT_EQ(text.substr(pad), u"\u20AC\U0001F600z");
  }
  // One bad byte far into the file turns the whole file to ANSI.
  std::string bytes(200000, 'x');
  // A valid pair well before the bad byte: it is first decoded as one character, then that text is
  // dropped and the source read again from its start. As ANSI gives one unit per byte, the pair
  // must show up as two characters.
  bytes += "\xC3\xA9";
  bytes += std::string(200000, 'y');
  bytes += "\xE9";
  const TEncoding* encoding = nullptr;
  const String text = TFileReader::LoadFromFile(Put("late", bytes), encoding);
  EXPECT_EQ(encoding, TEncoding::ANSI());
  EXPECT_EQ(text.size(), bytes.size());
  EXPECT_EQ(text.substr(200000, 2), u"\u00C3\u00A9");
}

TEST_F(FilesTest, GivenEncodingIsKeptWithOrWithoutItsMark) {
  const String path = Put("given", "caf\xE9");
  const TEncoding* encoding = TEncoding::ANSI();
  // Set to true beforehand so that the load has to clear it.
  bool bom = true;
  EXPECT_EQ(TFileReader::LoadFromFile(path, encoding, bom), u"caf\u00E9");
  EXPECT_EQ(encoding, TEncoding::ANSI());
  EXPECT_FALSE(bom);

  // A given UTF-8 encoding decodes bad bytes as replacement characters instead of switching.
  encoding = TEncoding::UTF8();
  // The strict pass fails on the lone E9 as it does without an encoding, but detection runs only
  // when none was given, so the whole file is decoded as UTF-8.
  EXPECT_EQ(TFileReader::LoadFromFile(path, encoding, bom), u"caf\uFFFD");
  EXPECT_EQ(encoding, TEncoding::UTF8());

  // UTF-16 given without its mark decodes the whole range.
  encoding = TEncoding::Unicode();
  EXPECT_EQ(TFileReader::LoadFromFile(Put("u16", std::string("o\0k\0", 4)), encoding, bom), u"ok");
  EXPECT_FALSE(bom);
}

TEST_F(FilesTest, StreamReadStartsAtThePosition) {
  TBytesStream stream(TBytes{'x', 'y', 0xEF, 0xBB, 0xBF, 'z'});
  stream.SetPosition(2);
  const TEncoding* encoding = nullptr;
  bool bom = false;
  // The mark counts only because reading starts at offset 2; from offset 0 the leading x would
  // hide it. Here the whole result is the one byte after the mark.
  EXPECT_EQ(TFileReader::LoadFromStream(stream, encoding, bom), u"z");
  EXPECT_TRUE(bom);
  EXPECT_EQ(encoding, TEncoding::UTF8());
}

TEST_F(FilesTest, MissingAndUnreadableFilesNameTheFile) {
  const String missing = Path("nope.txt");
  try {
    TFileReader::LoadFromFile(missing);
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find(missing), String::npos);
  }
  EXPECT_THROW(TFileReader::LoadFromFile(FromUtf8(dir_)), EFOpenError);  // a folder
  try {
    // The checksum opens the file by another route than the reader and rethrows the open error as
    // EInOutError, so the file name has to survive that change of type.
    TFileInfo::GetFileCRC(missing);
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_NE(e.Message().find(missing), String::npos);
  }
  EXPECT_THROW(TFileInfo::GetFileCRC(FromUtf8(dir_)), EInOutError);
  if (geteuid() != 0) {  // root reads anything
    const String locked = Put("locked", "x");
    chmod(ToUtf8(locked).c_str(), 0);
    EXPECT_THROW(TFileReader::LoadFromFile(locked), EFOpenError);
    EXPECT_THROW(TFileInfo::GetFileCRC(locked), EInOutError);
  }
  EXPECT_THROW(TFileWriter::SaveToFile(Path("no/such/dir.txt"), u"x", false, nullptr), EFCreateError);
}

TEST_F(FilesTest, WritesEncodingWithOrWithoutMark) {
  // A null encoding stands for UTF-16 little-endian. An unpaired surrogate is written to UTF-8 as
  // EF BF BD, and empty text still gets its mark when one is asked for.
  struct Case {
    String text;
    bool bom;
    const TEncoding* encoding;
    std::string bytes;
  } cases[] = {
      {u"", true, TEncoding::UTF8(), "\xEF\xBB\xBF"},
      {u"", false, TEncoding::UTF8(), ""},
      {u"caf\u00E9", false, TEncoding::Default(), "caf\xC3\xA9"},
      {u"\U0001F600\xD800!", false, TEncoding::UTF8(), "\xF0\x9F\x98\x80\xEF\xBF\xBD!"},
      {u"hi", true, nullptr, std::string("\xFF\xFEh\0i\0", 6)},
      {u"hi", true, TEncoding::BigEndianUnicode(), std::string("\xFE\xFF\0h\0i", 6)},
      {u"\u20AC\u00E9", true, TEncoding::ANSI(), "\x80\xE9"},  // ANSI has no mark
      {u"\u00E9", false, TEncoding::GetEncoding(28591), "\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    const String path = Path("out");
    TFileWriter::SaveToFile(path, c.text, c.bom, c.encoding);
    EXPECT_EQ(Bytes(path), c.bytes);
  }
  // Long text round-trips through the pieces the writer cuts it into.
  String big;
  // Each line is 12 UTF-16 units, so the text has 360000. The UTF-8 writer cuts at 262144 units,
  // which makes two pieces.
  for (int i = 0; i < 30000; ++i) big += u"line \u00E9\U0001F600 x\r\n";
  TFileWriter::SaveToFile(Path("big"), big, true, TEncoding::UTF8());
  const TEncoding* encoding = nullptr;
  EXPECT_EQ(TFileReader::LoadFromFile(Path("big"), encoding), big);
  EXPECT_EQ(encoding, TEncoding::UTF8());

  TBytesStream source(TBytes{'a', 'b'});
  source.SetPosition(1);
  // The source stands at position 1, yet both bytes are expected: a copy count of 0 takes the
  // whole stream from its start. The encoding supplies only the mark; the stream's bytes are not
  // converted.
  TFileWriter::SaveToFile(Path("s"), source, true, TEncoding::UTF8());
  EXPECT_EQ(Bytes(Path("s")),
            "\xEF\xBB\xBF"
            "ab");
}

TEST_F(FilesTest, DetectUtf8Table) {
  // The kinds are 0 for ASCII or empty, 1 for UTF-8 and 2 for the rest. F4 90 is refused because
  // after F4 the second byte may not exceed 8F, and ED A0 because a three-byte lead has only two
  // bytes left.
  struct Case {
    std::string bytes;
    int kind;
  } cases[] = {
      {"", 0},
      {"abc", 0},
      {"\xC3\xA9", 1},
      {"\xE0\xA0\x80", 1},
      {"\xE0\x9F\x80", 2},  // overlong
      {"\xED\xA0\x80", 1},  // an encoded surrogate: any E1-EF lead with two continuation bytes
      {"a\xED\xBF\xBF\xC3\xA9", 1},
      {"\xED\xA0", 2},
      {"\xF4\x8F\xBF\xBF", 1},
      {"\xF4\x90\x80\x80", 2},  // above U+10FFFF
      {"\xF0\x9F\x98", 2},      // cut at the end
      {"\xC2", 2},
      {"\xC3\xA9\xFF", 2},
      {"\x80", 2},
  };
  for (const Case& c : cases) {
    const TBytes b(c.bytes.begin(), c.bytes.end());
    EXPECT_EQ(TByteInfo::DetectUTF8Encoding(b), c.kind) << c.bytes;
  }
}

TEST_F(FilesTest, CrcOfKnownContents) {
  // CBF43926 is the well-known CRC-32 check value for these nine digits. The empty file covers the
  // zero start value and the padding to eight digits.
  EXPECT_EQ(TFileInfo::GetFileCRC(Put("digits", "123456789")), u"$CBF43926");
  EXPECT_EQ(TFileInfo::GetFileCRC(Put("none", "")), u"$00000000");
}

TEST_F(FilesTest, UniqueTempFileSkipsExistingNamesWithoutOpeningThem) {
  // Temporary files go into the build's own folder inside the temporary folder.
  const fs::path build = fs::path(ToUtf8(TBuildTempFolder::Path())).parent_path();  // without the slash
  EXPECT_EQ(build.parent_path(), fs::path(dir_));
  std::ofstream(build / "job.tmp") << "keep";
  std::ofstream(build / "job1.tmp") << "keep";
  // The first try has no number and the next uses 1; both names exist, so the third try, with 2,
  // wins.
  const String name = TFileInfo::GetUniqueTempFile(u"job", u".tmp");
  EXPECT_EQ(fs::path(ToUtf8(name)), build / "job2.tmp");
  EXPECT_TRUE(fs::exists(ToUtf8(name)));
  EXPECT_EQ(Bytes(FromUtf8((build / "job.tmp").string())), "keep");

  // A planted link is never followed.
  fs::create_symlink(fs::path(dir_) / "target", build / "ln.x");
  // The link's target does not exist, but an exclusive create fails on the link itself, so the
  // next number is taken and no target appears.
  EXPECT_EQ(fs::path(ToUtf8(TFileInfo::GetUniqueTempFile(u"ln", u".x"))), build / "ln1.x");
  EXPECT_FALSE(fs::exists(fs::path(dir_) / "target"));

  const String t1 = TFileInfo::GetTemporaryFileName(u"abcdef", u"");
  const String t2 = TFileInfo::GetTemporaryFileName(u"abcdef", FromUtf8(dir_));
  EXPECT_EQ(fs::path(ToUtf8(t1)).parent_path(), build);
  EXPECT_EQ(fs::path(ToUtf8(t2)).parent_path(), fs::path(dir_));
  for (const String& t : {t1, t2}) {
    EXPECT_EQ(fs::path(ToUtf8(t)).filename().string().substr(0, 3), "abc");
    EXPECT_EQ(fs::file_size(ToUtf8(t)), 0u);
  }
  // The function does not make the folder it is given: creating the file there fails, and that
  // comes back as empty text.
  EXPECT_EQ(TFileInfo::GetTemporaryFileName(u"x", Path("missing")), u"");
  TBuildTempFolder::Remove();
  EXPECT_FALSE(fs::exists(build));
}

// The folders of processes that are gone are removed, a running process's stays, and the walk
// that removes never follows a link out of the folder.
TEST_F(FilesTest, OrphanedBuildFoldersAreRemovedAndLiveOnesKept) {
  const fs::path own = fs::path(ToUtf8(TBuildTempFolder::Path())).parent_path();
  const fs::path outside = fs::path(dir_) / "outside";
  fs::create_directory(outside);
  std::ofstream(outside / "keep.txt") << "keep";
  // No process has pid 0x7ffffffe's start time; a process's own folder with a wrong start time
  // is a reused pid.
  const fs::path dead = fs::path(dir_) / "qlbuild-2147483646-1-abcdef";
  const fs::path reused = fs::path(dir_) / ("qlbuild-" + std::to_string(getpid()) + "-1-abcdef");
  for (const fs::path& folder : {dead, reused}) {
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "QLAntWrapper.sh") << "x";
    // The link leads to a folder that must survive: removal may delete the link but not what it
    // points to.
    fs::create_directory_symlink(outside, folder / "link");
  }
  fs::create_directory(fs::path(dir_) / "qlbuild-not-a-pid");
  // Where a folder has its lock, the lock alone decides: held (its process runs in another pid
  // namespace, where the pid in the name is someone else's), it stays; free, it goes.
  const fs::path elsewhere = fs::path(dir_) / "qlbuild-2147483645-1-abcdef";
  // Its name carries this running process's own id and start time, so by name alone it would count
  // as live; only the free lock condemns it.
  const fs::path unlocked = own.parent_path() / (own.filename().string() + "x");
  for (const fs::path& folder : {elsewhere, unlocked}) {
    fs::create_directory(folder);
    std::ofstream(folder / ".qllock");
  }
  // A flock belongs to the open file description, so this lock also blocks another open of the
  // same file within this process. It must stay open until RemoveOrphans has returned.
  const int held = open((elsewhere / ".qllock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  // The three are dead, reused and unlocked.
  EXPECT_EQ(TBuildTempFolder::RemoveOrphans(), 3);
  close(held);
  EXPECT_TRUE(fs::exists(elsewhere));
  EXPECT_FALSE(fs::exists(unlocked));
  fs::remove_all(elsewhere);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(reused));
  EXPECT_TRUE(fs::exists(own));
  EXPECT_TRUE(fs::exists(fs::path(dir_) / "qlbuild-not-a-pid"));
  EXPECT_EQ(Bytes(FromUtf8((outside / "keep.txt").string())), "keep");

  const String made = TBuildTempFolder::MakeFolder(u"QLEXTMP");
  ASSERT_FALSE(made.empty());
  // The first parent_path only strips the trailing separator; the second steps up to the build's
  // folder.
  EXPECT_EQ(fs::path(ToUtf8(made)).parent_path().parent_path(), own);
  EXPECT_EQ(fs::status(ToUtf8(made)).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
  TBuildTempFolder::Remove();
}

TEST_F(FilesTest, FileFacts) {
  EXPECT_TRUE(TFileInfo::IsFileSameExceptExt(u"C:\\A\\b.txt", u"c:\\a\\B.dat"));
  // A name without an extension gains a dot, so both sides become "/x/y.". In the next check the
  // search stops at the slash, so the dots in the folder names are kept and differ.
  EXPECT_TRUE(TFileInfo::IsFileSameExceptExt(u"/x/y", u"/x/y.z"));
  EXPECT_FALSE(TFileInfo::IsFileSameExceptExt(u"/x.d/y", u"/x.e/y"));

  const String path = Put("facts", "12345");
  TDateTime created = 0, modified = 0;
  int64_t size = 0;
  ASSERT_TRUE(TFileInfo::GetFileInfo(path, created, modified, size));
  EXPECT_EQ(size, 5);
  EXPECT_GT(modified, 40000.0);  // after the year 2009
  // GetFileInfo cuts seconds to an even number and drops the fraction, while GetFileDateTime keeps
  // milliseconds: 7.9 seconds against 6 differ by 1.9. The tiny extra term allows for
  // floating-point rounding.
  EXPECT_NEAR(TFileInfo::GetFileDateTime(path), modified, 2.0 / 86400 + 1e-9);
  EXPECT_FALSE(TFileInfo::GetFileInfo(Path("gone"), created, modified, size));
  // A folder does have dates and a size, but it is refused explicitly.
  EXPECT_FALSE(TFileInfo::GetFileInfo(FromUtf8(dir_), created, modified, size));
  EXPECT_EQ(TFileInfo::GetFileDateTime(Path("gone")), 0);
}

TEST_F(FilesTest, MemoryStreamCopiesWholeSourceAndKeepsItsPosition) {
  TBytesStream source(TBytes{1, 2, 3});
  source.SetPosition(2);
  // The constructor moves the source to 0, reads to its end and then puts it back at 2.
  TOrvelMemoryStream copy(source);
  EXPECT_EQ(copy.Bytes(), (TBytes{1, 2, 3}));
  EXPECT_EQ(copy.Position(), 0);
  EXPECT_EQ(source.Position(), 2);
}

TEST(FilesFaults, AReadThatFailsPartWayRaisesInsteadOfAShorterText) {
  TFakeFileSystem fake;
  TFileSystemOverride use(fake);
  fake.AddFile("/d/a.txt", std::string(100000, 'a'));
  fake.FailRead("/d/a.txt");
  try {
    TFileReader::LoadFromFile(u"/d/a.txt");
    FAIL() << "no exception";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), u"Cannot read file \"/d/a.txt\". " + SysErrorMessage(EIO));
  }
  // The planted failure is spent by the first load, so the same file now loads in full.
  EXPECT_EQ(TFileReader::LoadFromFile(u"/d/a.txt").size(), 100000u);
}

TEST(FileWriterSeam, ASaveIsWholeOrNoneAndADeviceStaysADevice) {
  {
    TFakeFileSystem disk;
    disk.AddFile("/d/a.cfg", "old");
    disk.FailWrite(1);
    TFileSystemOverride use(disk);
    EXPECT_THROW(TFileWriter::SaveToFile(u"/d/a.cfg", u"new", false, TEncoding::UTF8()), EWriteError);
    // Nothing but the old file may remain: a failed save must not leave a partly written file
    // beside it.
    EXPECT_EQ(disk.Files(), std::vector<std::string>{"/d/a.cfg"});
    EXPECT_EQ(disk.Contents("/d/a.cfg"), "old");
  }
  // The override ended with the block above, so this save reaches the real device. Replacing the
  // path with a new file would turn it into a regular file, which the mode check would show.
  TFileWriter::SaveToFile(u"/dev/null", u"gone", false, TEncoding::UTF8());
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace ql
