// The global Delphi options from a fixture INI and a fixture registry: defaults, the keys read
// and written, the kept library paths per release and platform, the accessors' range texts, the
// IDE registry readers, the environment-variable flags under the INI mutex, and the resource
// compiler's location.
#include "packages/delphi/options/DelphiOptions.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/appservices/options/Def.h"
#include "core/appservices/packages/LoaderService.h"
#include "core/foundation/Utils.h"
#include "tests/support/DelphiTestSupport.h"
#include "platform/win/FileLock.h"

namespace ql::delphipack {
namespace {

using V = TCompilerVersion;
using P = TPlatform;

// The IDE registry of the user: library keys of Delphi 3, 4, C++ Builder 5, Delphi 2010, XE2 and 11.
const char kUserHive[] =
    "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\3.0\\Library]\n\"SearchPath\"=\"d3;lib\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\4.0\\Library]\n\"SearchPath\"=\"wrong\"\n"
    "\"Search Path\"=\"d4\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Borland\\C++Builder\\5.0\\Library]\n\"Search Path\"=\"bcb5\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\CodeGear\\BDS\\7.0\\Library]\n\"Search Path\"=\"d2010\"\n"
    "\"Translated Library Path\"=\"d2010\\\\lang\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\9.0\\Library\\Win64]\n\"Search Path\"=\"xe2-64\"\n"
    "\"Debug DCU Path\"=\"xe2-64-debug\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\22.0\\Library\\OSXArm64]\n\"Search Path\"=\"d11-arm\"\n\n";

// Each test gets the hive above as its user registry, then works on the INI section BorlandDelphi
// in three steps: seed or save it, load a new options object from it with Loaded, and compare
// either the object's accessors or the stored text that Key returns. Reading the stored text as
// well as the object shows whether a value really reached the INI or only lived in memory.
class DelphiOptionsTest : public testing::TDelphiTest {
 protected:
  // Runs before every test body, so tests that never mention the registry still see these library
  // paths whenever no stored key hides them.
  void SetUp() override {
    TDelphiTest::SetUp();
    WriteHive(win::HKEY_CURRENT_USER, kUserHive);
  }
  // Builds a new object on each call, so what it returns comes from storage and not from an
  // earlier object. The section may be absent: the defaults test calls this with nothing seeded.
  static std::shared_ptr<TQLDelphiOptions> Loaded() {
    auto options = std::make_shared<TQLDelphiOptions>();
    IQLOptionsReaderPtr reader = NewOptionsReader(ktUser);
    reader->SetKey(u"BorlandDelphi", false);
    options->LoadOptions(reader);
    return options;
  }
  // Commit comes last, once SaveOptions has handed over its values; the tests look at the INI only
  // after this returns.
  static void Save(TQLDelphiOptions& options) {
    IQLOptionsWriterPtr writer = NewOptionsWriter(ktUser);
    writer->SetKey(u"BorlandDelphi", true);
    options.SaveOptions(writer);
    writer->Commit();
  }
  // An absent key reads as "<missing>", which keeps it apart from a key stored with an empty
  // value.
  static String Key(const char16_t* name) { return Raw(ktUser, u"BorlandDelphi", name); }
};

TEST_F(DelphiOptionsTest, RegistryReadersTakeEachReleasesKeyAndValueName) {
  EXPECT_EQ(GetLibraryPathFromRegistry(V::Delphi3, P::Win32), u"d3;lib");
  // The Delphi 4 key holds both spellings of the value name, and "SearchPath" is the decoy:
  // getting "d4" proves that the spelling with a blank is read. Asking for Win64 makes no
  // difference for this release.
  EXPECT_EQ(GetLibraryPathFromRegistry(V::Delphi4, P::Win64), u"d4");
  EXPECT_EQ(GetLibraryPathFromRegistry(V::BCB5, P::Win32), u"bcb5");
  // The hive has no key for this release, and that gives an empty text, not an error.
  EXPECT_EQ(GetLibraryPathFromRegistry(V::BCB7, P::Win32), u"");
  EXPECT_EQ(GetLibraryPathFromRegistry(V::Delphi2010, P::Win64), u"d2010");
  EXPECT_EQ(GetLibraryPathFromRegistry(V::DelphiXE2, P::Win64), u"xe2-64");
  // From XE2 on the platform is part of the key. The hive only has the Win64 subkey, so Win32
  // finds nothing and does not borrow the other platform's path.
  EXPECT_EQ(GetLibraryPathFromRegistry(V::DelphiXE2, P::Win32), u"");
  EXPECT_EQ(GetLibraryPathFromRegistry(V::Delphi11, P::OSXARM64), u"d11-arm");
  EXPECT_EQ(GetDebugDCUPathFromRegistry(V::DelphiXE2, P::Win64), u"xe2-64-debug");
  // The hive text doubles its backslash, as registry exports do, and the reader must give back a
  // single one.
  EXPECT_EQ(GetTranslatedLibraryPathFromRegistry(V::Delphi2010, P::Win32), u"d2010\\lang");
  EXPECT_EQ(LibraryRegistryKey(V::Delphi13, P::Win64x), u"Software\\Embarcadero\\BDS\\37.0\\Library\\Win64x");
  // XE is still on the key without a platform, so the Win64 argument leaves no trace, while the
  // line above ends in Win64x.
  EXPECT_EQ(LibraryRegistryKey(V::DelphiXE, P::Win64), u"Software\\Embarcadero\\BDS\\8.0\\Library");
}

TEST_F(DelphiOptionsTest, NoSectionLoadsTheDefaultsAndTheRegistryPaths) {
  auto options = Loaded();
  EXPECT_TRUE(options->GetUseReg());
  EXPECT_EQ(options->GetDefaultCodePage(), 1252);
  EXPECT_EQ(options->GetDefaultLocale(), 3081);
  EXPECT_EQ(options->GetDefaultCompilerVersion(), V::Delphi10Tokyo);
  for (int v = 0; v < kCompilerVersionCount; ++v) EXPECT_FALSE(options->GetReadEnvironmentVars(static_cast<V>(v)));
  // These three paths were stored nowhere but in the hive, so they show that loading fills the
  // path table from the registry when the section is absent.
  EXPECT_EQ(options->GetWin32LibraryPath(V::Delphi3), u"d3;lib");
  EXPECT_EQ(options->GetWin64LibraryPath(V::DelphiXE2), u"xe2-64");
  EXPECT_EQ(options->GetOSXArm64LibraryPath(V::Delphi11), u"d11-arm");
  EXPECT_EQ(options->GetOptionType(), ktUser);
  EXPECT_EQ(options->GetOptionsName(), u"Embarcadero Delphi");
}

TEST_F(DelphiOptionsTest, SectionValuesLoadAndTheCompilerVersionFallsBack) {
  // Three outcomes for the stored name: a known one is taken, an empty one gives XE8, and an
  // unknown one gives 10 Tokyo, the same release as when nothing is stored. Empty and unknown must
  // not be merged into one case.
  const struct {
    const char16_t* Stored;
    V Expected;
  } versions[] = {{u"Delphi11", V::Delphi11}, {u"", V::DelphiXE8}, {u"Delphi99", V::Delphi10Tokyo}};
  for (const auto& c : versions) {
    // Seeded again on each pass with only the compiler version changed, so the other expectations
    // must hold whichever way the version was resolved.
    Seed(ktUser, u"BorlandDelphi",
         {{u"DefaultCompilerVersion", c.Stored},
          {u"DefaultCodePage", u"1250"},
          {u"ReadD7EnvVars", u"1"},
          {u"ReadD13EnvVars", u"1"},
          {u"UseRegForLibraryPath", u"0"},
          {u"D11LibraryPathOSXArm64", u"arm"},
          {u"D13LibraryPathOSXArm64", u"arm13"},
          {u"D7LibraryPath", u"$(DELPHI)\\Lib"}});
    auto options = Loaded();
    EXPECT_EQ(options->GetDefaultCompilerVersion(), c.Expected) << ToUtf8(c.Stored);
    EXPECT_EQ(options->GetDefaultCodePage(), 1250);
    EXPECT_TRUE(options->GetReadEnvironmentVars(V::Delphi7));
    EXPECT_TRUE(options->GetReadEnvironmentVars(V::Delphi13));
    EXPECT_FALSE(options->GetReadEnvironmentVars(V::Delphi6));
    EXPECT_FALSE(options->GetUseReg());
    EXPECT_EQ(options->GetOSXArm64LibraryPath(V::Delphi11), u"arm");
    EXPECT_EQ(options->GetOSXArm64LibraryPath(V::Delphi13), u"arm13");
    // The variable comes back unexpanded; loading keeps the text as it was stored.
    EXPECT_EQ(options->GetWin32LibraryPath(V::Delphi7), u"$(DELPHI)\\Lib");
    // A key that is not there falls back to the registry's value.
    EXPECT_EQ(options->GetWin64LibraryPath(V::DelphiXE2), u"xe2-64");
  }
}

TEST_F(DelphiOptionsTest, SavingWritesLibraryPathsOnlyWhenTheRegistryIsNotUsed) {
  auto options = Loaded();
  options->SetReadEnvironmentVars(V::Delphi2005, true);
  Save(*options);
  EXPECT_EQ(Key(u"UseRegForLibraryPath"), u"1");
  EXPECT_EQ(Key(u"ReadD9EnvVars"), u"1");
  EXPECT_EQ(Key(u"DefaultCompilerVersion"), u"Delphi10Tokyo");
  // With the registry in use, not one of the path keys may appear, even though the object holds
  // paths it loaded from the hive.
  for (const TLibraryPathKey& key : LibraryPathKeys()) EXPECT_EQ(Key(key.Name), u"<missing>") << ToUtf8(key.Name);

  options->SetUseReg(false);
  options->SetPlatformLibraryPath(P::OSXARM64, V::Delphi12, u"arm12");
  // The setter accepts this pair, since OSX32 is open from XE2 on, but the key table has no entry
  // for it in Delphi 12. The value is therefore dropped on saving, as the "<missing>" check below
  // confirms.
  options->SetPlatformLibraryPath(P::OSX32, V::Delphi12, u"never stored");
  options->SetDefaultCompilerVersion(V::Delphi12);
  Save(*options);
  // Pins the size of the key table: adding a release or platform means changing this number too.
  // The loop after it expects every key to be written, including those whose path is empty.
  ASSERT_EQ(LibraryPathKeys().size(), 74u);
  for (const TLibraryPathKey& key : LibraryPathKeys()) EXPECT_NE(Key(key.Name), u"<missing>") << ToUtf8(key.Name);
  EXPECT_EQ(Key(u"D12LibraryPathOSXArm64"), u"arm12");
  EXPECT_EQ(Key(u"D12LibraryPathOSX32"), u"<missing>");
  // This path was never set by the test. It came from the hive on loading and is now written out,
  // so switching the registry off freezes the paths known at that moment.
  EXPECT_EQ(Key(u"DXE2LibraryPathWin64"), u"xe2-64");
  EXPECT_EQ(Key(u"DefaultCompilerVersion"), u"Delphi12");
  auto again = Loaded();
  EXPECT_EQ(again->GetOSXArm64LibraryPath(V::Delphi12), u"arm12");
  EXPECT_EQ(again->GetDefaultCompilerVersion(), V::Delphi12);

  // The write order: the flag, the environment keys, then the rest.
  const std::string ini = ReadFile(GetProductUserIniFileName());
  // Offsets of the first occurrence in the file stand for the write order. The C++ Builder paths
  // come before the Delphi ones, and those go up by release.
  EXPECT_LT(ini.find("UseRegForLibraryPath"), ini.find("ReadBCB6EnvVars"));
  EXPECT_LT(ini.find("ReadD13EnvVars"), ini.find("DefaultCodePage"));
  EXPECT_LT(ini.find("ResCompiler"), ini.find("BCB3LibraryPath"));
  EXPECT_LT(ini.find("BCB6LibraryPath"), ini.find("D3LibraryPath"));
  EXPECT_LT(ini.find("D12LibraryPathLinux64"), ini.find("D13LibraryPathWin32"));
}

TEST_F(DelphiOptionsTest, PlatformAccessorsRefuseReleasesBeforeThePlatformsFirst) {
  TQLDelphiOptions options;
  // Each row holds the two releases on either side of a platform's boundary, so a limit shifted by
  // one release fails in one half of the loop body.
  const struct {
    P Platform;
    V TooEarly, First;
    const char16_t* Message;
  } cases[] = {
      {P::Win64, V::DelphiXE, V::DelphiXE2, u"Invalid compiler version for Win64 library path"},
      {P::OSX32, V::DelphiXE, V::DelphiXE2, u"Invalid compiler version for OSX32 library path"},
      {P::Linux64, V::Delphi10Berlin, V::Delphi10Tokyo, u"Invalid compiler version for Linux64 library path"},
      {P::OSX64, V::Delphi10Tokyo, V::Delphi10_3, u"Invalid compiler version for OSX64 library path"},
      {P::OSXARM64, V::Delphi10_4, V::Delphi11, u"Invalid compiler version for OSXArm64 library path"},
      {P::Win64x, V::Delphi11, V::Delphi12, u"Invalid compiler version for Win64x library path"},
  };
  for (const auto& c : cases) {
    // Pass 0 calls the getter and pass 1 the setter; both must refuse the early release with the
    // same text.
    for (int setter = 0; setter < 2; ++setter) {
      try {
        if (setter)
          options.SetPlatformLibraryPath(c.Platform, c.TooEarly, u"x");
        else
          options.GetPlatformLibraryPath(c.Platform, c.TooEarly);
        // Reached only when nothing was thrown. It records the failure and lets the loop go on to
        // the remaining rows.
        ADD_FAILURE() << "no error for " << ToUtf8(c.Message);
      } catch (const EArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.Message(), c.Message);
      }
    }
    options.SetPlatformLibraryPath(c.Platform, c.First, u"ok");
    EXPECT_EQ(options.GetPlatformLibraryPath(c.Platform, c.First), u"ok");
  }
  EXPECT_NO_THROW(options.GetWin32LibraryPath(V::Delphi3));
  // Win32 has no first release to check, yet a number such as 31, cast to the enum, is still
  // refused.
  EXPECT_THROW(options.GetWin32LibraryPath(static_cast<V>(31)), EArgumentOutOfRangeException);
}

TEST_F(DelphiOptionsTest, KeptLibraryPathPerReleaseAndPlatformThroughTheService) {
  // The values are in place before the class is registered, because from then on the options
  // object is reached through the service and not through Loaded.
  Seed(ktUser, u"BorlandDelphi",
       {{u"UseRegForLibraryPath", u"0"},
        {u"D2010LibraryPath", u"d2010-kept"},
        {u"D12LibraryPathWin64x", u"w64x"},
        {u"D11LibraryPathOSX32", u"d11-osx32"}});
  OptionsService()->RegisterOptionsClass(OptionsClassOf<TQLDelphiOptions>(), u"DELPHI");
  ASSERT_NE(DelphiOptions(), nullptr);
  EXPECT_FALSE(UseRegistryForLibraryPath());
  // Delphi 2010 has one kept path for all platforms, so asking for Win64 returns the plain
  // D2010LibraryPath value.
  EXPECT_EQ(GetDelphiLibraryPath(V::Delphi2010, P::Win64), u"d2010-kept");
  EXPECT_EQ(GetDelphiLibraryPath(V::Delphi12, P::Win64x), u"w64x");
  EXPECT_EQ(GetDelphiLibraryPath(V::Delphi11, P::OSX32), u"d11-osx32");
  EXPECT_EQ(GetDelphiLibraryPath(V::Delphi12, P::OSX32), u"");
  // Unlike the accessors, this lookup answers a release and platform that do not go together with
  // an empty text instead of an exception.
  EXPECT_EQ(GetDelphiLibraryPath(V::DelphiXE2, P::Linux64), u"");
  EXPECT_EQ(GetDelphiLibraryPath(V::BCB7, P::Win32), u"");
  DelphiOptions()->SetUseReg(true);
  // Once the registry is in use the kept path is hidden: the result is neither "d2010-kept" nor
  // the hive's "d2010".
  EXPECT_EQ(GetDelphiLibraryPath(V::Delphi2010, P::Win32), u"");
}

TEST_F(DelphiOptionsTest, EnvironmentFlagsComeFromTheIniUnderItsMutex) {
  // A value of 102400 characters, used once as a path beside the flags and once as a flag itself.
  // The first must not disturb the reading of its neighbours, and the second must count as not
  // set.
  const std::u16string big(100 * 1024, u'x');
  Seed(ktUser, u"BorlandDelphi",
       {{u"ReadD7EnvVars", u"1"},
        {u"ReadD2007EnvVars", u"1"},
        {u"ReadBCB6EnvVars", u"1"},
        {u"D7LibraryPath", big.c_str()},
        {u"ReadDXE2EnvVars", big.c_str()}});
  // Starting from all true shows that the read also clears flags; with a false start the
  // EXPECT_FALSE lines would pass without any work being done.
  ReadDelphiEnvVars.fill(true);
  GetSomeOptions();
  EXPECT_TRUE(ReadDelphiEnvVars[Ord(V::Delphi7)]);
  EXPECT_TRUE(ReadDelphiEnvVars[Ord(V::Delphi2007)]);
  EXPECT_TRUE(ReadDelphiEnvVars[Ord(V::BCB6)]);
  EXPECT_FALSE(ReadDelphiEnvVars[Ord(V::DelphiXE2)]);
  EXPECT_FALSE(ReadDelphiEnvVars[Ord(V::Delphi3)]);
  EXPECT_FALSE(ReadDelphiEnvVars[Ord(V::BCB7)]);
  EXPECT_EQ(ReadEnvVarsKey(V::Delphi2005), u"ReadD9EnvVars");
  EXPECT_EQ(ReadEnvVarsKey(V::Delphi5), u"");

  // Another holder of the INI's mutex: nothing is read and a warning goes to the loader.
  std::vector<String> warnings;
  ICorePackageLoaderServicePtr loader = CorePackageLoaderService();
  // The loader outlives this test and the new callback refers to a local vector, so the saved
  // callback has to be put back before the vector goes away.
  const TPackageLoadErrorCallback saved = loader->GetErrorCallback();
  loader->SetErrorCallback([&warnings](TPackageErrorReason reason, const String&, const String& text) {
    if (reason == erCustomErrorMessage) warnings.push_back(text);
    return true;
  });
  // The two flags order the threads: `held` rises only after the lock is taken, so the main thread
  // cannot try too early, and `done` keeps the lock until the timed-out attempt is over.
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    win::TFileLock lock;
    lock.Acquire(GetProductUserIniFileName(), 5000);
    held = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(GetSomeOptionsOrWarn(50));
  done = true;
  // Joining before the next read matters, since the lock lives in the thread's function and is
  // gone only once that has ended.
  holder.join();
  loader->SetErrorCallback(saved);
  // Delphi 7 was true a moment ago, so a failed read resets the flags and does not keep the old
  // ones.
  EXPECT_FALSE(ReadDelphiEnvVars[Ord(V::Delphi7)]);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with(u"WARNING : Delphi options not read")) << ToUtf8(warnings[0]);
  EXPECT_NE(warnings[0].find(u"Timed out waiting 50ms for lock on file "), String::npos) << ToUtf8(warnings[0]);
  EXPECT_TRUE(GetSomeOptionsOrWarn(50));
  EXPECT_TRUE(ReadDelphiEnvVars[Ord(V::Delphi7)]);
}

