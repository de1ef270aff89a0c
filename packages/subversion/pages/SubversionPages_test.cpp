// The property and option pages and the package registration.
#include <gtest/gtest.h>

#include "core/actions/Service.h"
#include "core/appservices/options/Def.h"
#include "forms/Hooks.h"
#include "packages/subversion/SubversionOptions.h"
#include "packages/subversion/SvnTestSetup.h"
#include "packages/subversion/SubversionPackage.h"
#include "packages/subversion/actions/SubversionCommands.h"
#include "packages/subversion/actions/SubversionInfo.h"
#include "packages/subversion/pages/SubversionPages.h"

namespace ql::svnpack {
namespace {

// Fixture for the page tests: it starts the core once and collects error messages for each test.
// The tests fill a page from an action or the options, change controls as a user would, write back
// and compare the stored values.
class SvnPages : public ::testing::Test {
 protected:
  // gtest calls this once for the suite, not per test. State changed in the core therefore carries
  // over to later tests unless a test puts it back.
  static void SetUpTestSuite() { StartSvnTestCore(); }
  void SetUp() override {
    forms::SetErrorDialogHook([this](const String& message) { Errors.push_back(message); });
  }
  // Both hooks are static and may refer to the fixture or to locals of a test body, so neither may
  // stay installed after the test.
  void TearDown() override {
    forms::SetErrorDialogHook(nullptr);
    forms::SetQuestionHook(nullptr);
  }
  std::vector<String> Errors;
};

TEST_F(SvnPages, AddOptionPageShowsOnlyTheSwitchesAddTakes) {
  TSubversionAddOptionFrame page;
  EXPECT_EQ(page.PageName(), u"General Options");
  // The page is built for svcAdd. Switches that add does not take are hidden, not missing, so
  // their pointers stay valid and can be queried below.
  EXPECT_TRUE(page.chkQuiet->GetVisible());
  EXPECT_TRUE(page.chkNonRecursive->GetVisible());
  EXPECT_TRUE(page.chkAutoProps->GetVisible());
  EXPECT_TRUE(page.chkNoAutoProps->GetVisible());
  EXPECT_TRUE(page.chkForce->GetVisible());
  EXPECT_FALSE(page.chkNoAuthCache->GetVisible());
  EXPECT_FALSE(page.chkNonInteractive->GetVisible());
  EXPECT_FALSE(page.chkRecursive->GetVisible());
  EXPECT_FALSE(page.edtArgsFile->GetVisible());
  // The count and both end entries together catch a list that was cut short or shifted, without
  // repeating every name.
  EXPECT_EQ(page.cboEncoding->GetItems().Count(), kCharsetNameCount);
  EXPECT_EQ(page.cboEncoding->GetItems()[0], u"ANSI_X3.110-1983");
  EXPECT_EQ(page.cboEncoding->GetItems()[kCharsetNameCount - 1], u"windows-1258");
}

TEST_F(SvnPages, OptionPageRoundTripAndTheExclusiveAutoPropBoxes) {
  TQLSubversionImport action;
  action.SetFlagOption(svoQuiet, true);
  action.SetArgumentOption(svoEncoding, u"UTF-8");
  TSubversionImportOptionFrame page;
  page.ReadActionData(action);
  EXPECT_TRUE(page.chkQuiet->GetChecked());
  EXPECT_EQ(page.cboEncoding->GetText(), u"UTF-8");
  // These setters act as clicks, and each box clears the other. The order leaves auto-props
  // ticked, which the write below must store.
  page.SetAutoProps(true);
  page.SetNoAutoProps(true);
  EXPECT_FALSE(page.chkAutoProps->GetChecked());
  page.SetAutoProps(true);
  EXPECT_FALSE(page.chkNoAutoProps->GetChecked());
  // The action came in with quiet set, so this checks that writing also clears a flag and does not
  // merely add new ones.
  page.chkQuiet->SetChecked(false);
  page.edtArgsFile->SetText(u"/tmp/message.txt");
  page.WriteActionData(action);
  EXPECT_FALSE(action.GetFlagOption(svoQuiet));
  EXPECT_TRUE(action.GetFlagOption(svoAutoprops));
  EXPECT_EQ(action.GetArgumentOption(svoFile), u"/tmp/message.txt");
}

TEST_F(SvnPages, UntickingNonInteractiveAsksAndCancelKeepsItTicked) {
  TSubversionCheckoutOptionFrame page;
  // The box is ticked directly because SetNonInteractive is the click, and that is the part under
  // test.
  page.chkNonInteractive->SetChecked(true);
  String title, text;
  // The hook answers in place of the user and keeps the title and text for the checks below.
  // Cancel must leave the box ticked.
  forms::SetQuestionHook([&](const String& t, const String& q) {
    title = t;
    text = q;
    return forms::TQuestionAnswer::qaCancel;
  });
  page.SetNonInteractive(false);
  EXPECT_TRUE(page.chkNonInteractive->GetChecked());
  // The leading blank belongs to the expected title.
  EXPECT_EQ(title, u" Usage Warning");
  EXPECT_EQ(text.rfind(u"Turning Non-Interactive off may affect", 0), 0u);
  EXPECT_NE(text.find(u"\r\n\r\nClick OK to take your chances"), String::npos);
  // With qaYes the same click goes through and the box is cleared.
  forms::SetQuestionHook([](const String&, const String&) { return forms::TQuestionAnswer::qaYes; });
  page.SetNonInteractive(false);
  EXPECT_FALSE(page.chkNonInteractive->GetChecked());
}

TEST_F(SvnPages, StatusConditionsStartWithAnEmptyEntryForNone) {
  TSubversionStatusFrame page;
  // The empty entry comes first, so the list is one longer than the number of counters and an
  // entry's index equals its TFailCond value: fcNone is 0 and fcTotalItemsModified is 1.
  ASSERT_EQ(page.cboCounter[0]->GetItems().Count(), 1 + kStatusCounterCount);
  EXPECT_EQ(page.cboCounter[0]->GetItems()[0], u"");
  EXPECT_EQ(page.cboComparison[0]->GetItems()[4], u"Greater than or Equal");
  TQLSubversionStatus action;
  // Only the first of the four conditions is set; the second must show the empty entry, index 0.
  action.Conditions()[0].Cond = fcTotalItemsModified;
  action.Conditions()[0].Logic = flGT;
  action.Conditions()[0].Count = 3;
  page.ReadActionData(action);
  EXPECT_EQ(page.cboCounter[0]->GetItemIndex(), 1);
  EXPECT_EQ(page.cboCounter[1]->GetItemIndex(), 0);
  // Going back to the empty entry must overwrite the old condition with fcNone. The third row
  // takes the last entry, whose index is kStatusCounterCount because of the extra one at the top.
  page.cboCounter[0]->SetItemIndex(0);
  page.cboCounter[2]->SetItemIndex(kStatusCounterCount);
  page.chkVerbose->SetChecked(true);
  page.WriteActionData(action);
  EXPECT_EQ(action.Conditions()[0].Cond, fcNone);
  EXPECT_EQ(action.Conditions()[2].Cond, static_cast<TFailCond>(kStatusCounterCount));
  EXPECT_TRUE(action.GetFlagOption(svoVerbose));
}

TEST_F(SvnPages, DetailPagesEditTheirFieldsAndSwitches) {
  TQLSubversionCheckout action;
  action.SetArgumentOption(svoUsername, u"alice");
  action.SetArgumentOption(svoPassword, u"s3cret");
  action.SetArgumentOption(svoRevision, u"HEAD");
  action.SetSource(u"file:///srv/repo");
  // The variable reference is deliberate: it makes reading the action turn the folder button off.
  action.SetDestination(u"%OUT%/wc");
  TSubversionCheckoutFrame page;
  EXPECT_EQ(page.PageName(), u"Details");
  page.ReadActionData(action);
  EXPECT_EQ(page.edtUser->GetText(), u"alice");
  EXPECT_EQ(page.edtPassword->GetText(), u"s3cret");
  // Checkout offers the URL list for its source, not the single URL builder, and has no message
  // field.
  EXPECT_TRUE(page.btnSourceURLs->GetVisible());
  EXPECT_FALSE(page.btnSourceURL->GetVisible());
  EXPECT_FALSE(page.memMessage->GetVisible());
  EXPECT_FALSE(page.btnDestinationFolder->GetEnabled());  // a variable reference
  // The text goes through the page's setter and not straight into the edit, since the setter also
  // updates the buttons that depend on it.
  page.SetDestinationText(u"/tmp/wc");
  EXPECT_TRUE(page.btnDestinationFolder->GetEnabled());
  page.edtRevision->SetText(u"42");
  page.WriteActionData(action);
  EXPECT_EQ(action.GetArgumentOption(svoRevision), u"42");
  EXPECT_EQ(action.GetDestination(), u"/tmp/wc");

  TSubversionCopyFrame copy;
  // A server-side copy switches the work folder edit off. The variable reference then turns off
  // both destination buttons, for the folder as well as the URL.
  copy.SetServerSideCopy(true);
  EXPECT_FALSE(copy.edtWorkFolder->GetEnabled());
  copy.SetDestinationText(u"%D%");
  EXPECT_FALSE(copy.btnDestinationURL->GetEnabled());
  EXPECT_FALSE(copy.btnDestinationFolder->GetEnabled());

  TSubversionCleanupFrame cleanup;
  // Cleanup shows the same name as the base class default, while delete has its own.
  EXPECT_EQ(cleanup.PageName(), u"Command Options");
  TSubversionDeleteFrame del;
  EXPECT_EQ(del.PageName(), u"Delete Options");
}

TEST_F(SvnPages, AnEmptyCommitMessageWarnsButThePageIsAccepted) {
  TSubversionCommitFrame page;
  // An empty message produces a warning but still returns true, so the page may be left. Errors is
  // never cleared within a test, so the unchanged count of 1 at the end proves that the second
  // call added nothing.
  EXPECT_TRUE(page.ValidatePage());
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], u"Warning: the commit message is empty");
  page.memMessage->SetText(u"done");
  EXPECT_TRUE(page.ValidatePage());
  EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(SvnPages, InfoGridRowsAreTheTargetVariables) {
  TQLSubversionInfo action;
  action.SetURLTargetVariable(u"RepoURL");
  TSubversionInfoFrame page;
  page.ReadActionData(action);
  // A cell's index is its grid row: row 1 holds the URL variable and row 8, the last of nine, the
  // changed revision.
  EXPECT_EQ(page.Cells[1], u"RepoURL");
  // Choosing a name fills the cell; the action receives it from WriteActionData. The URL variable
  // is checked again afterwards to show that the other row kept its value.
  page.ChooseVariable(8, u"LastRev");
  page.WriteActionData(action);
  EXPECT_EQ(action.GetChangedRevisionTargetVariable(), u"LastRev");
  EXPECT_EQ(action.GetURLTargetVariable(), u"RepoURL");
}

TEST_F(SvnPages, GenericAndPinExternalsPagesWriteWhatWasTyped) {
  TQLSubversionGeneric generic;
  TSubversionGenericFrame page;
  EXPECT_EQ(page.cboCommand->GetItems().Count(), 23);
  page.ReadActionData(generic);
  // This box accepts free text, unlike the encoding box of the global options, where an unlisted
  // name is dropped.
  page.cboCommand->SetText(u"blame");  // not offered, still taken
  page.memCommandLine->SetText(u"-v file.txt");
  page.WriteActionData(generic);
  EXPECT_EQ(generic.GetSubVersionCommand(), u"blame");
  EXPECT_EQ(generic.GetCommandLineParameters(), u"-v file.txt");

  TQLSubversionPinExternal pin;
  // This page does not derive from the detail page base and has its own read and write methods. It
  // is written here without being read first, so the values come from the edits alone.
  TSubversionPinExternalsFrame pins;
  pins.edtUsername->SetText(u"bob");
  pins.edtSource->SetText(u"/srv/wc");
  pins.WriteActionData(pin);
  EXPECT_EQ(pin.GetUsername(), u"bob");
  EXPECT_EQ(pin.GetSource(), u"/srv/wc");
}

TEST_F(SvnPages, GlobalOptionsEncodingIsAPickList) {
  auto options = SubversionOptions();
  ASSERT_TRUE(options);
  // The options object is shared, so its encoding is saved here and put back at the end. No ASSERT
  // follows the first change, and a failed EXPECT does not stop the test before that restore.
  const String before = options->GetEncoding();
  // A name outside the list selects nothing, index -1, and writing the page then stores an empty
  // encoding in place of the unknown name.
  options->SetEncoding(u"no-such-charset");
  TSubversionOptionsFrame page;
  page.ReadOptions(*options);
  EXPECT_EQ(page.cboEncoding->GetItemIndex(), -1);
  page.WriteOptions(*options);
  EXPECT_EQ(options->GetEncoding(), u"");
  options->SetEncoding(u"UTF-8");
  page.ReadOptions(*options);
  EXPECT_GE(page.cboEncoding->GetItemIndex(), 0);
  page.WriteOptions(*options);
  EXPECT_EQ(options->GetEncoding(), u"UTF-8");
  options->SetEncoding(before);
}

TEST_F(SvnPages, RepositoryDefaultsFileMethodAndRoundTrip) {
  auto options = SubversionOptions();
  const String repository = options->GetDefaultRepository();
  TSubversionRepositoryOptionsFrame page;
  // SSH is ticked under svn first, so that switching to file has something to clear.
  page.SelectMethod(3);
  page.SetUseSSHTunnel(true);
  page.SelectMethod(0);
  // The host carries a trailing slash on this page; the URL builder shows plain localhost.
  EXPECT_EQ(page.edtHost->GetText(), u"localhost/");
  EXPECT_EQ(page.edtPort->GetValue(), 0);
  EXPECT_FALSE(page.chkSSHTunnel->GetEnabled());
  EXPECT_FALSE(page.chkCustomTunnel->GetEnabled());
  EXPECT_FALSE(page.chkSSHTunnel->GetChecked());

  options->SetDefaultRepository(u"svn+ssh://svn.example:3691/repos");
  page.ReadOptions(*options);
  EXPECT_EQ(page.cboMethod->GetText(), u"svn");
  EXPECT_TRUE(page.chkSSHTunnel->GetChecked());
  EXPECT_EQ(page.edtHost->GetText(), u"svn.example");
  EXPECT_EQ(page.edtPort->GetValue(), 3691);
  EXPECT_EQ(page.edtPath->GetText(), u"repos");
  // Writing rebuilds the URL from the controls and stores the separate parts too, so both describe
  // the same repository.
  page.edtPath->SetText(u"repos/trunk");
  page.WriteOptions(*options);
  EXPECT_EQ(options->GetDefaultRepository(), u"svn+ssh://svn.example:3691/repos/trunk");
  EXPECT_EQ(options->GetAccessMethod(), amSvn);
  EXPECT_TRUE(options->GetUseSSHTunnel());
  EXPECT_EQ(options->GetPort(), 3691);

  // An invalid repository: the controls come from the stored parts.
  options->SetDefaultRepository(u"not a url");
  // The write above left svn, its tunnel and port 3691 in the stored parts. Each one is set anew
  // so that the page shows nothing from the earlier URL.
  options->SetAccessMethod(amHttps);
  options->SetUseSSHTunnel(false);
  options->SetCustomTunnel(String());
  options->SetHost(u"web.example");
  options->SetPort(8443);
  options->SetPath(u"svn/project");
  page.ReadOptions(*options);
  EXPECT_EQ(page.cboMethod->GetText(), u"https");
  EXPECT_EQ(page.edtHost->GetText(), u"web.example");
  EXPECT_EQ(page.edtPort->GetValue(), 8443);
  EXPECT_NE(page.GetConnectionText().find(u"https://web.example:8443"), String::npos);

  // The file method: the written URL is a file URL of the path.
  page.SelectMethod(0);
  page.edtPath->SetText(u"/srv/repo");
  page.WriteOptions(*options);
  EXPECT_EQ(options->GetDefaultRepository(), u"file:///srv/repo");
  EXPECT_EQ(page.GetConnectionText(), u"file:///srv/repo");
  options->SetDefaultRepository(repository);
}

TEST_F(SvnPages, UtilityOptionsRoundTrip) {
  auto options = SubversionOptions();
  TSubversionUtilityOptionsFrame page;
  // Reading first fills the edits this test does not touch, so they are written back with the
  // values they came with.
  page.ReadOptions(*options);
  const String before = options->GetConfigDir();
  page.edtConfigDir->SetText(u"/etc/svn-conf");
  page.WriteOptions(*options);
  EXPECT_EQ(options->GetConfigDir(), u"/etc/svn-conf");
  options->SetConfigDir(before);
}

// Registration: the sixteen types always, the pages only for the IDE.
TEST_F(SvnPages, RegistrationOfTypesAndPages) {
  // The call without pages has to come first: once the pages are registered, the check for an
  // empty list could no longer hold.
  RegisterPackage(false);
  auto actions = ActionServiceInternal();
  auto catalogue = std::dynamic_pointer_cast<ICoreActionServiceEx>(ActionService());
  ASSERT_TRUE(catalogue);
  std::vector<IBuildActionInfoPtr> types;
  // If no category has this name, types stays empty and the ASSERT stops the test before types[0]
  // and types[15] are read.
  for (const IBuildActionCategoryPtr& c : catalogue->GetCategories())
    if (c->Name() == u"Subversion") types = c->Actions();
  ASSERT_EQ(types.size(), 16u);
  EXPECT_EQ(types[0]->ClassName(), u"TQLSubversionAdd");
  EXPECT_EQ(types[15]->ClassName(), u"TQLSubversionPinExternal");
  EXPECT_TRUE(actions->GetPropertyPageClasses(ActionClassOf<TQLSubversionAdd>()).empty());

  RegisterPackage(true);
  const std::vector<TPropertyPageClass> add = actions->GetPropertyPageClasses(ActionClassOf<TQLSubversionAdd>());
  ASSERT_EQ(add.size(), 2u);
  // The order counts: the detail page comes first and the option page second.
  EXPECT_EQ(add[0], u"TSubversionAddFrame");
  EXPECT_EQ(add[1], u"TSubversionAddOptionFrame");
  EXPECT_EQ(actions->GetPropertyPageClasses(ActionClassOf<TQLSubversionDelete>())[1], u"TSubversionDeleteOptionsFrame");
  // Pinning externals has a details page but no option page.
  EXPECT_EQ(actions->GetPropertyPageClasses(ActionClassOf<TQLSubversionPinExternal>()).size(), 1u);
  TOptionInfoPtr info;
  // The loop skips null entries and runs to the end, so the last matching entry would win if there
  // were several.
  for (int i = 0; i < OptionsDef()->GetOptionInfoCount(); ++i)
    if (auto candidate = OptionsDef()->GetOptionInfo(i);
        candidate && candidate->OptionClass == OptionsClassOf<TSubversionOptions>())
      info = candidate;
  ASSERT_TRUE(info);
  ASSERT_EQ(info->PageClasses.size(), 3u);
  // The class infos are compared by address. The first and last entries and the count of three are
  // checked here, not the page between them.
  EXPECT_EQ(info->PageClasses[0], &TSubversionOptionsFrame::StaticClassInfo());
  EXPECT_EQ(info->PageClasses[2], &TSubversionRepositoryOptionsFrame::StaticClassInfo());
}

}  // namespace
}  // namespace ql::svnpack
