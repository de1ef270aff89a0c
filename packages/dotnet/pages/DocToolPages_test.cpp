// The COM reference fix page and the Sandcastle pages: read from the action, changed, written
// back, the browses' starting text and filter entry, and the option page.
#include <gtest/gtest.h>

#include "packages/dotnet/pages/ComRefPages.h"
#include "packages/dotnet/pages/SandCastlePages.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {
namespace {

// Checks the documentation-tool pages by a round trip: an action or options object is filled, read
// into a page, some controls are changed, and the object is compared after writing back. The
// struct answers the file dialogs in place of a user. While it is alive, a dialog that runs is
// handed the chosen path, and the starting text, filter and filter index it was opened with are
// kept for the expectations. A test therefore creates it before the first browse and reads its
// fields after each one, as a later dialog overwrites them.
struct TDialogAnswer {
  String Start, Filter;
  int FilterIndex = 0;
  explicit TDialogAnswer(const String& chosen) {
    // The responder is installed on the dialog class, not on one dialog, so it also reaches
    // dialogs that a page creates inside its browse method. It captures this, so the object has to
    // stay in place while the responder is set.
    TOpenDialog::SetResponder([this, chosen](TOpenDialog& d) {
      // The incoming values are copied first, because the file name is overwritten with the answer
      // a few lines below.
      Start = d.FileName;
      Filter = d.Filter;
      FilterIndex = d.FilterIndex;
      d.FileName = chosen;
      // True reports the dialog as confirmed, so the browse methods take the path instead of
      // treating it as a cancel.
      return true;
    });
  }
  // Without this reset the static responder would keep a pointer to a destroyed local and run in
  // the next test's dialogs.
  ~TDialogAnswer() { TOpenDialog::SetResponder(nullptr); }
};

TEST(ComRefPages, OptionsPage) {
  TQLDotNetComReferenceFixAction action;
  action.SetProjectFile(u"/p/App.VBPROJ");
  action.SetProgID(u"Word.Document");
  TDotNetComRefFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.PageName(), u"Options");
  EXPECT_EQ(page.edtProgID->GetText(), u"Word.Document");
  TDialogAnswer answer(u"/p/Lib.vjsproj");
  EXPECT_TRUE(page.BrowseProject(action));
  EXPECT_EQ(answer.Start, u"/p/App.VBPROJ");
  EXPECT_EQ(answer.FilterIndex, 2);  // the extension's entry, case ignored
  page.edtReferenceName->SetText(u"Interop.Word");
  page.WriteActionData(action);
  EXPECT_EQ(action.GetProjectFile(), u"/p/Lib.vjsproj");
  EXPECT_EQ(action.GetReferenceName(), u"Interop.Word");
}

TEST(SandCastlePages, BuildAssemblerAndXslTransform) {
  // One test covers both tools; the assembler half needs the dialog answer, while the transform
  // half works on lists and arguments alone.
  TQLSandCastleBuildAssemblerAction assembler;
  assembler.SetConfigFile(u"%NOSUCHVARIABLE%/s.config");
  TSandCastleBuildAssemblerFrame options;
  options.ReadActionData(assembler);
  EXPECT_EQ(options.PageName(), u"BuildAssembler Options");
  TDialogAnswer answer(u"/s/sandcastle.config");
  EXPECT_TRUE(options.BrowseConfig(assembler));
  EXPECT_EQ(answer.Start, u"");  // an expansion error starts empty
  EXPECT_EQ(answer.Filter, u"Configuration File (*.config)|*.config|All Files (*.*)|*.*");
  options.edtManifestFile->SetText(u"m.xml");
  options.WriteActionData(assembler);
  EXPECT_EQ(assembler.GetConfigFile(), u"/s/sandcastle.config");
  EXPECT_EQ(assembler.GetManifestFile(), u"m.xml");

  TQLSandCastleXslTransformAction transform;
  transform.GetTransformFiles().SetText(u"a.xsl");
  transform.GetArguments().SetText(u"lang=en");
  TSandCastleXslTransformFrame files;
  files.ReadActionData(transform);
  files.AcceptTransform();  // empty: nothing
  // The accepted name is appended to the list read from the action and the box is emptied, so
  // a.xsl plus b.xsl gives two lines on writing.
  files.edtTransform->SetText(u"b.xsl");
  files.AcceptTransform();
  EXPECT_EQ(files.edtTransform->GetText(), u"");
  files.edtInputFile->SetText(u"in.xml");
  files.WriteActionData(transform);
  EXPECT_EQ(transform.GetTransformFiles().Text(), u"a.xsl\r\nb.xsl\r\n");
  EXPECT_EQ(transform.GetInputFile(), u"in.xml");

  TSandCastleXslTransformArgumentsFrame arguments;
  arguments.ReadActionData(transform);
  EXPECT_EQ(arguments.PageName(), u"Arguments");
  EXPECT_EQ(arguments.lblArguments->GetCaption(), u"Arguments");
  EXPECT_EQ(arguments.lblArguments->GetBoundProperty(), u"Arguments");
  arguments.Arguments.Add();
  // The row just added is still blank, and no second one may be added until it is filled.
  EXPECT_FALSE(arguments.Arguments.CanAdd());
  arguments.Arguments.Rows.back() = {u"style", u"vs"};
  // Row 0 is the lang=en pair read from the action. Deleting it leaves the filled row style=vs as
  // the first, which is the single line expected after writing.
  arguments.Arguments.FocusedRow = 0;
  arguments.Arguments.Delete();
  EXPECT_TRUE(arguments.Arguments.FocusInValue);  // the first row has a name
  arguments.WriteActionData(transform);
  EXPECT_EQ(transform.GetArguments().Text(), u"style=vs\r\n");
}

