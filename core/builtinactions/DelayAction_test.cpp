// The delay: its descriptions, its steps and progress under a clock the test drives, and a stop
// or terminate from another thread ending the wait at once.
#include "core/builtinactions/DelayAction.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/builtinactions/TestSupport.h"

namespace ql::bitest {
namespace {

// The base sends progress only to a designer; this delay keeps what it would send.
class TProgressDelay : public TQLDelayAction {
 public:
  void SendProgress(const String& text, int progress) override {
    ASSERT_EQ(text, u"Delaying...");
    Progress.push_back(progress);
  }
  std::vector<int> Progress;
};

TEST(DelayAction, Descriptions) {
  const std::pair<uint32_t, const char16_t*> cases[] = {
      {0, u"Delay 0ms"},
      {3600000, u"Delay 1 hour"},
      {7200000, u"Delay 2 hours"},
      {60000, u"Delay 1 minute"},
      {120000, u"Delay 2 minutes"},
      {1500, u"Delay 1500ms"},
      {1000, u"Delay 1 second"},
      {5000, u"Delay 5 seconds"},
      {90000, u"Delay 90 seconds"},
      {5400000, u"Delay 90 minutes"},
  };
  TQLDelayAction delay;
  for (const auto& [ms, text] : cases) {
    delay.SetDelay(ms);
    EXPECT_EQ(delay.GetDescription(), String(text)) << ms;
  }
}

TEST(DelayAction, WaitsInStepsAndReportsProgress) {
  struct TCase {
    uint32_t Delay;
    std::vector<uint32_t> Steps;
    std::vector<int> Progress;
  } cases[] = {
      {150, {100, 50}, {0, 67, 100}},
      {0, {}, {0}},
      {20000, std::vector<uint32_t>(100, 200), {}},  // a step of a hundredth
  };
  for (TCase& c : cases) {
    TTree tree;
    auto delay = tree.Add<TProgressDelay>();
    delay->SetDelay(c.Delay);
    std::vector<uint32_t> steps;
    delay->SetWaitFunction([&](uint32_t ms, uint32_t& waited) {
      steps.push_back(ms);
      waited = ms;
      return false;
    });
    EXPECT_TRUE(RunOnce(*delay, tree.Context));
    EXPECT_EQ(steps, c.Steps) << c.Delay;
    if (!c.Progress.empty()) {
      EXPECT_EQ(delay->Progress, c.Progress) << c.Delay;
    }
    EXPECT_EQ(delay->Progress.back(), c.Delay ? 100 : 0);
    EXPECT_EQ(tree.Texts(), (std::vector<String>{delay->GetDescription(), u"Delay expired, continuing run"}));
    EXPECT_EQ(tree.Context->Messages.back().Tag, TStatusTag::Success);
  }
}

TEST(DelayAction, StopFromAnotherThreadEndsTheWaitAtOnce) {
  TTree tree;
  auto delay = tree.Add<TQLDelayAction>();
  delay->SetDelay(3600000);
  EXPECT_TRUE(delay->GetCanTerminate());
  int steps = 0;
  std::thread stopper;
  // The first step starts the stopper; the real wait on the run event then sees the stop. The
  // stopper is joined before the delay logs again, since the recording context is not shared.
  delay->SetWaitFunction([&](uint32_t ms, uint32_t& waited) {
    if (steps++ > 0) return delay->WaitForRunEvent(ms, waited);
    stopper = std::thread([&] { delay->StopSignalled(); });
    const bool signalled = delay->WaitForRunEvent(ms, waited);
    stopper.join();
    return signalled;
  });
  const bool result = RunOnce(*delay, tree.Context);
  EXPECT_FALSE(result);
  EXPECT_EQ(steps, 1) << "no further step after the stop";
  const std::vector<String> texts = tree.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Action Terminated by user"), texts.end());
  EXPECT_EQ(std::find(texts.begin(), texts.end(), u"Delay expired, continuing run"), texts.end());
}

TEST(DelayAction, TerminateEndsTheWaitAndARunAfterwardsWaitsAgain) {
  TTree tree;
  auto delay = tree.Add<TQLDelayAction>();
  delay->SetDelay(200);
  delay->SetWaitFunction([&](uint32_t ms, uint32_t& waited) {
    delay->TerminateAction();
    return delay->WaitForRunEvent(ms, waited);
  });
  EXPECT_FALSE(RunOnce(*delay, tree.Context));
  EXPECT_EQ(tree.Texts().back(), u"Action Terminated by user");

  delay->SetWaitFunction([](uint32_t ms, uint32_t& waited) {
    waited = ms;
    return false;
  });
  EXPECT_TRUE(RunOnce(*delay, tree.Context)) << "the run event starts unsignalled in every run";
}

}  // namespace
}  // namespace ql::bitest
