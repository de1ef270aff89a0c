// The version-information filers on small settings files of each generation: values and keys
// read with their defaults and inheritance, saves that keep the file's other bytes, the
// numbers-only paths, expansion of key values, and the failures of each format.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "packages/delphi/versioninfo/DelphiVersionInfo.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "tests/support/DelphiTestSupport.h"

namespace ql::delphipack {
namespace {

using V = TCompilerVersion;

// Stands in for the expansion callback and knows one variable. The search starts again from the
// front after each replacement, which ends because "Acme" does not itself contain the reference.
// "$(Who) & Co" becomes "Acme & Co"; text without the reference comes back as it was.
String Expand(const String& text) {
  String out = text;
  const String ref = u"$(Who)";
  for (size_t at; (at = out.find(ref)) != String::npos;) out.replace(at, ref.size(), u"Acme");
  return out;
}

// Puts a carriage return before every line feed, so the input must use bare line feeds; text that
// already had both would end up with two returns per line.
std::string Crlf(std::string text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Changes the first match only, so a caller must pick a search text whose first match is the
// intended place. A missing text is recorded as a test failure and the input comes back unchanged,
// which lets the test run on to its comparison.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// An XE2+ project: Release (Cfg_2) for Win32 holds every value; Base holds the locale the
// Debug configuration inherits. Odd spacing, quoting and a comment test the byte-keeping save.
const char kXE2[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
    <PropertyGroup Condition="'$(Config)'=='Debug' or '$(Cfg_1)'!=''">
        <Cfg_1>true</Cfg_1>
        <CfgParent>Base</CfgParent>
        <Base>true</Base>
    </PropertyGroup>
    <PropertyGroup Condition="'$(Config)'=='Release' or '$(Cfg_2)'!=''">
        <Cfg_2>true</Cfg_2>
        <CfgParent>Base</CfgParent>
        <Base>true</Base>
    </PropertyGroup>
    <PropertyGroup Condition="'$(Base)'!=''">
        <VerInfo_Locale>1033</VerInfo_Locale>
        <VerInfo_MajorVer>7</VerInfo_MajorVer>
        <!-- a <comment> with "quotes" -->
    </PropertyGroup>
    <PropertyGroup Condition="'$(Cfg_2_Win32)'!=''">
        <VerInfo_MajorVer   >2</VerInfo_MajorVer   >
        <VerInfo_MinorVer>3</VerInfo_MinorVer>
        <VerInfo_Release>4</VerInfo_Release>
        <VerInfo_Build>5</VerInfo_Build>
        <VerInfo_IncludeVerInfo>true</VerInfo_IncludeVerInfo>
        <VerInfo_AutoIncBuild>false</VerInfo_AutoIncBuild>
        <VerInfo_Debug>false</VerInfo_Debug>
        <VerInfo_PreRelease>true</VerInfo_PreRelease>
        <VerInfo_Special>false</VerInfo_Special>
        <VerInfo_Private>false</VerInfo_Private>
        <VerInfo_DLL>false</VerInfo_DLL>
        <VerInfo_Locale>2057</VerInfo_Locale>
        <VerInfo_CodePage>1252</VerInfo_CodePage>
        <VerInfo_Keys>CompanyName=$(Who) &amp; Co;FileVersion=2.3.4.5;ProductVersion=9.0</VerInfo_Keys>
    </PropertyGroup>
    <ItemGroup>
        <BuildConfiguration Include="Base">
            <Key>Base</Key>
        </BuildConfiguration>
        <BuildConfiguration Include="Debug">
            <Key>Cfg_1</Key>
            <CfgParent>Base</CfgParent>
        </BuildConfiguration>
        <BuildConfiguration Include="Release">
            <Key>Cfg_2</Key>
            <CfgParent>Base</CfgParent>
        </BuildConfiguration>
    </ItemGroup>
    <ProjectExtensions><Borland.Personality>Delphi.Personality.12</Borland.Personality></ProjectExtensions>
</Project>
)";

// The model and the error text live as long as one test and are carried from step to step within
// it, so an assertion may see what an earlier load, save or failure left there.
class VersionInfoTest : public testing::TDelphiTest {
 protected:
  // Hands the path back so that a test can write a file and name it in one statement.
  String Save(const String& file, const std::string& text) {
    WriteFile(file, text);
    return file;
  }
  // Builds a new filer at each call, so nothing a filer remembers from a load can reach a later
  // save: the save has to work from the file and the model alone. The platform is fixed to Win32,
  // the one the sample project's Cfg_2_Win32 group is for.
  std::shared_ptr<IQLDelphiVersionInfoFiler> Filer(V version, const String& config = u"Release") {
    return CreateVersionInfoFiler(version, u"Win32", config, Expand);
  }
  TVersionInfoContainer info_;
  String error_;
};

// Covers both ends of the inheritance: Release has its own Win32 group that overrides Base, while
// Debug has to fall back on Base and then on defaults.
TEST_F(VersionInfoTest, XE2ReadsPerConfigurationWithInheritance) {
  const String dproj = Save(Path("App.dproj"), kXE2);
  // The project's .dpr is served from the .dproj beside it.
  ASSERT_TRUE(Filer(V::Delphi11)->LoadVersionInfo(Path("App.dpr"), info_, error_, false)) << ToUtf8(error_);
  // Built from the four number elements. Major is 2 from the Cfg_2_Win32 group, not the 7 that
  // Base holds; minor, release and build are 3, 4 and 5.
  EXPECT_EQ(info_.GetFileVersion(), u"2.3.4.5");
  EXPECT_TRUE(info_.GetIncludeVerInfo());
  EXPECT_TRUE(info_.GetIsPreReleaseFlag());
  EXPECT_FALSE(info_.GetAutoIncBuild());
  EXPECT_EQ(info_.GetLocale(), 2057);
  // Loading decodes the XML entity but leaves the variable reference unexpanded, so a later save
  // can put the same reference back. Each key ends with a line break, the last one too.
  EXPECT_EQ(info_.GetVersionInfoKeys(), u"CompanyName=$(Who) & Co\r\nFileVersion=2.3.4.5\r\nProductVersion=9.0\r\n");

  // Debug for Win32 has no group of its own: Base's values, the defaults for the rest, the nine default keys.
  TVersionInfoContainer debug;
  ASSERT_TRUE(Filer(V::Delphi11, u"Debug")->LoadVersionInfo(dproj, debug, error_, false));
  // Only the major number is found, in Base; the other three have no element for Debug and read as
  // 0.
  EXPECT_EQ(debug.GetFileVersion(), u"7.0.0.0");
  EXPECT_EQ(debug.GetLocale(), 1033);
  EXPECT_EQ(debug.GetCodePage(), 1252);
  EXPECT_FALSE(debug.GetIncludeVerInfo());
  // Splitting the text into lines lets the default keys be counted and picked by position, counted
  // from 0.
  TStringList keys;
  keys.SetText(debug.GetVersionInfoKeys());
  EXPECT_EQ(keys.Count(), 9);
  EXPECT_EQ(keys.Get(2), u"FileVersion=1.0.0.0");
  EXPECT_EQ(keys.Get(8), u"ProductVersion=1.0.0.0");
}

// Two saves in a row from one loaded model, each compared with the whole file, so a lost byte
// order mark, a changed line ending or a tidied tag would show.
TEST_F(VersionInfoTest, XE2SaveKeepsEveryOtherByte) {
  const std::string original = Crlf(kXE2);
  // The byte order mark is kept out of the text that the expected edits work on and is added again
  // at each comparison.
  const String dproj = Save(Path("App.dproj"), "\xEF\xBB\xBF" + original);
  ASSERT_TRUE(Filer(V::Delphi12)->LoadVersionInfo(dproj, info_, error_, false));

  info_.SetBuildVersion(6);
  // With numbers only, the build element is the single difference: the Booleans stay in lower case
  // and the FileVersion key still ends in 5 although the build is now 6.
  ASSERT_TRUE(Filer(V::Delphi12)->SaveVersionInfo(dproj, info_, error_, true)) << ToUtf8(error_);
  std::string expected = Replaced(original, "<VerInfo_Build>5<", "<VerInfo_Build>6<");
  EXPECT_EQ(ReadFile(dproj), "\xEF\xBB\xBF" + expected);

  // A full save rewrites the Booleans in their written form and the file version key; the key
  // value keeps its variable reference, and nothing else moves.
  info_.SetBuildVersion(7);
  ASSERT_TRUE(Filer(V::Delphi12)->SaveVersionInfo(dproj, info_, error_, false)) << ToUtf8(error_);
  expected = Replaced(expected, "<VerInfo_Build>6<", "<VerInfo_Build>7<");
  // The inner call makes the new text from the old, "PreRelease>true" giving "PreRelease>True".
  // The ">" ties the match to the opening tag, since in a closing tag no value follows the name.
  for (const char* flag : {"IncludeVerInfo>true", "PreRelease>true"})
    expected = Replaced(expected, flag, Replaced(flag, "true", "True"));
  for (const char* flag : {"AutoIncBuild", "Debug", "Special", "Private", "DLL"})
    expected = Replaced(expected, std::string(flag) + ">false", std::string(flag) + ">False");
  // The key follows the model's numbers, 2.3.4 with build 7. ProductVersion stays 9.0, as nothing
  // here links it to the file version.
  expected = Replaced(expected, "FileVersion=2.3.4.5", "FileVersion=2.3.4.7");
  EXPECT_EQ(ReadFile(dproj), "\xEF\xBB\xBF" + expected);
}

// The project lists Debug as Cfg_1 but has no Cfg_1_Win32 group. The model is filled by hand and
// not loaded, so what is not set here is saved with the model's starting value.
TEST_F(VersionInfoTest, XE2SaveIntoConfigurationWithoutGroupCreatesIt) {
  const String dproj = Save(Path("App.dproj"), kXE2);
  info_.SetMajorVersion(3);
  info_.SetBuildVersion(9);
  // Must be set by hand, because a new model starts with this flag on.
  info_.SetIncludeVerInfo(false);
  info_.SetVersionInfoKeys(u"Note=say \"hi\"\r\nCompanyName=$(Who)\r\n");
  ASSERT_TRUE(Filer(V::Delphi12, u"Debug")->SaveVersionInfo(dproj, info_, error_, false)) << ToUtf8(error_);

  // Reading into a fresh model makes sure that the values checked come from the file and not from
  // the model that was saved.
  TVersionInfoContainer debug;
  ASSERT_TRUE(Filer(V::Delphi12, u"Debug")->LoadVersionInfo(dproj, debug, error_, false));
  // The new group's 3 wins over the 7 in Base; minor and release were never set and are 0.
  EXPECT_EQ(debug.GetFileVersion(), u"3.0.0.9");
  EXPECT_FALSE(debug.GetIncludeVerInfo());
  // Quotes dropped, the reference kept unexpanded, the file version key added.
  EXPECT_EQ(debug.GetVersionInfoKeys(), u"Note=say hi\r\nCompanyName=$(Who)\r\nFileVersion=3.0.0.9\r\n");
  // Release is untouched.
  TVersionInfoContainer release;
  ASSERT_TRUE(Filer(V::Delphi12)->LoadVersionInfo(dproj, release, error_, false));
  EXPECT_EQ(release.GetFileVersion(), u"2.3.4.5");

  // A numbers-only save into a configuration without IncludeVerInfo leaves it out.
  const String other = Save(Path("Other.dproj"), kXE2);
  ASSERT_TRUE(Filer(V::Delphi12, u"Debug")->SaveVersionInfo(other, info_, error_, true));
  const std::string text = ReadFile(other);
  // The sample project holds only a build of 5, so a 9 can come from this save alone.
  EXPECT_NE(text.find("<VerInfo_Build>9</VerInfo_Build>"), std::string::npos);
  // Saves write Booleans with a capital letter, so this text would appear only if the save had
  // added the flag.
  EXPECT_EQ(text.find("IncludeVerInfo>False"), std::string::npos);
}

// 2009 to XE keep the values in the project extensions; 2007 has two layouts of them.
std::string ExtensionsProject(const std::string& inner, const std::string& personalityPrefix) {
  // The first argument goes in before the personality element and the second after it, so a pair
  // of opening and closing tags wraps it in one more level, and two empty strings leave it
  // directly under the outer BorlandProject. CodePage is left out so that its default can be
  // tested.
  return R"(<?xml version="1.0" encoding="utf-8"?>
<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <ProjectExtensions>
    <BorlandProject>)" +
         inner + R"(
      <Delphi.Personality>
        <VersionInfo>
          <VersionInfo Name="IncludeVerInfo">True</VersionInfo>
          <VersionInfo Name="MajorVer">4</VersionInfo>
          <VersionInfo Name="MinorVer">1</VersionInfo>
          <VersionInfo Name="Release">0</VersionInfo>
          <VersionInfo Name="Build">12</VersionInfo>
          <VersionInfo Name="Debug">1</VersionInfo>
          <VersionInfo Name="Locale">1031</VersionInfo>
        </VersionInfo>
        <VersionInfoKeys>
          <VersionInfoKeys Name="CompanyName">Old</VersionInfoKeys>
          <VersionInfoKeys Name="FileVersion">4.1.0.12</VersionInfoKeys>
          <VersionInfoKeys Name="ProductVersion">4.1</VersionInfoKeys>
          <VersionInfoKeys Name="CompileDate">yesterday</VersionInfoKeys>
        </VersionInfoKeys>
      </Delphi.Personality>)" +
         personalityPrefix + R"(
    </BorlandProject>
  </ProjectExtensions>
</Project>
)";
}

