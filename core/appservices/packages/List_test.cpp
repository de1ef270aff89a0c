/*
 * Checks how TQLPackagesList merges the machine's KnownPackages with the user's DisabledPackages
 * and writes both back. Two tests seed the stored options, call Load, then Save, and read the raw
 * values to see what was persisted. The other two skip loading and build the list in memory to
 * check lookups, removal and enabling.
 */
#include "core/appservices/packages/List.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/appservices/options/TestSupport.h"

namespace ql {
namespace {

constexpr const Char* kProgram = u"/opt/ql/lib";

class PackagesList : public testsupport::TOptionsTest {};

TEST_F(PackagesList, LoadTakesRelativePathsAgainstTheProgramFolderAndSavesThemBackRelative) {
  Seed(ktMachine, u"KnownPackages", {{u"Packages\\A.so", u"Alpha"}, {u"/elsewhere/B.so", u""}});
  // The entry a.SO must hit Packages\A.so although folder and case differ, while unknown.so
  // matches no known package and so has to vanish on Save.
  Seed(ktUser, u"DisabledPackages", {{u"a.SO", u""}, {u"unknown.so", u""}});
  TQLPackagesList list(kProgram);
  list.Load();
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetPackageFile(0), u"/opt/ql/lib/Packages/A.so");
  EXPECT_EQ(list.GetDescription(0), u"Alpha");
  EXPECT_FALSE(list.IsEnabled(0));
  EXPECT_EQ(list.GetDescription(1), u"/elsewhere/B.so");  // no description: the name stands in
  EXPECT_TRUE(list.IsEnabled(1));
  EXPECT_EQ(list.DisabledPackages(), std::vector<String>{u"A.so"});  // unknown names are ignored

  list.Save();
  EXPECT_EQ(Raw(ktMachine, u"KnownPackages", u"Packages/A.so"), u"Alpha");
  EXPECT_EQ(Raw(ktMachine, u"KnownPackages", u"/elsewhere/B.so"), u"/elsewhere/B.so");
  EXPECT_EQ(Raw(ktUser, u"DisabledPackages", u"A.so"), u"");
  EXPECT_EQ(Raw(ktUser, u"DisabledPackages", u"unknown.so"), u"<missing>");
}

TEST_F(PackagesList, ThePackagesFolderLoadsUnlistedAndTheIniStillRules) {
  const std::filesystem::path program = std::filesystem::path(dir_) / "program";
  std::filesystem::create_directories(program / "packages" / "sub.so");  // a folder, not a package
  // Of these files b.so is the one expected as a new entry: a.so is already listed, notes.txt is
  // no library, and b-part.so must be left out too.
  for (const char* name : {"b.so", "a.so", "notes.txt", "b-part.so"}) std::ofstream(program / "packages" / name) << "x";
  Seed(ktMachine, u"KnownPackages", {{u"packages/a.so", u"Listed"}, {u"/elsewhere/c.so", u"Other"}});
  Seed(ktUser, u"DisabledPackages", {{u"b.so", u""}});
  TQLPackagesList list(FromUtf8(program.string()));
  list.SetIncludeShipped(true);
  list.Load();
  // Two listed packages plus the discovered b.so make three, with the discovered one last at index
  // 2.
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetDescription(0), u"Listed");  // listed once, as the INI says
  EXPECT_EQ(list.GetPackageFile(2), FromUtf8((program / "packages" / "b.so").string()));
  EXPECT_FALSE(list.IsEnabled(2));
  list.EnablePackage(u"b.so");
  list.Save();
  EXPECT_EQ(Raw(ktMachine, u"KnownPackages", u"b.so"), u"<missing>");  // found again at the next load
  EXPECT_EQ(Raw(ktMachine, u"KnownPackages", u"packages/b.so"), u"<missing>");
  EXPECT_EQ(Raw(ktUser, u"DisabledPackages", u"b.so"), u"<missing>");
}

TEST_F(PackagesList, LookupsOfActionDefinitionPackages) {
  TQLPackagesList list(kProgram);
  list.AddPackage(u"Tools.qlapx", u"Tools", true);
  list.AddPackage(u"Old.pkg", u"Old", false);
  EXPECT_TRUE(list.IsKnownPackage(u"Tools.qlap"));  // finds the encrypted form
  EXPECT_EQ(list.KnownPackageIndex(u"old.PKG"), 1);
  EXPECT_FALSE(list.IsPackageEnabled(u"Old.pkg"));

  // Removing the disabled Old.pkg must also take it out of DisabledPackages, yet leave a record of
  // the removal until the same name is added again.
  list.RemovePackage(1);
  EXPECT_TRUE(list.IsRemovedActionDefPackage(u"Old.pkg"));
  EXPECT_TRUE(list.DisabledPackages().empty());
  list.AddPackage(u"Old.pkg", u"Old", true);
  EXPECT_FALSE(list.IsRemovedActionDefPackage(u"Old.pkg"));

  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
  // Clear counts as removing each entry, so Tools.qlapx and Old.pkg are both recorded.
  EXPECT_EQ(list.RemovedActionDefPackages().size(), 2u);
  list.Clear();  // on an empty list: nothing
  EXPECT_THROW(list.GetPackageFile(0), EListError);
}

TEST_F(PackagesList, EnableAndDisable) {
  TQLPackagesList list(kProgram);
  list.EnablePackage(u"/p/New.so");  // unknown: added, enabled, its path as description
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetDescription(0), u"/p/New.so");
  list.DisablePackage(u"/p/New.so");
  list.DisablePackage(u"/p/New.so");  // once only
  EXPECT_EQ(list.DisabledPackages().size(), 1u);
  EXPECT_FALSE(list.IsPackageEnabled(u"/p/New.so"));
  list.EnablePackage(u"/p/New.so");
  EXPECT_TRUE(list.IsPackageEnabled(u"/p/New.so"));
}

}  // namespace
}  // namespace ql
