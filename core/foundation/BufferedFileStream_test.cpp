/*
 * Checks the page-buffered stream through the class that opens its own file. Random reads, writes
 * and seeks run beside a byte vector, with position and size compared after every step and the
 * file's bytes at the end. A second test covers the limits of seeking, shrinking below the
 * position and opening a file that is absent.
 */
#include "core/foundation/BufferedFileStream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/Exception.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

class PagedStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("QL_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string tmpl = (root / "pbs_XXXXXX").string();
    // The directory name is final only after mkdtemp has filled in the X characters of tmpl.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  String Path(const char* name) const { return FromUtf8((fs::path(dir_) / name).string()); }
  std::string dir_;
};

TEST_F(PagedStreamTest, MixedOperationsMatchAPlainModel) {
  const String path = Path("p");
  std::vector<uint8_t> model;
  int64_t pos = 0;
  std::mt19937 rng(11);
  {
    TpsBufferedFileStream s(path, fmCreate, 1000);  // a 1 KiB page
    EXPECT_EQ(s.FileName(), path);
    for (int step = 0; step < 2000; ++step) {
      const int op = static_cast<int>(rng() % 3);
      // Up to 2999 bytes against a 1 KiB page, so a single call can cross several page boundaries.
      const int64_t count = rng() % 3000;
      if (op == 0) {
        std::vector<uint8_t> data(static_cast<size_t>(count));
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        ASSERT_EQ(s.Write(data.data(), count), count);
        if (pos + count > static_cast<int64_t>(model.size())) model.resize(pos + count);
        std::copy(data.begin(), data.end(), model.begin() + pos);
        pos += count;
      } else if (op == 1) {
        std::vector<uint8_t> got(static_cast<size_t>(count));
        const int64_t n = s.Read(got.data(), count);
        ASSERT_EQ(n, std::min<int64_t>(count, model.size() - pos)) << "step " << step;
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, model.begin() + pos));
        pos += n;
      } else {
        // The modulus is size + 1, which allows the end itself but nothing past it; this stream
        // raises on a seek beyond the end.
        pos = static_cast<int64_t>(rng() % (model.size() + 1));
        s.Seek(pos, soBeginning);
      }
      ASSERT_EQ(s.Position(), pos);
      ASSERT_EQ(s.Size(), static_cast<int64_t>(model.size()));
    }
    s.SetSize(5000);
    model.resize(5000);
    // Raises if the last page cannot be written, which the destructor would keep quiet.
    s.Commit();
  }
  std::ifstream in(ToUtf8(path), std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(file, model);
}

TEST_F(PagedStreamTest, SeekOutsideTheFileAndOpenFailuresRaise) {
  TpsBufferedFileStream s(Path("q"), fmCreate, 100);
  s.WriteBuffer("abc", 3);
  // The file holds 3 bytes, so 3 is the highest valid position and 4 raises.
  EXPECT_THROW(s.Seek(4, soBeginning), EOSError);
  EXPECT_THROW(s.Seek(-1, soBeginning), EOSError);
  // 3 - 1 = 2, counted from a size that includes the three bytes just written.
  EXPECT_EQ(s.Seek(-1, soEnd), 2);
  s.SetSize(1);
  // The position was 2, and shrinking the file to 1 pulls it back to the new end.
  EXPECT_EQ(s.Position(), 1);
  EXPECT_THROW(TpsBufferedFileStream(Path("missing"), fmOpenRead, 100), EOSError);
}

}  // namespace
}  // namespace ql