// One script run over each layout: load, change the model, save, then compare the whole file.
TEST_F(VersionInfoTest, ProjectExtensionsFormatsReadAndWrite) {
  struct TCase {
    V Version;
    std::string Open, Close;
  };
  // The two 2007 rows differ only in the namespace of the nested element. An empty xmlns takes
  // that element and its children out of the MSBuild namespace, so a query written for the one
  // layout does not match the other.
  const TCase cases[] = {
      {V::Delphi2009, "", ""},
      {V::DelphiXE, "", ""},
      {V::Delphi2007, "<BorlandProject xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">",
       "</BorlandProject>"},
      {V::Delphi2007, "<BorlandProject xmlns=\"\">", "</BorlandProject>"},  // the alternative layout
  };
  for (const TCase& c : cases) {
    // The opening tag is part of the trace because two rows share a release and could not be told
    // apart by its name.
    SCOPED_TRACE(ToUtf8(CompilerVersionString(c.Version)) + c.Open);
    const std::string original = ExtensionsProject(c.Open, c.Close);
    const String dproj = Save(Path("Ext.dproj"), original);
    TVersionInfoContainer info;
    ASSERT_TRUE(Filer(c.Version)->LoadVersionInfo(Path("Ext.dpr"), info, error_, false)) << ToUtf8(error_);
    EXPECT_EQ(info.GetFileVersion(), u"4.1.0.12");
    // The file holds "1" here, so a digit is read as a Boolean as well as the word form.
    EXPECT_TRUE(info.GetIsDebugFlag());
    EXPECT_EQ(info.GetLocale(), 1031);
    EXPECT_EQ(info.GetCodePage(), 1252);  // missing: the default
    EXPECT_EQ(info.GetVersionInfoKeys(),
              u"CompanyName=Old\r\nFileVersion=4.1.0.12\r\nProductVersion=4.1\r\nCompileDate=yesterday\r\n");

    info.SetBuildVersion(13);
    info.SetIsDebugFlag(false);
    // This format writes the expanded value, so "Acme" is expected in the file, whereas the XE2
    // format keeps the reference.
    info.SetVersionInfoKey(u"CompanyName", u"$(Who)");
    info.SetVersionInfoKey(u"Missing", u"not added");
    // Makes the save replace the ProductVersion key, now 4.1, with the file version 4.1.0.13.
    info.SetAutoUpdateProductVersionString(true);
    ASSERT_TRUE(Filer(c.Version)->SaveVersionInfo(dproj, info, error_, false)) << ToUtf8(error_);
    // The ">" directly before the number limits the match to the Build element; in the FileVersion
    // key a dot stands before the 12.
    std::string expected = Replaced(original, ">12<", ">13<");
    // A flag read as "1" is written back as a word. IncludeVerInfo already reads "True" and so
    // does not change.
    expected = Replaced(expected, "\"Debug\">1<", "\"Debug\">False<");
    expected = Replaced(expected, ">Old<", ">Acme<");
    expected = Replaced(expected, ">4.1.0.12<", ">4.1.0.13<");
    expected = Replaced(expected, ">4.1<", ">4.1.0.13<");  // linked to the file version
    // Elements missing from the file (CodePage, the compile date left in place) are not added.
    EXPECT_EQ(ReadFile(dproj), "\xEF\xBB\xBF" + expected);
  }
}

