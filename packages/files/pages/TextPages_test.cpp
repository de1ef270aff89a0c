// The text-file action pages: each reads an action, has a control changed, and writes it back.
#include "packages/files/pages/TextPages.h"

#include <gtest/gtest.h>

#include "forms/CheckListDialog.h"

namespace ql::filepack {
namespace {

// Two names are enough to tell positions apart. The page puts an empty entry in front, so Counter
// is shown at index 1 and Line at index 2.
TStringList PageVars() {
  TStringList list;
  list.SetCommaText(u"Counter,Line");
  return list;
}

// Each case changes at most a few controls between the read and the write, then checks only the
// settings it is about.
TEST(CreateTextFilePage, ReadChangeWrite) {
  struct Case {
    const char* what;
    std::function<void(TCreateFileFrame&)> change;
    std::function<void(const TQLCreateTextFileAction&)> check;
  } cases[] = {
      {"unchanged", [](TCreateFileFrame&) {},
       [](const TQLCreateTextFileAction& a) {
         // The surrounding spaces show that neither direction trims the file name.
         EXPECT_EQ(a.GetNewFileName(), u" out.txt ");
         EXPECT_EQ(a.GetEncoding(), UTF16);
         EXPECT_TRUE(a.GetWriteBOM());
       }},
      {"encoding", [](TCreateFileFrame& p) { p.cboEncoding->SetItemIndex(3); },
       [](const TQLCreateTextFileAction& a) { EXPECT_EQ(a.GetEncoding(), UFT16BE); }},
      {"contents kept as typed", [](TCreateFileFrame& p) { p.memContents->SetText(u"%A%\r\nline "); },
       [](const TQLCreateTextFileAction& a) { EXPECT_EQ(a.GetFileContents(), u"%A%\r\nline "); }},
      {"boxes",
       [](TCreateFileFrame& p) {
         p.chkOverwrite->SetChecked(true);
         p.chkCreateDir->SetChecked(false);
       },
       [](const TQLCreateTextFileAction& a) {
         EXPECT_TRUE(a.GetOverwriteExisting());
         EXPECT_FALSE(a.GetCreateDirectory());
       }},
  };
  // Action and page are built anew for each case, so no change leaks into the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQLCreateTextFileAction action;
    action.SetNewFileName(u" out.txt ");
    action.SetEncoding(UTF16);
    action.SetWriteBOM(true);
    action.SetCreateDirectory(true);
    TCreateFileFrame page;
    page.ReadActionData(action);
    // Checks the text and not the index, which ties the enum value to the name displayed. A
    // reordered encoding list fails here.
    EXPECT_EQ(page.cboEncoding->GetText(), u"UTF16");
    c.change(page);
    page.WriteActionData(action);
    c.check(action);
  }
}

// The same three stored names run through both pages that read a file, since both fill their box
// in the same way. "Gone" is not among the page's variables, so it is shown as index 0 and written
// back empty, just like a name that was empty from the start.
TEST(ReadTextFilePages, VariableListsSelectTheStoredNameOrTheEmptyEntry) {
  struct Case {
    const Char* stored;
    int shown;
    const Char* written;
  } cases[] = {{u"Line", 2, u"Line"}, {u"Gone", 0, u""}, {u"", 0, u""}};
  for (const Case& c : cases) {
    TReadTextFileIterator iterator;
    iterator.SetQLVariable(c.stored);
    iterator.SetTextFileName(u"in.txt");
    TReadTextFileIteratorFrame page;
    // Has to come before ReadActionData, which builds the box's entries from this list.
    page.Variables = PageVars();
    page.ReadActionData(iterator);
    EXPECT_EQ(page.cboVariable->GetItemIndex(), c.shown);
    page.txtFileName->SetText(u"other.txt");
    page.WriteActionData(iterator);
    EXPECT_EQ(iterator.GetQLVariable(), c.written);
    EXPECT_EQ(iterator.GetTextFileName(), u"other.txt");

    TQLReadTextFileAction read;
    read.SetQLVariable(c.stored);
    TReadFileFrame readPage;
    readPage.Variables = PageVars();
    readPage.ReadActionData(read);
    readPage.chkShared->SetChecked(true);
    readPage.WriteActionData(read);
    EXPECT_EQ(read.GetQLVariable(), c.written);
    EXPECT_TRUE(read.GetAllowSharedReading());
  }
}

// Both list iterator pages work on one iterator in turn, as two tabs of the same editor would, so
// the separator part starts from what the details part wrote.
TEST(ListIteratorPages, ItemsAndSeparators) {
  TQLListIterator iterator;
  iterator.GetListOfItems().SetCommaText(u"a,b");
  iterator.SetListSeparator(lsCharacter);
  iterator.SetSeparatorChar(u";;");

  TListIteratorFrame details;
  details.Variables = PageVars();
  details.ReadActionData(iterator);
  // The leading tab shows that items are stored verbatim. With "a" and "b" already there, the
  // write must leave three items.
  details.Items.Add(u"\tc");
  details.cboVariable->SetText(u"Counter");
  details.WriteActionData(iterator);
  EXPECT_EQ(iterator.GetListOfItems().Count(), 3);
  EXPECT_EQ(iterator.GetListOfItems()[2], u"\tc");
  EXPECT_EQ(iterator.GetQLVariable(), u"Counter");
  int asked = 0;
  // The lambda captures the local counter by reference, so the hook has to be cleared again before
  // this test returns.
  forms::SetVariableEditorHook([&] { ++asked; });
  details.AddVariableClick();
  forms::SetVariableEditorHook(nullptr);
  EXPECT_EQ(asked, 1);

  struct Case {
    const char* what;
    std::function<void(TListIteratorSeparatorFrame&)> change;
    TQLListSeparator written;
  } cases[] = {
      {"kept", [](TListIteratorSeparatorFrame&) {}, lsCharacter},
      {"tab keeps the text", [](TListIteratorSeparatorFrame& p) { p.SelectSeparator(lsTab); }, lsTab},
      {"no radio falls back to the last",
       [](TListIteratorSeparatorFrame& p) {
         p.rbCRLF->SetChecked(false);
         p.rbTab->SetChecked(false);
         p.rbCustom->SetChecked(false);
       },
       lsCharacter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The iterator is shared by the cases and the tab case leaves lsTab in it, so the separator is
    // put back before each read.
    iterator.SetListSeparator(lsCharacter);
    TListIteratorSeparatorFrame page;
    // Checked before reading, to pin the constructor's default selection.
    EXPECT_TRUE(page.rbCRLF->GetChecked());
    page.ReadActionData(iterator);
    EXPECT_TRUE(page.txtSeparator->GetEnabled());
    c.change(page);
    page.WriteActionData(iterator);
    EXPECT_EQ(iterator.GetListSeparator(), c.written);
    // Holds for the tab case too: the custom text is written even when it is not the separator in
    // use.
    EXPECT_EQ(iterator.GetSeparatorChar(), u";;");
  }
  TListIteratorSeparatorFrame page;
  // The last case left lsCharacter in the iterator, so the box is enabled after this read and the
  // check below really sees SelectSeparator disable it.
  page.ReadActionData(iterator);
  page.SelectSeparator(lsTab);
  EXPECT_FALSE(page.txtSeparator->GetEnabled());
}

// Covers each position as a plain round trip, plus one case where the radio for toStart is cleared
// after reading. No radio is checked then, and the write falls through to toOverwrite.
TEST(WriteToTextFilePage, PositionRadiosAndFallback) {
  struct Case {
    TQLWriteToPos stored;
    int clear;  // radio unchecked after reading: 0..2, -1 none
    TQLWriteToPos written;
  } cases[] = {
      {toStart, -1, toStart},
      {toEnd, -1, toEnd},
      {toStart, 0, toOverwrite},  // none selected: the last radio
      {toOverwrite, -1, toOverwrite},
  };
  for (const Case& c : cases) {
    TQLWriteToTextFileAction action;
    action.SetWriteToPosition(c.stored);
    action.SetEncoding(UTF8);
    TWriteToTextFileFrame page;
    page.ReadActionData(action);
    // In the order that the clear column counts: 0 is start, 1 is end, 2 is overwrite.
    TCheckBox* radios[] = {page.rbStart, page.rbEnd, page.rbOverwrite};
    if (c.clear >= 0) radios[c.clear]->SetChecked(false);
    page.chkExpand->SetChecked(true);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetWriteToPosition(), c.written);
    EXPECT_EQ(action.GetEncoding(), UTF8);
    EXPECT_TRUE(action.GetExpandVariables());
  }
}

}  // namespace
}  // namespace ql::filepack
