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
    if (!alias.empty()) {
      EXPECT_EQ(JoinAliasLine(alias, description), c.line);
    }
  }
  EXPECT_EQ(CheckAliasForm(0, u"A"), u"No CD Burners were found on this computer.");
  EXPECT_EQ(CheckAliasForm(1, u""), u"Please define an alias for the selected drive.");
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
  EXPECT_EQ(StepOfItemIndex(9), cdatNothing);
  TStringList aliases;
  EXPECT_EQ(CheckDiscBurnerIndex(aliases, u"Backup"), -1);
  aliases.Add(u"First");
  aliases.Add(u"Backup");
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
  EXPECT_EQ(CDOptions()->GetBurnerAliases()[1], u"Disc");
  EXPECT_EQ(CDOptions()->GetBurnerList()[1], u"stdio:/srv/d.img WARP DRIVE");
  EXPECT_EQ(CDOptions()->GetDefaultMaxImageSize(), 700);
}

}  // namespace
}  // namespace ql::discpack
