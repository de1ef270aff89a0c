// The action group and the comment: the group's local variables, seen only by its children, stored
// before its child actions and read back into its namespace; the designer's search and replace
// over them; and what the comment is.
#include "core/builtinactions/GroupAction.h"

#include <gtest/gtest.h>

#include "core/actions/TestSupport.h"
#include "core/builtinactions/CommentAction.h"
#include "core/builtinactions/TestSupport.h"
#include "core/foundation/Utils.h"
#include "core/messaging/RecordingChannel.h"
#include "core/project/TestSupport.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/project/dsl/ProjectWriterDSL.h"
#include "platform/rtl/Encoding.h"

namespace ql::bitest {
namespace {

using acttest::TTestCopyAction;

// Checks that a group's local variables hide outer ones of the same name from its children alone,
// that they come back from a saved file unchanged, and that namespaces follow a subtree when it
// moves. Two smaller tests cover search and replace over the locals and the inert comment action.
// The last one compares lookups with the remembered answers switched off and on. Tests that build
// a project use this fixture, which makes the test action types known first; the others build a
// small tree or a lone group.
class GroupActionTest : public projtest::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    acttest::RegisterTestActionTypes();
  }
};

// The given text becomes the default value. A test that expands the name then gives it a current
// value, through ResetLocalVariables or SetAsString.
IVariablePtr AddLocal(TGroupAction& group, const String& name, const String& value) {
  return group.GetVariableNameSpace()->AddVariable(name, String(), btString, String(), value, false, false, false,
                                                   String(), String());
}

// OUT exists twice, as "project" in the project and as "group" in the group, so the text an action
// expands tells which namespace it looked in.
TEST_F(GroupActionTest, LocalVariablesAreSeenByTheChildrenOnlyAndStoredBeforeThem) {
  auto project = TQLProject::Create();
  project->GetVariables()
      ->AddVariable(u"OUT", String(), btString, String(), u"project", false, false, false, String(), String())
      ->SetAsString(u"project");
  IQLActionPtr root = project->GetActionLists()->GetStartActionList()->GetRootAction();
  auto group = std::make_shared<TGroupAction>();
  group->SetParent(root);
  AddLocal(*group, u"OUT", u"group");
  // Copies the default "group" into the current value; the child below expands the current value.
  group->ResetLocalVariables();
  auto inside = std::make_shared<TTestCopyAction>();
  inside->SetTargetFolder(u"%OUT%");
  inside->SetParent(group);
  auto after = std::make_shared<TTestCopyAction>();
  after->SetTargetFolder(u"%OUT%");
  after->SetParent(root);

  auto context = std::make_shared<TRecordingContext>();
  // The three actions run singly, without a tree walk. The group itself sends no message, so
  // message 0 comes from the action inside it and message 1 from the one after it.
  ASSERT_TRUE(RunOnce(*group, context));
  ASSERT_TRUE(RunOnce(*inside, context));
  ASSERT_TRUE(RunOnce(*after, context));
  ASSERT_EQ(context->Messages.size(), 2u);
  EXPECT_EQ(context->Messages[0].Text, u"Copying to group");
  EXPECT_EQ(context->Messages[1].Text, u"Copying to project");
  EXPECT_TRUE(group->ActionHasVariables());
  EXPECT_EQ(group->GetDefinedVariables()->ToVector(), std::vector<String>{u"OUT"});
  EXPECT_EQ(group->GetVariableNameSpace()->GetNameSpaceScope(), vtLocal);

  const String file = Path("group.qlp8");
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(project, file, TEncoding::UTF8()));
  const std::string bytes = ReadBytes(file);
  // "action.group" is 12 characters long, so the search starts just behind it. Otherwise it would
  // find the "group" inside the type name instead of the variable's stored value.
  const size_t variable = bytes.find("group", bytes.find("action.group") + 12);
  ASSERT_NE(variable, std::string::npos);
  EXPECT_LT(variable, bytes.find("action.test.copy")) << bytes;

  TDSLProjectReader reader(cCurrentProjectFileVersion);
  auto loaded = std::dynamic_pointer_cast<TQLProject>(reader.LoadFromFile(file));
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(reader.GetLoadWarnings().empty());
  IQLActionPtr loadedRoot = loaded->GetActionLists()->GetStartActionList()->GetRootAction();
  auto loadedGroup = std::dynamic_pointer_cast<TGroupAction>(loadedRoot->GetChildAction(0));
  ASSERT_NE(loadedGroup, nullptr);
  ASSERT_EQ(loadedGroup->GetChildActionCount(), 1);
  // A plain action has no namespace of its own and answers with the group's, so the very same
  // object is expected here, not an equal one. The group's namespace must in turn hang under the
  // root's, a link that is not stored but made while loading.
  IVariableNameSpacePtr ns = loadedGroup->GetChildAction(0)->GetVariableNameSpace();
  EXPECT_EQ(ns, loadedGroup->GetVariableNameSpace());
  EXPECT_TRUE(ns->ContainsVariable(u"OUT"));
  EXPECT_EQ(ns->GetParentNamespace(), loadedRoot->GetVariableNameSpace());
  const String again = Path("again.qlp8");
  // Writing the loaded project again must give the same bytes, which catches a variable or child
  // that was lost, doubled or put in another order on the way in.
  ASSERT_TRUE(TDSLProjectWriter().WriteToFile(loaded, again, TEncoding::UTF8()));
  EXPECT_EQ(ReadBytes(again), bytes);
}

