/*
 * Moves settings between file, INI, registry and checksum actions and the controls that edit them.
 * ReadActionData loads an action into a page, the Click, Type and Select methods apply the rules
 * between controls while the user edits, and WriteActionData stores the result. Pages that offer
 * variables or file sets take them from their own lists, which must be filled before
 * ReadActionData because the combo boxes are built from them there. Loading sets most controls
 * directly, while choices that decide which controls are enabled or visible go through the same
 * helpers as user edits.
 */
#include "packages/files/pages/FilePages.h"

#include "packages/files/pages/PagesCommon.h"
#include "packages/files/pages/TextPages.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace ql::filepack {

QL_DEFINE_CLASS(TFolderIteratorFrame, TFrame) {}
QL_DEFINE_CLASS(TFileCompareFrame, TFrame) {}
QL_DEFINE_CLASS(TExtractFileVersionInfoFrame, TFrame) {}
QL_DEFINE_CLASS(TQLIfCOMClassRegFrame, TFrame) {}
QL_DEFINE_CLASS(TReadIniFrame, TFrame) {}
QL_DEFINE_CLASS(TWriteIniFrame, TFrame) {}
QL_DEFINE_CLASS(TReadRegistryFrame, TFrame) {}
QL_DEFINE_CLASS(TFileIteratorFrame, TFrame) {}
QL_DEFINE_CLASS(TIniFileIteratorFrame, TFrame) {}
// The checksum base opts out of the factory because it has just the shared controls and no read or
// write of its own; the CRC and MD5 pages derive from it.
QL_DEFINE_CLASS(TFileChecksumFrame, TFrame) { b.NoFactory(); }
QL_DEFINE_CLASS(TFileCRCFrame, TFileChecksumFrame) {}
QL_DEFINE_CLASS(TFileMD5Frame, TFileChecksumFrame) {}
QL_DEFINE_CLASS(TConcatFilesFrame, TFrame) {}
QL_DEFINE_CLASS(TRunDOSReadme, TFrame) {}

namespace {

// Checks exactly one of the radios.
void Select(std::initializer_list<TCheckBox*> radios, TCheckBox* chosen) {
  for (TCheckBox* r : radios) r->SetChecked(r == chosen);
}

void Enable(std::initializer_list<TControl*> controls, bool enabled) {
  for (TControl* c : controls) c->SetEnabled(enabled);
}

void Show(std::initializer_list<TControl*> controls, bool visible) {
  for (TControl* c : controls) c->SetVisible(visible);
}

}  // namespace

TFolderIteratorFrame::TFolderIteratorFrame()
    : cboVariable(Create<TComboBox>(u"cboVariable")),
      txtDir(Create<TEdit>(u"txtDir")),
      chkRecurse(Create<TCheckBox>(u"chkRecurse")),
      chkIncludeFolderPath(Create<TCheckBox>(u"chkIncludeFolderPath")),
      chkHiddenSystem(Create<TCheckBox>(u"chkHiddenSystem")) {}

// The boxes are set directly and not through the Click methods, so a stored combination is shown
// as it is, even one the coupling rules below wouldn't produce.
void TFolderIteratorFrame::ReadActionData(const TFolderIterator& action) {
  FillVariableList(*cboVariable, Variables, action.GetQLVariable());
  txtDir->SetText(action.GetStartingFolder());
  chkRecurse->SetChecked(action.GetRecurse());
  chkIncludeFolderPath->SetChecked(action.GetIncludeFolderPath());
  chkHiddenSystem->SetChecked(action.GetIncludeHiddenSystem());
}

void TFolderIteratorFrame::WriteActionData(TFolderIterator& action) const {
  action.SetQLVariable(cboVariable->GetText());
  action.SetStartingFolder(txtDir->GetText());
  action.SetIncludeFolderPath(chkIncludeFolderPath->GetChecked());
  action.SetRecurse(chkRecurse->GetChecked());
  action.SetIncludeHiddenSystem(chkHiddenSystem->GetChecked());
}

// Recursing implies the folder path: ticking recurse ticks the path box, and clearing the path box
// in ClickIncludePath clears recurse. Clearing recurse leaves the path box alone, so a path
// without recursion remains possible.
void TFolderIteratorFrame::ClickRecurse(bool checked) {
  chkRecurse->SetChecked(checked);
  if (checked) chkIncludeFolderPath->SetChecked(true);
}

void TFolderIteratorFrame::ClickIncludePath(bool checked) {
  chkIncludeFolderPath->SetChecked(checked);
  if (!checked) chkRecurse->SetChecked(false);
}

TFileCompareFrame::TFileCompareFrame()
    : txtFileA(Create<TEdit>(u"txtFileA")),
      txtFileB(Create<TEdit>(u"txtFileB")),
      chkDate(Create<TCheckBox>(u"chkDate")),
      chkSize(Create<TCheckBox>(u"chkSize")),
      chkMD5(Create<TCheckBox>(u"chkMD5")),
      rbFail(Create<TCheckBox>(u"rbFail")),
      rbFailInverted(Create<TCheckBox>(u"rbFailInverted")),
      rbChild(Create<TCheckBox>(u"rbChild")),
      rbChildInverted(Create<TCheckBox>(u"rbChildInverted")) {}

// One choice out of four carries two flags of the action, Fail and Inverted. Exactly one radio has
// to be on for WriteActionData to recover both.
void TFileCompareFrame::SelectRadio(TCheckBox* radio) {
  for (TCheckBox* r : {rbFail, rbFailInverted, rbChild, rbChildInverted}) r->SetChecked(r == radio);
}

void TFileCompareFrame::ReadActionData(const TQLFileCompareAction& action) {
  txtFileA->SetText(action.GetFileA());
  txtFileB->SetText(action.GetFileB());
  chkDate->SetChecked(action.GetCompareDate());
  chkSize->SetChecked(action.GetCompareSize());
  chkMD5->SetChecked(action.GetCompareMD5());
  // Fail picks the pair and Inverted the member: Fail false with Inverted true selects
  // rbChildInverted, for example.
  if (action.GetFail())
    SelectRadio(action.GetInverted() ? rbFailInverted : rbFail);
  else
    SelectRadio(action.GetInverted() ? rbChildInverted : rbChild);
}

