// The pages of the variable save/load/log, file-set copy/move, random number and mutex actions:
// each reads an action, has controls changed, is validated where its action validates, and is
// written back.
#include "packages/files/pages/VariablePages.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/ValidationErrors.h"

namespace ql::filepack {
namespace {

// Drives each page model through one cycle: an action is read, controls are changed, the page is
// written back, and the action's properties are compared. The host's lists (Offered, FileSets,
// Variables) are filled before ReadActionData, because the stored names are matched against them.
// Where an action validates, ValidationErrors runs after the write, so it judges what the page
// stored. The table-driven cases build a new action and page per row, so no row sees another's
// state, while the save/load test reads two kinds of action into one page on purpose.
TEST(VariablesSaveLoadPages, DetailsAndOptionsOfBothActions) {
  const std::vector<String> offered{u"Alpha", u"Beta", u"Gamma"};

  TQLVariablesSaveAction save;
  save.GetVariables().SetCommaText(u"beta,Gone");
  save.SetSaveAll(true);
  TVariablesSaveLoadForm details;
  details.Offered = offered;
  details.ReadActionData(save);
  EXPECT_FALSE(details.TypeColumnVisible);
  EXPECT_TRUE(details.chkSaveAll->GetVisible());
  EXPECT_TRUE(details.chkSaveAll->GetChecked());
  // Straight after a read the label counts the stored names, beta and Gone, although only Beta has
  // a row. After an edit it counts checked rows, so the two equal figures come from different
  // counts.
  EXPECT_EQ(details.SelectedLabel(), u"2 variables selected");
  details.CheckRow(2, true);
  EXPECT_EQ(details.SelectedLabel(), u"2 variables selected");  // Beta and Gamma; Gone has no row
  details.txtIniFile->SetText(u"%DIR%\\vars.ini");
  details.chkSaveAll->SetChecked(false);
  details.WriteActionData(save);
  // The written list takes the spelling and order of the offered rows: beta comes back as Beta,
  // and Gone, which matched no row, is dropped.
  EXPECT_EQ(save.GetVariables().CommaText(), u"Beta,Gamma");
  EXPECT_FALSE(save.GetSaveAll());

  TVariablesSaveOptionsFrame saveOptions;
  saveOptions.ReadActionData(save);
  // Nothing above sets the section or the erase flag, so these are the values a new save action
  // starts with.
  EXPECT_EQ(saveOptions.edtSection->GetText(), u"QLVariables");
  EXPECT_TRUE(saveOptions.chkErase->GetChecked());
  saveOptions.edtSection->SetText(u"");
  saveOptions.txtEncryptionKey->SetText(u"k3y");
  saveOptions.WriteActionData(save);
  // The page stores the empty section as it is; the refusal comes from the action's validation.
  EXPECT_EQ(ValidationErrors(save), u"SectionName=SectionName has not been set");
  EXPECT_EQ(save.GetEncryptionKey(), u"k3y");

  TQLVariablesLoadAction load;
  // Names and types pair up by position, here Gamma with Integer and Alpha with boolean, while the
  // grid keeps the offered order. Row 0 therefore shows boolean and row 2 Integer, and Beta, which
  // is not stored, falls back to String.
  load.GetVariables().SetCommaText(u"Gamma,Alpha");
  load.GetVariableTypes().SetCommaText(u"Integer,boolean");
  // The page last showed a save action, so this read has to switch both the type column and the
  // save-all box over.
  details.ReadActionData(load);
  EXPECT_TRUE(details.TypeColumnVisible);
  EXPECT_FALSE(details.chkSaveAll->GetVisible());
  EXPECT_EQ(details.Grid.Rows[0].Type, u"boolean");
  EXPECT_EQ(details.Grid.Rows[1].Type, u"String");
  EXPECT_EQ(details.Grid.Rows[2].Type, u"Integer");
  details.SetRowType(0, u"String");
  details.txtIniFile->SetText(u"");
  details.WriteActionData(load);
  // Both lists are written in row order and skip the unchecked Beta, which keeps each type at the
  // index of its variable.
  EXPECT_EQ(load.GetVariables().CommaText(), u"Alpha,Gamma");
  EXPECT_EQ(load.GetVariableTypes().CommaText(), u"String,Integer");
  EXPECT_EQ(ValidationErrors(load), u"IniFile=IniFile has not been set");
}

TEST(VariablesSaveLoadPages, LoadOptionsRadiosAndTheInvertedFileBox) {
  // Three radios stand for two flags: rbFail is fail without create, rbWrite is create without
  // fail, and rbIgnore is neither.
  struct Case {
    bool fail, create, ignoreMissingFile;
    // Pointers to members, because the page they are applied to is only made inside the loop.
    TCheckBox* TVariablesLoadOptionsFrame::*shown;
    TCheckBox* TVariablesLoadOptionsFrame::*clicked;
    bool writtenFail, writtenCreate;
  } cases[] = {
      {true, false, false, &TVariablesLoadOptionsFrame::rbFail, &TVariablesLoadOptionsFrame::rbWrite, false, true},
      {false, true, true, &TVariablesLoadOptionsFrame::rbWrite, &TVariablesLoadOptionsFrame::rbIgnore, false, false},
      {false, false, false, &TVariablesLoadOptionsFrame::rbIgnore, &TVariablesLoadOptionsFrame::rbFail, true, false},
  };
  for (const Case& c : cases) {
    TQLVariablesLoadAction action;
    action.SetFailIfVariableNotInIniFile(c.fail);
    action.SetCreateVarInINIifNotExists(c.create);
    action.SetIgnoreFileNotFound(c.ignoreMissingFile);
    TVariablesLoadOptionsFrame page;
    page.ReadActionData(action);
    EXPECT_TRUE((page.*c.shown)->GetChecked());
    EXPECT_EQ(page.cbIgnoreFileNotFound->GetChecked(), !c.ignoreMissingFile);
    // The radios are plain check boxes set directly, so the whole group is cleared first;
    // otherwise the one checked by the read could stay on beside the clicked one.
    SelectRadio({page.rbIgnore, page.rbFail, page.rbWrite}, -1);
    (page.*c.clicked)->SetChecked(true);
    // The box shows the property negated, so giving it the property's old value flips the
    // property. With ignoreMissingFile true the read leaves the box clear, checking it here writes
    // false.
    page.cbIgnoreFileNotFound->SetChecked(c.ignoreMissingFile);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetFailIfVariableNotInIniFile(), c.writtenFail);
    EXPECT_EQ(action.GetCreateVarInINIifNotExists(), c.writtenCreate);
    EXPECT_EQ(action.GetIgnoreFileNotFound(), !c.ignoreMissingFile);
  }
}

TEST(LogVariablesPage, SelectedOrAllAndTheCheckList) {
  TQLLogVariablesAction action;
  action.GetVariablesToLog().SetCommaText(u"gamma,Gone");
  TLogVarFrame page;
  page.Offered = {u"Alpha", u"Gamma"};
  page.ReadActionData(action);
  EXPECT_TRUE(page.rbSelected->GetChecked());
  EXPECT_TRUE(page.ListEnabled);
  // The stored gamma checks the row Gamma, so names are matched without regard to case.
  EXPECT_TRUE(page.Vars.Rows[1].Checked);
  page.CheckAll(true);
  page.ClickLogAll(true);
  EXPECT_FALSE(page.ListEnabled);
  EXPECT_FALSE(page.cbFail->GetEnabled());
  page.WriteActionData(action);
  // Logging all variables disables the list but does not discard its checks; they are written
  // beside the flag.
  EXPECT_EQ(action.GetVariablesToLog().CommaText(), u"Alpha,Gamma");
  EXPECT_TRUE(action.GetLogAllVariables());

  // A second page reads what the first one wrote, which shows that the log-all state survives the
  // round trip.
  TLogVarFrame again;
  again.Offered = {u"Alpha", u"Gamma"};
  again.ReadActionData(action);
  EXPECT_TRUE(again.rbLogAll->GetChecked());
  EXPECT_FALSE(again.ListEnabled);
  again.CheckAll(false);
  again.ClickLogAll(false);
  again.WriteActionData(action);
  // Clearing every row must empty the stored list rather than leave the former names in it.
  EXPECT_EQ(action.GetVariablesToLog().Count(), 0);
  EXPECT_FALSE(action.GetLogAllVariables());
}

TEST(FileSetCopyMovePage, ExistingFilesAndOptions) {
  struct Case {
    TCopyOverwriteMode stored;
    std::function<void(TFileSetCopyMoveFrame&)> change;
    // The state expected after the change has run, not after the read.
    bool readOnlyEnabled;
    TCopyOverwriteMode written;
  } cases[] = {
      {owFail, [](TFileSetCopyMoveFrame&) {}, false, owFail},
      {owReadOnly, [](TFileSetCopyMoveFrame&) {}, true, owReadOnly},
      {owReadOnly, [](TFileSetCopyMoveFrame& p) { p.cbOverwriteReadonly->SetChecked(false); }, true, owOverwrite},
      {owOverwrite, [](TFileSetCopyMoveFrame& p) { p.ClickExisting(TExistingFilesChoice::Skip); }, false, owIgnore},
      {owIgnore, [](TFileSetCopyMoveFrame& p) { p.ClickExisting(TExistingFilesChoice::Overwrite); }, true, owOverwrite},
  };
  for (const Case& c : cases) {
    // All rows fail on the same lines, so the trace adds the stored mode to the message.
    SCOPED_TRACE(static_cast<int>(c.stored));
    TQLFileSetCopyMoveAction action;
    action.SetFileSetName(u"Sources");
    action.SetOverwriteMode(c.stored);
    TFileSetCopyMoveFrame page;
    // Differs from the stored Sources in case only: the read still finds index 1, and the write
    // then stores the list's spelling, sources.
    page.FileSets.SetCommaText(u"other,sources");
    page.ReadActionData(action);
    EXPECT_EQ(page.cbFileSet->GetItemIndex(), 1);
    EXPECT_TRUE(page.rbCopy->GetChecked());
    EXPECT_TRUE(page.cbRecreateHierarchy->GetChecked());
    c.change(page);
    EXPECT_EQ(page.cbOverwriteReadonly->GetEnabled(), c.readOnlyEnabled);
    SelectRadio({page.rbCopy, page.rbMove}, 1);
    page.cbRecreateHierarchy->SetChecked(false);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetOverwriteMode(), c.written);
    EXPECT_TRUE(action.GetMove());
    EXPECT_FALSE(action.GetRecreateHierarchy());
    EXPECT_EQ(action.GetFileSetName(), u"sources");
  }
}

