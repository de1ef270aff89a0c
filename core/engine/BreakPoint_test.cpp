// Breakpoints: when they fire (condition, pass count), conditions that cannot be evaluated, copies,
// and the list's look-ups.
#include "core/engine/BreakPoint.h"

#include <gtest/gtest.h>

#include <cctype>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/appservices/ioc/IoC.h"
#include "core/project/TestSupport.h"
#include "core/variables/Namespace.h"

namespace ql {
namespace {

using acttest::TRecordingContext;
using acttest::TTestCopyAction;

// Evaluates breakpoints against one started copy action whose parent root owns a namespace with
// the Boolean variable STOPHERE, at first False. Most checks write a condition that reads this
// variable, evaluate it once or through Hits, and compare the answers, the hit count and the
// messages gathered by the recording context. The fixture builds a new namespace, root and action
// for each test, so a changed variable does not reach the next one. The list test needs the action
// only for its object ID and the breakpoint it makes for itself.
class BreakPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    projtest::EnsureProjectTypes();
    acttest::RegisterTestActionTypes();
    auto root = std::make_shared<TRootAction>();
    FNameSpace = std::make_shared<TVariableNamespace>();
    FNameSpace->AddVariable(u"STOPHERE", String(), btBoolean, String(), u"False", false, false, false, String(),
                            String());
    root->SetVariableNameSpace(FNameSpace);
    FRoot = root;
    FAction = acttest::Make<TTestCopyAction>();
    FAction->SetParent(root);
    FAction->StartAction(FContext);
  }
  // The hit count lives in the breakpoint, so it builds up over the passes here and carries on
  // into a later call unless Reset comes between.
  std::vector<bool> Hits(IActionBreakPoint& breakPoint, int count) {
    std::vector<bool> fired;
    for (int i = 0; i < count; ++i) fired.push_back(breakPoint.Evaluate(FAction));
    return fired;
  }

  std::shared_ptr<TRecordingContext> FContext = std::make_shared<TRecordingContext>();
  std::shared_ptr<TVariableNamespace> FNameSpace;
  // Held here so that the root outlives SetUp however the action refers to its parent.
  IQLActionPtr FRoot;
  std::shared_ptr<TTestCopyAction> FAction;
};

