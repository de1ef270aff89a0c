// Tests of the debug stopwatches and the diagnostics logger slot.
#include "core/foundation/Debug.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/foundation/Diagnostics.h"

namespace ql {
namespace {

// Checks that the registry gives the same inert stopwatch for different names, that a directly
// built stopwatch really sums its sections, and that the diagnostics slot starts with a discarding
// logger.
TEST(Debug, RegistryHandsOutOneDummyStopWatch) {
  TOrvelDebug debug;
  TAccumilativeStopWatch* a = debug.GetAccumilativeTimer(u"load");
  TAccumilativeStopWatch* b = debug.AccumilativeTimer(u"save");
  EXPECT_EQ(a, b);
  // The type check matters because a real stopwatch could also show 0 ms after so short a section.
  EXPECT_NE(dynamic_cast<TDummyTAccumilativeStopWatch*>(a), nullptr);
  a->Start();
  a->Stop();
  EXPECT_EQ(a->SectionsCounted(), 0);
  EXPECT_EQ(a->AccumilativeElapsedMilliseconds(), 0);
  EXPECT_EQ(debug.AccumilativeResult(), u"");
  EXPECT_EQ(&OVDebug(), &OVDebug());
  TDebugLogger::OutputDebugString(u"discarded");
}

TEST(Debug, RealStopWatchSumsSections) {
  using namespace std::chrono_literals;
  TAccumilativeStopWatch w(3);
  EXPECT_EQ(w.Index(), 3);
  w.Start();
  std::this_thread::sleep_for(20ms);
  w.Stop();
  w.Stop();  // no running section: not counted again
  w.Start();
  std::this_thread::sleep_for(30ms);
  w.Stop();
  EXPECT_EQ(w.SectionsCounted(), 2);
  // sleep_for never sleeps less than asked, so 20 + 30 gives a lower bound; a busy machine may add
  // more, hence no upper one.
  EXPECT_GE(w.AccumilativeElapsedMilliseconds(), 50);
  w.Reset();
  EXPECT_EQ(w.SectionsCounted(), 0);
  EXPECT_EQ(w.AccumilativeElapsedMilliseconds(), 0);
}

TEST(Diagnostics, HoldsANullLogger) {
  std::shared_ptr<ILogger> log = TDiagnostics::Log();
  ASSERT_NE(log, nullptr);
  EXPECT_NE(dynamic_cast<TNullLogger*>(log.get()), nullptr);
  log->Info(u"nothing");
  // The array converts to a span, which selects the formatting overload.
  const FormatArg args[] = {FormatArg(1)};
  log->Error(u"%d", args);
}

}  // namespace
}  // namespace ql
