// The xcopy and robocopy pages: the list pages, the wildcard check and the control rules, each read
// from an action and written back to it.
#include "packages/files/pages/CopyToolPages.h"

#include <gtest/gtest.h>

#include "core/actions/Validation.ErrorList.h"
#include "forms/Hooks.h"
#include "platform/vcl/Dialogs.h"

namespace ql::filepack {
namespace {

using forms::TQuestionAnswer;

// Hooks set through forms:: outlast the test that sets them, and the lambdas below capture locals
// by reference. Clearing both in TearDown stops a later test from calling into a stack frame that
// is gone, also when an ASSERT ends a test early.
class XcopyExclusions : public ::testing::Test {
 protected:
  void TearDown() override {
    forms::SetQuestionHook(nullptr);
    forms::SetInputQueryHook(nullptr);
  }
};

// Drives AddOther from typed text to the resulting list, with the input box and the question both
// answered by hooks. Yes strips the asterisks, so src\*.obj becomes src\.obj and *.tmp* becomes
// .tmp. No lists the text as typed, and Cancel adds nothing. A name without a wildcard is listed
// and no question is raised.
TEST_F(XcopyExclusions, WildcardAnswers) {
  struct Case {
    const Char* typed;
    TQuestionAnswer answer;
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
    std::vector<String> asked;
    // Records each question, so that both a missing and a repeated prompt show up in the count
    // checked below.
    forms::SetQuestionHook([&](const String& title, const String& text) {
      EXPECT_EQ(title, u"Invalid Wildcard");
      asked.push_back(text);
      return c.answer;
    });
    forms::SetInputQueryHook([&](const String&, const String&, String& value) {
      value = c.typed;
      return true;
    });
    // A new page for each case keeps the list count down to what this one answer added.
    TQLXcopyExcludeFilesFrame page;
    page.AddOther();
    EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (c.listed) {
      // ASSERT rather than EXPECT, because indexing Files[0] on the next line needs an entry to be
      // there.
      ASSERT_EQ(page.Files.Count(), 1);
      EXPECT_EQ(page.Files[0], c.listed);
    } else {
      EXPECT_EQ(page.Files.Count(), 0);
    }
  }
  // The second hook pins the exact wording. The name checked is src\*.obj, yet the question quotes
  // just *.obj and .obj, so the folder part is left out of the message. Answering No still makes
  // CheckFileName return true, meaning the name is accepted as it stands.
  forms::SetQuestionHook([](const String& title, const String& text) {
    EXPECT_EQ(text,
              u"Filename *.obj contains wildcard character *. \r\n\r\nXCopy does not support wildcards, only "
              u"substring matching. \r\n\r\nChange *.obj to .obj?");
    (void)title;
    return TQuestionAnswer::qaNo;
  });
  String name = u"src\\*.obj";
  EXPECT_TRUE(TQLXcopyExcludeFilesFrame().CheckFileName(name));
}

// Runs the five list pages through one table: fixed captions and menu choices first, then a round
// trip through the action. The stored pointers refer to lists inside the three actions, which the
// shared pointers above the table keep alive for the whole test.
TEST(CopyToolListPages, ConfigurationAndReadWrite) {
  auto xcopy = std::make_shared<TQLXCopyAction>();
  auto copy = std::make_shared<TQLRobocopyCopyAction>();
  auto job = std::make_shared<TQLRobocopyJobAction>();
  struct Case {
    std::shared_ptr<forms::TFilesAndDirListFrame> page;
    IQLActionPtr action;
    TStringList* stored;
    const Char* name;
    const Char* heading;
    bool files, other, folders;
    const Char* filter;
    const Char* otherDefault;
  } cases[] = {
      {std::make_shared<TQLXcopyExcludeFilesFrame>(), xcopy, &xcopy->GetExcludeFiles(), u"ExcludeFiles",
       u"Exclude Files", true, true, true, u"All files (*.*)|*.*", u""},
      {std::make_shared<TQLRobocopyIncludeFilesFrame>(), copy, &copy->GetIncludeFiles(), u"IncludeFiles",
       u"Include Files", true, true, false, u"*.*", u"*.*"},
      {std::make_shared<TQLRobocopyExcludeFilesFrame>(), copy, &copy->GetExcludeFiles(), u"ExcludeFiles",
       u"Exclude Files", true, true, false, u"*.*", u"*.*"},
      {std::make_shared<TQLRobocopyExcludeDirFrame>(), copy, &copy->GetExcludeDirs(), u"ExcludeDirs",
       u"Exclude Directories", false, true, true, u"", u"*.*"},
      {std::make_shared<TRobocopyJobsFrame>(), job, &job->GetJobFiles(), u"RobocopyJobFilesFrame", u"Job Files", true,
       false, false, u"Job Files (*.rcj)|*.rcj", u"*.*"},
  };
  for (Case& c : cases) {
    forms::TFilesAndDirListFrame& page = *c.page;
    SCOPED_TRACE(ToUtf8(page.GetName()));
    EXPECT_EQ(page.GetName(), c.name);
    EXPECT_EQ(page.GetHeading(), c.heading);
    // The menu flags, filter and default wildcard are compared after Add, so they describe the
    // state that call leaves behind.
    page.Add();
    EXPECT_EQ(page.MenuFilesEnabled, c.files);
    EXPECT_EQ(page.MenuOtherEnabled, c.other);
    EXPECT_EQ(page.MenuFolderEnabled, c.folders);
    EXPECT_EQ(page.GetFileSpec(), c.filter);
    EXPECT_EQ(page.DefOtherWld, c.otherDefault);

    // Round trip with a change in the middle: a.txt,b.txt is loaded, entry 0 is selected and
    // deleted, and the write must leave b.txt alone in the action's own list. Appending to the old
    // list instead of replacing it would fail here.
    c.stored->SetCommaText(u"a.txt,b.txt");
    page.ReadActionData(c.action);
    page.Selection = {0};
    page.Delete();
    page.WriteActionData(c.action);
    EXPECT_EQ(c.stored->CommaText(), u"b.txt");
  }
  // A page handed another action type refuses it.
  EXPECT_THROW(TRobocopyJobsFrame().ReadActionData(xcopy), EInvalidCast);
}

// Each attribute has one three-state box but two sets in the action. Checked stands for the set
// that turns it on, unchecked for the set that turns it off, and grayed for no definite choice.
TEST(RobocopyCopyOptionsPage, TriStateAttributesMapToTwoSets) {
  TQLRobocopyCopyAction action;
  action.SetSetAttribInCopiedFiles({aReadOnly, aArchive});
  action.SetTurnOffAttribInCopiedFiles({aSystem, aArchive});
  TRobocopyCopyOptionsFrame page;
  page.ReadActionData(action);
  EXPECT_EQ(page.chkAttribs[aReadOnly]->GetState(), TCheckState::csChecked);
  EXPECT_EQ(page.chkAttribs[aSystem]->GetState(), TCheckState::csUnchecked);
  EXPECT_EQ(page.chkAttribs[aArchive]->GetState(), TCheckState::csGrayed);  // in both sets
  EXPECT_EQ(page.chkAttribs[aHidden]->GetState(), TCheckState::csGrayed);   // in neither
  EXPECT_TRUE(page.chkCopyFlags[cfData]->GetChecked());
  EXPECT_FALSE(page.chkCopyFlags[cfSecurity]->GetChecked());
  // Hidden moves from grayed to checked and so joins the first set on writing. Archive stays
  // grayed and is written to neither set, although it was loaded from both.
  page.chkAttribs[aHidden]->SetState(TCheckState::csChecked);
  page.chkCopyFlags[cfData]->SetChecked(false);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetSetAttribInCopiedFiles(), TRobocopyAttribSet({aReadOnly, aHidden}));
  EXPECT_EQ(action.GetTurnOffAttribInCopiedFiles(), TRobocopyAttribSet{aSystem});  // saving drops aArchive
  EXPECT_EQ(action.GetCopyFlags(), TRobocopyCFSet({cfAttrib, cfTimestamps}));

