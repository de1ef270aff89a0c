// The project-settings loaders on small project files of each generation: values per
// configuration and platform with inheritance, self-referencing values, warning lines, the
// package manager's settings, resources, and the failures of each format.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "packages/delphi/loaders/Delphi2009SettingsLoader.h"
#include "packages/delphi/loaders/DelphiSettingsLoader.h"
#include "platform/rtl/Classes.h"
#include "tests/support/DelphiTestSupport.h"

namespace ql::delphipack {
namespace {

using V = TCompilerVersion;

// A Debug/Release project: Base, Base_Win32, Cfg_1 (Debug) and Cfg_1_Win32, Cfg_2 (Release).
const char kDproj[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <FrameworkType>VCL</FrameworkType>
    <Trove>true</Trove>
    <TroveCache Condition="'$(TroveCache)'==''">$(APPDATA)\.trove</TroveCache>
    <TroveSearch Condition="'$(Platform)'=='Win64'">w64</TroveSearch>
    <TroveSearch Condition="'$(Platform)'=='Win32'">w32;lib</TroveSearch>
    <PlatformSDK Condition="'$(Platform)'=='OSX64'">MacOSX14.0.sdk</PlatformSDK>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Base)'!=''">
    <DCC_UnitSearchPath>..\src</DCC_UnitSearchPath>
    <DCC_Warning_GARBAGE>error</DCC_Warning_GARBAGE>
    <DCC_GARBAGE>error</DCC_GARBAGE>
    <DCC_UNSAFE_CAST>true</DCC_UNSAFE_CAST>
    <DCC_SYMBOL_DEPRECATED>false</DCC_SYMBOL_DEPRECATED>
    <DCC_Namespace>Vcl;Mine;System;$(DCC_Namespace)</DCC_Namespace>
    <DCC_ImageBase>00500000</DCC_ImageBase>
    <DCC_UsePackage>RTL;VCL;$(DCC_UsePackage)</DCC_UsePackage>
    <Custom_Styles>&quot;Aqua Light|VCLSTYLE|$(BDSCOMMONDIR)\Styles\AquaLight.vsf&quot;;Plain</Custom_Styles>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Base_Win32)'!=''">
    <DCC_Define>WIN32ONLY;$(DCC_Define)</DCC_Define>
    <DCC_Alignment>4</DCC_Alignment>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Cfg_1)'!=''">
    <DCC_UnitSearchPath>..\lib;$(DCC_UnitSearchPath)</DCC_UnitSearchPath>
    <DCC_Define>DEBUG;$(DCC_Define)</DCC_Define>
    <DCC_Optimize>false</DCC_Optimize>
    <DCC_SymbolReferenceInfo>2</DCC_SymbolReferenceInfo>
    <DCC_CBuilderOutput>JPHNE</DCC_CBuilderOutput>
    <DCC_Inlining>auto</DCC_Inlining>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Cfg_1_Win32)'!=''">
    <DCC_ExeOutput>.\Win32\Debug</DCC_ExeOutput>
  </PropertyGroup>
  <PropertyGroup Condition="'$(Cfg_2)'!=''">
    <DCC_UnitSearchPath>..\release</DCC_UnitSearchPath>
    <DCC_Alignment>16</DCC_Alignment>
    <DCC_ImageBase>$00400000</DCC_ImageBase>
    <DCC_CBuilderOutput>j</DCC_CBuilderOutput>
  </PropertyGroup>
  <ItemGroup>
    <RidlCompile Include="App.ridl"/>
    <RcItem Include="res\logo.bmp"><ResourceType>BITMAP</ResourceType><ResourceId>LOGO</ResourceId></RcItem>
    <RcItem Include="res\no-id.bmp"><ResourceType>BITMAP</ResourceType></RcItem>
    <BuildConfiguration Include="Base"><Key>Base</Key></BuildConfiguration>
    <BuildConfiguration Include="Debug"><Key>Cfg_1</Key><CfgParent>Base</CfgParent></BuildConfiguration>
    <BuildConfiguration Include="Release"><Key>Cfg_2</Key><CfgParent>Base</CfgParent></BuildConfiguration>
  </ItemGroup>
