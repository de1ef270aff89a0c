// The eventfd behind TWaitableEvent: its counter is non-zero exactly while the event is set.
#include "platform/tasks/WaitableEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "base/Exception.h"

namespace ql {

TWaitableEvent::TWaitableEvent(bool manualReset, bool initialState) : FManualReset(manualReset) {
  // Non-blocking mode makes a read of a zero counter fail at once, which Reset and Consume depend
  // on.
  FFd = ::eventfd(initialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FFd < 0) RaiseLastOSError();
}

TWaitableEvent::~TWaitableEvent() {
  if (FFd >= 0) ::close(FFd);
}

void TWaitableEvent::Set() {
  // Repeated sets only raise the counter; one read clears it again.
  const uint64_t one = 1;
  while (::write(FFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// On an event that is not set the read fails with an error other than EINTR, so the loop ends and
// nothing changes.
void TWaitableEvent::Reset() {
  uint64_t value;
  while (::read(FFd, &value, sizeof value) < 0 && errno == EINTR) {
  }
}

bool TWaitableEvent::IsSet() const {
  // Polling only looks at the counter, so asking does not use up an auto-reset signal.
  pollfd p{FFd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

bool TWaitableEvent::Consume() {
  uint64_t value;
  for (;;) {
    // One read takes the whole counter: after three Sets, one Consume succeeds and the next
    // answers false.
    if (::read(FFd, &value, sizeof value) == sizeof value) return true;
    if (errno != EINTR) return false;
  }
}

TEventWaitResult TWaitableEvent::WaitFor(uint32_t timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so retries after an interrupted poll or a lost race do not
  // lengthen the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs != kInfinite) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // With no time left poll still looks once, so a timeout of 0 tests the event.
      wait = left > 0 ? static_cast<int>(std::min<int64_t>(left, 1 << 30)) : 0;
    }
    pollfd p{FFd, POLLIN, 0};
    const int n = ::poll(&p, 1, wait);
    if (n < 0) {
      if (errno == EINTR) continue;
      FLastError = errno;
      return TEventWaitResult::Error;
    }
    if (n == 0) return TEventWaitResult::Timeout;
    if (p.revents & (POLLERR | POLLNVAL)) {
      FLastError = EBADF;
      return TEventWaitResult::Error;
    }
    if (FManualReset || Consume()) return TEventWaitResult::Signaled;
    // Another waiter took the auto-reset signal: wait on.
  }
}

}  // namespace ql