  // The boxes are coupled in both directions: ticking empty directories also ticks subdirectories,
  // and clearing subdirectories clears empty directories. The Click methods are called by hand
  // after each state change, as a user's click would do.
  page.chkEmptyDirs->SetChecked(true);
  page.ClickEmptyDirs();
  EXPECT_TRUE(page.chkSubDirs->GetChecked());
  page.chkSubDirs->SetChecked(false);
  page.ClickSubDirs();
  EXPECT_FALSE(page.chkEmptyDirs->GetChecked());
}

// The two flags start out opposite, so the box can be seen to follow the empty-directories flag.
// With box true, the subdirectories flag starts false and must be true after writing; with box
// false, it starts true and must end false.
TEST(RobocopyMirrorPage, TheOneBoxWritesBothFlags) {
  for (bool box : {true, false}) {
    TQLRobocopyMirrorAction action;
    action.SetIncludeSubDirs(!box);
    action.SetIncludeEmptyDirs(box);
    TRobocopyMirrorOptionsFrame page;
    page.ReadActionData(action);
    EXPECT_EQ(page.chkEmptyDirs->GetChecked(), box);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetIncludeSubDirs(), box);
    EXPECT_EQ(action.GetIncludeEmptyDirs(), box);
  }
}

// Covers three xcopy pages: radio groups loaded from stored enumeration values, two options that
// exclude each other, and boxes whose state depends on another box.
TEST(XcopyPages, RadioGroupsAndCoupledBoxes) {
  struct Case {
    int stored, shown, clicked, written;
  } modes[] = {
      {2, 2, 0, 0}, {7, -1, -1, 7},  // outside the enumeration: none selected, stored value kept
  };
  for (const Case& c : modes) {
    SCOPED_TRACE(c.stored);
    TQLXCopyAction action;
    action.SetXCopyMode(static_cast<TQLXCopyMode>(c.stored));
    action.SetXCopyLogMode(static_cast<TQLXCopyLogMode>(c.stored));
    TXCopyMainFrame page;
    page.ReadActionData(action);
    // A shown value of -1 equals no index, so for the stored 7 every radio must be off. The value
    // 2 is a valid index in both the four mode radios and the three log radios.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page.rbMode[i]->GetChecked(), i == c.shown);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page.rbLog[i]->GetChecked(), i == c.shown);
    // The radios are cleared by hand before one is ticked, leaving exactly one on, or none when
    // clicked is -1. In that last case the write has no choice to store and must keep 7.
    for (TCheckBox* radio : page.rbMode) radio->SetChecked(false);
    if (c.clicked >= 0) page.rbMode[c.clicked]->SetChecked(true);
    page.WriteActionData(action);
    EXPECT_EQ(static_cast<int>(action.GetXCopyMode()), c.written);
  }

  TXCopyOptionsFrame options;
  // Newer and changed-after exclude each other whichever is ticked last, so the test goes through
  // both orders.
  options.chkNewer->SetChecked(true);
  options.ClickNewer();
  options.chkChangedAfter->SetChecked(true);
  options.ClickChangedAfter();
  EXPECT_FALSE(options.chkNewer->GetChecked());
  options.chkNewer->SetChecked(true);
  options.ClickNewer();
  EXPECT_FALSE(options.chkChangedAfter->GetChecked());
  TQLXCopyAction action;
  // The date must survive a read and a write with no edit in between.
  action.SetChangedAfterDate(45356);
  options.ReadActionData(action);
  options.WriteActionData(action);
  EXPECT_EQ(action.GetChangedAfterDate(), 45356);

  TXCopyAttribFrame attribs;
  attribs.ReadActionData(action);
  // Turning off the archive bit is offered only once the page is limited to archive files, so the
  // box starts disabled and ClickArchive enables it.
  EXPECT_FALSE(attribs.chkTurnOffArchive->GetEnabled());
  attribs.chkOnlyArchive->SetChecked(true);
  attribs.ClickArchive();
  EXPECT_TRUE(attribs.chkTurnOffArchive->GetEnabled());
  // Only the audit box is ticked, yet the action must end up with ownership and ACL copying on:
  // the audit choice brings that one with it.
  attribs.chkAudit->SetChecked(true);
  attribs.ClickAudit();
  attribs.WriteActionData(action);
  EXPECT_TRUE(action.GetCopyOwnershipAndACL());
  EXPECT_TRUE(action.GetOnlyArchiveFiles());
}

