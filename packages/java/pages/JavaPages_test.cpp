/*
 * Exercises the JDK, Java compiler and Ant option pages by setting their controls from code and
 * then calling the page methods that respond to them. Each test follows the same path: data is
 * read into a page, the controls or rows are changed, and the page's state or the data written
 * back is compared. The JDK tests share a fixture that loads two definitions, while the others
 * build their own action and page. Steps within a test build on one another, so moving or removing
 * one changes what later expectations see.
 */
#include "packages/java/pages/JavaPages.h"

#include <gtest/gtest.h>

namespace ql::javapack {
namespace {

class JDKOptFrameTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so both JDK tests start from these entries: A
  // has three class path entries, B has none and is the default.
  void SetUp() override {
    // Stored on Windows (";") and here (":") in one list: the page reads it as the compiler does.
    options.AddJDK(std::make_shared<TJDKInfo>(u"A", u"/a", u"/a/1.jar;/a/2.jar:/a/3.jar", u"Jikes", false));
    options.AddJDK(std::make_shared<TJDKInfo>(u"B", u"/b", u"", u"Oracle Javac 1.8", true));
    frame.ReadOptions(options);
  }
  // Reads the page's working copy of A, not the entry held by the options.
  String ClassPath() const { return frame.Working()[0]->getClassPath(); }
  TQLJDKOptions options;
  TQLJDKOptFrame frame;
};

TEST_F(JDKOptFrameTest, ClassPathEntriesAndTheirButtons) {
  EXPECT_EQ(frame.SelectedIndex(), 0);
  EXPECT_FALSE(frame.CanAdd());
  EXPECT_FALSE(frame.CanMoveUp());
  frame.lstClassPath->SetItemIndex(2);
  EXPECT_FALSE(frame.CanMoveDown());
  // Moving the third entry up swaps it with the second and the selection follows it to index 1,
  // which is why ReplaceEntry below overwrites 3.jar and not 2.jar.
  frame.MoveEntry(-1);
  EXPECT_EQ(frame.lstClassPath->GetItems().Count(), 3);
  EXPECT_EQ(ClassPath(), u"/a/1.jar:/a/3.jar:/a/2.jar");
  frame.txtEntry->SetText(u"/a/new.jar");
  frame.ReplaceEntry();
  EXPECT_EQ(ClassPath(), u"/a/1.jar:/a/new.jar:/a/2.jar");
  frame.lstClassPath->SetItemIndex(2);
  frame.DeleteEntry();  // the last: the selection moves to the new last
  EXPECT_EQ(frame.lstClassPath->GetItemIndex(), 1);
  frame.txtEntry->SetText(u"\\a\\4.jar");  // typed the Windows way: written with '/'
  // The new entry goes to the end of the list and the edit box is emptied.
  frame.AddEntry();
  EXPECT_EQ(frame.txtEntry->GetText(), u"");
  EXPECT_EQ(ClassPath(), u"/a/1.jar:/a/new.jar:/a/4.jar");
  // The page's copies go back through Clear and AddJDK; the options' own entries were untouched.
  EXPECT_EQ(options.getJDKInfo(0)->getClassPath(), u"/a/1.jar;/a/2.jar:/a/3.jar");
  // Only this call carries the edits into the options; the expectation before it still sees the
  // original text with its mixed separators.
  frame.WriteOptions(options);
  EXPECT_EQ(options.getJDKInfo(0)->getClassPath(), u"/a/1.jar:/a/new.jar:/a/4.jar");
}

TEST_F(JDKOptFrameTest, DefaultBoxAndTheJDKList) {
  // Making A the default takes the mark away from B, so one definition holds it at a time.
  frame.SetDefault(true);  // A
  EXPECT_TRUE(frame.Working()[0]->GetIsDefault());
  EXPECT_FALSE(frame.Working()[1]->GetIsDefault());
  frame.SelectJDK(1);
  frame.SetDefault(false);  // clearing B's: the first of the list is the default
  EXPECT_TRUE(frame.Working()[0]->GetIsDefault());
  // The new definition is appended and selected, so the rename below applies to index 2 and shows
  // in the list at once.
  frame.AddJDK();
  EXPECT_EQ(frame.SelectedIndex(), 2);
  EXPECT_EQ(frame.txtName->GetText(), u"New JDK Definition");
  frame.SetJDKName(u"C");
  EXPECT_EQ(frame.lstJDKs->GetItems()[2], u"C");
  frame.SelectJDK(0);
  // With A gone, index 0 stays selected but now means B, and the name box is refilled to match.
  frame.DeleteJDK();
  EXPECT_EQ(frame.SelectedIndex(), 0);
  EXPECT_EQ(frame.txtName->GetText(), u"B");
}

TEST(JavaCompFrame, DebugBoxesAndTarget) {
  TQLJavaCompilerAction action;
  TQLJavaCustFrame custom;
  TQLJavaCompFrame page;
  page.SetCustomPage(&custom);
  page.ReadActionData(action);
  EXPECT_TRUE(page.chkDebugInfo->GetChecked());
  EXPECT_TRUE(page.chkLines->GetEnabled());
  page.chkLines->SetChecked(false);
  // The box follows the action's own rule: on from 1.4, off (and cleared) below it, 1.3 too.
  for (int target = jtDefault; target <= jt18; ++target) {
    // Ticked again on each pass because a target below 1.4 clears it; otherwise the first allowed
    // target would find it already off.
    page.chkAssertions->SetChecked(true);
    page.cboTarget->SetItemIndex(target);
    page.TargetChanged();
    const bool allowed = target >= jt14;
    EXPECT_EQ(page.chkAssertions->GetEnabled(), allowed) << target;
    EXPECT_EQ(page.chkAssertions->GetChecked(), allowed) << target;
    page.WriteActionData(action);
    if (!allowed) {
      EXPECT_FALSE(action.GetAssertions()) << target;
    }
  }
  page.cboTarget->SetItemIndex(2);  // 1.2
  page.TargetChanged();
  EXPECT_FALSE(page.chkAssertions->GetEnabled());
  page.WriteActionData(action);
  // The Lines box was unticked before the loop, so the source flag is all that is written.
  EXPECT_EQ(action.GetDebugOptions(), TJavaDebugOptions{doSource});
  EXPECT_EQ(action.GetTarget(), jt12);
  EXPECT_FALSE(action.GetAssertions());
  // Turning the main box off disables the Source box and writes an empty set, though the test
  // never unticks Source itself.
  page.chkDebugInfo->SetChecked(false);
  page.DebugInfoChanged();
  EXPECT_FALSE(page.chkSource->GetEnabled());
  page.WriteActionData(action);
  EXPECT_TRUE(action.GetDebugOptions().Empty());
}

TEST(AntPages, GridAndLogBoxes) {
  TAntAction action;
  action.GetProperties().Add(u"a=1");
  TAntFrame frame;
  frame.ReadActionData(action);
  EXPECT_TRUE(frame.CanAdd());
  frame.AddRow();
  EXPECT_FALSE(frame.CanAdd());  // the new last row has no name yet
  // Rows are a=1 and b=2 here. The first DeleteRow removes a=1, and the second finds b=2 alone and
  // blanks it.
  frame.Rows.back() = {u"b", u"2"};
  frame.CurrentRow = 0;
  frame.DeleteRow();
  frame.DeleteRow();  // the only row is emptied, not removed
  ASSERT_EQ(frame.Rows.size(), 1u);
  EXPECT_FALSE(frame.CanDelete());
  frame.Rows[0] = {u"c", u"3"};
  // Writing replaces the property list: the a=1 it began with is gone and only the row filled in
  // last remains.
  frame.WriteActionData(action);
  EXPECT_EQ(action.GetProperties().Text(), u"c=3\r\n");

  TAntLogFrame log;
  log.ReadActionData(action);
  EXPECT_EQ(log.cboLogLevel->GetText(), u"Normal");
  const std::pair<TControl*, const Char*> bound[] = {
      {log.cboLogLevel, u"LogLevel"}, {log.chkEmacs, u"EmacsFlag"},           {log.chkOutputToLog, u"OutputToLog"},
      {log.txtLogFile, u"LogFile"},   {log.chkCustomLogger, u"CustomLogger"}, {log.txtLoggerClass, u"LoggerClass"}};
  for (const auto& [control, property] : bound) EXPECT_EQ(control->GetBoundProperty(), property);
  EXPECT_EQ(log.cboLogLevel->GetHint(), u"Quiet (llQuiet), Normal (llNormal) or Verbose (llVerbose)");
  EXPECT_FALSE(log.txtLogFile->GetEnabled());
  log.chkOutputToLog->SetChecked(true);
  // The log file box follows the check box only once UpdateControls has run, so the call must come
  // after SetChecked.
  log.UpdateControls();
  EXPECT_TRUE(log.txtLogFile->GetEnabled());
}

}  // namespace
}  // namespace ql::javapack
