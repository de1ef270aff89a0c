// The clean-directory, file hash, move, rename, file size, date/time, disk and date-difference
// page models.
#include "packages/files/pages/HashDatePages.h"

#include <gtest/gtest.h>

#include <functional>

#include "forms/Hooks.h"
#include "platform/vcl/Dialogs.h"

namespace ql::filepack {
namespace {

// The delay flag has no control here, so it survives only because WriteActionData changes the
// action it is given instead of filling a new one. Reading and writing use the same object for
// that reason.
TEST(CleanDirectoryPage, ReadChangeWriteKeepsTheDelay) {
  TCleanDirectoryAction action;
  action.SetDirectory(u"/tmp/out");
  action.SetEnableDelay(true);  // not on the page
  TCleanDirectoryFrame page;
  page.ReadActionData(action);
  // Nothing has set this flag on the action, so the check also pins its default of true.
  EXPECT_TRUE(page.cbFailIfNoDir->GetChecked());
  page.cbFailIfNoDir->SetChecked(false);
  page.WriteActionData(action);
  EXPECT_FALSE(action.GetFailIfNoDirectory());
  EXPECT_EQ(action.GetDirectory(), u"/tmp/out");
  EXPECT_TRUE(action.GetEnableDelay());
}

// Each row stores an ordinal and a variable name, then checks what the page shows and what it
// writes back unchanged by a user. Ordinal 9 lies outside the list, shows as 0 and is written as
// 0. The name Gone is not among the variables and is written back empty, while H survives.
TEST(FileHashPage, AlgorithmListAndVariable) {
  struct Case {
    int stored;  // an algorithm ordinal, perhaps out of range
    int shown;
    const Char* var;
    const Char* written;
  } cases[] = {{0, 0, u"H", u"H"}, {4, 4, u"Gone", u""}, {2, 2, u"", u""}, {9, 0, u"H", u"H"}};
  for (const Case& c : cases) {
    TFileHashAction action;
    action.SetAlgorithm(static_cast<TFileHashAlgorithm>(c.stored));
    action.SetVariable(c.var);
    TGetFileHashFrame page;
    // The list has to be in place before the read, which matches the stored name against it.
    page.Variables.SetCommaText(u"H");
    page.ReadActionData(action);
    EXPECT_EQ(page.cboAlgorithm->GetItemIndex(), c.shown) << c.stored;
    page.WriteActionData(action);
    EXPECT_EQ(static_cast<int>(action.GetAlgorithm()), c.shown);
    EXPECT_EQ(action.GetVariable(), c.written);
  }
  // With a fresh page, position 3 comes back as SHA384, so the order of the algorithm list is part
  // of what gets stored.
  TFileHashAction action;
  TGetFileHashFrame page;
  page.ReadActionData(action);
  page.cboAlgorithm->SetItemIndex(3);
  page.chkUppercase->SetChecked(true);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetAlgorithm(), TFileHashAlgorithm::SHA384);
  EXPECT_TRUE(action.GetUpperCase());
}

// The move page is checked for a field the user leaves alone and one that is typed in. The rename
// page is then run from both starting kinds, each switched to the other before writing.
TEST(MoveAndRenamePages, ReadChangeWrite) {
  TQLMoveDirectoryAction move;
  move.SetDirectory(u"/a");
  TMoveDirectoryFrame movePage;
  movePage.ReadActionData(move);
  movePage.txtDestinationDirectory->SetText(u"/b");
  movePage.WriteActionData(move);
  EXPECT_EQ(move.GetDirectory(), u"/a");
  EXPECT_EQ(move.GetDestinationDirectory(), u"/b");

  for (bool directory : {true, false}) {
    TRenameDirAction rename;
    rename.SetRenameDir(directory);
    rename.SetSourceFile(u"/a/x.txt");
    rename.SetOverWriteExisting(true);
    TRenameDirFrame page;
    page.ReadActionData(rename);
    EXPECT_EQ(page.chkOverwrite->GetEnabled(), !directory);  // overwriting is for files
    // The call takes the place of a click on the other radio, so the enabled state has to flip
    // with it.
    page.SelectRenameDir(!directory);
    EXPECT_EQ(page.chkOverwrite->GetEnabled(), directory);
    page.txtNewDirName->SetText(u"y.txt");
    page.WriteActionData(rename);
    EXPECT_EQ(rename.GetRenameDir(), !directory);
    EXPECT_EQ(rename.GetNewDirName(), u"y.txt");
    EXPECT_EQ(rename.GetSourceFile(), u"/a/x.txt");
    // With a file as the start, the switch to a directory leaves the check box disabled, yet its
    // tick is still stored. Disabling a control must not clear its value.
    EXPECT_TRUE(rename.GetOverWriteExisting());
  }
}

// Covers the three ways a stored name can meet its list: Gone is no file set and falls to the
// blank entry 0, Bytes is found and selected, and the formatted-size variable is chosen only later
// by position.
TEST(FileSizePage, SourceRadiosListsAndTheFolderButton) {
  TQLGetFileSizeAction action;
  action.SetFileName(u"/src/*.c");
  action.SetFileSetName(u"Gone");
  action.SetValueInBytesVariable(u"Bytes");
  TGetFileSizeFrame page;
  // An identity expansion makes the text offered to the dialog comparable with the text in the
  // edit.
  page.Expand = [](const String& text) { return text; };
  page.Variables.SetCommaText(u"Bytes,Text");
  page.FileSets.SetCommaText(u"Sources");
  page.ReadActionData(action);
  EXPECT_TRUE(page.RadioButtonFileSpec->GetChecked());
  EXPECT_EQ(page.RzComboBoxFileSets->GetItemIndex(), 0);
  EXPECT_EQ(page.cbValueVariable->GetText(), u"Bytes");

  String offered, title;
  // The responder plays the user: it records what the dialog offers, then names a folder. It
  // accepts only when the dialog is a folder picker, so a dialog of another kind would leave the
  // edit as it was and fail the check below.
  TOpenDialog::SetResponder([&](TOpenDialog& dialog) {
    offered = dialog.FileName;
    title = dialog.Title;
    dialog.FileName = u"/data/logs";
    return dialog.Kind == TFileDialogKind::PickFolder;
  });
  page.BrowseFolder();
  // The responder is held by the dialog class and captures locals by reference, so it has to be
  // removed before this test returns.
  TOpenDialog::SetResponder(nullptr);
  EXPECT_EQ(offered, u"/src/*.c");
  EXPECT_EQ(title, u"Select Directory");
  EXPECT_EQ(page.edtFileOrDir->GetText(), u"/data/logs/");  // a folder counts its whole tree

  page.RadioButtonFileSpec->SetChecked(false);
  page.RadioButtonFileSet->SetChecked(true);
  // Entry 0 is blank in these lists, so 1 is Sources here and 2 is Text among Bytes and Text
  // below.
  page.RzComboBoxFileSets->SetItemIndex(1);
  page.cbFormattedVariable->SetItemIndex(2);
  page.WriteActionData(action);
  EXPECT_TRUE(action.GetUseFileSet());
  EXPECT_EQ(action.GetFileSetName(), u"Sources");
  // The file name is stored although the file set is now the chosen source, so switching back
  // later would find it again.
  EXPECT_EQ(action.GetFileName(), u"/data/logs/");
  EXPECT_EQ(action.GetFormattedSizeVariable(), u"Text");
  EXPECT_EQ(action.GetValueInBytesVariable(), u"Bytes");
}

class DateTimePage : public ::testing::Test {
 protected:
  void SetUp() override {
    page.Variables = {{u"Text", btString}, {u"When", btDateTime}, {u"Any", btVariant}};
    // The two clocks stand an hour apart, at 14:05:06 and 13:05:06, so reading the wrong one shows
    // up in the results.
    page.LocalNow = [] { return EncodeDateTime(2024, 3, 9, 14, 5, 6, 0); };
    page.UTCNow = [] { return EncodeDateTime(2024, 3, 9, 13, 5, 6, 0); };
    page.Settings = &TFormatSettings::Default();
    // Only the one placeholder is replaced; other text passes through, so tests can also give a
    // literal format.
    page.Expand = [](const String& text) { return text == u"%F%" ? String(u"yyyy-mm-dd hh:nn") : text; };
  }
  TDateTimeAction action;
  TGetDateTimeFrame page;
};

// The stored date of 2001 may appear only for UseSpecified. UTC shows 13:05:06, and the current
// and variable sources both show the local 14:05:06, the latter because the page has no value for
// the variable to show.
TEST_F(DateTimePage, SourcesPickersAndWhatIsStored) {
  struct Case {
    TDateSource source;
    TDateTime shownDate;
    bool pickersEnabled, inputEnabled;
  } cases[] = {
      {TDateSource::UseCurrent, EncodeDateTime(2024, 3, 9, 14, 5, 6, 0), false, false},
      {TDateSource::UseUTC, EncodeDateTime(2024, 3, 9, 13, 5, 6, 0), false, false},
      {TDateSource::UseSpecified, EncodeDateTime(2001, 2, 3, 4, 5, 6, 0), true, false},
      {TDateSource::UseInputVariable, EncodeDateTime(2024, 3, 9, 14, 5, 6, 0), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.source));
    TDateTimeAction a;
    a.SetDateSource(c.source);
    a.SetTheDate(EncodeDateTime(2001, 2, 3, 4, 5, 6, 0));
    a.SetInputVariable(u"When");
    a.SetQLVar(u"Text");
    // A new page for each source keeps the controls of one case from hiding a mistake in the next.
    TGetDateTimeFrame p;
    p.Variables = page.Variables;
    p.LocalNow = page.LocalNow;
    p.UTCNow = page.UTCNow;
    p.Settings = page.Settings;
    p.Expand = page.Expand;
    p.ReadActionData(a);
    EXPECT_DOUBLE_EQ(p.dtpDate->Value, c.shownDate);
    EXPECT_EQ(p.dtpDate->GetEnabled(), c.pickersEnabled);
    EXPECT_EQ(p.cboInputVariable->GetEnabled(), c.inputEnabled);
    p.WriteActionData(a);
    EXPECT_EQ(a.GetDateSource(), c.source);
    // The name is kept for all four sources, also where its list is disabled.
    EXPECT_EQ(a.GetInputVariable(), u"When");
  }
  // The stored date is the date picker's day and the time picker's time of day.
  page.ReadActionData(action);
  page.SelectSource(TDateSource::UseSpecified);
  // The 23:59 of the first value and the 1999-09-09 of the second must both be dropped, leaving
  // 2020-01-02 08:30.
  page.SetPickers(EncodeDateTime(2020, 1, 2, 23, 59, 0, 0), EncodeDateTime(1999, 9, 9, 8, 30, 0, 0));
  // Positions 1 and 3 are read back below as Subtract and Days, which ties the order of both lists
  // to their enums.
  page.cboManipulationType->SetItemIndex(1);
  page.cboManipulationUnit->SetItemIndex(3);
  page.txtManipulationValue->SetText(u"3");
  page.WriteActionData(action);
  EXPECT_DOUBLE_EQ(action.GetTheDate(), EncodeDateTime(2020, 1, 2, 8, 30, 0, 0));
  EXPECT_EQ(action.GetManipulationType(), TManipulationType::Subtract);
  EXPECT_EQ(action.GetManipulationUnit(), TManipulationUnit::Days);
  EXPECT_EQ(action.GetManipulationValue(), u"3");
}

