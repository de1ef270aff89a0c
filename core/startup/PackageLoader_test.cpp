// The package loader over real libraries: the test packages built beside the tests.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "core/startup/PackageLoadContext.h"
#include "core/appservices/ioc/IoC.h"
#include "core/appservices/options/TestSupport.h"
#include "core/appservices/packages/Cache.h"
#include "core/appservices/packages/List.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/variables/GlobalNamespaceManager.h"
#include "core/variables/TestSupport.h"
#include "platform/win/Registry.h"

namespace ql {
namespace {

// Runs the package loader and its registration caches against real shared libraries, one that
// registers a system variable and one whose start fails. The first tests load them through FLoader
// and compare the reports gathered in FReports. The DeferredPackage tests copy the good library,
// put a cache beside it and check whether the loader leaves it closed until a demand opens it. The
// remaining tests check the cache itself: reading it back, refusing it after a change, and its
// text format. The system variable is the sign that a package's code has run, so the namespace
// holding it is released between tests and between openings.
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
    // The callback holds the fixture's address. Tests that make a second loader hand it this same
    // callback, so the reports of both loaders land in FReports.
    FLoader.SetErrorCallback([this](TPackageErrorReason reason, const String& package, const String& text) {
      FReports.push_back({reason, package, text});
      return true;
    });
  }
  // Without this release the next test would still find QLTESTPACKAGE_ok defined and could not
  // tell whether its own package registered.
  void TearDown() override {
    // The packages added to the process's system namespace go with it.
    TCoreIoC::ReleaseSingleton<IGlobalVariableNameSpaceManager>();
    TOptionsTest::TearDown();
  }
  String WriteFile(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // its path is returned.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return FromUtf8(dir_ + "/" + name);
  }

  TCorePackageLoaderService FLoader;
  std::vector<TReport> FReports;
};

TEST_F(PackageLoader, APackageRegistersThroughItsContextAndFailuresAreDisabled) {
  const String notAPackage = WriteFile("notes.so", "just some text, not a library\n");
  // The order of this list is the order expected below in both the feedback lines and the reports.
  Seed(ktMachine, u"KnownPackages",
       {{kGoodPackage.c_str(), u"Good"}, {kFailingPackage.c_str(), u"Failing"}, {notAPackage.c_str(), u"Text"}});
  // The build's own packages would load besides them, unlisted: they are turned off as a user would.
  std::error_code none;  // no packages folder: nothing to turn off
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(QL_TEST_PACKAGES).parent_path() / "packages", none))
    if (entry.path().extension() == ".so")
      Seed(ktUser, u"DisabledPackages", {{FromUtf8(entry.path().filename().string()).c_str(), u""}});
  // Nothing is loaded through this context. It reads the process's global namespace, so it sees
  // variables that other contexts added.
  TPackageLoadContext probe(false);
  ASSERT_FALSE(probe.IsSystemVariableDefined(u"QLTESTPACKAGE_ok"));

  std::vector<String> feedback;
  // The result is true although two of the three listed packages fail.
  EXPECT_TRUE(FLoader.LoadPackages(
      false, false, [&](const String& line) { feedback.push_back(line); }, String()));

  EXPECT_TRUE(probe.IsSystemVariableDefined(u"QLTESTPACKAGE_ok"));
  // The file name is given in capitals on purpose: the lookup ignores case there.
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
  // A find from position 0 backwards matches only at the start, so this is a prefix check; the
  // reason after the colon is left open.
  EXPECT_EQ(FReports[1].Text.rfind(u"Cannot load package " + notAPackage + u": ", 0), 0u) << ToUtf8(FReports[1].Text);
  // "Cannot load package " has 20 characters, so the search starts just past the first mention of
  // the path and must find no second one.
  EXPECT_EQ(FReports[1].Text.find(notAPackage, 20 + notAPackage.size()), String::npos) << "named once";

  // An empty string means that the entry exists without a value, while "<missing>" means that
  // there is none. Failed packages are entered by file name, without their folder.
  EXPECT_EQ(Raw(ktUser, u"DisabledPackages", u"qltestpackage_initfails.so"), u"");
  EXPECT_EQ(Raw(ktUser, u"DisabledPackages", u"notes.so"), u"");
  EXPECT_EQ(Raw(ktUser, u"DisabledPackages", u"qltestpackage_ok.so"), u"<missing>");

  // A second call appends the enabled packages again and loads none of them a second time.
  FReports.clear();
  FLoader.LoadPackages(false, true, nullptr, String());
  int alreadyLoaded = 0;
  // A report may name the package as its path followed by the description in brackets, hence the
  // match by prefix. The good package now stands in the list twice, and both entries are reported
  // as already loaded.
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
  // The exclusive list is separated by semicolons. The .qlap entry is passed over without a report
  // and does not join the known packages.
  EXPECT_TRUE(FLoader.LoadPackages(false, true, nullptr, kGoodPackage + u";" + other));
  EXPECT_TRUE(FLoader.IsPackageLoaded(kGoodPackage));
  EXPECT_TRUE(FReports.empty());
  EXPECT_FALSE(HasSection(ktUser, u"DisabledPackages"));
  EXPECT_EQ(FLoader.GetKnownPackageDescriptions(), std::vector<String>{kGoodPackage});
  FLoader.UnloadPackages();
  EXPECT_FALSE(FLoader.IsPackageLoaded(kGoodPackage));
  // Still mapped: what it registered points into it.
  void* mapped = dlopen(ToUtf8(kGoodPackage).c_str(), RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD gives a handle only for a library that is already in the process, so a non-null
  // result proves that unloading left it mapped.
  EXPECT_NE(mapped, nullptr);
  // A successful dlopen adds a reference even with RTLD_NOLOAD, and this gives it back.
  if (mapped) dlclose(mapped);
}

