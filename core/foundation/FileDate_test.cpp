// Tests of reading and setting file times in local time.
#include "core/foundation/FileDate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <tuple>

namespace ql {
namespace {

namespace fs = std::filesystem;

// Sets and reads back times on a real file, created afresh for each fixture test in a folder of
// its own, and checks the packed format separately. The tests compare local times, so they hold in
// whatever zone the machine uses.
class FileDateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("QL_TEST_TMP");
    // The process id keeps test processes running side by side out of each other's folders.
    dir_ = fs::path(root ? root : ::testing::TempDir()) / ("filedate_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    file_ = FromUtf8((dir_ / "f.txt").string());
    // The temporary stream closes at the end of the statement, so the write is finished before a
    // test reads the times.
    std::ofstream(dir_ / "f.txt") << "x";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  String file_;
};

// Allows just over a millisecond, because times are cut to whole milliseconds and pass through
// floating-point days.
bool Near(TDateTime a, TDateTime b) { return std::fabs(a - b) * 86400000.0 < 1.5; }

TEST_F(FileDateTest, SettingOneTimeLeavesTheOthers) {
  TDateTime created = 0, modified = 0, accessed = 0;
  ASSERT_TRUE(GetFileTimes(file_, created, modified, accessed));
  EXPECT_GT(modified, 0);
  const TDateTime when = EncodeDateTime(2020, 7, 14, 9, 30, 15, 250);  // in summer time where there is one
  ASSERT_TRUE(SetFileTimes(file_, when, ftModified));
  TDateTime c2 = 0, m2 = 0, a2 = 0;
  ASSERT_TRUE(GetFileTimes(file_, c2, m2, a2));
  EXPECT_TRUE(Near(m2, when));
  // Reading the times opens the file but reads no content, so the access time stays put.
  EXPECT_TRUE(Near(a2, accessed));
  EXPECT_TRUE(Near(c2, created));
  TDateTime one = 0;
  ASSERT_TRUE(GetFileTimes(file_, one, ftModified));
  EXPECT_TRUE(Near(one, when));

  // A January date tests the other side of a summer-time change.
  const TDateTime winter = EncodeDateTime(2019, 1, 2, 3, 4, 5, 6);
  ASSERT_TRUE(SetFileTimes(file_, winter, ftAccessed));
  ASSERT_TRUE(GetFileTimes(file_, one, ftAccessed));
  EXPECT_TRUE(Near(one, winter));
  ASSERT_TRUE(GetFileTimes(file_, one, ftModified));
  EXPECT_TRUE(Near(one, when));
}

TEST_F(FileDateTest, CreationTimeCannotBeChanged) {
  TDateTime created = 0, modified = 0, accessed = 0;
  ASSERT_TRUE(GetFileTimes(file_, created, modified, accessed));
  const TDateTime when = EncodeDateTime(2001, 2, 3, 4, 5, 6, 0);
  EXPECT_FALSE(SetFileTimes(file_, when, ftCreated));
  EXPECT_FALSE(SetFileTimes(file_, when, when, when));  // created refused; the others are set
  TDateTime one = 0;
  ASSERT_TRUE(GetFileTimes(file_, one, ftModified));
  EXPECT_TRUE(Near(one, when));
  // A creation time of 0 means none is kept, and then even an unchanged value would be refused.
  if (created != 0) {  // the file system keeps creation times
    EXPECT_TRUE(SetFileTimes(file_, created, when, when));
    EXPECT_TRUE(SetFileTimes(file_, created, ftCreated));
  }
}

TEST_F(FileDateTest, FailuresAnswerFalseWithZeros) {
  const String missing = FromUtf8((dir_ / "missing").string());
  // Starting from 1 shows that the failing call itself writes the zeros.
  TDateTime c = 1, m = 1, a = 1;
  EXPECT_FALSE(GetFileTimes(missing, c, m, a));
  EXPECT_EQ((std::tuple{c, m, a}), (std::tuple{0.0, 0.0, 0.0}));
  TDateTime one = 1;
  EXPECT_FALSE(GetFileTimes(missing, one, ftAccessed));
  EXPECT_EQ(one, 0);
  EXPECT_FALSE(SetFileTimes(missing, 40000.0, ftModified));
  if (geteuid() != 0) {  // root may write anything
    chmod((dir_ / "f.txt").c_str(), 0444);
    EXPECT_FALSE(SetFileTimes(file_, 40000.0, ftModified));  // setting needs write access
  }
}

TEST(PackedDateTimes, RoundTripAndRange) {
  const time_t t = 1700000000;  // a fixed instant
  struct tm tm;
  localtime_r(&t, &tm);
  const int32_t packed = UnixToPackedDateTime(t);
  const double dt = PackedDateTimeToDateTime(packed);
  // Seconds are rounded down to even, as packing does. The tolerance below is about 0.09 ms, far
  // under the 2-second step.
  const double expected =
      EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec / 2 * 2, 0);
  EXPECT_NEAR(dt, expected, 1e-9);
  // The epoch falls in 1969 or 1970 in every zone.
  EXPECT_EQ(UnixToPackedDateTime(0), -1);  // before 1980
  EXPECT_EQ(PackedDateTimeToDateTime(-1), -1);
}

}  // namespace
}  // namespace ql
