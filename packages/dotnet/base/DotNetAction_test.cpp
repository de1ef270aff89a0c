// The tool base over a framework list of the test's own: default versions, the checks before a
// run, the tool path by kind, the version panel, and the registry lookups.
#include "packages/dotnet/base/DotNetAction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/variables/Namespace.h"
#include "core/interfaces/Validation.h"
#include "core/actions/Validation.ErrorList.h"
#include "packages/dotnet/base/RegistryLookups.h"
#include "packages/dotnet/nant/NAntAction.h"
#include "packages/dotnet/pages/DotNetToolPages.h"
#include "packages/dotnet/tools/ResourceTools.h"
#include "core/process/CommandLine.Builder.h"
#include "platform/win/Registry.h"
#include "tests/support/TempFolder.h"

namespace ql::dotnetpack {
namespace {

// A list the test writes; versions found without case as the real one does.
class TListService final : public IDotNetFrameWorkInfoService {
 public:
  int GetInstalledFrameWorkCount() const override { return static_cast<int>(List.size()); }
  // An index out of range raises through at() instead of reading past the list.
  IQLDotNetFrameWorkPtr GetFrameWork(int index) const override { return List.at(static_cast<size_t>(index)); }
  // The first match wins, so of two entries for v4.0 the one added earlier is found.
  IQLDotNetFrameWorkPtr GetFrameWorkByVersion(const String& version) const override {
    for (const auto& f : List)
      if (SameText(f->GetFrameWorkVersion(), version)) return f;
    return nullptr;
  }
  IQLDotNetFrameWorkPtr GetHighestFramework() const override { return nullptr; }
  void Refresh() override {}
  // The 64-bit framework folder is empty unless a test passes one, which makes a ta64 action see
  // the version as not installed.
  void Add(const String& version, const String& folder, const String& sdk, const String& folder64 = String()) {
    List.push_back(std::make_shared<TQLDotNetFrameWork>(version, VersionToBigInt(version), folder, folder64, String(),
                                                        sdk, String(), version, String(), this));
  }
  std::vector<IQLDotNetFrameWorkPtr> List;
};

template <TQLDotNetToolType Kind>
class TTool final : public TQLDotNetAction {
 public:
  // InitDefaultVersion asks for the minimum and the kind, so it runs in the body, once FMinimum is
  // set and the overrides of this class are in force. The framework list has to be filled before a
  // tool is constructed, or its default is not found.
  explicit TTool(String minimum = u"v1.0") : FMinimum(std::move(minimum)) { InitDefaultVersion(); }
  String GetMinimumSDKVersion() const override { return FMinimum; }
  TQLDotNetToolType GetDotNetToolType() const override { return Kind; }
  String GetDotNetTool() const override { return u"tool.exe"; }

 private:
  String FMinimum;
};

// Gives each test its own folder, environment, framework list and message context. The framework
// list is shared by the process, so it is swapped in SetUp and put back in TearDown.
class DotNetBase : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("QL_MACHINE_DIR", (folder.Path() / "machine").string());
    env.Set("QL_USER_DIR", (folder.Path() / "user").string());
    // The replaced list is kept because TearDown has to hand it back.
    FPrevious = ReplaceDotNetFrameWorkInfoService(FList);
  }
  // Without this, later tests in the same process would look versions up in this test's list.
  void TearDown() override { ReplaceDotNetFrameWorkInfoService(FPrevious); }
  // Returns the folder with a closing "/", so a test can append a file name directly. Asking twice
  // for one name is harmless and gives the same text.
  String Dir(const std::string& name) {
    std::filesystem::create_directories(folder.Path() / name);
    return FromUtf8((folder.Path() / name).string()) + u"/";
  }
  // Runs the checks before a command line and returns the messages they sent, with "ok" added at
  // the end when they passed. A passing action without messages therefore gives exactly one "ok".
  template <class A>
  std::vector<String> Errors(A& action) {
    action.StartAction(FContext);
    const bool ok = action.BeforeGetCommandLine();
    std::vector<String> texts;
    for (const auto& m : FContext->Messages) texts.push_back(m.Text);
    // FContext serves several calls in one test, so messages left here would show up in the next
    // result.
    FContext->Messages.clear();
    if (ok) texts.push_back(u"ok");
    return texts;
  }
  testsupport::TTempFolder folder;
  testsupport::TEnvironmentOverride env;
  std::shared_ptr<TListService> FList = std::make_shared<TListService>();
  IDotNetFrameWorkInfoServicePtr FPrevious;
  std::shared_ptr<acttest::TRecordingContext> FContext = std::make_shared<acttest::TRecordingContext>();
};

