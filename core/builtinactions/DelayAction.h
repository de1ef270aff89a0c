// The delay: waits a number of milliseconds in steps, reporting progress; a stop or a terminate
// from another thread ends the current step at once.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/actions/Base.h"

namespace ql {

// Thread-safety: StopSignalled and TerminateAction may come from any thread while Execute waits.
class TQLDelayAction : public TQLAction {
  QL_ACTION_CLASS(TQLDelayAction)

 public:
  // Waits at most ms on the run event; answers whether it was signalled and how long it waited.
  using TWaitFunc = std::function<bool(uint32_t ms, uint32_t& waited)>;

  TQLDelayAction();

  int GetHelpTopicID() const override { return 2930; }
  String GetQuickHelpFilename() const override { return u"Delay.html"; }
  String GetFormattedDescription() const override;
  void GetPropertyHelp(TStringList& desc) override;
  void StopSignalled() override;
  void TerminateAction() override;

  uint32_t GetDelay() const { return FDelay; }
  void SetDelay(uint32_t value) { FDelay = value; }

  // The wait on the run event that Execute uses unless a test puts its own clock in its place.
  bool WaitForRunEvent(uint32_t ms, uint32_t& waited);
  void SetWaitFunction(TWaitFunc wait) { FWait = std::move(wait); }

 protected:
  bool Execute() override;

 private:
  uint32_t FDelay = 1000;
  TWaitFunc FWait;
  std::mutex FEventLock;
  std::condition_variable FEvent;
  bool FSignalled = false;
  bool FTerminated = false;
};

namespace DelayAction {
// The delay with the action type registry. Once per process.
void RegisterAction();
}  // namespace DelayAction

}  // namespace ql