TEST_F(VersionInfoTest, BDSProjKeepsItsFormAndExpandsKeys) {
  const std::string original = Crlf(R"(<?xml version="1.0" encoding="utf-8"?>
<BorlandProject>
  <Delphi.Personality>
    <VersionInfo>
      <VersionInfo Name="IncludeVerInfo">False</VersionInfo>
      <VersionInfo Name="MajorVer">1</VersionInfo>
      <VersionInfo Name="Build">2</VersionInfo>
    </VersionInfo>
    <VersionInfoKeys>
      <VersionInfoKeys Name="CompanyName"></VersionInfoKeys>
      <VersionInfoKeys Name="FileVersion">1.0.0.2</VersionInfoKeys>
    </VersionInfoKeys>
  </Delphi.Personality>
</BorlandProject>
)");
  const String file = Save(Path("Old.bdsproj"), original);
  // Loaded for 2006 and saved for 2005 below, since both releases share this format.
  ASSERT_TRUE(Filer(V::Delphi2006)->LoadVersionInfo(Path("Old.dpr"), info_, error_, false)) << ToUtf8(error_);
  // The file has no minor or release element; both read as 0, and the save does not add them.
  EXPECT_EQ(info_.GetFileVersion(), u"1.0.0.2");
  info_.SetBuildVersion(3);
  // The key's element exists but is empty. Giving it a text still counts as a change of text only,
  // so the rest of the file must keep its bytes.
  info_.SetVersionInfoKey(u"CompanyName", u"$(Who)");
  ASSERT_TRUE(Filer(V::Delphi2005)->SaveVersionInfo(file, info_, error_, false)) << ToUtf8(error_);
  // The closing tag in the search text limits it to the Build element; the FileVersion key also
  // ends in 2 but closes with another tag.
  std::string expected = Replaced(original, ">2</VersionInfo>", ">3</VersionInfo>");
  expected = Replaced(expected, "\"CompanyName\"></", "\"CompanyName\">Acme</");
  // The key list is written as the model holds it, after the file version: the model's own
  // FileVersion key wins in this format.
  EXPECT_EQ(ReadFile(file), expected);  // no mark was there, none is added
}