</Project>
)";

// Each test goes through Load, which keeps the outcome of the latest load in FError and FWarnings;
// the next Load overwrites both, so they have to be checked in between.
class SettingsLoaderTest : public testing::TDelphiTest {
 protected:
  // Loads the project for a release, configuration and platform into a new option set.
  std::shared_ptr<TDelphiCompilerOptions> Load(V version, const String& file, const String& config,
                                               const String& platform, bool expected = true) {
    // A fresh set for each call keeps the values of one load out of the assertions on the next.
    auto options = std::make_shared<TDelphiCompilerOptions>();
    // Load is for releases that have a settings loader. The factory answers null for one that has
    // none, which BrokenAndMissingProjectFiles checks with BCB5 directly.
    IQLDelphiSettingsLoaderPtr loader = CreateSettingsLoader(version);
    EXPECT_NE(loader, nullptr);
    // A marker rather than an empty text, so that a loader that clears the message (success gives
    // "") can be told from one that returns without touching it (a missing .dproj leaves
    // "untouched").
    String error = u"untouched";
    EXPECT_EQ(loader->LoadSettings(file, AllProjectSettings, config, platform, *options, error), expected)
        << ToUtf8(error);
    // Error and warnings are copied into the fixture because the loader is local and goes when
    // Load returns.
    FError = error;
    FWarnings = loader->GetWarnings();
    return options;
  }
  // Puts a "|" after every line, the last one included, so one comparison covers the content, the
  // order and the number of lines; an empty list gives "".
  static String Lines(const TStringList& list) {
    String text;
    for (const String& line : list) text += line + u"|";
    return text;
  }
  String FError;
  std::vector<String> FWarnings;
};