// SetParent(nullptr) clears the namespace link at once, and the later GetVariableNameSpace must
// not bring the old parent back from a remembered check.
TEST(GroupAction, DetachedGroupLeavesItsParentsNamespace) {
  TTree tree;
  auto group = tree.Add<TGroupAction>();
  EXPECT_EQ(group->GetVariableNameSpace()->GetParentNamespace(), tree.FNameSpace);
  group->SetParent(nullptr);
  EXPECT_EQ(group->GetVariableNameSpace()->GetParentNamespace(), nullptr);
  EXPECT_EQ(group->GetActionName(), u"Action Group");
}

// A subtree moved to another tree, and deeper into it, hangs its groups' namespaces under the new
// place: names and the message channel are found there, through the groups and the plain actions
// between them.
TEST(GroupAction, AMovedSubtreeSeesTheNamespaceAndChannelOfItsNewPlace) {
  // Both trees define WHERE and have their own channel, so a link left on the old tree shows up as
  // a wrong value, a wrong channel or a wrong top namespace.
  TTree from, to;
  auto fromChannel = std::make_shared<TRecordingMessageChannel>();
  auto toChannel = std::make_shared<TRecordingMessageChannel>();
  from.FNameSpace->SetMessageChannel(fromChannel);
  to.FNameSpace->SetMessageChannel(toChannel);
  from.AddVariable(u"WHERE", u"from");
  to.AddVariable(u"WHERE", u"to");
  // The nest is outer, moved, plain, inner, leaf, from the top down. The plain action between two
  // groups matters: inner has to find moved's namespace through it.
  auto outer = from.Add<TGroupAction>();
  auto moved = from.Add<TGroupAction>(outer);
  AddLocal(*moved, u"MOVED", u"kept");
  auto plain = from.Add<TTestCopyAction>(moved);
  auto inner = from.Add<TGroupAction>(plain);
  auto leaf = from.Add<TTestCopyAction>(inner);
  // Everything is asked from the leaf, the deepest action, so an answer is right only if each link
  // above it is. MOVED is checked too, since the subtree must keep its own variables wherever it
  // goes.
  auto sees = [&](const IVariableNameSpacePtr& top, const IMessageChannelPtr& channel, const String& where) {
    const IVariableNameSpacePtr ns = leaf->GetVariableNameSpace();
    EXPECT_EQ(ns, inner->GetVariableNameSpace());
    EXPECT_EQ(ns->GetParentNamespace(), moved->GetVariableNameSpace());
    EXPECT_EQ(ns->GetRootVariableNamespace(), top);
    EXPECT_EQ(ns->GetMessageChannel(), channel);
    EXPECT_EQ(VarToStr(ns->GetVariableValue(u"WHERE")), where);
    EXPECT_TRUE(ns->IsVariableDefined(u"MOVED"));
  };
  // Besides giving the starting point, this first look leaves the groups with remembered link
  // checks, which the moves below must make stale.
  sees(from.FNameSpace, fromChannel, u"from");
  EXPECT_EQ(moved->GetVariableNameSpace()->GetParentNamespace(), outer->GetVariableNameSpace());

  // Only the top of the subtree gets a new parent. The link from inner to moved stays as it was,
  // and outer must have lost its child.
  moved->SetParent(to.FRoot);
  sees(to.FNameSpace, toChannel, u"to");
  EXPECT_EQ(moved->GetVariableNameSpace()->GetParentNamespace(), to.FNameSpace);
  EXPECT_EQ(outer->GetChildActionCount(), 0);

  // Deeper into the new tree, under a group of its own below a plain action.
  auto host = to.Add<TTestCopyAction>();
  // The host group's WHERE has an empty default and is set directly to "host". It hides the "to"
  // of the tree's root, while the top namespace and the channel remain those of the tree.
  auto hostGroup = to.Add<TGroupAction>(host);
  AddLocal(*hostGroup, u"WHERE", String())->SetAsString(u"host");
  moved->SetParent(hostGroup);
  sees(to.FNameSpace, toChannel, u"host");
  EXPECT_EQ(moved->GetVariableNameSpace()->GetParentNamespace(), hostGroup->GetVariableNameSpace());

  // The new tree's root given another namespace, and back to where it came from.
  auto other = std::make_shared<TVariableNamespace>();
  // No group changes its parent here; only the root's namespace is exchanged. The leaf must still
  // reach the new one, so the groups may not rely on a link checked earlier.
  to.FRoot->SetVariableNameSpace(other);
  EXPECT_EQ(leaf->GetVariableNameSpace()->GetRootVariableNamespace(), other);
  moved->SetParent(outer);
  sees(from.FNameSpace, fromChannel, u"from");
}

