// Debug timing: stopwatches and the switched-off registry.
#include "core/foundation/Debug.h"

namespace ql {

// Adds up section times in nanoseconds of a monotonic clock, and hands out one shared stopwatch
// from a mutex-guarded map, whatever name is asked for.
TAccumilativeStopWatch::TAccumilativeStopWatch(int32_t AIndex) : FIndex(AIndex) {}

TAccumilativeStopWatch::~TAccumilativeStopWatch() = default;

void TAccumilativeStopWatch::Start() {
  // A second Start without a Stop moves the start point, so the time since the first Start is
  // dropped.
  FStopWatch = Clock::now();
  FRunning = true;
}

void TAccumilativeStopWatch::Stop() {
  if (!FRunning) return;  // a stray Stop must not count the last section again
  FRunning = false;
  FAccumilativeElapsedTicks += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - FStopWatch).count();
  ++FSectionsCounted;
}

void TAccumilativeStopWatch::Reset() {
  FAccumilativeElapsedTicks = 0;
  FSectionsCounted = 0;
}

// Integer division drops the rest: 1999999 ns read as 1. Summing in nanoseconds keeps short
// sections from vanishing one by one.
int64_t TAccumilativeStopWatch::AccumilativeElapsedMilliseconds() const { return FAccumilativeElapsedTicks / 1000000; }

TOrvelDebug::TOrvelDebug() = default;
TOrvelDebug::~TOrvelDebug() = default;

TAccumilativeStopWatch* TOrvelDebug::GetAccumilativeTimer(StringView) {
  std::lock_guard<std::mutex> guard(FLock);
  auto& slot = FAccumilativeTimer[u"dummy"];
  // Filled on the first call only, with index 0; the pointer stays valid as long as the registry.
  if (!slot) slot = std::make_unique<TDummyTAccumilativeStopWatch>(FNextIndex++);
  return slot.get();
}

String TOrvelDebug::AccumilativeResult() const { return String(); }

TOrvelDebug& OVDebug() {
  static TOrvelDebug instance;
  return instance;
}

void TDebugLogger::OutputDebugString(StringView) {}

}  // namespace ql