// Switching an age limit off must not lose its number. Panel 0 is loaded with 30 days and then
// unticked; the write clears the exclude flag but keeps both the 30 and the choice of days over a
// date.
TEST(RobocopyExcludePage, SwitchedOffPanelsStillStoreTheirValues) {
  auto held = std::make_shared<TQLRobocopyCopyAction>();
  TQLRobocopyMainAction& action = *held;
  action.SetExcludeOldFiles(true);
  action.SetUseMaxAgeDays(true);
  action.SetMaxAgeDays(30);
  action.SetMinLADDate(45356);
  action.SetExcludeFilesAttrib({aHidden});
  TRobocopyExcludeFrame page;
  page.ReadActionData(action);
  EXPECT_TRUE(page.Ages[0].rbDays->GetChecked());
  EXPECT_TRUE(page.Ages[0].spiDays->GetEnabled());
  // No days flag was set for this limit, so panel 3 opens on its date and its day counter is
  // disabled.
  EXPECT_TRUE(page.Ages[3].rbDate->GetChecked());
  EXPECT_FALSE(page.Ages[3].spiDays->GetEnabled());
  EXPECT_TRUE(page.chkAttribs[aHidden]->GetChecked());
  page.Ages[0].chkExclude->SetChecked(false);
  page.Ages[0].UpdateEnabled();
  page.Ages[3].Date = 45357;
  page.WriteActionData(action);
  EXPECT_FALSE(action.GetExcludeOldFiles());
  EXPECT_EQ(action.GetMaxAgeDays(), 30u);
  EXPECT_TRUE(action.GetUseMaxAgeDays());
  EXPECT_EQ(action.GetMinLADDate(), 45357);
}

