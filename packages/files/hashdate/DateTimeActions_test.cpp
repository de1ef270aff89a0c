/*
 * Tests the calendar arithmetic behind the date-time action and the drive lookup behind the disk
 * action, without running either action. The date test moves one fixed moment by each unit and
 * compares the results. The drive test points the settings folders at a temporary directory, so
 * the mapping it reads is the one it writes itself.
 */
#include "packages/files/hashdate/DateTimeActions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "packages/files/hashdate/DriveInfo.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TempFolder.h"

namespace ql::filepack {
namespace {

TEST(DateTimeAction, CalendarMovesKeepTheTimeAndClampTheDay) {
  using U = TManipulationUnit;
  // The 31st forces the day to be cut in shorter months, and 14:30 shows whether the time
  // survives.
  const TDateTime jan31 = EncodeDateTime(2023, 1, 31, 14, 30, 0, 0);
  struct Case {
    U unit;
    int64_t amount;
    TDateTime expected;
  } cases[] = {
      {U::Months, 1, EncodeDateTime(2023, 2, 28, 14, 30, 0, 0)},
      {U::Months, 13, EncodeDateTime(2024, 2, 29, 14, 30, 0, 0)},
      {U::Months, -2, EncodeDateTime(2022, 11, 30, 14, 30, 0, 0)},
      {U::Years, 1, EncodeDateTime(2024, 1, 31, 14, 30, 0, 0)},
      {U::Days, -3, EncodeDateTime(2023, 1, 28, 14, 30, 0, 0)},
      {U::Weeks, 1, EncodeDateTime(2023, 2, 7, 14, 30, 0, 0)},
      {U::Hours, 10, EncodeDateTime(2023, 2, 1, 0, 30, 0, 0)},
      {U::Minutes, -31, EncodeDateTime(2023, 1, 31, 13, 59, 0, 0)},
      {U::Seconds, 90, EncodeDateTime(2023, 1, 31, 14, 31, 30, 0)},
  };
  // The tolerance of 1e-8 days is just under a millisecond, enough for floating-point error.
  for (const Case& c : cases)
    EXPECT_NEAR(IncDateTime(jan31, c.unit, c.amount), c.expected, 1e-8) << static_cast<int>(c.unit) << " " << c.amount;
}

TEST(DriveInfo, LettersMapToMountPointsFromTheUserIni) {
  testsupport::TTempFolder dir;
  testsupport::TEnvironmentOverride env;
  env.Set("QL_USER_DIR", dir.Str() + "/user");
  env.Set("QL_MACHINE_DIR", dir.Str() + "/machine");
  // With no ini file yet, C already maps to the root while Q has no mount point.
  EXPECT_EQ(MountPointOfDrive(u'c'), "/");
  EXPECT_EQ(MountPointOfDrive(u'Q'), "");
  std::filesystem::create_directories(dir.Path() / "user");
  // Written after the first lookups, so the next one must pick up the new mapping.
  std::ofstream(dir.Path() / "user" / "Quillon8.ini") << "[DriveMap]\nQ=" << dir.Str() << "\n";
  EXPECT_EQ(MountPointOfDrive(u'q'), dir.Str());

  TAboutDisk disk;
  disk.SetDisk(u'q');
  EXPECT_EQ(disk.GetDisk(), u'Q');
  EXPECT_GE(disk.GetDiskFree(), 0);
  EXPECT_GT(disk.GetDiskSize(), 0);
  EXPECT_EQ(disk.GetSerialNumberStr().size(), 9u);
  disk.SetDisk(u'1');  // not a letter: nothing changes
  EXPECT_EQ(disk.GetDisk(), u'Q');
  // R is a letter but has no mapping, so it is selected and the free space comes back as -1.
  disk.SetDisk(u'R');
  EXPECT_EQ(disk.GetDiskFree(), -1);
}

}  // namespace
}  // namespace ql::filepack
