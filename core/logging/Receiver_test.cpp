#include "core/logging/Receiver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/actions/TestSupport.h"
#include "core/foundation/SecretValues.h"
#include "core/messaging/Internal.h"
#include "core/messaging/Messages.h"
#include "core/messaging/Messaging.h"
#include "core/logging/TestSupport.h"

namespace ql::logtest {
namespace {

// An instance that owns an action channel and nothing else.
std::shared_ptr<acttest::TFakeApplicationInstance> ChannelOnlyInstance() {
  auto app = std::make_shared<acttest::TFakeApplicationInstance>();
  app->Channel = TMessageChannelFactory::CreateChannel();
  app->DisableSave = false;
  return app;
}

class LogReceiver : public TArchiveTest {
 protected:
  LogReceiver() {
    Archive = OpenArchive();
    Receiver = NewLogReceiver(App);
    Receiver->SetArchive(Archive);
  }

  template <class TRecord>
  void Post(TRecord record) {
    App->Channel->GetQueue().Send(std::move(record));
  }

  // The records of a build's start up to the messages of one action {A} in target {T}.
  void PostBuildUpToMessages(const String& messageText) {
    Post(TCoreBuildStartMessage(u"proj.qlp8", String(), u"tester", false, false));
    Post(TCoreActionListStartMessage(u"{T}", u"{T}", 1, u"Main", String(), 0, false));
    Post(TCoreTargetStatusMessage(u"{T}", u"{T}", u"{T}", 1, u"Main", false, TStatusTag::Information, u"target says"));
    Post(TCoreActionStartMessage(u"{A}", 1, 0, u"TCompileAction", u"Compile", String(), u"Compile it", u"{O}",
                                 bsRunning, false, String(), 0, u"{T}", u"{T}", 1, false, false));
    Post(TCoreActionStartMessageGroupMessage(u"{A}", 1, u"{T}", 1, gtConsole, u"Output", TStatusTag::Information,
                                             false));
    Post(TCoreActionStatusMessage(u"{A}", 1, u"TCompileAction", u"{T}", u"{T}", 1, TStatusTag::Warning, messageText,
                                  false, false));
    Post(TCoreActionEndMessageGroupMessage(u"{A}", u"Output", 1, u"{T}", 1, TStatusTag::Warning, false));
  }

  void PostBuildEnd(bool stopped) {
    Post(TCoreActionEndMessage(u"{A}", 1, String(), u"{O}", bsCompleted, true, msNone, String(), 0, u"{T}", u"{T}", 1,
                               false));
    Post(TCoreActionListEndMessage(u"{T}", u"{T}", 1, u"Main", false, true));
    Post(TCoreBuildEndMessage(String(), 0, true, stopped));
  }

  // Waits on another thread so that a wait that never ends fails the test instead of hanging it.
  bool WaitReturns(const String& sourceID) {
    auto done = std::async(std::launch::async, [this, sourceID] { Receiver->WaitForExportReady(sourceID); });
    return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }

  std::string MessageCount() const { return Scalar(dir_ + "/build.qll8", "SELECT COUNT(*) FROM \"build:QLMessages\""); }

  std::shared_ptr<acttest::TFakeApplicationInstance> App = ChannelOnlyInstance();
  std::shared_ptr<TQLLogArchive> Archive;
  IQLLogReceiverPtr Receiver;
};

TEST_F(LogReceiver, APostedBuildIsWrittenAndCommittedAsItIsDelivered) {
  PostBuildUpToMessages(u"compiled with warnings");
  Post(TCoreBuildExportLogMessage(u"{Export}"));
  ASSERT_TRUE(WaitReturns(u"{Export}"));
  EXPECT_FALSE(Receiver->GetFinished());
  // Read past the archive's own connection: the delivered rows are committed.
  EXPECT_EQ(MessageCount(), "4");

  PostBuildEnd(false);
  ASSERT_TRUE(WaitReturns(u"{AfterTheEnd}"));
  EXPECT_TRUE(Receiver->GetFinished());

  auto item = std::dynamic_pointer_cast<IQLBuildHistoryItemPrivate>(Archive->GetLatestBuildHistoryItem());
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetBuildTitle(), u"proj.qlp8");
  EXPECT_TRUE(HasEndTime(item->GetEndTime()));
  EXPECT_TRUE(item->GetResult());
  EXPECT_EQ(item->GetTotalActions(), 1);
  EXPECT_EQ(item->GetSuccessfulActions(), 1);
  auto targets = item->GetLogItems(item->GetLogID(), true);
  ASSERT_TRUE(targets);
  ASSERT_EQ(targets->GetCount(), 1);
  EXPECT_EQ(targets->GetLogItem(0)->GetLogTitle(), u"Main");
  EXPECT_TRUE(HasEndTime(targets->GetLogItem(0)->GetEndTime()));
  auto targetMessages = item->GetMessagesForLogItem(targets->GetLogItem(0)->GetLogID());
  ASSERT_TRUE(targetMessages);
  EXPECT_EQ(targetMessages->GetLogMessageItem(0)->GetText(), u"target says");
  auto actions = item->GetLogItems(targets->GetLogItem(0)->GetLogID(), true);
  ASSERT_TRUE(actions);
  ASSERT_EQ(actions->GetCount(), 1);
  EXPECT_EQ(actions->GetLogItem(0)->GetLogTitle(), u"Compile it");
  EXPECT_EQ(actions->GetLogItem(0)->GetActionType(), u"TCompileAction");
  EXPECT_EQ(actions->GetLogItem(0)->GetStatus(), bsCompleted);
  auto messages = item->GetMessagesForLogItem(actions->GetLogItem(0)->GetLogID());
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->GetCount(), 3);
  EXPECT_EQ(messages->GetLogMessageItem(0)->GetText(), u"@STARTGROUP@1@Output");
  EXPECT_EQ(messages->GetLogMessageItem(0)->GetStatusTag(), TStatusTag::Warning);
  EXPECT_EQ(messages->GetLogMessageItem(1)->GetText(), u"compiled with warnings");
  EXPECT_EQ(messages->GetLogMessageItem(2)->GetText(), u"@ENDGROUP");
}