TEST_F(DotNetBase, DefaultsComeFromTheHostedVersionOrTheLastFrameworkWithAnSDK) {
  // With an empty list neither the hosted version nor the search for an SDK finds anything.
  EXPECT_EQ(GetDefaultFrameworkVersion(), u"None");
  EXPECT_EQ(GetDefaultSDKVersion(), u"None");
  FList->Add(u"v2.0", Dir("v2"), Dir("sdk2"));
  FList->Add(u"v3.5", Dir("v35"), Dir("sdk35"));
  // This entry is the hosted version but has no SDK. The SDK search then goes from index 2 down to
  // index 1 and stops at v3.5, before it reaches v2.0.
  FList->Add(u"V4.0", Dir("v4"), String());
  EXPECT_EQ(GetDefaultFrameworkVersion(), u"V4.0");  // as the list writes it
  EXPECT_EQ(GetDefaultSDKVersion(), u"v3.5");
}

TEST_F(DotNetBase, ANewActionWithoutADefaultStartsPinnedToItsMinimum) {
  auto sdkTool = std::make_shared<TTool<ttSDK>>();
  // The list is still empty, so the default is "None", which does not reach the minimum of v1.0,
  // and the constructor switches the override on.
  EXPECT_TRUE(sdkTool->GetOverrideSDKDefault());
  EXPECT_EQ(sdkTool->GetSDKVersion(), u"v1.0");
  auto errors = std::make_shared<TQLActionValidationError>(u"", u"", u"", u"", 0);
  EXPECT_FALSE(sdkTool->Validate(errors));
  ASSERT_EQ(errors->GetErrors().Count(), 1);
  // rfind with position 0 can match only at the start, so this tests the beginning of the text and
  // leaves the rest open.
  EXPECT_EQ(errors->GetErrors()[0].rfind(u".NET SDK=No .NET SDKs are currently installed.", 0), 0u);

  // Added without an SDK folder, which is enough for a framework tool to follow it as its default.
  FList->Add(u"v4.0", Dir("v4"), String());
  auto tool = std::make_shared<TTool<ttFramework>>();
  EXPECT_FALSE(tool->GetOverrideSDKDefault());
  tool->SetSDKVersion(u"v2.0");  // lost while the default is followed
  EXPECT_EQ(tool->GetSDKVersion(), u"v4.0");
  auto picky = std::make_shared<TTool<ttFramework>>(u"v4.5");  // the default is too old
  EXPECT_TRUE(picky->GetOverrideSDKDefault());
  EXPECT_EQ(picky->GetSDKVersion(), u"v4.5");
  // The pinned v4.5 passes the minimum check because it equals the minimum, and fails afterwards
  // because the list holds only v4.0.
  EXPECT_EQ(Errors(*picky)[0].rfind(u"The .NET Framework version you are trying to use (v4.5) is not installed.", 0),
            0u);
  // This value is kept, since the override is on. Although v4.0 is installed, the minimum check
  // comes before the folder check and decides the message.
  picky->SetSDKVersion(u"v4.0");
  EXPECT_EQ(Errors(*picky),
            std::vector<String>{u"The current SDK version (v4.0) is less than the minimum version required (v4.5)"});
}

TEST_F(DotNetBase, TheChecksBeforeTheCommandLineNameTheMissingVersion) {
  FList->Add(u"v4.0", Dir("v4"), String());
  TTool<ttFramework> framework;
  EXPECT_EQ(Errors(framework), std::vector<String>{u"ok"});
  // The entry has no 64-bit folder, so the same version that just passed now fails, and the
  // message adds the bitness.
  framework.SetArchitecture(ta64);
  EXPECT_EQ(Errors(framework), std::vector<String>{u"The .NET Framework version you are trying to use (v4.0 64-bit) "
                                                   u"is not installed. Change the version in the action properties "
                                                   u"or the default in the Quillon Options."});
  TTool<ttSDK> sdk;
  sdk.SetOverrideSDKDefault(true);
  // The version is listed, but its SDK folder is empty, and that counts as not installed for an
  // SDK tool.
  sdk.SetSDKVersion(u"v4.0");
  EXPECT_EQ(Errors(sdk)[0].rfind(u"The .NET SDK version you are trying to use (v4.0) is not installed.", 0), 0u);
  TTool<ttBoth> both;
  both.SetOverrideSDKDefault(true);
  // An unlisted version leaves both folders empty, so the second attempt for ttBoth fails too and
  // the message names both kinds.
  both.SetSDKVersion(u"v9.0");
  EXPECT_EQ(Errors(both)[0].rfind(u"The .NET Framework or SDK version you are trying to use (v9.0) is", 0), 0u);
}

