// The file-selection dialog as a model: the fields of the current selection, the rows of the
// selection list with their commands and enabling rules, loading and saving selection files, and
// the folder last shown, kept in the user's registry value "LastPath". The shell's folder tree and
// file list are the host's: the model holds only the folder the tree shows.
// Thread-safety: none; a form belongs to the thread that made it.
#pragma once

#include <set>

#include "forms/FileSelection.h"
#include "platform/vcl/Controls.h"

namespace ql::forms {

class TFrmFileSelections : public TForm {
  QL_CLASS(TFrmFileSelections)
 public:
  // Under HKEY_CURRENT_USER.
  static constexpr const Char* kOptionsKey = u"Software\\Orvel\\Quillon\\8.0\\Options\\CDBurner";

  TFrmFileSelections();

  // The form's list becomes a copy of the given one (nullptr keeps it empty).
  void Initialise(const TFileSelectionList* list);
  // A copy of the form's list, owned by the caller.
  std::unique_ptr<TFileSelectionList> GetFileSelections() const { return FSelections->Clone(); }
  const TFileSelectionList& Selections() const { return *FSelections; }

  // Showing: the tree opens at "LastPath" when stored; the first row is selected.
  void Show();
  // OK: the tree's folder is stored as "LastPath".
  void Ok();

  // Fields.
  String CurrDir, FileSpec, Destination = u"\\";
  bool FileSpecEnabled = false, Recurse = false, RegExpr = false;
  bool Modified = false;
  bool ShellListFocused = false, SelectionsFocused = false;
  bool ShowHidden = true;  // RzCheckBoxShowHidden
  String TreePath;         // the folder the tree shows

  std::set<int> SelectedRows;
  // Fills the fields from the row's selection and makes it the only selected row.
  void SelectRow(int index);
  // The fields' selection text.
  String FieldsSelection() const;

  bool CanAdd() const;
  bool CanUpdate() const;
  bool CanRemove() const;
  bool CanSave() const { return FSelections->GetSelectionCount() > 0; }

  // The fields as one selection, after the destination check; false when refused or listed.
  bool AddFromFields();
  // The single selected row takes the fields, after the destination check.
  bool UpdateSelected();
  void RemoveSelected();

  // Loading replaces the list (kept on failure); each reports through the error-dialog hook.
  bool LoadFromFile(const String& fileName);
  bool SaveToFile(const String& fileName);

 private:
  void Remember();
  std::unique_ptr<TFileSelectionList> FSelections;
  bool FRecurseState = false, FRegExprState = false;
};

// Shows the form over a copy of the list through the host's responder; true for OK. The caller's
// list is left as it is.
using TFileSelectionsResponder = std::function<bool(TFrmFileSelections& form)>;
void SetFileSelectionsResponder(TFileSelectionsResponder responder);
bool EditFileSelections(const TFileSelectionList& list);

}  // namespace ql::forms
