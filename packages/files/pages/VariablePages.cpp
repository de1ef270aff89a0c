/*
 * Carries settings between a group of actions (saving and loading variables, logging them, copying
 * or moving file sets, random numbers, locks) and the controls that edit them. Reading fills the
 * controls and writing copies them back, so a page must be read before it is written. Lists such
 * as Offered, FileSets and Variables have to be in place before the read, which builds grids and
 * drop-downs from them. Choices held as an enum or as flags become radio positions through
 * SelectRadio. Where one control depends on another, UpdateControls recomputes the enabled states
 * after the radios have moved.
 */
#include "packages/files/pages/VariablePages.h"

namespace ql::filepack {

QL_DEFINE_CLASS(TVariablesSaveLoadForm, TFrame) {}
QL_DEFINE_CLASS(TVariablesSaveOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TVariablesLoadOptionsFrame, TFrame) {}
QL_DEFINE_CLASS(TLogVarFrame, TFrame) {}
QL_DEFINE_CLASS(TFileSetCopyMoveFrame, TFrame) {}
QL_DEFINE_CLASS(TRandomFrame, TFrame) {}
QL_DEFINE_CLASS(TMutexActionFrame, TFrame) {}

// ---- variables save/load: details ----

TVariablesSaveLoadForm::TVariablesSaveLoadForm()
    : txtIniFile(Create<TEdit>(u"txtIniFile")), chkSaveAll(Create<TCheckBox>(u"chkSaveAll")) {}

// Shared by the save and load overloads. The types pointer is null when saving, as that action has
// no variable types to show.
void TVariablesSaveLoadForm::ReadCommon(TQLVariablesSaveLoadAction& action, const TStringList* types) {
  txtIniFile->SetText(action.GetINIFile());
  Grid.Read(Offered, action.GetVariables(), types);
}

// One form serves both actions, and the argument type picks the overload. Each overload sets the
// type column and the visibility of chkSaveAll explicitly, so a form last read for loading is
// switched over completely.
void TVariablesSaveLoadForm::ReadActionData(TQLVariablesSaveAction& action) {
  ReadCommon(action, nullptr);
  TypeColumnVisible = false;
  chkSaveAll->SetVisible(true);
  chkSaveAll->SetChecked(action.GetSaveAll());
}

void TVariablesSaveLoadForm::ReadActionData(TQLVariablesLoadAction& action) {
  ReadCommon(action, &action.GetVariableTypes());
  TypeColumnVisible = true;
  // Only hidden. The load overload of WriteActionData does not look at this box, so its checked
  // state has no effect there.
  chkSaveAll->SetVisible(false);
}

void TVariablesSaveLoadForm::WriteActionData(TQLVariablesSaveAction& action) const {
  action.SetINIFile(txtIniFile->GetText());
  // The null pointer matches the read for this action: no types were loaded, so none are written.
  Grid.Write(action.GetVariables(), nullptr);
  action.SetSaveAll(chkSaveAll->GetChecked());
}

void TVariablesSaveLoadForm::WriteActionData(TQLVariablesLoadAction& action) const {
  action.SetINIFile(txtIniFile->GetText());
  // Names and types are written in one call from the same rows, which lets the two lists be filled
  // together.
  Grid.Write(action.GetVariables(), &action.GetVariableTypes());
}

void TVariablesSaveLoadForm::CheckRow(int row, bool checked) { Grid.Check(row, checked); }

// A negative row becomes a huge size_t in the cast, so the bounds check of at() covers it as well.
// That check comes first, which is why the next line can use plain indexing. Passing the row's own
// Checked value to Check leaves the box as it was.
void TVariablesSaveLoadForm::SetRowType(int row, const String& type) {
  Grid.Rows.at(static_cast<size_t>(row)).Type = type;
  Grid.Check(row, Grid.Rows[static_cast<size_t>(row)].Checked);  // any edit recounts
}

bool TVariablesSaveLoadForm::BrowseIniFile() {
  return BrowseForFile(*txtIniFile, u"Select File", u"Ini Files (*.ini)|*.INI");
}

// ---- variables save/load: options ----

TVariablesSaveOptionsFrame::TVariablesSaveOptionsFrame()
    : edtSection(Create<TEdit>(u"edtSection")),
      chkErase(Create<TCheckBox>(u"chkErase")),
      txtEncryptionKey(Create<TEdit>(u"txtEncryptionKey")) {}

void TVariablesSaveOptionsFrame::ReadActionData(const TQLVariablesSaveAction& action) {
  edtSection->SetText(action.GetSectionName());
  chkErase->SetChecked(action.GetEraseSection());
  txtEncryptionKey->SetText(action.GetEncryptionKey());
}

void TVariablesSaveOptionsFrame::WriteActionData(TQLVariablesSaveAction& action) const {
  action.SetSectionName(edtSection->GetText());
  action.SetEraseSection(chkErase->GetChecked());
  action.SetEncryptionKey(txtEncryptionKey->GetText());
}

TVariablesLoadOptionsFrame::TVariablesLoadOptionsFrame()
    : edtSection(Create<TEdit>(u"edtSection")),
      chkFailIfNotDef(Create<TCheckBox>(u"chkFailIfNotDef")),
      rbIgnore(Create<TCheckBox>(u"rbIgnore")),
      rbFail(Create<TCheckBox>(u"rbFail")),
      rbWrite(Create<TCheckBox>(u"rbWrite")),
      cbIgnoreFileNotFound(Create<TCheckBox>(u"cbIgnoreFileNotFound")),
      txtEncryptionKey(Create<TEdit>(u"txtEncryptionKey")) {}

void TVariablesLoadOptionsFrame::ReadActionData(const TQLVariablesLoadAction& action) {
  edtSection->SetText(action.GetSectionName());
  chkFailIfNotDef->SetChecked(action.GetFailIfVariableNotDefined());
  // Two flags of the action are folded into one three-way choice, because the page offers them as
  // radios that exclude each other.
  const TMissingInIni missing =
      ReadMissingInIni(action.GetFailIfVariableNotInIniFile(), action.GetCreateVarInINIifNotExists());
  // The enum's number is the position in this list, so TMissingInIni has to count Ignore, Fail,
  // Write in the same order as the radios.
  SelectRadio({rbIgnore, rbFail, rbWrite}, static_cast<int>(missing));
  // The box shows the opposite of the flag: a stored true appears unchecked. WriteActionData
  // negates once more, so a round trip keeps the value; change both lines or neither.
  cbIgnoreFileNotFound->SetChecked(!action.GetIgnoreFileNotFound());
  txtEncryptionKey->SetText(action.GetEncryptionKey());
}

void TVariablesLoadOptionsFrame::WriteActionData(TQLVariablesLoadAction& action) const {
  action.SetSectionName(edtSection->GetText());
  action.SetFailIfVariableNotDefined(chkFailIfNotDef->GetChecked());
  // Filled by WriteMissingInIni through reference parameters, which is why they are plain locals
  // handed on to two setters afterwards.
  bool fail = false, create = false;
  // rbFail is tested before rbWrite, and anything else counts as Ignore. rbIgnore itself is not
  // read, so a page with no radio checked also stores Ignore.
  WriteMissingInIni(rbFail->GetChecked()    ? TMissingInIni::Fail
                    : rbWrite->GetChecked() ? TMissingInIni::Write
                                            : TMissingInIni::Ignore,
                    fail, create);
  action.SetFailIfVariableNotInIniFile(fail);
  action.SetCreateVarInINIifNotExists(create);
  action.SetIgnoreFileNotFound(!cbIgnoreFileNotFound->GetChecked());
  action.SetEncryptionKey(txtEncryptionKey->GetText());
}

// ---- log variable values ----

TLogVarFrame::TLogVarFrame()
    : rbSelected(Create<TCheckBox>(u"rbSelected")),
      rbLogAll(Create<TCheckBox>(u"rbLogAll")),
      cbFail(Create<TCheckBox>(u"cbFail")) {
  // A radio has to be chosen before UpdateControls runs, as the enabled states are derived from
  // it.
  rbSelected->SetChecked(true);
  UpdateControls();
}

// Derives everything from rbSelected: the variable list and cbFail only matter when particular
// variables are logged. Any new code that moves the radios has to call this afterwards, as
// ClickLogAll does.
void TLogVarFrame::UpdateControls() {
  ListEnabled = rbSelected->GetChecked();
  cbFail->SetEnabled(ListEnabled);
}

void TLogVarFrame::ClickLogAll(bool logAll) {
  // Position 0 is rbSelected and position 1 is rbLogAll.
  SelectRadio({rbSelected, rbLogAll}, logAll ? 1 : 0);
  UpdateControls();
}

void TLogVarFrame::CheckAll(bool checked) {
  // Goes through Vars.Check and does not set the rows' Checked fields directly, so that
  // bookkeeping done there is not bypassed. With no rows nothing happens.
  for (size_t i = 0; i < Vars.Rows.size(); ++i) Vars.Check(static_cast<int>(i), checked);
}

void TLogVarFrame::ReadActionData(TQLLogVariablesAction& action) {
  Vars.Read(Offered, action.GetVariablesToLog(), nullptr);
  cbFail->SetChecked(action.GetFailIfNotDefined());
  // Selects the radio and refreshes the enabled states in one step, so no separate UpdateControls
  // call is needed.
  ClickLogAll(action.GetLogAllVariables());
}

void TLogVarFrame::WriteActionData(TQLLogVariablesAction& action) const {
  // Written even when all variables are to be logged, so the individual selection is not dropped
  // by switching modes.
  Vars.Write(action.GetVariablesToLog(), nullptr);
  action.SetFailIfNotDefined(cbFail->GetChecked());
  action.SetLogAllVariables(rbLogAll->GetChecked());
}

// ---- file-set copy/move ----

TFileSetCopyMoveFrame::TFileSetCopyMoveFrame()
    : cbFileSet(Create<TComboBox>(u"cbFileSet")),
      edtDestDir(Create<TEdit>(u"edtDestDir")),
      rbCopy(Create<TCheckBox>(u"rbCopy")),
      rbMove(Create<TCheckBox>(u"rbMove")),
      cbRefreshFileSet(Create<TCheckBox>(u"cbRefreshFileSet")),
      cbRecreateHierarchy(Create<TCheckBox>(u"cbRecreateHierarchy")),
      cbFileNotFound(Create<TCheckBox>(u"cbFileNotFound")),
      cbClearAttributes(Create<TCheckBox>(u"cbClearAttributes")),
      rbFail(Create<TCheckBox>(u"rbFail")),
      rbSkip(Create<TCheckBox>(u"rbSkip")),
      rbOverwrite(Create<TCheckBox>(u"rbOverwrite")),
      cbOverwriteReadonly(Create<TCheckBox>(u"cbOverwriteReadonly")) {
  // A new page starts with copy and fail. As rbOverwrite is then unchecked, the UpdateControls
  // call disables cbOverwriteReadonly.
  rbCopy->SetChecked(true);
  rbFail->SetChecked(true);
  UpdateControls();
}

// Changes only whether the box can be used, not whether it is checked, so its state survives a
// detour through another radio.
void TFileSetCopyMoveFrame::UpdateControls() { cbOverwriteReadonly->SetEnabled(rbOverwrite->GetChecked()); }

void TFileSetCopyMoveFrame::ClickExisting(TExistingFilesChoice::TButton button) {
  // The button's number is the position in this list, so TButton has to count in the order fail,
  // skip, overwrite. WriteActionData relies on the same order when it casts back.
  SelectRadio({rbFail, rbSkip, rbOverwrite}, static_cast<int>(button));
  UpdateControls();
}

void TFileSetCopyMoveFrame::ReadActionData(const TQLFileSetCopyMoveAction& action) {
  // Copies the names the host has put in FileSets, so they must be there before the read; later
  // changes to FileSets do not show up in the box.
  cbFileSet->GetItems().Assign(FileSets);
  cbFileSet->SetText(action.GetFileSetName());
  edtDestDir->SetText(action.GetDestinationFolder());
  SelectRadio({rbCopy, rbMove}, action.GetMove() ? 1 : 0);
  cbRefreshFileSet->SetChecked(action.GetRefreshBefore());
  cbRecreateHierarchy->SetChecked(action.GetRecreateHierarchy());
  cbFileNotFound->SetChecked(action.GetFailIfFileNotFound());
  cbClearAttributes->SetChecked(action.GetClearAttributes());
  // One stored overwrite mode is split into a radio choice and a separate read-only flag, which
  // WriteExistingFiles joins again when writing.
  const TExistingFilesChoice existing = ReadExistingFiles(action.GetOverwriteMode());
  cbOverwriteReadonly->SetChecked(existing.OverwriteReadOnly);
  ClickExisting(existing.Button);
}

void TFileSetCopyMoveFrame::WriteActionData(TQLFileSetCopyMoveAction& action) const {
  action.SetFileSetName(cbFileSet->GetText());
  action.SetDestinationFolder(edtDestDir->GetText());
  action.SetMove(rbMove->GetChecked());
  action.SetRefreshBefore(cbRefreshFileSet->GetChecked());
  action.SetRecreateHierarchy(cbRecreateHierarchy->GetChecked());
  action.SetFailIfFileNotFound(cbFileNotFound->GetChecked());
  action.SetClearAttributes(cbClearAttributes->GetChecked());
  TExistingFilesChoice existing;
  existing.Button = static_cast<TExistingFilesChoice::TButton>(
      SelectedRadio({rbFail, rbSkip, rbOverwrite}, TExistingFilesChoice::Fail));
  // Taken over even while the box is disabled. It is left to WriteExistingFiles to decide what the
  // flag means together with the chosen button.
  existing.OverwriteReadOnly = cbOverwriteReadonly->GetChecked();
  action.SetOverwriteMode(WriteExistingFiles(existing));
}

bool TFileSetCopyMoveFrame::BrowseDestDir() { return BrowseForFolder(*edtDestDir, u"Select Destination Directory"); }

// ---- random number ----

TRandomFrame::TRandomFrame()
    : rbInteger(Create<TCheckBox>(u"rbInteger")),
      rbReal(Create<TCheckBox>(u"rbReal")),
      spinLower(Create<TSpinEdit>(u"spinLower")),
      spinUpper(Create<TSpinEdit>(u"spinUpper")),
      cboVariable(Create<TComboBox>(u"cboVariable")) {
  // The top is one below the largest signed 32-bit value, 2147483647, so adding one to either
  // bound still fits an int. The lower end of 0 keeps negative numbers out of the range.
  spinLower->SetRange(0, 2147483646);
  spinUpper->SetRange(0, 2147483646);
  // Only rbInteger carries a property name, because both radios stand for the single RandInt flag.
  LabelControls({{rbInteger, u"Integer", u"RandInt"},
                 {rbReal, u"Real", nullptr},
                 {spinLower, u"Lower range (minimum value)", u"LowerRange"},
                 {spinUpper, u"Upper range (maximum value)", u"Range"},
                 {cboVariable, u"Save random number to variable", u"Variable"}});
}

void TRandomFrame::ReadActionData(const TQLRandomNumberAction& action) {
  SelectRadio({rbInteger, rbReal}, action.GetRandInt() ? 0 : 1);
  spinLower->SetValue(action.GetLowerRange());
  spinUpper->SetValue(action.GetRange());
  FillVariableList(*cboVariable, Variables, action.GetVariable());
}

void TRandomFrame::WriteActionData(TQLRandomNumberAction& action) const {
  // Derived from rbReal alone: with neither radio checked the result is an integer, with rbReal
  // checked it is a real number, whatever rbInteger holds.
  action.SetRandInt(!rbReal->GetChecked());
  action.SetLowerRange(spinLower->GetValue());
  action.SetRange(spinUpper->GetValue());
  action.SetVariable(cboVariable->GetText());
}

// ---- mutex ----

TMutexActionFrame::TMutexActionFrame()
    : rbFileLock(Create<TCheckBox>(u"rbFileLock")),
      rbMutex(Create<TCheckBox>(u"rbMutex")),
      txtFileName(Create<TEdit>(u"txtFileName")),
      chkCreateFile(Create<TCheckBox>(u"chkCreateFile")),
      chkDeleteOnUnlock(Create<TCheckBox>(u"chkDeleteOnUnlock")),
      txtMutexName(Create<TEdit>(u"txtMutexName")),
      chkCreateMutex(Create<TCheckBox>(u"chkCreateMutex")) {
  LabelControls({{rbFileLock, u"Lock a file against access:", nullptr},
                 {rbMutex, u"Acquire a global mutex:", nullptr},
                 {txtFileName, u"File path:", u"FileName"},
                 {chkCreateFile, u"Create file if it does not exist", u"CreateNewFile"},
                 {chkDeleteOnUnlock, u"Delete the file when releasing the lock", u"DeleteOnUnlock"},
                 {txtMutexName, u"Mutex name:", u"MutexName"},
                 {chkCreateMutex, u"Create mutex if it does not exist", u"CreateNewMutex"}});
  // Also sets the enabled states, so a new page starts with the file controls usable and the mutex
  // controls disabled.
  ClickMode(mmFileLock);
}

void TMutexActionFrame::UpdateControls() {
  // The element type is spelled out because the pointers have different types and a bare braced
  // list would not deduce a common one.
  for (TControl* control : std::initializer_list<TControl*>{txtFileName, chkCreateFile, chkDeleteOnUnlock})
    control->SetEnabled(rbFileLock->GetChecked());
  for (TControl* control : std::initializer_list<TControl*>{txtMutexName, chkCreateMutex})
    control->SetEnabled(rbMutex->GetChecked());
}

// The mode's number is the radio position, so TQLMutexMode has to list the file lock first and the
// mutex second. The same order is used when WriteActionData casts the position back.
void TMutexActionFrame::ClickMode(TQLMutexMode mode) {
  SelectRadio({rbFileLock, rbMutex}, static_cast<int>(mode));
  UpdateControls();
}

// The settings of both modes are loaded, including those of the mode not in use, and
// WriteActionData stores both. Switching modes therefore does not erase the other one's name or
// options.
void TMutexActionFrame::ReadActionData(const TQLMutexAction& action) {
  txtFileName->SetText(action.GetFileName());
  chkCreateFile->SetChecked(action.GetCreateNewFile());
  chkDeleteOnUnlock->SetChecked(action.GetDeleteOnUnlock());
  txtMutexName->SetText(action.GetMutexName());
  chkCreateMutex->SetChecked(action.GetCreateNewMutex());
  // Comes last and brings the enabled states in line with the stored mode.
  ClickMode(action.GetMode());
}

void TMutexActionFrame::WriteActionData(TQLMutexAction& action) const {
  action.SetMode(static_cast<TQLMutexMode>(SelectedRadio({rbFileLock, rbMutex}, mmFileLock)));
  action.SetFileName(txtFileName->GetText());
  action.SetCreateNewFile(chkCreateFile->GetChecked());
  action.SetDeleteOnUnlock(chkDeleteOnUnlock->GetChecked());
  action.SetMutexName(txtMutexName->GetText());
  action.SetCreateNewMutex(chkCreateMutex->GetChecked());
}

bool TMutexActionFrame::BrowseFileName() {
  // In the filter, the part before the bar is the label and the part after it is the pattern. This
  // one lets a file with any extension be picked.
  return BrowseForFile(*txtFileName, u"Select Lock File", u"All Files (*.*)|*.*");
}

}  // namespace ql::filepack
