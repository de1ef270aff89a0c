// EurekaLog folders from a fixture registry and file tree, and the compiler paths.
#include "packages/delphi/eurekalog/EurekaLogPaths.h"

#include <gtest/gtest.h>

#include "tests/support/DelphiTestSupport.h"

namespace ql::delphipack {
namespace {

// Lays out installation folders and registry keys in the fixture's own tree, then checks which
// versions are found and which compiler path is chosen. The files are empty because the lookup
// only asks whether they exist. InitEurekaLogPaths must be called after the files and hives are
// written, and the teardown clears the folders it found because they are static.
class EurekaLogTest : public testing::TDelphiTest {
 protected:
  void TearDown() override {
    ClearEurekaLogPaths();
    TDelphiTest::TearDown();
  }
  std::string Reg(const char* root, const std::string& key, const std::string& dir) {
    // The section ends with a blank line, so several can be joined with + into one hive.
    return "[" + std::string(root) + "\\" + key + "]\n\"AppDir\"=\"" + PathUtf8(dir) + "\"\n\n";
  }
};

TEST_F(EurekaLogTest, NothingInstalled) {
  InitEurekaLogPaths();
  for (int v : {6, 7, 8}) EXPECT_FALSE(ELExists(v));
  EXPECT_EQ(GetHighestInstalledEurekalogVersion(), 8);
  EXPECT_EQ(ELCompiler(8, 15, ipDelphi), u"");
  EXPECT_EQ(ELPath(4), u"");
}

TEST_F(EurekaLogTest, FoldersWithTheirMarkerAndTheCompilerRules) {
  WriteFile(Path("el6/process.exe"), "");
  WriteFile(Path("el6/Delphi/ecc32.exe"), "");
  WriteFile(Path("el7/Bin/process.exe"), "");
  // Creates the el8 folder without its marker, so version 8 fails on the marker and not on a
  // missing folder.
  WriteFile(Path("el8/nomarker.txt"), "");
  WriteFile(Path("el7/Packages/Studio20/ecc32.exe"), "");
  WriteFile(Path("ide/bin/ecc32.exe"), "");
  WriteHive(win::HKEY_CURRENT_USER, Reg("HKEY_CURRENT_USER", "Software\\EurekaLog", "el6") +
                                        Reg("HKEY_CURRENT_USER", "Software\\EurekaLab\\EurekaLog\\7.0", "el7"));
  // The machine's 7.0 key names another folder to show that it is not used while the user has one.
  WriteHive(win::HKEY_LOCAL_MACHINE,
            Reg("HKEY_LOCAL_MACHINE", "Software\\EurekaLab\\EurekaLog\\7.0", "elsewhere") +
                Reg("HKEY_LOCAL_MACHINE", "Software\\EurekaLab\\EurekaLog\\8.0", "el8") +
                "[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\8.0]\n\"RootDir\"=\"" + PathUtf8("ide") + "\"\n\n");
  InitEurekaLogPaths();
  EXPECT_EQ(ELPath(6), Path("el6/"));
  EXPECT_EQ(ELPath(7), Path("el7/"));  // the user's key wins
  EXPECT_FALSE(ELExists(8));           // no Bin/process.exe
  EXPECT_EQ(GetHighestInstalledEurekalogVersion(), 7);
  EXPECT_EQ(ELCompiler(7, 20, ipDelphi), Path("el7/Packages/Studio20/ecc32.exe"));
  // No Studio15 folder: EurekaLog 7 falls back to the IDE's bin folder (XE's key is BDS 8.0).
  EXPECT_EQ(ELCompiler(7, 15, ipDelphi), Path("ide/bin/ecc32.exe"));
  // The same IDE number found a compiler for version 7, but version 8 does not fall back to the
  // IDE's folder.
  EXPECT_EQ(ELCompiler(8, 15, ipDelphi), u"");
  // el6 has no Cbuilder folder, so Delphi's is used, and without an emake.exe there the result is
  // ecc32.exe.
  EXPECT_EQ(ELCompiler(6, 7, ipCBuilder), Path("el6/Delphi/ecc32.exe"));
}

TEST_F(EurekaLogTest, IdeKeysAndBdsNumbers) {
  // The rows sit where the rules change: 9 differs by personality, 12 and 15 change the company,
  // and 14 and 20 use different offsets.
  const struct {
    int Ide;
    TIDEPersonality Personality;
    const char16_t* Key;
  } cases[] = {
      {7, ipDelphi, u"\\Software\\Borland\\Delphi\\7.0"},  {9, ipDelphi, u"\\Software\\Borland\\BDS\\3.0"},
      {9, ipCBuilder, u"\\Software\\Borland\\C++Builder\\9.0"}, {12, ipDelphi, u"\\Software\\CodeGear\\BDS\\6.0"},
      {14, ipDelphi, u"\\Software\\CodeGear\\BDS\\7.0"},   {15, ipDelphi, u"\\Software\\Embarcadero\\BDS\\8.0"},
      {20, ipDelphi, u"\\Software\\Embarcadero\\BDS\\14.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(IDERegistryKey(c.Ide, c.Personality), c.Key) << c.Ide;
  try {
    DelphiVerToBDSVer(7);
    // Without this the test would pass when nothing is thrown.
    ADD_FAILURE();
  } catch (const EEurekaLogPathsError& e) {
    EXPECT_EQ(e.Message(), u"DelphiVerToBDSVer: invalid Ver (7)");
  }
}

}  // namespace
}  // namespace ql::delphipack
