// An event that a thread can wait on beside other descriptors: it is an eventfd, readable while
// the event is set, so poll() (or a curl multi wait) can include it with its own sockets.
// Thread-safety: every operation may be called from any thread.
#pragma once

#include <cstdint>

namespace ql {

enum class TEventWaitResult : uint8_t { Signaled, Timeout, Abandoned, Error };

class TWaitableEvent {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  // A manual-reset event stays set until Reset; an auto-reset one lets one waiter through.
  // Raises EOSError when no descriptor can be made.
  TWaitableEvent(bool manualReset, bool initialState);
  ~TWaitableEvent();
  TWaitableEvent(const TWaitableEvent&) = delete;
  TWaitableEvent& operator=(const TWaitableEvent&) = delete;

  void Set();
  void Reset();
  bool IsSet() const;
  // Waits until set or timeoutMs passed (kInfinite: no limit). Error carries errno in LastError.
  TEventWaitResult WaitFor(uint32_t timeoutMs);
  // The descriptor to poll for reading; it stays open as long as the event lives. For an
  // auto-reset event, a poller that sees it readable calls Consume to take the signal.
  int Handle() const { return FFd; }
  // Takes an auto-reset event's signal; false when another waiter took it first.
  bool Consume();
  int LastError() const { return FLastError; }

 private:
  int FFd = -1;
  bool FManualReset;
  int FLastError = 0;
};

}  // namespace ql
