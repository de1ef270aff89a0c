// The package loader over real libraries: the test packages built beside the tests.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/startup/PackageLoadContext.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/options/TestSupport.h"
#include "core/appservices/packages/List.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/variables/GlobalNamespaceManager.h"
#include "core/variables/TestSupport.h"

namespace ql {
namespace {

const String kGoodPackage = FromUtf8(QL_TEST_PACKAGES "/qltestpackage_ok.so");
const String kFailingPackage = FromUtf8(QL_TEST_PACKAGES "/qltestpackage_initfails.so");

struct TReport {
  TPackageErrorReason Reason;
  String Package, Text;
};

class PackageLoader : public testsupport::TOptionsTest {
 protected:
  void SetUp() override {
    TOptionsTest::SetUp();
    vartest::EnsureVariableTypes();  // the global namespaces are made of them
    FLoader.SetErrorCallback([this](TPackageErrorReason reason, const String& package, const String& text) {
      FReports.push_back({reason, package, text});
      return true;
    });
  }
  void TearDown() override {
    // The packages added to the process's system namespace go with it.
    TCoreIoC::ReleaseSingleton<IGlobalVariableNameSpaceManager>();
    TOptionsTest::TearDown();
  }
  String WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return FromUtf8(dir_ + "/" + name);
  }

  TCorePackageLoaderService FLoader;
  std::vector<TReport> FReports;
};

TEST_F(PackageLoader, APackageRegistersThroughItsContextAndFailuresAreDisabled) {
  const String notAPackage = WriteFile("notes.so", "just some text, not a library\n");
  Seed(ktMachine, u"KnownPackages",
       {{kGoodPackage.c_str(), u"Good"}, {kFailingPackage.c_str(), u"Failing"}, {notAPackage.c_str(), u"Text"}});
  // The build's own packages would load besides them, unlisted: they are turned off as a user would.
  std::error_code none;  // no packages folder: nothing to turn off
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(QL_TEST_PACKAGES).parent_path() / "packages", none))
    if (entry.path().extension() == ".so")
      Seed(ktUser, u"DisabledPackages", {{FromUtf8(entry.path().filename().string()).c_str(), u""}});
  TPackageLoadContext probe(false);
  ASSERT_FALSE(probe.IsSystemVariableDefined(u"QLTESTPACKAGE_ok"));

  std::vector<String> feedback;
  EXPECT_TRUE(FLoader.LoadPackages(
      false, false, [&](const String& line) { feedback.push_back(line); }, String()));

  EXPECT_TRUE(probe.IsSystemVariableDefined(u"QLTESTPACKAGE_ok"));
  EXPECT_TRUE(FLoader.IsPackageLoaded(FromUtf8(QL_TEST_PACKAGES "/QLTESTPACKAGE_OK.so")));
  EXPECT_FALSE(FLoader.IsPackageLoaded(kFailingPackage));
  EXPECT_TRUE(FLoader.IsPackageFailed(kFailingPackage));
  EXPECT_EQ(feedback,
            (std::vector<String>{u"Loading  : Good...", u"Loading  : Failing...", u"Loading  : Text...", u""}));

  ASSERT_EQ(FReports.size(), 2u);
  EXPECT_EQ(FReports[0].Reason, erLoadingError);
  EXPECT_EQ(FReports[0].Package, kFailingPackage);
  EXPECT_EQ(FReports[0].Text, u"The test package refuses to start");
  EXPECT_EQ(FReports[1].Reason, erLoadingError);
  EXPECT_EQ(FReports[1].Text.rfind(u"Cannot load package " + notAPackage + u": ", 0), 0u) << ToUtf8(FReports[1].Text);
  EXPECT_EQ(FReports[1].Text.find(notAPackage, 20 + notAPackage.size()), String::npos) << "named once";

  EXPECT_EQ(Raw(ktUser, u"DisabledPackages", u"qltestpackage_initfails.so"), u"");
  EXPECT_EQ(Raw(ktUser, u"DisabledPackages", u"notes.so"), u"");
  EXPECT_EQ(Raw(ktUser, u"DisabledPackages", u"qltestpackage_ok.so"), u"<missing>");

  // A second call appends the enabled packages again and loads none of them a second time.
  FReports.clear();
  FLoader.LoadPackages(false, true, nullptr, String());
  int alreadyLoaded = 0;
  for (const TReport& r : FReports)
    if (r.Package.rfind(kGoodPackage, 0) == 0) {
      EXPECT_EQ(r.Reason, erAlreadyLoaded);
      EXPECT_EQ(r.Package, kGoodPackage + u" (Good)");
      ++alreadyLoaded;
    }
  EXPECT_EQ(alreadyLoaded, 2);
}

TEST_F(PackageLoader, ExclusiveListsLoadOnlyLibrariesAndLeaveThePackageListAlone) {
  const String other = WriteFile("Tools.qlap", "<package/>");
  EXPECT_TRUE(FLoader.LoadPackages(false, true, nullptr, kGoodPackage + u";" + other));
  EXPECT_TRUE(FLoader.IsPackageLoaded(kGoodPackage));
  EXPECT_TRUE(FReports.empty());
  EXPECT_FALSE(HasSection(ktUser, u"DisabledPackages"));
  EXPECT_EQ(FLoader.GetKnownPackageDescriptions(), std::vector<String>{kGoodPackage});
  FLoader.UnloadPackages();
  EXPECT_FALSE(FLoader.IsPackageLoaded(kGoodPackage));
  // Still mapped: what it registered points into it.
  void* mapped = dlopen(ToUtf8(kGoodPackage).c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(mapped, nullptr);
  if (mapped) dlclose(mapped);
}

TEST_F(PackageLoader, ASecondFileOfTheSameNameIsNotLoaded) {
  std::filesystem::create_directories(dir_ + "/other");
  std::filesystem::copy_file(ToUtf8(kGoodPackage), dir_ + "/other/qltestpackage_ok.so");
  const String copy = FromUtf8(dir_ + "/other/qltestpackage_ok.so");
  FLoader.LoadPackages(false, true, nullptr, kGoodPackage + u";" + copy);
  EXPECT_TRUE(FLoader.IsPackageLoaded(kGoodPackage));
  EXPECT_FALSE(FLoader.IsPackageLoaded(copy));
  ASSERT_EQ(FReports.size(), 1u);
  EXPECT_EQ(FReports[0].Reason, erAlreadyLoaded);
  EXPECT_EQ(FReports[0].Package, copy + u" ( - No Description - )");
}

TEST(PackagesFolder, LiesBesideTheFolderOfTheCoreLibraryInTheBuildTree) {
  const std::filesystem::path build = std::filesystem::path(QL_TEST_PACKAGES).parent_path();
  EXPECT_EQ(GetPackagesFolder(), FromUtf8((build / "packages").string()));
}

TEST_F(PackageLoader, LoadPackageLetsErrorsThrough) {
  auto context = std::make_shared<TPackageLoadContext>(true);
  EXPECT_THROW(FLoader.LoadPackage(WriteFile("empty.so", ""), context), EPackageError);
  EXPECT_THROW(FLoader.LoadPackage(kFailingPackage, context), Exception);
  TModuleHandle module = FLoader.LoadPackage(kGoodPackage, context);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(FLoader.LoadPackage(kGoodPackage, context), module);
}

}  // namespace
}  // namespace ql
