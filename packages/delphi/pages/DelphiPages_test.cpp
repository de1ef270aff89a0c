// The Delphi page models: the project page's rules and broadcasts, the option-set pages, the
// resource and manifest handling, the version-information page and the global option pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/Exception.h"
#include "core/project/Project.h"
#include "core/project/ProjectXML.h"
#include "core/project/SerializationXML.h"
#include "core/serialization/Common.h"
#include "core/project/TestSupport.h"
#include "packages/delphi/versions/DelphiUtils.h"
#include "packages/delphi/versions/NamespacePrefix.h"
#include "packages/delphi/pages/DelphiOptionPages.h"
#include "packages/delphi/pages/DelphiResPages.h"
#include "tests/support/TempFolder.h"

namespace ql::delphipack {
namespace {

using V = TCompilerVersion;
using P = TPlatform;

// Tests name files by plain name and the helpers put the temporary folder dir_ in front. Text is
// written and read in binary mode, so the CRLF ends of the .dof samples and the bytes of .res and
// .ico files pass unchanged and whole files can be compared for equality.
class DelphiPagesTest : public testsupport::TTempFolderTest {
 protected:
  String Path(const std::string& name) const { return FromUtf8(dir_ + "/" + name); }
  // The stream is a temporary, so the file is flushed and closed when the statement ends and the
  // next line can already read it. An existing file is replaced, and the string's own length
  // counts, so embedded zero bytes are written too.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
  }
  // A file that cannot be opened gives an empty string, not a failure, so a comparison needs one
  // side that is known to exist.
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& name) const { return std::filesystem::exists(dir_ + "/" + name); }
  // A .res compiled from a script by the real resource compiler.
  bool CompileRes(const std::string& rc, const std::string& res) {
    // False stands both for a missing tool and for a script that does not compile. The callers
    // therefore skip on the first call, while a second call in the same test is asserted because
    // the tool has by then been shown to work.
    if (std::system("command -v llvm-rc >/dev/null 2>&1") != 0) return false;
    // The command changes into the folder first, so that the relative file names inside the script
    // resolve there. Without preprocessing no C preprocessor has to be installed.
    const std::string cmd =
        "cd '" + dir_ + "' && llvm-rc -no-preprocess -fo '" + res + "' '" + rc + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
};

// The pages of one compile action, the project page first.
struct TPageSet {
  // The project page keeps plain pointers to these members in Pages, so they are valid only while
  // the set stays where it was constructed.
  TDelphiProjectPage project;
  TDelphiCompilerFrame compiler;
  TDelphiLinkerFrame linker;
  TDelphiDirFrame dirs;
  TDelphiVersionInfoFrame versionInfo;
  TDelphiResourceCompilerFrame resources;
  TPlatformSDKFrame sdk;
  TCBuilderOutputFrame cbuilder;
  // The compiler page raises when its definitions file is missing, so a test writes w.txt before
  // it makes a set.
  explicit TPageSet(const String& warnings) : compiler(warnings) {
    // Broadcasts reach only the pages in this list. A page added to the set has to be entered here
    // and in both Read and Write below, which do not go through the list.
    project.Pages = {&project, &compiler, &linker, &dirs, &versionInfo, &resources, &sdk, &cbuilder};
  }
  void Read(const TCustomDelphiCompilerAction& action) {
    project.ReadActionData(action);
    compiler.ReadActionData(action);
    linker.ReadActionData(action);
    dirs.ReadActionData(action);
    versionInfo.ReadActionData(action);
    resources.ReadActionData(action);
    sdk.ReadActionData(action);
    cbuilder.ReadActionData(action);
  }
  // Tests often pass a new action here, so that a value found in it afterwards was stored by a
  // page and is not left over from the action that was read.
  void Write(TCustomDelphiCompilerAction& action) const {
    project.WriteActionData(action);
    compiler.WriteActionData(action);
    linker.WriteActionData(action);
    dirs.WriteActionData(action);
    versionInfo.WriteActionData(action);
    resources.WriteActionData(action);
    sdk.WriteActionData(action);
    cbuilder.WriteActionData(action);
  }
};

// The item is looked up by its text because the list leaves releases out, so the enum's ordinal is
// no index into it. ChangeVersion is then called by hand to run the rules and the broadcast. A
// release that is not in the list would leave the old selection in place, and the rules would run
// for that one.
void SelectVersion(TDelphiProjectPage& page, V version) {
  const TStringList& items = page.cboVersion->GetItems();
  for (int i = 0; i < items.Count(); ++i)
    if (items[i] == CompilerVersionString(version)) page.cboVersion->SetItemIndex(i);
  page.ChangeVersion();
}

// The text must be spelled as PlatformToString spells it; ChangePlatform is then called to pass
// the change on to the siblings.
void SelectPlatform(TDelphiProjectPage& page, P platform) {
  page.cboPlatform->SetText(PlatformToString(platform));
  page.ChangePlatform();
}

// One definition for each default state: the digit after the bar is 1 for True, 0 for False and 2
// for Error.
const char* const kWarnings =
    "SYMBOL_DEPRECATED=Symbol deprecated|1\r\nUNSAFE_TYPE=Unsafe type|0\r\nZERO_NIL_COMPAT=Zero nil|2\r\n";

// One page set walks through the releases, so each expectation also rests on the steps before it;
// reordering the selections changes what is tested.
TEST_F(DelphiPagesTest, ReleaseRulesOfTheProjectPage) {
  Write("w.txt", kWarnings);
  TPageSet pages(Path("w.txt"));
  TDelphiCompilerAction action;
  action.SetDelphiVersion(V::DelphiXE2);
  action.SetPlatform(P::Win64);
  pages.Read(action);
  EXPECT_EQ(pages.project.SelectedPlatform(), P::Win64);
  EXPECT_TRUE(pages.project.cboPlatform->GetEnabled());
  // XE: Win32 only, list disabled; back to XE2 the list is enabled again.
  SelectVersion(pages.project, V::DelphiXE);
  EXPECT_EQ(pages.project.SelectedPlatform(), P::Win32);
  EXPECT_FALSE(pages.project.cboPlatform->GetEnabled());
  SelectVersion(pages.project, V::DelphiXE2);
  EXPECT_TRUE(pages.project.cboPlatform->GetEnabled());
  // The pass through XE forced Win32, so Win64 is chosen afresh before the next release change can
  // show that it is kept.
  SelectPlatform(pages.project, P::Win64);
  SelectVersion(pages.project, V::DelphiXE3);
  EXPECT_EQ(pages.project.SelectedPlatform(), P::Win64);  // kept across releases that have it
  SelectVersion(pages.project, V::Delphi5);
  EXPECT_TRUE(pages.project.chkD5Bug->GetEnabled());
  EXPECT_FALSE(pages.project.cboConfig->GetEnabled());
  // Checked while Delphi 5 is selected, so that the switch to 2007 can be seen to clear the box as
  // well as disable it.
  pages.project.chkFastDCC->SetChecked(true);
  SelectVersion(pages.project, V::Delphi2007);
  EXPECT_FALSE(pages.project.chkFastDCC->GetEnabled());
  EXPECT_FALSE(pages.project.chkFastDCC->GetChecked());
  EXPECT_TRUE(pages.project.cboConfig->GetEnabled());
  SelectVersion(pages.project, V::Delphi13);
  EXPECT_TRUE(pages.project.chk64bit->GetEnabled());
  // The two boxes exclude each other and the later click wins: FastDCC is clicked second, so
  // EurekaLog loses its check.
  pages.project.chkEurekaLog->SetChecked(true);
  pages.project.ClickEurekaLog();
  pages.project.chkFastDCC->SetChecked(true);
  pages.project.ClickFastDCC();
  EXPECT_FALSE(pages.project.chkEurekaLog->GetChecked());
  // The release list: Delphi 3 to 7 and 2005 to 13, no C++Builder.
  EXPECT_EQ(pages.project.cboVersion->GetItems().Count(), 26);
}

TEST_F(DelphiPagesTest, SettingsFromTheProjectDisableExactlyThePagesControls) {
  Write("w.txt", kWarnings);
  TPageSet pages(Path("w.txt"));
  TDelphiCompilerAction action;
  pages.Read(action);
  TDelphiVersionInfoFrame& vi = pages.versionInfo;
  vi.chkAutoInc->SetEnabled(false);  // already disabled: stays so afterwards
  pages.project.chkUseProject->SetChecked(true);
  // Index 4 is the version-info box, whose bit is 16. The compiler page answers to bit 2, and 16 &
  // 2 is 0, so its controls stay enabled below.
  pages.project.chkUse[4]->SetChecked(true);
  pages.project.ClickUseProjectSettings();
  EXPECT_TRUE(vi.lblDisabled->GetVisible());
  // The notice itself has to escape the sweep that disables the page, or it would appear greyed
  // out.
  EXPECT_TRUE(vi.lblDisabled->GetEnabled());
  EXPECT_FALSE(vi.chkInclude->GetEnabled());
  EXPECT_FALSE(vi.spinMajor->GetEnabled());
  EXPECT_TRUE(pages.compiler.Box(u"Optimisation")->GetEnabled());  // another bit
  // In this state the resource box is both checked and locked, so the user cannot switch it off.
  EXPECT_TRUE(pages.project.chkRegenerateResource->GetChecked());
  EXPECT_FALSE(pages.project.chkRegenerateResource->GetEnabled());
  // The page remembers the names of the controls it disabled. Recording again now, when they are
  // already disabled, would lose those names and the controls could not be re-enabled later.
  pages.project.ClickUseProjectSettings();  // a second call changes nothing
  pages.project.chkUseProject->SetChecked(false);
  pages.project.ClickUseProjectSettings();
  // Clearing the main box also clears the section boxes, which is why the action written below
  // holds an empty set.
  EXPECT_FALSE(pages.project.chkUse[4]->GetChecked());
  EXPECT_FALSE(vi.lblDisabled->GetVisible());
  EXPECT_TRUE(vi.chkInclude->GetEnabled());
  EXPECT_FALSE(vi.chkAutoInc->GetEnabled());
  TDelphiCompilerAction written;
  pages.Write(written);
  EXPECT_TRUE(written.GetUseProjectSettings().Empty());
}

// The sample has one property group without a condition, which gives no name, and two whose
// conditions name a configuration. Of 'Debug|AnyCPU' only the part before the bar is taken, and
// file order is kept.
TEST_F(DelphiPagesTest, ConfigurationsOfA2007DprojAndSettingsFileDetection) {
  Write("app.dpr", "program app;");
  Write("app.dproj",
        "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\n"
        "<PropertyGroup><ProjectGuid>{1}</ProjectGuid></PropertyGroup>\n"
        "<PropertyGroup Condition=\" '$(Configuration)|$(Platform)' == 'Debug|AnyCPU' \"><X/></PropertyGroup>\n"
        "<PropertyGroup Condition=\" '$(Configuration)|$(Platform)' == 'Release|AnyCPU' \"><X/></PropertyGroup>\n"
        "</Project>\n");
  EXPECT_EQ(LoadConfigNames(Path("app.dproj")), (std::vector<String>{u"Debug", u"Release"}));
  // The same .dpr leads to different settings files: the release picks the extension, and a file
  // that does not exist gives an empty name.
  EXPECT_EQ(DetectSettingsFile(Path("app.dpr"), V::Delphi2007), Path("app.dproj"));
  EXPECT_EQ(DetectSettingsFile(Path("app.dpr"), V::Delphi7), String());  // no .dof
  Write("bad.dproj", "<Project><unclosed>");
  EXPECT_THROW(LoadConfigNames(Path("bad.dproj")), Exception);

  Write("w.txt", kWarnings);
  TPageSet pages(Path("w.txt"));
  TDelphiCompilerAction action;
  action.SetDelphiVersion(V::Delphi2007);
  action.SetProjectFile(Path("app.dpr"));
  // The action names a configuration so that Validate finds nothing to report until the fields are
  // changed below.
  action.SetConfigName(u"Debug");
  pages.Read(action);
  EXPECT_TRUE(pages.project.btnFromProject->GetEnabled());
  EXPECT_EQ(pages.project.cboConfig->GetItems().CommaText(), u"Debug,Release");
  EXPECT_EQ(pages.project.Validate(), String());
  // The check ignores case and finds the variable inside longer text: the lower-case %config%
  // after an x is refused.
  pages.project.cboConfig->SetText(u"x%config%");
  EXPECT_EQ(pages.project.Validate(),
            u"Config Name cannot contain %CONFIG% as it would cause recursion, CONFIG is a reserved variable name "
            u"in the Delphi Action\r\n");
  // A lone space counts as blank.
  pages.project.cboConfig->SetText(u" ");
  EXPECT_EQ(pages.project.Validate(), u"Project Config cannot be blank!\r\n");
  // The configuration is still blank here, yet the project-file message comes back alone.
  pages.project.txtProjectFile->SetText(u"x.bdsproj");
  EXPECT_EQ(pages.project.Validate(), u"You need to supply the path to the .dpr file (not the .bdsproj)\r\n");
}

TEST_F(DelphiPagesTest, LoadProjectSettingsFillsEveryPageButTheLibraryPath) {
  Write("old.dpr", "program old;");
  // The stack size of 8192 is $2000 in hex and O=0 turns optimisation off; both are checked on
  // their own pages after the load.
  Write("old.dof", "[Compiler]\r\nO=0\r\n[Linker]\r\nMinStackSize=8192\r\n[Directories]\r\nSearchPath=..\\src\r\n");
  Write("w.txt", kWarnings);
  TPageSet pages(Path("w.txt"));
  TDelphiCompilerAction action;
  action.SetDelphiVersion(V::Delphi7);
  action.SetProjectFile(Path("old.dpr"));
  // The library path and its flag are set in the action beforehand, to show that loading a
  // project's settings leaves these two as they were.
  action.Options().SetLibraryPath(u"mine");
  action.Options().SetAlwaysUseDelphiLibraryPath(true);
  pages.Read(action);
  // Asserted, because the load that follows depends on the .dof having been found when the action
  // was read.
  ASSERT_EQ(pages.project.SettingsFile(), Path("old.dof"));
  EXPECT_EQ(pages.project.LoadProjectSettings(action), String());
  EXPECT_FALSE(pages.compiler.Box(u"Optimisation")->GetChecked());
  EXPECT_EQ(pages.linker.txtMinStack->GetText(), u"$00002000");
  EXPECT_EQ(pages.dirs.txtSearchPath->GetText(), u"..\\src");
  EXPECT_EQ(pages.dirs.txtLibraryPath->GetText(), u"mine");
  EXPECT_TRUE(pages.dirs.chkGlobalLibraryPath->GetChecked());
  // 2007 and later need a configuration.
  Write("old.dproj", "<Project xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\"/>");
  // The .dproj is written before this switch so that detection for 2007 can find it. Its root is
  // empty and lists no configuration, and the field is cleared as well, leaving the blank name as
  // the reason for refusal.
  SelectVersion(pages.project, V::Delphi2007);
  pages.project.cboConfig->SetText(String());
  EXPECT_EQ(pages.project.LoadProjectSettings(action), u"Config is blank, unable to load settings!");
}

TEST_F(DelphiPagesTest, TheFilterIndexGoesThroughTheRegistry) {
  // The folders are redirected before the first read, because the default of 1 shows only while no
  // index has been stored.
  UseTempProductFolders();
  EXPECT_EQ(ReadProjectFilter(), 1);
  WriteProjectFilter(3);
  EXPECT_EQ(ReadProjectFilter(), 3);
}

TEST_F(DelphiPagesTest, WarningsModelStoresOnlyDifferences) {
  TStringList defs;
  defs.SetText(FromUtf8(kWarnings));
  TCompilerWarningsModel model;
  model.LoadDefinitions(defs);
  ASSERT_EQ(model.Rows.size(), 3u);
  EXPECT_EQ(model.Rows[0].Description, u"Symbol deprecated");
  EXPECT_EQ(model.Rows[0].Value, u"True");
  EXPECT_EQ(model.Rows[2].Value, u"Error");
  TStringList settings;
  // The four lines cover the cases: 2 against a default of 0 is kept, 1 against a default of 1 is
  // no difference and is dropped, x counts as 0 and so differs from 2, and a name without a
  // definition is ignored. Two entries remain.
  settings.SetText(u"UNSAFE_TYPE=2\r\nSYMBOL_DEPRECATED=1\r\nZERO_NIL_COMPAT=x\r\nUNKNOWN=0\r\n");
  model.ApplySettings(settings);
  EXPECT_TRUE(model.IsChanged(model.Rows[1]));
  EXPECT_FALSE(model.IsChanged(model.Rows[0]));
  EXPECT_EQ(model.Rows[2].Value, u"False");  // no number counts as 0
  EXPECT_EQ(model.Settings().CommaText(), u"UNSAFE_TYPE=2,ZERO_NIL_COMPAT=0");
  model.Defaults();
  EXPECT_TRUE(model.Settings().IsEmpty());
  // The page cannot open without its definitions.
  EXPECT_THROW(TDelphiCompilerFrame(Path("missing.txt")), Exception);
}

TEST_F(DelphiPagesTest, AlignmentFollowsTheReleaseAndSizesShowAsHex) {
  Write("w.txt", kWarnings);
  TPageSet pages(Path("w.txt"));
  TDelphiCompilerAction action;
  action.SetDelphiVersion(V::Delphi5);
  // Delphi 5 has only a check box for alignment, so 4 is shown as checked and the exact size is
  // lost when the page is written.
  action.Options().SetRecordFieldAlign(fa4);
  // 16384 is $4000, shown with leading zeros to eight digits.
  action.Options().SetMinStackSize(16384);
  pages.Read(action);
  EXPECT_TRUE(pages.compiler.chkAlignedFields->GetVisible());
  EXPECT_TRUE(pages.compiler.chkAlignedFields->GetChecked());
  EXPECT_EQ(pages.linker.txtMinStack->GetText(), u"$00004000");
  TDelphiCompilerAction d5;
  pages.Write(d5);
  EXPECT_EQ(d5.Options().GetRecordFieldAlign(), fa8);  // the check box writes 8
  EXPECT_EQ(d5.Options().GetMinStackSize(), 16384u);
  SelectVersion(pages.project, V::Delphi6);
  EXPECT_FALSE(pages.compiler.chkAlignedFields->GetVisible());
  // The list runs 1, 2, 4, 8, 16, so index 1 means an alignment of 2.
  pages.compiler.cboFieldAlign->SetItemIndex(1);
  TDelphiCompilerAction d6;
  pages.Write(d6);
  EXPECT_EQ(d6.Options().GetRecordFieldAlign(), fa2);
  // A text that is no integer is refused and the old value kept.
  pages.linker.txtMaxStack->SetText(u"lots");
  // Decimal text is accepted beside the "$" form: 4194304 equals $00400000. Validate therefore
  // reports the maximum stack alone.
  pages.linker.txtImageBase->SetText(u"4194304");
  EXPECT_EQ(pages.linker.Validate(), (std::vector<String>{u"Invalid integer value for Max Stack Size: lots"}));
  // The action written a moment ago is used again on purpose: its stored maximum must survive a
  // second write in which that field holds no number, while the image base beside it is still
  // updated.
  const uint32_t before = d6.Options().GetMaxStackSize();
  pages.Write(d6);
  EXPECT_EQ(d6.Options().GetMaxStackSize(), before);
  EXPECT_EQ(d6.Options().GetImageBase(), 4194304u);
  // Warnings and external TD32 by release.
  SelectVersion(pages.project, V::Delphi6);
  EXPECT_FALSE(pages.compiler.btnWarnings->GetEnabled());
  SelectVersion(pages.project, V::Delphi2005);
  // The releases chosen here lie on both sides of each switch; they do not fix the exact release
  // at which it happens.
  EXPECT_TRUE(pages.compiler.btnWarnings->GetEnabled());
  EXPECT_FALSE(pages.linker.chkExternalTD32->GetEnabled());
  SelectVersion(pages.project, V::DelphiXE);
  EXPECT_TRUE(pages.linker.chkExternalTD32->GetEnabled());
}

TEST_F(DelphiPagesTest, FrameworkFollowsThePlatformAndCBuilderOutputTheRelease) {
  Write("w.txt", kWarnings);
  TPageSet pages(Path("w.txt"));
  TDelphiCompilerAction action;
  action.SetDelphiVersion(V::Delphi11);
  pages.Read(action);
  // The list index is the enum's ordinal. VCL is chosen first, so that the forced change to FMX on
  // macOS and the return to VCL on Win32 both show.
  pages.dirs.cboFramework->SetItemIndex(static_cast<int>(TFrameWorkType::VCL));
  SelectPlatform(pages.project, P::OSX64);
  EXPECT_EQ(pages.dirs.cboFramework->GetItemIndex(), static_cast<int>(TFrameWorkType::FMX));
  // The expected text comes from the same lookup the product offers, so the check is that the page
  // follows the new release, platform and framework, not what the prefixes are.
  EXPECT_EQ(pages.dirs.txtNamespaces->GetText(),
            TNamespacePrefix::GetNamespacePrefixes(V::Delphi11, P::OSX64, TFrameWorkType::FMX));
  SelectPlatform(pages.project, P::Win32);
  EXPECT_EQ(pages.dirs.cboFramework->GetItemIndex(), static_cast<int>(TFrameWorkType::VCL));
  SelectVersion(pages.project, V::Delphi2010);
  EXPECT_FALSE(pages.dirs.cboFramework->GetVisible());

  TCBuilderOutputFrame& cb = pages.cbuilder;
  // The last choice, all outputs, is selected while available. At 2005 it is disabled, and the
  // selection falls back to DCUs so that no disabled choice stays active.
  cb.ClickOutput(3);
  SelectVersion(pages.project, V::Delphi2005);
  EXPECT_TRUE(cb.rbOutput[0]->GetChecked());
  EXPECT_FALSE(cb.rbOutput[3]->GetEnabled());
  EXPECT_FALSE(cb.txtOBJ->GetEnabled());
  SelectVersion(pages.project, V::Delphi2007);
  // The choice is available again at 2007, but the OBJ field stays disabled, the fallback at 2005
  // having moved the selection to DCUs.
  EXPECT_TRUE(cb.rbOutput[3]->GetEnabled());
  EXPECT_FALSE(cb.txtOBJ->GetEnabled());
  // The HPP box goes with the C++ object output: it is off for C objects and on after the next
  // click.
  cb.ClickOutput(1);
  EXPECT_FALSE(cb.chkHPP->GetEnabled());
  cb.ClickOutput(2);
  EXPECT_TRUE(cb.chkHPP->GetEnabled());
}

TEST_F(DelphiPagesTest, PlatformSDKSourceByReleaseAndPlatform) {
  TPlatformSDKFrame page;
  struct Case {
    V version;
    P platform;
    TPlatformSDKType source;
    // The flags are the expected enabled states of the source list, the SDK file, the system root,
    // the library path and the framework path. A custom SDK takes a root and a library path on
    // Linux but a root and a framework path on macOS; a file SDK takes just the file, and a
    // project SDK none of the four fields.
    bool list, file, root, lib, framework;
  } cases[] = {
      {V::DelphiXE4, P::OSX32, CustomSDK, false, false, false, false, false},
      {V::Delphi11, P::Win64, CustomSDK, false, false, false, false, false},
      {V::Delphi11, P::Linux64, CustomSDK, true, false, true, true, false},
      {V::Delphi11, P::OSX64, CustomSDK, true, false, true, false, true},
      {V::DelphiXE5, P::OSX32, FileSDK, true, true, false, false, false},
      {V::Delphi12, P::OSXARM64, ProjectSDK, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    // The source is set before the change is announced, because the fields depend on it as well as
    // on release and platform. One page serves the whole table, so each row also shows that
    // nothing is left from the row before.
    page.cboSource->SetItemIndex(static_cast<int>(c.source));
    page.DelphiVersionChange(c.version, c.platform, false, String());
    // The label names the row in a failure message, since the expectations share their lines.
    const std::string at = ToUtf8(CompilerVersionString(c.version) + u" " + PlatformToString(c.platform));
    EXPECT_EQ(page.cboSource->GetEnabled(), c.list) << at;
    EXPECT_EQ(page.txtSDKFile->GetEnabled(), c.file) << at;
    EXPECT_EQ(page.txtSysRoot->GetEnabled(), c.root) << at;
    EXPECT_EQ(page.txtLibPath->GetEnabled(), c.lib) << at;
    EXPECT_EQ(page.txtFrameworkPath->GetEnabled(), c.framework) << at;
  }
  // The label follows the platform of the last row.
  EXPECT_EQ(page.lblPlatform->GetText(), u"OSXARM64");
}

TEST_F(DelphiPagesTest, ResourceCompilerChoiceFillsParameters) {
  TDelphiResourceCompilerFrame page;
  TDelphiCompilerAction action;
  page.ReadActionData(action);
  EXPECT_FALSE(page.txtLocation->GetEnabled());
  // Both boxes are set by hand, so that exactly one is checked when ChangeCompiler looks at them.
  page.rbCompiler[0]->SetChecked(false);
  page.rbCompiler[2]->SetChecked(true);
  page.ChangeCompiler();
  EXPECT_EQ(page.txtParameters->GetText(), u"%1%");
  EXPECT_TRUE(page.txtLocation->GetEnabled());
  page.rbCompiler[2]->SetChecked(false);
  page.rbCompiler[0]->SetChecked(true);
  page.ChangeCompiler();
  EXPECT_FALSE(page.txtParameters->GetEnabled());
  EXPECT_EQ(page.txtParameters->GetText(), u"%1%");  // kept
}

TEST_F(DelphiPagesTest, ManifestFromACompiledResourceFile) {
  // The two bytes C3 A9 are one non-ASCII character in UTF-8. A conversion on the way from the
  // resource to the file would change them and break the comparison below.
  Write("app.manifest", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><assembly>\xC3\xA9</assembly>");
  // Resource type 24 is a manifest and 1 is its id.
  Write("app.rc", "1 24 \"app.manifest\"\n");
  if (!CompileRes("app.rc", "app.res")) GTEST_SKIP() << "llvm-rc is not installed";
  Write("app.dpr", "program app;");
  TDelphiResourceCompilerFrame page;
  TDelphiCompilerAction action;
  page.ReadActionData(action);
  page.RegenerateManifestFile(Path("app.dpr"));
  EXPECT_EQ(Read("appManifest.xml"), Read("app.manifest"));
  EXPECT_EQ(page.txtManifest->GetText(), Path("appManifest.xml"));
  EXPECT_TRUE(page.chkIncludeManifest->GetChecked());

  // A .res without a manifest: the message, and the previous manifest is back.
  Write("other.rc", "2 24 \"app.manifest\"\n");
  // This resource has type 24 too, but id 2, and is not accepted as the project's manifest.
  ASSERT_TRUE(CompileRes("other.rc", "app.res"));
  try {
    page.RegenerateManifestFile(Path("app.dpr"));
    // Reached only if the call returns. The message is compared in full, which EXPECT_THROW cannot
    // do.
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"The projects res file does not contain any manifest information. Unable to create manifest file. "
              u"\r\n[" +
                  Path("app.res") + u"]");
  }
  // The failed run leaves the earlier manifest in place, with the .bak copy beside it.
  EXPECT_EQ(Read("appManifest.xml"), Read("app.manifest"));
  EXPECT_TRUE(Has("appManifest.xml.bak"));

  // Truncated: refused, nothing lost.
  const std::string res = Read("app.res");
  // Entries of a .res file are padded to four bytes, at most three of them filler, so cutting five
  // reaches into real content.
  Write("app.res", res.substr(0, res.size() - 5));
  EXPECT_THROW(page.RegenerateManifestFile(Path("app.dpr")), Exception);
  EXPECT_EQ(Read("appManifest.xml"), Read("app.manifest"));
  std::filesystem::remove(dir_ + "/app.res");
  try {
    page.RegenerateManifestFile(Path("app.dpr"));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              u"The projects res file does not exist. Unable to create manifest file. \r\n[" + Path("app.res") + u"]");
  }
  EXPECT_EQ(Read("appManifest.xml"), Read("app.manifest"));
}

TEST_F(DelphiPagesTest, IconGroupBecomesAnIcoFile) {
  // A 1x1 32-bit icon: its bitmap header, one pixel and the mask row.
  std::string image = std::string("\x28\0\0\0\1\0\0\0\2\0\0\0\1\0\x20\0", 16) + std::string(24, '\0');
  // The pixel takes four bytes and the mask row, padded to 32 bits, another four. Together with
  // the 40-byte header the image is 48 bytes; the header gives a height of 2 because it counts the
  // mask too.
  image += std::string("\x11\x22\x33\xFF\0\0\0\0", 8);
  // The lengths are passed explicitly because a plain literal would end at its first zero byte.
  std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string("\1\1\0\0\1\0\x20\0", 8);
  // The directory entry ends with the image size, $30 or 48, and its offset, $16 or 22: 6 bytes of
  // file header plus 16 for this one entry.
  ico += std::string("\x30\0\0\0\x16\0\0\0", 8) + image;
  Write("main.ico", ico);
  Write("icon.rc", "MAINICON ICON \"main.ico\"\n");
  if (!CompileRes("icon.rc", "icon.res")) GTEST_SKIP() << "llvm-rc is not installed";
  const auto entries = ReadResourceFile(Path("icon.res"));
  const auto extracted = ExtractIcon(entries, u"MAINICON");
  ASSERT_TRUE(extracted.has_value());
  // The resource compiler stores the directory and the image as separate resources, so equality
  // shows that the size and offset fields were rebuilt correctly.
  EXPECT_EQ(*extracted, ico);
  EXPECT_FALSE(ExtractIcon(entries, u"OTHER").has_value());

  // The project page takes MAINICON of the .dpr's .res; with neither .res nor .rsb it clears.
  Write("icon.dpr", "program icon;");
  TDelphiProjectPage page;
  page.txtProjectFile->SetText(Path("icon.dpr"));
  // A file name is put in first so that its removal can be seen: an icon from the .res fills the
  // preview but has no file to name.
  page.txtIconFile->SetText(u"old.ico");
  page.LoadProjectIcon();
  EXPECT_EQ(page.IconPreview, ico);
  EXPECT_EQ(page.txtIconFile->GetText(), String());
  std::filesystem::remove(dir_ + "/icon.res");
  page.LoadProjectIcon();
  EXPECT_TRUE(page.IconPreview.empty());
  // A project without an icon is a normal case and reports no message.
  EXPECT_TRUE(page.LastError.empty());
  Write("icon.dproj", "<Project/>");
  EXPECT_EQ(TDelphiProjectPage::DprInsteadOf(Path("icon.dproj")), Path("icon.dpr"));
  EXPECT_EQ(TDelphiProjectPage::DprInsteadOf(Path("icon.dpr")), String());
}

TEST_F(DelphiPagesTest, VersionInfoRules) {
  TDelphiVersionInfoFrame page;
  // The sets differ in kind, and only the first has the kind this page works with; it is the one
  // picked further down when the name is blank.
  page.PropertySets = {{u"Shared", u"Win32 Version Info"}, {u"Keys", u"Version Info Keys"}};
  TDelphiCompilerAction action;
  action.VISetIncludeVerInfo(true);
  action.VISetLocale(0x7777);  // in no list
  // The last line has a value but no name, and it is missing from the keys written later.
  action.VISetVersionInfoKeys(u"CompanyName=Orvel\r\nFileVersion=0.0.0.0\r\n=dropped\r\n");
  page.ReadActionData(action);
  EXPECT_EQ(page.cboLocale->GetItemIndex(), -1);
  page.chkAutoFile->SetChecked(true);
  page.spinMajor->SetValue(2);
  page.spinBuild->SetValue(7);
  // With the automatic file version on, the four numbers are joined into the key: major 2, minor
  // and release 0, build 7 give 2.0.0.7.
  page.ChangeVersionNumber();
  EXPECT_EQ(page.Keys.Values(u"FileVersion"), u"2.0.0.7");
  page.chkFromDOF->SetChecked(true);
  page.UpdateControls();
  EXPECT_FALSE(page.spinMajor->GetEnabled());
  // Taking the version from the settings file switches the automatic product version on as well,
  // though only the file box was checked above.
  EXPECT_TRUE(page.chkAutoProduct->GetChecked());
  TDelphiCompilerAction written;
  page.WriteActionData(written);
  // With no locale selected, the unlisted value does not reach the new action, which holds 3081.
  EXPECT_EQ(written.VIGetLocale(), 3081);
  EXPECT_EQ(written.VIGetVersionInfoKeys(), u"CompanyName=Orvel\r\nFileVersion=2.0.0.7\r\n");
  TDelphiVersionInfoFrame reread;
  reread.ReadActionData(written);
  EXPECT_FALSE(reread.spinMajor->GetEnabled());
  EXPECT_TRUE(reread.chkAutoFile->GetChecked() && reread.chkAutoProduct->GetChecked());
  // A shared version-info set takes the keys, locale and attributes away.
  page.chkUsePropertySet->SetChecked(true);
  // The name is cleared so that UpdateControls has to choose a set itself.
  page.cboPropertySet->SetText(String());
  page.UpdateControls();
  EXPECT_EQ(page.cboPropertySet->GetText(), u"Shared");
  EXPECT_FALSE(page.gridKeys->GetEnabled());
  EXPECT_FALSE(page.cboLocale->GetEnabled());
  EXPECT_FALSE(page.pnlAttributes->GetEnabled());
  EXPECT_FALSE(page.chkFromDOF->GetChecked());
  EXPECT_TRUE(page.chkInclude->GetEnabled());
  // The writable interface adds a missing key.
  IWritableVersionInformation& info = page;
  info.SetProductVersionString(u"9");
  EXPECT_EQ(page.Keys.Values(u"ProductVersion"), u"9");
  // 3081 is 12 * 256 + 9, hence 0C09.
  EXPECT_EQ(LocaleIdText(3081), u"$0C09");
}

TEST_F(DelphiPagesTest, VersionInfoLoadsFromTheSettingsFile) {
  Write("old.dof",
        "[Version Info]\r\nIncludeVerInfo=1\r\nMajorVer=5\r\nBuild=44\r\nSpecial=1\r\nLocale=1036\r\n"
        "[Version Info Keys]\r\nCompanyName=Old\r\nFileVersion=5.0.0.44\r\n");
  TDelphiVersionInfoFrame page;
  TDelphiCompilerAction action;
  action.SetDelphiVersion(V::Delphi7);
  action.VISetVersionInfoKeys(u"Kept=1\r\n");
  page.ReadActionData(action);
  TDelphiCompilerOptions unused;
  // The page is given the .dpr and reads the .dof beside it, which fits the Delphi 7 of the action
  // read before. The options object goes unused because version information comes straight from
  // the file.
  page.LoadSettingsFromProject(Path("old.dpr"), unused);
  EXPECT_EQ(page.LastError, String());
  EXPECT_EQ(page.spinMajor->GetValue(), 5);
  EXPECT_EQ(page.spinBuild->GetValue(), 44);
  EXPECT_TRUE(page.chkSpecial->GetChecked());
  // 1036 is 4 * 256 + 12, hence 040C.
  EXPECT_EQ(page.lblLocale->GetText(), u"$040C");
  EXPECT_EQ(page.Keys.Values(u"FileVersion"), u"5.0.0.44");
  page.LoadSettingsFromProject(Path("none.dpr"), unused);
  // A missing settings file is reported through LastError and does not raise.
  EXPECT_NE(page.LastError, String());
}

TEST_F(DelphiPagesTest, PagesSaveAndReloadThroughAProject) {
  // The project types, the options class and the action class are registered before anything is
  // written or read, since the reader needs them to rebuild objects from the file.
  projtest::EnsureProjectTypes();
  RegisterCompilerOptionsClass();
  TSerializationRegistry::RegisterClass(TDelphiCompilerAction::StaticClassInfo(), String());
  Write("w.txt", kWarnings);
  TPageSet pages(Path("w.txt"));
  auto action = std::make_shared<TDelphiCompilerAction>();
  action->SetDelphiVersion(V::Delphi11);
  pages.Read(*action);
  // One value is changed on each page, so a page that fails to store or read its part fails an
  // expectation of its own.
  pages.project.txtExtra->SetText(u"-$D+");
  pages.compiler.WarningSettings.SetText(u"UNSAFE_TYPE=1");
  pages.linker.txtImageBase->SetText(u"$00500000");
  pages.dirs.txtOutput->SetText(u"out");
  pages.versionInfo.spinMinor->SetValue(4);
  pages.resources.txtManifest->SetText(u"m.xml");
  pages.sdk.txtSysRoot->SetText(u"/sdk");
  pages.cbuilder.ClickOutput(2);
  pages.Write(*action);

  auto project = TQLProject::Create();
  // The action is hung below the root action of the start list, so it is saved as part of the
  // project and found again as child 0.
  action->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());
  TXMLWriter writer;
  ASSERT_TRUE(writer.WriteProject(project)) << ToUtf8(writer.LastError());
  ASSERT_TRUE(writer.WriteToFile(Path("p.qlx8"), nullptr));
  TProjectPtr loaded = TXMLProjectReader(cCurrentProjectFileVersion).LoadFromFile(Path("p.qlx8"));
  auto root = std::dynamic_pointer_cast<IQLProject>(loaded)->GetActionLists()->GetStartActionList()->GetRootAction();
  auto again = std::dynamic_pointer_cast<TDelphiCompilerAction>(root->GetChildAction(0));
  ASSERT_TRUE(again);
  // A second page set starts without the typed values, so what it shows can only come from the
  // loaded action.
  TPageSet reread(Path("w.txt"));
  reread.Read(*again);
  EXPECT_EQ(reread.project.txtExtra->GetText(), u"-$D+");
  // The text was set without a line end, but the list gives one back after each line.
  EXPECT_EQ(reread.compiler.WarningSettings.Text(), u"UNSAFE_TYPE=1\r\n");
  EXPECT_EQ(reread.linker.txtImageBase->GetText(), u"$00500000");
  EXPECT_EQ(reread.dirs.txtOutput->GetText(), u"out");
  EXPECT_EQ(reread.versionInfo.spinMinor->GetValue(), 4);
  EXPECT_EQ(reread.resources.txtManifest->GetText(), u"m.xml");
  EXPECT_EQ(reread.sdk.txtSysRoot->GetText(), u"/sdk");
  EXPECT_TRUE(reread.cbuilder.rbOutput[2]->GetChecked());
}

