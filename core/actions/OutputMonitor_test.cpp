// Output monitors on a running action: recolouring, hiding and capturing lines, the verdicts
// after an attempt with their texts, bad patterns, termination, and the stored form.
#include "core/actions/OutputMonitor.h"

#include <gtest/gtest.h>

#include "core/actions/Root.h"
#include "core/actions/TestSupport.h"
#include "core/appservices/ioc/IoC.h"
#include "core/project/TestSupport.h"
#include "core/variables/Namespace.h"

namespace ql::acttest {
namespace {

// Logs lines through a started test action and looks at what reaches a recording context and what
// the monitor then decides. SetUp hangs the action under a root with a variable namespace; a test
// attaches a monitor, logs, and calls Verdict, which asks the last attached monitor for its result
// directly instead of running an attempt. Nothing resets a monitor on the way, so a test does that
// itself or attaches a new one. Captured values come back through the variable CAPTURED, which a
// test has to define first.
class OutputMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    projtest::EnsureProjectTypes();
    RegisterTestActionTypes();
    auto root = std::make_shared<TRootAction>();
    FNameSpace = std::make_shared<TVariableNamespace>();
    root->SetVariableNameSpace(FNameSpace);
    FRoot = root;
    FAction = Make<TTestCopyAction>();
    FAction->SetParent(root);
    FAction->StartAction(FContext);
  }
  std::shared_ptr<TQLActionOutputMonitor> Attach(TMonitorBehaviour behaviour, const String& match,
                                                 TMonitorMatchMode mode = mmString) {
    auto monitor = std::make_shared<TQLActionOutputMonitor>();
    monitor->SetBehaviour(behaviour);
    monitor->SetMatchMode(mode);
    monitor->SetMatchString(match);
    monitor->SetVariableName(u"CAPTURED");
    FAction->GetOutputMonitors().push_back(monitor);
    return monitor;
  }
  void DefineVariable(const String& name, TVariableType type = btString) {
    const String initial = type == btInteger ? u"0" : String();
    FNameSpace->AddVariable(name, String(), type, String(), initial, false, false, false, String(), String());
  }
  String Captured() { return FNameSpace->GetVariableValue(u"CAPTURED").AsString(); }
  // The verdict of the one attached monitor, with the messages of the attempt.
  bool Verdict(bool actionResult) { return FAction->GetOutputMonitors().back()->GetResult(actionResult, FAction); }

  std::shared_ptr<TRecordingContext> FContext = std::make_shared<TRecordingContext>();
  std::shared_ptr<TVariableNamespace> FNameSpace;
  IQLActionPtr FRoot;
  std::shared_ptr<TTestCopyAction> FAction;
};

// The match ignores case by default, so err finds ERR. One hit marks the whole two-line message,
// which also gains a closing line break.
TEST_F(OutputMonitorTest, FailIfFoundMarksTheLineAndFailsTheAttempt) {
  Attach(mbFailIfFound, u"err");
  FAction->LogWarning(u"compiling\r\nan ERR here");
  FAction->LogError(u"nothing to see");
  ASSERT_EQ(FContext->Messages.size(), 2u);
  EXPECT_EQ(FContext->Messages[0].Text, u"compiling\r\nan ERR here\r\n");
  EXPECT_EQ(FContext->Messages[0].Tag, TStatusTag::Error);
  EXPECT_EQ(FContext->Messages[1].Tag, TStatusTag::Information);  // a monitor recolours every line
  EXPECT_FALSE(Verdict(true));
  EXPECT_EQ(FContext->Messages.back().Text, u"Output Monitor : Failing because \"err\" found.");
  EXPECT_EQ(FContext->Messages.back().Tag, TStatusTag::Error);
}

// Covers both directions: two behaviours can turn a success into a failure, two a failure into a
// success. In and Out are the result before and after the monitor, and LineTag is the severity the
// logged line ends up with.
TEST_F(OutputMonitorTest, VerdictsOfTheFourJudgingBehaviours) {
  struct TCase {
    TMonitorBehaviour Behaviour;
    const Char* Line;
    bool In, Out;
    const Char* Text;  // the verdict message, none when the result passes unchanged
    TStatusTag LineTag;
  };
  const TCase cases[] = {
      {mbFailIfFound, u"no match", true, true, nullptr, TStatusTag::Information},
      {mbFailIfNotFound, u"no match", true, false, u"Output Monitor : Failing because \"ok\" not found.",
       TStatusTag::Error},
      {mbFailIfNotFound, u"ok", true, true, nullptr, TStatusTag::Success},
      {mbSucceedIfFound, u"ok", false, true, u"Output Monitor : Succeeding because \"ok\" found", TStatusTag::Success},
      {mbSucceedIfNotFound, u"no match", false, true, u"Output Monitor : Succeeding because \"ok\" not found",
       TStatusTag::Success},
      {mbSucceedIfNotFound, u"ok", false, false, nullptr, TStatusTag::Error},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Behaviour));
    // Messages and monitors of the case before must go, or back() and the count of one below would
    // speak of older output.
    FContext->Messages.clear();
    FAction->GetOutputMonitors().clear();
    Attach(c.Behaviour, u"ok");
    FAction->LogInfo(c.Line);
    EXPECT_EQ(FContext->Messages.back().Tag, c.LineTag);
    EXPECT_EQ(Verdict(c.In), c.Out);
    if (c.Text) {
      EXPECT_EQ(FContext->Messages.back().Text, c.Text);
    } else {
      EXPECT_EQ(FContext->Messages.size(), 1u);
    }
  }
}

