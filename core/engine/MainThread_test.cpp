// Running code on the main thread: inline by default, queued for the host's pump otherwise.
#include "core/engine/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace ql {
namespace {

// Checks which thread runs a method, for a pumped executor and for the process-wide one. A worker
// thread makes two calls while the test thread pumps, and the second call's exception must arrive
// in the worker.
TEST(MainThreadExecutorTest, WorkerCallsRunWhenTheMainThreadPumps) {
  TPumpedMainThreadExecutor executor;
  std::thread::id ranOn;
  executor.Execute([&] { ranOn = std::this_thread::get_id(); });  // the main thread's own: at once
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  std::atomic<bool> finished{false};
  bool raised = false;
  std::thread worker([&] {
    executor.Execute([&] { ranOn = std::this_thread::get_id(); });
    try {
      executor.Execute([] { throw std::runtime_error("from the main thread"); });
    } catch (const std::runtime_error&) {
      raised = true;
    }
    finished = true;
  });
  // Summed over many pumps, because the worker queues its second call only after the first has
  // returned. The total is 2, not 3, as the main thread's own call never entered the queue.
  int ran = 0;
  while (!finished) ran += executor.Pump();
  worker.join();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(raised);
}

TEST(MainThreadExecutorTest, ProcessWideExecutorIsInlineUnlessInstalled) {
  bool ran = false;
  MainThreadExecutor()->Execute([&] { ran = true; });
  EXPECT_TRUE(ran);
  auto pumped = std::make_shared<TPumpedMainThreadExecutor>();
  SetMainThreadExecutor(pumped);
  EXPECT_EQ(MainThreadExecutor(), pumped);
  // Also keeps the pumped executor from staying installed for later tests.
  SetMainThreadExecutor(nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<TInlineMainThreadExecutor>(MainThreadExecutor()), nullptr);
}

}  // namespace
}  // namespace ql
