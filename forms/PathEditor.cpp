/*
 * Edits a delimited search path as a list of entries and lets a file or folder be chosen, without
 * a window of its own. EditPath splits the text, fills a form, runs ShowModal and joins the
 * entries again once confirmed. ShowModal hands the form to a process-wide responder, whose result
 * decides between confirm and cancel; with no responder the form counts as cancelled. The editing
 * methods share EditText and ItemIndex.
 */
#include "forms/PathEditor.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace ql::forms {

namespace {

TQLPathEdit::TResponder& PathEditResponder() {
  static TQLPathEdit::TResponder responder;
  return responder;
}

TQLSelectFileOrDirectory::TResponder& ChooserResponder() {
  static TQLSelectFileOrDirectory::TResponder responder;
  return responder;
}

}  // namespace

// A failed expansion does not escape: its message becomes the hint and the flag turns true.
// Without an expander, or for empty text, the text itself is the hint.
TEditHint EditHint(const String& text, const std::shared_ptr<IStringExpand>& expander) {
  if (!expander || text.empty()) return {text, false};
  try {
    return {expander->ExpandString(text, true), false};
  } catch (const Exception& e) {
    return {e.Message(), true};
  }
}

// Empty entries between separators are kept, but a final separator adds none: "a;;b;" split at ";"
// gives "a", "" and "b".
TStringList SplitPath(StringView text, Char separator) {
  TStringList entries;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == separator) {
      entries.Add(String(text.substr(start, i - start)));
      start = i + 1;
    }
  if (start < text.size()) entries.Add(String(text.substr(start)));
  return entries;
}

String JoinPath(const TStringList& entries, Char separator) {
  String text;
  for (const String& entry : entries) {
    // Tests the text built so far, so an empty entry at the front leaves no separator behind.
    if (!text.empty()) text += separator;
    text += entry;
  }
  return text;
}

QL_DEFINE_CLASS(TQLPathEdit, TForm) {}

void TQLPathEdit::SetResponder(TResponder responder) { PathEditResponder() = std::move(responder); }

TQLPathEdit::TQLPathEdit() { SetCaption(u"Search path"); }

bool TQLPathEdit::Add() {
  if (!CanAdd()) return false;
  // Duplicates are found without regard to case. On refusal EditText keeps its text for
  // correction; it is cleared only after a successful add.
  for (const String& entry : Entries)
    if (SameText(entry, EditText)) {
      ShowErrorDialog(u"You can't add duplicate items");
      return false;
    }
  Entries.Add(EditText);
  EditText.clear();
  return true;
}

void TQLPathEdit::Replace() {
  if (CanReplace()) Entries.Put(ItemIndex, EditText);
}

void TQLPathEdit::Delete() {
  if (!CanDelete()) return;
  Entries.Delete(ItemIndex);
  // Deleting the last row moves the focus to the new last one: row 2 of three becomes row 1. An
  // emptied list gives -1.
  if (ItemIndex >= Entries.Count()) ItemIndex = Entries.Count() - 1;
}

void TQLPathEdit::MoveUp() {
  if (!CanMoveUp()) return;
  Entries.Exchange(ItemIndex, ItemIndex - 1);
  // The focus follows the moved entry, so repeated calls keep moving the same one.
  --ItemIndex;
}

void TQLPathEdit::MoveDown() {
  if (!CanMoveDown()) return;
  Entries.Exchange(ItemIndex, ItemIndex + 1);
  ++ItemIndex;
}

void TQLPathEdit::Click(int index) {
  if (index < 0 || index >= Entries.Count()) return;
  ItemIndex = index;
  EditText = Entries[index];
}

bool TQLPathEdit::Browse() {
  // The folder option is tested first and wins when both are set. A cancelled dialog leaves
  // EditText alone.
  if (Options.Contains(TQLPathEditOption::poSelectDir)) {
    TBrowseForFolderDialog dialog;
    dialog.Caption = u"Select Directory";
    dialog.Title = u"Select Directory";
    dialog.Selection = EditText;
    if (!dialog.Execute()) return false;
    EditText = dialog.Selection;
    return true;
  }
  if (Options.Contains(TQLPathEditOption::poSelectFile)) {
    TOpenDialog dialog;
    dialog.Filter = FileSpec;
    dialog.Title = u"Select File";
    dialog.FileName = EditText;
    if (!dialog.Execute()) return false;
    EditText = dialog.FileName;
    return true;
  }
  return false;
}

bool TQLPathEdit::ShowModal() { return PathEditResponder() ? PathEditResponder()(*this) : false; }

bool EditPath(const IQLActionPtr& action, String& path, const String& caption, const String& title,
              const String& fileSpec, int helpContext, Char separator, TQLPathEditOptions options, bool notPaths) {
  auto form = std::make_shared<TQLPathEdit>();
  form->Entries = SplitPath(path, separator);
  form->HelpContext = helpContext;
  form->SetCaption(caption);
  form->Title = title;
  form->FileSpec = fileSpec;
  form->Separator = separator;
  form->Options = options;
  form->BrowseButtonVisible = !notPaths;
  // Null when the action is null or does not implement IStringExpand; EditHint accepts that.
  form->Expander = std::dynamic_pointer_cast<IStringExpand>(action);
  // A cancel returns before path is written, so the caller's text stays as it was.
  if (!form->ShowModal()) return false;
  path = JoinPath(form->Entries, separator);
  return true;
}

QL_DEFINE_CLASS(TQLSelectFileOrDirectory, TForm) {}

void TQLSelectFileOrDirectory::SetResponder(TResponder responder) { ChooserResponder() = std::move(responder); }

TQLSelectFileOrDirectory::TQLSelectFileOrDirectory() { SetCaption(u"Select Directory"); }

bool TQLSelectFileOrDirectory::ShowModal() { return ChooserResponder() ? ChooserResponder()(*this) : false; }

bool SelectFileOrDirectory(const String& caption, String& selection, const String& fileSpec) {
  TQLSelectFileOrDirectory form;
  form.SetCaption(caption);
  form.Selection = selection;
  const size_t slash = selection.find_last_of(u"/\\");
  // The tree opens at the parent folder: "/src/a.txt" gives "/src", and a name without a slash
  // gives an empty path.
  form.TreePath = slash == String::npos ? String() : selection.substr(0, slash);
  form.FileSpec = fileSpec;
  const bool ok = form.ShowModal();
  // Copied back whatever the result, so callers have to go by the returned flag.
  selection = form.Selection;
  return ok;
}

}  // namespace ql::forms
