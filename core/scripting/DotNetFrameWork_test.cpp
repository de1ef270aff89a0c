// The framework list: empty without an install root, and from the configuration file with one.
#include "core/scripting/DotNetFrameWork.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win/Registry.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

// Checks the framework list against a temporary folder that plays the machine. SetUp points the
// two environment folders into it before each test; the tests then write registry values,
// framework folders and a configuration file, call Refresh and read the list back. Neither the
// configuration file nor a Mono prefix exists until a test writes it, so each test states
// everything its list depends on.
class DotNetFrameWork : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("QL_MACHINE_DIR", (folder.Path() / "machine").string());
    env.Set("QL_USER_DIR", (folder.Path() / "user").string());
    std::filesystem::create_directories(folder.Path() / "machine");
    std::filesystem::create_directories(folder.Path() / "user");
  }
  void Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is closed and complete when this statement ends and
    // the next Refresh can read it.
    std::ofstream(path) << text;
  }
  String Config() const { return FromUtf8((folder.Path() / "program").string()); }
  // This folder is never created. Giving it as the prefix keeps a Mono installed on the test
  // machine out of the list.
  String NoMono() const { return FromUtf8((folder.Path() / "nomono").string()); }
  // Declared before env and so destroyed after it: the environment is restored while the folder
  // still exists.
  testsupport::TTempFolder folder;
  testsupport::TEnvironmentOverride env;
};

TEST_F(DotNetFrameWork, WithoutAnInstallRootTheListIsEmptyAndNothingIsRead) {
  TDotNetFrameWorkInfoService service(Config(), NoMono());  // no configuration file either
  // With no install root, Refresh goes straight to AddMono, so the missing configuration file
  // raises nothing.
  EXPECT_NO_THROW(service.Refresh());
  EXPECT_EQ(service.GetInstalledFrameWorkCount(), 0);
  EXPECT_EQ(service.GetHighestFramework(), nullptr);
  EXPECT_EQ(service.GetFrameWorkByVersion(u"v4.0"), nullptr);
}

TEST_F(DotNetFrameWork, TheConfigurationNamesTheFrameworksThatExistBelowTheRoot) {
  const auto root = folder.Path() / "root";
  // The root is stored without a trailing delimiter, so the test also covers the one Refresh adds.
  win::TRegistry::SetString(win::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\.NETFramework", u"InstallRoot",
                            FromUtf8(root.string()));
  win::TRegistry::SetString(win::HKEY_LOCAL_MACHINE, u"Software\\SDKs\\v4", u"Folder",
                            FromUtf8((folder.Path() / "sdk4").string()));
  // The Bin folder makes FindSDK answer "sdk4/Bin/" rather than "sdk4".
  std::filesystem::create_directories(folder.Path() / "sdk4" / "Bin");
  // Only v2.0 gets a csc.exe. The v4.0 folder stays empty, which forces the backup lookup further
  // down.
  Write(root / "v2.0.50727" / "csc.exe", "");
  std::filesystem::create_directories(root / "v4.0.30319");
  // The v4.0 entry sits inside a Group to show that depth does not matter, names its backup as
  // "V2.0" to show that case does not matter, and lists a missing SDK key first so that the second
  // candidate has to be tried.
  Write(folder.Path() / "program" / "DotNetConfig.xml", R"(<?xml version="1.0"?>
<Frameworks>
  <Framework version="v2.0" integer="20"><Directory>v2.0.50727</Directory></Framework>
  <Group>
    <Framework version="v4.0" integer="40">
      <Directory>v4.0.30319</Directory><CLRVersion>v4.0.30319</CLRVersion>
      <CustomActionDirectory>4.0</CustomActionDirectory><BackupFramework>V2.0</BackupFramework>
      <SDKInstallPath><Key>Software\Missing</Key><Value>Folder</Value></SDKInstallPath>
      <SDKInstallPath><Key>Software\SDKs\v4</Key><Value>Folder</Value></SDKInstallPath>
    </Framework>
  </Group>
  <Framework version="v3.5" integer="35"><Directory>v3.5</Directory></Framework>
</Frameworks>)");
  TDotNetFrameWorkInfoService service(Config(), NoMono());
  service.Refresh();
  ASSERT_EQ(service.GetInstalledFrameWorkCount(), 2);  // v3.5 has no folder
  // Index 0 is v2.0 because the list follows the document's order.
  const IQLDotNetFrameWorkPtr v2 = service.GetFrameWork(0);
  EXPECT_EQ(v2->GetCLRVersion(), u"v2.0.50727");  // the folder's name
  const IQLDotNetFrameWorkPtr v4 = service.GetFrameWorkByVersion(u"V4.0");
  ASSERT_NE(v4, nullptr);
  EXPECT_EQ(service.GetHighestFramework(), v4);
  EXPECT_EQ(v4->GetCustomActionDirectory(), u"4.0");
  EXPECT_EQ(v4->GetSDKLocation(), FromUtf8((folder.Path() / "sdk4" / "Bin").string()) + u"/");
  EXPECT_EQ(v4->GetFrameWork64Location(), u"");
  String path = u"kept";
  v4->GetToolPath(u"csc.exe", ttFramework, path, ta32);  // missing in v4: the backup's
  EXPECT_EQ(path, FromUtf8((root / "v2.0.50727" / "csc.exe").string()));
  // No sn.exe exists on disk; an SDK path is composed without checking.
  v4->GetToolPath(u"sn.exe", ttSDK, path, ta32);
  EXPECT_EQ(path, v4->GetSDKLocation() + u"sn.exe");
  // Reset first, so that an unchanged value proves ttBoth did not write to path.
  path = u"kept";
  v4->GetToolPath(u"x", ttBoth, path, ta32);
  EXPECT_EQ(path, u"kept");
}

