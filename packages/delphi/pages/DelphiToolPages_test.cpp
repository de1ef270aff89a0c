// The DUnit, group-file iterator and Pascal Analyzer page models: what they read and write back,
// and the controls the CI box enables.
#include "packages/delphi/pages/DelphiToolPages.h"

#include <gtest/gtest.h>

namespace ql::delphipack {
namespace {

// These tests carry an action's settings through a page model and back, with no form shown:
// setters fill the action, ReadActionData loads the controls, and WriteActionData stores them
// again. The DUnitX and group-file pages need their Variables filled before the read, because the
// stored variable name is looked up in that list. Where a test writes into a fresh second action,
// each value found there must have come through the page.
TEST(DelphiToolPages, DUnitPageRoundTripsAndFollowsTheCIBox) {
  TDUnitXAction action, copy;
  action.SetTestExecutable(u"tests.exe");
  action.SetXMLReportFile(u"report.xml");
  action.SetFailIfTestFailures(false);
  action.SetPassedVariableName(u"PASSED");
  action.SetFailedVariableName(u"NOT_LISTED");
  action.SetXMLLoggerType(u"junit");
  // Set while the CI box is off, so the checks below show that a disabled control still keeps its
  // value.
  action.SetHalyardQuiet(true);
  TDUnitXFrame page;
  page.Variables.Add(u"PASSED");
  page.Variables.Add(u"FAILED");
  page.ReadActionData(action);
  EXPECT_EQ(page.cboPassed->GetItemIndex(), 0);
  EXPECT_EQ(page.cboFailed->GetItemIndex(), -1);  // a name the project does not hold selects none
  EXPECT_FALSE(page.chkQuiet->GetEnabled());
  EXPECT_FALSE(page.cboLoggerType->GetEnabled());
  // Checking the box is followed by an explicit UpdateControls, which brings the dependent
  // controls in line with it.
  page.chkRegister->SetChecked(true);
  page.UpdateControls();
  EXPECT_TRUE(page.chkQuiet->GetEnabled());
  EXPECT_TRUE(page.cboLoggerType->GetEnabled());
  page.WriteActionData(copy);
  EXPECT_EQ(copy.GetTestExecutable(), u"tests.exe");
  EXPECT_EQ(copy.GetXMLReportFile(), u"report.xml");
  EXPECT_FALSE(copy.GetFailIfTestFailures());
  EXPECT_EQ(copy.GetPassedVariableName(), u"PASSED");
  EXPECT_EQ(copy.GetXMLLoggerType(), u"junit");
  EXPECT_TRUE(copy.GetHalyardRegisterResults());
  EXPECT_TRUE(copy.GetHalyardQuiet());
}

// The fallback differs from the DUnitX page, where an unlisted name selects nothing. With A and B
// offered, a stored "missing" is written back as A, the first entry, while a stored B stays B.
TEST(DelphiToolPages, BPGPageSelectsTheStoredVariableElseTheFirst) {
  const struct {
    const Char* stored;
    const Char* written;
  } cases[] = {{u"B", u"B"}, {u"missing", u"A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.stored));
    TBPGFileIterator action;
    action.SetBPGFile(u"group.bpg");
    action.SetQLVariable(c.stored);
    TBPGFileIteratorFrame page;
    page.Variables.Add(u"A");
    page.Variables.Add(u"B");
    page.ReadActionData(action);
    page.WriteActionData(action);
    EXPECT_EQ(action.GetQLVariable(), c.written);
    EXPECT_EQ(action.GetBPGFile(), u"group.bpg");
  }
}

TEST(DelphiToolPages, PALPageParseChoicesAndLists) {
  const TPALParseOption options[] = {poAll, poUsed, poMain};
  for (const TPALParseOption option : options) {
    SCOPED_TRACE(static_cast<int>(option));
    TQLPALAction action, copy;
    action.SetParseFiles(option);
    action.SetCompiler(cvD7);
    action.SetReportFormat(HTML);
    action.SetSearchFolders(u"a;b");
    TPALActionFrame page;
    page.ReadActionData(action);
    EXPECT_EQ(page.cboCompiler->GetItems().Count(), kPALCompilerCount);
    EXPECT_EQ(page.cboCompiler->GetText(), PalCompilerDisplayName(cvD7));
    page.WriteActionData(copy);
    EXPECT_EQ(copy.GetParseFiles(), option);
    EXPECT_EQ(copy.GetCompiler(), cvD7);
    EXPECT_EQ(copy.GetReportFormat(), HTML);
    EXPECT_EQ(copy.GetSearchFolders(), u"a;b");
  }
  // None checked stores poAll.
  TQLPALAction action;
  // Starting from poMain makes the final poAll a value that the write must have stored.
  action.SetParseFiles(poMain);
  TPALActionFrame page;
  page.ReadActionData(action);
  // The choices are check boxes, so clearing the checked one leaves none checked instead of moving
  // the choice.
  page.rbMain->SetChecked(false);
  page.WriteActionData(action);
  EXPECT_EQ(action.GetParseFiles(), poAll);
}

}  // namespace
}  // namespace ql::delphipack
