// A manual-reset event that a poll loop can wait on beside a child process: the stop signal
// that an action hands to the child-process object and to the run-process helper.
#pragma once

#include <memory>

namespace ql {

// Over an eventfd. Thread-safety: every operation may be called from any thread.
class TQLEvent {
 public:
  TQLEvent();
  ~TQLEvent();
  TQLEvent(const TQLEvent&) = delete;
  TQLEvent& operator=(const TQLEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  bool IsSet() const;
  // Readable while the event is set.
  int Handle() const { return FHandle; }

 private:
  int FHandle = -1;
};
using TQLEventPtr = std::shared_ptr<TQLEvent>;

}  // namespace ql