TEST_F(DelphiOptionsTest, ResourceCompilerIsTheFirstCandidateThatExists) {
  WriteFile(Path("vs9/Tools/Bin/RC.exe"), "");
  WriteFile(Path("vs6/MSDev98/Bin/RC.exe"), "");
  // Version 10.0 is registered but has no RC.exe, 9.0 has its folder with a closing slash, and 6.0
  // uses another value name and another subfolder. The search must skip the first, join the second
  // without doubling the slash, and still know the third.
  WriteHive(win::HKEY_LOCAL_MACHINE,
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\VisualStudio\\10.0\\Setup\\VS]\n\"VS7CommonDir\"=\"" +
                PathUtf8("vs10") +
                "\"\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\VisualStudio\\9.0\\Setup\\VS]\n"
                "\"VS7CommonDir\"=\"" +
                PathUtf8("vs9/") +
                "\"\n\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\VisualStudio\\6.0\\Setup]\n\"VSCommonDir\"=\"" +
                PathUtf8("vs6") + "\"\n\n");
  EXPECT_EQ(TQLDelphiOptions::LocateMicrosoftResourceCompiler(), Path("vs9/Tools/Bin/RC.exe"));
  EXPECT_EQ(Loaded()->GetResourceCompilerLocation(), Path("vs9/Tools/Bin/RC.exe"));
  std::filesystem::remove(PathUtf8("vs9/Tools/Bin/RC.exe"));
  EXPECT_EQ(TQLDelphiOptions::LocateMicrosoftResourceCompiler(), Path("vs6/MSDev98/Bin/RC.exe"));
  // A stored location wins over the search and is returned as it stands; the test creates no file
  // at that place.
  Seed(ktUser, u"BorlandDelphi", {{u"ResCompiler", u"/opt/rc"}});
  EXPECT_EQ(Loaded()->GetResourceCompilerLocation(), u"/opt/rc");
}

}  // namespace
}  // namespace ql::delphipack
