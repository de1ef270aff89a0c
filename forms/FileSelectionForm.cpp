/*
 * Edits a private copy of a selection list through a set of public fields. Selecting a row loads
 * the fields; adding or updating writes them back, and each of these steps ends in Remember, which
 * resets the baseline that CanUpdate compares with. Rows are plain indexes into the list, so they
 * are reset whenever the list is replaced. EditFileSelections runs the whole sequence: Initialise,
 * Show, the responder, then Ok if accepted.
 */
#include "forms/FileSelectionForm.h"

#include "forms/Hooks.h"
#include "forms/ListFrames.h"
#include "platform/win/Registry.h"

namespace ql::forms {

namespace {

TFileSelectionsResponder& FormResponder() {
  static TFileSelectionsResponder responder;
  return responder;
}

}  // namespace

QL_DEFINE_CLASS(TFrmFileSelections, TForm) {}

TFrmFileSelections::TFrmFileSelections() : FSelections(std::make_unique<TFileSelectionList>()) {
  SetCaption(u"File Selection");
}

void TFrmFileSelections::Initialise(const TFileSelectionList* list) {
  FSelections = list ? list->Clone() : std::make_unique<TFileSelectionList>();
  SelectedRows.clear();
}

void TFrmFileSelections::Show() {
  // Without a stored value TreePath keeps what it had.
  if (std::optional<String> last = win::TRegistry::GetString(win::HKEY_CURRENT_USER, kOptionsKey, u"LastPath"))
    TreePath = *last;
  SelectedRows.clear();
  if (FSelections->GetSelectionCount() > 0) SelectRow(0);
}

void TFrmFileSelections::Ok() { win::TRegistry::SetString(win::HKEY_CURRENT_USER, kOptionsKey, u"LastPath", TreePath); }

void TFrmFileSelections::Remember() {
  Modified = false;
  FRecurseState = Recurse;
  FRegExprState = RegExpr;
}

void TFrmFileSelections::SelectRow(int index) {
  // The lookup throws for a bad index before any field is assigned, so a failed call leaves the
  // form unchanged.
  const TFileSelection* sel = FSelections->GetSelectionAtIndex(index);
  SelectedRows = {index};
  CurrDir = sel->Path;
  FileSpec = sel->GetRegExprPattern();
  Destination = sel->Destination;
  Recurse = sel->Recurse;
  RegExpr = sel->IsRegExpr;
  FileSpecEnabled = sel->IsFolder;
  Remember();
}

String TFrmFileSelections::FieldsSelection() const {
  // Must give the same text as TFileSelection::GetSelection, since the enabling rules compare the
  // two. A folder "/src" with an empty FileSpec therefore reads "/src <*.*>".
  return TFileSelection::GenerateSelectionString(CurrDir, FileSpecEnabled ? (FileSpec.empty() ? u"*.*" : FileSpec)
                                                                          : String());
}

bool TFrmFileSelections::CanAdd() const {
  return !CurrDir.empty() && !SelectionsFocused && !FSelections->DoesSelectionExist(FieldsSelection(), Destination);
}

bool TFrmFileSelections::CanUpdate() const {
  if (ShellListFocused || SelectedRows.size() != 1 || CurrDir.empty()) return false;
  // An edit flagged by the host is enough. Otherwise only a changed check box counts, and only
  // while the fields still describe the selected row.
  if (Modified) return true;
  const TFileSelection* row = FSelections->GetSelectionAtIndex(*SelectedRows.begin());
  return FieldsSelection() == row->GetSelection() && (Recurse != FRecurseState || RegExpr != FRegExprState);
}

bool TFrmFileSelections::CanRemove() const {
  if (ShellListFocused || SelectedRows.empty()) return false;
  // With several rows selected the lowest one is compared, as the set is ordered.
  return FieldsSelection() == FSelections->GetSelectionAtIndex(*SelectedRows.begin())->GetSelection();
}

bool TFrmFileSelections::AddFromFields() {
  // The check can rewrite Destination, turning an empty one into "\", so it has to come before the
  // field is copied and searched for.
  if (!CheckDestinationWithDialog(Destination)) return false;
  TFileSelection candidate;
  candidate.Path = CurrDir;
  candidate.SetRegExprPattern(FileSpec);
  candidate.IsFolder = FileSpecEnabled;
  candidate.Recurse = Recurse;
  candidate.IsRegExpr = RegExpr;
  candidate.Destination = Destination;
  if (candidate.GetSelection().empty() || FSelections->DoesSelectionExist(candidate.GetSelection(), Destination))
    return false;
  FSelections->AddSelection(candidate.AsString());
  // The new selection was appended, so its row is the last index.
  SelectedRows = {FSelections->GetSelectionCount() - 1};
  Remember();
  return true;
}

bool TFrmFileSelections::UpdateSelected() {
  if (SelectedRows.size() != 1 || !CheckDestinationWithDialog(Destination)) return false;
  TFileSelection* sel = FSelections->GetSelectionAtIndex(*SelectedRows.begin());
  sel->Path = CurrDir;
  sel->Destination = Destination;
  sel->SetRegExprPattern(FileSpec);
  sel->IsFolder = FileSpecEnabled;
  sel->Recurse = Recurse;
  sel->IsRegExpr = RegExpr;
  // The display size belonged to the earlier path.
  sel->Size.clear();
  Remember();
  return true;
}

void TFrmFileSelections::RemoveSelected() {
  // Goes from the highest row down, because each deletion shifts the rows behind it; with rows 0
  // and 1, deleting 0 first would leave index 1 out of range.
  for (auto it = SelectedRows.rbegin(); it != SelectedRows.rend(); ++it) {
    const TFileSelection* sel = FSelections->GetSelectionAtIndex(*it);
    FSelections->DeleteSelection(sel->GetSelection(), String(sel->Destination));
  }
  SelectedRows.clear();
  if (FSelections->GetSelectionCount() > 0) SelectRow(0);
}

bool TFrmFileSelections::LoadFromFile(const String& fileName) {
  try {
    // The new list is complete before it is assigned, so an exception while reading leaves the
    // current one in place.
    FSelections = std::make_unique<TFileSelectionList>(fileName);
  } catch (const Exception& e) {
    ShowErrorDialog(u"Error loading selections: " + e.Message());
    return false;
  }
  SelectedRows.clear();
  if (FSelections->GetSelectionCount() > 0) SelectRow(0);
  ShowInfoMessage(u"Selections Loaded.");
  return true;
}

bool TFrmFileSelections::SaveToFile(const String& fileName) {
  try {
    FSelections->SaveSelectionsToFile(fileName);
  } catch (const Exception& e) {
    ShowErrorDialog(e.Message());
    return false;
  }
  ShowInfoMessage(u"Selections Saved.");
  return true;
}

void SetFileSelectionsResponder(TFileSelectionsResponder responder) { FormResponder() = std::move(responder); }

bool EditFileSelections(const TFileSelectionList& list) {
  TFrmFileSelections form;
  form.Initialise(&list);
  form.Show();
  // A missing responder or a refusal returns before Ok, so LastPath is not written. The form and
  // its edited list end with this call; a responder that wants the result must copy it with
  // GetFileSelections.
  if (!FormResponder() || !FormResponder()(form)) return false;
  form.Ok();
  return true;
}

}  // namespace ql::forms
