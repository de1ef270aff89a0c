// The package registry: loading from the package list and folder, duplicate ids, missing files,
// stream loading, reload and unload.
#include "core/customactions/Service.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/actions/TestSupport.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/options/TestSupport.h"
#include "core/appservices/packages/List.h"
#include "core/customactions/Types.h"
#include "core/customactions/Utils.h"
#include "core/foundation/Crypto.h"
#include "core/variables/propertysets/Registry.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileSystem.h"

namespace ql {
namespace {

// Exercises the package registry on real files in a temporary folder and on memory streams,
// checking the lookups, the shared action register and the reported texts. The fixture collects
// what the service sends to its two callbacks, and its Package helper writes small definition
// files. Tests load through an exclusive path list, the saved package list or a stream. Files that
// may have been loaded are noted in FLoaded so that TearDown can unload them.
struct TReport {
  TPackageErrorReason Reason;
  String Package, Text;
};

class CustomActionServices : public testsupport::TOptionsTest {
 protected:
  // The class table must be filled before a test loads anything, or script actions would be
  // indexed but not registered. The error callback matters beyond recording: without it
  // LoadPackages ignores missing files.
  void SetUp() override {
    TOptionsTest::SetUp();
    CustomActionTypes::RegisterTypes();
    PropertySetsRegistry::RegisterTypes();
    InitCustomActionServices();
    FService.SetPackageErrorCallback([this](TPackageErrorReason reason, const String& package, const String& text) {
      FReports.push_back({reason, package, text});
      return true;
    });
    FService.SetPackageFeedbackCallback([this](const String& text) { FFeedback.push_back(text); });
  }
  // The action types live in a register outside FService, so they are unloaded here to keep them
  // from reaching the next test. Names that were never loaded, or are unloaded already, just
  // return false.
  void TearDown() override {
    for (const String& file : FLoaded) FService.UnloadPackage(file);
    for (TQLActionClass& cls : CustomActionClasses) cls = nullptr;
    TOptionsTest::TearDown();
  }
  // A package file whose actions have these ids.
  String Package(const std::string& name, std::initializer_list<const char16_t*> ids, const char* version = "80") {
    TQLUserActionPackageDef package;
    package.SetName(FromUtf8(name));
    for (const char16_t* id : ids) {
      IQLUserActionDefPtr action = package.AddAction(String(u"Type ") + id);
      action->SetActionID(id);
      action->SetActionImplType(atScript);
      action->SetSerializeAs(String(u"custom.") + id);
    }
    const String file = FromUtf8(dir_ + "/" + name);
    package.SaveToFile(file, false);
    // Another version is obtained by editing the saved text. The 14 characters replaced are
    // exactly qlversion="80", ten up to the equals sign and four for the quoted number.
    if (std::string(version) != "80") {
      std::string text = CurrentFileSystem().ReadFile(ToUtf8(file));
      text.replace(text.find("qlversion=\"80\""), 14, std::string("qlversion=\"") + version + "\"");
      std::ofstream(ToUtf8(file), std::ios::binary) << text;
    }
    // Noted whether or not the test goes on to load it, since unloading an unknown file does
    // nothing.
    FLoaded.push_back(file);
    return file;
  }
  // Asks the shared action register, not the service's own index, so it shows whether the type was
  // really registered.
  static bool Registered(const String& id) { return !ActionServiceInternal()->GetPackageOfActionType(id).empty(); }