TEST(GroupAction, SearchAndReplaceReachTheLocalVariables) {
  vartest::EnsureVariableTypes();
  auto group = std::make_shared<TGroupAction>();
  AddLocal(*group, u"BIN", u"C:\\out");
  AddLocal(*group, u"LIB", u"c:\\OUT");
  std::vector<String> hits;
  // BIN matches by value only, LIB by name and by value, which makes three hits. They come in the
  // order of the variables, the name before the value.
  group->DoInternalSearch([](const String& text) { return ContainsText(text, u"out") || text == u"LIB"; },
                          [&](const String& property, const String& text) { hits.push_back(property + u"|" + text); });
  EXPECT_EQ(hits, (std::vector<String>{u"Variable: BIN.DefaultValue|C:\\out", u"Variable.Name|LIB",
                                       u"Variable: LIB.DefaultValue|c:\\OUT"}));

  // A replace compares the whole default value, not a part of it. With case heeded, "C:\out" fits
  // BIN but not LIB's "c:\OUT"; the second call ignores case and takes LIB too. The property name
  // is matched without regard to case in both.
  group->DoInternalReplace(u"LocalVariable.DefaultValue", u"C:\\out", u"/build", false);
  EXPECT_EQ(group->GetVariableNameSpace()->GetVariable(u"BIN")->GetDefaultValue(), u"/build");
  EXPECT_EQ(group->GetVariableNameSpace()->GetVariable(u"LIB")->GetDefaultValue(), u"c:\\OUT");
  group->DoInternalReplace(u"localvariable.defaultvalue", u"C:\\out", u"/build", true);
  EXPECT_EQ(group->GetVariableNameSpace()->GetVariable(u"LIB")->GetDefaultValue(), u"/build");
  // BIN's value equals the old text at this point, so only the check of the property name keeps it
  // from being changed.
  group->DoInternalReplace(u"Variable.Name", u"/build", u"x", true);
  EXPECT_EQ(group->GetVariableNameSpace()->GetVariable(u"BIN")->GetDefaultValue(), u"/build");
}