TEST_F(DateTimePage, ExampleFollowsSourcePickersAndFormat) {
  action.SetDateFormat(u"%F%");  // the example shows the expanded format
  page.ReadActionData(action);
  EXPECT_TRUE(page.lblExample->GetVisible());
  EXPECT_EQ(page.ExampleText, u"Example: 2024-03-09 14:05");
  page.SelectSource(TDateSource::UseSpecified);
  // The date carries no time of its own, so the 04:05 in the example can come only from the time
  // picker.
  page.SetPickers(EncodeDate(2001, 2, 3), EncodeDateTime(2001, 2, 3, 4, 5, 0, 0));
  EXPECT_EQ(page.ExampleText, u"Example: 2001-02-03 04:05");
  page.SelectSource(TDateSource::UseUTC);
  page.SetFormat(u"o");
  // The source is UTC at this point, and the o format marks that with a closing Z.
  EXPECT_EQ(page.ExampleText.back(), u'Z');
  page.SetFormat(u"");
  EXPECT_FALSE(page.lblExample->GetVisible());
  // A format that cannot be parsed hides the example just as an empty one does, with no exception
  // reaching the user while typing.
  page.SetFormat(u"yyyy 'unclosed");
  EXPECT_FALSE(page.lblExample->GetVisible());
}

