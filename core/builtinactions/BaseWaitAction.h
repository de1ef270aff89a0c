// The base of actions that wait until a condition holds: it polls a test at a fixed interval,
// reports progress, honours an optional time-out that fails the action or lets it go on without its
// children, ends a wait at once on stop or terminate, and runs the "OnSucceeded" and "OnTimedOut"
// scripts. A derived type supplies the test and, when it needs them, set-up and clean-up.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/actions/Base.h"

namespace ql {

// A wait action's own failure; its message is reported as it stands.
QL_DECLARE_EXCEPTION(EWaitException, Exception);

// "119 seconds", "2 minutes", "2 hours", "1 day": the largest unit that keeps the number readable.
String WaitElapsedText(int64_t seconds);

// Thread-safety: Execute runs on the runner's thread; StopSignalled and TerminateAction may come
// from any thread and only set flags and wake the wait.
class TBaseWaitAction : public TQLAction, public IQLWaitAction {
  QL_CLASS(TBaseWaitAction)

 public:
  // The clock in seconds (any fixed origin) and the wait on the wake-up event, for tests that must
  // not spend real time.
  using TNowFunc = std::function<double()>;
  using TWaitFunc = std::function<void(uint32_t milliseconds)>;

  TBaseWaitAction();

  // ---- properties ---------------------------------------------------------------------------
  uint32_t GetPollInterval() const { return FPollInterval; }
  void SetPollInterval(uint32_t value) { FPollInterval = value; }
  uint32_t GetTimeoutSeconds() const { return FTimeout; }
  void SetTimeoutSeconds(uint32_t value) { FTimeout = value; }
  bool GetEnableTimeout() const override { return FEnableTimeout; }
  void SetEnableTimeout(bool value) override { FEnableTimeout = value; }
  bool GetFailTimeout() const override { return FFailIfTimedOut; }
  void SetFailTimeout(bool value) override { FFailIfTimedOut = value; }
  int GetPollFreq() const override { return static_cast<int>(FPollInterval); }
  void SetPollFreq(int value) override { FPollInterval = static_cast<uint32_t>(value); }
  int GetTimeout() const override { return static_cast<int>(FTimeout); }
  void SetTimeout(int value) override { FTimeout = static_cast<uint32_t>(value); }
  bool GetTimedOut() const override { return FTimedOut; }

  // ---- run ----------------------------------------------------------------------------------
  void StopSignalled() override;
  void TerminateAction() override;
  void GetNextActionSource(TQLNextActionSourceState state, TQLNextAction& next) override;
  void AddActionScripts() override;
  void InitialiseScriptParams(const IQLActionScriptPtr& script) override;

  void SetClock(TNowFunc now, TWaitFunc wait) {
    FNow = std::move(now);
    FWait = std::move(wait);
  }

 protected:
  bool Execute() override;
  bool Validate(const std::shared_ptr<IQLActionValidationError>&) override { return true; }

  // Clean-up after the wait; runs whenever set-up succeeded.
  virtual void FinalizeWaitFunction() {}
  // The awaited condition holds.
  virtual bool WaitFunction() = 0;
  // Set-up before the wait; an exception fails the action without waiting.
  virtual void InitialiseWaitFunction() {}

 private:
  double Now() const;
  int64_t ElapsedSeconds() const;
  void WaitOnEvent(uint32_t milliseconds);
  // Runs a script of this action with "Action" and "Seconds"; false when it failed to run.
  bool RunWaitScript(const String& name, int64_t seconds, const Variant* fail, Variant* failAfter);

  uint32_t FPollInterval = 2;
  bool FEnableTimeout = false;
  uint32_t FTimeout = 90;
  bool FFailIfTimedOut = true;

  double FStart = 0;
  bool FTimedOut = false;
  TNowFunc FNow;
  TWaitFunc FWait;
  std::mutex FEventLock;
  std::condition_variable FEvent;
  bool FWaiting = false;  // the wake-up event exists only while Execute runs
  bool FSignalled = false;
  std::atomic<bool> FStopFlag{false};
};

}  // namespace ql
