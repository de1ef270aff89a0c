/*
 * Moves the settings of the text-file actions and iterators between the action objects and the
 * controls that edit them. Constructors create the controls by name. ReadActionData has to run
 * before WriteActionData, because a write copies whatever the controls hold at that moment and
 * would otherwise replace the action's settings with the controls' starting state. Pages with a
 * variable box also need Variables filled before the read. The two pages with an encoding box
 * share one pair of helpers, which tie a list position to an enum value. No page keeps a reference
 * to its action between the two calls.
 */
#include "packages/files/pages/TextPages.h"

#include "forms/CheckListDialog.h"

namespace ql::filepack {

namespace {

// Fills the list before selecting, since the index only means something once the entries exist.
// The enum's numeric value is used directly as the position, so UTF16 selects the third entry,
// index 2.
void ReadEncoding(TComboBox& list, TEncodingType value) {
  FillEncodingList(list);
  list.SetItemIndex(static_cast<int>(value));
}

// A template because the two action types that use it need nothing in common here but a
// SetEncoding method.
template <class Action>
void WriteEncoding(const TComboBox& list, Action& action) {
  // A negative index means that nothing is selected. The action then keeps the encoding it already
  // had, instead of receiving a cast of -1 that matches no enumerator.
  if (list.GetItemIndex() >= 0) action.SetEncoding(static_cast<TEncodingType>(list.GetItemIndex()));
}

}  // namespace

void FillEncodingList(TComboBox& list) {
  // Clearing first lets a page be read repeatedly without the four names piling up.
  list.GetItems().Clear();
  // The order must follow the numeric values of TEncodingType, because ReadEncoding and
  // WriteEncoding cast between index and enum. Moving a name here would silently store a different
  // encoding from the one displayed.
  for (const Char* name : {u"Ansi", u"UTF8", u"UTF16", u"UTF16 Big Endian"}) list.GetItems().Add(name);
}

QL_DEFINE_CLASS(TCreateFileFrame, TFrame) {}
QL_DEFINE_CLASS(TReadFileFrame, TFrame) {}
QL_DEFINE_CLASS(TReadTextFileIteratorFrame, TFrame) {}
QL_DEFINE_CLASS(TListIteratorFrame, TFrame) {}
QL_DEFINE_CLASS(TListIteratorSeparatorFrame, TFrame) {}
QL_DEFINE_CLASS(TWriteToTextFileFrame, TFrame) {}

TCreateFileFrame::TCreateFileFrame()
    : txtFileName(Create<TEdit>(u"txtFileName")),
      chkOverwrite(Create<TCheckBox>(u"chkOverwrite")),
      chkCreateDir(Create<TCheckBox>(u"chkCreateDir")),
      memContents(Create<TEdit>(u"memContents")),
      cboEncoding(Create<TComboBox>(u"cboEncoding")),
      chkWriteBOM(Create<TCheckBox>(u"chkWriteBOM")) {
  // The third string of each entry matches the action's accessor: u"NewFileName" goes with
  // GetNewFileName and SetNewFileName. Keep the two in step when renaming.
  LabelControls({{txtFileName, u"New file location", u"NewFileName"},
                 {chkOverwrite, u"Overwrite existing file", u"OverwriteExisting"},
                 {chkCreateDir, u"Create directory if required", u"CreateDirectory"},
                 {memContents, u"File contents", u"FileContents"},
                 {cboEncoding, u"Encoding :", u"Encoding"},
                 {chkWriteBOM, u"Write byte order mark", u"WriteBOM"}});
}

void TCreateFileFrame::ReadActionData(const TQLCreateTextFileAction& action) {
  txtFileName->SetText(action.GetNewFileName());
  chkOverwrite->SetChecked(action.GetOverwriteExisting());
  chkCreateDir->SetChecked(action.GetCreateDirectory());
  memContents->SetText(action.GetFileContents());
  ReadEncoding(*cboEncoding, action.GetEncoding());
  chkWriteBOM->SetChecked(action.GetWriteBOM());
}

void TCreateFileFrame::WriteActionData(TQLCreateTextFileAction& action) const {
  // The text is passed on as typed, without trimming, so a name such as " out.txt " keeps both of
  // its spaces.
  action.SetNewFileName(txtFileName->GetText());
  action.SetOverwriteExisting(chkOverwrite->GetChecked());
  action.SetCreateDirectory(chkCreateDir->GetChecked());
  action.SetFileContents(memContents->GetText());
  WriteEncoding(*cboEncoding, action);
  action.SetWriteBOM(chkWriteBOM->GetChecked());
}

TReadFileFrame::TReadFileFrame()
    : txtFileName(Create<TEdit>(u"txtFileName")),
      chkPutInVar(Create<TCheckBox>(u"chkPutInVar")),
      cboVariable(Create<TComboBox>(u"cboVariable")),
      chkEscape(Create<TCheckBox>(u"chkEscape")),
      chkShared(Create<TCheckBox>(u"chkShared")) {
  LabelControls({{txtFileName, u"Filename", u"FileName"},
                 {chkPutInVar, u"Put file contents into Variable", u"PutContentsInVar"},
                 {cboVariable, u"Put file contents into Variable", u"QLVariable"},
                 {chkEscape, u"Escape any variables", u"EscapeVariables"},
                 {chkShared, u"Allow reading of files in use by other processes.", u"AllowSharedReading"}});
}

void TReadFileFrame::ReadActionData(const TQLReadTextFileAction& action) {
  txtFileName->SetText(action.GetFileName());
  chkPutInVar->SetChecked(action.GetPutContentsInVar());
  // Variables must already be filled here. A stored name that is not in it selects the empty entry
  // at index 0, so a later write stores an empty name in place of the missing one.
  FillVariableList(*cboVariable, Variables, action.GetQLVariable());
  chkEscape->SetChecked(action.GetEscapeVariables());
  chkShared->SetChecked(action.GetAllowSharedReading());
}

void TReadFileFrame::WriteActionData(TQLReadTextFileAction& action) const {
  action.SetFileName(txtFileName->GetText());
  action.SetPutContentsInVar(chkPutInVar->GetChecked());
  action.SetQLVariable(cboVariable->GetText());
  action.SetEscapeVariables(chkEscape->GetChecked());
  action.SetAllowSharedReading(chkShared->GetChecked());
}

TReadTextFileIteratorFrame::TReadTextFileIteratorFrame()
    : txtFileName(Create<TEdit>(u"txtFileName")), cboVariable(Create<TComboBox>(u"cboVariable")) {
  LabelControls({{txtFileName, u"Filename", u"TextFileName"}, {cboVariable, u"Variable", u"QLVariable"}});
}

void TReadTextFileIteratorFrame::ReadActionData(const TReadTextFileIterator& action) {
  txtFileName->SetText(action.GetTextFileName());
  FillVariableList(*cboVariable, Variables, action.GetQLVariable());
}

void TReadTextFileIteratorFrame::WriteActionData(TReadTextFileIterator& action) const {
  action.SetTextFileName(txtFileName->GetText());
  action.SetQLVariable(cboVariable->GetText());
}

TListIteratorFrame::TListIteratorFrame()
    : cboVariable(Create<TComboBox>(u"cboVariable")), chkSkipBlank(Create<TCheckBox>(u"chkSkipBlank")) {}

void TListIteratorFrame::ReadActionData(TQLListIterator& action) {
  FillVariableList(*cboVariable, Variables, action.GetQLVariable());
  // The page edits its own copy of the items, so changes to Items reach the action only through
  // WriteActionData.
  Items.Assign(action.GetListOfItems());
  chkSkipBlank->SetChecked(action.GetSkipBlankLines());
}

void TListIteratorFrame::WriteActionData(TQLListIterator& action) const {
  action.SetQLVariable(cboVariable->GetText());
  // GetListOfItems gives access to the action's own list, so assigning to it replaces the stored
  // items as a whole and no setter is needed.
  action.GetListOfItems().Assign(Items);
  action.SetSkipBlankLines(chkSkipBlank->GetChecked());
}

// Opens the editor and nothing more: Variables and cboVariable stay as they are, because the box
// is filled only in ReadActionData.
void TListIteratorFrame::AddVariableClick() const { forms::ShowVariableEditor(); }

TListIteratorSeparatorFrame::TListIteratorSeparatorFrame()
    : rbCRLF(Create<TCheckBox>(u"rbCRLF")),
      rbTab(Create<TCheckBox>(u"rbTab")),
      rbCustom(Create<TCheckBox>(u"rbCustom")),
      txtSeparator(Create<TEdit>(u"txtSeparator")) {
  // Gives a new page one checked radio and a matching enabled state for the separator box, even
  // before an action is read.
  SelectSeparator(lsCRLF);
}

// Comparing one value with each of the three constants checks one radio and unchecks the others.
// The separator text is left alone, so switching to tab and back does not lose it.
void TListIteratorSeparatorFrame::SelectSeparator(TQLListSeparator value) {
  rbCRLF->SetChecked(value == lsCRLF);
  rbTab->SetChecked(value == lsTab);
  rbCustom->SetChecked(value == lsCharacter);
  txtSeparator->SetEnabled(value == lsCharacter);
}

void TListIteratorSeparatorFrame::ReadActionData(const TQLListIterator& action) {
  // Loaded whichever separator is in use, so that custom text belonging to a CRLF or tab list
  // survives a read and write.
  txtSeparator->SetText(action.GetSeparatorChar());
  SelectSeparator(action.GetListSeparator());
}

void TListIteratorSeparatorFrame::WriteActionData(TQLListIterator& action) const {
  // Tested in order, so the first checked radio wins. rbCustom is not consulted: with rbCRLF and
  // rbTab both unchecked the result is lsCharacter, whatever rbCustom holds.
  action.SetListSeparator(rbCRLF->GetChecked() ? lsCRLF : rbTab->GetChecked() ? lsTab : lsCharacter);
  action.SetSeparatorChar(txtSeparator->GetText());
}

TWriteToTextFileFrame::TWriteToTextFileFrame()
    : txtFileName(Create<TEdit>(u"txtFileName")),
      cboEncoding(Create<TComboBox>(u"cboEncoding")),
      rbStart(Create<TCheckBox>(u"rbStart")),
      rbEnd(Create<TCheckBox>(u"rbEnd")),
      rbOverwrite(Create<TCheckBox>(u"rbOverwrite")),
      chkCreate(Create<TCheckBox>(u"chkCreate")),
      memContent(Create<TEdit>(u"memContent")),
      chkExpand(Create<TCheckBox>(u"chkExpand")),
      chkWriteBOM(Create<TCheckBox>(u"chkWriteBOM")) {
  LabelControls({{txtFileName, u"File location", u"FileName"},
                 {cboEncoding, u"Encoding :", u"Encoding"},
                 {rbStart, u"Insert at start of file", nullptr},
                 {rbEnd, u"Append to end of file", nullptr},
                 {rbOverwrite, u"Overwrite File", nullptr},
                 {chkCreate, u"Create file if missing", u"CreateIfNotExists"},
                 {memContent, u"New content", u"NewContent"},
                 {chkExpand, u"Expand variables in content", u"ExpandVariables"},
                 {chkWriteBOM, u"Write byte order mark", u"WriteBOM"}});
}

void TWriteToTextFileFrame::ReadActionData(const TQLWriteToTextFileAction& action) {
  txtFileName->SetText(action.GetFileName());
  ReadEncoding(*cboEncoding, action.GetEncoding());
  // One stored position is spread over three boxes, each compared separately, so toEnd gives
  // unchecked, checked, unchecked.
  rbStart->SetChecked(action.GetWriteToPosition() == toStart);
  rbEnd->SetChecked(action.GetWriteToPosition() == toEnd);
  rbOverwrite->SetChecked(action.GetWriteToPosition() == toOverwrite);
  chkCreate->SetChecked(action.GetCreateIfNotExists());
  memContent->SetText(action.GetNewContent());
  chkExpand->SetChecked(action.GetExpandVariables());
  chkWriteBOM->SetChecked(action.GetWriteBOM());
}

void TWriteToTextFileFrame::WriteActionData(TQLWriteToTextFileAction& action) const {
  action.SetFileName(txtFileName->GetText());
  WriteEncoding(*cboEncoding, action);
  // Folds the radios back into one value, with rbStart taking precedence over rbEnd. rbOverwrite
  // is not read, so a new position would need its own test before the final toOverwrite.
  action.SetWriteToPosition(rbStart->GetChecked() ? toStart : rbEnd->GetChecked() ? toEnd : toOverwrite);
  action.SetCreateIfNotExists(chkCreate->GetChecked());
  action.SetNewContent(memContent->GetText());
  action.SetExpandVariables(chkExpand->GetChecked());
  action.SetWriteBOM(chkWriteBOM->GetChecked());
}

}  // namespace ql::filepack
