/*
 * Tests the texts and the image builder against a model of the disc layer, so no drive is needed.
 * The text tests call the static functions directly. The builder tests write small source files,
 * fill a parameter record and run the build through a started action; they then compare the
 * model's record of the built image and the recorded log lines, in which the first letter gives
 * the status. Files must be written and model hooks set before the build, since it reads both
 * while it runs.
 */
#include "packages/disc/image/IMAPI2Utils.h"

#include <sys/stat.h>
#include <utime.h>

#include "packages/disc/actions/ISOActions.h"
#include "tests/support/DiscTest.h"

namespace ql::discpack {
namespace {

class ImageBuilder : public TDiscTest {
 protected:
  // A build through a started action, so that its messages are recorded.
  bool Build(TCreateFileSystemParams& params) {
    // Kept in the fixture because the parameters hold just a plain pointer to it. A second build
    // replaces it, which is why the pointer is set anew each time.
    action = Started<TQLCDCreateISOAction>();
    params.Action = action.get();
    return TIMAPI2Utils::CreateMediaFileSystem(params);
  }
  // Lists the image paths alone and drops the sources, so tests can compare the layout as one
  // vector.
  std::vector<std::string> BuiltFiles() const {
    std::vector<std::string> files;
    for (const auto& [path, source] : Model.Built.Files) files.push_back(path);
    return files;
  }
  std::shared_ptr<TQLCDCreateISOAction> action;
};

TEST(ImageTexts, CodesTypesStatesAndSteps) {
  EXPECT_EQ(TIMAPI2Utils::GetIMAPIErrorString(static_cast<HRESULT>(0xC0AA0202u)), u"There is no media in the device.");
  EXPECT_EQ(TIMAPI2Utils::GetIMAPIErrorString(static_cast<HRESULT>(0xC0AA0408u)), u"The client name is not valid.");
  // Below the first row of the table, so the search stops at a neighbour; the zeros show the
  // padding to eight digits.
  EXPECT_EQ(TIMAPI2Utils::GetIMAPIErrorString(static_cast<HRESULT>(0x0000ABCDu)), u"Unknown Error : 0x0000ABCD");
  // Above the last row, so the search runs to the end of the table.
  EXPECT_EQ(TIMAPI2Utils::GetIMAPIErrorString(static_cast<HRESULT>(0xC0AAB112u)), u"Unknown Error : 0xC0AAB112");
  EXPECT_EQ(TIMAPI2Utils::GetMediaTypeString(12), u"Disk");
  EXPECT_EQ(TIMAPI2Utils::GetMediaTypeString(19), u"Blu-ray Rewritable media");
  // The first number past the table, right after the last valid one, 19.
  EXPECT_EQ(TIMAPI2Utils::GetMediaTypeString(20), u"Unknown Media Type");
  EXPECT_EQ(TIMAPI2Utils::MediaStateToString(4096), u"Non Empty_Session");
  EXPECT_EQ(TIMAPI2Utils::MediaStateToString(6), u"Unknown media state");  // exact values, not bits
  EXPECT_EQ(TIMAPI2Utils::FormatDataWriteActionToString(4), u"Writing Data");
  EXPECT_EQ(TIMAPI2Utils::FormatDataWriteActionToString(8), u"");
}

TEST(ImageTexts, SizesAndFileSetFolders) {
  // The limit itself still counts as KB; the next line is 2048 bytes above it and changes to MB.
  EXPECT_EQ(TIMAPI2Utils::SizeText(1048576), u"1024KB");
  EXPECT_EQ(TIMAPI2Utils::SizeText(1048576 + 2048), u"1MB");
  EXPECT_EQ(TIMAPI2Utils::SizeText(4096), u"4KB");
  const struct {
    const Char* file;
    const Char* base;
    const Char* folder;
  } cases[] = {
      {u"C:\\src\\doc\\a.txt", u"C:\\src\\", u"doc"},
      {u"D:\\other\\b.txt", u"C:\\src\\", u"other"},
      {u"C:\\src\\c.txt", u"C:\\src\\", u""},
      {u"c:\\SRC\\deep\\er\\d.txt", u"C:\\src\\", u"deep\\er"},
      {u"\\\\server\\share\\e.txt", u"C:\\src\\", u"server\\share"},
      {u"/home/u/src/doc/a.txt", u"/home/u/src/", u"doc"},
      {u"/elsewhere/b.txt", u"/home/u/src/", u"elsewhere"},
  };
  // The cases cover a file below the base, one on another drive, one in the base itself, a base in
  // different case, a network path and two Linux paths. The file name is printed on failure, as
  // the loop hides which case ran.
  for (const auto& c : cases) EXPECT_EQ(TIMAPI2Utils::FileSetDestination(c.file, c.base), c.folder) << ToUtf8(c.file);
}

// Takes one folder twice, flat into "docs" and with subfolders into "all", and adds a single file
// to the root.
TEST_F(ImageBuilder, SelectionsPutFilesWhereTheySay) {
  File("src/a.txt", "a");
  File("src/b.txt", "b");
  File("src/skip.dat", "x");
  File("src/sub/c.txt", "c");
  const std::string single = File("one.dat", "1");
  TCreateFileSystemParams params;
  params.VolumeName = u"BACKUP1";
  params.FileSystems = media::kFsISO9660 | media::kFsJoliet;
  params.FileList.Add(Selection(true, dir_ + "/src", u"*.txt", false, u"\\docs"));
  params.FileList.Add(Selection(true, dir_ + "/src", u"*.txt", true, u"\\all"));
  params.FileList.Add(Selection(false, single, u"", false, u"\\"));
  // The folder is there already (an imported session): not an error.
  Model.OnNewImage = [](media::TModelImage& image) { image.Folders.push_back("docs"); };
  ASSERT_TRUE(Build(params)) << Log();
  // "skip.dat" is absent because of the pattern, and "c.txt" appears just below "all", where the
  // search was recursive.
  EXPECT_EQ(BuiltFiles(), (std::vector<std::string>{"all\\a.txt", "all\\b.txt", "all\\sub\\c.txt", "docs\\a.txt",
                                                    "docs\\b.txt", "one.dat"}));
  EXPECT_EQ(Model.Built.VolumeName, "BACKUP1");
  EXPECT_EQ(Model.Built.FileSystems, 3);
  EXPECT_FALSE(Model.Built.SizedFromDevice);
  // 26 blocks of 2048 bytes are 53248 bytes, and divided by 1024 that is 52.
  EXPECT_TRUE(Logged("I Image Size is : 52KB")) << Log();
  EXPECT_EQ(params.TotalBlocks, 26);
  EXPECT_EQ(params.BlockSize, 2048);
}

// Runs the same three selections with missing inputs allowed and then forbidden.
TEST_F(ImageBuilder, MissingInputsWarnOrFail) {
  const std::string gone = dir_ + "/gone.txt";
  for (bool fail : {false, true}) {
    Context->Messages.clear();
    File("there.txt", "t");
    TCreateFileSystemParams params;
    params.FailIfFilesMissing = fail;
    params.FileList.Add(Selection(false, gone, u"", false, u"\\"));
    params.FileList.Add(Selection(true, dir_ + "/nofolder", u"", false, u"\\"));
    params.FileList.Add(Selection(false, dir_ + "/there.txt", u"", false, u"\\"));
    EXPECT_EQ(Build(params), !fail);
    if (fail) {
      // Compares the whole log: the build stopped at the first missing file, so neither the
      // missing folder nor a size line appears.
      EXPECT_EQ(Log(), "E Error: " + gone + " does not exist\n");
    } else {
      EXPECT_TRUE(Logged("W Warning: " + gone + " does not exist")) << Log();
      EXPECT_TRUE(Logged("W Warning: " + dir_ + "/nofolder does not exist")) << Log();
      // Both missing inputs were skipped, and the file after them still went in.
      EXPECT_EQ(BuiltFiles(), std::vector<std::string>{"there.txt"});
    }
  }
  TCreateFileSystemParams none;
  EXPECT_FALSE(Build(none));
  EXPECT_TRUE(Logged("E No files selected to burn!"));
}

TEST_F(ImageBuilder, FileSetFilesKeepTheirFoldersBelowTheBase) {
  const std::string a = File("set/doc/a.txt", "a"), b = File("set/b.txt", "b");
  TCreateFileSystemParams params;
  params.UseFileSet = true;
  params.FileSetBaseDir = FromUtf8(dir_ + "/set/");
  params.FileList.Add(FromUtf8(a));
  params.FileList.Add(FromUtf8(b));
  params.FileList.Add(FromUtf8(dir_ + "/set/gone.txt"));
  EXPECT_FALSE(Build(params));
  EXPECT_TRUE(Logged("E Error : " + dir_ + "/set/gone.txt does not exist")) << Log();
  // Takes out the missing file, so that the same parameters can be built again.
  params.FileList.Delete(2);
  ASSERT_TRUE(Build(params)) << Log();
  EXPECT_EQ(BuiltFiles(), (std::vector<std::string>{"b.txt", "doc\\a.txt"}));
  // The file directly in the base goes to the root, so it adds no folder.
  EXPECT_EQ(Model.Built.Folders, std::vector<std::string>{"doc"});
}

TEST_F(ImageBuilder, SizeLimitAndTimes) {
  const std::string file = File("a.txt", "a");
  ::utime(file.c_str(), nullptr);
  struct TCase {
    int64_t blocks, maxMB;
    bool ok;
    const char* line;
  } cases[] = {
      {512, 1, true, "I Image Size is : 1024KB"},
      {513, 1, false, "E Image Size is too big : 1MB - Max set at 1MB"},
      {3000, 6, true, "I Image Size is : 5MB"},
  };
  // With 2048-byte blocks, 512 are exactly 1 MiB and pass. 513 are 1050624 bytes and fail, though
  // shown as 1MB. 3000 are 6144000 bytes, below 6 MiB and shown as 5MB.
  for (const TCase& c : cases) {
    Context->Messages.clear();
    Model.OnNewImage = [&](media::TModelImage& image) { image.ResultBlocks = c.blocks; };
    TCreateFileSystemParams params;
    params.FailIfImageTooBig = true;
    params.MaxImageSize = c.maxMB;
    params.PreserveFileDateTime = true;
    params.FileList.Add(Selection(false, file, u"", false, u"\\"));
    EXPECT_EQ(Build(params), c.ok) << c.blocks;
    EXPECT_TRUE(Logged(c.line)) << Log();
  }
  struct stat st {};
  ::stat(file.c_str(), &st);
  // Looks at the image of the last build; its write time must be that of the source file, not the
  // build time.
  EXPECT_EQ(Model.Built.Times["a.txt"].Write, st.st_mtime);
}

TEST_F(ImageBuilder, AbortStopsTheBuild) {
  File("a.txt", "a");
  TCreateFileSystemParams params;
  params.FileList.Add(Selection(false, dir_ + "/a.txt", u"", false, u"\\"));
  *params.Aborting = true;
  EXPECT_FALSE(Build(params));
  // The flag was set before the start, so no file is added, and the message must appear exactly
  // once.
  EXPECT_EQ(Log(), "E Aborting.\n");
}

}  // namespace
}  // namespace ql::discpack
