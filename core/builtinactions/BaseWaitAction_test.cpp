// The wait base under a clock the test drives: the polls and time-out, the zero limit, the
// "OnTimedOut" script's verdict, failing set-up and test, and a terminate from another thread
// ending a long poll at once.
#include "core/builtinactions/BaseWaitAction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/builtinactions/TestSupport.h"

namespace ql::bitest {
namespace {

// Holds after a given number of failed tests (never for -1); counts set-up and clean-up.
class TTestWait : public TBaseWaitAction {
  QL_CLASS(TTestWait)

 public:
  int HoldsAfter = -1;
  // Tests goes up only when HoldsAfter is not negative, because the condition in WaitFunction
  // stops at its first half otherwise.
  int Tests = 0, Finalized = 0;
  std::function<void()> SetUpFault, TestFault;
  std::vector<std::pair<String, int>> Progress;

  // Keeps each report for comparison and does not pass it on to the base class.
  void SendProgress(const String& text, int progress) override { Progress.push_back({text, progress}); }

 protected:
  bool WaitFunction() override {
    if (TestFault) TestFault();
    // The old value of Tests is compared, so with HoldsAfter 2 the first two tests fail and the
    // third holds, which means two sleeps. With 0 the first test holds and there is no sleep.
    return HoldsAfter >= 0 && Tests++ >= HoldsAfter;
  }
  void InitialiseWaitFunction() override {
    if (SetUpFault) SetUpFault();
  }
  void FinalizeWaitFunction() override { ++Finalized; }
};

QL_DEFINE_CLASS(TTestWait, TBaseWaitAction) {}

// A clock that moves only when the action waits.
struct TFakeClock {
  // Starts away from zero, so a result is right only if the action works with the difference from
  // its own start time.
  double Now = 1000;
  std::vector<uint32_t> Waits;
  void Attach(TBaseWaitAction& action) {
    // Both functions keep a pointer to this clock, so it has to exist for as long as the action
    // may run.
    action.SetClock([this] { return Now; },
                    [this](uint32_t ms) {
                      Waits.push_back(ms);
                      // Divided as a floating-point number, so that a sleep shorter than a second
                      // still moves the clock.
                      Now += ms / 1000.0;
                    });
  }
};

// The values sit on both sides of each change of unit, such as 119 and 120 or 86399 and 86400,
// where a wrong comparison would show.
TEST(BaseWaitAction, ElapsedText) {
  const std::pair<int64_t, const char16_t*> cases[] = {
      {0, u"0 seconds"},  {1, u"1 second"},     {119, u"119 seconds"}, {120, u"2 minutes"},    {7199, u"119 minutes"},
      {7200, u"2 hours"}, {86399, u"23 hours"}, {86400, u"1 day"},     {3 * 86400, u"3 days"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(WaitElapsedText(seconds), String(text)) << seconds;
}

TEST(BaseWaitAction, PollsUntilTheConditionOrTheLimit) {
  struct TCase {
    int HoldsAfter;
    uint32_t Poll, Timeout;
    bool Enable, Fail;
    std::vector<uint32_t> Waits;
    bool Result;
    std::vector<String> Texts;
    TQLNextAction Next;  // after the run, before the children: a time-out skips them
  } cases[] = {
      {0, 2, 90, false, true, {}, true, {u"Continuing after 0 seconds"}, naNone},
      {2, 3, 90, false, true, {3000, 3000}, true, {u"Continuing after 6 seconds"}, naNone},
      {-1,
       2,
       5,
       true,
       true,
       {2000, 2000, 1000},
       false,
       {u"Timed out after 5 seconds.", u"(Failing.)"},
       naDelegateToParent},
      {-1,
       2,
       5,
       true,
       false,
       {2000, 2000, 1000},
       true,
       {u"Timed out after 5 seconds.", u"(Skipping child actions.)"},
       naDelegateToParent},
      // A zero limit is reached at once, without a wait and without a share of it to compute.
      {-1, 2, 0, true, true, {}, false, {u"Timed out after 0 seconds.", u"(Failing.)"}, naDelegateToParent},
      {0, 2, 0, true, true, {}, true, {u"Continuing after 0 seconds"}, naNone},
  };
  // Each case gets its own tree, action and clock, so log texts, counters and time start afresh.
  for (const TCase& c : cases) {
    SCOPED_TRACE(&c - cases);
    TTree tree;
    auto wait = tree.Add<TTestWait>();
    TFakeClock clock;
    clock.Attach(*wait);
    wait->HoldsAfter = c.HoldsAfter;
    wait->SetPollInterval(c.Poll);
    wait->SetTimeoutSeconds(c.Timeout);
    wait->SetEnableTimeout(c.Enable);
    wait->SetFailTimeout(c.Fail);
    EXPECT_EQ(RunOnce(*wait, tree.Context), c.Result);
    // Comparing the full list checks the number of polls and also that the last one was shortened
    // to fit the limit.
    EXPECT_EQ(clock.Waits, c.Waits);
    EXPECT_EQ(tree.Texts(), c.Texts);
    // Clean-up is due exactly once, whether the wait succeeded or timed out.
    EXPECT_EQ(wait->Finalized, 1);
    // Starts as naNone, so the cases that expect naDelegateToParent show that the time-out changed
    // it.
    TQLNextAction next = naNone;
    wait->GetNextActionSource(nsBeforeChildren, next);
    EXPECT_EQ(next, c.Next);
  }
}

// With interval 2 and limit 5 the clock stands at 2, 4 and 5 seconds after the sleeps, which gives
// 40, 80 and 100 percent. The dots begin again at none after the opening report and grow by one
// each round.
TEST(BaseWaitAction, ProgressShowsTheShareOfTheLimit) {
  TTree tree;
  auto wait = tree.Add<TTestWait>();
  TFakeClock clock;
  clock.Attach(*wait);
  wait->SetPollInterval(2);
  wait->SetTimeoutSeconds(5);
  wait->SetEnableTimeout(true);
  RunOnce(*wait, tree.Context);
  EXPECT_EQ(wait->Progress,
            (std::vector<std::pair<String, int>>{
                {u"Waiting...", 0}, {u"Waiting", 40}, {u"Waiting.", 80}, {u"Waiting..", 100}, {u"Timed out", 0}}));
}

// Runs each script by setting "Fail" to the value the test chose.
class TFailSettingEngine final : public IQLActionScriptEngine {
 public:
  explicit TFailSettingEngine(Variant fail) : FFail(std::move(fail)) {}
  void SetAction(const IQLActionPtr& action) override { FAction = action; }
  IQLActionPtr GetAction() const override { return FAction; }
  void SetDisableDebugger(bool) override {}
  bool Evaluate(const String&) override { return true; }
  bool EvaluateScript(const String&, const String&, const String&) override { return true; }
  // Does not interpret any script text. It finds the parameters through the action it was given,
  // notes "Seconds" and overwrites "Fail", so it suits only OnTimedOut, the script that has both.
  bool ExecuteScript(const String& name, Variant&, const String&, String&) override {
    auto* action = dynamic_cast<TQLAction*>(FAction->GetObjectImplmentation());
    IQLActionScriptParamsPtr params = action->GetScriptByName(name)->Params();
    Seconds = params->GetItemByName(u"Seconds")->GetValue().AsInteger();
    params->GetItemByName(u"Fail")->SetValue(FFail);
    return true;
  }
  bool IsRunning() const override { return false; }
  void InterruptScript() override {}
  // Stays at -1 until a script has run, which sets a missing run apart from a wait of zero
  // seconds.
  int Seconds = -1;

 private:
  Variant FFail;
  IQLActionPtr FAction;
};

class TOneEngineProvider final : public IQLScriptEngineProvider {
 public:
  explicit TOneEngineProvider(IQLActionScriptEnginePtr engine) : FEngine(std::move(engine)) {}
  IQLActionScriptEnginePtr GetScriptEngine(const String&, bool) override { return FEngine; }
  // Drops the engine's shared pointer to the action, so the engine does not keep it alive after
  // the script.
  void ReleaseScriptEngine(const IQLActionScriptEnginePtr& engine, bool) override { engine->SetAction(nullptr); }
  IQLActionScriptEnginePtr GetEngineForAction(const IQLActionPtr&) override { return FEngine; }

 private:
  IQLActionScriptEnginePtr FEngine;
};

// The setting to fail on time-out keeps its default of true, so the case with false shows the
// script overturning it. The number 3 is refused, not converted, and the error replaces the
// closing line about failing or skipping.
TEST(BaseWaitAction, TimedOutScriptDecides) {
  struct TCase {
    Variant Fail;
    bool Result;
    std::vector<String> Texts;
  } cases[] = {
      {Variant(false), true, {u"Timed out after 4 seconds.", u"(Skipping child actions.)"}},
      {Variant(true), false, {u"Timed out after 4 seconds.", u"(Failing.)"}},
      {Variant(3), false, {u"Timed out after 4 seconds.", u"Fail parameter must be set to a boolean value"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(&c - cases);
    TTree tree;
    auto engine = std::make_shared<TFailSettingEngine>(c.Fail);
    tree.Context->Provider = std::make_shared<TOneEngineProvider>(engine);
    auto wait = tree.Add<TTestWait>();
    TFakeClock clock;
    clock.Attach(*wait);
    // With the default interval of 2 seconds this takes two sleeps, and the script is told 4
    // seconds.
    wait->SetTimeoutSeconds(4);
    wait->SetEnableTimeout(true);
    // The text only has to be non-empty, or Execute would pass the script over. The value for
    // "Fail" comes from the engine.
    wait->GetScriptByName(u"OnTimedOut")->SetScript(u"Fail = false;");
    EXPECT_EQ(RunOnce(*wait, tree.Context), c.Result);
    EXPECT_EQ(tree.Texts(), c.Texts);
    EXPECT_EQ(engine->Seconds, 4);
  }
}

// A fault in set-up leaves nothing to clean up, so the count stays 0, while a fault in the test
// comes after set-up and needs one clean-up. An EWaitException is logged word for word, and not at
// all when empty; other errors get a prefix that names the phase.
TEST(BaseWaitAction, FaultsInSetUpAndTest) {
  struct TCase {
    std::function<void()> SetUp, Test;
    std::vector<String> Texts;
    int Finalized;
  } cases[] = {
      {[] { throw EWaitException(u"no such port"); }, nullptr, {u"no such port"}, 0},
      {[] { throw EWaitException(u""); }, nullptr, {}, 0},
      {[] { throw Exception(u"disk gone"); }, nullptr, {u"An error occured while preparing to wait : disk gone"}, 0},
      {nullptr, [] { throw Exception(u"lost"); }, {u"An error occured while waiting : lost"}, 1},
      {nullptr, [] { throw EWaitException(u"gave up"); }, {u"gave up"}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(&c - cases);
    TTree tree;
    auto wait = tree.Add<TTestWait>();
    TFakeClock clock;
    clock.Attach(*wait);
    wait->SetUpFault = c.SetUp;
    wait->TestFault = c.Test;
    EXPECT_FALSE(RunOnce(*wait, tree.Context));
    EXPECT_EQ(tree.Texts(), c.Texts);
    EXPECT_EQ(wait->Finalized, c.Finalized);
    // Even a fault in the test comes before the first sleep, because Execute tests once ahead of
    // its loop.
    EXPECT_TRUE(clock.Waits.empty());
  }
}

// No fake clock is attached here: an injected wait would bypass the condition variable, and the
// wake-up from another thread is what this test is about.
TEST(BaseWaitAction, StopOrTerminateEndsALongPollAtOnce) {
  for (bool stop : {false, true}) {
    TTree tree;
    auto wait = tree.Add<TTestWait>();
    wait->SetPollInterval(3600);
    EXPECT_TRUE(wait->GetCanTerminate());
    // Atomic because the running thread writes it while the requesting thread reads it.
    std::atomic<bool> tested{false};
    wait->TestFault = [&] { tested = true; };
    // The request comes once the wait has begun; the hour-long poll must not be sat out.
    std::thread requester([&] {
      while (!tested) std::this_thread::yield();
      if (stop)
        wait->StopSignalled();
      else
        wait->TerminateAction();
    });
    // The condition does not hold here, so the run can return only through the request, and its
    // result is false.
    EXPECT_FALSE(RunOnce(*wait, tree.Context));
    // Joined before the block ends, as the thread uses the action and the flag by reference.
    requester.join();
    const std::vector<String> texts = tree.Texts();
    ASSERT_FALSE(texts.empty());
    // Only the beginning is compared, since the elapsed time depends on the real clock. Searching
    // backwards from position 0 finds a match only at the start of the text.
    EXPECT_EQ(texts.back().rfind(stop ? u"Stopped after " : u"Terminated after ", 0), 0u) << ToUtf8(texts.back());
    EXPECT_EQ(wait->Finalized, 1);
  }
}

TEST(BaseWaitAction, AStopBeforeTheWaitBeganIsKept) {
  TTree tree;
  auto wait = tree.Add<TTestWait>();
  TFakeClock clock;
  clock.Attach(*wait);
  wait->SetEnableTimeout(true);  // bounds the wait should the stop be lost
  // Start and run are called separately, in place of RunOnce, so that the stop can fall between
  // them. Execute then has to take it over from GetStopSignalled.
  wait->StartAction(tree.Context);
  wait->StopSignalled();
  EXPECT_FALSE(TExecuteAccess::Run(*wait));
  // The loop checks the stop flag before it sleeps, so not even one poll interval passes.
  EXPECT_TRUE(clock.Waits.empty());
  EXPECT_EQ(tree.Texts().back(), u"Stopped after 0 seconds");
}

}  // namespace
}  // namespace ql::bitest
