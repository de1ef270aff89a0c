// Debug timing: named accumulating stopwatches and a debug-output logger, shipped switched off.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "base/Text.h"

namespace ql {

// Sums the durations of Start-Stop sections.
// Thread-safety: none; one stopwatch is used by one thread at a time.
class TAccumilativeStopWatch {
 public:
  explicit TAccumilativeStopWatch(int32_t AIndex);
  virtual ~TAccumilativeStopWatch();

  // Starts a new section.
  virtual void Start();
  // Ends the running section, adding its duration to the total; without one it does nothing.
  virtual void Stop();
  // Total and section count back to 0.
  virtual void Reset();
  virtual int64_t AccumilativeElapsedMilliseconds() const;

  int64_t SectionsCounted() const { return FSectionsCounted; }
  int32_t Index() const { return FIndex; }

 private:
  using Clock = std::chrono::steady_clock;

  int64_t FSectionsCounted = 0;
  int64_t FAccumilativeElapsedTicks = 0;  // nanoseconds of steady_clock
  Clock::time_point FStopWatch;           // start of the running section
  bool FRunning = false;
  int32_t FIndex;
};

// The stopwatch the registry hands out: it measures nothing.
class TDummyTAccumilativeStopWatch : public TAccumilativeStopWatch {
 public:
  using TAccumilativeStopWatch::TAccumilativeStopWatch;
  void Start() override {}
  void Stop() override {}
  void Reset() override {}
  int64_t AccumilativeElapsedMilliseconds() const override { return 0; }
};

// The registry of named stopwatches; it owns them. Timing is switched off: every name yields the
// one dummy stopwatch.
// Thread-safety: all operations may be called from any thread.
class TOrvelDebug {
 public:
  TOrvelDebug();
  ~TOrvelDebug();

  TAccumilativeStopWatch* GetAccumilativeTimer(StringView ATimerName);
  TAccumilativeStopWatch* AccumilativeTimer(StringView ATimerName) { return GetAccumilativeTimer(ATimerName); }
  // A report of the timers; empty while timing is switched off.
  String AccumilativeResult() const;

 private:
  std::mutex FLock;
  std::map<String, std::unique_ptr<TAccumilativeStopWatch>> FAccumilativeTimer;
  int32_t FNextIndex = 0;
};

// The process-wide registry, created on the first call.
TOrvelDebug& OVDebug();

// Debug output; discarded in this system.
class TDebugLogger {
 public:
  static void OutputDebugString(StringView value);
};

}  // namespace ql
