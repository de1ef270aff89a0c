// If .. Then, Else and If Prev Action Failed: the sixteen operators with the kind each comparison
// takes from its texts, the log of a run, several terms and short-circuiting, the stored operator
// strings, descriptions, and which children run after each decision.
#include "core/builtinactions/IfThenAction.h"

#include <gtest/gtest.h>

#include "core/builtinactions/CommentAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/SwitchCaseActions.h"
#include "core/builtinactions/TestSupport.h"

namespace ql::bitest {
namespace {

// The log line of the term of a one-term run: the message before the closing one.
String TermLine(const TTree& tree) {
  // The closing message is last in the list, so the term line sits at size minus two. A run that
  // logged five messages gives index 3, and one with fewer than two gives an empty string instead
  // of an index below zero.
  const std::vector<String> texts = tree.Texts();
  return texts.size() >= 2 ? texts[texts.size() - 2] : String();
}

// The log line is checked beside the result because it shows which kind was chosen. 10 < 9 is
// false as integers, while 10 < 9x is true because 9x is no number and the texts are compared,
// with 1 sorting before 9. The rows also fix the use of case: the substring test tells LO from lo,
// while string equality, CSV membership and the starts and ends tests ignore case.
TEST(IfThenAction, OperatorsCompareByTheKindBothSidesFit) {
  struct TCase {
    const char16_t *Left, *Op, *Right;
    bool Result;
    const char16_t* Line;
  } cases[] = {
      {u"10", u"<", u"9", false, u"     10 < 9  [integer comparison evaluates false]"},
      {u"10", u"<", u"9x", true, u"     10 < 9x  [string comparison evaluates true]"},
      {u"1.5", u"=", u"1.50", true, u"     1.5 = 1.50  [floating point comparison evaluates true]"},
      {u"true", u"=", u"TRUE", true, u"     true = TRUE  [boolean comparison evaluates true]"},
      {u"false", u"<", u"true", true, u"     false < true  [boolean comparison evaluates true]"},
      {u"abc", u"=", u"ABC", true, u"     abc = ABC  [string comparison evaluates true]"},
      {u"5", u"<>", u"5", false, u"     5 <> 5  [integer comparison evaluates false]"},
      {u"5", u"<=", u"5", true, u"     5 <= 5  [integer comparison evaluates true]"},
      {u"6", u">=", u"7", false, u"     6 >= 7  [integer comparison evaluates false]"},
      {u"b", u">", u"A", true, u"     b > A  [string comparison evaluates true]"},
      {u"Release", u"matches Regular Expression", u"^rel", true,
       u"     \"Release\" matches Regular Expression \"^rel\""},
      {u"Release", u"does not match Regular Expression", u"^rel", false,
       u"     \"Release\" does not match Regular Expression \"^rel\""},
      {u"lo", u"is in", u"Hello", true, u"     \"lo\" is in \"Hello\""},
      {u"LO", u"is in", u"Hello", false, u"     \"LO\" is in \"Hello\""},
      {u"LO", u"is not in", u"Hello", true, u"     \"LO\" is not in \"Hello\""},
      {u"B", u"is in CSV", u"a,b, c", true, u"     \"B\" is in CSV \"a,b, c\""},
      {u"c", u"is in CSV", u"a,b, c", false, u"     \"c\" is in CSV \"a,b, c\""},  // items are not trimmed
      {u"c", u"is not in CSV", u"a,b, c", true, u"     \"c\" is not in CSV \"a,b, c\""},
      {u"Hello", u"starts with", u"hEL", true, u"     \"Hello\" starts with \"hEL\""},
      {u"Hello", u"does not start with", u"hEL", false, u"     \"Hello\" does not start with \"hEL\""},
      {u"Hello", u"ends with", u"LO", true, u"     \"Hello\" ends with \"LO\""},
      {u"Hello", u"does not end with", u"x", true, u"     \"Hello\" does not end with \"x\""},
  };
  for (const TCase& c : cases) {
    TTree tree;
    auto ifThen = tree.Add<TQLIfThenAction>();
    ifThen->SetValue1(c.Left);
    // The operator is looked up from its display string, so the table covers that lookup too.
    // Unknown text would come back as coEqual, and a misspelled row then shows up as a wrong log
    // line.
    ifThen->SetIfOperator(TQLIfThenAction::GetOperatorFromString(c.Op));
    ifThen->SetValue2(c.Right);
    // RunOnce must succeed even on rows whose comparison is false, since a false comparison is a
    // normal outcome of the action and not a failure. The difference appears in the status below,
    // which is bsCompletedSkipped for false.
    ASSERT_TRUE(RunOnce(*ifThen, tree.Context)) << ToUtf8(c.Line);
    EXPECT_EQ(ifThen->TestResult(), c.Result) << ToUtf8(c.Line);
    EXPECT_EQ(TermLine(tree), String(c.Line));
    EXPECT_EQ(ifThen->GetActionStatus(), c.Result ? bsCompleted : bsCompletedSkipped) << ToUtf8(c.Line);
  }
}

TEST(IfThenAction, LogOfARunWithExpandedAndShortenedSides) {
  TTree tree;
  // Twenty-six letters and eight digits make 34 characters, one more than the log shows in full.
  // The 33-character text is its prefix and stays whole, so the two sides test both sides of the
  // limit.
  const String long34 = u"abcdefghijklmnopqrstuvwxyz01234567";
  const String long33 = long34.substr(0, 33);
  tree.AddVariable(u"LONG", long34);
  auto ifThen = tree.Add<TQLIfThenAction>();
  ifThen->SetValue1(u"%LONG%");
  ifThen->SetValue2(long33);
  ifThen->SetIfOperator(coNotEqual);
  ASSERT_TRUE(RunOnce(*ifThen, tree.Context));
  // The expression line keeps %LONG% as typed and the line after it shows the expanded value. The
  // long side is cut to 30 characters plus three dots, which is 33 again.
  EXPECT_EQ(tree.Texts(),
            (std::vector<String>{
                u"Expression:",
                u"     If ( %LONG% <> " + long33 + u" ) ",
                u"Expanded Values:",
                u"     " + long34.substr(0, 30) + u"... <> " + long33 + u"  [string comparison evaluates true]",
                u"Expression evaluated True - child actions will be run",
            }));
  EXPECT_EQ(tree.Context->Messages.back().Tag, TStatusTag::Success);
  // The title takes the unexpanded sides and does not shorten the 33-character one.
  EXPECT_EQ(tree.Context->Titles, std::vector<String>{u"If [%LONG%] <> [" + long33 + u"]  [ True ]"});
}

// The three terms are true, false and true, since X holds 3. With jwAnd the second term settles
// the result after two lines, and with jwOr the first does after one. Turning short-circuiting off
// must change the number of logged terms but not the result.
TEST(IfThenAction, TermsJoinAndStopAtTheFirstThatDecides) {
  struct TCase {
    TQLIfTermJoiner Joiner;
    bool ShortCircuit;
    bool Result;
    size_t TermLines;
  } cases[] = {
      {jwAnd, true, false, 2},  // the third term is neither expanded nor logged
      {jwAnd, false, false, 3},
      {jwOr, true, true, 1},
      {jwOr, false, true, 3},
  };
  for (const TCase& c : cases) {
    TTree tree;
    tree.AddVariable(u"X", u"3");
    auto ifThen = tree.Add<TQLIfThenAction>();
    // Line n of the left, operator and right lists together forms term n, so the three stored
    // strings need matching line counts to describe three full terms.
    ifThen->SetLHSStorageString(u"1\r\n2\r\n%X%\r\n");
    ifThen->SetOperatorsStorageString(u"=\r\n=\r\n=\r\n");
    ifThen->SetRHSStorageString(u"1\r\n3\r\n3\r\n");
    ifThen->SetTermJoiner(c.Joiner);
    ifThen->SetShortCircuitEvaluation(c.ShortCircuit);
    ifThen->SetResultInLogTitle(false);
    ASSERT_TRUE(RunOnce(*ifThen, tree.Context));
    EXPECT_EQ(ifThen->TestResult(), c.Result);
    const std::vector<String> texts = tree.Texts();
    // Matching on the shared wording counts evaluated terms whatever their kind or result, and
    // leaves out the heading and closing messages.
    const size_t terms = std::count_if(texts.begin(), texts.end(),
                                       [](const String& t) { return t.find(u"comparison evaluates") != String::npos; });
    EXPECT_EQ(terms, c.TermLines) << int(c.Joiner) << c.ShortCircuit;
    // The expression line lists the terms that short-circuiting later leaves out as well, because
    // it describes the condition and not the evaluation.
    EXPECT_EQ(texts[1], c.Joiner == jwAnd ? u"     If ( 1 = 1 ) and ( 2 = 3 ) and ( %X% = 3 ) "
                                          : u"     If ( 1 = 1 ) or ( 2 = 3 ) or ( %X% = 3 ) ");
    EXPECT_TRUE(tree.Context->Titles.empty());
  }
}

TEST(IfThenAction, BadInputFailsTheAction) {
  TTree tree;
  auto ifThen = tree.Add<TQLIfThenAction>();
  // The operator list must be emptied too. A new action already holds one "=", and as the term
  // count follows the longest list, that entry alone would make one term with two empty sides.
  ifThen->SetOperatorsStorageString(String());
  ifThen->SetLHSStorageString(String());
  ifThen->SetRHSStorageString(String());
  EXPECT_FALSE(RunOnce(*ifThen, tree.Context));
  EXPECT_EQ(tree.Texts(), std::vector<String>{u"Error : No terms specified for evaluation."});

  tree.Context->Messages.clear();
  ifThen->SetValue1(u"abc");
  ifThen->SetIfOperator(coRegExpMatch);
  ifThen->SetValue2(u"(");
  EXPECT_FALSE(RunOnce(*ifThen, tree.Context));
  const String last = tree.Texts().back();
  // Searching backwards from position 0 can match there and nowhere else, which makes this a
  // prefix test. The text after the prefix is the reason for the bad pattern and is left
  // unchecked.
  EXPECT_EQ(last.rfind(u"Error : Could not evaluate expression \"(\" : ", 0), 0u) << ToUtf8(last);
  EXPECT_EQ(tree.Context->Messages.back().Tag, TStatusTag::Error);
}

TEST(IfThenAction, StoredOperatorsAndDescriptions) {
  // Surrounding blanks are ignored, and the two RegExp spellings are accepted beside the display
  // strings. Case does count: "IS IN" is not recognised and falls back to coEqual.
  EXPECT_EQ(TQLIfThenAction::GetOperatorFromString(u" <= "), coLessThanOrEqual);
  EXPECT_EQ(TQLIfThenAction::GetOperatorFromString(u"matches RegExp"), coRegExpMatch);
  EXPECT_EQ(TQLIfThenAction::GetOperatorFromString(u"does not match RegExp"), coNotRegExpMatch);
  EXPECT_EQ(TQLIfThenAction::GetOperatorFromString(u"IS IN"), coEqual);
  // The loop relies on the enumerators being consecutive from coEqual to coNotEndsWith. An
  // operator added after the last one is not covered until the bound moves.
  for (int op = coEqual; op <= coNotEndsWith; ++op)
    EXPECT_EQ(TQLIfThenAction::GetOperatorFromString(IfOperatorString(static_cast<TQLIfOperator>(op))), op);

  TQLIfThenAction ifThen;
  EXPECT_EQ(ifThen.GetOperatorsStorageString(), u"=\r\n");
  EXPECT_EQ(ifThen.GetDescription(), u"If [] = []");
  ifThen.SetValue1(u"%A%");
  // Index 1 lies past the end of the one-entry operator list, so setting it extends the list. The
  // count then pads both value lists to two, which gives Put a second line to write to.
  ifThen.SetOperators(1, coLessThan);
  EXPECT_EQ(ifThen.GetTermCount(), 2);
  ifThen.GetRHSValues().Put(1, u"9");
  EXPECT_EQ(ifThen.GetDescription(), u"If [%A%] = []  or  [] < [9]");
  ifThen.SetTermJoiner(jwAnd);
  EXPECT_EQ(ifThen.GetDescription(), u"If [%A%] = []  and  [] < [9]");
  // Removing a term takes the same index out of the three lists, so the rest stay paired. With a
  // single term left the joiner no longer appears in the description.
  ifThen.DeleteTerm(0);
  EXPECT_EQ(ifThen.GetDescription(), u"If [] < [9]");
}

// The group between If and Else is there to show that Else looks past siblings that make no
// decision. The order of the walk proves that one branch runs and the other is passed over.
TEST(IfThenAction, ElsePairsWithTheNearestDecisionBeforeIt) {
  for (bool holds : {true, false}) {
    TTree tree;
    auto ifThen = tree.Add<TQLIfThenAction>();
    ifThen->SetValue1(holds ? u"a" : u"b");
    ifThen->SetValue2(u"a");
    auto thenChild = tree.Add<TGroupAction>(ifThen, u"then");
    auto between = tree.Add<TGroupAction>(nullptr, u"between");
    auto elseAction = tree.Add<TQLElseAction>();
    auto elseChild = tree.Add<TGroupAction>(elseAction, u"else");
    const std::vector<IQLActionPtr> ran = tree.Walk();
    if (holds)
      EXPECT_EQ(ran, (std::vector<IQLActionPtr>{ifThen, thenChild, between, elseAction}));
    else
      EXPECT_EQ(ran, (std::vector<IQLActionPtr>{ifThen, between, elseAction, elseChild}));
    EXPECT_EQ(elseAction->GetActionStatus(), holds ? bsCompletedSkipped : bsCompleted);
  }

  TTree tree;
  tree.Add<TGroupAction>();
  // A plain group before the Else is no decision and the parent is no switch, so there is nothing
  // to go against and the action fails.
  auto orphan = tree.Add<TQLElseAction>();
  EXPECT_FALSE(RunOnce(*orphan, tree.Context));
  EXPECT_EQ(tree.Texts().back(),
            u"Error : Previous Sibling Action must be an \"If Then\" Action, or the Parent Action must be a Switch "
            u"Action!");
}

TEST(IfThenAction, ElseInsideASwitchMustBeItsLastChild) {
  TTree tree;
  auto switchAction = tree.Add<TQLSwitchAction>();
  switchAction->SetSwitchValue(u"x");
  auto elseAction = tree.Add<TQLElseAction>(switchAction);
  tree.Add<TCommentAction>(switchAction);
  // The switch runs without complaint; the wrong position of the Else is reported when the Else
  // itself runs, because a comment action follows it.
  ASSERT_TRUE(RunOnce(*switchAction, tree.Context));
  EXPECT_FALSE(RunOnce(*elseAction, tree.Context));
  EXPECT_EQ(tree.Texts().back(), u"Error : Else must be the last child of Switch!");
}

// An ignored error still counts as a failure here. The status is set by hand, so the earlier group
// need not run.
TEST(IfPrevFailedAction, RunsItsChildrenOnlyAfterAFailure) {
  struct TCase {
    TQLActionStatus Previous;
    bool Runs;
  } cases[] = {{bsError, true}, {bsErrorIgnored, true}, {bsCompleted, false}};
  for (const TCase& c : cases) {
    TTree tree;
    auto previous = tree.Add<TGroupAction>();
    // This comment action stands directly before the check, yet the expected results follow the
    // group above it, so the check must look past comments.
    tree.Add<TCommentAction>();
    auto check = tree.Add<TQLIfPrevFailedAction>();
    auto child = tree.Add<TGroupAction>(check);
    auto after = tree.Add<TGroupAction>();
    previous->SetActionStatus(c.Previous);
    ASSERT_TRUE(RunOnce(*check, tree.Context));
    EXPECT_EQ(check->TestResult(), c.Runs);
    EXPECT_EQ(tree.Texts().back(), c.Runs ? u"Previous action failed, child actions will be run"
                                          : u"Previous action succeeded, child actions will not be run");
    // The decision steers the walk: after a failure the child comes next, otherwise the sibling
    // after the check.
    EXPECT_EQ(check->GetNextAction(tree.Context, check), c.Runs ? IQLActionPtr(child) : IQLActionPtr(after));
  }
  TTree tree;
  auto first = tree.Add<TQLIfPrevFailedAction>();
  EXPECT_FALSE(RunOnce(*first, tree.Context));
  EXPECT_EQ(tree.Texts().back(), u"Error : Action has no Previous Sibling!");
}

}  // namespace
}  // namespace ql::bitest