  TQLCustomActionServices FService;
  std::vector<TReport> FReports;
  std::vector<String> FFeedback;
  std::vector<String> FLoaded;
};

TEST_F(CustomActionServices, ADuplicateIdStopsTheSecondPackageThere) {
  const String first = Package("first.qlap", {u"{A-1}", u"{B-1}"});
  const String second = Package("second.qlap", {u"{C-1}", u"{b-1}", u"{D-1}"});
  // The exclusive text gives the order: the first file must own "{B-1}" before the second arrives
  // with "{b-1}".
  FService.LoadPackages(String(), false, true, first + u";" + second);
  // The first file adds two ids and the second adds "{C-1}" before stopping at "{b-1}", which
  // makes 2 + 1 = 3.
  EXPECT_EQ(FService.GetActionCount(), 3);  // A, B, C; D is never reached
  EXPECT_TRUE(Registered(u"{C-1}"));
  EXPECT_FALSE(Registered(u"{D-1}"));
  EXPECT_EQ(FService.GetPackageOfAction(u"{B-1}")->GetFileName(), first);
  ASSERT_EQ(FReports.size(), 1u);
  EXPECT_EQ(FReports[0].Reason, erCustomErrorMessage);
  EXPECT_EQ(FReports[0].Text, u"WARNING : " + second +
                                  u" contains actions which are already loaded. The duplicate actions will not be "
                                  u"loaded. To rectify, go to Tools -> Package Manager and check for duplicate files.");
  EXPECT_EQ(FFeedback.front(), u"Loading : " + first);

  // Unloading the second leaves the first's "b" in place.
  EXPECT_TRUE(FService.UnloadPackage(second));
  EXPECT_NE(FService.GetActionDef(u"{B-1}"), nullptr);
  EXPECT_EQ(FService.GetActionDef(u"{C-1}"), nullptr);
  EXPECT_FALSE(Registered(u"{C-1}"));
  // The first unload succeeded although registration had stopped halfway; now the entry is gone,
  // so there is nothing left to unload.
  EXPECT_FALSE(FService.UnloadPackage(second));
}

TEST_F(CustomActionServices, TheFolderScanListsNewPackagesDisabled) {
  const std::string folder = dir_ + "/defs";
  std::filesystem::create_directories(folder);
  const String plain = Package("defs/plain.qlap", {u"{P-1}"});
  TQLUserActionPackageDef encrypted;
  encrypted.SetName(u"Secret");
  ExportActionPackage(encrypted, u"", FromUtf8(folder + "/enc.qlapx"), false);
  Package("defs/other.pkg", {u"{K-1}"});
  // Unparsable text, which the scan must survive without listing the file.
  std::ofstream(folder + "/broken.qlap") << "<not closed";
  Package("defs/newer.qlap", {u"{N-1}"}, "81");

  FService.LoadPackages(FromUtf8(folder), false, false, String());
  EXPECT_EQ(FService.GetActionCount(), 0);  // nothing is enabled yet
  TQLPackagesList list;
  list.Load();
  // Five files lie in the folder, but only plain.qlap and enc.qlapx are listed: the mask passes
  // over other.pkg, and broken.qlap and newer.qlap fail to read.
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_TRUE(list.IsKnownPackage(plain));
  EXPECT_FALSE(list.IsPackageEnabled(plain));
  EXPECT_TRUE(list.IsKnownPackage(FromUtf8(folder + "/enc.qlapx")));
  EXPECT_FALSE(list.IsKnownPackage(FromUtf8(folder + "/broken.qlap")));
  bool versionReported = false;
  // The broken file may add a report of its own and the order of the scan is not assumed, so all
  // reports are searched.
  for (const TReport& r : FReports) versionReported |= r.Text == u"Invalid Action Package Version: 81";
  EXPECT_TRUE(versionReported);

  // Enabled, the next start loads and registers it.
  list.EnablePackage(plain);
  list.Save();
  FReports.clear();
  // A second service starts with empty tables, as after a restart, while the saved list carries
  // over.
  TQLCustomActionServices next;
  next.LoadPackages(FromUtf8(folder), false, false, String());
  // Asked for in lower case although the package holds "{P-1}", which checks that ids are matched
  // without regard to case.
  EXPECT_NE(next.GetActionDef(u"{p-1}"), nullptr);
  EXPECT_TRUE(Registered(u"{P-1}"));
  // Must be done through this service: FService never loaded the file, so the unload in TearDown
  // would leave the type registered.
  next.UnloadPackage(plain);
}

TEST_F(CustomActionServices, AMissingListedFileIsReportedAndDropped) {
  const String gone = FromUtf8(dir_ + "/gone.qlap");
  {
    TQLPackagesList list;
    list.AddPackage(gone, u"Gone", true);
    list.Save();
  }
  // The folder does not exist either, yet exactly one report is expected, because an absent folder
  // is not worth a warning.
  FService.LoadPackages(FromUtf8(dir_ + "/none"), false, false, String());
  ASSERT_EQ(FReports.size(), 1u);
  EXPECT_EQ(FReports[0].Text,
            u"WARNING : Package file " + gone + u" not found. This package has been removed from the Package Manager.");
  // A newly loaded list shows that the removal was saved and not just made in memory.
  TQLPackagesList list;
  list.Load();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(CustomActionServices, StreamsRegisterOnlyWhatReadCompletely) {
  TQLUserActionPackageDef source;
  source.SetName(u"Streamed");
  IQLUserActionDefPtr action = source.AddAction(u"S");
  action->SetActionID(u"{S-1}");
  action->SetSerializeAs(u"custom.s");
  TMemoryStream locked;
  source.SaveToXMLStream(locked, u"pw");
  IQLUserActionPackageDefPtr package;
  FService.LoadPackageFromStream(locked, u"locked.qlap", package, false);
  // A failed read leaves the output null and the index empty, so a half-read package cannot be
  // used by mistake.
  EXPECT_EQ(package, nullptr);
  EXPECT_EQ(FService.GetActionCount(), 0);
  ASSERT_EQ(FReports.size(), 1u);
  EXPECT_EQ(FReports[0].Text, u"Incorrect password");

  TMemoryStream plain;
  source.SaveToXMLStream(plain, String());
  plain.SetPosition(0);
  TMemoryStream cipher;
  TCryptoUtils::EncryptStream(plain, cipher, ActionPackagePassPhrase1());
  // The cipher stream is passed just as the writing left it, since the service rewinds it before
  // decrypting.
  FService.LoadEncryptedPackageFromStream(cipher, u"open.qlapx", package, false);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->GetFileName(), u"open.qlapx");
  EXPECT_EQ(FService.GetPackageOfAction(u"{S-1}"), package);
  // This package was not written by the Package helper, so its name is added by hand for TearDown
  // to unload.
  FLoaded.push_back(u"open.qlapx");
}

TEST_F(CustomActionServices, ReloadTakesOnlyChangedFiles) {
  const String file = Package("one.qlap", {u"{R-1}"});
  // The helper only wrote the file, and a reload does not stand in for a first load.
  EXPECT_THROW(FService.ReloadPackage(file), Exception);  // not loaded
  FService.LoadPackages(String(), false, true, file);
  IQLUserActionDefPtr before = FService.GetActionDef(u"{R-1}");
  EXPECT_TRUE(FService.ReloadPackage(file));
  // The same definition object proves that the unchanged file was not read again.
  EXPECT_EQ(FService.GetActionDef(u"{R-1}"), before);  // untouched
  std::filesystem::remove(ToUtf8(file));
  // With a directory in its place the path still exists but is no regular file, so the reload
  // treats the package file as missing.
  std::filesystem::create_directories(ToUtf8(file));  // no longer a file
  try {
    FService.ReloadPackage(file);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Package file not found : " + file);
  }
  // The package was unloaded before the exception was raised, so its action is no longer found.
  EXPECT_EQ(FService.GetActionDef(u"{R-1}"), nullptr);
}

}  // namespace
}  // namespace ql
