// The NDoc pages: the options page with its assembly list and dialog, the documenter page across
// versions and documenters, and the option page.
#include "packages/dotnet/pages/NDocPages.h"

#include <gtest/gtest.h>

#include <fstream>

#include "forms/Hooks.h"
#include "tests/support/TempFolder.h"

namespace ql::dotnetpack {
namespace {

using Rows = std::vector<TNameValueEditor::TRow>;

// Walks one options page through a whole session: load, add, edit, remove, switch mode and
// version, and write back to the same action. The steps build on each other, so the list compared
// at the end depends on each change before it.
TEST(NDocPages, OptionsPageAndTheAssemblyList) {
  testsupport::TTempFolder folder("ndocpage");
  // Just the XML file is created; b.dll does not exist, as AssemblyChosen tests for the
  // documentation file alone.
  std::ofstream(folder.Path() / "b.xml") << "<doc/>";
  const String b = FromUtf8((folder.Path() / "b.dll").string());
  TQLNDocAction action;
  // One line with an XML file and one with nothing after "=", to cover both forms of DisplayText.
  action.FAssemblies.SetText(u"/x/a.dll=/x/doc/a.xml\r\n/x/c.dll=");
  action.FVerbose = true;
  TNDOCFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.PageName(), u"NDoc Options");
  EXPECT_TRUE(page.rbProjectFile->GetChecked());
  EXPECT_FALSE(page.chkVerbose->GetEnabled());  // the project-file radio disables the two
  EXPECT_FALSE(page.edtNamespaceSumm->GetEnabled());
  EXPECT_EQ(page.DisplayedAssemblies(), (std::vector<String>{u"/x/a.dll (a.xml)", u"/x/c.dll"}));
  EXPECT_FALSE(page.CanEditOrRemove());

  TNDocAssemblyForm form;
  EXPECT_EQ(form.GetCaption(), u"Add Assembly Filename and  XML Documentaion Filename");
  EXPECT_FALSE(form.CanConfirm());
  form.edtAssembly->SetText(b);
  form.AssemblyChosen();  // its .xml exists beside it
  EXPECT_EQ(form.edtXML->GetText(), FromUtf8((folder.Path() / "b.xml").string()));
  page.AddAssembly(form);
  // Two lines were loaded, so the added one has index 2 and becomes the selection.
  EXPECT_EQ(page.ItemIndex, 2);
  page.ItemIndex = 0;
  TNDocAssemblyForm edit;
  page.BeginEdit(edit);
  EXPECT_EQ(edit.edtXML->GetText(), u"/x/doc/a.xml");
  edit.edtXML->SetText(String());
  page.EndEdit(edit);

  forms::TQuestionAnswer answer = forms::TQuestionAnswer::qaNo;
  String asked;
  // The hook captures the locals by reference, so changing answer later changes its reply. It is
  // taken out again below, before those locals go out of scope.
  forms::SetQuestionHook([&](const String&, const String& text) {
    asked = text;
    return answer;
  });
  page.ItemIndex = 1;
  page.RemoveAssembly();  // "No" keeps it
  EXPECT_EQ(asked, u"Are you sure you want to delete the selected assembly reference?");
  EXPECT_EQ(page.Assemblies.Count(), 3);
  answer = forms::TQuestionAnswer::qaYes;
  page.RemoveAssembly();
  forms::SetQuestionHook(nullptr);

  page.rbProjectFile->SetChecked(false);
  page.rbAssemblies->SetChecked(true);
  page.UpdateEnabled();
  EXPECT_TRUE(page.chkVerbose->GetEnabled());
  // Starts as the other version, so the check fails if the callback is not called.
  TNDocVersion told = NDoc12;
  page.OnVersionChanged = [&](TNDocVersion v) { told = v; };
  page.SetVersion(NDoc13);
  EXPECT_EQ(told, NDoc13);
  page.WriteActionData(action);
  EXPECT_EQ(action.FNDocMode, ndocAssemblies);
  EXPECT_EQ(action.FNDocVersion, NDoc13);
  // The edited line comes first and the added one second; "/x/c.dll=" at index 1 was removed after
  // "Yes".
  EXPECT_EQ(action.FAssemblies.Text(),
            u"/x/a.dll=\r\n" + b + u"=" + FromUtf8((folder.Path() / "b.xml").string()) + u"\r\n");
}

// Follows edits in two lists through documenter and version switches to the action. The lists
// differ in reach: HTML Help 2 exists in 1.2 alone, MSDN in both versions.
TEST(NDocPages, DocumenterPageKeepsEachListAndFollowsTheVersion) {
  TQLNDocAction action;
  action.FDocumenter = docHtmlHelp2;
  action.FHtmlHelp2Props.SetText(u"Title=Help");
  action.FMSDNProps.SetText(u"OutputDirectory=");
  TNDocDocumenterFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.PageName(), u"Documenter");
  EXPECT_EQ(page.cbDocumenter->GetText(), u"HTML Help 2");
  // Six documenters and the unspecified item.
  EXPECT_EQ(page.cbDocumenter->GetItems().Count(), 7);
  EXPECT_EQ(page.vleProperties->Rows.front(), (TNameValueEditor::TRow{u"Title", u"Help"}));
  // Changing the rows directly stands for typing in the editor; the page learns of it when the
  // next switch calls KeepEdits.
  page.vleProperties->Rows.front().Value = u"Edited";
  page.SelectDocumenter(docMSDN);
  page.vleProperties->Rows.front().Value = u"out";
  page.SelectDocumenter(docHtmlHelp2);  // the edits of both lists are kept
  EXPECT_EQ(page.vleProperties->Rows.front().Value, u"Edited");

