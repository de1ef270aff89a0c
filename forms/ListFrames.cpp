/*
 * Keeps lists of file names and masks that dialogs and input hooks fill. In the frame, picked
 * files and typed masks pass the duplicate check and then the virtual CheckFileName, which may
 * rewrite them, before they reach Files; a picked folder gets a mask appended instead. ItemIndex
 * and Selection are row numbers into Files, so Edit and Delete reset them when rows shift. The
 * editor works in two steps: Browse fills EditText and AddFileToList appends its names to Lines.
 */
#include "forms/ListFrames.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace ql::forms {

namespace {

// Lets a mask be appended directly: "/lib" becomes "/lib/", while a folder that already ends in
// either kind of slash is returned unchanged.
String WithTrailingDelimiter(const String& folder) {
  if (!folder.empty() && (folder.back() == u'/' || folder.back() == u'\\')) return folder;
  return folder + u"/";
}

}  // namespace

bool CheckDestination(String& destination, String& reason) {
  // Must come first, because the next check reads the first character. On success reason is left
  // untouched.
  if (destination.empty()) destination = u"\\";
  if (destination[0] != u'\\') {
    reason = u"The destination must start with a \"\\\"";
    return false;
  }
  if (destination.find_first_of(u"/:*?\"<>|") != String::npos) {
    reason = u"The destination directory can't contain the following characters:  / : * ? \" < > |";
    return false;
  }
  return true;
}

bool CheckDestinationWithDialog(String& destination) {
  String reason;
  if (CheckDestination(destination, reason)) return true;
  ShowErrorDialog(u"Unable to add/modify selection: \r\n\r\n" + reason);
  return false;
}

QL_DEFINE_CLASS(TFilesAndDirListFrame, TFrame) {}

TFilesAndDirListFrame::TFilesAndDirListFrame() = default;

void TFilesAndDirListFrame::SetupDialog(const String& heading, const String& defOtherWld, const String& defFolderWld) {
  SetHeading(heading);
  DefOtherWld = defOtherWld;
  DefFolderWld = defFolderWld;
}

bool TFilesAndDirListFrame::CheckFileName(String&) { return true; }
String TFilesAndDirListFrame::PageName() { return u"Unknown"; }
void TFilesAndDirListFrame::ReadActionData(const IQLActionPtr& action) { FAction = action; }
void TFilesAndDirListFrame::WriteActionData(const IQLActionPtr&) {}

// Ignores case, so "/src/a.c" counts as listed when "/src/A.c" is there.
bool TFilesAndDirListFrame::Listed(StringView name) const {
  for (const String& entry : Files)
    if (SameText(entry, name)) return true;
  return false;
}

void TFilesAndDirListFrame::Add() {
  MenuFilesEnabled = AllowFiles;
  MenuOtherEnabled = AllowOther;
  MenuFolderEnabled = AllowFolders;
}

void TFilesAndDirListFrame::AddFiles() {
  TOpenDialog dialog;
  dialog.Filter = FFileSpec;
  if (FFileMultiSel) dialog.Options |= kOfAllowMultiSelect;
  if (!dialog.Execute()) return;
  std::vector<String> chosen = dialog.Files;
  // Falls back to the single name when the dialog filled in no list.
  if (chosen.empty() && !dialog.FileName.empty()) chosen.push_back(dialog.FileName);
  // Taken by value because CheckFileName may change the name; the changed text is what gets added.
  for (String name : chosen)
    if (!Listed(name) && CheckFileName(name)) Files.Add(name);
}

void TFilesAndDirListFrame::AddFolder() {
  TBrowseForFolderDialog dialog;
  dialog.Caption = u"Select a folder";
  if (!dialog.Execute() || dialog.Selection.empty()) return;
  if (!Listed(dialog.Selection)) Files.Add(WithTrailingDelimiter(dialog.Selection) + DefFolderWld);
}

void TFilesAndDirListFrame::AddOther() {
  String value = DefOtherWld;
  if (!InputQuery(u"Other Filespec", u"Filespec:", value) || value.empty()) return;
  if (!Listed(value) && CheckFileName(value)) Files.Add(value);
}

void TFilesAndDirListFrame::Edit() {
  if (ItemIndex < 0 || ItemIndex >= Files.Count()) return;
  String value = Files[ItemIndex];
  // Every way to refuse comes before the deletion, so a cancelled or rejected edit leaves the list
  // as it was.
  if (!InputQuery(u"Edit value", u"New value:", value) || !CheckFileName(value)) return;
  Files.Delete(ItemIndex);
  Selection.clear();
  ItemIndex = -1;
  if (value.empty()) return;
  // The edited entry moves to the end and stays focused: editing row 0 of a, b, c gives b, c, new
  // with ItemIndex 2. An emptied value has returned above and so just deletes the row.
  ItemIndex = Files.Add(value);
  Selection.insert(ItemIndex);
}

void TFilesAndDirListFrame::Delete() {
  // The set is sorted, so this runs from the highest row down and no deletion shifts a row still
  // to come. Rows 0, 2 and 3 of a, b, c, d go as d, c, a and leave b.
  for (auto it = Selection.rbegin(); it != Selection.rend(); ++it)
    if (*it >= 0 && *it < Files.Count()) Files.Delete(*it);
  Selection.clear();
  ItemIndex = -1;
}

QL_DEFINE_CLASS(TFileListEditor, TForm) {}

TFileListEditor::TFileListEditor() { SetCaption(u"File List"); }

TFileListEditor::TFileListEditor(std::shared_ptr<IStringExpand> expander) : TFileListEditor() {
  Expander = std::move(expander);
}

bool TFileListEditor::Browse() {
  TOpenDialog dialog;
  dialog.Title = u"Select Files";
  dialog.Filter = u"All Files (*.*)|*.*";
  dialog.Options |= kOfAllowMultiSelect;
  if (!dialog.Execute()) return false;
  if (dialog.Files.size() > 1) {
    TStringList names;
    names.AddStrings(dialog.Files);
    // Comma text quotes names where needed, so AddFileToList can split them again.
    EditText = names.CommaText();
  } else {
    EditText = dialog.Files.empty() ? dialog.FileName : dialog.Files[0];
  }
  return true;
}

void TFileListEditor::AddFileToList() {
  TStringList names;
  if (EditText.find(u',') == String::npos)
    names.SetText(EditText);
  else
    names.SetCommaText(EditText);
  Lines.AddStrings(names);
}

}  // namespace ql::forms