void TFileCompareFrame::WriteActionData(TQLFileCompareAction& action) const {
  action.SetFileA(txtFileA->GetText());
  action.SetFileB(txtFileB->GetText());
  action.SetCompareDate(chkDate->GetChecked());
  action.SetCompareSize(chkSize->GetChecked());
  action.SetCompareMD5(chkMD5->GetChecked());
  // Rebuilds the flags from the radios: rbFailInverted gives true and true, rbChildInverted gives
  // false and true. With no radio on, both come out false, the same as rbChild.
  action.SetFail(rbFail->GetChecked() || rbFailInverted->GetChecked());
  action.SetInverted(rbFailInverted->GetChecked() || rbChildInverted->GetChecked());
}

TExtractFileVersionInfoFrame::TExtractFileVersionInfoFrame()
    : txtFilename(Create<TEdit>(u"txtFilename")),
      chkIgnore(Create<TCheckBox>(u"chkIgnore")),
      chkIgnoreMissingVerBlock(Create<TCheckBox>(u"chkIgnoreMissingVerBlock")) {
  LabelControls({{txtFilename, u"File", u"FileName"},
                 {chkIgnore, u"Ignore version information fields that aren't found", u"IgnoreIfNotFound"},
                 {chkIgnoreMissingVerBlock, u"Ignore missing version info block", u"IgnoreVerBlockMissing"}});
}