// For Debug on Win32 the groups are read as a chain from general to specific: Base, Base_Win32,
// Cfg_1, Cfg_1_Win32. The expectations below show which group each value came from.
TEST_F(SettingsLoaderTest, DprojValuesFollowTheConfigurationAndPlatformChain) {
  WriteFile(Path("App.dproj"), kDproj);
  // Given the .dpr: the .dproj beside it is read.
  auto debug = Load(V::Delphi12, Path("App.dpr"), u"Debug", u"Win32");
  EXPECT_EQ(FError, u"");
  // Cfg_1 writes "..\lib;$(DCC_UnitSearchPath)", yet the inherited "..\src" comes out first: the
  // parent's entries precede the group's own, wherever the self-reference stands in the text.
  EXPECT_EQ(debug->GetSearchPath(), u"..\\src;..\\lib");
  // Base defines no conditionals, so the reference inside Base_Win32 resolves to nothing and
  // leaves no empty entry behind.
  EXPECT_EQ(debug->GetConditionals(), u"WIN32ONLY;DEBUG");
  EXPECT_EQ(debug->GetOutputDir(), u".\\Win32\\Debug");
  EXPECT_EQ(debug->GetRecordFieldAlign(), fa4);  // from Base_Win32
  EXPECT_FALSE(debug->GetOptimisation());
  // One element drives two options: DCC_SymbolReferenceInfo 2 turns ReferenceInfo on and
  // DefinitionsOnly off.
  EXPECT_TRUE(debug->GetReferenceInfo());
  EXPECT_FALSE(debug->GetDefinitionsOnly());
  EXPECT_EQ(debug->GetInlining(), inAuto);
  // The single text JPHNE sets the linker output and also the three flags on the next line.
  EXPECT_EQ(debug->GetLinkerOutput(), loGenerateCPlusObj);
  EXPECT_TRUE(debug->GetIncludeNamespaces() && debug->GetExportAllSymbols() && debug->GetGenerateHPP());
  // The digits are read as hexadecimal without a prefix: 00500000 is 0x500000, not five hundred
  // thousand.
  EXPECT_EQ(debug->GetImageBase(), 0x500000u);
  // Package names come out in lower case, and the self-reference vanishes because no parent group
  // has a value.
  EXPECT_EQ(debug->GetPackages(), u"rtl;vcl");
  // The project has no alias element, so this is the loader's default. It lacks the trailing ";"
  // of the option set's own default.
  EXPECT_EQ(debug->GetUnitAliases(), u"WinTypes=Windows;WinProcs=Windows;DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE");
  EXPECT_EQ(debug->GetFrameworkType(), TFrameWorkType::VCL);
  // The project's Vcl;Mine;System stay in front; then come the missing common names, the Win32
  // names (Winapi to Bde) and the VCL names. Vcl is not added a second time.
  EXPECT_EQ(debug->GetNamespacePrefix(),
            u"Vcl;Mine;System;Xml;Data;Datasnap;Web;Soap;Winapi;System.Win;Data.Win;Web.Win;Soap.Win;Bde;Vcl.Imaging;"
            u"Vcl.Touch;Vcl.Samples;Vcl.Shell");
  // Of the quoted entry "name|VCLSTYLE|path" just the path is kept, with its macro unexpanded.
  // "Plain" has no such parts and is dropped.
  EXPECT_EQ(debug->GetCustomVCLStyles(), u"$(BDSCOMMONDIR)\\Styles\\AquaLight.vsf");
  EXPECT_EQ(debug->GetProjectIcon(), u"$(BDS)\\bin\\delphi_PROJECTICON.ico");
  // The SDK name is filled in for OSX64 although the load asked for Win32.
  EXPECT_EQ(debug->GetPlatformSDK(TPlatform::OSX64), u"MacOSX14.0.sdk");
  // false, true and error become "-w-NAME=0", "-w+NAME=1" and "-w^NAME=2". DCC_GARBAGE adds no
  // line, the order is not that of the file, and the lines a new option set starts with are gone.
  EXPECT_EQ(Lines(debug->GetCompilerWarnings()), u"-w-SYMBOL_DEPRECATED=0|-w^GARBAGE=2|-w+UNSAFE_CAST=1|");
  EXPECT_TRUE(FWarnings.empty());

  // Without a platform the Base_Win32 group is not on the chain.
  auto plain = Load(V::Delphi12, Path("App.dproj"), u"debug", u"");
  // The name is passed as "debug" and still finds the configuration "Debug".
  EXPECT_EQ(plain->GetConditionals(), u"DEBUG");
  EXPECT_EQ(plain->GetRecordFieldAlign(), fa8);

  // Release: a value without the self-reference hides the parent's; 16 and "$..." are refused.
  auto release = Load(V::Delphi12, Path("App.dproj"), u"Release", u"Win64");
  // The Win64 chain also leaves out Base_Win32, so its alignment of 4 cannot show up in the next
  // check.
  EXPECT_EQ(release->GetSearchPath(), u"..\\release");
  EXPECT_EQ(release->GetRecordFieldAlign(), fa8);
  // A refused image base gives 0; neither the 00500000 of Base nor the option set's initial
  // 0x400000 takes its place.
  EXPECT_EQ(release->GetImageBase(), 0u);
  EXPECT_EQ(release->GetLinkerOutput(), loGenerateDCU);  // "j" changes nothing

  // An unknown configuration has no key: every value takes its default.
  auto unknown = Load(V::Delphi12, Path("App.dproj"), u"Nightly", u"");
  // Not even the "..\src" of Base is used, since without a key there is no chain to follow.
  EXPECT_EQ(unknown->GetSearchPath(), u"");
  EXPECT_TRUE(unknown->GetOptimisation());
}