// Checks incomplete actions: Validate must return false, list the missing settings in a fixed
// order and leave the description readable. Empty values remain as gaps in the description, which
// explains the double spaces in texts such as "Copy  to  ".
TEST(CopyToolActions, ValidationAndDescriptions) {
  struct Case {
    std::shared_ptr<TQLAction> action;
    const Char* errors;  // comma text of the error lines
    const Char* description;
  };
  auto mirror = std::make_shared<TQLRobocopyMirrorAction>();
  mirror->SetSourceDir(u"a");
  auto xcopy = std::make_shared<TQLXCopyAction>();
  xcopy->SetSource(u"%S%");
  xcopy->SetXCopyMode(mdDirStructure);
  Case cases[] = {
      {std::make_shared<TQLXCopyAction>(),
       u"\"Source=A source must be specified\",\"Destination=A destination must be specified\"",
       u"XCopy [ Copy  to  ]"},
      {xcopy, u"\"Destination=A destination must be specified\"", u"XCopy [ Create dir structure of %S% in  ]"},
      // No option page is registered here, so the robocopy path is missing too.
      {mirror,
       u"\"Robocopy Options=The Robocopy.exe file path has not been specified\","
       u"\"Destination Directory=The destination directory must be specified\"",
       u"Robocopy Mirror [ Mirror a to  ]"},
      {std::make_shared<TQLRobocopyJobAction>(),
       u"\"Robocopy Options=The Robocopy.exe file path has not been specified\","
       u"\"Source Directory=The source directory must be specified\","
       u"\"Destination Directory=The destination directory must be specified\"",
       u"Run Robocopy Job [ Copy  to  ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.description));
    // Each case gets a fresh error object, so lines from an earlier action can't leak into the
    // comparison.
    auto error = std::make_shared<TQLActionValidationError>(u"id", u"desc", u"list", u"name", 0);
    EXPECT_FALSE(c.action->Validate(error));
    EXPECT_EQ(error->GetErrors().CommaText(), c.errors);
    EXPECT_EQ(c.action->GetFormattedDescription(), c.description);
  }
}

}  // namespace
}  // namespace ql::filepack
