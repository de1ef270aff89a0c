// The file-selection dialog model: adding from the fields, update and remove with their enabling,
// selection files and the folder kept as "LastPath".
#include "forms/FileSelectionForm.h"

#include <gtest/gtest.h>

#include "forms/Hooks.h"
#include "platform/win/Registry.h"
#include "tests/support/TempFolder.h"

namespace ql::forms {
namespace {

// Both message hooks append to one vector, so the tests can check the order of errors and
// information texts together. The hooks capture the fixture, which is why TearDown has to remove
// them.
class FileSelectionForm : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("QL_USER_DIR", tmp.Str());
    SetErrorDialogHook([this](const String& m) { messages.push_back(m); });
    SetInfoMessageHook([this](const String& m) { messages.push_back(m); });
  }
  void TearDown() override {
    SetErrorDialogHook(nullptr);
    SetInfoMessageHook(nullptr);
    SetFileSelectionsResponder(nullptr);
  }
  // Fills the fields the way a host would after the user picks an entry: a folder gets the "*.*"
  // pattern, a file gets none, and the form is marked as modified.
  void Fields(TFrmFileSelections& form, const Char* dir, bool folder, const Char* dest) {
    form.CurrDir = dir;
    form.FileSpecEnabled = folder;
    form.FileSpec = folder ? u"*.*" : u"";
    form.Destination = dest;
    form.Modified = true;
  }
  testsupport::TTempFolder tmp{"fselform"};
  testsupport::TEnvironmentOverride env;
  std::vector<String> messages;
};

TEST_F(FileSelectionForm, AddChecksTheDestinationAndRefusesDuplicates) {
  TFrmFileSelections form;
  form.Show();
  // The destination lacks its leading backslash, so the add is refused with a single message and
  // the list stays empty.
  Fields(form, u"/src/a.txt", false, u"dest");
  EXPECT_FALSE(form.AddFromFields());
  EXPECT_EQ(form.Selections().GetSelectionCount(), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], u"Unable to add/modify selection: \r\n\r\nThe destination must start with a \"\\\"");

  Fields(form, u"/src/a.txt", false, u"");  // empty: the root
  EXPECT_TRUE(form.CanAdd());
  EXPECT_TRUE(form.AddFromFields());
  // The check has written the root back into the field. That makes the next CanAdd find the listed
  // row, as the destination is part of the comparison.
  EXPECT_EQ(form.Destination, u"\\");
  EXPECT_FALSE(form.CanAdd());  // listed now
  EXPECT_FALSE(form.AddFromFields());
  Fields(form, u"/src", true, u"\\data");
  EXPECT_TRUE(form.AddFromFields());
  ASSERT_EQ(form.Selections().GetSelectionCount(), 2);
  // The pattern is part of the selection text, so a folder never reads like a file with the same
  // path.
  EXPECT_EQ(form.Selections().GetSelectionAtIndex(1)->GetSelection(), u"/src <*.*>");
  EXPECT_EQ(form.SelectedRows, std::set<int>{1});
}

TEST_F(FileSelectionForm, UpdateRemoveAndTheirEnabling) {
  TFileSelectionList list;
  // The fields run: kind, size, path, pattern, recurse, destination, regular expression.
  list.AddSelection(u"\"FOLDER\",\"\",\"/a\",\"*.c\",\"NO\",\"\\\",\"NO\"");
  list.AddSelection(u"\"FILE\",\"\",\"/b.txt\",\"\",\"NO\",\"\\\",\"NO\"");
  TFrmFileSelections form;
  form.Initialise(&list);
  form.Show();
  EXPECT_EQ(form.SelectedRows, std::set<int>{0});
  EXPECT_EQ(form.FileSpec, u"*.c");
  // Show selected row 0 and took its state as the baseline, and no field has moved since. Removing
  // needs only matching fields, so it is already allowed.
  EXPECT_FALSE(form.CanUpdate());  // nothing changed
  EXPECT_TRUE(form.CanRemove());
  form.Recurse = true;  // a box differs from its state at selection
  EXPECT_TRUE(form.CanUpdate());
  // Focus in the shell list disables both commands, although the changed box would still permit an
  // update.
  form.ShellListFocused = true;
  EXPECT_FALSE(form.CanUpdate() || form.CanRemove());
  form.ShellListFocused = false;
  EXPECT_TRUE(form.UpdateSelected());
  EXPECT_TRUE(form.Selections().GetSelectionAtIndex(0)->Recurse);

  // Selecting both rows exercises the removal order: row 1 has to go before row 0.
  form.SelectedRows = {0, 1};
  form.RemoveSelected();
  EXPECT_EQ(form.Selections().GetSelectionCount(), 0);
  EXPECT_EQ(list.GetSelectionCount(), 2);  // the caller's list is a different one
}

TEST_F(FileSelectionForm, FilesAndLastPath) {
  const String good = FromUtf8(tmp.Str() + "/good.sel"), bad = FromUtf8(tmp.Str() + "/bad.sel");
  TFrmFileSelections form;
  Fields(form, u"/x.txt", false, u"\\");
  ASSERT_TRUE(form.AddFromFields());
  ASSERT_TRUE(form.SaveToFile(good));
  TStringList junk;
  // Two fields where seven are expected make the parser throw while the file loads.
  junk.Add(u"\"FILE\",\"\"");
  junk.SaveToFile(bad);

  TFrmFileSelections other;
  EXPECT_TRUE(other.LoadFromFile(good));
  EXPECT_EQ(other.Selections().GetSelectionCount(), 1);
  EXPECT_FALSE(other.LoadFromFile(bad));
  EXPECT_EQ(other.Selections().GetSelectionCount(), 1);  // kept
  // The failed load reports the parser's text behind its own prefix. The parser puts the whole
  // line in quotes, so the quoted line starts with two quotation marks and ends with three.
  EXPECT_EQ(messages, (std::vector<String>{u"Selections Saved.", u"Selections Loaded.",
                                           u"Error loading selections: Invalid data, expecting 7 strings: "
                                           u"\"\"FILE\",\"\"\""}));

  EXPECT_FALSE(EditFileSelections(other.Selections()));  // no host: cancelled
  // The responder changes the tree's folder and accepts. Ok then stores that folder, and a fresh
  // form reads it back in Show, which proves that it passed through the registry value and not
  // through shared memory.
  SetFileSelectionsResponder([](TFrmFileSelections& f) {
    f.TreePath = u"/media/disc";
    return true;
  });
  EXPECT_TRUE(EditFileSelections(other.Selections()));
  TFrmFileSelections again;
  again.Show();
  EXPECT_EQ(again.TreePath, u"/media/disc");
}

}  // namespace
}  // namespace ql::forms
