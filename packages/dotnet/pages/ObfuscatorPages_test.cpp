// The obfuscator pages: Dotfuscator's settings with its grid, Demeanor's settings with the folders
// it proposes, the exclusion list of two kinds with its refusals, and the option pages.
#include "packages/dotnet/pages/ObfuscatorPages.h"
#include "packages/dotnet/pages/XenoCodePages.h"

#include <gtest/gtest.h>

#include "forms/Hooks.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {
namespace {

using Row = TDemeanorExcludeFrame::TRow;

TEST(ObfuscatorPages, DotfuscatorSettings) {
  TQLDotfuscatorAction action;
  action.SetConfigurationFile(u"dotf.xml");
  action.SetVerbosity(dvVerbose);
  action.GetProperties().SetText(u"out=bin");
  TDotfuscatorFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.cbVerbosity->GetText(), u"Verbose");
  EXPECT_EQ(page.Properties.Rows.size(), 1u);
  EXPECT_TRUE(page.Properties.CanAdd());
  page.Properties.Add();
  EXPECT_FALSE(page.Properties.CanAdd());  // the new row has no name yet
  // Fills in the blank row that Add appended, so that it is written as "key=v" after the line that
  // was read.
  page.Properties.Rows.back() = {u"key", u"v"};
  page.chkShowWindow->SetChecked(true);
  // Index 0 is the first item, "Quiet"; the write casts it back to dvQuiet.
  page.cbVerbosity->SetItemIndex(0);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetProperties().Text(), u"out=bin\r\nkey=v\r\n");
  EXPECT_TRUE(action.GetShowDotfuscatorWindow());
  EXPECT_EQ(action.GetVerbosity(), dvQuiet);
}

TEST(ObfuscatorPages, DemeanorSettingsProposeTheOutputAndReport) {
  TQLDemeanorAction action;
  action.SetNaming(dnoUnicode);
  // Two categories that are not neighbours, the slots 2 and 7, show that each box follows its own
  // enum value.
  action.SetObfuscateCategories(TDemeanorCategories{dcFields, dcResources});
  TDemeanorPEFrame page;
  page.ReadActionData(action);
  EXPECT_TRUE(page.rbUnicode->GetChecked());
  EXPECT_TRUE(page.clbElements[2]->GetChecked());
  EXPECT_EQ(page.clbElements[3]->GetCaption(), u"Method");
  EXPECT_TRUE(page.clbElements[7]->GetChecked());
  EXPECT_FALSE(page.clbElements[0]->GetChecked());
  // Both boxes are still empty, so this single call fills the folder first and then builds the
  // report path on it.
  page.AssemblyChanged(u"/src/bin/App.exe");
  EXPECT_EQ(page.edtOutputFolder->GetText(), u"/src/bin/Demeanor");
  EXPECT_EQ(page.edtReportFile->GetText(), u"/src/bin/Demeanor/AppReport.xml");
  page.AssemblyChanged(u"/other/Lib.dll");  // filled boxes stay
  EXPECT_EQ(page.edtOutputFolder->GetText(), u"/src/bin/Demeanor");
  page.clbElements[0]->SetChecked(true);
  page.rbUnicode->SetChecked(false);
  // WriteActionData asks rbNumbers before rbUnicode, so this box alone decides that dnoNumeric is
  // stored.
  page.rbNumbers->SetChecked(true);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetAssemblyName(), u"/other/Lib.dll");
  EXPECT_EQ(action.GetNaming(), dnoNumeric);
  EXPECT_TRUE(action.GetObfuscateCategories().Contains(dcEnumerations));
  EXPECT_TRUE(action.GetObfuscateCategories().Contains(dcResources));
}