TEST_F(DelphiPagesTest, GlobalOptionPages) {
  TQLDelphiOptFrame general;
  // The lookup is replaced so that the result does not depend on the system's code page tables.
  // Locale 3081 leads to code page 1252, hence the name expected below.
  general.CodePageName = [](unsigned id) { return id == 1252 ? String(u"ANSI - Latin I") : String(u"unknown"); };
  general.InitPage({});
  // Four more entries than the 26 on the project page.
  EXPECT_EQ(general.cboVersion->GetItems().Count(), 30);
  EXPECT_EQ(general.cboVersion->GetItems().IndexOf(u"C++ Builder 7"), -1);
  TQLDelphiOptions options;
  options.SetDefaultLocale(3081);
  options.SetDefaultCompilerVersion(V::Delphi11);
  general.ReadOptions(options);
  EXPECT_EQ(general.lblLocale->GetText(), u"$0C09");
  EXPECT_EQ(general.cboVersion->GetText(), u"Delphi 11");
  EXPECT_EQ(general.lblCodePage->GetText(), u"ANSI - Latin I");
  options.SetDefaultLocale(0x7777);
  general.ReadOptions(options);
  EXPECT_EQ(general.cboLocale->GetItemIndex(), -1);
  general.WriteOptions(options);
  EXPECT_EQ(options.GetDefaultLocale(), 0x7777);  // nothing selected, nothing changed

  TQLDelphiLibPathOptFrame1 p1;
  TQLDelphiLibPathOptFrame2 p2;
  TQLDelphiLibPathOptFrame3 p3;
  TQLDelphiLibPathOptFrame4 p4;
  TQLDelphiLibPathOptFrame5 p5;
  TQLDelphiLibPathOptFrame6 p6;
  // The first library page gets the whole list because its registry box switches the path fields
  // on the other pages as well.
  const TOptionPages all = {&general, &p1, &p2, &p3, &p4, &p5, &p6};
  p1.InitPage(all);
  options.SetUseReg(true);
  options.SetPlatformLibraryPath(P::Linux64, V::Delphi11, u"/lib/d11");
  // The casts give the braces one element type; the pages are of different classes, and the loop
  // could not deduce a type from them.
  for (TQLDelphiLibPathOptFrame* page :
       {static_cast<TQLDelphiLibPathOptFrame*>(&p1), static_cast<TQLDelphiLibPathOptFrame*>(&p2),
        static_cast<TQLDelphiLibPathOptFrame*>(&p6)})
    page->ReadOptions(options);
  p1.ReadOptions(options);
  EXPECT_FALSE(p2.Fields[0].Box->GetEnabled());
  EXPECT_EQ(p2.Fields.back().Box->GetText(), String());
  // The field is found by release and platform, so the test does not depend on the order of the
  // fields.
  auto d11linux = std::find_if(p2.Fields.begin(), p2.Fields.end(), [](const TLibPathField& f) {
    return f.Version == V::Delphi11 && f.Platform == P::Linux64;
  });
  // Asserted because the next line goes through the iterator.
  ASSERT_NE(d11linux, p2.Fields.end());
  EXPECT_EQ(d11linux->Box->GetText(), u"/lib/d11");  // shown though disabled
  p1.chkUseRegistry->SetChecked(false);
  // The third page is checked below although its options were never read: the click alone has to
  // reach it through the list.
  p1.ClickUseRegistry();
  for (const TQLDelphiLibPathOptFrame* page :
       {static_cast<TQLDelphiLibPathOptFrame*>(&p1), static_cast<TQLDelphiLibPathOptFrame*>(&p3),
        static_cast<TQLDelphiLibPathOptFrame*>(&p6)})
    EXPECT_TRUE(page->Fields[0].Box->GetEnabled()) << ToUtf8(page->GetPageName());
  d11linux->Box->SetText(u"/new");
  // The second page stores the path and the first stores the registry flag, so both have to be
  // written.
  p2.WriteOptions(options);
  p1.WriteOptions(options);
  EXPECT_EQ(options.GetPlatformLibraryPath(P::Linux64, V::Delphi11), u"/new");
  EXPECT_FALSE(options.GetUseReg());
  EXPECT_EQ(p6.Fields.size(), 14u);
}

}  // namespace
}  // namespace ql::delphipack
