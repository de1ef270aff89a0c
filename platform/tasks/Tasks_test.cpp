// Tasks: a worker's message loop and timer, replies through the monitor, fatal exceptions, the
// termination handler on the starting task's thread, tokens, and calls synchronised to main.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "platform/tasks/Tasks.h"

namespace ql {
namespace {

// Echoes 10 as 20 with the value doubled, counts timer ticks (1), records its life.
class TEchoWorker : public TTaskWorker {
 public:
  // The handlers are registered before the worker belongs to a task, when Task() still answers
  // none. They therefore look Task() up when a message arrives, not here. A message 10 carrying 3
  // is answered by a 20 carrying 6.
  explicit TEchoWorker(bool initOK = true) : FInitOK(initOK) {
    RegisterMessageHandler(10, [this](TTaskMessage& m) { Task()->Comm().Send(20, m.MsgData.AsInteger() * 2); });
    // Equality with 3 sends the 30 exactly once, although the timer keeps ticking afterwards.
    RegisterMessageHandler(1, [this](TTaskMessage&) {
      if (++FTicks == 3) Task()->Comm().Send(30);
    });
    // The exception leaves the handler uncaught, which ends the task and becomes its fatal
    // exception.
    RegisterMessageHandler(99, [](TTaskMessage&) { throw EInvalidOperation("worker failed"); });
  }
  bool Initialize() override { return FInitOK; }
  void Cleanup() override { FCleanedUp = true; }
  std::atomic<int> FTicks{0};
  std::atomic<bool> FCleanedUp{false};

 private:
  bool FInitOK;
};

TEST(TasksTest, WorkerAnswersInOrderThroughTheMonitorAndTicksWithItsTimer) {
  auto worker = std::make_shared<TEchoWorker>();
  TTaskEventMonitor monitor;
  std::vector<int64_t> replies;
  bool ticked = false;
  ITaskControlPtr seen;
  // The handler runs inside ProcessMessages on this thread, so the locals it captures by reference
  // need no lock.
  monitor.SetOnTaskMessage([&](const ITaskControlPtr& task, TTaskMessage& m) {
    seen = task;
    if (m.MsgID == 20) replies.push_back(m.MsgData.AsInteger());
    if (m.MsgID == 30) ticked = true;
  });
  ITaskControlPtr task = CreateTask(worker, u"Echo");
  // Timer 0 posts message 1 every 5 ms. All set-up is chained ahead of Run, because from there on
  // the task's thread uses it.
  task->SetTimer(0, 5, 1).MonitorWith(monitor).Run();
  ASSERT_TRUE(task->WaitForInit());
  EXPECT_EQ(task->Name(), u"Echo");
  for (int i = 1; i <= 5; ++i) task->Comm().Send(10, i);
  // Bounded pumping makes a lost reply fail the test instead of hanging it: 2000 rounds of at most
  // 10 ms give about 20 seconds of idle waiting.
  for (int i = 0; i < 2000 && (replies.size() < 5 || !ticked); ++i) monitor.ProcessMessages(10);
  EXPECT_EQ(replies, (std::vector<int64_t>{2, 4, 6, 8, 10}));
  EXPECT_TRUE(ticked);
  EXPECT_EQ(seen, task);
  // Without an argument Terminate waits with no limit, so Cleanup has already run when the next
  // line reads the flag.
  EXPECT_TRUE(task->Terminate());
  EXPECT_TRUE(worker->FCleanedUp);
  EXPECT_EQ(task->FatalException(), nullptr);
  seen.reset();
}

TEST(TasksTest, FailuresEndTheTaskAndAreReported) {
  {
    auto worker = std::make_shared<TEchoWorker>(false);
    ITaskControlPtr task = CreateTask(worker, u"NoInit");
    task->Run();
    EXPECT_FALSE(task->WaitForInit());
    // Cleanup is not called for a worker whose Initialize answered false.
    EXPECT_FALSE(worker->FCleanedUp);
  }
  TTaskEventMonitor monitor;
  std::vector<String> ended;
  monitor.SetOnTaskTerminated([&](const ITaskControlPtr& task) {
    try {
      // Rethrowing needs a real exception, so this handler suits only tasks that end by failing,
      // as both below do. Detaching also empties FatalException, which the last check relies on.
      std::rethrow_exception(task->DetachException());
    } catch (const Exception& e) {
      ended.push_back(task->Name() + u": " + e.Message());
    }
  });
  ITaskControlPtr failing = CreateTask(std::make_shared<TEchoWorker>(), u"Worker");
  failing->MonitorWith(monitor).Run();
  // Nothing waits for initialisation first; the message stays queued until the worker's loop takes
  // it.
  failing->Comm().Send(99);
  ITaskControlPtr body = CreateTask([](ITask&) { throw EInvalidOperation("body failed"); }, u"Body");
  body->MonitorWith(monitor).Run();
  for (int i = 0; i < 2000 && ended.size() < 2; ++i) monitor.ProcessMessages(10);
  // The two tasks end on separate threads, so their order of arrival varies; sorting puts Body
  // before Worker.
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<String>{u"Body: body failed", u"Worker: worker failed"}));
  EXPECT_EQ(body->FatalException(), nullptr);  // taken over
}

