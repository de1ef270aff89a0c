// The xcopy and robocopy page models: the list pages, the wildcard check and the control rules.
#include "packages/files/CopyToolPages.h"

#include <gtest/gtest.h>

#include "forms/Hooks.h"
#include "platform/vcl/Dialogs.h"

namespace ql::filepack {
namespace {

using forms::TQuestionAnswer;

// The hooks outlive a single page and capture test locals by reference. Removing them after each
// test keeps a later one from calling into a finished stack frame.
class XcopyExclusions : public ::testing::Test {
 protected:
  void TearDown() override {
    forms::SetQuestionHook(nullptr);
    forms::SetInputQueryHook(nullptr);
  }
};

// Goes through AddOther and not just CheckFileName, so each row covers the path from typed text
// through the question to the resulting list.
TEST_F(XcopyExclusions, WildcardAnswers) {
  struct Case {
    const Char* typed;
    TQuestionAnswer answer;
    // Tells a text accepted without a question from one accepted by an answer, which the list
    // alone cannot show.
    bool asked;
    const Char* listed;  // nullptr: nothing added
  } cases[] = {
      {u"obj\\debug", TQuestionAnswer::qaCancel, false, u"obj\\debug"},
      {u"src\\*.obj", TQuestionAnswer::qaYes, true, u"src\\.obj"},
      {u"src\\*.obj", TQuestionAnswer::qaNo, true, u"src\\*.obj"},
      {u"src\\*.obj", TQuestionAnswer::qaCancel, true, nullptr},
      {u"*.tmp*", TQuestionAnswer::qaYes, true, u".tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.typed));
    // Declared inside the loop so that the count starts at zero for each case; its size must be
    // exactly 0 or 1.
    std::vector<String> asked;
    forms::SetQuestionHook([&](const String& title, const String& text) {
      EXPECT_EQ(title, u"Invalid Wildcard");
      asked.push_back(text);
      return c.answer;
    });
    // Stands for a user who types the text and confirms the input box.
    forms::SetInputQueryHook([&](const String&, const String&, String& value) {
      value = c.typed;
      return true;
    });
    TQLXcopyExcludeFilesFrame page;
    page.AddOther();
    EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (c.listed) {
      // Stops the test here if the list is empty, as the next line reads the first row.
      ASSERT_EQ(page.Files.Count(), 1);
      EXPECT_EQ(page.Files[0], c.listed);
    } else {
      EXPECT_EQ(page.Files.Count(), 0);
    }
  }
  forms::SetQuestionHook([](const String& title, const String& text) {
    EXPECT_EQ(text,
              u"Filename *.obj contains wildcard character *. \r\n\r\nXCopy does not support wildcards, only "
              u"substring matching. \r\n\r\nChange *.obj to .obj?");
    (void)title;
    return TQuestionAnswer::qaNo;
  });
  // CheckFileName takes a non-const reference, so the text needs a variable of its own.
  String name = u"src\\*.obj";
  EXPECT_TRUE(TQLXcopyExcludeFilesFrame().CheckFileName(name));
}

TEST(CopyToolListPages, ConfigurationAndReadWrite) {
  struct Case {
    // Held by base pointer so that one table can carry five different page classes.
    std::shared_ptr<forms::TFilesAndDirListFrame> page;
    const Char* name;
    const Char* heading;
    bool files, other, folders;
    const Char* filter;
    // The jobs page never sets this value, so its row shows the default of the base frame.
    const Char* otherDefault;
  } cases[] = {
      {std::make_shared<TQLXcopyExcludeFilesFrame>(), u"ExcludeFiles", u"Exclude Files", true, true, true,
       u"All files (*.*)|*.*", u""},
      {std::make_shared<TQLRobocopyIncludeFilesFrame>(), u"IncludeFiles", u"Include Files", true, true, false, u"*.*",
       u"*.*"},
      {std::make_shared<TQLRobocopyExcludeFilesFrame>(), u"ExcludeFiles", u"Exclude Files", true, true, false, u"*.*",
       u"*.*"},
      {std::make_shared<TQLRobocopyExcludeDirFrame>(), u"ExcludeDirs", u"Exclude Directories", false, true, true, u"",
       u"*.*"},
      {std::make_shared<TRobocopyJobsFrame>(), u"RobocopyJobFilesFrame", u"Job Files", true, false, false,
       u"Job Files (*.rcj)|*.rcj", u"*.*"},
  };
  for (Case& c : cases) {
    forms::TFilesAndDirListFrame& page = *c.page;
    SCOPED_TRACE(ToUtf8(page.GetName()));
    EXPECT_EQ(page.GetName(), c.name);
    EXPECT_EQ(page.GetHeading(), c.heading);
    // The menu flags are compared after Add, which carries the page's permissions over to the
    // menu.
    page.Add();
    EXPECT_EQ(page.MenuFilesEnabled, c.files);
    EXPECT_EQ(page.MenuOtherEnabled, c.other);
    EXPECT_EQ(page.MenuFolderEnabled, c.folders);
    EXPECT_EQ(page.GetFileSpec(), c.filter);
    EXPECT_EQ(page.DefOtherWld, c.otherDefault);

    TStringList stored;
    stored.SetCommaText(u"a.txt,b.txt");
    ReadListPage(page, stored);
    // Must follow ReadListPage, which clears the selection. Deleting row 0 of a.txt and b.txt
    // leaves b.txt to be written back.
    page.Selection = {0};
    page.Delete();
    WriteListPage(page, stored);
    EXPECT_EQ(stored.CommaText(), u"b.txt");
  }
}

TEST(RobocopyCopyOptionsPage, TriStateAttributesMapToTwoSets) {
  constexpr int aReadOnly = 0, aSystem = 1, aArchive = 3, aHidden = 4;
  // The values are set = 9 and off = 10, sharing bit 3, so the boxes cover all four combinations:
  // set only, off only, both and neither.
  const uint32_t set = (1u << aReadOnly) | (1u << aArchive), off = (1u << aSystem) | (1u << aArchive);
  TCheckState boxes[6];
  for (int i = 0; i < 6; ++i) boxes[i] = ReadAttribState(set, off, i);
  EXPECT_EQ(boxes[aReadOnly], TCheckState::csChecked);
  EXPECT_EQ(boxes[aSystem], TCheckState::csUnchecked);
  EXPECT_EQ(boxes[aArchive], TCheckState::csGrayed);  // in both sets
  EXPECT_EQ(boxes[aHidden], TCheckState::csGrayed);   // in neither
  boxes[aHidden] = TCheckState::csChecked;
  // Filled with ones so that a write that merged into the old sets, instead of rebuilding them,
  // would fail.
  uint32_t newSet = 0xFFFF, newOff = 0xFFFF;
  WriteAttribStates(boxes, 6, newSet, newOff);
  // Bits 0 and 4 give 17; box 4 moved from grayed to checked above.
  EXPECT_EQ(newSet, (1u << aReadOnly) | (1u << aHidden));
  EXPECT_EQ(newOff, 1u << aSystem);  // saving drops aArchive from both

  TRobocopySubDirsModel dirs;
  // Starts with both flags off, so checking the empty folders must switch the sub-folders on, and
  // unchecking those must then take the empty ones off again.
  dirs.ClickEmptyDirs(true);
  EXPECT_TRUE(dirs.IncludeSubDirs);
  dirs.ClickSubDirs(false);
  EXPECT_FALSE(dirs.IncludeEmptyDirs);
}

TEST(RobocopyMirrorPage, TheOneBoxWritesBothFlags) {
  for (bool box : {true, false}) {
    // Both flags start as the opposite of the box, so a write that missed one of them would be
    // noticed.
    bool subDirs = !box, emptyDirs = !box;
    EXPECT_EQ(ReadMirrorPage(box), box);
    WriteMirrorPage(box, subDirs, emptyDirs);
    EXPECT_EQ(subDirs, box);
    EXPECT_EQ(emptyDirs, box);
  }
}

TEST(XcopyPages, RadioGroupsAndCoupledBoxes) {
  struct Case {
    // The field clicked is the item index at the time of saving. The first row saves 0, showing
    // that the first item is a real choice and not taken for none.
    int stored, count, shown, clicked, written;
  } radios[] = {
      {2, 4, 2, 0, 0},
      {7, 4, -1, -1, 7},  // outside the enumeration: none selected, stored value kept
      {-1, 3, -1, 1, 1},
  };
  for (const Case& c : radios) {
    EXPECT_EQ(ReadRadioGroup(c.stored, c.count), c.shown);
    int stored = c.stored;
    WriteRadioGroup(c.clicked, stored);
    EXPECT_EQ(stored, c.written);
  }

  TXCopyOptionsPageModel options;
  options.ClickNewer(true);
  // Checks the second box while the first is on; the next click goes the other way, so the
  // exclusion is tested in both directions.
  options.ClickChangedAfter(true);
  EXPECT_FALSE(options.CopyNewerFiles);
  options.ClickNewer(true);
  EXPECT_FALSE(options.CopyFilesChangedAfter);
  // Unchecking the active box must not bring the other one back.
  options.ClickNewer(false);
  EXPECT_FALSE(options.CopyNewerFiles || options.CopyFilesChangedAfter);

  TXCopyAttribPageModel attribs;
  EXPECT_FALSE(attribs.TurnOffArchiveBitEnabled());
  // Set directly, as this box has no click handler; the enabled state is computed from it on each
  // call.
  attribs.OnlyArchiveFiles = true;
  EXPECT_TRUE(attribs.TurnOffArchiveBitEnabled());
  attribs.ClickAudit(true);
  EXPECT_TRUE(attribs.CopyOwnershipAndACL);
}

}  // namespace
}  // namespace ql::filepack
