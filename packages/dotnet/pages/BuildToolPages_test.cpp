// The NAnt and NUnit pages read from the action, changed and written back, their enabling rules,
// and the option pages' locations.
#include "packages/dotnet/pages/BuildToolPages.h"

#include <gtest/gtest.h>

#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {
namespace {

using Rows = std::vector<TNameValueEditor::TRow>;

// Stands in for the user in the open dialog. While it lives, TOpenDialog's static responder copies
// how the page prepared the dialog, then answers with the chosen file. The responder captures this
// object's address, so the object must stay where it was built. The destructor clears the
// responder rather than restoring an earlier one, so two of these must not overlap.
struct TFileAnswer {
  String Filter, InitialDir, Preset;
  explicit TFileAnswer(const String& chosen) {
    TOpenDialog::SetResponder([this, chosen](TOpenDialog& d) {
      Filter = d.Filter;
      InitialDir = d.InitialDir;
      // The preset has to be copied before the next line replaces it with the answer.
      Preset = d.FileName;
      d.FileName = chosen;
      // True is the accepted dialog, which is what makes the pages' browse methods store the file.
      return true;
    });
  }
  ~TFileAnswer() { TOpenDialog::SetResponder(nullptr); }
};

TEST(NAntPages, ThePageAndThePropertyRows) {
  TNAntAction action;
  action.FBuildFile = u"a.build";
  action.FTargets = u"clean build";
  // The second line has no "=", so it must come up as a row with a name and an empty value.
  action.FProperties.SetText(u"debug=true\r\nname");
  action.FLogLevel = nant::llVerbose;
  action.FIndentLevel = nant::i2;
  TNAntFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.PageName(), u"NAnt");
  EXPECT_EQ(page.edtTargets->GetText(), u"clean build");
  EXPECT_EQ(page.vleProperties->Rows, (Rows{{u"debug", u"true"}, {u"name", u""}, {}}));  // a row for input
  EXPECT_EQ(page.cbLogLevel->GetText(), u"Verbose");
  EXPECT_EQ(page.cbIndent->GetText(), u"2");
  EXPECT_EQ(page.cbIndent->GetItems()[0], u"<default>");
  EXPECT_FALSE(page.chkNoLogo->GetChecked());

  // Row 2 is the blank input row. With only a value it is not completely empty, so it is kept and
  // written as "=v".
  page.vleProperties->Rows[2] = {u"", u"v"};
  page.vleProperties->Add();  // completely empty: dropped
  // Delete acts on the current row, so selecting row 0 removes "debug=true". What remains is
  // "name", "=v" and the empty row, hence the two lines expected below.
  page.vleProperties->Row = 0;
  page.vleProperties->Delete();
  page.cbIndent->SetItemIndex(0);
  page.chkNoLogo->SetChecked(true);
  page.edtFramework->SetText(u"net-2.0");
  page.WriteActionData(action);
  EXPECT_EQ(action.FProperties.Text(), u"name=\r\n=v\r\n");
  EXPECT_EQ(action.FIndentLevel, nant::iDefault);
  // The log level was not touched on the page, so it must survive reading and writing unchanged.
  EXPECT_EQ(action.FLogLevel, nant::llVerbose);
  EXPECT_TRUE(action.FNoLogo);
  EXPECT_EQ(action.FFramework, u"net-2.0");

  TFileAnswer answer(u"/b/other.build");
  // The undefined variable makes the expansion fail, and the test pins that the dialog is then
  // opened with no file name instead of the raw text.
  page.edtBuildFile->SetText(u"%NOSUCHVARIABLE%/x.build");
  EXPECT_TRUE(page.BrowseBuildFile(action));
  EXPECT_EQ(answer.Preset, u"");  // a failed expansion starts empty
  EXPECT_EQ(answer.Filter,
            u"Build Files (*.build)|*.build|XML Files (*.xml)|*.xml|Text Files (*.txt)|*.txt|All files|*.*");
  EXPECT_EQ(page.edtBuildFile->GetText(), u"/b/other.build");
}

TEST(NAntPages, TheOptionPage) {
  TQLNAntOptions options;
  options.SetNAntLocation(u"/tools/nant/nant.exe");
  TNAntOptionsFrame page;
  page.ReadOptions(options);
  // The responder is installed before Browse runs, since the dialog is answered during that call.
  TFileAnswer answer(u"/t/nant.exe");
  EXPECT_TRUE(page.Browse());
  EXPECT_EQ(answer.InitialDir, u"/tools/nant/");
  EXPECT_EQ(answer.Filter, u"NAnt (nant.exe)|nant.exe");
  page.WriteOptions(options);
  EXPECT_EQ(options.GetNAntLocation(), u"/t/nant.exe");
}

