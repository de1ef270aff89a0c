// Switch and Case: which case runs, the comparisons, the else when none matched, and the switch
// and case that are used wrongly.
#include "core/builtinactions/SwitchCaseActions.h"

#include <gtest/gtest.h>

#include "core/builtinactions/CommentAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/IfThenAction.h"
#include "core/builtinactions/TestSupport.h"

namespace ql::bitest {
namespace {

struct TSwitchTree : TTree {
  std::shared_ptr<TQLSwitchAction> Switch;
  std::shared_ptr<TGroupAction> After;
  std::vector<std::shared_ptr<TGroupAction>> Bodies;  // one child under each case and the else

  TSwitchTree(const String& value, const std::vector<std::pair<String, bool>>& cases, bool withElse) {
    Switch = Add<TQLSwitchAction>();
    Switch->SetSwitchValue(value);
    for (const auto& [caseValue, regex] : cases) {
      auto c = Add<TQLCaseAction>(Switch);
      c->SetCaseValue(caseValue);
      c->SetUseRegex(regex);
      Bodies.push_back(Add<TGroupAction>(c, u"body of " + caseValue));
    }
    if (withElse) Bodies.push_back(Add<TGroupAction>(Add<TQLElseAction>(Switch), u"body of else"));
    After = Add<TGroupAction>(nullptr, u"after");
  }
  // Which bodies ran, and whether the walk went on after the switch.
  std::vector<int> RanBodies(bool& reachedAfter) {
    const std::vector<IQLActionPtr> ran = Walk();
    std::vector<int> bodies;
    for (size_t i = 0; i < Bodies.size(); ++i)
      if (std::find(ran.begin(), ran.end(), Bodies[i]) != ran.end()) bodies.push_back(static_cast<int>(i));
    reachedAfter = !ran.empty() && ran.back() == After;
    return bodies;
  }
};

TEST(SwitchAction, TheFirstMatchingCaseRunsAndTheRunGoesOnAfterTheSwitch) {
  struct TCase {
    const char16_t* Value;
    std::vector<std::pair<String, bool>> Cases;
    bool Else;
    std::vector<int> Bodies;
  } cases[] = {
      {u"Release", {{u"debug", false}, {u"RELEASE", false}}, true, {1}},     // without case
      {u"Release", {{u"Release", false}, {u"release", false}}, false, {0}},  // only the first
      {u"Release", {{u"^rel", true}, {u"x", false}}, true, {0}},             // a pattern
      {u"Release", {{u"debug", false}, {u"^rel$", true}}, true, {2}},        // none: the else
      {u"Release", {{u"debug", false}}, false, {}},
  };
  for (const TCase& c : cases) {
    TSwitchTree tree(c.Value, c.Cases, c.Else);
    bool reachedAfter = false;
    EXPECT_EQ(tree.RanBodies(reachedAfter), c.Bodies) << ToUtf8(c.Cases[0].first);
    EXPECT_TRUE(reachedAfter);
  }

  TSwitchTree tree(u"Release", {{u"debug", false}, {u"RELEASE", false}, {u"Release", false}}, false);
  bool reachedAfter = false;
  tree.RanBodies(reachedAfter);
  EXPECT_EQ(tree.Texts(),
            (std::vector<String>{u"Switch value: Release", u"Case [debug] doesn't match", u"Case [RELEASE] matches"}));
  EXPECT_EQ(tree.Switch->GetDescription(), u"Switch [Release]");
  EXPECT_EQ(tree.Switch->GetChildAction(0)->GetDescription(), u"Case [debug]");
  EXPECT_EQ(tree.Switch->GetChildAction(0)->GetActionStatus(), bsCompletedSkipped);
}

TEST(SwitchAction, BadInput) {
  {  // a switch without cases runs and has nothing to choose from
    TSwitchTree tree(u"x", {}, false);
    bool reachedAfter = false;
    tree.RanBodies(reachedAfter);
    EXPECT_TRUE(reachedAfter);
    EXPECT_EQ(tree.Switch->GetActionStatus(), bsCompleted);
  }
  {  // an empty value fails unless allowed
    TSwitchTree tree(String(), {{u"a", false}}, false);
    EXPECT_FALSE(RunOnce(*tree.Switch, tree.Context));
    tree.Switch->SetAllowBlankValue(true);
    EXPECT_TRUE(RunOnce(*tree.Switch, tree.Context));
  }
  {  // a child that is no case, else or comment fails the switch before any case runs
    TSwitchTree tree(u"a", {{u"a", false}}, false);
    tree.Add<TCommentAction>(tree.Switch);
    tree.Add<TGroupAction>(tree.Switch);
    EXPECT_FALSE(RunOnce(*tree.Switch, tree.Context));
    EXPECT_EQ(tree.Texts().back(), u"Only Case or Else Actions may be child actions of the Switch Action");
  }
  {  // a pattern that does not compile fails its case
    TSwitchTree tree(u"a", {{u"(", true}}, false);
    ASSERT_TRUE(RunOnce(*tree.Switch, tree.Context));
    EXPECT_FALSE(RunOnce(tree.Switch->GetChildAction(0), tree.Context));
    EXPECT_EQ(tree.Texts().back().rfind(u"Error : ", 0), 0u);
  }
  {  // a case out of its switch
    TTree tree;
    auto lonely = tree.Add<TQLCaseAction>();
    EXPECT_FALSE(RunOnce(*lonely, tree.Context));
    EXPECT_EQ(tree.Texts().back(), u"Error : Parent Action not Switch Action!");
  }
}

}  // namespace
}  // namespace ql::bitest
