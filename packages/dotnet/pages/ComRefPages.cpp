// The COM reference fix page model.
#include "packages/dotnet/pages/ComRefPages.h"

#include "packages/dotnet/sdktools/PageControls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace ql::dotnetpack {

QL_DEFINE_CLASS(TDotNetComRefFrame, TFrame) {}

// The members are initialized in the order the header declares them, so both hint labels exist
// when the body builds the bound hints from their captions.
TDotNetComRefFrame::TDotNetComRefFrame()
    : edtProjectFile(PageControl<TEdit>(*this, u"edtProjectFile")),
      edtReferenceName(PageControl<TEdit>(*this, u"edtReferenceName")),
      edtProgID(PageControl<TEdit>(*this, u"edtProgID")),
      lblReferenceHint(PageControl<TCaptionLabel>(
          *this, u"lblReferenceHint", u"should be as it appears in the references section in Visual Studio")),
      lblProgIDHint(PageControl<TCaptionLabel>(*this, u"lblProgIDHint",
                                               u"should be in the format Typlib.ClassName - e.g. Word.Document")) {
  LabelBound(edtProjectFile, u"Project file", u"ProjectFile");
  LabelBound(edtReferenceName, u"Reference name", u"ReferenceName",
             u"Reference name: " + lblReferenceHint->GetCaption());
  LabelBound(edtProgID, u"ProgID", u"ProgID", u"ProgID: " + lblProgIDHint->GetCaption());
}

void TDotNetComRefFrame::ReadActionData(TQLDotNetComReferenceFixAction& action) {
  edtProjectFile->SetText(action.GetProjectFile());
  edtReferenceName->SetText(action.GetReferenceName());
  edtProgID->SetText(action.GetProgID());
}

void TDotNetComRefFrame::WriteActionData(TQLDotNetComReferenceFixAction& action) const {
  action.SetProjectFile(edtProjectFile->GetText());
  action.SetReferenceName(edtReferenceName->GetText());
  action.SetProgID(edtProgID->GetText());
}

// Only the edit is changed, and only when the dialog is accepted. The action gets the new path
// later, through WriteActionData.
bool TDotNetComRefFrame::BrowseProject(TQLDotNetComReferenceFixAction& action) {
  TOpenDialog dialog;
  dialog.Title = u"Select Project File";
  dialog.Filter =
      u"C# Project Files (*.csproj)|*.csproj|VB.NET Project Files (*.vbproj)|*.vbproj|J# Project Files "
      u"(*.vjsproj)|*.vjsproj";
  try {
    dialog.FileName = action.ExpandExpression(edtProjectFile->GetText(), false);
  } catch (const Exception&) {
    // Text that cannot be expanded is offered as typed, so a bad variable does not stop the user
    // from browsing.
    dialog.FileName = edtProjectFile->GetText();
  }
  // The extension runs from the last dot of the whole path and is compared in lower case:
  // "/src/App.VBPROJ" gives ".vbproj" and filter entry 2. For "/src.v2/App" it is ".v2/app", which
  // matches nothing and leaves the dialog's own filter index.
  const size_t dot = dialog.FileName.find_last_of(u'.');
  const String ext = dot == String::npos ? String() : LowerCase(dialog.FileName.substr(dot));
  // Filter entries count from 1, so these numbers must follow the order of the entries in the
  // Filter string above.
  if (ext == u".csproj") dialog.FilterIndex = 1;
  if (ext == u".vbproj") dialog.FilterIndex = 2;
  if (ext == u".vjsproj") dialog.FilterIndex = 3;
  if (!dialog.Execute()) return false;
  edtProjectFile->SetText(dialog.FileName);
  return true;
}

}  // namespace ql::dotnetpack