// An output name missing from the list leaves no selection and no type label, which validation
// then reports. Choosing an output and a source that needs no input variable clears both problems.
TEST_F(DateTimePage, OutputTypeLabelAndValidation) {
  action.SetQLVar(u"Gone");
  action.SetDateSource(TDateSource::UseInputVariable);
  page.ReadActionData(action);
  EXPECT_EQ(page.cboOutputVariable->GetItemIndex(), -1);
  EXPECT_EQ(page.TypeLabel, u"");
  String shown;
  // The hook replaces the real dialog and holds a reference to a local, so it is reset further
  // down before that local goes away.
  forms::SetErrorDialogHook([&shown](const String& message) { shown = message; });
  EXPECT_FALSE(page.ValidatePage());
  // Both problems arrive in one message, the input before the output, separated by a line break.
  EXPECT_EQ(shown, u"No Input variable selected\r\nNo Output variable selected");

  page.SelectOutput(u"When");
  EXPECT_EQ(page.TypeLabel, u"DateTime");
  EXPECT_FALSE(page.txtFormat->GetEnabled());  // a date-time variable takes the value, not a text
  page.SelectOutput(u"Text");
  EXPECT_EQ(page.TypeLabel, u"String");
  EXPECT_TRUE(page.txtFormat->GetEnabled());
  page.SelectSource(TDateSource::UseCurrent);
  // The hook writes only when a dialog is raised. Emptying the text first lets the later check
  // prove that none was.
  shown.clear();
  EXPECT_TRUE(page.ValidatePage());
  EXPECT_EQ(shown, u"");
  forms::SetErrorDialogHook(nullptr);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetQLVar(), u"Text");
  EXPECT_EQ(action.GetInputVariable(), u"");
}