// The two paths differ but the file names are equal, and that is enough to refuse the second. The
// first in the list wins, and the refusal is reported under the path of the copy.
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
  // The folder of the test packages and the packages folder are siblings, so their common parent
  // is the build tree.
  const std::filesystem::path build = std::filesystem::path(QL_TEST_PACKAGES).parent_path();
  EXPECT_EQ(GetPackagesFolder(), FromUtf8((build / "packages").string()));
}

// LoadPackages turns a failure into a report and carries on, whereas LoadPackage throws to its
// caller. Loading a package a second time is no error here and returns the same module.
TEST_F(PackageLoader, LoadPackageLetsErrorsThrough) {
  auto context = std::make_shared<TPackageLoadContext>(true);
  EXPECT_THROW(FLoader.LoadPackage(WriteFile("empty.so", ""), context), EPackageError);
  EXPECT_THROW(FLoader.LoadPackage(kFailingPackage, context), Exception);
  TModuleHandle module = FLoader.LoadPackage(kGoodPackage, context);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(FLoader.LoadPackage(kGoodPackage, context), module);
}

// A copy of the good package with a cache beside it that lists one stored type.
class DeferredPackage : public PackageLoader {
 protected:
  void SetUp() override {
    PackageLoader::SetUp();
    std::filesystem::create_directories(dir_ + "/lazy");
    // The copy has a folder of its own, so the caches written and removed beside it never touch
    // the library in the build tree.
    FCopy = FromUtf8(dir_ + "/lazy/qltestpackage_ok.so");
    std::filesystem::copy_file(ToUtf8(kGoodPackage), ToUtf8(FCopy));
  }
  void WriteCache(TPackageRegistration registration) {
    // Even WriteCache({}) lists one stored type, which gives the tests a name to demand. The
    // package itself never registers that type.
    if (registration.StoredTypes.empty()) registration.StoredTypes = {u"qltest.lazytype"};
    WritePackageCache(FCopy, std::move(registration));
  }
  // The cache cannot make this true: the variable appears only when the package's own code has
  // run.
  bool Registered() const { return TPackageLoadContext(false).IsSystemVariableDefined(u"QLTESTPACKAGE_ok"); }

  String FCopy;
};

