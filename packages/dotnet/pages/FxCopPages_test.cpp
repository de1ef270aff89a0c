// The FxCop pages: the shared list operations, each page read from the action, changed and written
// back, and the option page's location.
#include "packages/dotnet/pages/FxCopPages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "forms/Hooks.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win/Registry.h"
#include "tests/support/TempFolder.h"

namespace ql::dotnetpack {
namespace {

using Items = std::vector<String>;

// Dialog and input-box answers for one test; everything is put back at the end.
struct TAnswers {
  // Handed over as a whole only to a dialog opened with multi-select. Otherwise the caller sees
  // just the first entry, through FileName.
  std::vector<String> Files;
  String Folder;
  std::vector<std::pair<String, String>> Asked;  // caption, prefill
  String Typed;
  bool Confirm = true;
  String LastFilter, LastFolderStart, LastFolderTitle;
  // The three hooks capture this object, so it has to outlive the dialog calls of its test. Each
  // test declares it first for that reason: locals are destroyed in reverse order.
  TAnswers() {
    TOpenDialog::SetResponder([this](TOpenDialog& d) {
      // Recorded before Confirm is looked at, so a cancelled dialog still leaves its filter behind
      // for a check.
      LastFilter = d.Filter;
      if (!Confirm) return false;
      if ((d.Options & kOfAllowMultiSelect) != 0) d.Files = Files;
      d.FileName = Files.empty() ? String() : Files.front();
      return true;
    });
    TBrowseForFolderDialog::SetResponder([this](TBrowseForFolderDialog& d) {
      // Selection carries the start folder in and the answer out, so it must be saved before it is
      // overwritten below.
      LastFolderStart = d.Selection;
      LastFolderTitle = d.Caption;
      d.Selection = Folder;
      return Confirm;
    });
    forms::SetInputQueryHook([this](const String& caption, const String&, String& value) {
      // On entry the value holds the prefill; storing it after the next line would record the
      // typed answer instead.
      Asked.emplace_back(caption, value);
      value = Typed;
      return Confirm;
    });
  }
  // A hook left installed would call into a destroyed object from the next test that opens a
  // dialog.
  ~TAnswers() {
    TOpenDialog::SetResponder(nullptr);
    TBrowseForFolderDialog::SetResponder(nullptr);
    forms::SetInputQueryHook(nullptr);
  }
};

// One list is worked on from start to end, so each expectation builds on the items and the
// selection the steps before it left.
TEST(FxCopPages, TheListOperations) {
  TAnswers answers;
  TFxCopListBox list;
  list.Sorted = true;
  // The quotes keep "b c.dll" one item despite its space. The input is out of order, so the result
  // also shows the sorting.
  list.ReadCommaText(u"\"b c.dll\",a.dll");
  EXPECT_EQ(list.Items, (Items{u"a.dll", u"b c.dll"}));
  // Three files are chosen, but a.dll is already listed, so the list grows from two items to four.
  answers.Files = {u"c.dll", u"a.dll", u"0.dll"};
  list.AddFiles(u"f");
  EXPECT_EQ(list.Items, (Items{u"0.dll", u"a.dll", u"b c.dll", u"c.dll"}));  // the known one once, in order
  answers.Folder = u"/lib";
  // No selection is asked for here. The folder comes first in the sorted list because '/' orders
  // before '0'.
  list.AddFolder(u"t", String());
  answers.Typed = String();
  list.AddOther(u"Other target", u"Filename:");  // an empty answer adds nothing
  EXPECT_EQ(answers.Asked.back(), (std::pair<String, String>{u"Other target", u"*.*"}));
  answers.Typed = u"x*.dll";
  list.AddOther(u"Other target", u"Filename:");
  EXPECT_EQ(list.Items, (Items{u"/lib", u"0.dll", u"a.dll", u"b c.dll", u"c.dll", u"x*.dll"}));
  // Only the item with a space in it is quoted on the way out.
  EXPECT_EQ(list.CommaText(), u"/lib,0.dll,a.dll,\"b c.dll\",c.dll,x*.dll");

  // Edit: the item goes, the new text comes selected; a cleared text deletes.
  list.Select(2);
  // Index 2 of the six items is a.dll. Taking it out leaves five, and z.dll sorts behind them,
  // which gives the selected index 5 checked below.
  answers.Typed = u"z.dll";
  list.EditSelected();
  EXPECT_EQ(answers.Asked.back(), (std::pair<String, String>{u"Edit value", u"a.dll"}));
  EXPECT_EQ(list.Items.back(), u"z.dll");
  EXPECT_EQ(list.Selected, (std::vector<int>{5}));
  // The previous edit left z.dll selected, so this call edits that item without a new Select.
  answers.Typed = String();
  list.EditSelected();
  EXPECT_EQ(list.Items, (Items{u"/lib", u"0.dll", u"b c.dll", u"c.dll", u"x*.dll"}));
  answers.Confirm = false;  // a cancelled edit changes nothing
  list.Select(0);
  list.EditSelected();
  EXPECT_EQ(list.Items.size(), 5u);
  // These are /lib and c.dll. Once /lib is gone, c.dll has moved from index 3 to 2, so the case
  // covers indexes that shift during the deletion.
  list.Selected = {0, 3};
  list.DeleteSelected();
  EXPECT_EQ(list.Items, (Items{u"0.dll", u"b c.dll", u"x*.dll"}));
  // Deleting also empties the selection; old indexes would point at other items.
  EXPECT_FALSE(list.CanEdit());
}

TEST(FxCopPages, TargetsAndRules) {
  TAnswers answers;
  TQLFxCopAction action;
  action.SetProjectFile(u"a.FxCop");
  // Given in reverse order so that the check on the list can tell sorted from stored order.
  action.SetTargets(u"z.dll,a.dll");
  action.SetRules(u"$(FxCopDir)\\Rules");
  action.SetExludeRules(u"Rule1,\"Rule 2\"");
  TFrameFxCopTargets targets;
  targets.ReadActionData(action);
  EXPECT_EQ(targets.PageName(), u"Targets");
  {
    // This page has read no action, so the caption, binding and hint checked here come from the
    // constructor alone.
    const TFrameFxCopRules captions;
    EXPECT_EQ(captions.lblExcludeRules->GetCaption(), u"Exclude specific rules");
    EXPECT_EQ(captions.lblExcludeRules->GetBoundProperty(), u"ExludeRules");
    EXPECT_EQ(captions.lblExcludeRules->GetHint(), u"Exclude specific rules: one rule per line");
  }
  EXPECT_EQ(targets.edtProject->GetText(), u"a.FxCop");
  EXPECT_EQ(targets.lstTargets->Items, (Items{u"a.dll", u"z.dll"}));  // the list is sorted
  answers.Files = {u"/p/b.FxCop"};
  EXPECT_TRUE(targets.BrowseProject(action));
  EXPECT_EQ(answers.LastFilter, u"FxCop Projects (*.FxCop)|*.FxCop|All files (*.*)|*.*");
  answers.Folder = u"/bin";
  targets.AddFolder();
  EXPECT_EQ(answers.LastFolderTitle, u"Select a folder containing target assemblies");
  // The targets page gives the folder browser no start folder, unlike the directories list, which
  // passes its selected item.
  EXPECT_EQ(answers.LastFolderStart, u"");
  targets.WriteActionData(action);
  EXPECT_EQ(action.GetProjectFile(), u"/p/b.FxCop");
  EXPECT_EQ(action.GetTargets(), u"/bin,a.dll,z.dll");

  // Reads the action the targets page has just written; the rules set at the top must have
  // survived that write.
  TFrameFxCopRules rules;
  rules.ReadActionData(action);
  EXPECT_EQ(rules.memExcludeRules.Count(), 2);
  EXPECT_EQ(rules.memExcludeRules[1], u"Rule 2");
  rules.AddDefaultRulesFolder();  // already there: only selected
  EXPECT_EQ(rules.lstRules->Items, (Items{u"$(FxCopDir)\\Rules"}));
  EXPECT_EQ(rules.lstRules->Selected, (std::vector<int>{0}));
  // The call before selected the only item, so this empties the list and the next call has to add
  // the folder rather than find it.
  rules.lstRules->DeleteSelected();
  rules.AddDefaultRulesFolder();
  answers.Files = {u"my.dll"};
  rules.AddFiles();
  EXPECT_EQ(answers.LastFilter, u"Assemblies (*.exe;*.dll)|*.exe;*.dll|All files (*.*)|*.*");
  // Removes Rule1. The remaining rule has a space, so it is written back in quotes.
  rules.memExcludeRules.Delete(0);
  rules.WriteActionData(action);
  EXPECT_EQ(action.GetRules(), u"$(FxCopDir)\\Rules,my.dll");
  EXPECT_EQ(action.GetExludeRules(), u"\"Rule 2\"");
}

TEST(FxCopPages, OptionsTypesAndAdditional) {
  TAnswers answers;
  TQLFxCopAction action;
  action.SetOutputFilename(u"out.xml");
  action.SetCulture(u"kok");
  action.SetSummaryReport(true);
  action.SetAnalyzeTypes(u"N.T");
  action.SetDirectories(u"/deps");
  action.SetSearchGac(true);
  TFrameFxCopOptions options;
  options.ReadActionData(action);
  EXPECT_EQ(options.edtOutputFilename->GetText(), u"out.xml");
  EXPECT_TRUE(options.chkCaptureOutput->GetChecked());  // the action's default
  EXPECT_TRUE(options.chkSummaryReport->GetChecked());
  EXPECT_EQ(options.cbCulture->GetText(), u"kok");
  EXPECT_EQ(options.cbCulture->GetItems()[0], u"");
  // The count includes the blank entry at index 0, which is chosen further down to write an empty
  // culture.
  EXPECT_EQ(options.cbCulture->GetItems().Count(), 69);
  EXPECT_TRUE(options.CanBrowsePlatform());
  answers.Folder = u"/fw";
  // Works because the edit is empty. The answer fills it, so the second browse is refused although
  // the dialog would confirm.
  EXPECT_TRUE(options.BrowsePlatform());
  EXPECT_FALSE(options.CanBrowsePlatform());
  EXPECT_FALSE(options.BrowsePlatform());
  options.chkCaptureOutput->SetChecked(false);
  options.chkIgnoreGenerated->SetChecked(true);
  options.cbCulture->SetItemIndex(0);
  options.WriteActionData(action);
  EXPECT_EQ(action.GetPlatformFolder(), u"/fw");
  EXPECT_FALSE(action.GetCaptureOutput());
  EXPECT_TRUE(action.GetIgnoreGenerated());
  EXPECT_EQ(action.GetCulture(), u"");
  action.SetCulture(u"xx");  // a culture not offered selects none
  options.ReadActionData(action);
  EXPECT_EQ(options.cbCulture->GetItemIndex(), -1);

  TFrameFxCopTypesAndMembers types;
  types.ReadActionData(action);
  answers.Typed = u"N.U";
  types.Add();
  EXPECT_EQ(answers.Asked.back(), (std::pair<String, String>{u"Add type or member to check", u"*"}));
  types.WriteActionData(action);
  EXPECT_EQ(action.GetAnalyzeTypes(), u"N.T,N.U");

  TFrameFxCopAdditional additional;
  additional.ReadActionData(action);
  EXPECT_TRUE(additional.chkSearchGac->GetChecked());
  additional.lstDirectories->Select(0);
  answers.Folder = u"/more";
  additional.AddDirectory();
  EXPECT_EQ(answers.LastFolderStart, u"/deps");  // starts at the selected item
  // The new folder takes over the selection from /deps, which was at index 0.
  EXPECT_EQ(additional.lstDirectories->Selected, (std::vector<int>{1}));
  answers.Typed = u"r.xml";
  additional.AddImportOther();
  EXPECT_EQ(answers.Asked.back().first, u"Other imports");
  additional.chkSearchGac->SetChecked(false);
  additional.WriteActionData(action);
  EXPECT_EQ(action.GetDirectories(), u"/deps,/more");
  EXPECT_EQ(action.GetImportReports(), u"r.xml");
  EXPECT_FALSE(action.GetSearchGac());
}

TEST(FxCopPages, TheOptionPageShowsAndStoresTheLocation) {
  TAnswers answers;
  TQLFxCopOptions options;
  options.SetFxCopExe(u"/tools/FxCop/FxCopCmd.exe");
  TFxCopOptionsFrame page;
  page.ReadOptions(options);
  EXPECT_EQ(page.PageName(), u"FxCop");
  EXPECT_EQ(page.edtFxCopLocation->GetText(), u"/tools/FxCop/FxCopCmd.exe");
  answers.Files = {u"/other/FxCopCmd.exe"};
  EXPECT_TRUE(page.Browse());
  EXPECT_EQ(answers.LastFilter, u"FxCopCmd.Exe|FxCopCmd.exe");
  page.WriteOptions(options);
  // Asks for the stored value, since the location the page shows may have been detected instead.
  EXPECT_EQ(options.GetStoredFxCopExe(), u"/other/FxCopCmd.exe");
  // The variable stands for the folder with its closing separator: "$(FxCopDir)Rules" gives
  // "/other/Rules" with no slash added.
  EXPECT_EQ(options.ReplaceFxCopDir(u"$(FxCopDir)Rules"), u"/other/Rules");
}

class FxCopOptionPage : public testsupport::TTempFolderTest {
 protected:
  FxCopOptionPage() : TTempFolderTest("fxcoppage") {}
  void SetUp() override {
    std::filesystem::create_directories(dir_ + "/machine");
    std::filesystem::create_directories(dir_ + "/user");
    UseTempProductFolders();
  }
};

TEST_F(FxCopOptionPage, OpeningThePageDetectsAnUnsetLocation) {
  const String tool = FromUtf8(dir_) + u"/vs/FxCopCmd.exe";
  std::filesystem::create_directories(dir_ + "/vs");
  // The content does not matter; a file of this name in the folder is enough to be detected.
  std::ofstream(dir_ + "/vs/FxCopCmd.exe") << "x";
  // The registry value names the folder, while the page shows the full path with FxCopCmd.exe
  // appended.
  win::TRegistry::SetString(win::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\VisualStudio\\8.0\\Setup\\EDev",
                            u"FxCopDir", FromUtf8(dir_) + u"/vs");
  TQLFxCopOptions options;
  TFxCopOptionsFrame page;
  page.ReadOptions(options);
  EXPECT_EQ(page.edtFxCopLocation->GetText(), tool);
  page.edtFxCopLocation->SetText(String());  // cleared on the page: detected again on the next read
  page.WriteOptions(options);
  // The empty text is stored as it is, not replaced by the detected path, so the next read looks
  // for the tool again.
  EXPECT_EQ(options.GetStoredFxCopExe(), u"");
  page.ReadOptions(options);
  EXPECT_EQ(page.edtFxCopLocation->GetText(), tool);
}

}  // namespace
}  // namespace ql::dotnetpack
