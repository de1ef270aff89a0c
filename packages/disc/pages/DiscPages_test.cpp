/*
 * Calls the alias-line, alias-form and step-list helpers directly, then sends option and action
 * data through page objects and back. The action tests share one path: a source action is read
 * into a page, and the page is written into a second, fresh action, so a tested value must survive
 * both directions. The options test reads and writes the same options object instead. Where a test
 * needs a known burner, it calls DefineAlias before it makes the page.
 */
#include "packages/disc/pages/DiscPages.h"

#include "tests/support/DiscTest.h"

namespace ql::discpack {
namespace {

TEST(DiscPages, AliasLinesSplitBack) {
  const struct {
    const Char* line;
    const Char* alias;
    const Char* description;
  } cases[] = {
      {u"Backup [E:\\ BD-RE DRIVE]", u"Backup", u"E:\\ BD-RE DRIVE"},
      {u"Disc [stdio:/srv/disc.img WARP DRIVE]", u"Disc", u"stdio:/srv/disc.img WARP DRIVE"},
      {u"[x]", u"", u"x"},
  };
  for (const auto& c : cases) {
    String alias, description;
    SplitAliasLine(c.line, alias, description);
    EXPECT_EQ(alias, c.alias);
    EXPECT_EQ(description, c.description);
    // An empty alias is not joined back: JoinAliasLine would give " [x]", with a leading blank
    // that the line "[x]" lacks.
    if (!alias.empty()) {
      EXPECT_EQ(JoinAliasLine(alias, description), c.line);
    }
  }
  // The alias is valid here, so the missing recorder alone gives the error.
  EXPECT_EQ(CheckAliasForm(0, u"A"), u"No CD Burners were found on this computer.");
  EXPECT_EQ(CheckAliasForm(1, u""), u"Please define an alias for the selected drive.");
  // One bracket is enough to refuse the alias: SplitAliasLine cuts at the first "[", so the line
  // "a[b [drive]" would get a description starting with "b".
  EXPECT_EQ(CheckAliasForm(1, u"a[b"), u"Please don't use the characters [ or ]");
  EXPECT_EQ(CheckAliasForm(1, u"Backup"), u"");
}

TEST(DiscPages, StepListAndBurnerChoice) {
  TStringList items;
  FillStepItems(items);
  ASSERT_EQ(items.Count(), 9);
  EXPECT_EQ(items[cdatCheckDiscReady_NoFail], u"Check disc ready (10 sec timeout) - continue if not ready");
  EXPECT_EQ(StepOfItemIndex(-1), cdatNothing);
  EXPECT_EQ(StepOfItemIndex(3), cdatWait5sec);
  // Nine items end at index 8, so 9 is the first index past the end.
  EXPECT_EQ(StepOfItemIndex(9), cdatNothing);
  TStringList aliases;
  EXPECT_EQ(CheckDiscBurnerIndex(aliases, u"Backup"), -1);
  aliases.Add(u"First");
  aliases.Add(u"Backup");
  // The lookup ignores case; an exact comparison would fall back to item 0 here.
  EXPECT_EQ(CheckDiscBurnerIndex(aliases, u"backup"), 1);
  EXPECT_EQ(CheckDiscBurnerIndex(aliases, u"Other"), 0);
}

class DiscOptionsPage : public TDiscTest {};

TEST_F(DiscOptionsPage, LinesRoundTrip) {
  DefineAlias(u"Backup", u"E:\\ BD-RE DRIVE");
  TCDOptionsFrame page;
  page.ReadOptions(*CDOptions());
  ASSERT_EQ(page.lstAliases.Count(), 1);
  EXPECT_EQ(page.lstAliases[0], u"Backup [E:\\ BD-RE DRIVE]");
  page.lstAliases.Add(JoinAliasLine(u"Disc", u"stdio:/srv/d.img WARP DRIVE"));
  page.spiDefaultMaxImageSize->SetValue(700);
  page.WriteOptions(*CDOptions());
  // Each line is split into two parallel lists, so index 1 must name the same burner in both.
  EXPECT_EQ(CDOptions()->GetBurnerAliases()[1], u"Disc");
  EXPECT_EQ(CDOptions()->GetBurnerList()[1], u"stdio:/srv/d.img WARP DRIVE");
  EXPECT_EQ(CDOptions()->GetDefaultMaxImageSize(), 700);
}

class DiscActionPages : public TDiscTest {};

TEST_F(DiscActionPages, BurnPageRoundTripsItsPropertiesAndAStoredAliasNotListedSelectsNone) {
  DefineAlias(u"Backup", u"E:\\ BD-RE DRIVE");
  TQLCDBurnCDAction source;
  // Stored in lower case on purpose: the page finds the item regardless of case and writes back
  // the list's spelling, "Backup".
  source.SetCDBurner(u"backup");
  source.SetBurnVerificationLevel(TIMAPI2BurnVerificationLevel::Full);
  source.SetVolumeLabel(u"RELEASE");
  source.SetUDFFS(true);
  source.SetImportSession(true);
  source.SetBootImage(u"boot.img");
  source.SetFailIfBigImage(true);
  source.SetMaxImageSize(650);
  source.SetPreserveFileDateTime(true);
  TBurnCDFrame page;
  page.ReadActionData(source);
  EXPECT_EQ(page.cboBurner->GetItemIndex(), 0);
  EXPECT_FALSE(page.rbNoImportSession->GetChecked());
  TQLCDBurnCDAction written;
  page.WriteActionData(written);
  EXPECT_EQ(written.GetCDBurner(), u"Backup");
  EXPECT_EQ(written.GetBurnVerificationLevel(), TIMAPI2BurnVerificationLevel::Full);
  EXPECT_EQ(written.GetVolumeLabel(), u"RELEASE");
  EXPECT_TRUE(written.GetUDFFS());
  EXPECT_TRUE(written.GetImportSession());
  EXPECT_EQ(written.GetBootImage(), u"boot.img");
  EXPECT_TRUE(written.GetFailIfBigImage());
  EXPECT_EQ(written.GetMaxImageSize(), 650);
  EXPECT_TRUE(written.GetPreserveFileDateTime());

  source.SetCDBurner(u"Gone");
  // The page still has item 0 selected from the first read, so this also shows that a failed
  // lookup clears an earlier selection.
  page.ReadActionData(source);
  EXPECT_EQ(page.cboBurner->GetItemIndex(), -1);
}

TEST_F(DiscActionPages, FilesPageKeepsTheSelectionLinesAndTheFileSet) {
  TQLCDCreateISOAction source;
  source.GetFileListStr().Add(u"C:\\out\\*.*");
  source.SetUseFileSet(true);
  source.SetFileSetName(u"Release");
  source.SetIncludeHiddenFiles(true);
  TCDFileSelectionFrame page;
  // The set has to be listed before the read, since the stored name is looked up among these
  // items.
  page.FileSets.Add(u"Release");
  page.ReadActionData(source);
  EXPECT_EQ(page.cboFileSet->GetItemIndex(), 0);
  EXPECT_FALSE(page.rbSpecifyFiles->GetChecked());
  TQLCDCreateISOAction written;
  page.WriteActionData(written);
  EXPECT_EQ(written.GetFileListStr().Text(), source.GetFileListStr().Text());
  EXPECT_TRUE(written.GetUseFileSet());
  EXPECT_EQ(written.GetFileSetName(), u"Release");
  EXPECT_TRUE(written.GetIncludeHiddenFiles());
}

TEST_F(DiscActionPages, CheckDiscStepsRoundTripAndNoSelectionIsNothing) {
  DefineAlias(u"Backup", u"E:\\ BD-RE DRIVE");
  TQLCDCheckReadyAction source;
  source.SetCDBurner(u"Other");
  source.SetAction(0, cdatEject);
  source.SetAction(7, cdatCheckDiscReady_NoFail);
  TCheckDiscFrame page;
  page.ReadActionData(source);
  EXPECT_EQ(page.cboBurner->GetText(), u"Backup");  // the first alias for one not listed
  page.cboSteps[3]->SetItemIndex(-1);
  TQLCDCheckReadyAction written;
  // A step other than cdatNothing is set first, so the test can tell a written cdatNothing from a
  // step the page skipped.
  written.SetAction(3, cdatLoad);
  page.WriteActionData(written);
  EXPECT_EQ(written.GetAction(0), cdatEject);
  EXPECT_EQ(written.GetAction(3), cdatNothing);
  EXPECT_EQ(written.GetAction(7), cdatCheckDiscReady_NoFail);
}

}  // namespace
}  // namespace ql::discpack