TEST_F(VersionInfoTest, DofReadsAndWritesIniSections) {
  const String dof = Save(Path("Old.dof"), Crlf(R"([Compiler]
A=8
[Version Info]
IncludeVerInfo=0
MajorVer=5
Build=44
Special=1
Locale=1036
[Version Info Keys]
CompanyName=Old
FileVersion=5.0.0.44
CompileDate=long ago
)"));
  ASSERT_TRUE(Filer(V::Delphi7)->LoadVersionInfo(Path("Old.dpr"), info_, error_, false)) << ToUtf8(error_);
  // MinorVer and Release are missing from the section and count as 0.
  EXPECT_EQ(info_.GetFileVersion(), u"5.0.0.44");
  EXPECT_TRUE(info_.GetIsSpecialFlag());
  EXPECT_FALSE(info_.GetIncludeVerInfo());
  EXPECT_EQ(info_.GetLocale(), 1036);
  EXPECT_EQ(info_.GetCodePage(), 1252);
  EXPECT_EQ(info_.GetVersionInfoKeys(), u"CompanyName=Old\r\nFileVersion=5.0.0.44\r\nCompileDate=long ago\r\n");

  // Numbers only: IncludeVerInfo is still written, the keys are not touched.
  TVersionInfoContainer numbers;
  // A new model, so the flags are at their starting values. IncludeVerInfo starts as on, which is
  // why the file's 0 must turn into 1.
  numbers.SetMajorVersion(6);
  numbers.SetAutoUpdateFileVersionString(false);
  ASSERT_TRUE(Filer(V::Delphi7)->SaveVersionInfo(dof, numbers, error_, true));
  {
    // The empty default makes a missing value fail its comparison, and the block ends the reader
    // before the next save rewrites the same file.
    TMemIniFile ini(dof);
    EXPECT_EQ(ini.ReadString(u"Version Info", u"IncludeVerInfo", u""), u"1");
    EXPECT_EQ(ini.ReadString(u"Version Info", u"MajorVer", u""), u"6");
    EXPECT_EQ(ini.ReadString(u"Version Info Keys", u"CompanyName", u""), u"Old");
    // A section that has nothing to do with version information has to survive the save.
    EXPECT_EQ(ini.ReadString(u"Compiler", u"A", u""), u"8");
  }

  // A full save rewrites the keys, expanded; the INI format keeps a compile date it is not asked to set.
  info_.SetVersionInfoKey(u"CompanyName", u"$(Who)");
  // The first model still holds the values loaded before the numbers-only save, so this puts major
  // 5 back over the 6 in the file, and the FileVersion key agrees with it again.
  ASSERT_TRUE(Filer(V::Delphi7)->SaveVersionInfo(dof, info_, error_, false));
  TVersionInfoContainer back;
  ASSERT_TRUE(Filer(V::Delphi7)->LoadVersionInfo(dof, back, error_, false));
  EXPECT_EQ(back.GetVersionInfoKeys(), u"CompanyName=Acme\r\nFileVersion=5.0.0.44\r\nCompileDate=long ago\r\n");
  EXPECT_TRUE(back.GetIsSpecialFlag());
  EXPECT_EQ(back.GetLocale(), 1036);
}

// The formats fail in different ways: false with a text, false with the text left alone, or an
// exception. A caller has to be ready for all three.
TEST_F(VersionInfoTest, FailuresReportTheirTexts) {
  // Missing files, per format.
  EXPECT_FALSE(Filer(V::Delphi5)->LoadVersionInfo(Path("none.dpr"), info_, error_, false));
  EXPECT_EQ(error_,
            u"Error loading version numbers from dof file\r\nSettings file does not exist : " + Path("none.dof"));
  // One release for each XML format. Only the start of the text is compared, because the path
  // after it ends in a different extension per format.
  for (V v : {V::Delphi2005, V::Delphi2010, V::DelphiXE2}) {
    EXPECT_FALSE(Filer(v)->LoadVersionInfo(Path("none.dpr"), info_, error_, false));
    EXPECT_TRUE(
        error_.starts_with(u"Error loading Version numbers from settings file.\r\nSettings File does not exist : "));
  }
  EXPECT_FALSE(Filer(V::Delphi2010)->SaveVersionInfo(Path("none.dpr"), info_, error_, false));
  EXPECT_EQ(error_, u"File does not exist : " + Path("none.dproj"));
  // A marker text, since the steps above have already left a message there; only this shows that
  // the failing save did not touch it.
  error_ = u"kept";
  EXPECT_FALSE(Filer(V::Delphi2006)->SaveVersionInfo(Path("none.dpr"), info_, error_, false));
  EXPECT_EQ(error_, u"kept");

  // Not XML: the parser's reason and line.
  Save(Path("Bad.dproj"), "<Project>\n<PropertyGroup>\n</Project>\n");
  EXPECT_FALSE(Filer(V::Delphi12)->LoadVersionInfo(Path("Bad.dproj"), info_, error_, false));
  EXPECT_TRUE(error_.starts_with(u"Error loading dproj file : ")) << ToUtf8(error_);
  EXPECT_NE(error_.find(u"(line 3)"), String::npos) << ToUtf8(error_);

  // A read-only project is refused and left as it was.
  const String dproj = Save(Path("RO.dproj"), kXE2);
  ::chmod(ToUtf8(dproj).c_str(), 0444);
  // Differs from the build of 5 in the file, so an unchanged file proves that nothing was written.
  info_.SetBuildVersion(99);
  EXPECT_FALSE(Filer(V::Delphi12)->SaveVersionInfo(dproj, info_, error_, true));
  EXPECT_TRUE(error_.starts_with(u"Error saving changes to settings file : ")) << ToUtf8(error_);
  EXPECT_EQ(ReadFile(dproj), kXE2);
  const String dof = Save(Path("RO.dof"), "[Version Info]\r\nBuild=1\r\n");
  ::chmod(ToUtf8(dof).c_str(), 0444);
  // The INI format raises here where the XML format above returned false with a text.
  EXPECT_THROW(Filer(V::Delphi7)->SaveVersionInfo(dof, info_, error_, true), Exception);
  EXPECT_EQ(ReadFile(dof), "[Version Info]\r\nBuild=1\r\n");

  // A configuration the project does not list is not written.
  const String other = Save(Path("Other.dproj"), kXE2);
  // Unlike Debug earlier, which is listed and only lacks a group, Staging has no
  // BuildConfiguration entry and so no key that a group could be made for.
  EXPECT_FALSE(Filer(V::Delphi12, u"Staging")->SaveVersionInfo(other, info_, error_, false));
  EXPECT_EQ(error_, u"Error saving changes to settings file : the project has no configuration Staging");
  EXPECT_EQ(ReadFile(other), kXE2);

  // The project-extensions paths know only 2007 to XE.
  Save(Path("Ext.dproj"), ExtensionsProject("", ""));
  // Built directly, because the factory would choose the derived XE2 filer for this release and
  // never reach the check.
  TQLDProjVersionInfoFiler wrong(V::DelphiXE2, Expand, u"Release", u"Win32");
  // Caught by hand and not with a throw assertion, because the message is checked too; the added
  // failure covers a load that returns normally.
  try {
    wrong.LoadVersionInfo(Path("Ext.dproj"), info_, error_, false);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"Invalid delphi version");
  }
}