TEST_F(DotNetFrameWork, AMissingOrBrokenConfigurationFailsTheRefresh) {
  // The root must be set, or Refresh would return before it looks for the configuration file.
  win::TRegistry::SetString(win::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\.NETFramework", u"InstallRoot",
                            FromUtf8(folder.Str()));
  TDotNetFrameWorkInfoService service(Config(), NoMono());
  // A try block instead of EXPECT_THROW, because the message is compared too.
  try {
    service.Refresh();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u".NET Configuration File " + Config() +
                               u"/DotNetConfig.xml not found. You may need to "
                               u"reinstall Quillon");
  }
  // The unclosed element makes the file exist but fail to parse, which leads to the other error.
  // The same service is refreshed again after its first failure.
  Write(folder.Path() / "program" / "DotNetConfig.xml", "<Frameworks>");
  try {
    service.Refresh();
    ADD_FAILURE();
  } catch (const Exception& e) {
    // Searching backwards from position 0 can match only at the start, so this tests the message's
    // prefix.
    EXPECT_EQ(e.Message().rfind(u"Error loading .NET configuration file ", 0), 0u);
    EXPECT_NE(e.Message().find(u"\r\nYou may need to reinstall Quillon"), String::npos);
  }
}

TEST_F(DotNetFrameWork, MonoStandsForItsFrameworkVersionUnlessTheListHasIt) {
  const auto mono = folder.Path() / "mono";
  // An empty file is enough, since AddMono only asks whether it exists.
  Write(mono / "lib" / "mono" / "4.5" / "mscorlib.dll", "");
  TDotNetFrameWorkInfoService service(Config(), FromUtf8(mono.string()));
  service.Refresh();
  ASSERT_EQ(service.GetInstalledFrameWorkCount(), 1);
  const IQLDotNetFrameWorkPtr v4 = service.GetFrameWorkByVersion(u"v4.0");
  ASSERT_NE(v4, nullptr);
  EXPECT_EQ(v4->GetFrameWorkVersionBigInt(), 40);
  const String bin = FromUtf8((mono / "bin").string()) + u"/";
  String path;
  // The mixed case shows that the tool name is lowered before the lookup, and ta64 that both
  // bitnesses share the bin folder. No tool exists on disk, but the Mono entry has no backup, so
  // the composed path stands.
  v4->GetToolPath(u"CSC.exe", ttFramework, path, ta64);
  EXPECT_EQ(path, bin + u"mcs");
  v4->GetToolPath(u"msbuild.exe", ttFramework, path, ta32);
  EXPECT_EQ(path, bin + u"xbuild");
  v4->GetToolPath(u"sn.exe", ttSDK, path, ta32);
  EXPECT_EQ(path, bin + u"sn");
  v4->GetToolPath(u"vbc.exe", ttFramework, path, ta32);  // no twin: the Windows name, which is missing
  EXPECT_EQ(path, bin + u"vbc.exe");

  // A configured v4.0 wins; Mono is not added beside it.
  const auto root = folder.Path() / "root";
  win::TRegistry::SetString(win::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\.NETFramework", u"InstallRoot",
                            FromUtf8(root.string()));
  std::filesystem::create_directories(root / "v4.0.30319");
  Write(
      folder.Path() / "program" / "DotNetConfig.xml",
      R"(<Frameworks><Framework version="v4.0" integer="40"><Directory>v4.0.30319</Directory></Framework></Frameworks>)");
  // The second refresh clears the Mono entry first. The count of 1 and a location below root then
  // show that only the configured framework is left.
  service.Refresh();
  ASSERT_EQ(service.GetInstalledFrameWorkCount(), 1);
  EXPECT_EQ(service.GetFrameWork(0)->GetFrameWorkLocation(), FromUtf8((root / "v4.0.30319").string()) + u"/");
}

TEST(VersionToBigInt, TakesTheFirstTwoDigits) {
  EXPECT_EQ(VersionToBigInt(u"v4.0.30319"), 40);
  EXPECT_EQ(VersionToBigInt(u"2.0"), 20);
  EXPECT_EQ(VersionToBigInt(u"none"), 0);
}

}  // namespace
}  // namespace ql