// The two configurations name each other as parent, so following CfgParent from Cfg_1 leads to
// Cfg_2 and back to Cfg_1.
TEST_F(SettingsLoaderTest, ParentChainThatLoopsEndsAtTheRepeatedKeyWithAWarning) {
  WriteFile(Path("Loop.dproj"),
            R"(<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup Condition="'$(Cfg_1)'!=''"><DCC_Define>A;$(DCC_Define)</DCC_Define></PropertyGroup>
  <PropertyGroup Condition="'$(Cfg_2)'!=''"><DCC_Define>B;$(DCC_Define)</DCC_Define></PropertyGroup>
  <ItemGroup>
    <BuildConfiguration Include="One"><Key>Cfg_1</Key><CfgParent>Cfg_2</CfgParent></BuildConfiguration>
    <BuildConfiguration Include="Two"><Key>Cfg_2</Key><CfgParent>Cfg_1</CfgParent></BuildConfiguration>
  </ItemGroup>
</Project>)");
  auto options = Load(V::Delphi11, Path("Loop.dproj"), u"One", u"");
  // Cfg_2 counts as the parent of Cfg_1, hence B before A, and each value appears once.
  EXPECT_EQ(options->GetConditionals(), u"B;A");
  // Exactly one warning is expected for the whole load; one for each setting looked up along the
  // chain would fail here.
  ASSERT_EQ(FWarnings.size(), 1u);
  EXPECT_NE(FWarnings[0].find(u"Cfg_1"), String::npos) << ToUtf8(FWarnings[0]);
  // With a platform a configuration without a parent links to itself: read once, no hang.
  auto platform = Load(V::Delphi11, Path("Loop.dproj"), u"One", u"Win32");
  // The file has no Cfg_1_Win32 or Cfg_2_Win32 group, so the platform must not change the result.
  EXPECT_EQ(platform->GetConditionals(), u"B;A");
}

TEST_F(SettingsLoaderTest, TroveRidlAndResourcesOfTheProject) {
  WriteFile(Path("App.dproj"), kDproj);
  IQLDelphiSettingsLoaderPtr loader = CreateSettingsLoader(V::Delphi12);
  TStringList lines;
  String error = u"x";
  EXPECT_TRUE(loader->LoadTroveSettings(Path("App.dproj"), u"Win32", lines, error));
  // The lines have a fixed order of their own (cache, switch, search), not the order of the file,
  // and of the two TroveSearch elements the one for Win32 is taken.
  EXPECT_EQ(Lines(lines), u"TroveCache=$(APPDATA)\\.trove|Trove=true|TroveSearch=w32;lib|");
  // Emptied so that the count below covers the failing call alone.
  lines.Clear();
  EXPECT_FALSE(loader->LoadTroveSettings(Path("App.dproj"), u"Linux64", lines, error));
  EXPECT_EQ(error, u"TroveSearch element missing");
  // The failure comes at the last value: the cache and switch lines found before it stay in the
  // list.
  EXPECT_EQ(lines.Count(), 2);
  // A platform name that tries to widen a query is only compared.
  EXPECT_FALSE(loader->LoadTroveSettings(Path("App.dproj"), u"Win32' or '1'='1", lines, error));

  String ridl;
  // The .dpr is given here too; the name is returned as the Include attribute has it, without a
  // directory.
  EXPECT_TRUE(CreateRIDLLocator(V::Delphi12)->GetRIDLFileName(Path("App.dpr"), ridl, error));
  EXPECT_EQ(ridl, u"App.ridl");
  TStringList resources;
  EXPECT_TRUE(CreateProjectResourceLoader(V::DelphiXE)->GetProjectResources(Path("App.dproj"), resources, error));
  // The bitmap without a ResourceId is left out. In the line that remains the path is quoted and
  // its backslash doubled.
  EXPECT_EQ(Lines(resources), u"LOGO BITMAP \"res\\\\logo.bmp\"|");
  // Unlike CreateSettingsLoader, which returns null, these two factories throw for a release they
  // do not serve.
  EXPECT_THROW(CreateRIDLLocator(V::Delphi2007), Exception);
  try {
    CreateProjectResourceLoader(V::BCB6);
    // Reached when nothing was thrown. EXPECT_THROW would not do here, as the message is checked
    // as well.
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), u"No Project Resource Locator registered for Delphi version");
  }
}