// Just the first line counts. In "xa.by" letters touch the text; "a_b" and "axb" would match too
// if the dot were not escaped, giving 3 instead of 1.
TEST_F(OutputMonitorTest, WholeWordsTakeTheTextLiterally) {
  auto monitor = Attach(mbMatchCountToVariable, u"a.b");
  monitor->SetWholeWords(true);
  DefineVariable(u"CAPTURED", btInteger);
  for (const Char* line : {u"x a.b y", u"xa.by", u"a_b", u"axb"}) FAction->LogInfo(line);
  Verdict(true);
  EXPECT_EQ(FNameSpace->GetVariableValue(u"CAPTURED").AsInteger(), 1);
  EXPECT_EQ(FContext->Messages.back().Text,
            u"Output Monitor : 1 matches for \"a.b\". Count written to variable CAPTURED");
}

// The ? stands for the E of FAILED and the * for what lies between the D and NOW, so the first
// line matches while case is ignored.
TEST_F(OutputMonitorTest, WildcardsAndCase) {
  auto monitor = Attach(mbMatchCountToVariable, u"fail?d*now", mmWildcard);
  DefineVariable(u"CAPTURED", btInteger);
  FAction->LogInfo(u"FAILED right now");
  monitor->SetCaseSensitive(true);
  // Reset drops the count of the first line and the regex built before the case setting changed.
  // Without it the final count would be 3 instead of 1.
  monitor->Reset();
  FAction->LogInfo(u"FAILED right now");
  FAction->LogInfo(u"failed now");
  Verdict(true);
  EXPECT_EQ(FNameSpace->GetVariableValue(u"CAPTURED").AsInteger(), 1);
}

// The first message shrinks to its one matching line; the second loses both lines and is not sent
// at all.
TEST_F(OutputMonitorTest, SuppressingLines) {
  Attach(mbSuppressNonMatching, u"keep");
  FAction->LogInfo(u"drop one\r\nkeep this\r\ndrop two");
  FAction->LogInfo(u"nothing here\r\nnor here");
  ASSERT_EQ(FContext->Messages.size(), 1u);
  EXPECT_EQ(FContext->Messages[0].Text, u"keep this\r\n");

  FContext->Messages.clear();
  FAction->GetOutputMonitors().clear();
  Attach(mbSuppress, u"noise");
  FAction->LogInfo(u"some noise");
  FAction->LogError(u"real");
  ASSERT_EQ(FContext->Messages.size(), 1u);
  EXPECT_EQ(FContext->Messages[0].Text, u"real");
  EXPECT_EQ(FAction->GetErrorCount(), 1);  // counted before the monitors ran
}

// The two logged lines hold v1 to v4. With a regular expression the matched parts are captured,
// with plain text the whole line, hence "v3 and v4" in the last case.
TEST_F(OutputMonitorTest, CapturesIntoTheVariable) {
  DefineVariable(u"CAPTURED");
  struct TCase {
    TMonitorBehaviour Behaviour;
    TMonitorMatchMode Mode;
    const Char* Expected;
    const Char* Verdict;
  };
  const TCase cases[] = {
      {mbFirstMatchToVariable, mmRegex, u"v1",
       u"Output Monitor : Matching string for \"v\\d\" written to variable CAPTURED"},
      {mbLastMatchToVariable, mmRegex, u"v4", nullptr},
      {mbAllMatchesToVariable, mmRegex, u"v1\r\nv2\r\nv3\r\nv4",
       u"Output Monitor : 4 matches for \"v\\d\" written to variable CAPTURED"},
      {mbLastMatchToVariable, mmString, u"v3 and v4", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Behaviour));
    FAction->GetOutputMonitors().clear();
    Attach(c.Behaviour, c.Mode == mmRegex ? u"v\\d" : u"v", c.Mode);
    FAction->LogInfo(u"v1 and v2");
    FAction->LogInfo(u"v3 and v4");
    EXPECT_TRUE(Verdict(true));
    // CAPTURED is not cleared between cases, but each expected value differs from the one before,
    // so a stale value would show.
    EXPECT_EQ(Captured(), c.Expected);
    // Null here leaves the text unchecked; it does not mean that no message was sent.
    if (c.Verdict) {
      EXPECT_EQ(FContext->Messages.back().Text, c.Verdict);
    }
  }
}

