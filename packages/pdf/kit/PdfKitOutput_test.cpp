// The kit's outputs: new files get the mode the umask allows without the umask ever being changed
// (it is the process's: another thread's file made meanwhile would take the changed one), and a
// conversion that fails part way leaves every target as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "packages/pdf/kit/PdfKitPart.h"
#include "platform/rtl/FileSystem.h"
#include "tests/support/TempFolder.h"

namespace {

std::mutex gUmaskLock;
std::vector<mode_t> gUmaskValues;  // every value the process's umask was given while recorded
bool gUmaskRecording = false;

}  // namespace

// Stands in for the C library's (the test binary exports it, so the kit's part libraries call it):
// records what the umask was set to.
extern "C" mode_t umask(mode_t mask) noexcept {
  {
    std::lock_guard<std::mutex> lock(gUmaskLock);
    if (gUmaskRecording) gUmaskValues.push_back(mask);
  }
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace ql::pdfpack::kit {
namespace {

namespace fs = std::filesystem;

// The kit from the packages' folder of the build (the package finds it beside itself).
IPdfKitPart& Kit() {
  static IPdfKitPart* kit = [] {
    void* library = ::dlopen(QL_PDF_PART_DIR "/pdfpack-kit.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) throw std::runtime_error(::dlerror());
    auto entry = reinterpret_cast<IPdfKitPart* (*)()>(::dlsym(library, "QLPdfKitPart"));
    if (!entry) throw std::runtime_error(::dlerror());
    return entry();
  }();
  return *kit;
}

class PdfKitOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = static_cast<mode_t>(::syscall(SYS_umask, 022));
    std::lock_guard<std::mutex> lock(gUmaskLock);
    gUmaskValues.clear();
    gUmaskRecording = true;
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(gUmaskLock);
      gUmaskRecording = false;
    }
    ::syscall(SYS_umask, FSaved);
  }
  std::vector<mode_t> UmaskValues() {
    std::lock_guard<std::mutex> lock(gUmaskLock);
    return gUmaskValues;
  }
  std::string Path(const std::string& name) const { return (FTemp.Path() / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FTemp.Path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // Small pages, so that pictures of them are quick to make.
  void MakePdf(const std::string& name, const std::string& text) {
    const double box[4] = {10, 10, 80, 80};
    Kit().MarkupToPdf(text, Path(name), 100, 100, box);
  }
  std::string Read(const std::string& name) const { return ql::RealFileSystem().ReadFile(Path(name)); }

  ql::testsupport::TTempFolder FTemp{"pdfkit"};
  mode_t FSaved = 0;
};

TEST_F(PdfKitOutput, NewFilesTakeTheUmaskWhichStaysAsItWas) {
  MakePdf("made.pdf", "<b>One</b> page");
  Kit().Merge({Path("made.pdf"), Path("made.pdf")}, Path("merged.pdf"), 0);
  EXPECT_EQ(Kit().Export(Path("merged.pdf"), Path("merged.txt"), TExportFormat::Text), 2);
  EXPECT_EQ(Kit().Export(Path("merged.pdf"), Path("merged.tif"), TExportFormat::Tiff), 2);
  for (const char* name : {"made.pdf", "merged.pdf", "merged.txt", "merged.tif"})
    EXPECT_EQ(ModeOf(Path(name)), 0644u) << name;
  EXPECT_THAT(UmaskValues(), ::testing::Each(022u));
  EXPECT_THAT(Names(), ::testing::ElementsAre("made.pdf", "merged.pdf", "merged.tif", "merged.txt"));
}

TEST_F(PdfKitOutput, AReplacedFileKeepsItsOwnMode) {
  MakePdf("in.pdf", "text");
  ql::RealFileSystem().ReplaceFile(Path("out.txt"), "old");
  ASSERT_EQ(::chmod(Path("out.txt").c_str(), 0600), 0);
  Kit().Export(Path("in.pdf"), Path("out.txt"), TExportFormat::Text);
  EXPECT_EQ(ModeOf(Path("out.txt")), 0600u);
  EXPECT_TRUE(Read("out.txt") != "old");
}

TEST_F(PdfKitOutput, AFailedConversionLeavesEveryTargetAsItWas) {
  // Two pages to two picture files, the second of which cannot be replaced (a folder holds its
  // name): the first keeps its old bytes and no temporary file is left.
  MakePdf("one.pdf", "page");
  Kit().Merge({Path("one.pdf"), Path("one.pdf")}, Path("two.pdf"), 0);
  ql::RealFileSystem().ReplaceFile(Path("two_1.bmp"), "old");
  fs::create_directory(Path("two_2.bmp"));
  EXPECT_ANY_THROW(Kit().Export(Path("two.pdf"), Path("two.bmp"), TExportFormat::Bmp));
  EXPECT_TRUE(Read("two_1.bmp") == "old");
  EXPECT_THAT(Names(), ::testing::ElementsAre("one.pdf", "two.pdf", "two_1.bmp", "two_2.bmp"));

  // An input that is no PDF: the target is not touched.
  ql::RealFileSystem().ReplaceFile(Path("bad.pdf"), "not a pdf");
  EXPECT_ANY_THROW(Kit().Merge({Path("one.pdf"), Path("bad.pdf")}, Path("two.pdf"), 0));
  EXPECT_EQ(Kit().PageCount(Path("two.pdf")), 2);
}

}  // namespace
}  // namespace ql::pdfpack::kit