TEST(CommentAction, DoesNothingAndOffersNeitherScriptsNorFailureOptions) {
  TTree tree;
  auto comment = tree.Add<TCommentAction>();
  EXPECT_TRUE(RunOnce(*comment, tree.Context));
  EXPECT_TRUE(tree.Context->Messages.empty());
  EXPECT_EQ(comment->GetActionType(), atCommentAction);
  EXPECT_TRUE(comment->IsComment());
  EXPECT_FALSE(comment->GetIsRunable());
  EXPECT_EQ(comment->GetScriptCount(), 1);
  EXPECT_EQ(comment->GetActionTextColor(), 8421376u);
  TStringList hidden;
  comment->GetHiddenProperties(hidden);
  // IndexOf gives a negative number for a name that is not in the list, so 0 or more means the
  // property is hidden.
  for (const Char* name : {u"IgnoreFailure", u"PauseInterval", u"Enabled"}) EXPECT_GE(hidden.IndexOf(name), 0);
  EXPECT_EQ(comment->ClassInfo().SerializeAs(), u"action.comment");
}

// A deep nest, built top down and bottom up, answers the same with the remembered answers (the
// child-error generation, the namespace link checked once per walk) as with the plain walk.
TEST_F(GroupActionTest, ADeepNestAnswersTheSameWithTheFastPathsOnOrOff) {
  struct TAnswers {
    std::vector<bool> ErrorsBelow, ErrorsAfterReset;
    std::vector<String> Seen;
    bool operator==(const TAnswers&) const = default;
  };
  // Builds a fresh project on each call, so nothing remembered in one mode can leak into the
  // answers of the other.
  const auto answer = [](bool bottomUp) {
    auto project = TQLProject::Create();
    project->GetVariables()
        ->AddVariable(u"OUT", String(), btString, String(), u"project", false, false, false, String(), String())
        ->SetAsString(u"project");
    IQLActionPtr root = project->GetActionLists()->GetStartActionList()->GetRootAction();
    std::vector<std::shared_ptr<TGroupAction>> groups;
    for (int i = 0; i < 60; ++i) groups.push_back(std::make_shared<TGroupAction>());
    auto leaf = std::make_shared<TTestCopyAction>();
    // Bottom up, each group is attached to a parent that has no parent yet, and the chain reaches
    // the project only with the last call. Top down, each new link is complete at once.
    if (bottomUp) {
      leaf->SetParent(groups.back());
      for (size_t i = groups.size() - 1; i > 0; --i) groups[i]->SetParent(groups[i - 1]);
      groups.front()->SetParent(root);
    } else {
      groups.front()->SetParent(root);
      for (size_t i = 1; i < groups.size(); ++i) groups[i]->SetParent(groups[i - 1]);
      leaf->SetParent(groups.back());
    }
    // Groups 0 to 29 lie above this variable and must see the project's value; groups 30 to 59 and
    // the leaf must see "group 30".
    AddLocal(*groups[30], u"OUT", u"group 30");
    groups[30]->ResetLocalVariables();
    TAnswers result;
    // The error is set on the leaf alone and must show in all 60 groups. Asking before the reset
    // leaves remembered answers behind, which the reset then has to undo.
    leaf->SetActionStatus(bsError);
    for (const auto& group : groups) result.ErrorsBelow.push_back(group->GetHasChildErrors());
    leaf->ResetBuildStatus();
    for (const auto& group : groups) result.ErrorsAfterReset.push_back(group->GetHasChildErrors());
    for (const auto& group : groups)
      result.Seen.push_back(group->GetVariableNameSpace()->ResolveVariable(u"OUT")->GetAsString());
    result.Seen.push_back(leaf->GetVariableNameSpace()->ResolveVariable(u"OUT")->GetAsString());
    return result;
  };
  for (const bool bottomUp : {false, true}) {
    // The switch is global. Each round ends with the fast paths on, so tests that run later find
    // them on.
    SetFastPathsOn(false);
    const TAnswers plain = answer(bottomUp);
    SetFastPathsOn(true);
    const TAnswers fast = answer(bottomUp);
    EXPECT_TRUE(plain == fast) << "bottom up: " << bottomUp;
    // Fixed values are checked as well, since two equal but wrong answers would pass the
    // comparison above.
    EXPECT_EQ(plain.ErrorsBelow, std::vector<bool>(60, true));
    EXPECT_EQ(plain.ErrorsAfterReset, std::vector<bool>(60, false));
    EXPECT_EQ(plain.Seen[0], u"project");
    EXPECT_EQ(plain.Seen[31], u"group 30");
    EXPECT_EQ(plain.Seen.back(), u"group 30");
  }
}

}  // namespace
}  // namespace ql::bitest