TEST_F(SettingsLoaderTest, BrokenAndMissingProjectFiles) {
  WriteFile(Path("Bad.dproj"), "<Project><PropertyGroup></Project>\n");
  WriteFile(Path("Bad.bdsproj"), "not xml at all");
  // The first two releases fail on Bad.dproj, Delphi2005 on Bad.bdsproj; all three must report the
  // failure in the same form.
  for (V version : {V::Delphi12, V::Delphi2007, V::Delphi2005}) {
    Load(version, Path("Bad.dpr"), u"Debug", u"Win32", false);
    EXPECT_TRUE(FError.starts_with(u"Error loading settings file : ")) << ToUtf8(FError);
    // The text of the parser differs between the two files, so just the prefix and the presence of
    // a line number are compared.
    EXPECT_NE(FError.find(u"(line "), String::npos) << ToUtf8(FError);
  }
  // Missing files: the MSBuild ones fail with the message untouched, the older ones read defaults.
  Load(V::Delphi12, Path("None.dpr"), u"Debug", u"", false);
  // For a missing project file the false result is the sole signal; callers get no text to show.
  EXPECT_EQ(FError, u"untouched");
  Load(V::Delphi2007, Path("None.dpr"), u"Debug", u"", false);
  EXPECT_EQ(FError, u"untouched");
  auto dof = Load(V::Delphi7, Path("None.dpr"), u"", u"");
  // 4194304 is 0x400000, the same image base a new option set has.
  EXPECT_EQ(dof->GetImageBase(), 4194304u);
  EXPECT_TRUE(Load(V::Delphi2006, Path("None.dpr"), u"", u"")->GetOptimisation());
  EXPECT_EQ(CreateSettingsLoader(V::BCB5), nullptr);
}

// One .dof read for two releases; names it does not contain take their defaults.
TEST_F(SettingsLoaderTest, DofValuesAlignmentAndWarnings) {
  WriteFile(Path("Old.dof"),
            "[Compiler]\r\nA=2\r\nO=0\r\nY=0\r\nShowhints=0\r\nUnitAliases=WinTypes=Windows\r\n"
            "SymbolDeprecated=0\r\nUnsafeType=0\r\nGarbage=1\r\n[Linker]\r\nConsoleApp=0\r\nLinker=20\r\n"
            "ImageBase=5242880\r\nMinStackSize=8192\r\n[Directories]\r\nSearchPath=..\\src;..\\lib\r\n"
            "Packages=VCL50;Rtl\r\nUsePackages=1\r\n");
  auto d6 = Load(V::Delphi6, Path("Old.dpr"), u"", u"");
  EXPECT_EQ(d6->GetRecordFieldAlign(), fa2);
  EXPECT_TRUE(d6->GetAlignFields());
  EXPECT_FALSE(d6->GetOptimisation());
  EXPECT_FALSE(d6->GetReferenceInfo());
  EXPECT_FALSE(d6->GetShowHints());
  // The value is inverted in this format: ConsoleApp=0 means a console program. The .bdsproj test
  // below has the opposite case, 1 giving false.
  EXPECT_TRUE(d6->GetConsoleApp());
  EXPECT_EQ(d6->GetLinkerOutput(), loGenerateCPlusObj);
  EXPECT_TRUE(d6->GetIncludeNamespaces() && d6->GetExportAllSymbols());
  // Decimal here, in contrast to the .dproj: 5242880 is 0x500000.
  EXPECT_EQ(d6->GetImageBase(), 5242880u);
  EXPECT_EQ(d6->GetMinStackSize(), 8192u);
  EXPECT_EQ(d6->GetSearchPath(), u"..\\src;..\\lib");
  EXPECT_EQ(d6->GetUnitAliases(), u"WinTypes=Windows");
  EXPECT_EQ(d6->GetPackages(), u"vcl50;rtl");
  EXPECT_TRUE(d6->GetUsePackages());
  // Garbage=1 leaves no line; the two names set to 0 each give an off line.
  EXPECT_EQ(Lines(d6->GetCompilerWarnings()), u"-w-SYMBOL_DEPRECATED=0|-w-UNSAFE_TYPE=0|");
  auto d5 = Load(V::Delphi5, Path("Old.dpr"), u"", u"");
  // The same A=2 gives fa8 for Delphi5, so the reading of the alignment depends on the release and
  // not on the file alone.
  EXPECT_EQ(d5->GetRecordFieldAlign(), fa8);
}

