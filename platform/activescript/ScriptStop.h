// The stop of a running script as something a native member can wait on: a member that blocks
// (a program it runs and waits for) would otherwise hold the script past any interrupt.
#pragma once

#include <atomic>
#include <mutex>

namespace ql {

// One per script engine. Thread-safety: Set from any thread; the rest on the thread that runs the
// engine's scripts.
class TScriptStop {
 public:
  TScriptStop() = default;
  ~TScriptStop();
  TScriptStop(const TScriptStop&) = delete;
  TScriptStop& operator=(const TScriptStop&) = delete;

  void Set();
  // A descriptor that is readable once Set was called in this run; made on first use, so that an
  // engine whose scripts never wait holds none.
  int Handle();

 private:
  friend class TScriptStopScope;
  void Begin();
  void End();

  std::mutex FLock;
  std::atomic<bool> FSet{false};
  int FHandle = -1;
  int FDepth = 0;
};

// While it lives, the scripts on this thread run under the given stop; a run's start clears an
// earlier stop of the same engine.
class TScriptStopScope {
 public:
  explicit TScriptStopScope(TScriptStop& stop);
  ~TScriptStopScope();
  TScriptStopScope(const TScriptStopScope&) = delete;
  TScriptStopScope& operator=(const TScriptStopScope&) = delete;

 private:
  TScriptStop& FStop;
  TScriptStop* FOuter;
};

// The descriptor of the stop of the script running on this thread (see TScriptStop::Handle), or
// -1 when no stoppable script runs here.
int CurrentScriptStopHandle();

}  // namespace ql
