// The stop event of child processes.
#include "core/process/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "base/Exception.h"

namespace ql {

TQLEvent::TQLEvent() : FHandle(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FHandle < 0) RaiseLastOSError();
}

TQLEvent::~TQLEvent() { close(FHandle); }

void TQLEvent::SetEvent() {
  const uint64_t one = 1;
  // The counter stays above zero until ResetEvent, which is what makes the event manual-reset.
  [[maybe_unused]] ssize_t n = write(FHandle, &one, sizeof one);
}

void TQLEvent::ResetEvent() {
  uint64_t value = 0;
  [[maybe_unused]] ssize_t n = read(FHandle, &value, sizeof value);
}

bool TQLEvent::IsSet() const {
  pollfd p{FHandle, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

}  // namespace ql
