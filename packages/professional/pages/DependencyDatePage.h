// The page model of the file dependency action's "Date to compare" page: the four match modes,
// the static date edited as a date and a time of day, the last run time with its reset and
// now buttons, the tolerance with its caption, the override variable and the enabling rules,
// which every read and click runs (UpdateControls). Labels are edit boxes whose text is the
// caption. Radio buttons are check boxes of which one is checked.
// Thread-safety: none; a page belongs to the thread that made it.
#pragma once

#include "packages/professional/dependency/FileDependencyAction.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"

namespace ql::propack {

class TDependencyDateFrame : public TFrame {
  QL_CLASS(TDependencyDateFrame)
 public:
  TDependencyDateFrame();
  String PageName() const { return u"Date to compare"; }
  // The variables the override list offers, filled by the host before the page is read.
  TStringList Variables;
  void ReadActionData(TFileDependencyAction& action);
  void WriteActionData(TFileDependencyAction& action) const;
  void UpdateControls();
  void ClickMode(TDateMatchMode mode);
  void ClickReset();
  void ClickSetNow(double now);
  void ChangeTolerance(int value);

  TCheckBox *rbStatic, *rbLastRun, *rbFile, *rbNewest, *rbOldest;
  // The date edit keeps whole days, the time edit the fraction of a day.
  double DateValue = 0, TimeValue = 0;
  TEdit *dtDate, *dtTime;
  TEdit* lblLastRun;
  TControl *btnReset, *btnSetNow;
  TEdit* txtPath;
  TCheckBox* chkRecurse;
  TCheckBox* chkTolerance;
  TSpinEdit* spnTolerance;
  TEdit* lblToleranceUnit;
  TCheckBox* chkOverride;
  TComboBox* cboOverrideVariable;
  TCheckBox* chkExecuteOnFileNotFound;

 private:
  double FLastRun = DateEpoch;
};

}  // namespace ql::propack