// Drive letters map to positions counted from A, so D is 3, and a lower-case d is stored back as
// D. A digit or a zero character selects nothing and is written as C.
TEST(DiskFreeSpacePage, LettersAndVariables) {
  struct Case {
    Char stored;
    int shown;
    Char written;
  } cases[] = {{u'D', 3, u'D'}, {u'd', 3, u'D'}, {u'1', -1, u'C'}, {0, -1, u'C'}};
  for (const Case& c : cases) {
    TDiskInfoAction action;
    action.SetDrive(c.stored);
    action.SetDriveVariable(u"Gone");
    TDiskFreeSpaceFrame page;
    page.AllVariables.SetCommaText(u"Drv,Free");
    page.Variables.SetCommaText(u"Free");
    page.ReadActionData(action);
    EXPECT_EQ(page.cboDrive->GetItemIndex(), c.shown) << static_cast<int>(c.stored);
    EXPECT_EQ(page.cboDriveVariable->GetItemIndex(), 0);
    EXPECT_TRUE(page.cboDrive->GetEnabled());
    EXPECT_FALSE(page.cboDriveVariable->GetEnabled());
    page.WriteActionData(action);
    EXPECT_EQ(action.GetDrive(), c.written);
  }
  TDiskInfoAction action;
  TDiskFreeSpaceFrame page;
  page.AllVariables.SetCommaText(u"Drv,Free");
  page.Variables.SetCommaText(u"Free");
  page.ReadActionData(action);
  page.SelectFromVariable(true);
  EXPECT_FALSE(page.cboDrive->GetEnabled());
  // Position 1 is Drv in the list of all variables but Free in the list of updatable ones, so
  // mixing up the two lists would fail here.
  page.cboDriveVariable->SetItemIndex(1);
  page.cboVariable->SetItemIndex(1);
  page.WriteActionData(action);
  EXPECT_TRUE(action.GetDriveFromVariable());
  EXPECT_EQ(action.GetDriveVariable(), u"Drv");
  EXPECT_EQ(action.GetQLVar(), u"Free");
}

