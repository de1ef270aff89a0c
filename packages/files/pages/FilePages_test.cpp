// The file, directory, INI, registry, iterator, checksum and COM class page models.
#include "packages/files/pages/FilePages.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "base/Exception.h"

namespace ql::filepack {
namespace {

// Each case makes the full round: the action fills the page, the change acts on it as a user
// would, and the page is stored back into the same action. The columns after the change are what
// the action must hold at the end. The unchanged case shows the starting state that the others
// build on: no recursion, folder path included.
TEST(FolderIteratorPage, ReadChangeWrite) {
  struct Case {
    const char* what;
    const Char* storedVar;
    std::function<void(TFolderIteratorFrame&)> change;
    const Char* var;
    bool recurse, includePath;
  } cases[] = {
      {"unchanged", u"Dir", [](TFolderIteratorFrame&) {}, u"Dir", false, true},
      {"vanished variable", u"Gone", [](TFolderIteratorFrame&) {}, u"", false, true},
      {"recurse takes the path", u"Dir",
       [](TFolderIteratorFrame& p) {
         // The path is switched off first so that the recurse click has something to repair: the
         // path goes from true to false, then back to true with recursion. Without this step the
         // case would pass even if the click never touched the path box.
         p.ClickIncludePath(false);
         p.ClickRecurse(true);
       },
       u"Dir", true, true},
      {"no path, no recursion", u"Dir",
       [](TFolderIteratorFrame& p) {
         // The same two boxes in the opposite order, and the last click wins: recursion had the
         // path on, and dropping the path takes recursion off too, so both end false.
         p.ClickRecurse(true);
         p.ClickIncludePath(false);
       },
       u"Dir", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFolderIterator action;
    action.SetQLVariable(c.storedVar);
    action.SetStartingFolder(u"/src");
    TFolderIteratorFrame page;
    // The list has to be filled before ReadActionData, because the stored name is looked up in it.
    // "Dir" is found and survives the round trip; "Gone" is not in the list, so the page has
    // nothing to show for it and stores an empty name.
    page.Variables.SetCommaText(u"Dir,Other");
    page.ReadActionData(action);
    c.change(page);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetQLVariable(), c.var);
    EXPECT_EQ(action.GetStartingFolder(), u"/src");
    EXPECT_EQ(action.GetRecurse(), c.recurse);
    EXPECT_EQ(action.GetIncludeFolderPath(), c.includePath);
  }
}

// Two independent flags of the action are shown as one choice of four radios, so each pair of
// values needs exactly one radio. The test checks the mapping in both directions.
TEST(FileComparePage, RadiosMapToFailAndInverted) {
  struct Case {
    bool fail, inverted;
    // A pointer to member names the radio without needing a page, so the table can be built first
    // and each entry applied later to whichever page the loop has made.
    TCheckBox* TFileCompareFrame::*radio;
  } cases[] = {
      {true, false, &TFileCompareFrame::rbFail},
      {true, true, &TFileCompareFrame::rbFailInverted},
      {false, false, &TFileCompareFrame::rbChild},
      {false, true, &TFileCompareFrame::rbChildInverted},
  };
  for (const Case& c : cases) {
    TQLFileCompareAction action;
    action.SetFail(c.fail);
    action.SetInverted(c.inverted);
    TFileCompareFrame page;
    page.ReadActionData(action);
    EXPECT_TRUE((page.*c.radio)->GetChecked());
    page.WriteActionData(action);
    EXPECT_EQ(action.GetFail(), c.fail);
    EXPECT_EQ(action.GetInverted(), c.inverted);
    // All four radios are chosen in turn on the one page, after each of the four starting pairs,
    // which makes sixteen choices. A radio that failed to clear its predecessor would show up
    // here: going from rbFailInverted to rbChild must change both flags from true to false.
    for (const Case& other : cases) {  // choosing each radio stores its pair
      page.SelectRadio(page.*other.radio);
      page.WriteActionData(action);
      EXPECT_EQ(action.GetFail(), other.fail);
      EXPECT_EQ(action.GetInverted(), other.inverted);
    }
  }
}

// A row is stored as one "Field=Variable" line. Cutting at the first equals sign turns
// "Comments=A=B" into Comments and "A=B", and "ProductName=" into a row with an empty variable,
// which must not be lost.
TEST(ExtractVersionInfoPage, RowsSplitAtTheFirstEqualsSign) {
  TQLExtractFileVerInfoAction action;
  action.GetVerInfoList().Add(u"FileVersion=Ver");
  action.GetVerInfoList().Add(u"Comments=A=B");
  action.GetVerInfoList().Add(u"ProductName=");
  TExtractFileVersionInfoFrame page;
  page.ReadActionData(action);
  ASSERT_EQ(page.Rows.size(), 3u);
  EXPECT_EQ(page.Rows[1].Field, u"Comments");
  EXPECT_EQ(page.Rows[1].Variable, u"A=B");
  // The selection travels with the row that is moved. The order goes from FileVersion, Comments,
  // ProductName to FileVersion, ProductName, Comments, and Row drops from 2 to 1 so that it still
  // points at ProductName.
  page.Row = 2;
  page.MoveUp();
  EXPECT_EQ(page.Row, 1);
  page.AddRow();
  page.Rows.back().Field = u"Language";  // an empty second cell
  // Removing the first row takes out FileVersion. What remains is ProductName, Comments and the
  // added Language, which is the order expected in the stored list.
  page.Row = 0;
  page.DeleteRow();
  page.chkIgnore->SetChecked(true);
  page.WriteActionData(action);
  // Writing replaces the action's list instead of adding to it, as the three lines it held before
  // would otherwise still be there. A row with an empty variable keeps its equals sign, so it can
  // be read back as a row.
  EXPECT_EQ(action.GetVerInfoList().Text(), u"ProductName=\r\nComments=A=B\r\nLanguage=\r\n");
  EXPECT_TRUE(action.GetIgnoreIfNotFound());
}

TEST(ExtractVersionInfoPage, TheRowPickerFillsBothCellsOnlyWhenConfirmed) {
  TQLExtractFileVerInfoAction action;
  TExtractFileVersionInfoFrame page;
  page.Rows = {{u"ProductName", u"Ver"}};
  page.Row = 0;
  // The cancelled round runs first and must leave the row as it was. That is why the confirmed
  // round can expect the same preset, "Edit:ProductName".
  for (bool confirm : {false, true}) {
    String preset;
    // The responder stands in for the user while the modal form is up. It captures locals of this
    // loop by reference and is held statically by the form class, so it has to be removed before
    // those locals go out of scope.
    TVariableSelectForm::SetResponder([&](TVariableSelectForm& form) {
      preset = form.GetCaption() + u":" + form.cboVersionInfo->GetText();
      // Entry 3 of the field list is FileVersion, and entry 0 of the variable list is the empty
      // one. Confirming therefore also clears a variable that was set: "Ver" becomes an empty
      // text.
      form.cboVersionInfo->SetItemIndex(3);
      form.cboVariables->SetItemIndex(0);
      return confirm;
    });
    page.EditRow(action);
    TVariableSelectForm::SetResponder(nullptr);
    EXPECT_EQ(preset, u"Edit:ProductName");
    EXPECT_EQ(page.Rows[0].Field, confirm ? u"FileVersion" : u"ProductName");
    EXPECT_EQ(page.Rows[0].Variable, confirm ? u"" : u"Ver");
  }
  page.Row = -1;  // no row selected: no picker
  bool shown = false;
  // The assignment doubles as the answer, so a picker that did appear would both be recorded and
  // count as confirmed.
  TVariableSelectForm::SetResponder([&](TVariableSelectForm&) { return shown = true; });
  page.EditRow(action);
  TVariableSelectForm::SetResponder(nullptr);
  EXPECT_FALSE(shown);
}

// The warning takes two steps: a text change only decides whether the timer runs, and the timer's
// firing shows the warning. Each step is checked separately.
TEST(ComClassPage, ClassIdWarning) {
  struct Case {
    const Char* text;
    bool timer;
  } cases[] = {
      {u"", false},
      {u"%CLSID%", false},
      {u"00020906-0000-0000-C000-000000000046", false},  // valid once braced
      {u"{00020906-0000-0000-C000-000000000046}", false},
      {u"{00020906-0000", true},
      {u"not a guid", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    TClassIdWarning warning;
    warning.TextChanged(c.text);
    EXPECT_EQ(warning.TimerRunning(), c.timer);
    EXPECT_FALSE(warning.Visible());
    // The timer event is sent in every case, including those where no timer was started. A firing
    // without a pending timer must show nothing, which is why the expected visibility equals the
    // timer column.
    warning.TimerElapsed();
    EXPECT_EQ(warning.Visible(), c.timer);
  }
  TClassIdWarning warning;
  warning.TextChanged(u"bad");
  warning.TextChanged(u"%X%");  // the pending timer is stopped
  warning.TimerElapsed();
  EXPECT_FALSE(warning.Visible());
}

TEST(ComClassPage, ReadTypeWrite) {
  struct Case {
    const char* what;
    bool useProgID;
    const Char *clsid, *progID;
    std::function<void(TQLIfCOMClassRegFrame&)> change;
    bool classRadio, progRadio, storedUseProgID;
  } cases[] = {
      {"class id", false, u"{00020906-0000-0000-C000-000000000046}", u"", [](TQLIfCOMClassRegFrame&) {}, true, false,
       false},
      {"program id", true, u"", u"Word.Document", [](TQLIfCOMClassRegFrame&) {}, false, true, true},
      // Neither way is chosen for a program ID stored without UseProgID, and saving keeps it off.
      {"program id without the flag", false, u"", u"Word.Document", [](TQLIfCOMClassRegFrame&) {}, false, false, false},
      {"typing a program id picks it", false, u"{00020906-0000-0000-C000-000000000046}", u"",
       [](TQLIfCOMClassRegFrame& p) { p.TypeProgID(u"Excel.Sheet"); }, false, true, true},
      {"typing nothing picks nothing", true, u"", u"Word.Document",
       [](TQLIfCOMClassRegFrame& p) { p.TypeClassID(u""); }, false, true, true},
      {"typing a class id picks it", true, u"", u"Word.Document",
       [](TQLIfCOMClassRegFrame& p) { p.TypeClassID(u"bad"); }, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQLIfCOMClassRegistered action;
    action.SetUseProgID(c.useProgID);
    action.SetCLSID(c.clsid);
    action.SetProgID(c.progID);
    TQLIfCOMClassRegFrame page;
    page.ReadActionData(action);
    // The radios follow whether text was typed, not whether it is valid: "bad" selects the class
    // ID although it is no GUID, while an empty text leaves the program ID selected.
    c.change(page);
    EXPECT_EQ(page.btnClassID->GetChecked(), c.classRadio);
    EXPECT_EQ(page.btnProgID->GetChecked(), c.progRadio);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetUseProgID(), c.storedUseProgID);
  }
  TQLIfCOMClassRegistered action;
  action.SetInvert(true);
  // Filling the page from an action checks the class ID just as typing does, so a bad stored ID
  // starts the warning timer without any user input.
  action.SetCLSID(u"nonsense");
  TQLIfCOMClassRegFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.DoFailCaption, u"Action fails if COM class registered");
  EXPECT_TRUE(page.Warning.TimerRunning());
  // The caption follows the inversion at once, before anything is stored. The failure box itself
  // is separate and keeps its own state.
  page.ClickInvert(false);
  page.boxDoFail->SetChecked(true);
  EXPECT_EQ(page.DoFailCaption, u"Action fails if COM class not registered");
  page.WriteActionData(action);
  EXPECT_FALSE(action.GetInvert());
  EXPECT_TRUE(action.GetFailIfNotRegistered());
}

// One table serves both pages because both keep their value in TIniValueControls. Reading a
// Boolean ignores case and surrounding blanks, so " TRUE " is true, while "yes" counts as false.
// On a switch, 3 becomes True and -3 becomes False, "twelve" becomes 0 and true becomes 1.
TEST(IniPages, TheValueFollowsItsTypeOnReadSwitchAndWrite) {
  struct Case {
    TIniValueType stored;
    const Char* value;
    TIniValueType switchTo;
    const Char* written;
  } cases[] = {
      {vtString, u"abc", vtString, u"abc"},   {vtBool, u" TRUE ", vtBool, u"True"},
      {vtBool, u"yes", vtBool, u"False"},     {vtInteger, u"0x1F", vtInteger, u"0x1F"},
      {vtString, u" True", vtBool, u"True"},  {vtInteger, u"3", vtBool, u"True"},
      {vtInteger, u"-3", vtBool, u"False"},   {vtString, u"12", vtInteger, u"12"},
      {vtString, u"twelve", vtInteger, u"0"}, {vtBool, u"true", vtInteger, u"1"},
      {vtBool, u"false", vtString, u"False"}, {vtInteger, u"42", vtString, u"42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.value));
    TReadIniFileAction read;
    read.SetValueType(c.stored);
    read.SetDefaultValue(c.value);
    TReadIniFrame readPage;
    readPage.ReadActionData(read);
    // Some cases switch to the type that is already selected, which must not convert anything: the
    // integer "0x1F" comes back as the same text and not as a decimal number. A Boolean still
    // comes back as "True" or "False", since a check box cannot hold the original spelling.
    readPage.SelectValueType(c.switchTo);
    readPage.WriteActionData(read);
    EXPECT_EQ(read.GetDefaultValue(), c.written);
    EXPECT_EQ(read.GetValueType(), c.switchTo);

    TWriteIniFileAction write;
    write.SetValueType(c.stored);
    write.SetNewValue(c.value);
    TWriteIniFrame writePage;
    writePage.ReadActionData(write);
    writePage.SelectValueType(c.switchTo);
    writePage.WriteActionData(write);
    EXPECT_EQ(write.GetNewValue(), c.written);
    EXPECT_EQ(write.GetValueType(), c.switchTo);
  }
}

TEST(IniPages, ReadPageVariableAndExpansionAndTheEraseSectionPage) {
  TReadIniFileAction read;
  read.SetIniFile(u"/etc/a.ini");
  read.SetVariableName(u"Out");
  read.SetExpandVariablesInValue(true);
  TReadIniFrame page;
  page.Variables.SetCommaText(u"In,Out");
  page.ReadActionData(read);
  EXPECT_EQ(page.cboVariables->GetText(), u"Out");
  EXPECT_TRUE(page.chkExpandVariables->GetEnabled());
  page.SelectValueType(vtBool);  // expansion is for strings only
  EXPECT_FALSE(page.chkExpandVariables->GetEnabled());
  page.Value.ClickBool(true);
  EXPECT_EQ(page.Value.BoolCaption(), u"True");
  // Index 1 gives "In", the first listed name, so the combo holds one entry ahead of the
  // variables.
  page.cboVariables->SetItemIndex(1);
  page.WriteActionData(read);
  // The action had expansion switched on when it was read. Storing with the Boolean type selected
  // turns it off, in line with the disabled box.
  EXPECT_FALSE(read.GetExpandVariablesInValue());
  EXPECT_EQ(read.GetVariableName(), u"In");
  EXPECT_EQ(read.GetDefaultValue(), u"True");
  EXPECT_EQ(read.GetIniFile(), u"/etc/a.ini");

  TEraseIniFileSectionAction erase;
  erase.SetIniFile(u"/etc/a.ini");
  erase.SetSection(u"Old");
  // This name is a marker for a field the erase page must leave alone. It is not loaded into the
  // edit, and the empty edit is not written over it either.
  erase.SetValueName(u"kept");
  TWriteIniFrame erasePage;
  erasePage.ReadActionData(erase);
  EXPECT_FALSE(erasePage.pnlWriteOptions->GetVisible());
  EXPECT_EQ(erasePage.txtValueName->GetText(), u"");
  erasePage.txtSection->SetText(u"New");
  erasePage.WriteActionData(erase);
  EXPECT_EQ(erase.GetSection(), u"New");
  EXPECT_EQ(erase.GetValueName(), u"kept");
}

// One page class serves three kinds of action, so the test reads each kind into a page of its own
// and checks which controls are shown and which fields are stored.
TEST(RegistryPage, EachActionShowsAndStoresItsOwnControls) {
  TReadRegValueAction read;
  read.SetRegRoot(0x80000001);
  read.SetRegKey(u"Software\\Orvel");
  read.SetQLVariable(u"Gone");
  TReadRegistryFrame readPage;
  readPage.Variables.SetCommaText(u"First,Second");
  readPage.ReadActionData(read);
  EXPECT_TRUE(readPage.cboVariable->GetVisible());
  EXPECT_FALSE(readPage.txtNewValue->GetVisible());
  EXPECT_EQ(readPage.cboRoot->GetText(), u"HKEY_CURRENT_USER");
  EXPECT_EQ(readPage.cboVariable->GetText(), u"First");  // a vanished name shows the first entry
  // Entry 4 stands for root 0x80000005, although 0x80000004 has no entry of its own. The index is
  // therefore not a plain offset from the first root, and reordering the list would change what
  // gets stored.
  readPage.cboRoot->SetItemIndex(4);
  readPage.cboValueType->SetItemIndex(2);
  readPage.WriteActionData(read);
  EXPECT_EQ(read.GetRegRoot(), 0x80000005);
  EXPECT_EQ(read.GetRegValType(), rtDWord);
  EXPECT_EQ(read.GetQLVariable(), u"First");
  // With no variables listed there is no first entry to fall back on, so the "First" stored a
  // moment ago is replaced by an empty name.
  TReadRegistryFrame emptyList;
  emptyList.ReadActionData(read);
  emptyList.WriteActionData(read);
  EXPECT_EQ(read.GetQLVariable(), u"");

  TSetRegValueAction set;
  set.SetRegRoot(0x80000004);  // no entry: the combo keeps its place and the root stays
  set.SetRegValue(u"v");
  TReadRegistryFrame setPage;
  setPage.ReadActionData(set);
  EXPECT_EQ(setPage.VariableCaption, u"New Value");
  EXPECT_TRUE(setPage.chkAllowCreate->GetVisible());
  EXPECT_FALSE(setPage.cboVariable->GetVisible());
  setPage.chkAllowCreate->SetChecked(true);
  setPage.txtNewValue->SetText(u"w");
  setPage.WriteActionData(set);
  EXPECT_EQ(set.GetRegRoot(), 0x80000004);
  EXPECT_TRUE(set.GetAllowCreateKey());
  EXPECT_EQ(set.GetRegValue(), u"w");

  // A new delete action removes a value, not a key. The value name is therefore open for input,
  // and recursion, which only matters for keys, is disabled.
  TDeleteRegValueAction del;
  TReadRegistryFrame delPage;
  delPage.ReadActionData(del);
  EXPECT_EQ(delPage.AllowCreateCaption, u"Delete Key");
  EXPECT_FALSE(delPage.cboValueType->GetVisible());
  EXPECT_FALSE(delPage.txtNewValue->GetVisible());
  EXPECT_TRUE(delPage.txtValueName->GetEnabled());
  EXPECT_FALSE(delPage.chkRecursive->GetEnabled());
  delPage.ClickDeleteKey(true);
  EXPECT_FALSE(delPage.txtValueName->GetEnabled());
  EXPECT_TRUE(delPage.chkRecursive->GetEnabled());
  // This click has to come after "Delete Key", because the recursive box is enabled only by it.
  delPage.ClickRecursive(true);
  delPage.WriteActionData(del);
  EXPECT_TRUE(del.GetDeleteKey());
  EXPECT_TRUE(del.GetRecursive());
}

TEST(FileIteratorPage, ReadChangeWrite) {
  struct Case {
    const char* what;
    std::function<void(TFileIteratorFrame&)> change;
    bool recurse, includePath, relative, fileSet;
    TIncludedAttributes attributes;
  } cases[] = {
      {"unchanged", [](TFileIteratorFrame&) {}, false, true, false, false, FilesOnly},
      {"recurse takes the path",
       [](TFileIteratorFrame& p) {
         // The relative path is chosen first so that the recurse click must undo it: relative goes
         // off and the full path comes on, leaving recursion with the path form it needs.
         p.ClickIncludeRelativePath(true);
         p.ClickRecurse(true);
       },
       true, true, false, false, FilesOnly},
      {"the relative path drops the full path and recursion",
       [](TFileIteratorFrame& p) {
         // Dropping the relative path again does not bring back what it displaced. Recursion and
         // the full path went off in the second click and stay off after the third, so all three
         // end false.
         p.ClickRecurse(true);
         p.ClickIncludeRelativePath(true);
         p.ClickIncludeRelativePath(false);
       },
       false, false, false, false, FilesOnly},
      {"file set, directories",
       [](TFileIteratorFrame& p) {
         // The source is switched before the combo is changed. Entry 1 of the file sets is
         // Headers, the second name, so this combo has no extra entry at the top, unlike the
         // variable combos.
         p.SelectFileSet(true);
         p.cboFileSet->SetItemIndex(1);
         p.cmbFilesAndDirectories->SetItemIndex(1);
       },
       false, true, false, true, DirectoriesOnly},
      {"no attribute entry", [](TFileIteratorFrame& p) { p.cmbFilesAndDirectories->SetItemIndex(-1); }, false, true,
       false, false, FilesOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFileIterator action;
    // A vanished variable is stored as an empty name here, whereas the registry page stores its
    // first entry instead.
    action.SetQLVariable(u"Gone");
    action.SetFileSpec(u"/src/*.c");
    action.SetFileSetName(u"Sources");
    // The case that sets the attribute combo to -1 must also end with this value, so a combo
    // without a selection has to give a valid attribute and not an index out of range.
    action.SetIncludedAttributes(FilesOnly);
    TFileIteratorFrame page;
    page.Variables.SetCommaText(u"F");
    page.FileSets.SetCommaText(u"Sources,Headers");
    page.ReadActionData(action);
    EXPECT_EQ(page.cboFileSet->GetText(), u"Sources");
    EXPECT_TRUE(page.txtFileSpec->GetEnabled());
    EXPECT_FALSE(page.cboFileSet->GetEnabled());
    c.change(page);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetQLVariable(), u"");
    EXPECT_EQ(action.GetFileSpec(), u"/src/*.c");
    EXPECT_EQ(action.GetRecurse(), c.recurse);
    EXPECT_EQ(action.GetIncludeFilePath(), c.includePath);
    EXPECT_EQ(action.GetIncludeRelativePath(), c.relative);
    EXPECT_EQ(action.GetUseFileSet(), c.fileSet);
    EXPECT_EQ(action.GetFileSetName(), c.fileSet ? u"Headers" : u"Sources");
    EXPECT_EQ(action.GetIncludedAttributes(), c.attributes);
  }
}

TEST(IniFileIteratorPage, ModeAndVariables) {
  for (TIniIteratorMode mode : {iiSections, iiValues}) {
    TIniFileIterator action;
    action.SetIteratorMode(mode);
    action.SetNameVariable(u"N");
    action.SetValueVariable(u"Gone");
    TIniFileIteratorFrame page;
    page.Variables.SetCommaText(u"N,V");
    page.ReadActionData(action);
    EXPECT_EQ(page.rbSections->GetChecked(), mode == iiSections);
    // "Gone" is not in the list, so the combo rests on entry 0, which is stored as an empty name.
    // "N" is listed and is kept.
    EXPECT_EQ(page.cbVarForValue->GetItemIndex(), 0);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetIteratorMode(), mode);
    EXPECT_EQ(action.GetNameVariable(), u"N");
    EXPECT_EQ(action.GetValueVariable(), u"");
    // The boxes are set directly to reach a state with no mode selected. In the first pass this
    // turns a stored iiSections into iiValues; in the second the mode stays as it was.
    page.rbSections->SetChecked(false);
    page.rbValues->SetChecked(false);  // neither: the values
    page.WriteActionData(action);
    EXPECT_EQ(action.GetIteratorMode(), iiValues);
  }
}

TEST(ChecksumPages, CrcAndMd5ReadChangeWrite) {
  for (bool decimal : {false, true}) {
    TQLFileCRCAction crc;
    crc.SetFileName(u"a.bin");
    crc.SetQLVariable(u"C");
    crc.SetUseDecimal(decimal);
    TFileCRCFrame page;
    page.Variables.SetCommaText(u"C");
    page.ReadActionData(crc);
    EXPECT_EQ(page.rbDecimal->GetChecked(), decimal);
    EXPECT_EQ(page.rbHex->GetChecked(), !decimal);
    page.chkFailCRC->SetChecked(true);
    // The comparison value is kept as typed, with its prefix and leading zeros, whichever of the
    // two number formats is selected.
    page.txtCRC->SetText(u"$0000ABCD");
    page.WriteActionData(crc);
    EXPECT_EQ(crc.GetUseDecimal(), decimal);
    EXPECT_TRUE(crc.GetFailIfDiffToCRC());
    EXPECT_EQ(crc.GetCompareToCRC(), u"$0000ABCD");
    EXPECT_EQ(crc.GetQLVariable(), u"C");
    EXPECT_EQ(crc.GetFileName(), u"a.bin");
  }
  // The MD5 page uses the controls it shares with the CRC page, so chkFailCRC and txtCRC here fill
  // the MD5 comparison fields of the action.
  TQLFileMD5Action md5;
  md5.SetCompareToFile(u"b.bin");
  TFileMD5Frame page;
  page.ReadActionData(md5);
  page.chkFailCRCFile->SetChecked(true);
  page.chkFailCRC->SetChecked(true);
  page.txtCRC->SetText(u"d41d8cd98f00b204e9800998ecf8427e");
  page.WriteActionData(md5);
  EXPECT_TRUE(md5.GetFailIfDiffToFile());
  EXPECT_EQ(md5.GetCompareToFile(), u"b.bin");
  EXPECT_TRUE(md5.GetFailIfDiffToMD5());
  EXPECT_EQ(md5.GetCompareToMD5(), u"d41d8cd98f00b204e9800998ecf8427e");
}

TEST(ConcatPage, TheRadiosStoreTheExistingFileRuleAndTheButtonsOfferTheExpandedName) {
  for (TDestExistsAct act : {FailIfExists, AppendIfExists, OverwriteIfExists}) {
    TConcatAction action;
    action.SetDestExistsAction(act);
    action.SetSourceFile1(u"a");
    TConcatFilesFrame page;
    page.ReadActionData(action);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetDestExistsAction(), act);
    EXPECT_EQ(action.GetSourceFile1(), u"a");
  }
  TConcatAction action;
  action.SetDestExistsAction(OverwriteIfExists);
  action.SetSourceFile1(u"%Bad");
  action.SetDestinationFile(u"%OUT%");
  TConcatFilesFrame page;
  // The expansion is supplied before reading, because reading would otherwise install the action's
  // own. It knows a single text and raises for all others, which gives one edit that expands and
  // one that does not.
  page.Expand = [](const String& text) -> String {
    if (text == u"%OUT%") return u"/out/all.txt";
    throw Exception(u"Expected a closing percent sign");
  };
  page.ReadActionData(action);
  std::vector<String> offered;
  // The responder writes a file name into both dialogs but accepts only the open dialog. The save
  // dialog thus shows that a name left in a cancelled dialog is not taken over.
  TOpenDialog::SetResponder([&](TOpenDialog& dialog) {
    offered.push_back((dialog.Kind == TFileDialogKind::Save ? u"save:" : u"open:") + dialog.FileName);
    dialog.FileName = u"/in/chosen.txt";
    return dialog.Kind == TFileDialogKind::Open;
  });
  page.Browse(page.txtSource1);  // does not expand: offered empty
  page.Browse(page.txtDest);     // cancelled: the edit stays
  TOpenDialog::SetResponder(nullptr);
  EXPECT_EQ(offered, (std::vector<String>{u"open:", u"save:/out/all.txt"}));
  EXPECT_EQ(page.txtSource1->GetText(), u"/in/chosen.txt");
  // The expanded name is only an offer to the dialog. The edit keeps "%OUT%", so the variable
  // reference is still there when the page is stored.
  EXPECT_EQ(page.txtDest->GetText(), u"%OUT%");
  // Clearing the one checked radio leaves none selected, and the action, which held
  // OverwriteIfExists, must come out with FailIfExists, the choice that leaves an existing file
  // alone.
  page.rbOverwrite->SetChecked(false);  // no radio: the default rule
  page.WriteActionData(action);
  EXPECT_EQ(action.GetDestExistsAction(), FailIfExists);
  EXPECT_EQ(action.GetSourceFile1(), u"/in/chosen.txt");
}

}  // namespace
}  // namespace ql::filepack
