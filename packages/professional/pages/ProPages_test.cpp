// The encryption, "Files to check" and spell check page models: what they read and write back, and
// the two Add operations.
#include "packages/professional/pages/ProPages.h"

#include <gtest/gtest.h>

namespace ql::propack {
namespace {

// Checks each page by loading it from one action, acting on its public controls and writing it
// back, either to a second, fresh action or to the same one. A fresh target shows that the values
// really passed through the page. The controls are set directly, as a host would, and the Add
// methods are called between reading and writing.
TEST(ProPages, EncryptionPageRoundTripsThePassword) {
  TQLRigwrightEncryptPkgAction action, copy;
  action.SetActionPackageFile(u"a.qlap");
  action.SetOutputEncryptedFile(u"a.qlapx");
  action.SetPassword(u"s3cret");
  TRigwrightEncryptPkgFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.txtPassword->GetText(), u"s3cret");
  page.WriteActionData(copy);
  EXPECT_EQ(copy.GetActionPackageFile(), u"a.qlap");
  EXPECT_EQ(copy.GetOutputEncryptedFile(), u"a.qlapx");
  EXPECT_EQ(copy.GetPassword(), u"s3cret");
}

TEST(ProPages, FilesToCheckAddsOnALineOfItsOwnAndStoresTheFailChoice) {
  TFileDependencyAction action;
  TDependencyFileFrame page;
  page.ReadActionData(action);
  // A new action does not fail by default, so the page starts on the skip choice.
  EXPECT_TRUE(page.rbSkip->GetChecked());
  page.AddFile(u"/a");  // an empty text takes no line break first
  // Leaves the text ending in a break, so the next AddFile must not add another; the later "/d"
  // has no break, so the one after must.
  page.memFileNames->SetText(page.memFileNames->GetText() + u"\r\n/b\r\n");
  page.AddFile(u"/c");
  page.memFileNames->SetText(page.memFileNames->GetText() + u"\r\n/d");
  page.AddFile(u"/e");
  EXPECT_EQ(page.memFileNames->GetText(), u"/a\r\n/b\r\n/c\r\n/d\r\n/e");
  // Both boxes are set by hand, because the page has no click method that keeps the pair opposite.
  page.rbSkip->SetChecked(false);
  page.rbFail->SetChecked(true);
  page.chkRecurse->SetChecked(true);
  page.WriteActionData(action);
  EXPECT_TRUE(action.GetFail());
  EXPECT_TRUE(action.GetRecurseFolders());
  EXPECT_EQ(action.GetFileNames(), u"/a\r\n/b\r\n/c\r\n/d\r\n/e");
}

TEST(ProPages, SpellCheckSourceChoicesAndFileSets) {
  const struct {
    TSpellCheckSource source;
    bool file, fileSet, text;
  } cases[] = {{TSpellCheckSource::scFile, true, false, false},
               {TSpellCheckSource::scFileSet, false, true, false},
               {TSpellCheckSource::scText, false, false, true}};
  // Each choice gets its own actions and page, so no state carries over from the case before.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.source));
    TQLSpellCheckAction action, copy;
    action.SetSource(c.source);
    // Set in every case, including the file and text choices, to show that the name is loaded and
    // stored whichever source is chosen.
    action.SetSourceFileSet(u"Docs");
    TSpellCheckSourceFrame page;
    page.FileSets.Add(u"Sources");
    page.FileSets.Add(u"Docs");
    page.ReadActionData(action);
    EXPECT_EQ(page.rbFile->GetChecked(), c.file);
    EXPECT_EQ(page.rbFileSet->GetChecked(), c.fileSet);
    EXPECT_EQ(page.rbText->GetChecked(), c.text);
    // "Docs" was added second, so its index is 1; the first entry would not tell a real match from
    // a default of 0.
    EXPECT_EQ(page.cboFileSet->GetItemIndex(), 1);
    page.WriteActionData(copy);
    EXPECT_EQ(copy.GetSource(), c.source);
    EXPECT_EQ(copy.GetSourceFileSet(), u"Docs");
  }
}

TEST(ProPages, SpellCheckOptionsRoundTripEveryBox) {
  TQLSpellCheckAction action, copy;
  // Every Boolean the other way round from a new action's.
  action.SetIgnoreWordsInFile(true);
  action.SetIgnoreWordsInText(true);
  action.SetFailIfUnknownWordsFound(false);
  action.SetWriteUnknownWordsToFile(true);
  action.SetLogUnknownWords(true);
  action.SetIgnoreHTML(false);
  action.SetIgnoreURL(false);
  action.SetIgnoreUppercase(true);
  action.SetIgnoreNumbers(false);
  action.SetIgnoreWordsFile(u"ignore.txt");
  action.SetIgnoreWordsText(u"foo\r\nbar");
  action.SetUnknownWordFile(u"unknown.txt");
  TSpellCheckOptionsFrame page;
  page.ReadActionData(action);
  // The copy starts with a new action's defaults, so a box the page forgot to load or store would
  // show up as the wrong Boolean below.
  page.WriteActionData(copy);
  EXPECT_TRUE(copy.GetIgnoreWordsInFile());
  EXPECT_TRUE(copy.GetIgnoreWordsInText());
  EXPECT_FALSE(copy.GetFailIfUnknownWordsFound());
  EXPECT_TRUE(copy.GetWriteUnknownWordsToFile());
  EXPECT_TRUE(copy.GetLogUnknownWords());
  EXPECT_FALSE(copy.GetIgnoreHTML());
  EXPECT_FALSE(copy.GetIgnoreURL());
  EXPECT_TRUE(copy.GetIgnoreUppercase());
  EXPECT_FALSE(copy.GetIgnoreNumbers());
  EXPECT_EQ(copy.GetIgnoreWordsFile(), u"ignore.txt");
  EXPECT_EQ(copy.GetIgnoreWordsText(), u"foo\r\nbar");
  EXPECT_EQ(copy.GetUnknownWordFile(), u"unknown.txt");
}

TEST(ProPages, DictionariesAddRemembersTheLastAndWritesTheList) {
  TQLSpellCheckAction action;
  // Adds through the returned list to the action's own list, which the page then reads as its
  // first line.
  action.GetDictionaries().Add(u"English.adm");
  TSpellCheckDictionaryFrame page;
  page.ReadActionData(action);
  // Nothing has been added yet, so the folder passed in is returned.
  EXPECT_EQ(page.BrowseStart(u"/opt/Dictionaries"), u"/opt/Dictionaries");
  page.txtDictionary->SetText(u"Team.adu");
  page.AddDictionary();
  EXPECT_EQ(page.txtDictionary->GetText(), u"");
  // The name stays remembered although the edit was cleared.
  EXPECT_EQ(page.BrowseStart(u"/opt/Dictionaries"), u"Team.adu");
  page.AddDictionary();  // an empty edit adds nothing
  page.WriteActionData(action);
  // Asserted rather than expected, so that a short list ends the test before index 1 is read. The
  // count of 2 also shows that the trailing break adds no empty entry.
  ASSERT_EQ(action.GetDictionaries().Count(), 2);
  EXPECT_EQ(action.GetDictionaries()[1], u"Team.adu");
}

}  // namespace
}  // namespace ql::propack