TEST(SandCastlePages, MRefBuilderPages) {
  TQLSandCastleMRefBuilderAction action;
  // The action starts out naming a file set that the project lacks, so the page must keep the file
  // set choice enabled while nothing is selected in it.
  action.SetUseInputFileSet(true);
  action.SetInputFileSetName(u"Gone");
  action.GetDependencyAssemblies().SetText(u"dep.dll");
  TSandCastleMRefBuilderFrame input;
  input.ReadActionData(action);
  EXPECT_EQ(input.PageName(), u"Input && Output");
  EXPECT_EQ(input.Input->cbFileSets->GetItems()[0], u"");
  EXPECT_EQ(input.Input->cbFileSets->GetItemIndex(), -1);  // the stored set is not in the project
  EXPECT_TRUE(input.Input->cbFileSets->GetEnabled());
  EXPECT_FALSE(input.Input->edtAssembly->GetEnabled());
  // Both radio buttons are set by hand and UpdateEnabled is then called explicitly, so that the
  // enabled states checked below follow the new choice.
  input.Input->rbUseFileSet->SetChecked(false);
  input.Input->rbSpecify->SetChecked(true);
  input.Input->UpdateEnabled();
  EXPECT_FALSE(input.Input->cbFileSets->GetEnabled());
  input.Input->edtAssembly->SetText(u"a.dll");
  input.Input->Accept();
  input.WriteActionData(action);
  EXPECT_FALSE(action.GetUseInputFileSet());
  EXPECT_EQ(action.GetAssemblies().Text(), u"a.dll\r\n");

  TSandCastleMRefBuilderOptionsFrame options;
  options.ReadActionData(action);
  EXPECT_EQ(options.Dependencies->rbSpecify->GetCaption(), u"Specify dependency assemblies");
  EXPECT_TRUE(options.chkIncludeNamespace->GetChecked());  // set when the action is made
  EXPECT_FALSE(options.Dependencies->cbFileSets->GetEnabled());
  options.chkIncludeInternal->SetChecked(true);
  options.WriteActionData(action);
  EXPECT_TRUE(action.GetIncludeInternal());
  EXPECT_EQ(action.GetDependencyAssemblies().Text(), u"dep.dll\r\n");
}

TEST(SandCastlePages, TheOptionPage) {
  TQLSandCastleOptions options;
  options.SetBuildAssemblerPath(u"/sc/BuildAssembler.exe");
  TSandCastleOptionsFrame page;
  page.ReadOptions(options);
  EXPECT_EQ(page.PageName(), u"SandCastle Options");
  page.edtXslTransform->SetText(u"%NOTEXPANDED%/XslTransform.exe");
  // The same answer serves both browses below; Start is checked between them, before the second
  // dialog replaces it.
  TDialogAnswer answer(u"/sc/MRefBuilder.exe");
  EXPECT_TRUE(page.BrowseXslTransform());
  EXPECT_EQ(answer.Start, u"%NOTEXPANDED%/XslTransform.exe");  // no action: as it is
  EXPECT_TRUE(page.BrowseMRefBuilder());
  EXPECT_EQ(answer.Filter, u"MRefBuilder.exe|MRefBuilder.exe|All Files|*.*");
  page.WriteOptions(options);
  EXPECT_EQ(options.GetMRefBuilderPath(), u"/sc/MRefBuilder.exe");
  // This path was read into the page and never edited, so it must come back unchanged.
  EXPECT_EQ(options.GetBuildAssemblerPath(), u"/sc/BuildAssembler.exe");
}

}  // namespace
}  // namespace ql::dotnetpack