TEST_F(DotNetBase, TheToolPathFollowsTheKind) {
  const String sdk = Dir("sdk");
  FList->Add(u"v4.0", Dir("v4"), sdk);
  // An empty file is enough, because GetExecutable only asks whether it exists.
  std::ofstream(folder.Path() / "sdk" / "tool.exe") << "";
  TTool<ttBoth> both;  // missing in the framework folder: the SDK's
  EXPECT_EQ(both.GetExecutable(), sdk + u"tool.exe");
  TTool<ttFramework> framework;
  // No tool.exe was made in this folder: for a single kind the path is returned without a look at
  // the disk.
  EXPECT_EQ(framework.GetExecutable(), Dir("v4") + u"tool.exe");
  framework.SetOverrideSDKDefault(true);
  // v3.0 is not in the list, so no framework is found and the path is empty.
  framework.SetSDKVersion(u"v3.0");
  EXPECT_EQ(framework.GetExecutable(), u"");
}

TEST_F(DotNetBase, TheVersionPanelListsEachAcceptedVersionOnce) {
  FList->Add(u"v1.1", Dir("v11"), Dir("sdk11"));
  FList->Add(u"v2.0", Dir("v2"), String());
  FList->Add(u"v4.0", Dir("v4"), Dir("sdk4"));
  // A second v4.0 in another folder must not give the combo box a second row.
  FList->Add(u"v4.0", Dir("v4b"), Dir("sdk4"));
  TTool<ttSDK> tool(u"v2.0");
  TDotNetToolGenericVersionFrame page;
  page.ReadActionData(tool);
  EXPECT_EQ(page.PageName(), u"SDK Version");
  EXPECT_EQ(page.cbSDKs->GetItems().Text(), u"v4.0\r\n");  // v1.1 too old, v2.0 without an SDK
  EXPECT_EQ(page.rbUseDefaultSDK->GetCaption(), u"Use default SDK version (v4.0)");
  EXPECT_TRUE(page.rbUseDefaultSDK->GetChecked());
  // Picks v4.0, which is also the default. The override must still be on after writing, so the
  // user's choice decides and not a difference between the versions.
  page.SelectSDK(0);
  page.chkUse64BitTools->SetChecked(true);
  page.WriteActionData(tool);
  EXPECT_TRUE(tool.GetOverrideSDKDefault());
  EXPECT_EQ(tool.GetSDKVersion(), u"v4.0");
  EXPECT_EQ(tool.GetArchitecture(), ta64);

  TTool<ttFramework> old(u"v4.5");  // the default is below the minimum
  TDotNetToolBaseFrame frame;
  frame.ReadActionData(old);
  EXPECT_EQ(frame.lblSDKVer->GetCaption(), u"Framework Version");
  EXPECT_EQ(frame.rbUseDefaultSDK->GetCaption(),
            u"Use default Framework version (v4.0) (Not a supported version for this action)");
  // A default below the minimum cannot be chosen, so the page has to start on the other radio
  // button.
  EXPECT_FALSE(frame.rbUseDefaultSDK->GetEnabled());
  EXPECT_TRUE(frame.rbUseSDK->GetChecked());
  // The action is pinned to v4.5, which is not installed, so there is no row to select.
  EXPECT_EQ(frame.cbSDKs->GetItemIndex(), -1);
}

TEST_F(DotNetBase, ResGenCompilesSeveralFilesOnlyAfterTheFirstFrameworks) {
  FList->Add(u"v1.1", Dir("v11"), Dir("sdk11"));
  FList->Add(u"v2.0", Dir("v20"), Dir("sdk20"));
  // Builds the command line for one version. When the action refuses, the messages come back
  // joined by "|", so a failed comparison shows the reason.
  const auto line = [&](const String& version) {
    auto root = std::make_shared<TRootAction>();
    const auto names = std::make_shared<TVariableNamespace>();
    root->SetVariableNameSpace(names);
    auto action = std::make_shared<TQLResGenAction>();
    action->SetParent(root);
    action->StartAction(FContext);
    // Has to precede SetSDKVersion, which ignores its value while the default is followed.
    action->SetOverrideSDKDefault(true);
    action->SetSDKVersion(version);
    action->GetInputFiles().Add(u"a.resx");
    // The space in the name shows that each file is quoted as its own argument after /compile.
    action->GetInputFiles().Add(u"b c.resx");
    action->SetOutputFile(u"out.resources");
    const auto builder = TCommandLine::Create();
    if (action->GetCommandLine(builder)) return builder->GetAsString();
    String texts;
    for (const auto& m : FContext->Messages) texts += m.Text + u"|";
    return texts;
  };
  // v1.1 gets the first input and the output file; v2.0 gets /compile with both inputs and no
  // output file.
  EXPECT_EQ(line(u"v1.1"), u"\"a.resx\" out.resources");
  EXPECT_EQ(line(u"v2.0"), u"/compile a.resx \"b c.resx\"");
}

