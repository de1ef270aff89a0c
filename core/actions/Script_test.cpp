// Action script objects: their text, language, breakpoints and parameters, and their stored form
// inside an action in the project text format.
#include "core/actions/Script.h"

#include <gtest/gtest.h>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/project/Project.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "platform/rtl/Encoding.h"

namespace ql::acttest {
namespace {

// These tests drive script objects through their interface and then through a project file. The
// first four work on a bare object from CreateScriptObject and cover defaults, text trimming,
// breakpoint text and parameter lookup. The fixture test at the end goes further: it fills the
// script of an action, hangs the action in a project, saves it, loads it, compares the two scripts
// and saves again to compare bytes. No object is shared between tests.
TEST(BuildScript, ANewScriptIsAnEmptyJavaScriptProcedure) {
  IQLActionScriptPtr script = CreateScriptObject();
  EXPECT_EQ(script->GetScriptLanguage(), u"JavaScript");
  EXPECT_EQ(script->GetBreakPointCount(), 0);
  EXPECT_EQ(script->GetBreakPointsStore(), u"");
  EXPECT_EQ(script->Params()->GetCount(), 0);
  EXPECT_EQ(script->Params()->GetScriptType(), stProcedure);
}

// Only a final CR LF pair counts as the trailing break, and one is taken per call: of the two
// pairs after "b", one stays.
TEST(BuildScript, TextLosesOneTrailingLineBreak) {
  IQLActionScriptPtr script = CreateScriptObject();
  script->SetScript(u"a\r\nb\r\n\r\n");
  EXPECT_EQ(script->GetScript(), u"a\r\nb\r\n");
  // A bare LF is no CR LF pair, so the text comes back unchanged.
  script->SetScript(u"x\n");
  EXPECT_EQ(script->GetScript(), u"x\n");
}

// AddBreakPoint ignores a line already in the list, so 5, 5, 9 gives two entries; the stored text
// is not filtered that way, as the "4,4" case below shows.
TEST(BuildScript, BreakPointsAndTheirStoredText) {
  IQLActionScriptPtr script = CreateScriptObject();
  script->AddBreakPoint(5);
  script->AddBreakPoint(5);
  script->AddBreakPoint(9);
  EXPECT_EQ(script->GetBreakPointCount(), 2);
  EXPECT_EQ(script->GetBreakPointsStore(), u"5,9");
  script->RemoveBreakPoint(5);
  // Removing a line that is not in the list does nothing.
  script->RemoveBreakPoint(77);
  EXPECT_EQ(script->GetBreakPointsStore(), u"9");
  EXPECT_THROW(script->GetBreakPoint(1), EListError);

  struct TCase {
    const Char* Stored;
    const Char* Read;
  };
  const TCase cases[] = {
      {u"3,17,42", u"3,17,42"},
      {u"3,x,17", u"3,17"},  // a piece that is no number is skipped
      {u"4,4", u"4,4"},      // the text may repeat a line
      {u"", u""},
      {u",, 8 ,", u"8"},
  };
  // One script serves all cases, so each also shows that the lines of the case before are gone:
  // the empty text after "4,4" must leave none.
  for (const TCase& c : cases) {
    SCOPED_TRACE(ToUtf8(c.Stored));
    script->SetBreakPointsStore(c.Stored);
    EXPECT_EQ(script->GetBreakPointsStore(), c.Read);
  }
  script->ClearBreakPoints();
  EXPECT_EQ(script->GetBreakPointCount(), 0);
}

TEST(BuildScript, ParametersByIndexAndByNameWithoutCase) {
  IQLActionScriptPtr script = CreateScriptObject();
  IQLActionScriptParamsPtr params = script->Params();
  params->Add(u"Value", ptVar);
  // Add without arguments appends an unnamed ptConst parameter, to be filled in through the
  // returned pointer.
  params->Add()->SetName(u"Other");
  EXPECT_EQ(params->GetItemByName(u"value"), params->GetItem(0));
  EXPECT_EQ(params->GetItem(0)->GetParamType(), ptVar);
  EXPECT_EQ(params->GetItem(1)->GetParamType(), ptConst);
  EXPECT_EQ(params->GetItem(2), nullptr);
  EXPECT_EQ(params->GetItem(-1), nullptr);
  EXPECT_EQ(params->GetItemByName(u"none"), nullptr);
  // Set before Delete and Clear, to show that emptying the list leaves the script type alone.
  params->SetScriptType(stFunction);
  params->Delete(0);
  EXPECT_EQ(params->GetCount(), 1);
  params->Clear();
  EXPECT_EQ(params->GetCount(), 0);
  EXPECT_EQ(params->GetScriptType(), stFunction);
}

class BuildScriptFile : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    RegisterTestActionTypes();
  }
};

TEST_F(BuildScriptFile, AScriptWithBreakPointsAndParametersSavesAndLoadsByteForByte) {
  auto project = TQLProject::Create();
  auto action = Make<TTestCopyAction>();
  IQLActionScriptPtr script = action->GetScriptByName(u"BeforeAction");
  ASSERT_NE(script, nullptr);
  script->SetScript(u"If SkipAction Then\r\n  Action.Echo \"skipped\"\r\nEnd If");
  script->SetScriptLanguage(u"VBScript");
  // Unsorted and with a repeat on purpose: sorting or dropping duplicates on either way through
  // the file would change this text.
  script->SetBreakPointsStore(u"2,1,2");
  ASSERT_GT(script->Params()->GetCount(), 0);  // declared by the action: "Action" and "SkipAction"
  // The writer starts from the project, so the action must hang under its root action to be saved;
  // there it is child 0, where the loaded copy is looked up.
  action->SetParent(project->GetActionLists()->GetStartActionList()->GetRootAction());

  const String first = Path("first.qlp8"), second = Path("second.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(project, first, TEncoding::UTF8()));
  TDSLProjectReader reader(cCurrentProjectFileVersion);
  auto loaded = std::dynamic_pointer_cast<TQLProject>(reader.LoadFromFile(first));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(reader.GetLoadWarnings().empty());
  auto copy = std::dynamic_pointer_cast<TQLAction>(
      loaded->GetActionLists()->GetStartActionList()->GetRootAction()->GetChildAction(0));
  ASSERT_NE(copy, nullptr);
  IQLActionScriptPtr read = copy->GetScriptByName(u"BeforeAction");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetScript(), script->GetScript());
  EXPECT_EQ(read->GetScriptLanguage(), u"VBScript");
  EXPECT_EQ(read->GetBreakPointsStore(), u"2,1,2");
  // Parameters are not stored: the loaded action declares the same ones again.
  ASSERT_EQ(read->Params()->GetCount(), script->Params()->GetCount());
  for (int i = 0; i < script->Params()->GetCount(); ++i) {
    EXPECT_EQ(read->Params()->GetItem(i)->GetName(), script->Params()->GetItem(i)->GetName());
    EXPECT_EQ(read->Params()->GetItem(i)->GetParamType(), script->Params()->GetItem(i)->GetParamType());
  }
  // Writing the loaded project again catches differences in anything the getters above do not
  // compare.
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(loaded, second, TEncoding::UTF8()));
  EXPECT_EQ(ReadBytes(second), ReadBytes(first));
  // Equal files could both lack the breakpoints, so their text is looked for as well.
  EXPECT_NE(ReadBytes(first).find("2,1,2"), std::string::npos);
}

}  // namespace
}  // namespace ql::acttest
