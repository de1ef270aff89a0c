// The "Date to compare" page model.
#include "packages/professional/pages/DependencyDatePage.h"

#include <cmath>

#include "platform/rtl/DateUtils.h"

namespace ql::propack {

// Carries the date settings of a file dependency action into controls and back. ReadActionData
// fills the fields and ends in ClickMode, which sets the radio boxes and then has UpdateControls
// recompute the enabling and captions. The static date and the last run time live in DateValue,
// TimeValue and FLastRun rather than in edit texts, and WriteActionData takes them from there. The
// click and change methods alter their state first and refresh afterwards, and nothing reaches the
// action until WriteActionData runs.
QL_DEFINE_CLASS(TDependencyDateFrame, TFrame) {}

TDependencyDateFrame::TDependencyDateFrame()
    : rbStatic(Create<TCheckBox>(u"rbStatic")),
      rbLastRun(Create<TCheckBox>(u"rbLastRun")),
      rbFile(Create<TCheckBox>(u"rbFile")),
      rbNewest(Create<TCheckBox>(u"rbNewest")),
      rbOldest(Create<TCheckBox>(u"rbOldest")),
      dtDate(Create<TEdit>(u"dtDate")),
      dtTime(Create<TEdit>(u"dtTime")),
      lblLastRun(Create<TEdit>(u"lblLastRun")),
      btnReset(Create<TControl>(u"btnReset")),
      btnSetNow(Create<TControl>(u"btnSetNow")),
      txtPath(Create<TEdit>(u"txtPath")),
      chkRecurse(Create<TCheckBox>(u"chkRecurse")),
      chkTolerance(Create<TCheckBox>(u"chkTolerance")),
      spnTolerance(Create<TSpinEdit>(u"spnTolerance")),
      lblToleranceUnit(Create<TEdit>(u"lblToleranceUnit")),
      chkOverride(Create<TCheckBox>(u"chkOverride")),
      cboOverrideVariable(Create<TComboBox>(u"cboOverrideVariable")),
      chkExecuteOnFileNotFound(Create<TCheckBox>(u"chkExecuteOnFileNotFound")) {
  // The range also limits what WriteActionData can store: a value of 500 is held as 100.
  spnTolerance->SetRange(0, 100);
  // Captions of the page; the mode's help names the choices with their values.
  rbStatic->SetCaption(u"Use specific date:");
  // The five radio boxes together edit the one MatchMode property, so its binding and help sit on
  // the first box alone.
  rbStatic->Bind(u"MatchMode",
                 u"Use specific date (dmStatic), Use date and time that action was last executed (dmLastRun), or "
                 u"Use date from file, filespec or directory with Use date of newest file from selection "
                 u"(dmFileFolderNewest) or Use date of oldest file from selection (dmFileFolderOldest)");
  rbLastRun->SetCaption(u"Use date and time that action was last executed");
  rbFile->SetCaption(u"Use date from file, filespec or directory:");
  rbNewest->SetCaption(u"Use date of newest file from selection");
  rbOldest->SetCaption(u"Use date of oldest file from selection");
  dtDate->SetCaption(u"Use specific date:");
  dtDate->Bind(u"StaticDate");
  txtPath->SetCaption(u"Use date from file, filespec or directory:");
  txtPath->Bind(u"DateFileFolderPath");
  chkRecurse->SetCaption(u"Recurse into subdirectories");
  chkRecurse->Bind(u"DateFolderRecurse");
  chkTolerance->SetCaption(u"Ignore files/folders with dates less than");
  chkTolerance->Bind(u"AllowTolerance");
  spnTolerance->Bind(u"ToleranceLength",
                     u"Ignore files/folders with dates less than (this many) minutes after the "
                     u"specified date");
  chkOverride->SetCaption(u"Override and always execute if variable is true:");
  chkOverride->Bind(u"AllowOverride");
  cboOverrideVariable->SetCaption(u"Override and always execute if variable is true:");
  cboOverrideVariable->Bind(u"OverrideVariable");
  chkExecuteOnFileNotFound->SetCaption(u"Always execute if file(s) not found");
  chkExecuteOnFileNotFound->Bind(u"ExecuteOnFileNotFound");
  // ClickMode leaves the newest/oldest pair alone for dmLastRun, so the pair needs its own
  // starting choice. Checking rbFile alone later then stores dmFileFolderOldest.
  rbOldest->SetChecked(true);
  ClickMode(TDateMatchMode::dmLastRun);
}

// Derives enabling and captions from the boxes, FLastRun and the tolerance, and changes none of
// those, so it can be run again at no cost to the user's choices.
void TDependencyDateFrame::UpdateControls() {
  const bool isStatic = rbStatic->GetChecked(), lastRun = rbLastRun->GetChecked(), file = rbFile->GetChecked();
  dtDate->SetEnabled(isStatic);
  dtTime->SetEnabled(dtDate->GetEnabled());
  // The cast gives the braced list a single element type, TControl*; a mix of TEdit* and TControl*
  // would not compile.
  for (TControl* control : {static_cast<TControl*>(lblLastRun), btnReset, btnSetNow}) control->SetEnabled(lastRun);
  txtPath->SetEnabled(file);
  for (TControl* control : {rbNewest, rbOldest, chkRecurse}) control->SetEnabled(txtPath->GetEnabled());
  lblLastRun->SetText(u"(Currently " + DateTimeToStr(FLastRun) + u")");
  // The singular is for exactly 1; both 0 and 2 take the plural.
  lblToleranceUnit->SetText(spnTolerance->GetValue() == 1 ? u"minute after the specified date"
                                                          : u"minutes after the specified date");
}

void TDependencyDateFrame::ClickMode(TDateMatchMode mode) {
  rbStatic->SetChecked(mode == TDateMatchMode::dmStatic);
  rbLastRun->SetChecked(mode == TDateMatchMode::dmLastRun);
  const bool file = mode == TDateMatchMode::dmFileFolderNewest || mode == TDateMatchMode::dmFileFolderOldest;
  rbFile->SetChecked(file);
  // The newest/oldest choice is touched only by the two file modes. Going from dmFileFolderNewest
  // to dmStatic leaves rbNewest checked, ready for a return to the file choice.
  if (file) {
    rbNewest->SetChecked(mode == TDateMatchMode::dmFileFolderNewest);
    rbOldest->SetChecked(mode == TDateMatchMode::dmFileFolderOldest);
  }
  UpdateControls();
}

void TDependencyDateFrame::ClickReset() {
  FLastRun = DateEpoch;
  UpdateControls();
}

// The caller supplies the time, so the page reads no clock itself.
void TDependencyDateFrame::ClickSetNow(double now) {
  FLastRun = now;
  UpdateControls();
}

void TDependencyDateFrame::ChangeTolerance(int value) {
  spnTolerance->SetValue(value);
  // The caption is worked out from the value the spin edit accepted, not from the argument.
  UpdateControls();
}

void TDependencyDateFrame::ReadActionData(TFileDependencyAction& action) {
  // Floor splits the date into whole days and a fraction from 0 up to 1: 100.25 becomes 100 and
  // 0.25.
  DateValue = std::floor(action.GetStaticDate());
  TimeValue = action.GetStaticDate() - DateValue;
  FLastRun = action.GetLastRunDateTime();
  txtPath->SetText(action.GetDateFileFolderPath());
  chkRecurse->SetChecked(action.GetDateFolderRecurse());
  chkTolerance->SetChecked(action.GetAllowTolerance());
  spnTolerance->SetValue(action.GetToleranceLength());
  chkOverride->SetChecked(action.GetAllowOverride());
  cboOverrideVariable->GetItems().Assign(Variables);
  // The list is assigned before the index is chosen. A variable that is not in it gives -1, which
  // selects the first entry instead.
  const int index = Variables.IndexOf(action.GetOverrideVariable());
  cboOverrideVariable->SetItemIndex(index >= 0 ? index : 0);
  chkExecuteOnFileNotFound->SetChecked(action.GetExecuteOnFileNotFound());
  // Comes last because it runs UpdateControls, whose captions need the FLastRun and tolerance
  // loaded above.
  ClickMode(action.GetMatchMode());
}

void TDependencyDateFrame::WriteActionData(TFileDependencyAction& action) const {
  // The fallback when neither rbStatic nor rbFile is checked; rbLastRun itself is not consulted.
  TDateMatchMode mode = TDateMatchMode::dmLastRun;
  if (rbStatic->GetChecked())
    mode = TDateMatchMode::dmStatic;
  else if (rbFile->GetChecked())
    mode = rbNewest->GetChecked() ? TDateMatchMode::dmFileFolderNewest : TDateMatchMode::dmFileFolderOldest;
  action.SetMatchMode(mode);
  // Each edit gives only its own part: a DateValue of 100.9 and a TimeValue of 7.25 store 100 +
  // 0.25 = 100.25.
  action.SetStaticDate(std::floor(DateValue) + (TimeValue - std::floor(TimeValue)));
  action.SetDateFileFolderPath(txtPath->GetText());
  action.SetDateFolderRecurse(chkRecurse->GetChecked());
  action.SetAllowTolerance(chkTolerance->GetChecked());
  action.SetToleranceLength(spnTolerance->GetValue());
  action.SetAllowOverride(chkOverride->GetChecked());
  action.SetOverrideVariable(cboOverrideVariable->GetText());
  action.SetExecuteOnFileNotFound(chkExecuteOnFileNotFound->GetChecked());
  // Stored in every mode, so a reset or set-now still counts if the user then picks another mode.
  action.SetLastRunDateTime(FLastRun);
}

}  // namespace ql::propack