TEST(TasksTest, BodyReadsItsParametersAndMessagesAndEndsOnCancellation) {
  ICancellationTokenPtr token = CreateCancellationToken();
  std::atomic<int64_t> seen{0};
  std::shared_ptr<String> label = std::make_shared<String>(u"run");
  // The body captures the test's locals by reference, so the test must see it end before they go
  // out of scope; the unlimited WaitFor below ensures that.
  ITaskControlPtr task = CreateTask(
      [&](ITask& self) {
        // AsObject finds the value only under the exact type it was stored as, here a shared
        // pointer to String.
        EXPECT_EQ(*self.Param(u"Label").AsObject<String>(), u"run");
        EXPECT_TRUE(self.Param(u"Missing").IsEmpty());
        // Holding the body here until the token is signalled guarantees that both messages are
        // queued before the loop drains them, giving 3 + 4 = 7.
        self.CancellationToken()->WaitFor(kInfinite);
        TTaskMessage m;
        while (self.Comm().Receive(m)) seen += m.MsgData.AsInteger();
        self.Comm().Send(20, seen.load());
      },
      u"Body");
  task->SetParameter(u"Label", label).CancelWith(token).Run();
  EXPECT_EQ(task->CancellationToken(), token);
  task->Comm().Send(1, 3);
  task->Comm().Send(1, 4);
  token->Signal();
  EXPECT_TRUE(token->IsSignalled());
  // WaitFor does not ask the task to end; the signalled token lets the body finish. The reply is
  // sent before that end, so one Receive is enough.
  EXPECT_TRUE(task->WaitFor(kInfinite));
  TTaskMessage reply;
  ASSERT_TRUE(task->Comm().Receive(reply));
  EXPECT_EQ(reply.MsgData.AsInteger(), 7);
  token->Clear();
  EXPECT_FALSE(token->IsSignalled());
  EXPECT_FALSE(token->WaitFor(0));
}

// Starts a body task on its own thread and records where that task's end is handled.
class TStarterWorker : public TTaskWorker {
 public:
  TStarterWorker() {
    RegisterMessageHandler(10, [this](TTaskMessage&) {
      FOwnThread = std::this_thread::get_id();
      FChild = CreateTask([](ITask&) {}, u"Child");
      // The handler is set before Run because the empty body can end at once.
      FChild->OnTerminated([this](const ITaskControlPtr&) {
        FHandledOn = std::this_thread::get_id();
        FChild.reset();  // the starter may drop the ended task inside the handler
        // Sent last, so the test sees the 20 only after the handling thread has been recorded.
        Task()->Comm().Send(20);
      });
      FChild->Run();
    });
  }
  std::thread::id FOwnThread, FHandledOn;
  ITaskControlPtr FChild;
};

TEST(TasksTest, EndOfATaskStartedInsideAnotherIsHandledOnTheStartersThread) {
  auto worker = std::make_shared<TStarterWorker>();
  ITaskControlPtr task = CreateTask(worker, u"Starter");
  task->Run();
  task->Comm().Send(10);
  TTaskMessage reply;
  // No monitor is attached, so the owner polls its own side of the channel for the reply.
  for (int i = 0; i < 20000 && !task->Comm().Receive(reply); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(reply.MsgID, 20);
  task->Terminate();
  EXPECT_EQ(worker->FHandledOn, worker->FOwnThread);
  EXPECT_NE(worker->FOwnThread, std::this_thread::get_id());
}

TEST(SyncTest, OtherThreadsRunCodeOnThePumpingMainThread) {
  ASSERT_TRUE(IsMainThread());
  std::atomic<bool> ranOnMain{false}, raised{false}, done{false};
  // Each Synchronize blocks this thread until the main thread pumps, so the loop below must run
  // before join; joining first would deadlock.
  std::thread worker([&] {
    EXPECT_FALSE(IsMainThread());
    Synchronize([&] { ranOnMain = IsMainThread(); });
    try {
      // An exception raised by code run on the main thread comes back to the thread that called
      // Synchronize.
      Synchronize([] { throw EInvalidOperation("on main"); });
    } catch (const EInvalidOperation&) {
      raised = true;
    }
    done = true;
  });
  for (int i = 0; i < 20000 && !done; ++i) CheckSynchronize(1);
  worker.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(raised);

  // An auto-reset event that starts set: the first wait takes the signal, so the second finds none
  // and times out.
  TEvent autoReset(false, true);
  EXPECT_EQ(autoReset.WaitFor(0), TWaitResult::wrSignaled);
  EXPECT_EQ(autoReset.WaitFor(0), TWaitResult::wrTimeout);
}

}  // namespace
}  // namespace ql
