// The path editor: split and join, its list commands and the edit hint.
#include "forms/PathEditor.h"

#include <gtest/gtest.h>

#include "platform/vcl/Dialogs.h"

namespace ql::forms {
namespace {

// Brackets around each entry make empty entries and entry borders visible: the list a, empty, b
// gives [a][][b], while an empty list gives an empty text.
String Joined(const TStringList& list) {
  String out;
  for (const String& s : list) out += u"[" + s + u"]";
  return out;
}

TEST(PathEditor, SplitAndJoin) {
  struct Case {
    const Char* text;
    Char separator;
    const Char* entries;
    const Char* joined;
  } cases[] = {
      {u"a;b;c", u';', u"[a][b][c]", u"a;b;c"},
      {u"a;;b", u';', u"[a][][b]", u"a;;b"},   // two separators keep an empty entry
      {u"a;b;", u';', u"[a][b]", u"a;b"},      // a trailing one adds none
      {u";a", u';', u"[][a]", u"a"},           // empty leading entries vanish on joining
      {u"", u';', u"", u""},
      {u"x,y;z", u',', u"[x][y;z]", u"x,y;z"},
  };
  for (const Case& c : cases) {
    TStringList entries = SplitPath(c.text, c.separator);
    EXPECT_EQ(Joined(entries), c.entries) << ToUtf8(c.text);
    // Joining isn't always the inverse of splitting, so each case names its own expected text:
    // "a;b;" comes back as "a;b".
    EXPECT_EQ(JoinPath(entries, c.separator), c.joined) << ToUtf8(c.text);
  }
}

class PathEdit : public ::testing::Test {
 protected:
  // The responders and the error hook are set through static functions and outlive a single form.
  // The hook in the first test also captures a local vector by reference, so it must be gone
  // before another test can raise an error.
  void TearDown() override {
    TQLPathEdit::SetResponder(nullptr);
    SetErrorDialogHook(nullptr);
    TBrowseForFolderDialog::SetResponder(nullptr);
  }
};

TEST_F(PathEdit, CommandsAndTheirEnabling) {
  std::vector<String> errors;
  SetErrorDialogHook([&](const String& m) { errors.push_back(m); });
  TQLPathEdit form;
  form.Entries = SplitPath(u"/usr/lib;/opt/Lib", u';');
  // With no selection (ItemIndex -1) and an empty edit field, every command is disabled.
  EXPECT_FALSE(form.CanAdd() || form.CanReplace() || form.CanDelete() || form.CanMoveUp() || form.CanMoveDown());

  form.EditText = u"/OPT/lib";  // listed in other letter case
  EXPECT_FALSE(form.Add());
  EXPECT_EQ(errors, std::vector<String>{u"You can't add duplicate items"});
  form.EditText = u"/new";
  EXPECT_TRUE(form.Add());
  EXPECT_EQ(form.EditText, u"");
  EXPECT_EQ(JoinPath(form.Entries, u';'), u"/usr/lib;/opt/Lib;/new");

  // Clicking selects the entry and also copies its text into the edit field.
  form.Click(2);
  EXPECT_EQ(form.EditText, u"/new");
  EXPECT_TRUE(form.CanMoveUp());
  EXPECT_FALSE(form.CanMoveDown());
  // The selection travels with the moved entry, from index 2 to 1 to 0, so the second call moves
  // /new again.
  form.MoveUp();
  form.MoveUp();
  EXPECT_EQ(form.ItemIndex, 0);
  EXPECT_FALSE(form.CanMoveUp());
  EXPECT_EQ(JoinPath(form.Entries, u';'), u"/new;/usr/lib;/opt/Lib");

  // Index 0 is still selected, so /repl takes the place of /new. The two deletions then remove
  // /opt/Lib and /repl, leaving /usr/lib.
  form.EditText = u"/repl";
  form.Replace();
  form.ItemIndex = 2;
  form.Delete();  // the last one: the new last is selected
  EXPECT_EQ(form.ItemIndex, 1);
  form.ItemIndex = 0;
  form.Delete();  // the next one takes its place
  EXPECT_EQ(form.ItemIndex, 0);
  EXPECT_EQ(JoinPath(form.Entries, u';'), u"/usr/lib");
}

TEST_F(PathEdit, EditPathJoinsOnOkAndKeepsTheTextOnCancel) {
  // The responder plays the user while the form is shown; its result stands for OK or Cancel.
  TQLPathEdit::SetResponder([](TQLPathEdit& form) {
    EXPECT_EQ(form.GetCaption(), u"Library path");
    EXPECT_FALSE(form.BrowseButtonVisible);
    form.EditText = u"c";
    form.Add();
    return true;
  });
  // Splits into a, empty and b, so the added c follows a single separator.
  String path = u"a;;b;";
  EXPECT_TRUE(EditPath(nullptr, path, u"Library path", u"Paths", u"", 0, u';', {}, true));
  EXPECT_EQ(path, u"a;;b;c");

  // The form's entries are emptied, yet path must keep its text because only OK writes it back.
  TQLPathEdit::SetResponder([](TQLPathEdit& form) {
    form.Entries.Clear();
    return false;
  });
  EXPECT_FALSE(EditPath(nullptr, path, u"Library path", u"Paths", u"", 0, u';', {}, true));
  EXPECT_EQ(path, u"a;;b;c");
}

TEST_F(PathEdit, BrowseFillsTheFieldWhenConfirmed) {
  TQLPathEdit form;
  form.Options.Include(TQLPathEditOption::poSelectDir);
  form.EditText = u"/start";
  // Must run before a responder is set. The field keeps /start, which the responder below then
  // sees as the dialog's initial selection.
  EXPECT_FALSE(form.Browse());  // no host dialog: cancelled
  TBrowseForFolderDialog::SetResponder([](TBrowseForFolderDialog& d) {
    EXPECT_EQ(d.Selection, u"/start");
    d.Selection = u"/chosen";
    return true;
  });
  EXPECT_TRUE(form.Browse());
  EXPECT_EQ(form.EditText, u"/chosen");
}

TEST(FileOrDirectoryChooser, TheSelectionTakesTheLabelEitherWay) {
  for (bool ok : {true, false}) {
    TQLSelectFileOrDirectory::SetResponder([ok](TQLSelectFileOrDirectory& form) {
      EXPECT_EQ(form.GetCaption(), u"Pick");
      EXPECT_EQ(form.TreePath, u"/src/lib");
      EXPECT_EQ(form.FileSpec, u"*.dll");
      form.ListItemChanged(u"/src/lib/b.dll");
      return ok;
    });
    // Declared inside the loop so that both the OK and the Cancel pass start from a.dll; its
    // folder becomes the form's TreePath.
    String selection = u"/src/lib/a.dll";
    EXPECT_EQ(SelectFileOrDirectory(u"Pick", selection, u"*.dll"), ok);
    EXPECT_EQ(selection, u"/src/lib/b.dll");
  }
  // This test doesn't use the fixture, so it clears its own responder.
  TQLSelectFileOrDirectory::SetResponder(nullptr);
}

TEST(EditHint, ShowsTheTextWithoutAnExpander) {
  TEditHint hint = EditHint(u"%X%", nullptr);
  EXPECT_EQ(hint.Text, u"%X%");
  EXPECT_FALSE(hint.IsError);
}

}  // namespace
}  // namespace ql::forms