TEST_F(DeferredPackage, OpensWhenALookupMissesANameItsCacheLists) {
  WriteCache({});
  EXPECT_TRUE(FLoader.LoadPackages(false, false, nullptr, FCopy));
  EXPECT_TRUE(FLoader.IsPackageDeferred(FCopy));
  EXPECT_FALSE(FLoader.IsPackageLoaded(FCopy));
  EXPECT_FALSE(Registered());

  // Names of other kinds, or of no package, leave it closed.
  EXPECT_FALSE(DemandRegistration(TRegistrationDemand::StoredType, u"qltest.other"));
  EXPECT_FALSE(DemandRegistration(TRegistrationDemand::ActionName, u"qltest.lazytype"));
  EXPECT_FALSE(Registered());

  // The opening happens inside the call: when it returns true, the package has registered and has
  // moved from deferred to loaded.
  EXPECT_TRUE(DemandRegistration(TRegistrationDemand::StoredType, u"qltest.lazytype"));
  EXPECT_TRUE(Registered());
  EXPECT_TRUE(FLoader.IsPackageLoaded(FCopy));
  EXPECT_FALSE(FLoader.IsPackageDeferred(FCopy));
  // Opened once: asked again, nothing more opens.
  EXPECT_FALSE(DemandRegistration(TRegistrationDemand::StoredType, u"qltest.lazytype"));
}

TEST_F(DeferredPackage, ACacheThatDiffersFromTheRegistrationIsRewrittenAndSaidOnce) {
  // The package adds a system variable and no type; its cache says the reverse.
  WriteCache({});
  FLoader.LoadPackages(false, false, nullptr, FCopy);
  ASSERT_TRUE(FLoader.IsPackageDeferred(FCopy));
  ASSERT_TRUE(DemandRegistration(TRegistrationDemand::StoredType, u"qltest.lazytype"));
  // The single report comes from the opening that the demand caused; the deferred load before it
  // had nothing to compare the cache with.
  ASSERT_EQ(FReports.size(), 1u);
  EXPECT_EQ(FReports[0].Reason, erCustomErrorMessage);
  EXPECT_EQ(FReports[0].Package, FCopy);
  EXPECT_EQ(FReports[0].Text, u"The registration cache " + PackageCacheFileName(FCopy) +
                                  u" does not match what the package registers: it was rewritten");
  TPackageRegistration now;
  // The rewritten cache holds what was seen during the opening: one added system variable sets
  // SystemVariables, and the invented stored type is gone.
  ASSERT_TRUE(ReadPackageCache(FCopy, now));
  EXPECT_TRUE(now.SystemVariables);
  EXPECT_TRUE(now.StoredTypes.empty());
  EXPECT_FALSE(now.ScriptGlobals);

  // The true cache opens the package at start (its system variable), and says nothing.
  FReports.clear();
  // Drops the variable of the first opening, so that the new loader, which does not know the
  // library yet, can let it register again.
  TCoreIoC::ReleaseSingleton<IGlobalVariableNameSpaceManager>();
  TCorePackageLoaderService loader;
  loader.SetErrorCallback(FLoader.GetErrorCallback());
  loader.LoadPackages(false, false, nullptr, FCopy);
  EXPECT_TRUE(loader.IsPackageLoaded(FCopy));
  EXPECT_TRUE(FReports.empty());
}

TEST_F(DeferredPackage, AScriptAskingForTheGlobalsOpensAPackageWhoseCacheSaysItHasNone) {
  WriteCache({});
  FLoader.LoadPackages(false, false, nullptr, FCopy);
  ASSERT_TRUE(FLoader.IsPackageDeferred(FCopy));
  // This demand carries no name to look up, and it opens the package even though its cache leaves
  // ScriptGlobals unset.
  EXPECT_TRUE(DemandRegistration(TRegistrationDemand::ScriptGlobals));
  EXPECT_TRUE(FLoader.IsPackageLoaded(FCopy));
}