TEST_F(BreakPointTest, ConditionAndPassCount) {
  TActionBreakPoint plain;
  EXPECT_EQ(Hits(plain, 3), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(plain.GetHitCount(), 3);

  TActionBreakPoint counted;
  counted.SetCondition(u"%STOPHERE%");  // false, but the pass count decides
  counted.SetPassCount(3);
  // Passes 1 and 2 are below the count of 3. Passes 3 and 4 both fire, so the count is a threshold
  // and not a single shot.
  EXPECT_EQ(Hits(counted, 4), (std::vector<bool>{false, false, true, true}));
  counted.Reset();
  EXPECT_EQ(Hits(counted, 1), (std::vector<bool>{false}));

  TActionBreakPoint conditional;
  conditional.SetCondition(u"%STOPHERE%");
  EXPECT_FALSE(conditional.Evaluate(FAction));
  // Only the variable changes, not the condition text, so the same breakpoint must expand its
  // condition anew at each evaluation.
  FNameSpace->SetVariableValue(u"STOPHERE", Variant(true));
  EXPECT_TRUE(conditional.Evaluate(FAction));
  // A condition that gives False is a valid answer and must not be reported.
  EXPECT_TRUE(FContext->Messages.empty());
}

TEST_F(BreakPointTest, UnusableConditionIsReportedOnceAndNeverFires) {
  struct TCase {
    const Char* Condition;
    const Char* Expected;  // part of the report
  };
  // An unknown variable and a missing closing percent sign are reported with a position; the third
  // text expands well but is no Boolean.
  for (const TCase& c : {TCase{u"%NOSUCH%", u"(line 1, column "}, TCase{u"%STOPHERE", u"(line 1, column "},
                         TCase{u"maybe", u"not a Boolean"}}) {
    SCOPED_TRACE(ToUtf8(c.Condition));
    FContext->Messages.clear();
    TActionBreakPoint breakPoint;
    breakPoint.SetCondition(c.Condition);
    // A count of 1 would fire on the first pass, so three misses show that an unusable condition
    // also overrules the pass count.
    breakPoint.SetPassCount(1);
    EXPECT_EQ(Hits(breakPoint, 3), (std::vector<bool>{false, false, false}));
    ASSERT_EQ(FContext->Messages.size(), 1u);
    EXPECT_EQ(FContext->Messages[0].Tag, TStatusTag::Warning);
    EXPECT_NE(FContext->Messages[0].Text.find(c.Expected), String::npos) << ToUtf8(FContext->Messages[0].Text);
    EXPECT_EQ(breakPoint.GetConditionError(), FContext->Messages[0].Text);

    // Mended, it takes part again.
    breakPoint.SetCondition(u"%STOPHERE%");
    EXPECT_TRUE(breakPoint.GetConditionError().empty());
    // STOPHERE is still False, so this hit comes from the pass count alone.
    EXPECT_TRUE(breakPoint.Evaluate(FAction));
  }
}

TEST_F(BreakPointTest, CloneKeepsSettingsButNotTheAction) {
  TActionBreakPoint original;
  original.SetActionID(u"{A}");
  original.SetEnabled(false);
  original.SetCondition(u"%STOPHERE%");
  original.SetConditionLang(u"VBScript");
  original.SetPassCount(2);
  original.Evaluate(FAction);
  const IActionBreakPointPtr copy = original.Clone();
  EXPECT_TRUE(copy->GetActionID().empty());
  EXPECT_FALSE(copy->GetEnabled());
  EXPECT_EQ(copy->GetCondition(), u"%STOPHERE%");
  EXPECT_EQ(copy->GetConditionLang(), u"VBScript");
  EXPECT_EQ(copy->GetPassCount(), 2);
  // The original's one evaluation was hit 1, so this is hit 2 of 2. It answers true although the
  // copy is disabled and STOPHERE is False: Evaluate leaves the enabled switch to its caller.
  EXPECT_TRUE(copy->Evaluate(FAction));  // the hit count came along
}

TEST_F(BreakPointTest, ListLookUpsAndSharedObjects) {
  auto list = std::make_shared<TActionBreakPointList>();
  IActionBreakPointPtr first = list->AddNewBreakPoint();
  EXPECT_TRUE(first->GetEnabled());
  EXPECT_EQ(first->GetConditionLang(), u"JavaScript");
  first->SetActionID(FAction->GetObjectID());
  String otherCase = FAction->GetObjectID();
  for (Char& c : otherCase) c = static_cast<Char>(std::tolower(c));
  auto lower = std::make_shared<TActionBreakPoint>();
  lower->SetActionID(otherCase);
  // Placed first, so a look-up that ignored case would find this one instead.
  list->Insert(lower, 0);
  EXPECT_EQ(list->GetByAction(FAction), first);
  EXPECT_EQ(list->IndexOf(first), 1);

  auto other = std::make_shared<TActionBreakPointList>();
  other->AddList(list);
  // AddList shares the breakpoint objects, so a change through one list shows in the other, while
  // removing an entry affects only the list it is removed from.
  other->GetByIndex(1)->SetPassCount(9);
  EXPECT_EQ(first->GetPassCount(), 9);
  other->Remove(lower);
  EXPECT_EQ(other->GetCount(), 1);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(other->GetByIndex(5), nullptr);

  // Actions make theirs through the container, named after themselves.
  FAction->CreateBreakPoint();
  ASSERT_NE(FAction->GetBreakPoint(), nullptr);
  EXPECT_EQ(FAction->GetBreakPoint()->GetActionID(), FAction->GetObjectID());
}

}  // namespace
}  // namespace ql
