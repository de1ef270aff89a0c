// Installation discovery against a fixture registry: the system variables of each release found,
// the IDE variable table and its expansion, the environment, language and SDK keys.
#include "packages/delphi/discovery/DelphiVariables.h"

#include <gtest/gtest.h>

#include <map>

#include "core/appservices/packages/Context.h"
#include "platform/rtl/Classes.h"
#include "tests/support/DelphiTestSupport.h"

namespace ql::delphipack {
namespace {

using V = TCompilerVersion;

// Runs installation discovery against registry text written by each test and checks its two
// results: the system variables handed to the load context and the per-release variable table.
// TRecordingContext stands in for the package manager and keeps what it is given, so a test can
// look at order, values and descriptions afterwards. Discover writes both hives and then runs the
// discovery, so settings have to be seeded before it is called. The table is static and outlives a
// test, which is why the fixture clears it before and after each one.
class TRecordingContext final : public IPackageLoadContext {
 public:
  bool GetIsIDE() const override { return false; }
  void AddSystemVariable(const String& name, const String& value, const String& description) override {
    // Names keeps every call in order, repeats included, while the maps keep the last value given
    // for a name. A later release therefore overwrites an earlier one here.
    Names.push_back(name);
    Values[name] = value;
    Descriptions[name] = description;
  }
  bool IsSystemVariableDefined(const String& name) const override { return Values.count(name) > 0; }
  std::vector<String> Names;
  std::map<String, String> Values, Descriptions;
};

class DiscoveryTest : public testing::TDelphiTest {
 protected:
  void SetUp() override {
    TDelphiTest::SetUp();
    TDelphiVariables::Clear();
    // Puts the documents folder inside the test's own directory; the BDSUSERDIR expectations start
    // with dir_/docs for this reason.
    env_.Set("XDG_DOCUMENTS_DIR", dir_ + "/docs");
  }
  void TearDown() override {
    TDelphiVariables::Clear();
    TDelphiTest::TearDown();
  }
  void Discover(const std::string& machine, const std::string& user = "") {
    // Both hives must be in place before InitSystemVariables, which reads them during the call.
    WriteHive(win::HKEY_LOCAL_MACHINE, machine);
    WriteHive(win::HKEY_CURRENT_USER, user);
    InitSystemVariables(FContext);
  }
  TRecordingContext FContext;
};

// The root folders end in a backslash, nothing or a slash, to show that the published paths come
// out alike. BDS 22.0 has a key but an empty RootDir, so the key alone must not count as Delphi
// 11.
const char kInstalled[] =
    "[HKEY_LOCAL_MACHINE\\Software\\Borland\\Delphi\\7.0]\n\"RootDir\"=\"/opt/Borland/Delphi7\\\\\"\n\n"
    "[HKEY_LOCAL_MACHINE\\Software\\CodeGear\\BDS\\7.0]\n\"RootDir\"=\"/opt/d2010\"\n\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\9.0]\n\"RootDir\"=\"/opt/xe2/\"\n\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\22.0]\n\"RootDir\"=\"\"\n\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Embarcadero\\BDS\\23.0]\n\"RootDir\"=\"/opt/studio/23.0\"\n\n";

// FOO is set for two releases to show which one wins, and D7ONLY for the older one alone to show
// that its values still get through. PATH appears in two spellings because it must be skipped
// whatever its case.
const char kUser[] =
    "[HKEY_CURRENT_USER\\Software\\Borland\\Delphi\\7.0\\Environment Variables]\n\"FOO\"=\"seven\"\n"
    "\"PATH\"=\"never\"\n\"D7ONLY\"=\"x\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\Environment Variables]\n\"FOO\"=\"twelve\"\n"
    "\"Path\"=\"never\"\n\"BDSPLATFORMSDKSDIR\"=\"/sdks\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\MUI]\n\"Translated Library Directory\"=\"/opt/studio/lib/fr\"\n\n"
    "[HKEY_CURRENT_USER\\Software\\Embarcadero\\BDS\\23.0\\PlatformSDKs]\n\"Default_OSX64\"=\"MacOSX14.0.sdk\"\n"
    "\"Empty\"=\"\"\n\n";

TEST_F(DiscoveryTest, InstalledReleasesBecomeSystemVariables) {
  // Turns on the copying of environment variables for Delphi 7 and 12. The flags are read during
  // discovery, so this has to come before Discover.
  Seed(ktUser, u"BorlandDelphi", {{u"ReadD7EnvVars", u"1"}, {u"ReadD12EnvVars", u"1"}});
  Discover(kInstalled, kUser);
  const auto& v = FContext.Values;
  // The registry value ends in a backslash; it is dropped before bin and the file name are joined
  // on.
  EXPECT_EQ(v.at(u"DELPHI7DIR"), u"/opt/Borland/Delphi7");
  EXPECT_EQ(v.at(u"DELPHI7"), u"/opt/Borland/Delphi7/bin/dcc32.exe");
  EXPECT_EQ(v.at(u"DELPHI7WIN32"), u"/opt/Borland/Delphi7/bin/dcc32.exe");
  EXPECT_EQ(v.at(u"DELPHI7_BRCC32"), u"/opt/Borland/Delphi7/bin/brcc32.exe");
  // The resource compiler's file name depends on the release: brcc32.exe for Delphi 7, rc.exe for
  // 2010 and cgrc.exe for XE2.
  EXPECT_EQ(v.at(u"DELPHI2010_BRCC32"), u"/opt/d2010/bin/rc.exe");
  EXPECT_EQ(v.at(u"DELPHIXE2_BRCC32"), u"/opt/xe2/bin/cgrc.exe");
  EXPECT_EQ(v.at(u"DELPHIXE2WIN64"), u"/opt/xe2/bin/dcc64.exe");
  EXPECT_EQ(v.count(u"DELPHIXE2LINUX64"), 0u);
  EXPECT_EQ(v.at(u"DELPHI12WIN64_x64"), u"/opt/studio/23.0/bin64/dcc64.exe");
  // The _x64 suffix names the compiler's own bitness, not its target: the Win32 compiler is still
  // dcc32.exe, but taken from bin64.
  EXPECT_EQ(v.at(u"DELPHI12WIN32_x64"), u"/opt/studio/23.0/bin64/dcc32.exe");
  EXPECT_EQ(v.at(u"DELPHI12OSXARM64"), u"/opt/studio/23.0/bin/dccosxarm64.exe");
  EXPECT_EQ(v.count(u"DELPHI11DIR"), 0u);  // an empty RootDir is no installation
  EXPECT_EQ(FContext.Descriptions.at(u"DELPHI7DIR"), u"The directory where Delphi 7 is installed");
  EXPECT_EQ(FContext.Descriptions.at(u"DELPHI12WIN64_x64"),
            u"The path to the Delphi 12 Win64 command line compiler(x64 binary)");
  // The newest release's environment and language values win; Path is never copied.
  EXPECT_EQ(v.at(u"FOO"), u"twelve");
  EXPECT_EQ(v.at(u"D7ONLY"), u"x");
  EXPECT_EQ(FContext.Descriptions.at(u"FOO"), u"Delphi 12 Environment variable: FOO");
  // The map's keys are case-sensitive, so both spellings are counted and the sum must be zero.
  EXPECT_EQ(v.count(u"PATH") + v.count(u"Path"), 0u);
  EXPECT_EQ(v.at(u"LANGDIR"), u"/opt/studio/lib/fr");
  EXPECT_EQ(FContext.Descriptions.at(u"LANGDIR"), u"Delphi 12 RTL Language");
  // Order within a release: folder, compilers, resource compiler, then the platforms.
  const auto& n = FContext.Names;
  // Has to be an ASSERT: with fewer than four names, begin() + 4 below would run past the end.
  ASSERT_GE(n.size(), 4u);
  EXPECT_EQ(std::vector<String>(n.begin(), n.begin() + 4),
            (std::vector<String>{u"DELPHI7DIR", u"DELPHI7", u"DELPHI7WIN32", u"DELPHI7_BRCC32"}));

  // The table is kept per release, so Delphi 7 still answers seven although the system variable
  // FOO ended up as twelve.
  EXPECT_EQ(TDelphiVariables::GetVariable(V::Delphi7, u"FOO"), u"seven");
  EXPECT_EQ(TDelphiVariables::GetVariable(V::Delphi12, u"foo"), u"twelve");
  // Values of the PlatformSDKs key enter the table with SDK_ before their name; one with empty
  // data is left out.
  EXPECT_EQ(TDelphiVariables::GetVariable(V::Delphi12, u"SDK_Default_OSX64"), u"MacOSX14.0.sdk");
  EXPECT_FALSE(TDelphiVariables::IsVariableDefined(V::Delphi12, u"SDK_Empty"));
  EXPECT_EQ(TDelphiVariables::GetVariable(V::Delphi12, u"BDSPLATFORMSDKSDIR"), u"/sdks");
  // The folder below the documents folder changes with the release: Embarcadero/Studio/23.0 for
  // Delphi 12, but Rad Studio/9.0 for XE2.
  EXPECT_EQ(TDelphiVariables::GetVariable(V::Delphi12, u"BDSUSERDIR"), FromUtf8(dir_) + u"/docs/Embarcadero/Studio/23.0");
  EXPECT_EQ(TDelphiVariables::GetVariable(V::DelphiXE2, u"BDSUSERDIR"), FromUtf8(dir_) + u"/docs/Rad Studio/9.0");
  EXPECT_EQ(TDelphiVariables::GetVariable(V::Delphi12, u"LANGDIR"), u"/opt/studio/lib/fr");
  EXPECT_TRUE(TDelphiVariables::IsVariableDefined(V::Delphi12, u"CC_SUFFIX"));
  EXPECT_FALSE(TDelphiVariables::IsVariableDefined(V::Delphi2010, u"CC_SUFFIX"));
  // The value keeps its %DELPHIXE2DIR% reference as text; the table does not resolve it to
  // /opt/xe2.
  EXPECT_EQ(TDelphiVariables::GetVariable(V::DelphiXE2, u"CG_BOOST_ROOOT"), u"%DELPHIXE2DIR%/include/boost_1_39");
  EXPECT_EQ(TDelphiVariables::GetVariable(V::Delphi7, u"BDS"), u"");
  EXPECT_EQ(TDelphiVariables::GetVariable(V::Delphi11, u"DELPHI"), u"");
}

TEST_F(DiscoveryTest, ExpandVariablesWalksTheTableOnceInOrder) {
  Discover(kInstalled);
  EXPECT_EQ(TDelphiVariables::ExpandVariables(V::Delphi12, u"$(bds)\\bin;$(BDSLIB)"),
            u"/opt/studio/23.0\\bin;%DELPHI12DIR%/lib");
  // TroveCompiler has a value, as the next check shows, yet it stays unexpanded here. Its line was
  // already passed when Trove's value brought it in, and the single pass does not go back.
  EXPECT_EQ(TDelphiVariables::ExpandVariables(V::Delphi12, u"$(Trove)"), u"$(TroveCache)/$(TroveCompiler)/$(Platform)");
  EXPECT_EQ(TDelphiVariables::ExpandVariables(V::Delphi12, u"$(TroveCompiler) $(Unknown)"), u"12.0 $(Unknown)");
  // A run's own values go over the table for that run only.
  TDelphiVariableOverlay run;
  run.Set(u"TroveSearch", u"/run/search");
  run.Set(u"RunOnly", u"r");
  EXPECT_EQ(TDelphiVariables::ExpandVariables(V::Delphi12, u"$(TroveSearch);$(runonly)", &run), u"/run/search;r");
  // Without the overlay the two names part ways: TroveSearch is in the table with an empty value
  // and vanishes, while RunOnly is unknown and stays as written.
  EXPECT_EQ(TDelphiVariables::ExpandVariables(V::Delphi12, u"$(TroveSearch);$(runonly)"), u";$(runonly)");
  TStringList names;
  TDelphiVariables::CollectVariableNames(V::Delphi7, names, true, false);
  EXPECT_EQ(names[0], u"DELPHI=btString");
  TDelphiVariables::RegisterOrSetVariable(V::Delphi7, u"delphi", u"changed");
  // Setting an existing name under another case changes the value only; the line keeps its place
  // and its first spelling.
  EXPECT_EQ(TDelphiVariables::Lines(V::Delphi7).front(), (std::pair<String, String>{u"DELPHI", u"changed"}));
}

TEST_F(DiscoveryTest, NoInstallationRegistersNothing) {
  // A C++Builder key with a valid RootDir is present, but that product is not probed, so nothing
  // may be published.
  Discover("[HKEY_LOCAL_MACHINE\\Software\\Borland\\C++Builder\\6.0]\n\"RootDir\"=\"/opt/bcb6\"\n\n");
  EXPECT_TRUE(FContext.Names.empty());
  for (int v = 0; v < kCompilerVersionCount; ++v) EXPECT_TRUE(TDelphiVariables::Lines(static_cast<V>(v)).empty());
}

}  // namespace
}  // namespace ql::delphipack
