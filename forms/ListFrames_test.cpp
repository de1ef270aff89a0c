// The list frame's commands, the file list editor and the destination check.
#include "forms/ListFrames.h"

#include <gtest/gtest.h>

#include "forms/PathEditor.h"
#include "platform/vcl/Dialogs.h"

namespace ql::forms {
namespace {

// The brackets show where each entry starts and ends, so an empty entry or one holding a comma
// cannot be mistaken for something else.
String JoinedItems(const TStringList& list) {
  String out;
  for (const String& s : list) out += u"[" + s + u"]";
  return out;
}

TEST(DestinationCheck, Reasons) {
  struct Case {
    const Char* given;
    bool ok;
    const Char* after;
    const Char* reason;
  } cases[] = {
      {u"", true, u"\\", u""},
      {u"\\data\\x", true, u"\\data\\x", u""},
      {u"dest", false, u"dest", u"The destination must start with a \"\\\""},
      {u"\\a:b", false, u"\\a:b",
       u"The destination directory can't contain the following characters:  / : * ? \" < > |"},
      {u"\\a/b", false, u"\\a/b",
       u"The destination directory can't contain the following characters:  / : * ? \" < > |"},
  };
  for (const Case& c : cases) {
    String destination = c.given, reason;
    EXPECT_EQ(CheckDestination(destination, reason), c.ok) << ToUtf8(c.given);
    // Only the empty destination is rewritten; a refused one comes back exactly as given.
    EXPECT_EQ(destination, c.after);
    EXPECT_EQ(reason, c.reason);
  }
  std::vector<String> shown;
  SetErrorDialogHook([&](const String& m) { shown.push_back(m); });
  String destination = u"dest";
  EXPECT_FALSE(CheckDestinationWithDialog(destination));
  // The hook holds a reference to the local shown and is stored process-wide, so it has to be
  // removed before the test returns.
  SetErrorDialogHook(nullptr);
  EXPECT_EQ(shown, std::vector<String>{
                       u"Unable to add/modify selection: \r\n\r\nThe destination must start with a \"\\\""});
}

// A page that rewrites names and refuses some, as the include and exclude pages do.
class TRewritingFrame : public TFilesAndDirListFrame {
 public:
  // Covers the three outcomes a page can give: "bad" is refused, "short" is accepted in a changed
  // form, and other names, the empty one included, pass as they are.
  bool CheckFileName(String& name) override {
    if (name == u"bad") return false;
    if (name == u"short") name = u"short.*";
    return true;
  }
};

class ListFrame : public ::testing::Test {
 protected:
  // Hooks and responders outlive the test that set them, and some capture its locals by reference.
  // Clearing them here also covers a test that stops early at a failed assertion.
  void TearDown() override {
    SetInputQueryHook(nullptr);
    TOpenDialog::SetResponder(nullptr);
    TBrowseForFolderDialog::SetResponder(nullptr);
  }
  void Answer(String answer) {
    // The answer is captured by value because the hook runs after this function has returned.
    SetInputQueryHook([answer](const String&, const String&, String& value) {
      value = answer;
      return true;
    });
  }
};

TEST_F(ListFrame, BaseDefaultsAndMenuEnabling) {
  TFilesAndDirListFrame frame;
  EXPECT_EQ(frame.PageName(), u"Unknown");
  EXPECT_EQ(frame.GetHeading(), u"Exclude Files");
  EXPECT_EQ(frame.FilesMenuCaption(), u"Files...");
  frame.SetFileMultiSel(false);
  EXPECT_EQ(frame.FilesMenuCaption(), u"File...");
  frame.AllowFolders = false;
  // The menu flags follow the Allow flags only when Add runs; changing AllowFolders alone does not
  // touch them.
  frame.Add();
  EXPECT_TRUE(frame.MenuFilesEnabled && frame.MenuOtherEnabled);
  EXPECT_FALSE(frame.MenuFolderEnabled);
}

TEST_F(ListFrame, AddCommands) {
  TRewritingFrame frame;
  frame.SetupDialog(u"Include", u"*.txt", u"*.cpp");
  frame.Files.Add(u"/src/A.c");
  TOpenDialog::SetResponder([](TOpenDialog& d) {
    d.Files = {u"/src/a.c", u"/src/b.c", u"bad", u"short"};
    return true;
  });
  frame.AddFiles();  // a.c is listed in other case; bad is refused; short is rewritten
  EXPECT_EQ(JoinedItems(frame.Files), u"[/src/A.c][/src/b.c][short.*]");

  TBrowseForFolderDialog::SetResponder([](TBrowseForFolderDialog& d) {
    EXPECT_EQ(d.Caption, u"Select a folder");
    d.Selection = u"/lib";
    return true;
  });
  frame.AddFolder();
  frame.AddFolder();  // the mask is listed, the bare folder is not: appended again
  EXPECT_EQ(JoinedItems(frame.Files), u"[/src/A.c][/src/b.c][short.*][/lib/*.cpp][/lib/*.cpp]");

  std::vector<String> prefilled;
  SetInputQueryHook([&](const String& caption, const String& prompt, String& value) {
    EXPECT_EQ(caption, u"Other Filespec");
    EXPECT_EQ(prompt, u"Filespec:");
    // Records the text the box opens with before it is overwritten. Both calls must start from the
    // mask given to SetupDialog, not from the previous answer.
    prefilled.push_back(value);
    value = u"*.obj";
    return true;
  });
  frame.AddOther();
  frame.AddOther();  // listed already
  EXPECT_EQ(prefilled, (std::vector<String>{u"*.txt", u"*.txt"}));
  // Five entries were there before, so only one of the two identical answers was added.
  EXPECT_EQ(frame.Files.Count(), 6);
  EXPECT_EQ(frame.Files[5], u"*.obj");
}

TEST_F(ListFrame, EditMovesToTheEndAndEmptyDeletes) {
  TRewritingFrame frame;
  frame.Files.SetCommaText(u"a,b,c");
  frame.ItemIndex = 0;
  Answer(u"short");
  // Row 0 held "a"; it is removed and the rewritten "short.*" is appended, which makes row 2 the
  // focused one.
  frame.Edit();
  EXPECT_EQ(JoinedItems(frame.Files), u"[b][c][short.*]");
  EXPECT_EQ(frame.ItemIndex, 2);
  frame.ItemIndex = 0;
  Answer(u"bad");
  frame.Edit();  // refused: nothing changes
  EXPECT_EQ(JoinedItems(frame.Files), u"[b][c][short.*]");
  Answer(u"");
  // The refused edit left the focus on row 0, so this one acts on "b". The empty answer passes
  // CheckFileName, and the entry is deleted without a replacement.
  frame.Edit();
  EXPECT_EQ(JoinedItems(frame.Files), u"[c][short.*]");
  SetInputQueryHook(nullptr);  // a console host cancels
  // The deletion reset the focus to -1, and Edit would return before asking; a valid row is needed
  // to reach the missing hook.
  frame.ItemIndex = 0;
  frame.Edit();
  EXPECT_EQ(JoinedItems(frame.Files), u"[c][short.*]");

  frame.Files.SetCommaText(u"a,b,c,d");
  // Mixes separate and adjacent rows, so deleting in the wrong order would leave something other
  // than "b".
  frame.Selection = {0, 2, 3};
  frame.Delete();
  EXPECT_EQ(JoinedItems(frame.Files), u"[b]");
}

TEST_F(ListFrame, FileListEditorAddsNamesFromTheField) {
  TFileListEditor editor;
  EXPECT_EQ(editor.GetTitle(), u"File List");
  TOpenDialog::SetResponder([](TOpenDialog& d) {
    d.Files = {u"/a b/x.txt", u"/c/y.txt"};
    return true;
  });
  ASSERT_TRUE(editor.Browse());
  // Only the name with a blank is quoted. The comma between the two makes AddFileToList read the
  // field as comma text.
  EXPECT_EQ(editor.EditText, u"\"/a b/x.txt\",/c/y.txt");
  editor.AddFileToList();
  // No comma here, so the field is read line by line, and the names join those already in the
  // memo.
  editor.EditText = u"/one\r\n/two";
  editor.AddFileToList();
  EXPECT_EQ(JoinedItems(editor.Lines), u"[/a b/x.txt][/c/y.txt][/one][/two]");
}

}  // namespace
}  // namespace ql::forms