TEST(RandomAndMutexPages, ReadChangeValidateWrite) {
  TQLRandomNumberAction random;
  TRandomFrame page;
  page.Variables.SetCommaText(u"N");
  page.ReadActionData(random);
  EXPECT_TRUE(page.rbInteger->GetChecked());
  EXPECT_EQ(page.spinUpper->GetValue(), 100);
  page.spinLower->SetValue(-5);  // the spin box's floor is 0
  page.spinUpper->SetValue(7);
  page.WriteActionData(random);
  // The write does not validate: the ranges are stored although the variable is still empty, and
  // only validation reports it.
  EXPECT_EQ(ValidationErrors(random), u"Variable=Variable has not been specified");
  EXPECT_EQ(random.GetLowerRange(), 0);
  EXPECT_EQ(random.GetRange(), 7);
  page.cboVariable->SetText(u"N");
  SelectRadio({page.rbInteger, page.rbReal}, 1);
  page.WriteActionData(random);
  EXPECT_EQ(ValidationErrors(random), u"");
  EXPECT_FALSE(random.GetRandInt());
  EXPECT_EQ(random.GetVariable(), u"N");

  struct Case {
    // The first row clicks the mode that is already stored, which must leave the controls as they
    // were.
    TQLMutexMode stored, clicked;
    bool fileControls;
  } cases[] = {{mmFileLock, mmFileLock, true}, {mmFileLock, mmGlobalMutex, false}, {mmGlobalMutex, mmFileLock, true}};
  for (const Case& c : cases) {
    TQLMutexAction mutex;
    mutex.SetMode(c.stored);
    mutex.SetFileName(u"%TEMP%\\build.lock");
    mutex.SetMutexName(u"Builds");
    TMutexActionFrame lock;
    lock.ReadActionData(mutex);
    EXPECT_EQ(lock.txtFileName->GetEnabled(), c.stored == mmFileLock);
    lock.ClickMode(c.clicked);
    for (TControl* control :
         std::initializer_list<TControl*>{lock.txtFileName, lock.chkCreateFile, lock.chkDeleteOnUnlock})
      EXPECT_EQ(control->GetEnabled(), c.fileControls);
    EXPECT_EQ(lock.chkCreateMutex->GetEnabled(), !c.fileControls);
    // Set in the mutex case too, where the box is disabled; the write takes its value regardless
    // of that.
    lock.chkDeleteOnUnlock->SetChecked(true);
    lock.WriteActionData(mutex);
    EXPECT_EQ(mutex.GetMode(), c.clicked);
    EXPECT_TRUE(mutex.GetDeleteOnUnlock());
    // The file name and the mutex name are both written in either mode, so changing the mode loses
    // neither.
    EXPECT_EQ(mutex.GetFileName(), u"%TEMP%\\build.lock");
    EXPECT_EQ(mutex.GetMutexName(), u"Builds");
  }
}

}  // namespace
}  // namespace ql::filepack