TEST(NUnitPages, FilesPage) {
  TQLNUnitAction action;
  // With the project file switched off, the assemblies button is checked and only the assembly
  // edit is enabled.
  action.FUseProjectFile = false;
  action.FAssemblies.SetText(u"a.dll");
  action.FHalyardRegisterResults = false;
  TNUnitActionFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.PageName(), u"NUnit Files");
  EXPECT_TRUE(page.rbAssemblies->GetChecked());
  EXPECT_FALSE(page.edtProjectFile->GetEnabled());
  EXPECT_TRUE(page.edtAssembly->GetEnabled());
  EXPECT_FALSE(page.chkQuiet->GetEnabled());  // the four follow the register box
  EXPECT_TRUE(page.chkFailIfTestsFail->GetChecked());
  EXPECT_EQ(page.lblHalyard->GetCaption(), u"The  options below only apply when Quillon is being run from Halyard CI");
  page.chkRegister->SetChecked(true);
  // The enabling rules are applied by UpdateEnabled, so the test calls it after changing the box
  // and before looking at the dependent controls.
  page.UpdateEnabled();
  EXPECT_TRUE(page.chkQuiet->GetEnabled());
  page.edtAssembly->SetText(u"b.dll");
  // Adding moves the edit's text to the end of the list and empties the edit. "a.dll" from the
  // action and "b.dll" typed here are both written back, in that order.
  page.AddAssembly();
  EXPECT_EQ(page.edtAssembly->GetText(), u"");
  page.chkVerbose->SetChecked(true);
  page.WriteActionData(action);
  EXPECT_EQ(action.FAssemblies.Text(), u"a.dll\r\nb.dll\r\n");
  EXPECT_TRUE(action.FHalyardRegisterResults);
  EXPECT_TRUE(action.FHalyardVerbose);
  EXPECT_FALSE(action.FUseProjectFile);

  TFileAnswer answer(u"/t/r.xml");
  EXPECT_TRUE(page.BrowseXMLOutput(action));
  EXPECT_EQ(answer.Filter, u"XML Files (*.xml)|*.xml|All Files|*.*");
  EXPECT_EQ(page.edtXMLOutputFile->GetText(), u"/t/r.xml");
}

TEST(NUnitPages, OptionsPageShowsTheVersionsControls) {
  TQLNUnitAction action;
  action.FCategoryMaskType = nunit::Exclude;
  action.FCategoryMask = u"Slow";
  action.FSetFrameworkVer = true;
  action.FFrameworkVer = u"v4.0";
  TNUnitActionOptionFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.PageName(), u"NUnit Options");
  // The action's version was not set above, so this is the choice a new action starts with.
  EXPECT_EQ(page.cbVersion->GetText(), u"NUnit 2.6");
  EXPECT_TRUE(page.rbExclude->GetChecked());
  EXPECT_TRUE(page.edtCategoryMask->GetEnabled());
  EXPECT_TRUE(page.chkNoThread->GetVisible());
  EXPECT_FALSE(page.edtWhere->GetVisible());
  // Index 1 is the 3.0 entry, as the version written back further down shows. It swaps the
  // category group and two check boxes for the where expression.
  page.cbVersion->SetItemIndex(1);
  page.UpdateEnabled();
  EXPECT_FALSE(page.chkNoThread->GetVisible());
  EXPECT_FALSE(page.chkXMLToConsole->GetVisible());
  EXPECT_FALSE(page.grpCategories->GetVisible());
  EXPECT_TRUE(page.edtWhere->GetVisible());
  // Both buttons are set by hand, so that only the "all" choice is checked when UpdateEnabled and
  // WriteActionData look at them.
  page.rbExclude->SetChecked(false);
  page.rbAll->SetChecked(true);
  page.UpdateEnabled();
  EXPECT_FALSE(page.edtCategoryMask->GetEnabled());
  page.edtWhere->SetText(u"cat==Fast");
  page.chkSetFramework->SetChecked(false);
  page.WriteActionData(action);
  EXPECT_EQ(action.FNUnitVersion, nunit::Version30);
  EXPECT_EQ(action.FCategoryMaskType, nunit::None);
  EXPECT_EQ(action.FWhereExpression, u"cat==Fast");
  EXPECT_FALSE(action.FSetFrameworkVer);
  EXPECT_EQ(action.FFrameworkVer, u"");  // only a ticked box keeps a version
}

TEST(NUnitPages, TheOptionPage) {
  TQLNUnitOptions options;
  options.SetNUnitLocation(u"/n/nunit-console.exe");
  options.SetNUnit30Location(u"/n3/nunit3-console.exe");
  TNUnitOptionsFrame page;
  page.ReadOptions(options);
  EXPECT_EQ(page.edtNUnit30->GetText(), u"/n3/nunit3-console.exe");
  TFileAnswer answer(u"/m/nunit3-console.exe");
  EXPECT_TRUE(page.Browse30());
  EXPECT_EQ(answer.Filter, u"NUnit 3.0 (nunit-console.exe)|nunit3-console.exe");
  EXPECT_EQ(answer.InitialDir, u"/n3/");
  page.WriteOptions(options);
  EXPECT_EQ(options.GetNUnit30Location(), u"/m/nunit3-console.exe");
  // Browsing for the 3.0 console must leave the other location as it was read.
  EXPECT_EQ(options.GetNUnitLocation(), u"/n/nunit-console.exe");
}

}  // namespace
}  // namespace ql::dotnetpack
