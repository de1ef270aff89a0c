// The check-list dialog: defaults, applied changes and the differences OK hands back.
#include "forms/CheckListDialog.h"

#include <gtest/gtest.h>

namespace ql::forms {
namespace {

TStringList Lines(std::initializer_list<const Char*> items) {
  TStringList list;
  for (const Char* item : items) list.Add(item);
  return list;
}

// The responder outlives a test, so it is cleared after each one; otherwise a later dialog could
// call a lambda whose captured locals are gone. The defaults mix on and off, so differences can be
// provoked in both directions.
class CheckList : public ::testing::Test {
 protected:
  void TearDown() override { TQLCheckListDialog::SetResponder(nullptr); }
  TStringList defaults = Lines({u"W1=First warning|1", u"W2=Second|0", u"W3=Third|1"});
};

TEST_F(CheckList, FillsFromDefaultsAndListsCurrentStates) {
  TQLCheckListDialog dialog;
  dialog.Setup(u"Warnings", 42, defaults);
  ASSERT_EQ(dialog.Items().size(), 3u);
  EXPECT_EQ(dialog.Items()[0].Caption, u"First warning");
  EXPECT_TRUE(dialog.Items()[0].Checked);
  EXPECT_FALSE(dialog.Items()[1].Checked);
  // Ticking W2 shows in GetList but does not touch the stored defaults, which is why
  // FillFromDefaults can switch it off again.
  dialog.Items()[1].Checked = true;
  EXPECT_EQ(dialog.GetList().Text(), Lines({u"W1=First warning|1", u"W2=Second|1", u"W3=Third|1"}).Text());
  dialog.FillFromDefaults();
  EXPECT_FALSE(dialog.Items()[1].Checked);
}

TEST_F(CheckList, OkWithoutChangesGivesAnEmptyList) {
  // Accepts the dialog without touching an item, so whatever comes back stems from the given
  // changes alone.
  TQLCheckListDialog::SetResponder([](TQLCheckListDialog&) { return true; });
  TStringList changes = Lines({u"W2=0", u"w1=true"});  // both equal their defaults
  EXPECT_TRUE(DisplayCheckListForm(nullptr, u"Warnings", 0, defaults, changes));
  EXPECT_EQ(changes.Count(), 0);
}

TEST_F(CheckList, ChangesApplyAndComeBackAsDifferences) {
  struct Case {
    std::initializer_list<const Char*> given;
    int toggle;  // item toggled in the dialog, -1 for none
    const Char* result;
  } cases[] = {
      {{}, 0, u"W1=0"},
      {{}, 1, u"W2=1"},
      {{u"w2=1"}, -1, u"W2=1"},            // names ignore case
      {{u"W3=maybe"}, -1, u"W3=0"},        // no Boolean text: the default flips
      {{u"Gone=1"}, -1, u""},              // an unknown name is ignored
      {{u"W1=False", u"W3=0"}, 2, u"W1=0"},  // toggled back to its default
  };
  for (const Case& c : cases) {
    // The toggle acts after the given changes have been applied. In the last case W3 is first
    // switched off by "W3=0", then toggled on again, which equals its default and leaves only
    // W1=0.
    TQLCheckListDialog::SetResponder([&](TQLCheckListDialog& d) {
      if (c.toggle >= 0) d.Items()[static_cast<size_t>(c.toggle)].Checked ^= true;
      return true;
    });
    TStringList changes = Lines(c.given);
    EXPECT_TRUE(DisplayCheckListForm(nullptr, u"Warnings", 0, defaults, changes));
    changes.SetDelimiter(u',');
    changes.SetStrictDelimiter(true);
    // Comparing the whole list as one comma-joined string also catches an unwanted extra
    // difference.
    EXPECT_EQ(changes.DelimitedText(), c.result);
  }
}

// Cancels in two ways: with no responder, and with one that edits an item before refusing. Had the
// second edit been taken over, W1=0 would have appeared in the list.
TEST_F(CheckList, CancelAndNoHostLeaveTheChanges) {
  TStringList changes = Lines({u"W2=1"});
  EXPECT_FALSE(DisplayCheckListForm(nullptr, u"Warnings", 0, defaults, changes));  // no responder
  TQLCheckListDialog::SetResponder([](TQLCheckListDialog& d) {
    d.Items()[0].Checked = false;
    return false;
  });
  EXPECT_FALSE(DisplayCheckListForm(nullptr, u"Warnings", 0, defaults, changes));
  EXPECT_EQ(changes.Text(), Lines({u"W2=1"}).Text());
}

TEST(VariableEditor, AskTheHostWhenOneListens) {
  ShowVariableEditor();  // a console host: nothing happens
  int asked = 0;
  SetVariableEditorHook([&] { ++asked; });
  ShowVariableEditor();
  // The hook refers to a local counter, so it is removed before the test ends. The count of one
  // shows that the call made before it was set had no effect.
  SetVariableEditorHook(nullptr);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace ql::forms
