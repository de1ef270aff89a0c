// The SDK tool page models: what they read and write back, their enabling rules and their checks.
#include "packages/dotnet/sdktools/SDKToolPages.h"

#include "packages/dotnet/sdktools/ManifestPages.h"
#include "packages/dotnet/sdktools/StrongNamePages.h"

#include <gtest/gtest.h>

#include "core/actions/Root.h"
#include "core/variables/Namespace.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {
namespace {

// Checks the page models without showing a window. Each test fills an action, copies it to a page
// with ReadActionData, changes controls, and then checks the page or the action that
// WriteActionData filled. Changing a control is followed by a direct call of its click handler
// wherever an enabling or exclusion rule is under test. The fixture swaps the shared framework
// service for the list held here and puts the old one back afterwards; a test that needs
// frameworks adds them before it reads the page. Dialogs are answered by responders that the test
// sets.
class TNoFrameworks final : public IDotNetFrameWorkInfoService {
 public:
  int GetInstalledFrameWorkCount() const override { return static_cast<int>(List.size()); }
  // An index outside the list throws std::out_of_range, and so does a negative one, since the cast
  // turns it into a huge number.
  IQLDotNetFrameWorkPtr GetFrameWork(int index) const override { return List.at(static_cast<size_t>(index)); }
  // Finds nothing even when List is filled, so a page can get its frameworks from this service
  // only by count and index.
  IQLDotNetFrameWorkPtr GetFrameWorkByVersion(const String&) const override { return nullptr; }
  IQLDotNetFrameWorkPtr GetHighestFramework() const override { return nullptr; }
  void Refresh() override {}
  std::vector<IQLDotNetFrameWorkPtr> List;
};

class SDKToolPages : public ::testing::Test {
 protected:
  void SetUp() override { FPrevious = ReplaceDotNetFrameWorkInfoService(FList); }
  // The responders are static and some of them hold references to locals of the test body, so they
  // must be cleared before a later dialog could call into variables that are gone.
  void TearDown() override {
    ReplaceDotNetFrameWorkInfoService(FPrevious);
    TOpenDialog::SetResponder(nullptr);
    TBrowseForFolderDialog::SetResponder(nullptr);
  }
  // Kept here as well as in the service, so a test can add frameworks after SetUp has run.
  std::shared_ptr<TNoFrameworks> FList = std::make_shared<TNoFrameworks>();
  IDotNetFrameWorkInfoServicePtr FPrevious;
};

TEST_F(SDKToolPages, CachePagesEnableTheReferencePanelAndCheckTheChosenRow) {
  auto install = std::make_shared<TGACInstallAction>();
  install->SetUseListFile(true);
  install->SetAssemblyListFile(u"l.txt");
  TGACInstallFrame page;
  page.ReadActionData(*install);
  EXPECT_TRUE(page.rbAssemblyListfile->GetChecked());
  // Reference counting is off, so its three boxes are disabled and Validate passes although they
  // are empty.
  EXPECT_FALSE(page.txtScheme->GetEnabled());
  EXPECT_TRUE(page.Validate());
  page.chkRefCount->SetChecked(true);
  page.RefCountClick();
  EXPECT_TRUE(page.pnlRefCount->GetEnabled() && page.txtDescription->GetEnabled());
  // One filled box of the three is not enough: ID and Description are still empty, and one message
  // covers them all.
  page.txtScheme->SetText(u"S");
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(page.LastError, u"Scheme, ID, and Description are all required for reference counting.");
  // Now both rules are broken, the empty row and the incomplete reference. The text that remains
  // is the row's, so the row takes precedence.
  page.txtAssemblyListFile->SetText(String());
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(page.LastError, u"Assembly Listfile is required.");

  auto uninstall = std::make_shared<TGACUninstallAction>();
  uninstall->SetUseListFile(true);
  uninstall->SetUseAssemblyPath(true);  // the path row wins on the page
  TGACUninstallFrame upage;
  upage.ReadActionData(*uninstall);
  EXPECT_TRUE(upage.rbAssemblyPath->GetChecked());
  EXPECT_FALSE(upage.rbAssemblyListfile->GetChecked());
  // Both buttons are set by hand, so that exactly one row is chosen when Validate asks for it.
  upage.rbAssemblyPath->SetChecked(false);
  upage.rbAssemblyName->SetChecked(true);
  EXPECT_FALSE(upage.Validate());
  EXPECT_EQ(upage.LastError, u"Assembly Name is required.");
  upage.txtAssemblyName->SetText(u"Asm");
  upage.WriteActionData(*uninstall);
  // The name row has no flag of its own. It is stored as both flags false, so the write has to
  // clear the two that were set above.
  EXPECT_FALSE(uninstall->GetUseListFile());
  EXPECT_FALSE(uninstall->GetUseAssemblyPath());
  EXPECT_EQ(uninstall->GetFormattedDescription(), u"GAC Uninstall [ Assembly Name: Asm ]");
}

TEST_F(SDKToolPages, TheDownloadCachePageListsEveryFrameworkAndKeepsTheArchitecture) {
  for (const Char* version : {u"v1.0", u"v4.0"})
    FList->List.push_back(std::make_shared<TQLDotNetFrameWork>(
        version, VersionToBigInt(version), u"/f/", String(), String(), String(), String(), version, String(), nullptr));
  auto list = std::make_shared<TGACListAction>();
  list->SetArchitecture(ta64);
  TGACListFrame page;
  page.ReadActionData(*list);
  EXPECT_EQ(page.cbSDKs->GetItems().Count(), 2);  // no SDK and no minimum filter
  page.rbUseSDK->SetChecked(true);
  // Items keep the order of the service's list, so index 1 is the second framework added, v4.0.
  page.cbSDKs->SetItemIndex(1);
  page.rbDelete->SetChecked(true);
  page.WriteActionData(*list);
  EXPECT_TRUE(list->GetDeleteDownloadCache());
  EXPECT_EQ(list->GetSDKVersion(), u"v4.0");
  // The page has no control for the architecture, so the write must leave the value that was set
  // before the read.
  EXPECT_EQ(list->GetArchitecture(), ta64);
}

TEST_F(SDKToolPages, RegasmModesRoundTrip) {
  auto regasm = std::make_shared<TQLRegasmAction>();
  TQLRegasmActionFrame page;
  EXPECT_EQ(page.cbTlb->GetCaption(), u"Generate and register type library:");
  // Unregistering appears twice because the type-library flag makes it two different choices on
  // the page.
  const std::pair<TRegAsmMode, bool> cases[] = {{asmRegister, false},
                                                {asmUnregister, true},
                                                {asmUnregister, false},
                                                {asmGenerateRegFile, false},
                                                {asmGenAndRegTLB, true}};
  for (const auto& [mode, unregisterTlb] : cases) {
    regasm->SetRegAsmMode(mode);
    regasm->SetUnregisterTlb(unregisterTlb);
    page.ReadActionData(*regasm);
    // Changes the mode between read and write, so the cases other than asmRegister pass only if
    // the page itself puts the mode back.
    regasm->SetRegAsmMode(asmRegister);
    page.WriteActionData(*regasm);
    EXPECT_EQ(regasm->GetRegAsmMode(), mode);
    EXPECT_EQ(regasm->GetUnregisterTlb(), unregisterTlb);
  }
  // The page still shows the last case, asmGenAndRegTLB. The registry script and the type library
  // exclude each other, and this is checked in both directions.
  page.cbGenRegFile->SetChecked(true);
  page.GenRegFileClick();
  EXPECT_FALSE(page.cbTlb->GetChecked());
  page.cbTlb->SetChecked(true);
  page.TlbClick();
  EXPECT_FALSE(page.cbGenRegFile->GetChecked());
  page.rbUnreg->SetChecked(true);
  page.ModeClick();
  EXPECT_FALSE(page.txtRegFile->GetEnabled());
  EXPECT_EQ(page.cbTlb->GetCaption(), u"Unregister type library (/tlb):");
}

TEST_F(SDKToolPages, RegsvcsKeepsTheModeWithNoButtonAndATypeLibraryBelowTheAssembly) {
  auto root = std::make_shared<TRootAction>();
  auto names = std::make_shared<TVariableNamespace>();
  root->SetVariableNameSpace(names);
  auto regsvcs = std::make_shared<TRegsvcsAction>();
  regsvcs->SetParent(root);
  regsvcs->SetCreateMode(raCreate);
  TRegSvcsFrame page;
  page.ReadActionData(*regsvcs);
  EXPECT_TRUE(page.rbCreateRegister->GetChecked());
  page.rbCreateRegister->SetChecked(false);
  page.WriteActionData(*regsvcs);
  // With no button checked the write has no mode to store, so it keeps raCreate and does not fall
  // back to a default.
  EXPECT_EQ(regsvcs->GetCreateMode(), raCreate);

  page.txtAssemblyPath->SetText(u"/app/bin/x.dll");
  String started;
  String answer = u"/app/bin/tlb/x.tlb";
  // Stands in for the user: it notes where the dialog started, puts in the answer and accepts. The
  // answer is held by reference, so changing the variable later changes what the next call picks.
  TOpenDialog::SetResponder([&](TOpenDialog& dialog) {
    started = dialog.FileName;
    dialog.FileName = answer;
    return true;
  });
  ASSERT_TRUE(page.BrowseTlb(*regsvcs));
  // The type-library box is empty, so the dialog starts in the folder of the assembly.
  EXPECT_EQ(started, u"/app/bin");
  // The assembly's folder /app/bin and the separator are cut from /app/bin/tlb/x.tlb, which leaves
  // tlb/x.tlb.
  EXPECT_EQ(page.txtTLBFile->GetText(), u"tlb/x.tlb");
  answer = u"/app/binary/x.tlb";  // a folder that only starts with the same letters
  ASSERT_TRUE(page.BrowseTlb(*regsvcs));
  EXPECT_EQ(page.txtTLBFile->GetText(), u"/app/binary/x.tlb");
}

TEST_F(SDKToolPages, NativeImageOptionsExcludeEachOtherAndOnlyInstallHasAPriority) {
  auto install = std::make_shared<TQLNGen20InstallAction>();
  TNGen20OptionsFrame page;
  page.ReadActionData(*install);
  // The list index is the priority less one: index 2 stands for priority 3, and index 0, chosen
  // below, is written as 1.
  EXPECT_EQ(page.cmbQueuePriority->GetItemIndex(), 2);
  page.boxExeConfig->SetChecked(true);
  page.ExeConfigClick();
  page.boxAppBase->SetChecked(true);
  page.AppBaseClick();
  EXPECT_FALSE(page.boxExeConfig->GetChecked());
  page.cmbQueuePriority->SetItemIndex(0);
  page.WriteActionData(*install);
  EXPECT_EQ(install->GetQueuePriority(), 1);
  EXPECT_TRUE(install->GetUseAppBase());

  auto uninstall = std::make_shared<TQLNGen20UninstallAction>();
  TNGen20OptionsFrame other;
  other.ReadActionData(*uninstall);
  EXPECT_FALSE(other.cmbQueuePriority->GetVisible());
  // Index 0 would mean priority 1, but the list is hidden for this action, so the write ignores it
  // and the priority stays 3.
  other.cmbQueuePriority->SetItemIndex(0);
  other.WriteActionData(*uninstall);
  EXPECT_EQ(uninstall->GetQueuePriority(), 3);
}

TEST_F(SDKToolPages, StrongNamePagesCheckTheirFileAndKeepAnUncheckedGroup) {
  auto generate = std::make_shared<TSNGenerateKeyPair>();
  TSNGenerateKeyPairFrame page;
  page.ReadActionData(*generate);
  EXPECT_FALSE(page.Validate());
  EXPECT_EQ(page.LastError, u"Output file cannot be blank");
  String started;
  TOpenDialog::SetResponder([&](TOpenDialog& dialog) {
    started = dialog.FileName;
    dialog.FileName = u"/k/new.snk";
    return true;
  });
  ASSERT_TRUE(page.Browse());
  // With an empty box the dialog is offered a default file name.
  EXPECT_EQ(started, u"keypair.snk");
  EXPECT_TRUE(page.Validate());

  auto extract = std::make_shared<TSNExtractPublicKey>();
  extract->SetExtractFromType(extractFromContainer);
  extract->SetExtractToType(extractToCSV);
  TSNExtractKeyFrame extractPage;
  extractPage.ReadActionData(*extract);
  EXPECT_TRUE(extractPage.rbInputContainer->GetChecked() && extractPage.rbOutputCSV->GetChecked());
  extractPage.rbInputContainer->SetChecked(false);  // no source chosen: the stored one stays
  // Unlike the input group, the output group ends with a button checked, so its new choice is
  // written.
  extractPage.rbOutputCSV->SetChecked(false);
  extractPage.rbOutputClipboard->SetChecked(true);
  extractPage.WriteActionData(*extract);
  EXPECT_EQ(extract->GetExtractFromType(), extractFromContainer);
  EXPECT_EQ(extract->GetExtractToType(), extractToClipboard);

  auto al = std::make_shared<TALGenericAL>();
  al->SetOptions(u"/out:a.dll\r\n/embed:r.txt");
  TALGenericFrame runner;
  runner.ReadActionData(*al);
  EXPECT_EQ(runner.PageName(), u"Run AL.EXE");
  EXPECT_EQ(runner.Memo1->GetText(), al->GetOptions());
  TBrowseForFolderDialog::SetResponder([](TBrowseForFolderDialog& dialog) {
    EXPECT_EQ(dialog.Title, u"Select the working folder");
    dialog.Selection = u"/work";
    return true;
  });
  ASSERT_TRUE(runner.BrowseStartDir());
  runner.WriteActionData(*al);
  EXPECT_EQ(al->GetStartDir(), u"/work");
}

TEST_F(SDKToolPages, ManifestRowsFollowTheModeAndReferencesAreAppended) {
  auto mage = std::make_shared<TQLMageAction>();
  mage->SetManifestType(mmDeployment);
  TQLMageModeFrame page;
  page.ReadActionData(*mage);
  EXPECT_TRUE(page.RzEditProviderUrl->GetEnabled() && page.CheckBoxAllowLocal->GetEnabled());
  EXPECT_FALSE(page.RzButtonEditApplicationFiles->GetEnabled() || page.RzButtonEditUpdateTargetManifest->GetEnabled());
  // The old button is cleared by hand first; ModeClick then works out the enabled rows from the
  // button that is left.
  page.RadioButtonDeploymentManifest->SetChecked(false);
  page.RadioButtonUpdateManifest->SetChecked(true);
  page.ModeClick();
  EXPECT_TRUE(page.RzButtonEditUpdateTargetManifest->GetEnabled());
  EXPECT_FALSE(page.RzEditProviderUrl->GetEnabled());
  page.WriteActionData(*mage);
  EXPECT_EQ(mage->GetManifestType(), mmUpdate);

  TQLMageActionFrame options;
  mage->SetTargetProcessor(u"X86");
  options.ReadActionData(*mage);
  // The stored X86 finds the item x86, so the lookup ignores case.
  EXPECT_EQ(options.ComboBoxTargetProcessor->GetItemIndex(), 1);
  options.WriteActionData(*mage);
  EXPECT_EQ(mage->GetTargetProcessor(), u"x86");  // the item's own text

  auto import = std::make_shared<TTLBImportAction>();
  import->GetReferences().Add(u"a.dll");
  TTLBImportReferencesFrame references;
  references.ReadActionData(*import);
  references.txtRef->SetText(u"b.dll");
  references.AcceptReference();
  EXPECT_TRUE(references.txtRef->GetText().empty());
  references.WriteActionData(*import);
  // Accepting a reference puts it after the stored one and empties the box for the next. The text
  // form ends every entry with a line break, the last one too.
  EXPECT_EQ(import->GetReferences().Text(), u"a.dll\r\nb.dll\r\n");
}

}  // namespace
}  // namespace ql::dotnetpack