TEST_F(OutputMonitorTest, NoMatchStillWritesACountOfZero) {
  DefineVariable(u"CAPTURED", btInteger);
  // Starting from 7 tells a written zero from a variable left alone.
  FNameSpace->SetVariableValue(u"CAPTURED", Variant(7));
  Attach(mbMatchCountToVariable, u"zzz");
  FAction->LogInfo(u"abc");
  EXPECT_TRUE(Verdict(true));
  EXPECT_EQ(FNameSpace->GetVariableValue(u"CAPTURED").AsInteger(), 0);
  EXPECT_EQ(FContext->Messages.back().Text,
            u"Output Monitor : 0 matches for \"zzz\". Count written to variable CAPTURED");
}

// The bracket is left open, so building the regex throws on the first line. That line passes as
// information although it was logged as an error, and the verdict fails an action that succeeded.
TEST_F(OutputMonitorTest, BadPatternFailsTheAttemptAndIsTriedAgainAfterReset) {
  DefineVariable(u"PATTERN");
  FNameSpace->SetVariableValue(u"PATTERN", Variant(String(u"(unclosed")));
  auto monitor = Attach(mbFailIfFound, u"%PATTERN%", mmRegex);
  FAction->LogError(u"an (unclosed line");
  EXPECT_EQ(FContext->Messages.back().Tag, TStatusTag::Information);
  EXPECT_FALSE(Verdict(true));
  // rfind from position 0 tests the beginning alone, because the rest is the wording of the caught
  // exception.
  EXPECT_EQ(FContext->Messages.back().Text.rfind(u"Output Monitor : An error occurred while monitoring output : ", 0),
            0u);

  FNameSpace->SetVariableValue(u"PATTERN", Variant(String(u"unclosed")));
  // The new value by itself would not help: a monitor that holds an error skips its work until
  // Reset.
  monitor->Reset();
  FAction->LogInfo(u"an (unclosed line");
  EXPECT_EQ(FContext->Messages.back().Tag, TStatusTag::Error);
}

// There is no Reset between the two lines: the changed expansion alone makes the monitor build a
// new pattern.
TEST_F(OutputMonitorTest, ChangedVariableRebuildsThePattern) {
  DefineVariable(u"WORD");
  FNameSpace->SetVariableValue(u"WORD", Variant(String(u"alpha")));
  Attach(mbFailIfFound, u"%WORD%");
  FAction->LogInfo(u"beta");
  EXPECT_EQ(FContext->Messages.back().Tag, TStatusTag::Information);
  FNameSpace->SetVariableValue(u"WORD", Variant(String(u"beta")));
  FAction->LogInfo(u"beta");
  EXPECT_EQ(FContext->Messages.back().Tag, TStatusTag::Error);
}

TEST_F(OutputMonitorTest, TerminateIfFound) {
  Attach(mbTerminateIfFound, u"fatal");
  FAction->SetCanTerminate(true);
  FAction->LogInfo(u"a fatal error");
  EXPECT_TRUE(FAction->GetTerminated());
  std::vector<String> texts;
  for (const TSent& m : FContext->Messages) texts.push_back(m.Text);
  // The matching line appears once, since the monitor sends it itself and suppresses the original.
  EXPECT_EQ(texts, (std::vector<String>{u"a fatal error", u"Terminating..."}));
  EXPECT_FALSE(Verdict(true));
  EXPECT_EQ(FContext->Messages.back().Text, u"Ouptut Monitor : Terminated because \"fatal\" found.");

  // An action that cannot be terminated is told so once, and fails with its own text.
  FContext->Messages.clear();
  FAction->GetOutputMonitors().clear();
  Attach(mbTerminateIfFound, u"fatal");
  FAction->SetCanTerminate(false);
  FAction->LogInfo(u"fatal one");
  FAction->LogInfo(u"fatal two");
  texts.clear();
  for (const TSent& m : FContext->Messages) texts.push_back(m.Text);
  // The complaint comes once: after it the monitor just marks matching lines as errors and does
  // not try to terminate again.
  EXPECT_EQ(texts,
            (std::vector<String>{u"fatal one", u"Output Monitor Error : Cannot terminate this action.", u"fatal two"}));
  EXPECT_EQ(FContext->Messages.back().Tag, TStatusTag::Error);
  EXPECT_FALSE(Verdict(true));
  EXPECT_EQ(FContext->Messages.back().Text,
            u"Output Monitor : Failing because \"fatal\" found. Unable to terminate action.");
}

TEST_F(OutputMonitorTest, StoredPropertiesAndRegistrations) {
  const TClassInfo* cls = TSerializationRegistry::FindClass(u"action.outputmonitor");
  ASSERT_NE(cls, nullptr);
  std::vector<String> names;
  for (const TPropInfo* p : cls->Properties()) names.push_back(p->Name());
  EXPECT_EQ(names, (std::vector<String>{u"MatchMode", u"Behaviour", u"MatchString", u"CaseSensitive", u"WholeWords",
                                        u"VariableName"}));
  // Two resolves must give two objects, as a monitor holds the count and the captured text of its
  // own action.
  EXPECT_NE(TCoreIoC::Resolve<IQLActionOutputMonitor>(), TCoreIoC::Resolve<IQLActionOutputMonitor>());
}

}  // namespace
}  // namespace ql::acttest
