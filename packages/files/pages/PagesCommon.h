// Small helpers the action pages share: radio groups over an enumeration, the lists a host fills
// before a page is read, and the order of the pages of one action. Inline, so that every page and
// test binary takes them without another source.
// Radio buttons are check boxes of which one is checked.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"

namespace ql::filepack {

// Checks the radio at `index` (an enumeration ordinal) and unchecks the others; an index outside
// the group checks none.
template <class Radios>
void SelectRadio(const Radios& radios, int index) {
  int i = 0;
  for (TCheckBox* radio : radios) radio->SetChecked(i++ == index);
}
inline void SelectRadio(std::initializer_list<TCheckBox*> radios, int index) {
  SelectRadio<std::initializer_list<TCheckBox*>>(radios, index);
}

// The ordinal of the checked radio, or `none` when none is checked.
template <class Radios>
int SelectedRadio(const Radios& radios, int none) {
  int i = 0;
  for (TCheckBox* radio : radios) {
    if (radio->GetChecked()) return i;
    ++i;
  }
  return none;
}
inline int SelectedRadio(std::initializer_list<TCheckBox*> radios, int none) {
  return SelectedRadio<std::initializer_list<TCheckBox*>>(radios, none);
}

// Items by position; an index outside them selects none.
inline void FillList(TComboBox& list, std::initializer_list<const Char*> items, int index) {
  list.GetItems().Clear();
  for (const Char* item : items) list.GetItems().Add(item);
  list.SetItemIndex(index);
}

// The variables offered with an empty first entry; the stored name selected when listed, else the
// empty entry.
inline void FillVariableList(TComboBox& list, const TStringList& variables, const String& stored) {
  list.GetItems().Clear();
  list.GetItems().Add(String());
  list.GetItems().AddStrings(variables);
  int index = 0;
  for (int i = 0; i < variables.Count(); ++i)
    if (variables[i] == stored) {
      index = i + 1;
      break;
    }
  list.SetItemIndex(index);
}

// A browse button: a file dialog seeded with the box's text; a confirmed choice replaces it.
inline bool BrowseForFile(TEdit& box, const Char* title, const Char* filter,
                          TFileDialogKind kind = TFileDialogKind::Open, const Char* defaultExt = u"") {
  TOpenDialog dialog;
  dialog.Kind = kind;
  dialog.Title = title;
  dialog.Filter = filter;
  dialog.DefaultExt = defaultExt;
  dialog.FileName = box.GetText();
  if (!dialog.Execute()) return false;
  box.SetText(dialog.FileName);
  return true;
}

// A folder button: the same with the folder dialog.
inline bool BrowseForFolder(TEdit& box, const Char* title) {
  TBrowseForFolderDialog dialog;
  dialog.Title = title;
  dialog.Selection = box.GetText();
  if (!dialog.Execute()) return false;
  box.SetText(dialog.Selection);
  return true;
}

// The pages of one action's page container, in the order they are shown.
using TPropertyPages = std::vector<TFrame*>;

// The first page of that type among the pages, or nullptr.
template <class T>
T* FindPage(const TPropertyPages& pages) {
  for (TFrame* page : pages)
    if (auto* found = dynamic_cast<T*>(page)) return found;
  return nullptr;
}

}  // namespace ql::filepack