// Splits each stored line at its first equals sign, so A=B=C becomes field A with variable B=C. A
// line without one becomes a field with an empty variable, and WriteActionData then stores it with
// a trailing equals sign.
void TExtractFileVersionInfoFrame::ReadActionData(TQLExtractFileVerInfoAction& action) {
  txtFilename->SetText(action.GetFileName());
  Rows.clear();
  for (const String& line : action.GetVerInfoList()) {
    const size_t eq = line.find(u'=');
    if (eq == String::npos)
      Rows.push_back({line, String()});
    else
      Rows.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
  // Row is the selected index, with -1 for an empty table. The row commands depend on it, so it's
  // reset together with Rows.
  Row = Rows.empty() ? -1 : 0;
  chkIgnore->SetChecked(action.GetIgnoreIfNotFound());
  chkIgnoreMissingVerBlock->SetChecked(action.GetIgnoreVerBlockMissing());
}

void TExtractFileVersionInfoFrame::WriteActionData(TQLExtractFileVerInfoAction& action) const {
  action.SetFileName(txtFilename->GetText());
  // The list is the action's own, taken by reference, so it must be cleared first or each save
  // would append the rows again. Row order is kept, which is what makes MoveUp and MoveDown
  // lasting.
  TStringList& list = action.GetVerInfoList();
  list.Clear();
  for (const TRow& row : Rows) list.Add(row.Field + u"=" + row.Variable);
  action.SetIgnoreIfNotFound(chkIgnore->GetChecked());
  action.SetIgnoreVerBlockMissing(chkIgnoreMissingVerBlock->GetChecked());
}

// The new row is blank and becomes the selected one, so EditRow can be called right after to fill
// it.
void TExtractFileVersionInfoFrame::AddRow() {
  Rows.push_back({});
  Row = static_cast<int>(Rows.size()) - 1;
}

void TExtractFileVersionInfoFrame::DeleteRow() {
  if (!CanDelete()) return;
  Rows.erase(Rows.begin() + Row);
  // Row keeps its index, which now points at the row that followed. Only when the last row went
  // does it step back: with three rows and Row 2, it becomes 1. Deleting the sole row gives -1,
  // the same empty mark ReadActionData uses.
  if (Row >= static_cast<int>(Rows.size())) Row = static_cast<int>(Rows.size()) - 1;
}

// The selection moves with the row, so repeated calls carry the same entry further up. At the top
// it does nothing; MoveDown mirrors this at the bottom.
void TExtractFileVersionInfoFrame::MoveUp() {
  if (!CanDelete() || Row == 0) return;
  std::swap(Rows[static_cast<size_t>(Row)], Rows[static_cast<size_t>(Row - 1)]);
  --Row;
}

void TExtractFileVersionInfoFrame::MoveDown() {
  if (!CanDelete() || Row + 1 >= static_cast<int>(Rows.size())) return;
  std::swap(Rows[static_cast<size_t>(Row)], Rows[static_cast<size_t>(Row + 1)]);
  ++Row;
}

QL_DEFINE_CLASS(TVariableSelectForm, TForm) {}

namespace {

// One responder serves all forms of this class. Keeping it in a function-local static means it's
// constructed on first use, whatever order other statics are initialized in.
TVariableSelectForm::TResponder& SelectFormResponder() {
  static TVariableSelectForm::TResponder responder;
  return responder;
}

}  // namespace

void TVariableSelectForm::SetResponder(TResponder responder) { SelectFormResponder() = std::move(responder); }

// The list offers several spellings of the same field, such as FileVersion and File Version, as
// separate entries. The first is preselected, so a row with no field yet opens on CompanyName.
TVariableSelectForm::TVariableSelectForm()
    : cboVersionInfo(Create<TComboBox>(u"cboVersionInfo")), cboVariables(Create<TComboBox>(u"cboVariables")) {
  SetCaption(u"Edit");
  for (const Char* field : {u"CompanyName", u"Company", u"Assembly Version", u"FileVersion", u"File Version",
                            u"ProductVersion", u"Product Version", u"InternalName", u"Internal Name", u"LegalCopyright",
                            u"LegalTradeMarks", u"Legal Trademarks", u"OriginalFileName", u"Original File name",
                            u"ProductName", u"Product Name", u"Comments", u"Language", u"FileDescription"})
    cboVersionInfo->GetItems().Add(field);
  cboVersionInfo->SetItemIndex(0);
}

// Hands the form to the responder, which can change the combo boxes and returns whether the dialog
// was confirmed. With no responder set, the result is false, which callers treat as a cancel.
bool TVariableSelectForm::ShowModal() { return SelectFormResponder() ? SelectFormResponder()(*this) : false; }

// Lets the user pick a field and a variable. Both arguments are inputs for the preselection and
// outputs on success; when the dialog is cancelled they're left untouched.
bool SelectVariable(TQLAction& action, String& fieldName, String& variableName) {
  auto form = std::make_shared<TVariableSelectForm>();
  TStringList variables;
  action.GetVariablesList(variables, true, TVariableScopes{vtLocal, vtParameters, vtProject, vtEnvironment}, false,
                          TVariableTypes());
  TComboBox& list = *form->cboVariables;
  // The blank first entry lets a row have no variable, and it's also what an empty variableName
  // matches in the loop below.
  list.GetItems().Add(String());
  list.GetItems().AddStrings(variables);
  // Preselects the current value in each combo box by exact comparison. A field name that isn't in
  // the list matches nothing, so the form's default first entry stays selected.
  for (TComboBox* combo : {form->cboVersionInfo, form->cboVariables}) {
    const String& value = combo == form->cboVersionInfo ? fieldName : variableName;
    for (int i = 0; i < combo->GetItems().Count(); ++i)
      if (combo->GetItems()[i] == value) combo->SetItemIndex(i);
  }
  if (!form->ShowModal()) return false;
  fieldName = form->cboVersionInfo->GetText();
  variableName = form->cboVariables->GetText();
  return true;
}

// Edits copies of the selected row and stores them after confirmation, so a cancelled dialog
// leaves the row as it was.
void TExtractFileVersionInfoFrame::EditRow(TQLAction& action) {
  if (!CanDelete()) return;
  TRow& row = Rows[static_cast<size_t>(Row)];
  String field = row.Field, variable = row.Variable;
  if (!SelectVariable(action, field, variable)) return;
  row.Field = field;
  row.Variable = variable;
}

// Decides whether the warning about a malformed class ID is hidden at once or shown after a delay.
// An invalid text just arms FTimer, and TimerElapsed shows the warning; each further keystroke
// disarms it first, so someone still typing a valid ID isn't interrupted.
void TClassIdWarning::TextChanged(const String& text) {
  FTimer = false;
  // Empty text and text with a percent sign are never reported, as they aren't treated as a
  // literal GUID. This return also guarantees that front and back below have a character to read.
  if (text.empty() || text.find(u'%') != String::npos) {
    FVisible = false;
    return;
  }
  String braced = text;
  // A GUID typed without braces is accepted too: the braces are added to a local copy for the
  // parse and the edit box isn't changed.
  if (braced.front() != u'{' && braced.back() != u'}') braced = u"{" + braced + u"}";
  TGUID guid;
  if (TryStringToGUID(braced, guid)) {
    FVisible = false;
    return;
  }
  // A warning already on screen stays there while the text remains invalid, so there's no need to
  // start the delay again.
  if (!FVisible) FTimer = true;
}

void TClassIdWarning::TimerElapsed() {
  if (!FTimer) return;
  FTimer = false;
  FVisible = true;
}

// ---- COM class ----

TQLIfCOMClassRegFrame::TQLIfCOMClassRegFrame()
    : btnClassID(Create<TCheckBox>(u"btnClassID")),
      btnProgID(Create<TCheckBox>(u"btnProgID")),
      txtClassID(Create<TEdit>(u"txtClassID")),
      txtProgID(Create<TEdit>(u"txtProgID")),
      boxInvert(Create<TCheckBox>(u"boxInvert")),
      boxDoFail(Create<TCheckBox>(u"boxDoFail")) {
  LabelControls({{btnClassID, u"Identify by class ID (GUID)", nullptr},
                 {btnProgID, u"Identify by programmatic ID (ie word.document)", u"UseProgID"},
                 {txtClassID, u"Identify by class ID (GUID)", u"CLSID"},
                 {txtProgID, u"Identify by programmatic ID (ie word.document)", u"ProgID"},
                 {boxInvert, u"Invert behaviour (ie check if COM class is not registered)", u"Invert"}});
  // This box gets a binding but no caption here, since its wording depends on the invert box.
  // ClickInvert below sets it, so that call is needed even for the unticked starting state.
  boxDoFail->Bind(u"FailIfNotRegistered");
  btnClassID->SetChecked(true);
  ClickInvert(false);
}

void TQLIfCOMClassRegFrame::ReadActionData(const TQLIfCOMClassRegistered& action) {
  txtClassID->SetText(action.GetCLSID());
  txtProgID->SetText(action.GetProgID());
  Warning.TextChanged(action.GetCLSID());
  // A stored program ID without a class ID and without UseProgID picks neither way.
  btnProgID->SetChecked(action.GetUseProgID());
  // With both IDs empty the class ID way is chosen as the default. A stored class ID also selects
  // it, unless UseProgID is set.
  btnClassID->SetChecked(!action.GetUseProgID() && (!action.GetCLSID().empty() || action.GetProgID().empty()));
  ClickInvert(action.GetInvert());
  boxDoFail->SetChecked(action.GetFailIfNotRegistered());
}

// The ID that wasn't chosen is stored as well, so switching the radios later doesn't lose what was
// typed. UseProgID follows btnProgID alone.
void TQLIfCOMClassRegFrame::WriteActionData(TQLIfCOMClassRegistered& action) const {
  action.SetUseProgID(btnProgID->GetChecked());
  action.SetCLSID(txtClassID->GetText());
  action.SetProgID(txtProgID->GetText());
  action.SetInvert(boxInvert->GetChecked());
  action.SetFailIfNotRegistered(boxDoFail->GetChecked());
}

// Typing an ID also selects its radio, while emptying the box leaves the choice where it was. The
// warning is told of every change, including the empty text that hides it.
void TQLIfCOMClassRegFrame::TypeClassID(const String& text) {
  txtClassID->SetText(text);
  if (!text.empty()) Select({btnClassID, btnProgID}, btnClassID);
  Warning.TextChanged(text);
}

void TQLIfCOMClassRegFrame::TypeProgID(const String& text) {
  txtProgID->SetText(text);
  if (!text.empty()) Select({btnClassID, btnProgID}, btnProgID);
}

// Sets the invert box and rewords the failure box to match, because inverting turns the meaning of
// a failure round. ReadActionData goes through here as well, so the caption fits a loaded action.
void TQLIfCOMClassRegFrame::ClickInvert(bool checked) {
  boxInvert->SetChecked(checked);
  DoFailCaption = checked ? u"Action fails if COM class registered" : u"Action fails if COM class not registered";
  boxDoFail->SetCaption(DoFailCaption);
}

// ---- INI files ----

void TIniValueControls::Read(TIniValueType type, const String& value) {
  Type = type;
  Text->SetText(String());
  Number->SetText(String());
  Bool->SetChecked(false);
  switch (type) {
    case vtString: Text->SetText(value); break;
    // Only the word true counts as ticked, ignoring case and surrounding blanks: " True " ticks
    // the box, while "1" or "yes" leaves it clear.
    case vtBool: Bool->SetChecked(LowerCase(Trim(value)) == u"true"); break;
    case vtInteger: Number->SetText(value); break;
  }
  Select({optString, optBoolean, optInteger}, type == vtString ? optString : type == vtBool ? optBoolean : optInteger);
  Text->SetVisible(type == vtString);
  Bool->SetVisible(type == vtBool);
  Number->SetVisible(type == vtInteger);
}

// Returns the text of the active editor alone; the hidden ones don't count. Pages store this
// together with Type, and the two have to be saved as a pair for a later Read to restore the same
// editor.
String TIniValueControls::Value() const {
  switch (Type) {
    case vtBool: return BoolCaption();
    case vtInteger: return Number->GetText();
    default: return Text->GetText();
  }
}

// Converts the current value when the user picks another type. The value is taken while Type still
// names the old editor, and only then does Read switch over and blank the rest. Picking the
// current type returns early, so the text isn't reformatted.
void TIniValueControls::SelectType(TIniValueType type) {
  if (type == Type) return;
  String carried;
  if (type == vtBool) {
    // Text is passed on for Read to judge, while a number counts as true only above zero: 5 gives
    // true, 0, -3 and unreadable input give false.
    carried = Type == vtString ? Text->GetText() : StrToIntDef(Trim(Number->GetText()), 0) > 0 ? u"true" : u"false";
  } else if (type == vtInteger) {
    // A ticked box becomes 1 and a clear one 0. Text that isn't a whole number falls back to 0, so
    // " 12 " gives 12 but "12 px" gives 0.
    carried = Type == vtBool ? (Bool->GetChecked() ? u"1" : u"0") : IntToStr(StrToIntDef(Trim(Text->GetText()), 0));
  } else {
    carried = Value();
  }
  Read(type, carried);
}

void TIniValueControls::ClickBool(bool checked) { Bool->SetChecked(checked); }

namespace {

// Builds the value editor shared by the INI reading and writing pages. The name of the text box is
// the one difference between them, as it has to suit the setting each page edits.
TIniValueControls MakeValueControls(TComponent& page, const Char* textName) {
  TIniValueControls c;
  c.Text = page.Create<TEdit>(textName);
  c.Bool = page.Create<TCheckBox>(u"chkBoolean");
  c.Number = page.Create<TEdit>(u"txtInteger");
  c.optString = page.Create<TCheckBox>(u"optString");
  c.optBoolean = page.Create<TCheckBox>(u"optBoolean");
  c.optInteger = page.Create<TCheckBox>(u"optInteger");
  // Starts as an empty string value, so radios, visibility and Type agree before an action has
  // been loaded.
  c.Read(vtString, String());
  return c;
}

}  // namespace

TReadIniFrame::TReadIniFrame()
    : txtIniFile(Create<TEdit>(u"txtIniFile")),
      txtSection(Create<TEdit>(u"txtSection")),
      txtValueName(Create<TEdit>(u"txtValueName")),
      cboVariables(Create<TComboBox>(u"cboVariables")),
      chkExpandVariables(Create<TCheckBox>(u"chkExpandVariables")),
      Value(MakeValueControls(*this, u"txtDefaultValue")) {
  LabelControls({{txtIniFile, u"Ini file:", u"IniFile"},
                 {txtSection, u"Section:", u"Section"},
                 {txtValueName, u"Value name:", u"ValueName"},
                 {cboVariables, u"variable:", u"VariableName"},
                 {Value.Text, u"Default value:", u"DefaultValue"},
                 {chkExpandVariables, u"Expand variables in value", u"ExpandVariablesInValue"}});
  txtIniFile->SetHint(u"Ini File Location");
  txtSection->SetHint(u"Section Name");
  Value.Text->SetHint(u"Default Value");
}

void TReadIniFrame::ReadActionData(const TReadIniFileAction& action) {
  txtIniFile->SetText(action.GetIniFile());
  txtSection->SetText(action.GetSection());
  txtValueName->SetText(action.GetValueName());
  FillVariableList(*cboVariables, Variables, action.GetVariableName());
  chkExpandVariables->SetChecked(action.GetExpandVariablesInValue());
  Value.Read(action.GetValueType(), action.GetDefaultValue());
  // Expansion applies to string values alone. This line and SelectValueType keep the box disabled
  // for the other types, and WriteActionData enforces the same rule on the stored flag.
  chkExpandVariables->SetEnabled(Value.Type == vtString);
}

void TReadIniFrame::WriteActionData(TReadIniFileAction& action) const {
  action.SetIniFile(txtIniFile->GetText());
  action.SetSection(txtSection->GetText());
  action.SetValueName(txtValueName->GetText());
  action.SetVariableName(cboVariables->GetText());
  action.SetDefaultValue(Value.Value());
  // The flag is cleared first and set again only for strings. A box left ticked before the user
  // changed to integer or boolean is therefore not saved.
  action.SetExpandVariablesInValue(false);
  if (Value.Type == vtString) action.SetExpandVariablesInValue(chkExpandVariables->GetChecked());
  action.SetValueType(Value.Type);
}

// The type must be changed through this method and not on Value directly, or the expand box would
// keep the enabled state of the previous type.
void TReadIniFrame::SelectValueType(TIniValueType type) {
  Value.SelectType(type);
  chkExpandVariables->SetEnabled(type == vtString);
}

TWriteIniFrame::TWriteIniFrame()
    : txtIniFile(Create<TEdit>(u"txtIniFile")),
      txtSection(Create<TEdit>(u"txtSection")),
      pnlWriteOptions(Create<TControl>(u"pnlWriteOptions")),
      txtValueName(Create<TEdit>(u"txtValueName")),
      chkAllowCreate(Create<TCheckBox>(u"chkAllowCreate")),
      chkDeleteIfBlank(Create<TCheckBox>(u"chkDeleteIfBlank")),
      Value(MakeValueControls(*this, u"txtNewValue")) {
  LabelControls({{txtIniFile, u"INI file:", u"IniFile"},
                 {txtSection, u"Section :", u"Section"},
                 {txtValueName, u"Value name:", u"ValueName"},
                 {Value.Text, u"New value:", u"NewValue"},
                 {chkAllowCreate, u"Allow file creation", u"AllowCreate"},
                 {chkDeleteIfBlank, u"Delete entry if blank", u"DeleteIfBlank"}});
  txtValueName->SetHint(u"Value Name");
  Value.Text->SetHint(u"New Value");
}

// Serves INI actions in general: file and section are common to them, and the rest belongs to
// TWriteIniFileAction. For another kind the options panel is hidden and its controls aren't
// loaded.
void TWriteIniFrame::ReadActionData(const TCustomIniFileAction& action) {
  txtIniFile->SetText(action.GetIniFile());
  txtSection->SetText(action.GetSection());
  const auto* write = dynamic_cast<const TWriteIniFileAction*>(&action);
  pnlWriteOptions->SetVisible(write != nullptr);
  if (!write) return;
  txtValueName->SetText(write->GetValueName());
  chkAllowCreate->SetChecked(write->GetAllowCreate());
  chkDeleteIfBlank->SetChecked(write->GetDeleteIfBlank());
  Value.Read(write->GetValueType(), write->GetNewValue());
}

void TWriteIniFrame::WriteActionData(TCustomIniFileAction& action) const {
  action.SetIniFile(txtIniFile->GetText());
  action.SetSection(txtSection->GetText());
  auto* write = dynamic_cast<TWriteIniFileAction*>(&action);
  // The common fields are already stored at this point. Other action kinds stop here, matching the
  // panel hidden in ReadActionData.
  if (!write) return;
  write->SetValueName(txtValueName->GetText());
  write->SetNewValue(Value.Value());
  write->SetValueType(Value.Type);
  write->SetAllowCreate(chkAllowCreate->GetChecked());
  write->SetDeleteIfBlank(chkDeleteIfBlank->GetChecked());
}

// ---- registry ----

namespace {

// Indexed by the position in cboRoot, so the order must match the names added in the constructor.
// The type is 64 bits wide because these values exceed a signed 32-bit integer and would otherwise
// turn negative and fail the comparison with the action's root.
constexpr int64_t kRegRoots[] = {0x80000000, 0x80000001, 0x80000002, 0x80000003, 0x80000005};

}  // namespace

TReadRegistryFrame::TReadRegistryFrame()
    : txtKey(Create<TEdit>(u"txtKey")),
      txtValueName(Create<TEdit>(u"txtValueName")),
      cboRoot(Create<TComboBox>(u"cboRoot")),
      cboValueType(Create<TComboBox>(u"cboValueType")),
      chk64Bit(Create<TCheckBox>(u"chk64Bit")),
      chkAllowCreate(Create<TCheckBox>(u"chkAllowCreate")),
      chkRecursive(Create<TCheckBox>(u"chkRecursive")),
      txtNewValue(Create<TEdit>(u"txtNewValue")),
      cboVariable(Create<TComboBox>(u"cboVariable")),
      lblVariable(Create<TControl>(u"lblVariable")),
      lblValueType(Create<TControl>(u"lblValueType")),
      AllowCreateCaption(u"Allow create key"),
      VariableCaption(u"Read into variable:") {
  for (const Char* root :
       {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USERS", u"HKEY_CURRENT_CONFIG"})
    cboRoot->GetItems().Add(root);
  // The item order must follow TRegValueType, because the enumeration value is cast to the item
  // index when loading and back when saving.
  for (const Char* type : {u"Integer", u"String", u"DWord", u"Boolean", u"ExpandString"})
    cboValueType->GetItems().Add(type);
  // The controls that depend on the action kind start hidden, and ReadActionData reveals those the
  // loaded action uses.
  Show({cboVariable, lblVariable, chkAllowCreate, chkRecursive, txtNewValue}, false);
}

// One page serves reading, setting and deleting registry values. The shared fields are loaded
// first, then the action's dynamic type decides which further controls appear and what they mean:
// chkAllowCreate holds "allow create" for a set action but "delete key" for a delete action.
void TReadRegistryFrame::ReadActionData(const TCustomRegAction& action) {
  for (int i = 0; i < static_cast<int>(std::size(kRegRoots)); ++i)
    if (kRegRoots[i] == action.GetRegRoot()) cboRoot->SetItemIndex(i);
  txtKey->SetText(action.GetRegKey());
  txtValueName->SetText(action.GetRegValueName());
  cboValueType->SetItemIndex(static_cast<int>(action.GetRegValType()));
  chk64Bit->SetChecked(action.GetRead64BitKey());
  if (const auto* read = dynamic_cast<const TReadRegValueAction*>(&action)) {
    cboVariable->SetVisible(true);
    lblVariable->SetVisible(true);
    cboVariable->GetItems().Assign(Variables);
    cboVariable->SetItemIndex(0);
    cboVariable->SetText(read->GetQLVariable());
    // If setting the stored name leaves no item selected, the first variable is chosen instead.
    if (cboVariable->GetItemIndex() < 0) cboVariable->SetItemIndex(0);
  } else if (const auto* set = dynamic_cast<const TSetRegValueAction*>(&action)) {
    chkAllowCreate->SetVisible(true);
    txtNewValue->SetVisible(true);
    lblVariable->SetVisible(true);
    VariableCaption = u"New Value";
    chkAllowCreate->SetChecked(set->GetAllowCreateKey());
    txtNewValue->SetText(set->GetRegValue());
  } else if (const auto* del = dynamic_cast<const TDeleteRegValueAction*>(&action)) {
    // Marks that chkAllowCreate now means deleting the key. UpdateDeleteKey does nothing without
    // this flag, so it has to be set before the call at the end of the branch, and the boxes it
    // reads have to be loaded by then too.
    FDelete = true;
    AllowCreateCaption = u"Delete Key";
    chkAllowCreate->SetVisible(true);
    chkRecursive->SetVisible(true);
    Show({txtNewValue, lblVariable, cboValueType, lblValueType}, false);
    chkRecursive->SetChecked(del->GetRecursive());
    chkAllowCreate->SetChecked(del->GetDeleteKey());
    UpdateDeleteKey();
  }
}

void TReadRegistryFrame::WriteActionData(TCustomRegAction& action) const {
  // With nothing selected, the action keeps its own root. That matters for a root outside
  // kRegRoots, which finds no match on loading; the value type below is guarded in the same way.
  if (cboRoot->GetItemIndex() >= 0) action.SetRegRoot(kRegRoots[cboRoot->GetItemIndex()]);
  action.SetRegKey(txtKey->GetText());
  action.SetRegValueName(txtValueName->GetText());
  if (cboValueType->GetItemIndex() >= 0) action.SetRegValType(static_cast<TRegValueType>(cboValueType->GetItemIndex()));
  action.SetRead64BitKey(chk64Bit->GetChecked());
  if (auto* read = dynamic_cast<TReadRegValueAction*>(&action)) {
    // A combo box without a selection stores an empty variable name instead of whatever text it
    // shows.
    read->SetQLVariable(cboVariable->GetItemIndex() >= 0 ? cboVariable->GetText() : String());
  } else if (auto* set = dynamic_cast<TSetRegValueAction*>(&action)) {
    set->SetAllowCreateKey(chkAllowCreate->GetChecked());
    set->SetRegValue(txtNewValue->GetText());
  } else if (auto* del = dynamic_cast<TDeleteRegValueAction*>(&action)) {
    del->SetDeleteKey(chkAllowCreate->GetChecked());
    del->SetRecursive(chkRecursive->GetChecked());
  }
}

// Deleting a whole key makes the value name pointless and recursion meaningful, so one is disabled
// as the other is enabled. Outside delete mode it must return at once, because there the same box
// only permits creating the key.
void TReadRegistryFrame::UpdateDeleteKey() {
  if (!FDelete) return;
  txtValueName->SetEnabled(!chkAllowCreate->GetChecked());
  chkRecursive->SetEnabled(chkAllowCreate->GetChecked());
}

void TReadRegistryFrame::ClickDeleteKey(bool checked) {
  chkAllowCreate->SetChecked(checked);
  UpdateDeleteKey();
}

void TReadRegistryFrame::ClickRecursive(bool checked) {
  chkRecursive->SetChecked(checked);
  UpdateDeleteKey();
}

// ---- file and INI iterators ----

TFileIteratorFrame::TFileIteratorFrame()
    : rbFileSpec(Create<TCheckBox>(u"rbFileSpec")),
      txtFileSpec(Create<TEdit>(u"txtFileSpec")),
      chkRecurse(Create<TCheckBox>(u"chkRecurse")),
      cbFindAll(Create<TCheckBox>(u"cbFindAll")),
      cbStrictExt(Create<TCheckBox>(u"cbStrictExt")),
      chkIncludeFilePath(Create<TCheckBox>(u"chkIncludeFilePath")),
      cmbFilesAndDirectories(Create<TComboBox>(u"cmbFilesAndDirectories")),
      rbFileSet(Create<TCheckBox>(u"rbFileSet")),
      cboFileSet(Create<TComboBox>(u"cboFileSet")),
      cbFileSetRefreshOnce(Create<TCheckBox>(u"cbFileSetRefreshOnce")),
      cbFileSetRefreshEach(Create<TCheckBox>(u"cbFileSetRefreshEach")),
      chkIncludeRelativePath(Create<TCheckBox>(u"chkIncludeRelativePath")),
      cboVariable(Create<TComboBox>(u"cboVariable")) {
  for (const Char* item : {u"Files only", u"Directories only", u"Files & directories"})
    cmbFilesAndDirectories->GetItems().Add(item);
  // Starts in file specification mode, so that one radio is on and the enabled controls match it
  // before an action is loaded.
  SelectFileSet(false);
}

// Boxes are filled directly, without the Click rules, to show the stored settings unchanged.
// SelectFileSet comes last and sets the radios and the enabled controls for the stored mode.
void TFileIteratorFrame::ReadActionData(const TCustomFileIterator& action) {
  cboFileSet->GetItems().Assign(FileSets);
  cboFileSet->SetText(action.GetFileSetName());
  FillVariableList(*cboVariable, Variables, action.GetQLVariable());
  txtFileSpec->SetText(action.GetFileSpec());
  chkRecurse->SetChecked(action.GetRecurse());
  cbFindAll->SetChecked(action.GetFindAnyFile());
  cbStrictExt->SetChecked(action.GetStrictExtensionMatch());
  chkIncludeFilePath->SetChecked(action.GetIncludeFilePath());
  cbFileSetRefreshOnce->SetChecked(action.GetFileSetRefreshBefore());
  cbFileSetRefreshEach->SetChecked(action.GetFileSetRefreshAfterEach());
  chkIncludeRelativePath->SetChecked(action.GetIncludeRelativePath());
  cmbFilesAndDirectories->SetItemIndex(static_cast<int>(action.GetIncludedAttributes()));
  SelectFileSet(action.GetUseFileSet());
}

// Settings of both modes are saved, including those of disabled controls, so switching between a
// file specification and a file set loses nothing.
void TFileIteratorFrame::WriteActionData(TCustomFileIterator& action) const {
  action.SetQLVariable(cboVariable->GetText());
  action.SetFileSpec(txtFileSpec->GetText());
  action.SetRecurse(chkRecurse->GetChecked());
  action.SetStrictExtensionMatch(cbStrictExt->GetChecked());
  action.SetIncludeFilePath(chkIncludeFilePath->GetChecked());
  action.SetFindAnyFile(cbFindAll->GetChecked());
  action.SetUseFileSet(rbFileSet->GetChecked());
  action.SetFileSetName(cboFileSet->GetText());
  action.SetFileSetRefreshBefore(cbFileSetRefreshOnce->GetChecked());
  action.SetFileSetRefreshAfterEach(cbFileSetRefreshEach->GetChecked());
  action.SetIncludeRelativePath(chkIncludeRelativePath->GetChecked());
  const int index = cmbFilesAndDirectories->GetItemIndex();
  // The index is the enumeration value, so the item order in the constructor must match it. With
  // no selection, -1 isn't cast; the first item, files only, is stored.
  action.SetIncludedAttributes(static_cast<TIncludedAttributes>(index >= 0 ? index : 0));
}

// Chooses between the two sources and enables the controls belonging to the chosen one. Only the
// enabled state changes, never the contents.
void TFileIteratorFrame::SelectFileSet(bool fileSet) {
  Select({rbFileSpec, rbFileSet}, fileSet ? rbFileSet : rbFileSpec);
  Enable({txtFileSpec, chkRecurse, cbFindAll}, !fileSet);
  Enable({cboFileSet, cbFileSetRefreshOnce, cbFileSetRefreshEach, chkIncludeRelativePath}, fileSet);
}

// Recursion needs the full path, so ticking it goes through ClickIncludeFilePath, which also
// clears the relative path box. Setting the path box directly would leave both path choices on.
void TFileIteratorFrame::ClickRecurse(bool checked) {
  chkRecurse->SetChecked(checked);
  if (checked) ClickIncludeFilePath(true);
}

// Full and relative path exclude each other. Clearing the full path also clears recurse, which
// keeps the rule that ClickRecurse sets up.
void TFileIteratorFrame::ClickIncludeFilePath(bool checked) {
  chkIncludeFilePath->SetChecked(checked);
  if (checked)
    chkIncludeRelativePath->SetChecked(false);
  else
    chkRecurse->SetChecked(false);
}

void TFileIteratorFrame::ClickIncludeRelativePath(bool checked) {
  chkIncludeRelativePath->SetChecked(checked);
  if (checked)
    chkIncludeFilePath->SetChecked(false);
  else
    chkRecurse->SetChecked(false);
}

TIniFileIteratorFrame::TIniFileIteratorFrame()
    : edtIni(Create<TEdit>(u"edtIni")),
      rbSections(Create<TCheckBox>(u"rbSections")),
      rbValues(Create<TCheckBox>(u"rbValues")),
      cbSectVar(Create<TComboBox>(u"cbSectVar")),
      cbVarForName(Create<TComboBox>(u"cbVarForName")),
      cbVarForValue(Create<TComboBox>(u"cbVarForValue")),
      edtSection(Create<TEdit>(u"edtSection")) {
  // The two mode radios are given no property name, as they jointly stand for one setting that
  // ReadActionData and WriteActionData translate by hand.
  LabelControls({{edtIni, u"Ini file", u"IniFilename"},
                 {rbSections, u"Iterate sections", nullptr},
                 {rbValues, u"Iterate section values", nullptr},
                 {cbSectVar, u"Variable:", u"SectionsVar"},
                 {cbVarForName, u"Variable for name:", u"NameVariable"},
                 {cbVarForValue, u"Variable for value:", u"ValueVariable"},
                 {edtSection, u"Section:", u"SectionName"}});
}

void TIniFileIteratorFrame::ReadActionData(const TIniFileIterator& action) {
  edtIni->SetText(action.GetIniFilename());
  Select({rbSections, rbValues}, action.GetIteratorMode() == iiSections ? rbSections : rbValues);
  FillVariableList(*cbSectVar, Variables, action.GetSectionsVar());
  FillVariableList(*cbVarForName, Variables, action.GetNameVariable());
  FillVariableList(*cbVarForValue, Variables, action.GetValueVariable());
  edtSection->SetText(action.GetSectionName());
}

void TIniFileIteratorFrame::WriteActionData(TIniFileIterator& action) const {
  action.SetIniFilename(edtIni->GetText());
  // Anything but the sections radio counts as values. The names for both modes are saved whichever
  // is active, so changing the mode keeps the other one's variables.
  action.SetIteratorMode(rbSections->GetChecked() ? iiSections : iiValues);
  action.SetSectionsVar(cbSectVar->GetText());
  action.SetNameVariable(cbVarForName->GetText());
  action.SetValueVariable(cbVarForValue->GetText());
  action.SetSectionName(edtSection->GetText());
}

// ---- CRC and MD5 ----

TFileChecksumFrame::TFileChecksumFrame()
    : txtFile(Create<TEdit>(u"txtFile")),
      cbVar(Create<TComboBox>(u"cbVar")),
      chkFailCRCFile(Create<TCheckBox>(u"chkFailCRCFile")),
      txtFile2(Create<TEdit>(u"txtFile2")),
      chkFailCRC(Create<TCheckBox>(u"chkFailCRC")),
      txtCRC(Create<TEdit>(u"txtCRC")) {}

// Hexadecimal is the starting format, and ReadActionData replaces it with the stored one.
// WriteActionData looks at rbDecimal alone, so hexadecimal is also the outcome when neither radio
// is on.
TFileCRCFrame::TFileCRCFrame() : rbHex(Create<TCheckBox>(u"rbHex")), rbDecimal(Create<TCheckBox>(u"rbDecimal")) {
  rbHex->SetChecked(true);
}

void TFileCRCFrame::ReadActionData(const TQLFileCRCAction& action) {
  txtFile->SetText(action.GetFileName());
  FillVariableList(*cbVar, Variables, action.GetQLVariable());
  chkFailCRCFile->SetChecked(action.GetFailIfDiffToFile());
  txtFile2->SetText(action.GetCompareToFile());
  chkFailCRC->SetChecked(action.GetFailIfDiffToCRC());
  txtCRC->SetText(action.GetCompareToCRC());
  Select({rbHex, rbDecimal}, action.GetUseDecimal() ? rbDecimal : rbHex);
}

void TFileCRCFrame::WriteActionData(TQLFileCRCAction& action) const {
  action.SetFileName(txtFile->GetText());
  action.SetQLVariable(cbVar->GetText());
  action.SetFailIfDiffToFile(chkFailCRCFile->GetChecked());
  action.SetCompareToFile(txtFile2->GetText());
  action.SetFailIfDiffToCRC(chkFailCRC->GetChecked());
  action.SetCompareToCRC(txtCRC->GetText());
  action.SetUseDecimal(rbDecimal->GetChecked());
}

// Reuses the controls of the base class, so chkFailCRC and txtCRC hold the MD5 comparison here.
// There is no number format to load, unlike on the CRC page.
void TFileMD5Frame::ReadActionData(const TQLFileMD5Action& action) {
  txtFile->SetText(action.GetFileName());
  FillVariableList(*cbVar, Variables, action.GetQLVariable());
  chkFailCRCFile->SetChecked(action.GetFailIfDiffToFile());
  txtFile2->SetText(action.GetCompareToFile());
  chkFailCRC->SetChecked(action.GetFailIfDiffToMD5());
  txtCRC->SetText(action.GetCompareToMD5());
}

void TFileMD5Frame::WriteActionData(TQLFileMD5Action& action) const {
  action.SetFileName(txtFile->GetText());
  action.SetQLVariable(cbVar->GetText());
  action.SetFailIfDiffToFile(chkFailCRCFile->GetChecked());
  action.SetCompareToFile(txtFile2->GetText());
  action.SetFailIfDiffToMD5(chkFailCRC->GetChecked());
  action.SetCompareToMD5(txtCRC->GetText());
}

// ---- concatenate ----

TConcatFilesFrame::TConcatFilesFrame()
    : txtSource1(Create<TEdit>(u"txtSource1")),
      txtSource2(Create<TEdit>(u"txtSource2")),
      txtDest(Create<TEdit>(u"txtDest")),
      rbFail(Create<TCheckBox>(u"rbFail")),
      rbAppend(Create<TCheckBox>(u"rbAppend")),
      rbOverwrite(Create<TCheckBox>(u"rbOverwrite")) {}

void TConcatFilesFrame::ReadActionData(TConcatAction& action) {
  if (!Expand) Expand = [&action](const String& text) { return action.ExpandExpression(text, true); };
  txtSource1->SetText(action.GetSourceFile1());
  txtSource2->SetText(action.GetSourceFile2());
  txtDest->SetText(action.GetDestinationFile());
  // Indexed by the enumeration value of the action, so the order of the radios must match the
  // order of that enumeration.
  TCheckBox* radios[] = {rbFail, rbAppend, rbOverwrite};
  Select({rbFail, rbAppend, rbOverwrite}, radios[static_cast<int>(action.GetDestExistsAction())]);
}

void TConcatFilesFrame::WriteActionData(TConcatAction& action) const {
  action.SetSourceFile1(txtSource1->GetText());
  action.SetSourceFile2(txtSource2->GetText());
  action.SetDestinationFile(txtDest->GetText());
  // Append is tested first, then overwrite. If neither is on, failing is stored, which leaves an
  // existing destination alone.
  action.SetDestExistsAction(rbAppend->GetChecked()      ? AppendIfExists
                             : rbOverwrite->GetChecked() ? OverwriteIfExists
                                                         : FailIfExists);
}

// The destination gets a save dialog because it may not exist yet; the two sources get an open
// dialog. The edit box changes only if the dialog is confirmed, and then receives the chosen path
// in place of any expression it held.
void TConcatFilesFrame::Browse(TEdit* edit) {
  TOpenDialog dialog;
  dialog.Kind = edit == txtDest ? TFileDialogKind::Save : TFileDialogKind::Open;
  // The dialog should open on a real path, so variables in the text are expanded first. If that
  // throws, the dialog opens with an empty name, so a bad expression doesn't keep the user from
  // browsing.
  try {
    dialog.FileName = Expand ? Expand(edit->GetText()) : edit->GetText();
  } catch (const std::exception&) {
    dialog.FileName.clear();
  }
  if (dialog.Execute()) edit->SetText(dialog.FileName);
}

// The adjacent literals are joined into one string, so each must carry its own trailing space or
// line break, or words would run together. The paragraphs are separated by CR LF pairs.
String TRunDOSReadme::Text() {
  return u"The Run DOS Command action is designed for running built in commands in the DOS shell.  Examples of "
         u"these are \"DIR\", \"CD\", \"TREE\", etc.  For a full list of available DOS shell commands, type "
         u"\"HELP\" at the DOS prompt.\r\n\r\n"
         u"You should also run BATCH files (*.bat) using the Run DOS Command action.\r\n\r\n"
         u"If you want to run an executable program, then use the \"Execute Program\" action.";
}

}  // namespace ql::filepack
