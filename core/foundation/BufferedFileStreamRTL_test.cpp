/*
 * Checks the windowed file stream against real files in a temporary directory. One test shows that
 * small writes stay in memory until Close, another runs random operations beside a byte vector
 * that serves as the model, and the last uses /dev/full to make flushing fail. Each test gets its
 * own directory, created in SetUp and removed in TearDown.
 */
#include "core/foundation/BufferedFileStreamRTL.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/Exception.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

class BufferedFileStreamRTLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("QL_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string tmpl = (root / "bfs_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so dir_ is copied from tmpl only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  String Path(const char* name) const { return FromUtf8((fs::path(dir_) / name).string()); }
  std::string dir_;
};

TEST_F(BufferedFileStreamRTLTest, SmallReadBackComesFromTheWindow) {
  const String path = Path("w");
  TBufferedFileStream s(path, fmCreate, 4096);
  s.WriteBuffer("0123456789", 10);
  // Moves from 10 to 5, still inside the window, so the pending bytes can be read back without
  // being written.
  s.Seek(-5, soCurrent);
  char got[6] = {};
  s.ReadBuffer(got, 5);
  EXPECT_STREQ(got, "56789");
  EXPECT_EQ(fs::file_size(ToUtf8(path)), 0u);  // nothing written yet
  EXPECT_EQ(s.Size(), 10);
  s.Close();
  EXPECT_EQ(fs::file_size(ToUtf8(path)), 10u);
  s.Close();  // a second close does nothing
}

TEST_F(BufferedFileStreamRTLTest, MixedOperationsMatchAPlainModel) {
  const String path = Path("m");
  std::vector<uint8_t> model;
  int64_t pos = 0;
  std::mt19937 rng(7);
  {
    TBufferedFileStream s(path, fmCreate, 64);
    for (int step = 0; step < 3000; ++step) {
      const int op = static_cast<int>(rng() % 4);
      // Counts of 64 to 163 reach the window size of 64 and take the direct path; counts of 0 to
      // 39 use the window and often straddle its end.
      const int64_t count = (rng() % 5 == 0) ? 64 + rng() % 100 : rng() % 40;  // some pass through
      if (op == 0 || op == 1) {
        std::vector<uint8_t> data(static_cast<size_t>(count));
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        s.WriteBuffer(data.data(), count);
        if (pos + count > static_cast<int64_t>(model.size())) model.resize(pos + count);
        std::copy(data.begin(), data.end(), model.begin() + pos);
        pos += count;
      } else if (op == 2) {
        std::vector<uint8_t> got(static_cast<size_t>(count));
        const int64_t n = s.Read(got.data(), count);
        const int64_t expect = std::min<int64_t>(count, model.size() - pos);
        ASSERT_EQ(n, expect) << "step " << step;
        ASSERT_TRUE(std::equal(got.begin(), got.begin() + n, model.begin() + pos));
        pos += n;
      } else {
        // The target is at most the model's size, so pos never passes the end and the expected
        // read count below cannot go negative.
        pos = model.empty() ? 0 : static_cast<int64_t>(rng() % (model.size() + 1));
        s.Seek(pos, rng() % 2 ? soBeginning : soBeginning);
        if (rng() % 10 == 0) pos = s.Seek(0, soEnd);
      }
      ASSERT_EQ(s.Position(), pos);
    }
    // Whether this cuts or extends, the model agrees: resize fills with zeros, as ftruncate does.
    s.SetSize(100);
    model.resize(100);
  }
  std::ifstream in(ToUtf8(path), std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(file, model);
}

TEST_F(BufferedFileStreamRTLTest, FailedFlushIsRaisedByCloseNotByTheDestructor) {
  if (!fs::exists("/dev/full")) GTEST_SKIP();
  {
    // Writes to /dev/full fail for lack of space. Three bytes fit in the window, so WriteBuffer
    // succeeds and the error first appears when Close flushes.
    TBufferedFileStream s(u"/dev/full", fmOpenWrite, 4096);
    s.WriteBuffer("abc", 3);
    EXPECT_THROW(s.Close(), EOSError);
    EXPECT_TRUE(s.IsClosed());
  }
  {
    TBufferedFileStream s(u"/dev/full", fmOpenWrite, 4096);
    s.WriteBuffer("abc", 3);
    EXPECT_THROW(s.FlushBuffer(), EOSError);
  }  // the destructor meets the same failure and stays quiet
  // The parent directory "no" does not exist, so creating the file fails in the constructor.
  EXPECT_THROW(TBufferedFileStream(Path("no/dir"), fmCreate, 16), EFCreateError);
}

}  // namespace
}  // namespace ql