TEST_F(VersionInfoTest, FactoryChoosesPerRelease) {
  EXPECT_TRUE(dynamic_cast<TQLDOFVersionInfoFiler*>(Filer(V::Delphi3).get()));
  EXPECT_TRUE(dynamic_cast<TQLBDSProjVersionInfoFiler*>(Filer(V::Delphi2006).get()));
  EXPECT_TRUE(dynamic_cast<TQLDProjVersionInfoFiler*>(Filer(V::Delphi2007).get()));
  // The XE2 filer derives from the .dproj filer, so a cast to the base succeeds for both. Only
  // this negative check shows that XE gets the older one.
  EXPECT_FALSE(dynamic_cast<TQLDProjVersionInfoFilerXE2*>(Filer(V::DelphiXE).get()));
  EXPECT_TRUE(dynamic_cast<TQLDProjVersionInfoFilerXE2*>(Filer(V::DelphiXE2).get()));
  EXPECT_TRUE(dynamic_cast<TQLDProjVersionInfoFilerXE2*>(Filer(V::Delphi13).get()));
  // The C++ Builder releases get a null pointer, so a caller must test the result before using it.
  for (V v : {V::BCB3, V::BCB7}) EXPECT_EQ(Filer(v), nullptr);
  // An empty callback is refused at construction, not at the first key value that needs expanding.
  EXPECT_THROW(TQLDOFVersionInfoFiler(V::Delphi7, {}, u"", u""), std::invalid_argument);
}

}  // namespace
}  // namespace ql::delphipack
