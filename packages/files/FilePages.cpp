/*
 * Moves the settings of the folder iterator, file compare and version-info actions into headless
 * controls and back, and decides when the class-ID warning shows. Each page is used in the order
 * ReadActionData, edits, WriteActionData; edits stay in the page until the write. Click and row
 * methods keep dependent controls or the selected row consistent between those two calls. The
 * warning is a separate small state machine driven by text changes and a timer that its caller
 * runs.
 */
#include "packages/files/FilePages.h"

#include "packages/files/TextPages.h"
#include "platform/rtl/Guid.h"

namespace ql::filepack {

QL_DEFINE_CLASS(TFolderIteratorFrame, TFrame) {}
QL_DEFINE_CLASS(TFileCompareFrame, TFrame) {}
QL_DEFINE_CLASS(TExtractFileVersionInfoFrame, TFrame) {}

TFolderIteratorFrame::TFolderIteratorFrame()
    : cboVariable(Create<TComboBox>(u"cboVariable")),
      txtDir(Create<TEdit>(u"txtDir")),
      chkRecurse(Create<TCheckBox>(u"chkRecurse")),
      chkIncludeFolderPath(Create<TCheckBox>(u"chkIncludeFolderPath")),
      chkHiddenSystem(Create<TCheckBox>(u"chkHiddenSystem")) {}

void TFolderIteratorFrame::ReadActionData(const TFolderIterator& action) {
  // Variables must be filled before this call. A stored name that is not in the list leaves the
  // box empty, and a later write then stores that empty name.
  FillVariableList(*cboVariable, Variables, action.GetQLVariable());
  txtDir->SetText(action.GetStartingFolder());
  // Sets the boxes directly and not through the click handlers, so the stored flags appear as they
  // are.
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

void TFolderIteratorFrame::ClickRecurse(bool checked) {
  chkRecurse->SetChecked(checked);
  // Unchecking Recurse leaves the path box alone, since a path without recursion is a valid
  // choice.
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

// The four radios are plain check boxes that do not exclude each other, so this loop does it. A
// pointer to none of them unchecks all four.
void TFileCompareFrame::SelectRadio(TCheckBox* radio) {
  for (TCheckBox* r : {rbFail, rbFailInverted, rbChild, rbChildInverted}) r->SetChecked(r == radio);
}

void TFileCompareFrame::ReadActionData(const TQLFileCompareAction& action) {
  txtFileA->SetText(action.GetFileA());
  txtFileB->SetText(action.GetFileB());
  chkDate->SetChecked(action.GetCompareDate());
  chkSize->SetChecked(action.GetCompareSize());
  chkMD5->SetChecked(action.GetCompareMD5());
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
  // Reverses the mapping in ReadActionData: the radio gives both flags, so rbChildInverted stores
  // Fail false and Inverted true.
  action.SetFail(rbFail->GetChecked() || rbFailInverted->GetChecked());
  action.SetInverted(rbFailInverted->GetChecked() || rbChildInverted->GetChecked());
}

TExtractFileVersionInfoFrame::TExtractFileVersionInfoFrame()
    : txtFilename(Create<TEdit>(u"txtFilename")),
      chkIgnore(Create<TCheckBox>(u"chkIgnore")),
      chkIgnoreMissingVerBlock(Create<TCheckBox>(u"chkIgnoreMissingVerBlock")) {}

void TExtractFileVersionInfoFrame::ReadActionData(TQLExtractFileVerInfoAction& action) {
  txtFilename->SetText(action.GetFileName());
  Rows.clear();
  for (const String& line : action.GetVerInfoList()) {
    // Only the first equals sign splits, so Comments=A=B becomes field Comments with variable A=B.
    // A line without one is kept as a field with an empty variable, and gains a trailing = when
    // written.
    const size_t eq = line.find(u'=');
    if (eq == String::npos)
      Rows.push_back({line, String()});
    else
      Rows.push_back({line.substr(0, eq), line.substr(eq + 1)});
  }
  // Row -1 means no selection, which CanDelete turns into a refusal for deleting and moving.
  Row = Rows.empty() ? -1 : 0;
  chkIgnore->SetChecked(action.GetIgnoreIfNotFound());
  chkIgnoreMissingVerBlock->SetChecked(action.GetIgnoreVerBlockMissing());
}

void TExtractFileVersionInfoFrame::WriteActionData(TQLExtractFileVerInfoAction& action) const {
  action.SetFileName(txtFilename->GetText());
  TStringList& list = action.GetVerInfoList();
  // The reference leads to the action's own list, so the old lines must go first or each save
  // would append the rows again.
  list.Clear();
  for (const TRow& row : Rows) list.Add(row.Field + u"=" + row.Variable);
  action.SetIgnoreIfNotFound(chkIgnore->GetChecked());
  action.SetIgnoreVerBlockMissing(chkIgnoreMissingVerBlock->GetChecked());
}

void TExtractFileVersionInfoFrame::AddRow() {
  Rows.push_back({});
  Row = static_cast<int>(Rows.size()) - 1;
}

void TExtractFileVersionInfoFrame::DeleteRow() {
  if (!CanDelete()) return;
  Rows.erase(Rows.begin() + Row);
  // The index now points at the row that followed the deleted one. After deleting the last of
  // three rows, 2 becomes 1; after deleting the only row, 0 becomes -1.
  if (Row >= static_cast<int>(Rows.size())) Row = static_cast<int>(Rows.size()) - 1;
}

void TExtractFileVersionInfoFrame::MoveUp() {
  // CanDelete serves here as the test for a valid selection, and must come first because Row is
  // used as an index below.
  if (!CanDelete() || Row == 0) return;
  std::swap(Rows[static_cast<size_t>(Row)], Rows[static_cast<size_t>(Row - 1)]);
  --Row;
}

void TExtractFileVersionInfoFrame::MoveDown() {
  if (!CanDelete() || Row + 1 >= static_cast<int>(Rows.size())) return;
  std::swap(Rows[static_cast<size_t>(Row)], Rows[static_cast<size_t>(Row + 1)]);
  // The selection follows the moved row, so repeated calls carry the same row further down.
  ++Row;
}

void TClassIdWarning::TextChanged(const String& text) {
  // Every edit cancels a pending warning, so the delay counts from the last change.
  FTimer = false;
  if (text.empty() || text.find(u'%') != String::npos) {
    FVisible = false;
    return;
  }
  String braced = text;
  // Adds braces only when both are missing. A text with just one, such as {00020906-0000, goes to
  // the parser unchanged and fails. The empty text has already returned, so front and back are
  // valid.
  if (braced.front() != u'{' && braced.back() != u'}') braced = u"{" + braced + u"}";
  TGUID guid;
  if (TryStringToGUID(braced, guid)) {
    FVisible = false;
    return;
  }
  // A warning already on show stays up while the text remains invalid, without a new delay.
  if (!FVisible) FTimer = true;
}

void TClassIdWarning::TimerElapsed() {
  // A timer event that arrives after the text became valid or empty is ignored.
  if (!FTimer) return;
  FTimer = false;
  FVisible = true;
}

}  // namespace ql::filepack