TEST_F(DeferredPackage, ACacheIsBelievedOnlyWhenNoOneButTheLibrarysOwnerOrRootCanChangeIt) {
  const std::string cache = ToUtf8(PackageCacheFileName(FCopy));
  struct TCase {
    const char* Name;
    unsigned Mode;
    int CacheOwner, LibraryOwner;  // -1: as written (root, who runs the tests)
    bool Trusted;
  };
  // Write permission for group or others refuses the cache whoever owns it. With mode 0644 the
  // owners decide: 4321 beside a library of 4321 is accepted, and so is 0 beside 4321, but 1234
  // beside 4321 is refused.
  const TCase cases[] = {
      {"as written", 0644, -1, -1, true},
      {"writable by others", 0666, -1, -1, false},
      {"writable by its group", 0664, -1, -1, false},
      {"owned by the library's owner", 0644, 4321, 4321, true},
      {"owned by root beside another's library", 0644, 0, 4321, true},
      {"owned by another user", 0644, 4321, -1, false},
      {"owned by another user beside another's library", 0644, 1234, 4321, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (::geteuid() != 0 && (c.CacheOwner > 0 || c.LibraryOwner > 0)) continue;  // chown needs root
    // Removing the file first keeps the owner and mode set by the previous case from carrying
    // over.
    std::filesystem::remove(cache);
    // The library's owner is set in each case that runs, also back to the current user, because an
    // earlier case may have changed it. The group argument of -1 leaves the group alone.
    EXPECT_EQ(::chown(ToUtf8(FCopy).c_str(), c.LibraryOwner < 0 ? ::geteuid() : c.LibraryOwner, -1), 0);
    WriteCache({});
    // Set explicitly after writing, so that the process's umask has no say in the mode under test.
    EXPECT_EQ(::chmod(cache.c_str(), c.Mode), 0);
    if (c.CacheOwner >= 0) {
      EXPECT_EQ(::chown(cache.c_str(), c.CacheOwner, -1), 0);
    }
    TPackageRegistration read;
    EXPECT_EQ(ReadPackageCache(FCopy, read), c.Trusted);
    TCorePackageLoaderService loader;
    loader.LoadPackages(false, false, nullptr, FCopy);
    // A refused cache cannot hold the package back, so the loader does not defer it.
    EXPECT_EQ(loader.IsPackageDeferred(FCopy), c.Trusted);
    // Written again by whoever writes it, a cache that was not believed is one that is.
    WriteCache({});
    EXPECT_TRUE(ReadPackageCache(FCopy, read));
    TCoreIoC::ReleaseSingleton<IGlobalVariableNameSpaceManager>();
  }
}

TEST_F(DeferredPackage, WorkAtStartOrNoUsableCacheOpensItAtStart) {
  const std::vector<String> missingKeys = {u"Software\\QLTest\\Missing"};
  // One existing key is enough to open the package at start, and the missing key before it does
  // not end the search.
  const std::vector<String> presentKeys = {u"Software\\QLTest\\Missing", u"Software\\QLTest\\Installed"};
  struct TCase {
    const char* Name;
    bool SystemVariables;
    std::vector<String> StartKeys;
    bool WriteIt;
    bool Deferred;
  };
  const TCase cases[] = {
      {"nothing at start", false, missingKeys, true, true},
      {"system variables", true, {}, true, false},
      {"its discovery finds an installation", false, presentKeys, true, false},
      {"no cache", false, {}, false, false},
  };
  // Created once before the loop, so the first and third cases differ only in whether their list
  // names this key.
  win::TRegistry::CreateKey(win::HKEY_LOCAL_MACHINE, u"Software\\QLTest\\Installed");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // What the package registered at its last opening goes, so that it may register again.
    TCoreIoC::ReleaseSingleton<IGlobalVariableNameSpaceManager>();
    // Otherwise the "no cache" case would find the file left by the case before it.
    std::filesystem::remove(ToUtf8(PackageCacheFileName(FCopy)));
    TPackageRegistration registration;
    registration.SystemVariables = c.SystemVariables;
    registration.StartKeys = c.StartKeys;
    if (c.WriteIt) WriteCache(registration);
    TCorePackageLoaderService loader;
    loader.LoadPackages(false, false, nullptr, FCopy);
    EXPECT_EQ(loader.IsPackageDeferred(FCopy), c.Deferred);
    // A package ends up either deferred or loaded, never both and never neither.
    EXPECT_EQ(loader.IsPackageLoaded(FCopy), !c.Deferred);
  }
}

TEST_F(DeferredPackage, AMissingLibraryWithACacheFailsAsWithout) {
  const String missing = FromUtf8(dir_ + "/gone/qltestpackage_ok.so");
  // The first run has neither library nor cache, and its report text is the standard for the
  // second.
  FLoader.LoadPackages(false, false, nullptr, missing);
  ASSERT_EQ(FReports.size(), 1u);
  const String without = FReports[0].Text;
  FReports.clear();

  WriteCache({});
  std::filesystem::create_directories(dir_ + "/gone");
  // The cache is written beside a real library and then moved to the missing one's name, since
  // writing one needs a library to describe.
  std::filesystem::rename(ToUtf8(PackageCacheFileName(FCopy)), ToUtf8(PackageCacheFileName(missing)));
  // A new loader starts without the entry and the failure that FLoader keeps from the first run.
  TCorePackageLoaderService loader;
  loader.SetErrorCallback(FLoader.GetErrorCallback());
  loader.LoadPackages(false, false, nullptr, missing);
  ASSERT_EQ(FReports.size(), 1u);
  EXPECT_EQ(FReports[0].Reason, erLoadingError);
  EXPECT_EQ(FReports[0].Text, without);
  EXPECT_FALSE(loader.IsPackageDeferred(missing));
}