TEST(ObfuscatorPages, DemeanorExclusionsOfTwoKinds) {
  String typed, prefill, shown;
  // Stands in for the input box: it keeps the proposed text for checking, answers with whatever
  // typed holds at the time of the call, and returns true as if the user had confirmed.
  forms::SetInputQueryHook([&](const String&, const String&, String& value) {
    prefill = value;
    value = typed;
    return true;
  });
  forms::SetErrorDialogHook([&](const String& message) { shown = message; });
  TQLDemeanorAction action;
  action.GetExclude().SetText(u"N.Type");
  action.GetRegularExpressions().SetText(u"^Gen.*");
  TDemeanorExcludeFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.Rows, (std::vector<Row>{{u"N.Type", false}, {u"^Gen.*", true}}));
  typed = u"n.ty";  // a row begins with it, case ignored
  page.AddStandard();
  EXPECT_EQ(prefill, u"[Name of type or member]");
  EXPECT_EQ(shown, u"\"n.ty\" is already in list");
  EXPECT_EQ(page.Rows.size(), 2u);
  // No listed row begins with this text, so it is accepted and becomes row 2, which is then the
  // whole selection.
  typed = u"Other.*";
  page.AddRegularExpression();
  EXPECT_EQ(prefill, u"[Regular expression for type or member]");
  EXPECT_EQ(page.Selected, (std::vector<int>{2}));
  typed = String();
  page.AddStandard();  // an empty text is ignored
  EXPECT_EQ(page.Rows.size(), 3u);
  // Selected is set by hand, as a click in the list would do, because EditSelected and
  // DeleteSelected work on it.
  page.Selected = {0};
  typed = u"N.Renamed";
  page.EditSelected();
  EXPECT_EQ(page.Rows[0], (Row{u"N.Renamed", false}));  // the kind stays
  // Row 1 is "^Gen.*". Once it is gone, the expressions list written below holds just "Other.*",
  // which shows that the old list content was cleared.
  page.Selected = {1};
  page.DeleteSelected();
  page.WriteActionData(action);
  EXPECT_EQ(action.GetExclude().Text(), u"N.Renamed\r\n");
  EXPECT_EQ(action.GetRegularExpressions().Text(), u"Other.*\r\n");
  // The hook refers to typed and prefill, which end with this test; a later call through it would
  // touch dead variables.
  forms::SetInputQueryHook(nullptr);
  forms::SetErrorDialogHook(nullptr);
}

TEST(ObfuscatorPages, OptionPages) {
  String filter, folder;
  // The responder sees the dialog after the page has set its filter and starting folder, records
  // both, and then plays the user's choice.
  TOpenDialog::SetResponder([&](TOpenDialog& d) {
    filter = d.Filter;
    folder = d.InitialDir;
    d.FileName = u"/d/Demeanor.exe";
    return true;
  });
  TQLDemeanorOptions demeanor;
  demeanor.SetDemeanorExe(u"/c/Demeanor.exe");
  TDemeanorOptionsFrame page;
  page.ReadOptions(demeanor);
  EXPECT_EQ(page.PageName(), u"Demeanor");
  EXPECT_TRUE(page.Browse());
  EXPECT_EQ(filter, u"Demeanor.Exe|Demeanor.Exe");
  EXPECT_EQ(folder, u"/c/");
  page.WriteOptions(demeanor);
  EXPECT_EQ(demeanor.GetDemeanorExe(), u"/d/Demeanor.exe");
  TQLDotfuscatorOptions dotfuscator;
  TDotfuscatorOptionsFrame other;
  other.ReadOptions(dotfuscator);
  // The same responder is still in place and answers with the same path, so just the filter and
  // the folder are checked for this page.
  EXPECT_TRUE(other.Browse());
  EXPECT_EQ(filter, u"Dotfuscator.Exe|Dotfuscator.Exe");
  EXPECT_EQ(folder, u"");  // no current text: no starting folder
  TOpenDialog::SetResponder(nullptr);
}

