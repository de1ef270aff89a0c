// Summary state and the project notifications: fresh flags, which comparisons look at
// CanProcessCommands, masks, double subscription, and a subscriber leaving while it is called.
#include "core/engine/ProjectRunnerMessageServiceImpl.h"

#include <gtest/gtest.h>

#include <vector>

namespace ql {
namespace {

// A run state with every query the summary takes.
struct TFakeRunState {
  // The defaults repeat what a fresh summary state holds, idle with only running allowed, so
  // comparisons against a fresh state start out equal and a test changes just the flags it wants
  // to see noticed.
  bool Run = true, StepOver = false, StepInto = false, Pause = false, Stop = false, Terminate = false, Skip = false;
  bool Stopped = true, Running = false, Paused = false;
  bool CanRun() const { return Run; }
  bool CanStepOver() const { return StepOver; }
  bool CanStepInto() const { return StepInto; }
  bool CanPause() const { return Pause; }
  bool CanStop() const { return Stop; }
  bool CanTerminateAction() const { return Terminate; }
  bool CanSkipPauseInterval() const { return Skip; }
  bool GetIsStopped() const { return Stopped; }
  bool GetIsRunning() const { return Running; }
  bool GetIsPaused() const { return Paused; }
};

// The summary is compared with two kinds of source, a run state and another summary. noCommands
// differs from a fresh summary in one flag alone, which pins down who looks at that flag.
TEST(SummaryStateTest, FreshStateAndComparisons) {
  TSummaryState fresh;
  EXPECT_TRUE(fresh.GetCanRun() && fresh.GetCanProcessCommands() && fresh.GetIsStopped());
  EXPECT_FALSE(fresh.GetCanPause() || fresh.GetCanStop() || fresh.GetCanStepInto() || fresh.GetCanStepOver() ||
               fresh.GetCanTerminateAction() || fresh.GetCanSkipPauseInterval() || fresh.GetIsRunning() ||
               fresh.GetIsWaiting());

  TFakeRunState state;
  TSummaryState noCommands;
  noCommands.SetCanProcessCommands(false);
  EXPECT_FALSE(noCommands.IsDifferent(state));  // a run state never looks at CanProcessCommands
  EXPECT_TRUE(noCommands.IsDifferent(fresh));   // another summary state does

  // These three changes move the fake from idle to running with a pause allowed, so fresh must now
  // differ from it.
  state.Running = true;
  state.Stopped = false;
  state.Pause = true;
  EXPECT_TRUE(fresh.IsDifferent(state));
  TSummaryState taken;
  taken.Assign(state);
  // The run state has no query for CanProcessCommands, so Assign leaves that flag at its default
  // of true.
  EXPECT_TRUE(taken.GetIsRunning() && taken.GetCanPause() && taken.GetCanProcessCommands());
  EXPECT_FALSE(taken.GetIsStopped());
  EXPECT_FALSE(taken.IsDifferent(state));
  TSummaryState copy;
  copy.Assign(taken);
  EXPECT_FALSE(copy.IsDifferent(taken));
}

// Keeps the message numbers in the order they arrive. The number is stored before the hook runs,
// so a hook that unsubscribes this subscriber still leaves the current message on record.
class TRecordingSubscriber : public IProjectRunnerMessageSubscriber {
 public:
  void Dispatch(const TProjectRunnerMessage& message) override {
    FReceived.push_back(message.Msg);
    // Calling an empty std::function throws, and most subscribers here have no hook.
    if (FOnDispatch) FOnDispatch();
  }
  std::vector<uint32_t> FReceived;
  std::function<void()> FOnDispatch;
};

TEST(ProjectMessageServiceTest, MasksChooseWhatEachSubscriberReceives) {
  TProjectMessageService service;
  auto all = std::make_shared<TRecordingSubscriber>();
  auto completions = std::make_shared<TRecordingSubscriber>();
  auto both = std::make_shared<TRecordingSubscriber>();
  // Mask 0 lets every number through. 1283 is 1281 | 1282, so it holds the bits of both messages.
  // 1281 and 1282 share the bits of 1280, yet mask 1282 must not let 1281 pass: a mere overlap of
  // bits is not enough to receive a message.
  EXPECT_TRUE(service.SubScribe(all, 0));
  EXPECT_TRUE(service.SubScribe(completions, 1282));
  EXPECT_TRUE(service.SubScribe(both, 1283));
  EXPECT_FALSE(service.SubScribe(completions, 0));  // the first mask stays

  service.SendProjectMessage(TProjectStartedMessage(nullptr, smRun, false));
  service.SendProjectMessage(TProjectCompletedMessage(nullptr, true, false));

  EXPECT_EQ(all->FReceived, (std::vector<uint32_t>{1281, 1282}));
  EXPECT_EQ(completions->FReceived, (std::vector<uint32_t>{1282}));
  EXPECT_EQ(both->FReceived, (std::vector<uint32_t>{1281, 1282}));

  // The message is built outside the macro, so the assertion can come only from the send, which
  // refuses 1280.
  TProjectRunnerMessage low(1280);
  EXPECT_THROW(service.SendProjectMessage(low), EAssertionFailed);
}

TEST(ProjectMessageServiceTest, SubscriberMayUnsubscribeWhileItIsCalled) {
  TProjectMessageService service;
  auto first = std::make_shared<TRecordingSubscriber>();
  auto second = std::make_shared<TRecordingSubscriber>();
  // The hook calls back into the service from inside a send. With the service's std::mutex still
  // held during the call, UnSubScribe could not take it. The capture is by reference, so first
  // does not own itself through its own hook.
  first->FOnDispatch = [&] {
    service.UnSubScribe(first);
    service.UnSubScribe(second);  // gone before its turn: not called
  };
  service.SubScribe(first, 0);
  service.SubScribe(second, 0);
  service.SendProjectMessage(TProjectCompletedMessage(nullptr, true, false));
  // By now nobody is subscribed, so a second 1282 in first would mean that the removal did not
  // last.
  service.SendProjectMessage(TProjectCompletedMessage(nullptr, true, false));
  EXPECT_EQ(first->FReceived, std::vector<uint32_t>{1282});
  EXPECT_TRUE(second->FReceived.empty());
  // Both calls must answer the same service object.
  EXPECT_EQ(ProjectRunnerMessageService(), ProjectRunnerMessageService());
}

}  // namespace
}  // namespace ql
