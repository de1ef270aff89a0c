// The "Date to compare" page model: the mode choices and what they enable, the tolerance caption,
// the date and time combined and the last run buttons.
#include "packages/professional/pages/DependencyDatePage.h"

#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"

namespace ql::propack {
namespace {

TEST(DependencyDatePage, ModesEnableTheirControlsAndAreStored) {
  struct Case {
    TDateMatchMode mode;
    bool date, lastRun, path;
  } cases[] = {{TDateMatchMode::dmStatic, true, false, false},
               {TDateMatchMode::dmLastRun, false, true, false},
               {TDateMatchMode::dmFileFolderNewest, false, false, true},
               {TDateMatchMode::dmFileFolderOldest, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TFileDependencyAction action;
    TDependencyDateFrame page;
    page.ReadActionData(action);
    page.ClickMode(c.mode);
    EXPECT_EQ(page.dtDate->GetEnabled(), c.date);
    EXPECT_EQ(page.dtTime->GetEnabled(), c.date);
    EXPECT_EQ(page.btnReset->GetEnabled(), c.lastRun);
    EXPECT_EQ(page.btnSetNow->GetEnabled(), c.lastRun);
    EXPECT_EQ(page.lblLastRun->GetEnabled(), c.lastRun);
    EXPECT_EQ(page.txtPath->GetEnabled(), c.path);
    EXPECT_EQ(page.rbOldest->GetEnabled(), c.path);
    EXPECT_EQ(page.chkRecurse->GetEnabled(), c.path);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetMatchMode(), c.mode);
  }
  // The file choice on its own keeps the oldest sub-choice it starts with.
  TFileDependencyAction action;
  TDependencyDateFrame page;
  page.ReadActionData(action);
  page.rbLastRun->SetChecked(false);
  page.rbFile->SetChecked(true);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetMatchMode(), TDateMatchMode::dmFileFolderOldest);
}

TEST(DependencyDatePage, ToleranceCaptionAndTheDateOfTwoEdits) {
  TFileDependencyAction action;
  action.SetToleranceLength(1);
  TDependencyDateFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.lblToleranceUnit->GetText(), u"minute after the specified date");
  page.ChangeTolerance(2);
  EXPECT_EQ(page.lblToleranceUnit->GetText(), u"minutes after the specified date");
  page.ChangeTolerance(0);
  EXPECT_EQ(page.lblToleranceUnit->GetText(), u"minutes after the specified date");
  page.ChangeTolerance(500);
  EXPECT_EQ(page.spnTolerance->GetValue(), 100);
  page.DateValue = EncodeDate(2024, 3, 1) + 0.9;   // the time part of the date edit is not used
  page.TimeValue = EncodeDate(1999, 1, 1) + 0.25;  // nor the date part of the time edit
  page.WriteActionData(action);
  EXPECT_DOUBLE_EQ(action.GetStaticDate(), EncodeDate(2024, 3, 1) + 0.25);
  EXPECT_EQ(action.GetToleranceLength(), 100);
}

TEST(DependencyDatePage, LastRunButtonsAndTheOverrideList) {
  TFileDependencyAction action;
  action.SetOverrideVariable(u"GONE");
  TDependencyDateFrame page;
  page.Variables.SetCommaText(u"FORCE,OTHER");
  page.ReadActionData(action);
  EXPECT_EQ(page.cboOverrideVariable->GetItemIndex(), 0);
  EXPECT_EQ(page.lblLastRun->GetText(), u"(Currently " + DateTimeToStr(DateEpoch) + u")");
  const double now = EncodeDate(2026, 1, 2) + 0.5;
  page.ClickSetNow(now);
  EXPECT_EQ(page.lblLastRun->GetText(), u"(Currently " + DateTimeToStr(now) + u")");
  page.ClickReset();
  EXPECT_EQ(page.lblLastRun->GetText(), u"(Currently " + DateTimeToStr(DateEpoch) + u")");
}

}  // namespace
}  // namespace ql::propack