TEST_F(DeferredPackage, NamedOnPurposeItOpensOnceUnderItsEntry) {
  WriteCache({});
  FLoader.LoadPackages(false, false, nullptr, FCopy);
  ASSERT_TRUE(FLoader.IsPackageDeferred(FCopy));
  // The explicit load opens the entry already in the list instead of adding another, so the count
  // of known packages stays at 1.
  TModuleHandle module = FLoader.LoadPackage(FCopy, std::make_shared<TPackageLoadContext>(false));
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(Registered());
  EXPECT_FALSE(FLoader.IsPackageDeferred(FCopy));
  EXPECT_EQ(FLoader.GetKnownPackages().Count(), 1);
  EXPECT_EQ(FLoader.LoadPackage(FCopy, std::make_shared<TPackageLoadContext>(false)), module);
}

// ---- the registration cache: taken only for the library it was written for ----

namespace fs = std::filesystem;

const std::string kLibrary = QL_TEST_PACKAGES "/qltestpackage_ok.so";
const std::string kOtherLibrary = QL_TEST_PACKAGES "/qltestpackage_initfails.so";

// Reads the raw bytes without skipping white space; a file that cannot be opened gives an empty
// string.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opening the stream empties an existing file, so shorter contents leave no tail of the old ones.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TPackageRegistration Sample() {
  TPackageRegistration r;
  r.StoredTypes = {u"action.sample.run", u"sample.settings"};
  r.ClassNames = {u"tsampleaction"};
  // The trailing space here, and the backslash and bars below, must come back unchanged from the
  // cache text.
  r.ActionNames = {u"sample action "};
  r.OptionNames = {u"tools\\sample", u"|sample|"};
  r.ScriptGlobals = true;
  r.StartKeys = {u"Software\\Sample\\1.0"};
  return r;
}

class PackageCache : public testsupport::TOptionsTest {
 protected:
  void SetUp() override {
    TOptionsTest::SetUp();
    FLibrary = dir_ + "/sample.so";
    fs::copy_file(kLibrary, FLibrary);
    // The copy has to exist first, because the cache records the identity of the library as it is
    // on disk.
    WritePackageCache(FromUtf8(FLibrary), Sample());
  }
  bool Valid() {
    TPackageRegistration read;
    return ReadPackageCache(FromUtf8(FLibrary), read);
  }
  std::string FLibrary;
};

TEST_F(PackageCache, ReadsBackWhatWasWrittenForTheLibraryAsItIs) {
  TPackageRegistration read;
  ASSERT_TRUE(ReadPackageCache(FromUtf8(FLibrary), read));
  TPackageRegistration expected = Sample();
  // Sample() carries no library identity. It is read from the file here, so that the comparison
  // covers the identity that writing the cache put in.
  ASSERT_TRUE(ReadPackageLibraryIdentity(FromUtf8(FLibrary), expected.Library));
  EXPECT_FALSE(expected.Library.BuildId.empty());
  // Comparing the formatted texts checks all that the format stores at once.
  EXPECT_EQ(FormatPackageCache(read), FormatPackageCache(expected));
  EXPECT_TRUE(fs::exists(FLibrary + ".qlcache"));
}

