// The obfuscator pages: Dotfuscator's settings with its grid, Demeanor's settings with the folders
// it proposes, the exclusion list of two kinds with its refusals, and the option pages.
#include "packages/dotnet/pages/ObfuscatorPages.h"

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
  page.Properties.Rows.back() = {u"key", u"v"};
  page.chkShowWindow->SetChecked(true);
  page.cbVerbosity->SetItemIndex(0);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetProperties().Text(), u"out=bin\r\nkey=v\r\n");
  EXPECT_TRUE(action.GetShowDotfuscatorWindow());
  EXPECT_EQ(action.GetVerbosity(), dvQuiet);
}

TEST(ObfuscatorPages, DemeanorSettingsProposeTheOutputAndReport) {
  TQLDemeanorAction action;
  action.SetNaming(dnoUnicode);
  action.SetObfuscateCategories(TDemeanorCategories{dcFields, dcResources});
  TDemeanorPEFrame page;
  page.ReadActionData(action);
  EXPECT_TRUE(page.rbUnicode->GetChecked());
  EXPECT_TRUE(page.clbElements[2]->GetChecked());
  EXPECT_EQ(page.clbElements[3]->Caption, u"Method");
  EXPECT_TRUE(page.clbElements[7]->GetChecked());
  EXPECT_FALSE(page.clbElements[0]->GetChecked());
  page.AssemblyChanged(u"/src/bin/App.exe");
  EXPECT_EQ(page.edtOutputFolder->GetText(), u"/src/bin/Demeanor");
  EXPECT_EQ(page.edtReportFile->GetText(), u"/src/bin/Demeanor/AppReport.xml");
  page.AssemblyChanged(u"/other/Lib.dll");  // filled boxes stay
  EXPECT_EQ(page.edtOutputFolder->GetText(), u"/src/bin/Demeanor");
  page.clbElements[0]->SetChecked(true);
  page.rbUnicode->SetChecked(false);
  page.rbNumbers->SetChecked(true);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetAssemblyName(), u"/other/Lib.dll");
  EXPECT_EQ(action.GetNaming(), dnoNumeric);
  EXPECT_TRUE(action.GetObfuscateCategories().Contains(dcEnumerations));
  EXPECT_TRUE(action.GetObfuscateCategories().Contains(dcResources));
}

TEST(ObfuscatorPages, DemeanorExclusionsOfTwoKinds) {
  String typed, prefill, shown;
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
  typed = u"Other.*";
  page.AddRegularExpression();
  EXPECT_EQ(prefill, u"[Regular expression for type or member]");
  EXPECT_EQ(page.Selected, (std::vector<int>{2}));
  typed = String();
  page.AddStandard();  // an empty text is ignored
  EXPECT_EQ(page.Rows.size(), 3u);
  page.Selected = {0};
  typed = u"N.Renamed";
  page.EditSelected();
  EXPECT_EQ(page.Rows[0], (Row{u"N.Renamed", false}));  // the kind stays
  page.Selected = {1};
  page.DeleteSelected();
  page.WriteActionData(action);
  EXPECT_EQ(action.GetExclude().Text(), u"N.Renamed\r\n");
  EXPECT_EQ(action.GetRegularExpressions().Text(), u"Other.*\r\n");
  forms::SetInputQueryHook(nullptr);
  forms::SetErrorDialogHook(nullptr);
}

TEST(ObfuscatorPages, OptionPages) {
  String filter, folder;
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
  EXPECT_TRUE(other.Browse());
  EXPECT_EQ(filter, u"Dotfuscator.Exe|Dotfuscator.Exe");
  EXPECT_EQ(folder, u"");  // no current text: no starting folder
  TOpenDialog::SetResponder(nullptr);
}

}  // namespace
}  // namespace ql::dotnetpack
