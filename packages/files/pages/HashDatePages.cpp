/*
 * Fills the editing pages for the file, disk and date actions from an action object and writes the
 * edited values back. In each frame ReadActionData copies the action's properties into controls
 * and WriteActionData copies them back, while Select... methods keep mutually exclusive check
 * boxes, enabled states and dependent lists in step. The variable and file set lists are built
 * from frame fields such as Variables and FileSets, so those must be filled before ReadActionData
 * runs. Many combo boxes store an enum as their item index, which ties the order of their items to
 * the order of the enum. The date pages also keep a sample text that is refreshed when a format or
 * source is selected through their methods.
 */
#include "packages/files/pages/HashDatePages.h"

#include <cmath>

#include "forms/Hooks.h"
#include "packages/files/pages/TextPages.h"
#include "packages/files/hashdate/UserLocale.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"

namespace ql::filepack {

QL_DEFINE_CLASS(TDateTimePicker, TControl) {}
QL_DEFINE_CLASS(TCleanDirectoryFrame, TFrame) {}
QL_DEFINE_CLASS(TGetFileHashFrame, TFrame) {}
QL_DEFINE_CLASS(TMoveDirectoryFrame, TFrame) {}
QL_DEFINE_CLASS(TRenameDirFrame, TFrame) {}
QL_DEFINE_CLASS(TGetFileSizeFrame, TFrame) {}
QL_DEFINE_CLASS(TGetDateTimeFrame, TFrame) {}
QL_DEFINE_CLASS(TDiskFreeSpaceFrame, TFrame) {}
QL_DEFINE_CLASS(TDateDiffActionFrame, TFrame) {}

namespace {

// Makes plain check boxes act as a radio group: the chosen one is checked and the others in the
// list are cleared. A box left out of the list keeps its state, so callers must pass the whole
// group.
void SelectItem(std::initializer_list<TCheckBox*> radios, TCheckBox* chosen) {
  for (TCheckBox* r : radios) r->SetChecked(r == chosen);
}

// Replaces the items in the given order. Callers cast the item index to and from an enum, so
// inserting or reordering an entry changes which enum value gets stored.
void Fill(TComboBox& list, std::initializer_list<const Char*> items) {
  list.GetItems().Clear();
  for (const Char* item : items) list.GetItems().Add(item);
}

// A drop-down list of names after an empty first entry: the stored name selected when listed,
// else no selection; it never holds a typed text.
void FillNames(TComboBox& list, const std::vector<String>& names, const String& stored) {
  list.GetItems().Clear();
  list.GetItems().Add(String());
  for (const String& name : names) list.GetItems().Add(name);
  // Clearing the selection first is what leaves a name that is no longer listed unselected. The
  // loop starts at 0, so an empty stored name matches the empty first entry and selects it.
  list.SetItemIndex(-1);
  for (int i = 0; i < list.GetItems().Count(); ++i)
    if (SameText(list.GetItems()[i], stored)) {
      list.SetItemIndex(i);
      break;
    }
}

// Returns an empty string both for no selection (-1) and for the empty first entry, so callers
// treat the two alike as "no variable".
String Selected(const TComboBox& list) {
  return list.GetItemIndex() >= 0 ? list.GetItems()[list.GetItemIndex()] : String();
}

// Collects the names of the variables that satisfy pred, in their original order, ready for
// FillNames.
template <class Pred>
std::vector<String> NamesWhere(const std::vector<TPageVariable>& variables, Pred pred) {
  std::vector<String> names;
  for (const TPageVariable& v : variables)
    if (pred(v)) names.push_back(v.Name);
  return names;
}

}  // namespace

// ---- clean directory, file hash ----

TCleanDirectoryFrame::TCleanDirectoryFrame()
    : txtDirectory(Create<TEdit>(u"txtDirectory")), cbFailIfNoDir(Create<TCheckBox>(u"cbFailIfNoDir")) {}

void TCleanDirectoryFrame::ReadActionData(const TCleanDirectoryAction& action) {
  txtDirectory->SetText(action.GetDirectory());
  cbFailIfNoDir->SetChecked(action.GetFailIfNoDirectory());
}

void TCleanDirectoryFrame::WriteActionData(TCleanDirectoryAction& action) const {
  action.SetDirectory(txtDirectory->GetText());
  action.SetFailIfNoDirectory(cbFailIfNoDir->GetChecked());
}

TGetFileHashFrame::TGetFileHashFrame()
    : txtFile(Create<TEdit>(u"txtFile")),
      cboAlgorithm(Create<TComboBox>(u"cboAlgorithm")),
      chkUppercase(Create<TCheckBox>(u"chkUppercase")),
      cboVar(Create<TComboBox>(u"cboVar")) {
  Fill(*cboAlgorithm, {u"MD5", u"SHA1", u"SHA256", u"SHA384", u"SHA512"});
}

void TGetFileHashFrame::ReadActionData(const TFileHashAction& action) {
  txtFile->SetText(action.GetFileName());
  const int algorithm = static_cast<int>(action.GetAlgorithm());
  // An algorithm value beyond the list falls back to the first entry: with five items, value 5
  // fails 5 < 5 and selects index 0, MD5.
  cboAlgorithm->SetItemIndex(algorithm < cboAlgorithm->GetItems().Count() ? algorithm : 0);
  chkUppercase->SetChecked(action.GetUpperCase());
  FillVariableList(*cboVar, Variables, action.GetVariable());
}

void TGetFileHashFrame::WriteActionData(TFileHashAction& action) const {
  action.SetFileName(txtFile->GetText());
  // With nothing selected the index is -1, which is no enum value, so the action keeps the
  // algorithm it had.
  if (cboAlgorithm->GetItemIndex() >= 0)
    action.SetAlgorithm(static_cast<TFileHashAlgorithm>(cboAlgorithm->GetItemIndex()));
  action.SetUpperCase(chkUppercase->GetChecked());
  action.SetVariable(cboVar->GetText());
}

// ---- move, rename, size ----

TMoveDirectoryFrame::TMoveDirectoryFrame()
    : txtDirectory(Create<TEdit>(u"txtDirectory")),
      txtDestinationDirectory(Create<TEdit>(u"txtDestinationDirectory")) {}

void TMoveDirectoryFrame::ReadActionData(const TQLMoveDirectoryAction& action) {
  txtDirectory->SetText(action.GetDirectory());
  txtDestinationDirectory->SetText(action.GetDestinationDirectory());
}

void TMoveDirectoryFrame::WriteActionData(TQLMoveDirectoryAction& action) const {
  action.SetDirectory(txtDirectory->GetText());
  action.SetDestinationDirectory(txtDestinationDirectory->GetText());
}

TRenameDirFrame::TRenameDirFrame()
    : rbDir(Create<TCheckBox>(u"rbDir")),
      rbFile(Create<TCheckBox>(u"rbFile")),
      txtDir(Create<TEdit>(u"txtDir")),
      txtFile(Create<TEdit>(u"txtFile")),
      txtNewDirName(Create<TEdit>(u"txtNewDirName")),
      chkOverwrite(Create<TCheckBox>(u"chkOverwrite")) {
  LabelControls({{rbDir, u"Rename directory", u"RenameDir"},
                 {rbFile, u"Rename file", nullptr},
                 {txtNewDirName, u"New name", u"NewDirName"},
                 {chkOverwrite, u"Overwrite Existing File", u"OverWriteExisting"}});
  txtDir->Bind(u"SourceDirectory", u"Directory");
  // Runs last because it touches rbDir, rbFile and chkOverwrite, which must exist; a new page
  // starts in directory mode.
  SelectRenameDir(true);
}

void TRenameDirFrame::ReadActionData(const TCustomRenameDirAction& action) {
  txtDir->SetText(action.GetSourceDirectory());
  txtFile->SetText(action.GetSourceFile());
  txtNewDirName->SetText(action.GetNewDirName());
  chkOverwrite->SetChecked(action.GetOverWriteExisting());
  SelectRenameDir(action.GetRenameDir());
}

// Only rbDir is stored, since rbFile is its opposite. Both paths are written whichever mode is
// chosen, so the one not in use survives a save.
void TRenameDirFrame::WriteActionData(TCustomRenameDirAction& action) const {
  action.SetRenameDir(rbDir->GetChecked());
  action.SetSourceDirectory(txtDir->GetText());
  action.SetSourceFile(txtFile->GetText());
  action.SetNewDirName(txtNewDirName->GetText());
  action.SetOverWriteExisting(chkOverwrite->GetChecked());
}

// Switches between directory and file mode. Overwriting applies to files only, so the box is
// disabled for directories, but it keeps its check mark and is still written to the action.
void TRenameDirFrame::SelectRenameDir(bool directory) {
  SelectItem({rbDir, rbFile}, directory ? rbDir : rbFile);
  chkOverwrite->SetEnabled(!directory);
}

TGetFileSizeFrame::TGetFileSizeFrame()
    : RadioButtonFileSpec(Create<TCheckBox>(u"RadioButtonFileSpec")),
      RadioButtonFileSet(Create<TCheckBox>(u"RadioButtonFileSet")),
      edtFileOrDir(Create<TEdit>(u"edtFileOrDir")),
      RzComboBoxFileSets(Create<TComboBox>(u"RzComboBoxFileSets")),
      cbFormattedVariable(Create<TComboBox>(u"cbFormattedVariable")),
      cbValueVariable(Create<TComboBox>(u"cbValueVariable")) {
  RadioButtonFileSpec->SetChecked(true);
}

void TGetFileSizeFrame::ReadActionData(TQLGetFileSizeAction& action) {
  // An Expand that is already set is kept. Otherwise the lambda holds a reference to the action,
  // not a copy, so the action must stay alive for as long as this frame may call Expand, for
  // example from BrowseFolder.
  if (!Expand) Expand = [&action](const String& text) { return action.ExpandExpression(text, false); };
  SelectItem({RadioButtonFileSpec, RadioButtonFileSet},
             action.GetUseFileSet() ? RadioButtonFileSet : RadioButtonFileSpec);
  edtFileOrDir->SetText(action.GetFileName());
  FillVariableList(*RzComboBoxFileSets, FileSets, action.GetFileSetName());
  FillVariableList(*cbFormattedVariable, Variables, action.GetFormattedSizeVariable());
  FillVariableList(*cbValueVariable, Variables, action.GetValueInBytesVariable());
}

// The file name and the file set name are both written regardless of which radio is checked;
// UseFileSet alone tells which one applies.
void TGetFileSizeFrame::WriteActionData(TQLGetFileSizeAction& action) const {
  action.SetUseFileSet(RadioButtonFileSet->GetChecked());
  action.SetFileName(edtFileOrDir->GetText());
  action.SetFileSetName(RzComboBoxFileSets->GetText());
  action.SetFormattedSizeVariable(cbFormattedVariable->GetText());
  action.SetValueInBytesVariable(cbValueVariable->GetText());
}

// Lets the user pick a folder, starting from the current text with its expressions expanded. The
// chosen path replaces the text, so an expression typed there gives way to a literal folder.
void TGetFileSizeFrame::BrowseFolder() {
  TOpenDialog dialog;
  dialog.Kind = TFileDialogKind::PickFolder;
  dialog.Title = u"Select Directory";
  try {
    dialog.FileName = Expand ? Expand(edtFileOrDir->GetText()) : edtFileOrDir->GetText();
  } catch (const std::exception&) {
    // Text that cannot be expanded must not block browsing, so the dialog simply opens without a
    // starting folder.
    dialog.FileName.clear();
  }
  dialog.InitialDir = dialog.FileName;
  // Cancelling leaves the edit untouched. The empty check also protects folder.back() below, which
  // is undefined on an empty string.
  if (!dialog.Execute() || dialog.FileName.empty()) return;
  String folder = dialog.FileName;
  if (folder.back() != u'/' && folder.back() != u'\\') folder.push_back(u'/');
  edtFileOrDir->SetText(folder);
}

// ---- date/time ----

TGetDateTimeFrame::TGetDateTimeFrame()
    : LocalNow([] { return Now(); }),
      UTCNow([] { return UtcNow(); }),
      Settings(&UserFormatSettings()),
      rbCurrent(Create<TCheckBox>(u"rbCurrent")),
      rbUTC(Create<TCheckBox>(u"rbUTC")),
      rbSpecified(Create<TCheckBox>(u"rbSpecified")),
      rbVariable(Create<TCheckBox>(u"rbVariable")),
      dtpDate(Create<TDateTimePicker>(u"dtpDate")),
      dtpTime(Create<TDateTimePicker>(u"dtpTime")),
      cboInputVariable(Create<TComboBox>(u"cboInputVariable")),
      cboManipulationType(Create<TComboBox>(u"cboManipulationType")),
      txtManipulationValue(Create<TEdit>(u"txtManipulationValue")),
      cboManipulationUnit(Create<TComboBox>(u"cboManipulationUnit")),
      txtFormat(Create<TEdit>(u"txtFormat")),
      chkForceSeparators(Create<TCheckBox>(u"chkForceSeparators")),
      cboOutputVariable(Create<TComboBox>(u"cboOutputVariable")),
      lblExample(Create<TControl>(u"lblExample")) {
  // The order of both lists must match TManipulationType and TManipulationUnit, because
  // ReadActionData and WriteActionData cast between index and enum.
  Fill(*cboManipulationType, {u"Add", u"Subtract"});
  Fill(*cboManipulationUnit, {u"Seconds", u"Minutes", u"Hours", u"Days", u"Weeks", u"Months", u"Years"});
  lblExample->SetVisible(false);
}

void TGetDateTimeFrame::ReadActionData(TDateTimeAction& action) {
  // As on the file size page, an existing Expand wins, and the lambda refers to the action itself,
  // which must outlive every later UpdateExample call.
  if (!Expand) Expand = [&action](const String& text) { return action.ExpandExpression(text, false); };
  std::vector<String> names;
  for (const TPageVariable& v : Variables) names.push_back(v.Name);
  FillNames(*cboInputVariable, names, action.GetInputVariable());
  FillNames(*cboOutputVariable, names, action.GetQLVar());
  cboManipulationType->SetItemIndex(static_cast<int>(action.GetManipulationType()));
  txtManipulationValue->SetText(action.GetManipulationValue());
  cboManipulationUnit->SetItemIndex(static_cast<int>(action.GetManipulationUnit()));
  txtFormat->SetText(action.GetDateFormat());
  chkForceSeparators->SetChecked(action.GetForceSeparators());
  // Seeds the pickers according to the source. Both pickers receive a full date and time value;
  // later code takes only the day from one and the time of day from the other.
  switch (action.GetDateSource()) {
    case TDateSource::UseCurrent: dtpDate->Value = dtpTime->Value = LocalNow(); break;
    case TDateSource::UseUTC: dtpDate->Value = dtpTime->Value = UTCNow(); break;
    case TDateSource::UseSpecified: dtpDate->Value = dtpTime->Value = action.GetTheDate(); break;
    case TDateSource::UseInputVariable: dtpDate->Value = LocalNow(); break;
  }
  // Comes last because it refreshes the enabled states and the example, which read the output
  // selection, format and picker values set above.
  SelectSource(action.GetDateSource());
}

void TGetDateTimeFrame::WriteActionData(TDateTimeAction& action) const {
  // Tests the radios in turn; when none of the first three is checked, the source is UseCurrent.
  const TDateSource source = rbUTC->GetChecked()         ? TDateSource::UseUTC
                             : rbSpecified->GetChecked() ? TDateSource::UseSpecified
                             : rbVariable->GetChecked()  ? TDateSource::UseInputVariable
                                                         : TDateSource::UseCurrent;
  action.SetDateSource(source);
  // A TDateTime holds days in its whole part and the time of day in its fraction. A date picker at
  // 45000.75 and a time picker at 45010.25 give 45000 + 0.25 = 45000.25, that is 06:00 on the
  // first picker's day.
  action.SetTheDate(std::floor(dtpDate->Value) + (dtpTime->Value - std::floor(dtpTime->Value)));
  action.SetInputVariable(Selected(*cboInputVariable));
  if (cboManipulationType->GetItemIndex() >= 0)
    action.SetManipulationType(static_cast<TManipulationType>(cboManipulationType->GetItemIndex()));
  action.SetManipulationValue(txtManipulationValue->GetText());
  if (cboManipulationUnit->GetItemIndex() >= 0)
    action.SetManipulationUnit(static_cast<TManipulationUnit>(cboManipulationUnit->GetItemIndex()));
  action.SetDateFormat(txtFormat->GetText());
  action.SetForceSeparators(chkForceSeparators->GetChecked());
  action.SetQLVar(Selected(*cboOutputVariable));
}

// Gathers the missing selections into one message so the user sees them together, and returns
// false once it has been shown. An input variable is required only when it is the chosen source;
// an output variable is always required.
bool TGetDateTimeFrame::ValidatePage() const {
  String problems;
  if (rbVariable->GetChecked() && Selected(*cboInputVariable).empty()) problems += u"No Input variable selected\r\n";
  if (Selected(*cboOutputVariable).empty()) problems += u"No Output variable selected";
  if (problems.empty()) return true;
  forms::ShowErrorDialog(problems);
  return false;
}

void TGetDateTimeFrame::SelectSource(TDateSource source) {
  // Indexed by the numeric value of TDateSource, so the order here must follow the enum and
  // differs from the group list below. A new enum value needs an entry, or the index runs past the
  // array.
  TCheckBox* radios[] = {rbCurrent, rbSpecified, rbVariable, rbUTC};
  SelectItem({rbCurrent, rbUTC, rbSpecified, rbVariable}, radios[static_cast<int>(source)]);
  // Must follow SelectItem, because UpdateControls and UpdateExample read the radios to decide
  // what to enable and which time to show.
  UpdateControls();
  UpdateExample();
}

void TGetDateTimeFrame::SetPickers(TDateTime date, TDateTime time) {
  dtpDate->Value = date;
  dtpTime->Value = time;
  UpdateExample();
}

void TGetDateTimeFrame::SetFormat(const String& format) {
  txtFormat->SetText(format);
  UpdateExample();
}

// Rebuilds the output list from the current Variables and selects name, then updates the controls
// because the type of the output variable decides whether a format can be edited.
void TGetDateTimeFrame::SelectOutput(const String& name) {
  FillNames(*cboOutputVariable, NamesWhere(Variables, [](const TPageVariable&) { return true; }), name);
  UpdateControls();
}

void TGetDateTimeFrame::UpdateControls() {
  dtpDate->SetEnabled(rbSpecified->GetChecked());
  dtpTime->SetEnabled(rbSpecified->GetChecked());
  cboInputVariable->SetEnabled(rbVariable->GetChecked());
  // Resets to the state for no output variable first, so that an empty or unknown selection leaves
  // no type label behind and the format editable.
  TypeLabel.clear();
  txtFormat->SetEnabled(true);
  const String output = Selected(*cboOutputVariable);
  for (const TPageVariable& v : Variables) {
    if (output.empty() || !SameText(v.Name, output)) continue;
    TypeLabel = TVariableTypeHelper::Name(v.Type);
    // A date/time output variable disables the format box; its text is kept and still written by
    // WriteActionData.
    txtFormat->SetEnabled(v.Type != btDateTime);
    break;
  }
}

// Rebuilds the sample line from the expanded format. ExampleText is empty and the label hidden
// whenever the format is empty, cannot be expanded or is rejected by FormatDateResult.
void TGetDateTimeFrame::UpdateExample() {
  String format;
  try {
    format = Expand ? Expand(txtFormat->GetText()) : txtFormat->GetText();
  } catch (const std::exception&) {
    format.clear();
  }
  ExampleText.clear();
  lblExample->SetVisible(!format.empty());
  if (format.empty()) return;
  // For the current time the clock is read afresh on each call; the other sources use the pickers,
  // joining day and time of day just as WriteActionData does.
  const TDateTime value =
      rbCurrent->GetChecked() ? LocalNow() : std::floor(dtpDate->Value) + (dtpTime->Value - std::floor(dtpTime->Value));
  try {
    ExampleText = u"Example: " + FormatDateResult(format, value, rbUTC->GetChecked(), *Settings);
  } catch (const std::exception&) {
    lblExample->SetVisible(false);  // a format the action would refuse has no example
  }
}

// ---- disk free space ----

TDiskFreeSpaceFrame::TDiskFreeSpaceFrame()
    : rbLetter(Create<TCheckBox>(u"rbLetter")),
      cboDrive(Create<TComboBox>(u"cboDrive")),
      rbFromVariable(Create<TCheckBox>(u"rbFromVariable")),
      cboDriveVariable(Create<TComboBox>(u"cboDriveVariable")),
      cboVariable(Create<TComboBox>(u"cboVariable")) {
  // Adds the 26 letters as one-character items; WriteActionData relies on this when it takes
  // character 0 of the selected item.
  for (Char letter = u'A'; letter <= u'Z'; ++letter) cboDrive->GetItems().Add(String(1, letter));
  SelectFromVariable(false);
}

void TDiskFreeSpaceFrame::ReadActionData(const TDiskInfoAction& action) {
  // Starts with no selection, so a drive of 0 or one outside A to Z stays unselected. The
  // comparison ignores case: a stored d selects D and is written back as D.
  cboDrive->SetItemIndex(-1);
  const Char drive = action.GetDrive();
  if (drive != 0)
    for (int i = 0; i < cboDrive->GetItems().Count(); ++i)
      if (SameText(cboDrive->GetItems()[i], String(1, drive))) cboDrive->SetItemIndex(i);
  // The drive may come from a wider list, AllVariables, while the result variable is offered from
  // Variables.
  FillVariableList(*cboDriveVariable, AllVariables, action.GetDriveVariable());
  FillVariableList(*cboVariable, Variables, action.GetQLVar());
  SelectFromVariable(action.GetDriveFromVariable());
}

void TDiskFreeSpaceFrame::WriteActionData(TDiskInfoAction& action) const {
  // Without a selected letter C is stored, so an action read with drive 0 leaves the page with C.
  action.SetDrive(cboDrive->GetItemIndex() >= 0 ? cboDrive->GetItems()[cboDrive->GetItemIndex()][0] : u'C');
  action.SetDriveFromVariable(rbFromVariable->GetChecked());
  action.SetDriveVariable(cboDriveVariable->GetText());
  action.SetQLVar(cboVariable->GetText());
}

// Enables only the list that belongs to the chosen source. The disabled list keeps its selection,
// and WriteActionData stores it as well.
void TDiskFreeSpaceFrame::SelectFromVariable(bool fromVariable) {
  SelectItem({rbLetter, rbFromVariable}, fromVariable ? rbFromVariable : rbLetter);
  cboDrive->SetEnabled(!fromVariable);
  cboDriveVariable->SetEnabled(fromVariable);
}

// ---- date difference ----

TDateDiffActionFrame::TDateDiffActionFrame()
    : cboStartVariable(Create<TComboBox>(u"cboStartVariable")),
      rbNow(Create<TCheckBox>(u"rbNow")),
      rbVariable(Create<TCheckBox>(u"rbVariable")),
      cboEndVariable(Create<TComboBox>(u"cboEndVariable")),
      cboResultType(Create<TComboBox>(u"cboResultType")),
      cboTimeFormat(Create<TComboBox>(u"cboTimeFormat")),
      cboOutputVariable(Create<TComboBox>(u"cboOutputVariable")) {
  // Index 0, Formatted, is the only text result; FillOutputList depends on it being first. Both
  // lists must follow the order of TResultType and TTimeFormat.
  Fill(*cboResultType, {u"Formatted", u"Years", u"Months", u"Days", u"Hours", u"Minutes", u"Seconds", u"MilliSeconds"});
  Fill(*cboTimeFormat, {u"Default", u"Full", u"Short Abbreviated", u"Short Colon Separated",
                        u"Short Colon Separated Zero Padded", u"Full Time Abbreviated"});
  SelectEndFromVariable(false);
}

void TDateDiffActionFrame::ReadActionData(const TDateDiffAction& action) {
  // Only date/time variables can serve as the start or end of the difference.
  const auto dates = NamesWhere(Variables, [](const TPageVariable& v) { return v.Type == btDateTime; });
  FillNames(*cboStartVariable, dates, action.GetStartDateVariableName());
  FillNames(*cboEndVariable, dates, action.GetEndDateVariableName());
  // The result type must be set before FillOutputList, which reads its index to choose the
  // variable types offered. The stored name must in turn be selected before SelectResultType,
  // which refills the list around the current selection.
  cboResultType->SetItemIndex(static_cast<int>(action.GetResultType()));
  cboTimeFormat->SetItemIndex(static_cast<int>(action.GetTimeFormat()));
  FillOutputList(action.GetResultVariableName());
  SelectResultType(action.GetResultType());
  SelectTimeFormat(action.GetTimeFormat());
  SelectEndFromVariable(action.GetEndDateSource() == TEndDateSource::dsVariable);
}

void TDateDiffActionFrame::WriteActionData(TDateDiffAction& action) const {
  action.SetStartDateVariableName(Selected(*cboStartVariable));
  const bool fromVariable = rbVariable->GetChecked();
  action.SetEndDateSource(fromVariable ? TEndDateSource::dsVariable : TEndDateSource::dsNow);
  // The end variable is stored only when it is in use; choosing the current time clears the name
  // in the action.
  action.SetEndDateVariableName(fromVariable ? Selected(*cboEndVariable) : String());
  // An index of -1 means nothing is selected, and the action then keeps its earlier value; the
  // time format is treated the same way.
  if (cboResultType->GetItemIndex() >= 0) action.SetResultType(static_cast<TResultType>(cboResultType->GetItemIndex()));
  if (cboTimeFormat->GetItemIndex() >= 0) action.SetTimeFormat(static_cast<TTimeFormat>(cboTimeFormat->GetItemIndex()));
  action.SetResultVariableName(Selected(*cboOutputVariable));
}

void TDateDiffActionFrame::SelectEndFromVariable(bool fromVariable) {
  SelectItem({rbNow, rbVariable}, fromVariable ? rbVariable : rbNow);
  cboEndVariable->SetEnabled(fromVariable);
}

// Time formats matter only for a formatted result. Refilling keeps the output variable if it still
// fits: going from Formatted to Days drops a selected string variable to no selection, while a
// variant stays selected.
void TDateDiffActionFrame::SelectResultType(TResultType type) {
  cboResultType->SetItemIndex(static_cast<int>(type));
  cboTimeFormat->SetEnabled(type == TResultType::Formatted);
  FillOutputList(Selected(*cboOutputVariable));
}

void TDateDiffActionFrame::SelectTimeFormat(TTimeFormat format) {
  // One sample per entry of cboTimeFormat, in the same order. The lookup guards only against a
  // negative index, so a new format needs a sample here too.
  static const Char* const kExamples[] = {
      u"1 minute 5 seconds", u"2 hours 1 minute 5 seconds", u"1m 5s", u"1:5.23", u"1:05:023", u"2h 1m 5s 23ms"};
  cboTimeFormat->SetItemIndex(static_cast<int>(format));
  const int index = cboTimeFormat->GetItemIndex();
  ExampleText = index >= 0 ? kExamples[index] : String();
}

// Offers updatable variables that can hold the current result type and reselects keep if it is
// among them.
void TDateDiffActionFrame::FillOutputList(const String& keep) {
  // Both no selection (-1) and Formatted (0) count as text. Days has index 3, so it asks for
  // integer variables instead; variants are accepted either way.
  const bool text = cboResultType->GetItemIndex() <= 0;
  FillNames(*cboOutputVariable,
            NamesWhere(Variables,
                       [text](const TPageVariable& v) {
                         return v.Updatable && (v.Type == btVariant || v.Type == (text ? btString : btInteger));
                       }),
            keep);
}

}  // namespace ql::filepack
