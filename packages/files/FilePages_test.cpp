// The folder iterator, file compare, version-info and COM class page models.
#include "packages/files/FilePages.h"

#include <gtest/gtest.h>

namespace ql::filepack {
namespace {

// Each case is a full round trip: stored values into the page, a user's clicks, then back into the
// same action.
TEST(FolderIteratorPage, ReadChangeWrite) {
  struct Case {
    const char* what;
    const Char* storedVar;
    std::function<void(TFolderIteratorFrame&)> change;
    const Char* var;
    bool recurse, includePath;
  } cases[] = {
      {"unchanged", u"Dir", [](TFolderIteratorFrame&) {}, u"Dir", false, true},
      {"vanished variable", u"Gone", [](TFolderIteratorFrame&) {}, u"", false, true},
      {"recurse takes the path", u"Dir",
       [](TFolderIteratorFrame& p) {
         // The path is switched off first, so that the click on Recurse has to switch it on again.
         p.ClickIncludePath(false);
         p.ClickRecurse(true);
       },
       u"Dir", true, true},
      {"no path, no recursion", u"Dir",
       [](TFolderIteratorFrame& p) {
         // The reverse order: removing the path must take away the recursion just chosen.
         p.ClickRecurse(true);
         p.ClickIncludePath(false);
       },
       u"Dir", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Neither flag is set here, so the unchanged case also shows the action's defaults: recursion
    // off, folder path on.
    TFolderIterator action;
    action.SetQLVariable(c.storedVar);
    action.SetStartingFolder(u"/src");
    TFolderIteratorFrame page;
    // Filled before reading, as the page needs it. Gone is not in this list, which is why that
    // case ends with an empty variable.
    page.Variables.SetCommaText(u"Dir,Other");
    page.ReadActionData(action);
    c.change(page);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetQLVariable(), c.var);
    EXPECT_EQ(action.GetStartingFolder(), u"/src");
    EXPECT_EQ(action.GetRecurse(), c.recurse);
    EXPECT_EQ(action.GetIncludeFolderPath(), c.includePath);
  }
}

TEST(FileComparePage, RadiosMapToFailAndInverted) {
  struct Case {
    bool fail, inverted;
    // A pointer to member lets the table name a radio before any page exists; it is applied to the
    // page made in each pass.
    TCheckBox* TFileCompareFrame::*radio;
  } cases[] = {
      {true, false, &TFileCompareFrame::rbFail},
      {true, true, &TFileCompareFrame::rbFailInverted},
      {false, false, &TFileCompareFrame::rbChild},
      {false, true, &TFileCompareFrame::rbChildInverted},
  };
  for (const Case& c : cases) {
    TQLFileCompareAction action;
    action.SetFail(c.fail);
    action.SetInverted(c.inverted);
    TFileCompareFrame page;
    page.ReadActionData(action);
    EXPECT_TRUE((page.*c.radio)->GetChecked());
    page.WriteActionData(action);
    EXPECT_EQ(action.GetFail(), c.fail);
    EXPECT_EQ(action.GetInverted(), c.inverted);
    // Runs through all four radios from each starting pair, so a radio left checked from an
    // earlier choice would show in the stored flags.
    for (const Case& other : cases) {  // choosing each radio stores its pair
      page.SelectRadio(page.*other.radio);
      page.WriteActionData(action);
      EXPECT_EQ(action.GetFail(), other.fail);
      EXPECT_EQ(action.GetInverted(), other.inverted);
    }
  }
}

TEST(ExtractVersionInfoPage, RowsSplitAtTheFirstEqualsSign) {
  TQLExtractFileVerInfoAction action;
  action.GetVerInfoList().Add(u"FileVersion=Ver");
  // The variable part holds an equals sign itself, which tells a split at the first sign from one
  // at the last.
  action.GetVerInfoList().Add(u"Comments=A=B");
  action.GetVerInfoList().Add(u"ProductName=");
  TExtractFileVersionInfoFrame page;
  page.ReadActionData(action);
  ASSERT_EQ(page.Rows.size(), 3u);
  EXPECT_EQ(page.Rows[1].Field, u"Comments");
  EXPECT_EQ(page.Rows[1].Variable, u"A=B");
  page.Row = 2;
  // Swaps ProductName with Comments, giving FileVersion, ProductName, Comments, with the selection
  // following to row 1.
  page.MoveUp();
  EXPECT_EQ(page.Row, 1);
  page.AddRow();
  page.Rows.back().Field = u"Language";  // an empty second cell
  // Selects FileVersion for deletion; AddRow had moved the selection to the new last row.
  page.Row = 0;
  page.DeleteRow();
  page.chkIgnore->SetChecked(true);
  page.WriteActionData(action);
  // The write replaces the three original lines instead of adding to them, and the row without a
  // variable still gets its equals sign.
  EXPECT_EQ(action.GetVerInfoList().Text(), u"ProductName=\r\nComments=A=B\r\nLanguage=\r\n");
  EXPECT_TRUE(action.GetIgnoreIfNotFound());
}

TEST(ComClassPage, ClassIdWarning) {
  struct Case {
    const Char* text;
    // Serves for two checks: whether the timer starts, and whether the warning is visible once it
    // has fired.
    bool timer;
  } cases[] = {
      {u"", false},
      {u"%CLSID%", false},
      {u"00020906-0000-0000-C000-000000000046", false},  // valid once braced
      {u"{00020906-0000-0000-C000-000000000046}", false},
      {u"{00020906-0000", true},
      {u"not a guid", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    TClassIdWarning warning;
    warning.TextChanged(c.text);
    EXPECT_EQ(warning.TimerRunning(), c.timer);
    // Even an invalid text must not show the warning before the delay is over.
    EXPECT_FALSE(warning.Visible());
    // Also called when no timer is running, where it must change nothing.
    warning.TimerElapsed();
    EXPECT_EQ(warning.Visible(), c.timer);
  }
  TClassIdWarning warning;
  warning.TextChanged(u"bad");
  warning.TextChanged(u"%X%");  // the pending timer is stopped
  warning.TimerElapsed();
  EXPECT_FALSE(warning.Visible());
}

}  // namespace
}  // namespace ql::filepack