TEST(NAnt, ARunnerCountsAsNewFromItsFileVersion) {
  EXPECT_TRUE(IsNewNAnt(FromUtf8(QL_TEST_FIXTURES "/versioninfo/version.exe")));  // 2.7
  EXPECT_FALSE(IsNewNAnt(FromUtf8(QL_TEST_FIXTURES "/versioninfo/pe-offset-outside.exe")));
  // A path that does not exist counts as not new and raises nothing.
  EXPECT_FALSE(IsNewNAnt(u"/nowhere/nant.exe"));
}

TEST_F(DotNetBase, RegistryLookups) {
  using win::TRegistry;
  EXPECT_EQ(ShortHex(10), u"A");
  EXPECT_EQ(ShortHex(0), u"0");
  const String guid = u"{00020430-0000-0000-C000-000000000046}";
  // Minor version 10 is written "10" in decimal and "A" in hexadecimal. Only the decimal key
  // exists at first, so the lookup has to reach its second spelling.
  TRegistry::SetString(win::HKEY_CLASSES_ROOT, u"TypeLib\\" + guid + u"\\1.10\\0\\win32", String(), u"decimal.tlb");
  EXPECT_EQ(FindTypLib(guid, 1, 10, 0), u"decimal.tlb");
  TRegistry::SetString(win::HKEY_CLASSES_ROOT, u"TypeLib\\" + guid + u"\\1.A\\0\\win32", String(), u"hex.tlb\\3");
  // The decimal key is still there, yet the hexadecimal one wins because it is tried first. The
  // value comes back as stored, with its "\3".
  EXPECT_EQ(FindTypLib(guid, 1, 10, 0), u"hex.tlb\\3");
  EXPECT_EQ(FindTypLib(guid, 2, 0, 0), u"");

  env.Set("QL_WINDIR", (folder.Path() / "win" / "Windows").string());
  // The folder does not exist yet, so the answer is empty until Dir creates it below.
  EXPECT_EQ(GetGACFolder(), u"");
  const String gac = Dir("win/Windows/assembly/GAC");
  EXPECT_EQ(GetGACFolder(), gac);
  // The registry value takes precedence over the existing folder and is returned even though
  // /nowhere is not on the disk.
  TRegistry::SetString(win::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Fusion", u"CacheLocation", u"/nowhere");
  EXPECT_EQ(GetGACFolder(), u"/nowhere");

  EXPECT_EQ(FindAssemblyKeyFolder(u"no separator"), u"");
  // The lower-case spelling is answered from the parent of the Windows folder, without the
  // registry.
  EXPECT_EQ(FindAssemblyKeyFolder(u"x\\primary interop assemblies"),
            FromUtf8((folder.Path() / "win").string()) + u"/Program Files/Microsoft.NET/Primary Interop Assemblies/");
  TRegistry::SetString(win::HKEY_LOCAL_MACHINE,
                       u"SOFTWARE\\Microsoft\\.NETFramework\\AssemblyFolders\\Primary Interop Assemblies", String(),
                       u"/pia");
  // The capitalised spelling takes the other way, to the default value written just above.
  EXPECT_EQ(FindAssemblyKeyFolder(u"x\\Primary Interop Assemblies"), u"/pia");

  TRegistry::CreateKey(win::HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Installer\\Assemblies\\C:|Tools|FxCopCmd.exe");
  TRegistry::CreateKey(win::HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Installer\\Assemblies\\D:|fxcopcmd.exe");
  // Both subkeys match when case is ignored, and the first one is returned. The leading backslash
  // of the key path has to be dropped for the key to be found.
  EXPECT_EQ(FindAssemblyPath(u"fxcopcmd.EXE", win::HKEY_CURRENT_USER, u"\\SOFTWARE\\Microsoft\\Installer\\Assemblies"),
            u"C:/Tools/FxCopCmd.exe");
  // A key without matching subkeys gives an empty path.
  EXPECT_EQ(FindAssemblyPath(u"x.exe", win::HKEY_CLASSES_ROOT, u"\\Installer\\Assemblies"), u"");
}

}  // namespace
}  // namespace ql::dotnetpack