TEST(ObfuscatorPages, XenoCodeSettingsFollowTheGeneration) {
  TQLXenoCodeAction action;
  action.SetXenoCodeVersion(XenoCode2006);
  action.SetConfigFile(u"/p/app.postbuild");
  TXenoCodeFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.lblConfigFile->GetCaption(), u"Project File:");
  EXPECT_EQ(page.ConfigFilter(), u"XenoCode Project (*.postbuild)|*.postbuild|All files|*.*");
  String start;
  // Records the file name the page proposes before replacing it with the chosen one.
  TOpenDialog::SetResponder([&](TOpenDialog& d) {
    start = d.FileName;
    d.FileName = u"/p/app.xcmap";
    return true;
  });
  EXPECT_TRUE(page.BrowseMapFile(action));
  EXPECT_EQ(start, u"/p/app.map");  // the configuration file with ".map"
  TOpenDialog::SetResponder(nullptr);
  // Switching the generation changes caption and filters at once, without another read of the
  // action. The map file picked before the switch stays on the page and is written below.
  page.SelectVersion(XenoCode2008);
  EXPECT_EQ(page.lblConfigFile->GetCaption(), u"Configuration File:");
  EXPECT_EQ(page.ConfigFilter(), u"");
  EXPECT_EQ(page.MapFilter(), u"");
  page.WriteActionData(action);
  EXPECT_EQ(action.GetXenoCodeVersion(), XenoCode2008);
  EXPECT_EQ(action.GetMapFile(), u"/p/app.xcmap");
}

TEST(ObfuscatorPages, XenoCodeOptionsAndAtMostThreeWatermarks) {
  // One answer for each of the four calls to Add below. The hook removes an answer as it uses it,
  // so a further call would read from an empty vector.
  std::vector<String> answers = {u"one", u"one", u"two", u"three"};
  forms::SetInputQueryHook([&](const String&, const String&, String& value) {
    value = answers.front();
    answers.erase(answers.begin());
    return true;
  });
  TQLXenoCodeAction action;
  action.SetPreset(xpcMeta);
  TXenoCodeOptFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.lblWatermarks->GetCaption(), u"Watermarks");
  EXPECT_EQ(page.lblWatermarks->GetBoundProperty(), u"Watermarks");
  EXPECT_EQ(page.cbPreset->GetText(), u"Metadata-only (only for XenoCode 2005)");
  EXPECT_FALSE(page.CanEditOrDelete());
  page.Add();
  page.Add();  // already listed: not added
  page.Add();
  page.Add();
  EXPECT_EQ(page.Watermarks, (std::vector<String>{u"one", u"two", u"three"}));
  EXPECT_FALSE(page.CanAdd());
  EXPECT_EQ(page.Selected, (std::vector<int>{2}));
  // Removing the rows 0 and 2 together leaves "two", and with fewer than three watermarks adding
  // is possible again.
  page.Selected = {0, 2};
  page.DeleteSelected();
  EXPECT_TRUE(page.CanAdd());
  // The sixth item is written as xcpNull.
  page.cbPreset->SetItemIndex(5);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetPreset(), xcpNull);
  EXPECT_EQ(action.GetWatermarks().Text(), u"two\r\n");
  forms::SetInputQueryHook(nullptr);
}

TEST(ObfuscatorPages, XenoCodeOptionPage) {
  TQLXenoCodeOptions options;
  options.SetExe(XenoCode2008, u"/x8/xbuild.exe");
  options.SetXenoCodeVersion(XenoCode2005);
  TXenoCodeOptionsFrame page;
  page.ReadOptions(options);
  EXPECT_EQ(page.PageName(), u"XenoCode");
  // The location edits stand in order of generation: slot 0 belongs to XenoCode2004 and slot 4 to
  // XenoCode2008. The default boxes follow the same order, so checking slot 3 below stores
  // XenoCode2007.
  EXPECT_EQ(page.edtLocations[4]->GetText(), u"/x8/xbuild.exe");
  page.edtLocations[0]->SetText(u"/x4/xc.exe");
  page.rbDefault[1]->SetChecked(false);
  page.rbDefault[3]->SetChecked(true);
  page.WriteOptions(options);
  EXPECT_EQ(options.GetExe(XenoCode2004), u"/x4/xc.exe");
  EXPECT_EQ(options.GetXenoCodeVersion(), XenoCode2007);
}

}  // namespace
}  // namespace ql::dotnetpack