TEST_F(SettingsLoaderTest, BdsprojAndDproj2007Values) {
  WriteFile(Path("Mid.bdsproj"), R"(<?xml version="1.0" encoding="utf-8"?>
<BorlandProject><Delphi.Personality>
  <Compiler><Compiler Name="A">16</Compiler><Compiler Name="O">False</Compiler><Compiler Name="UnsafeType">True</Compiler>
  <Compiler Name="UnsafeCode">False</Compiler><Compiler Name="Garbage">False</Compiler></Compiler>
  <Linker><Linker Name="OutputObjs">20</Linker><Linker Name="GenerateHpps">True</Linker>
  <Linker Name="ConsoleApp">1</Linker></Linker>
  <Directories><Directories Name="SearchPath">..\bds</Directories></Directories>
</Delphi.Personality></BorlandProject>)");
  auto bds = Load(V::Delphi2006, Path("Mid.dpr"), u"", u"");
  EXPECT_EQ(FError, u"");
  // 16 is no accepted alignment, so the default fa8 applies.
  EXPECT_EQ(bds->GetRecordFieldAlign(), fa8);
  EXPECT_FALSE(bds->GetOptimisation());
  EXPECT_FALSE(bds->GetConsoleApp());
  EXPECT_EQ(bds->GetLinkerOutput(), loGenerateCPlusObj);
  // The first two flags come with OutputObjs 20, while the header files have an entry of their
  // own, GenerateHpps.
  EXPECT_TRUE(bds->GetIncludeNamespaces() && bds->GetExportAllSymbols() && bds->GetGenerateHPP());
  EXPECT_EQ(bds->GetSearchPath(), u"..\\bds");
  EXPECT_EQ(bds->GetUnitAliases(),
            u"WinTypes=Borland.Vcl.Windows;WinProcs=Borland.Vcl.Windows;DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE;");
  // UnsafeType gives its off line for True, whereas UnsafeCode with False gives none; Garbage
  // gives its off line for False.
  EXPECT_EQ(Lines(bds->GetCompilerWarnings()), u"-w-GARBAGE=0|-w-UNSAFE_TYPE=0|");

  WriteFile(Path("Mid.dproj"), R"(<Project xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup><DCC_UsePackage>VCL;RTL</DCC_UsePackage><DCC_EnabledPackages>true</DCC_EnabledPackages></PropertyGroup>
  <PropertyGroup Condition=" '$(Configuration)|$(Platform)' == 'Debug|AnyCPU' ">
    <DCC_StackSize>65536</DCC_StackSize><DCC_UnitSearchPath>..\d2007</DCC_UnitSearchPath>
    <DCC_ConsoleTarget>True</DCC_ConsoleTarget><DCC_UNSAFE_CAST>True</DCC_UNSAFE_CAST>
  </PropertyGroup>
  <PropertyGroup Condition=" '$(Configuration)|$(Platform)' == 'Release|AnyCPU' ">
    <DCC_StackSize>4096,65536</DCC_StackSize>
  </PropertyGroup>
</Project>)");
  // The group is conditioned on Debug|AnyCPU but is found with the platform Win32, and the Release
  // group below with none.
  auto debug = Load(V::Delphi2007, Path("Mid.dpr"), u"Debug", u"Win32");
  // A stack size needs both numbers, "min,max". The lone 65536 is not used and the default 16384
  // stays.
  EXPECT_EQ(debug->GetMinStackSize(), 16384u);
  EXPECT_EQ(debug->GetSearchPath(), u"..\\d2007");
  EXPECT_TRUE(debug->GetConsoleApp());
  // Packages and their switch stand in the group without a condition, which applies to every
  // configuration.
  EXPECT_TRUE(debug->GetUsePackages());
  EXPECT_EQ(debug->GetPackages(), u"vcl;rtl");
  EXPECT_EQ(Lines(debug->GetCompilerWarnings()), u"-w-UNSAFE_CAST=0|");
  auto release = Load(V::Delphi2007, Path("Mid.dpr"), u"Release", u"");
  EXPECT_EQ(release->GetMinStackSize(), 4096u);
  EXPECT_EQ(release->GetMaxStackSize(), 65536u);
  // The search path belongs to the Debug group and must not leak into Release.
  EXPECT_EQ(release->GetSearchPath(), u"");
}

}  // namespace
}  // namespace ql::delphipack