TEST_F(LogReceiver, RowsAreCommittedOnceTheWriterFallsIdleWithoutAnEndOrAMarker) {
  PostBuildUpToMessages(u"m");
  // Read past the archive's own connection: nothing but the idle writer commits these.
  std::string count;
  for (int i = 0; i < 2000 && (count = MessageCount()) != "4"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(count, "4");
  EXPECT_FALSE(Receiver->GetFinished());
  PostBuildEnd(false);
  ASSERT_TRUE(WaitReturns(u"{Never}"));
}

// A build past the maximum leaves the list with the build's end; the writer, idle afterwards,
// drops its rows on its own.
TEST_F(LogReceiver, TheIdleWriterDropsTheRowsOfABuildPastTheMaximum) {
  Archive->SetMaxEntries(1);
  for (int build = 0; build < 2; ++build) {
    PostBuildUpToMessages(u"m");
    // The first build holds more rows than a build's end drops itself.
    for (int i = 1; build == 0 && i <= 300; ++i) {
      Post(TCoreActionStartMessage(u"{B}", i, 0, u"TCompileAction", u"Compile", String(), u"Compile it", u"{B}",
                                   bsRunning, false, String(), 0, u"{T}", u"{T}", 1, false, false));
      Post(TCoreActionEndMessage(u"{B}", i, String(), u"{B}", bsCompleted, true, msNone, String(), 0, u"{T}", u"{T}", 1,
                                 false));
    }
    PostBuildEnd(false);
    ASSERT_TRUE(WaitReturns(u"{AfterTheEnd}"));
  }
  EXPECT_EQ(Archive->GetLogCount(), 1);
  const std::string builds = "SELECT count(DISTINCT BuildID) FROM \"build\"";
  std::string count;
  for (int i = 0; i < 2000 && (count = Scalar(dir_ + "/build.qll8", builds)) != "1"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(count, "1");
  EXPECT_EQ(MessageCount(), "4");
}

TEST_F(LogReceiver, MarkersAreConsumedOneByOneAndEmptyOnesAreDropped) {
  PostBuildUpToMessages(u"m");
  Post(TCoreBuildExportLogMessage(String()));
  Post(TCoreBuildExportLogMessage(u"{Twice}"));
  Post(TCoreBuildExportLogMessage(u"{Twice}"));
  ASSERT_TRUE(WaitReturns(u"{Twice}"));
  ASSERT_TRUE(WaitReturns(u"{Twice}"));
  // The build runs and no marker is left: the wait lasts until the build stops.
  auto waiting = std::async(std::launch::async, [this] { Receiver->WaitForExportReady(u"{Twice}"); });
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  PostBuildEnd(true);
  EXPECT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // Stopped, and everything handled: a marker that never came does not hold the caller.
  EXPECT_TRUE(WaitReturns(u"{Never}"));
}

TEST_F(LogReceiver, ABuildNotSavedWritesNothingButStillReleasesWaiters) {
  App->DisableSave = true;
  PostBuildUpToMessages(u"m");
  Post(TCoreBuildExportLogMessage(u"{Export}"));
  ASSERT_TRUE(WaitReturns(u"{Export}"));
  EXPECT_FALSE(Receiver->GetFinished());
  PostBuildEnd(false);
  ASSERT_TRUE(WaitReturns(u"{Never}"));
  EXPECT_TRUE(Receiver->GetFinished());
  EXPECT_FALSE(Archive->GetLatestBuildHistoryItem());

  // The next build is saved again, from its start to its end.
  App->DisableSave = false;
  PostBuildUpToMessages(u"m");
  PostBuildEnd(false);
  ASSERT_TRUE(WaitReturns(u"{Never}"));
  auto item = Archive->GetLatestBuildHistoryItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetTotalActions(), 1);
  EXPECT_EQ(MessageCount(), "4");
}

TEST_F(LogReceiver, APasswordValueInAPostedMessageLandsMasked) {
  TSecretValues::Add(u"s3cr3t-Pw");
  PostBuildUpToMessages(u"login with s3cr3t-Pw done");
  PostBuildEnd(false);
  ASSERT_TRUE(WaitReturns(u"{Never}"));
  EXPECT_EQ(Scalar(dir_ + "/build.qll8", "SELECT COUNT(*) FROM \"build:QLMessages\" WHERE Message LIKE '%s3cr3t%'"),
            "0");
  EXPECT_EQ(Scalar(dir_ + "/build.qll8", "SELECT Message FROM \"build:QLMessages\" WHERE Message LIKE 'login%'"),
            "login with ***** done");
}

// A runner thread faster than the writer fills the writer's backlog many times over: it waits
// there, not at the process's gate, and every record lands in the order it was posted.
TEST_F(LogReceiver, ABuildLongerThanTheWritersBacklogIsWrittenWholeAndInOrder) {
  constexpr int kActions = static_cast<int>(TQLLogReceiver::kWriterBacklog);  // three records each
  std::atomic<int32_t> deepestAtGate{0};
  std::thread runner([&] {
    Post(TCoreBuildStartMessage(u"proj.qlp8", String(), u"tester", false, false));
    Post(TCoreActionListStartMessage(u"{T}", u"{T}", 1, u"Main", String(), 0, false));
    for (int i = 1; i <= kActions; ++i) {
      Post(TCoreActionStartMessage(u"{A}", i, 0, u"TSetVariableAction", u"Set Variable", String(), u"Set V", u"{A}",
                                   bsRunning, false, String(), 0, u"{T}", u"{T}", 1, false, false));
      Post(TCoreActionStatusMessage(u"{A}", i, u"TSetVariableAction", u"{T}", u"{T}", 1, TStatusTag::Information,
                                    u"m" + IntToStr(i), false, false));
      Post(TCoreActionEndMessage(u"{A}", i, String(), u"{A}", bsCompleted, true, msNone, String(), 0, u"{T}", u"{T}", 1,
                                 false));
      deepestAtGate = std::max(deepestAtGate.load(), TMessagingControl::GetGlobalQueueDepth());
    }
    Post(TCoreActionListEndMessage(u"{T}", u"{T}", 1, u"Main", false, true));
    Post(TCoreBuildEndMessage(String(), 0, true, false));
  });
  runner.join();
  ASSERT_TRUE(WaitReturns(u"{Never}"));
  ASSERT_TRUE(Receiver->GetFinished());
  const std::string file = dir_ + "/build.qll8";
  EXPECT_EQ(Scalar(file, "SELECT count(*) FROM \"build\" WHERE LogType > 2 AND Status = " +
                             std::to_string(static_cast<int>(bsCompleted))),
            std::to_string(kActions));
  // The n-th message by id is "m<n>", and each hangs under its own action's row.
  EXPECT_EQ(Scalar(file,
                   "SELECT count(*) FROM (SELECT x.Message, m.Instance, row_number() OVER (ORDER BY x.MessageID)"
                   " AS n FROM \"build:QLMessages\" x JOIN \"build\" m ON m.LogID = x.ParentID"
                   " WHERE x.Message LIKE 'm%') WHERE Message = 'm' || n AND Instance = n"),
            std::to_string(kActions));
  EXPECT_LT(deepestAtGate.load(), TMessagingControl::kCloseAt);
}

TEST(LogReceiverAlone, ListensToNothingUntilGivenAnInstanceAndThenDoesNotHoldWaiters) {
  TQLLogReceiver receiver;
  EXPECT_TRUE(receiver.GetFinished());
  receiver.WaitForExportReady(u"{X}");
  EXPECT_FALSE(receiver.GetArchive());
}

// Destroyed while records still arrive: its delivery thread may be inside a record then, and must
// be let finish it.
TEST_F(LogReceiver, DestroyedWhileRecordsArriveEnds) {
  // A stuck delivery would hold the producer at the writer's full queue for good.
  const uint32_t savedTimeout = TMessagingControl::GetPushbackTimeout();
  TMessagingControl::SetPushbackTimeout(50);
  struct TRestore {
    uint32_t Timeout;
    ~TRestore() { TMessagingControl::SetPushbackTimeout(Timeout); }
  } restore{savedTimeout};
  for (int round = 0; round < 10; ++round) {
    if (!Receiver) {
      Receiver = NewLogReceiver(App);
      Receiver->SetArchive(Archive);
    }
    std::atomic<bool> stop{false};
    std::thread producer([&] {
      PostBuildUpToMessages(u"m");
      while (!stop)
        Post(TCoreActionStatusMessage(u"{A}", 1, u"TCompileAction", u"{T}", u"{T}", 1, TStatusTag::Information, u"m",
                                      false, false));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // On a thread of its own, so that a deadlock fails the test instead of hanging it.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([receiver = std::move(Receiver), ended]() mutable {
      receiver.reset();
      ended->set_value();
    }).detach();
    const bool finished = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    stop = true;
    producer.join();
    ASSERT_TRUE(finished) << "round " << round;
  }
}

}  // namespace
}  // namespace ql::logtest