  page.SetVersion(NDoc13);  // 1.3 has no HTML Help 2: unspecified, editor empty and disabled
  EXPECT_EQ(page.Chosen(), docDefault);
  EXPECT_EQ(page.cbDocumenter->GetText(), u"<unspecified>");
  EXPECT_FALSE(page.vleProperties->GetEnabled());
  EXPECT_TRUE(page.vleProperties->Rows.empty());
  // Reselecting MSDN under 1.3 brings back "out", entered under 1.2, as FEdits is keyed by
  // documenter and not by version.
  page.SelectDocumenter(docMSDN);
  page.SetVersion(NDoc12);  // MSDN is offered by both: kept
  EXPECT_EQ(page.Chosen(), docMSDN);
  page.WriteActionData(action);
  EXPECT_EQ(action.FDocumenter, docMSDN);
  // HTML Help 2 is no longer the chosen documenter, yet its edit is written, since WriteActionData
  // stores each list held.
  EXPECT_EQ(action.FHtmlHelp2Props[0], u"Title=Edited");
  EXPECT_EQ(action.FMSDNProps.Values(u"OutputDirectory"), u"out");
}

// The editor's heading names each documenter's list for the reference: every list a documenter
// has, bound once, with the documenter's name from the combo.
TEST(NDocPages, EachDocumenterListCarriesTheHeading) {
  TQLNDocAction action;
  const TNDocDocumenterFrame page;
  // One label for each documenter with a list; docDefault has none.
  ASSERT_EQ(page.lblProperties.size(), 8u);
  for (const auto& [documenter, label] : page.lblProperties) {
    SCOPED_TRACE(ToUtf8(label->GetBoundProperty()));
    const TPropInfo* prop = action.ClassInfo().FindProperty(label->GetBoundProperty());
    ASSERT_NE(prop, nullptr);
    // Compares pointers: the property named by the label must lead to the very list that
    // DocumenterProps gives for that documenter. A label bound to a neighbour's property would
    // fail here.
    EXPECT_EQ(prop->GetStrings(action), action.DocumenterProps(documenter));
    EXPECT_EQ(label->GetCaption(), u"Documenter properties (these have no effect if using an NDoc project file)");
  }
  // These two documenters are each in one version's table alone, so the hints prove that both
  // tables are searched for the name.
  EXPECT_EQ(page.lblProperties.at(docVSDotNet2003)->GetHint(),
            u"Documenter properties (these have no effect if using an NDoc project file), documenter VS.NET 2003");
  EXPECT_EQ(page.lblProperties.at(docHtmlHelp2)->GetHint(),
            u"Documenter properties (these have no effect if using an NDoc project file), documenter HTML Help 2");
}

TEST(NDocPages, TheOptionPage) {
  TQLNDocOptions options;
  options.SetNDocLocation(u"/n12/NDocConsole.exe");
  // 1 is the stored number of NDoc13, and 0, expected at the end, that of NDoc12.
  options.SetDefaultNDocVer(1);
  TNDocOptionsFrame page;
  page.ReadOptions(options);
  EXPECT_EQ(page.PageName(), u"NDoc");
  EXPECT_TRUE(page.rbDefault13->GetChecked());
  page.edtNDoc13->SetText(u"/n13/NDocConsole.exe");
  // WriteOptions decides by rbDefault13 alone, so clearing it is what makes 1.2 the default;
  // checking rbDefault12 keeps the pair consistent.
  page.rbDefault13->SetChecked(false);
  page.rbDefault12->SetChecked(true);
  page.WriteOptions(options);
  EXPECT_EQ(options.GetNDoc13Location(), u"/n13/NDocConsole.exe");
  EXPECT_EQ(options.GetDefaultNDocVer(), 0);
}

}  // namespace
}  // namespace ql::dotnetpack