TEST_F(PackageCache, IsIgnoredOnceTheLibraryChangesOrTheCacheIsDamaged) {
  const std::string original = Bytes(FLibrary);
  const std::string cache = Bytes(FLibrary + ".qlcache");
  const fs::file_time_type written = fs::last_write_time(FLibrary);
  TPackageLibraryIdentity identity;
  ASSERT_TRUE(ReadPackageLibraryIdentity(FromUtf8(FLibrary), identity));
  struct TCase {
    const char* Name;
    std::function<void()> Change;
  };
  const TCase cases[] = {
      {"touched", [&] { fs::last_write_time(FLibrary, written + std::chrono::seconds(5)); }},
      {"rebuilt with the same size and time",
       [&] {
         // Another build id in the same bytes: only the identity tells the two apart.
         std::string bytes = original;
         std::string id;
         // The build id is hexadecimal text while the library holds raw bytes, so two digits make
         // one byte: "ab01" becomes 0xab, 0x01.
         for (size_t i = 0; i < identity.BuildId.size(); i += 2)
           id += static_cast<char>(std::stoi(identity.BuildId.substr(i, 2), nullptr, 16));
         const size_t at = bytes.find(id);
         ASSERT_NE(at, std::string::npos);
         // An exclusive-or with a non-zero value is sure to change the byte and keeps the length:
         // 0xab becomes 0xf1.
         bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
         Put(FLibrary, bytes);
         // Writing the file gave it a new time. Putting the old one back leaves the build id as
         // the sole difference.
         fs::last_write_time(FLibrary, written);
       }},
      {"replaced by another library",
       [&] { fs::copy_file(kOtherLibrary, FLibrary, fs::copy_options::overwrite_existing); }},
      {"removed", [&] { fs::remove(FLibrary); }},
      {"cache missing", [&] { fs::remove(FLibrary + ".qlcache"); }},
      {"cache cut short", [&] { Put(FLibrary + ".qlcache", cache.substr(0, cache.size() / 2)); }},
      {"cache without its end", [&] { Put(FLibrary + ".qlcache", cache.substr(0, cache.rfind("end\n"))); }},
      {"cache a folder",
       [&] {
         // The cache file has to go first, as a directory cannot be created under a name that a
         // file holds.
         fs::remove(FLibrary + ".qlcache");
         fs::create_directory(FLibrary + ".qlcache");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Shows that the last round was fully undone, so a refusal after Change() is due to this case
    // alone.
    ASSERT_TRUE(Valid());
    c.Change();
    EXPECT_FALSE(Valid());
    // Back to the library and cache as written.
    fs::remove_all(FLibrary + ".qlcache");
    Put(FLibrary, original);
    // Has to follow the rewriting of the library, which changes its time; otherwise the next round
    // would start with a refused cache, as in the "touched" case.
    fs::last_write_time(FLibrary, written);
    Put(FLibrary + ".qlcache", cache);
  }
  EXPECT_TRUE(Valid());
}

TEST(PackageCacheText, RefusesTextsThatAreNoCache) {
  TPackageRegistration r = Sample();
  // An invented identity will do, since formatting and parsing work on the text and ask for no
  // library.
  r.Library = {12, 34, 56, "ab01"};
  const std::string text = FormatPackageCache(r);
  TPackageRegistration read;
  ASSERT_TRUE(ParsePackageCache(text, read));
  EXPECT_EQ(FormatPackageCache(read), text);
  // In order: empty text, a first line with another number, a line after the end mark, an unknown
  // field, a size with a letter behind its digit, and a text short of its last character.
  for (const std::string& bad :
       {std::string(), std::string("Quillon8 package cache 2") + text.substr(text.find('\n')),
        text + "type after.end\n", text.substr(0, text.find("type")) + "colour blue\nend\n",
        text.substr(0, text.find("size")) + "size 1x\nend\n", text.substr(0, text.size() - 1)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParsePackageCache(bad, read));
  }
  // Entries are kept one to a line, so a name with a line break could not be read back as one
  // name; formatting throws instead.
  r.ActionNames.push_back(u"two\nlines");
  EXPECT_THROW(FormatPackageCache(r), EPackageError);
}

TEST(PackageLibraryIdentity, NeedsAnElfFileWithABuildId) {
  TPackageLibraryIdentity identity;
  EXPECT_TRUE(ReadPackageLibraryIdentity(FromUtf8(kLibrary), identity));
  // Each byte is written as two hexadecimal digits, so an odd length would mean a damaged id.
  EXPECT_EQ(identity.BuildId.size() % 2, 0u);
  EXPECT_FALSE(ReadPackageLibraryIdentity(u"/no/such/library.so", identity));
  EXPECT_FALSE(ReadPackageLibraryIdentity(FromUtf8(QL_TEST_PACKAGES), identity));  // a folder
}

}  // namespace
}  // namespace ql