// The start and end lists take date-time variables even when they are read-only, as Start is. The
// output list takes only updatable ones that fit the result type, so Fixed is left out although it
// is text.
TEST(DateDiffPage, ListsFollowTheOutputFormat) {
  const std::vector<TPageVariable> variables = {{u"Start", btDateTime, false}, {u"End", btDateTime},
                                                {u"Text", btString},           {u"Count", btInteger},
                                                {u"Any", btVariant},           {u"Fixed", btString, false}};
  // A leading comma in the joined text stands for the blank first entry.
  auto names = [](const TComboBox& list) { return list.GetItems().CommaText(); };
  TDateDiffAction action;
  action.SetStartDateVariableName(u"Start");
  action.SetEndDateSource(TEndDateSource::dsVariable);
  action.SetEndDateVariableName(u"Text");  // not a date-time: no selection
  action.SetResultVariableName(u"Any");
  TDateDiffActionFrame page;
  page.Variables = variables;
  page.ReadActionData(action);
  EXPECT_EQ(names(*page.cboStartVariable), u",Start,End");
  EXPECT_EQ(page.cboEndVariable->GetItemIndex(), -1);
  EXPECT_TRUE(page.cboEndVariable->GetEnabled());
  EXPECT_EQ(names(*page.cboOutputVariable), u",Text,Any");
  EXPECT_EQ(page.ExampleText, u"1 minute 5 seconds");

  page.SelectResultType(TResultType::Seconds);  // the chosen name stays while it is listed
  EXPECT_FALSE(page.cboTimeFormat->GetEnabled());
  // A result in seconds swaps Text for Count, while the variant Any fits both types and keeps its
  // selection.
  EXPECT_EQ(names(*page.cboOutputVariable), u",Count,Any");
  EXPECT_EQ(page.cboOutputVariable->GetItems()[page.cboOutputVariable->GetItemIndex()], u"Any");
  page.WriteActionData(action);
  EXPECT_EQ(action.GetResultType(), TResultType::Seconds);
  // The lack of a selection is written as an empty name, replacing the unsuitable Text that the
  // action held before.
  EXPECT_EQ(action.GetEndDateVariableName(), u"");
  EXPECT_EQ(action.GetResultVariableName(), u"Any");

  // Count is picked while the result is numeric, so the return to text has to drop it, and the
  // final write stores an empty name.
  page.cboOutputVariable->SetItemIndex(1);
  page.SelectResultType(TResultType::Formatted);  // Count is no text variable
  EXPECT_EQ(page.cboOutputVariable->GetItemIndex(), -1);
  page.SelectTimeFormat(TTimeFormat::ShortColonPadded);
  // The same sample duration as before, one minute and five seconds, now with the seconds padded
  // from 5 to 05.
  EXPECT_EQ(page.ExampleText, u"1:05:023");
  page.SelectEndFromVariable(false);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetEndDateSource(), TEndDateSource::dsNow);
  EXPECT_EQ(action.GetTimeFormat(), TTimeFormat::ShortColonPadded);
  EXPECT_EQ(action.GetResultVariableName(), u"");
  EXPECT_EQ(action.GetStartDateVariableName(), u"Start");
}

}  // namespace
}  // namespace ql::filepack
