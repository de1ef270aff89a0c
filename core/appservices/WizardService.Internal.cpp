// The process-wide reference to the host's wizard service.
#include "core/appservices/WizardService.Internal.h"

#include <mutex>

namespace ql {

namespace {

// A local static is built on first use, so the lock is ready even for calls made during static
// initialization.
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<IWizardService>& Slot() {
  static std::shared_ptr<IWizardService> service;
  return service;
}

}  // namespace

// Returns a copy taken under the lock; the caller's copy keeps the service alive if the slot is
// replaced.
std::shared_ptr<IWizardService> TWizardServiceImpl::FSvc() {
  std::lock_guard guard(Lock());
  return Slot();
}

void TWizardServiceImpl::SetFSvc(std::shared_ptr<IWizardService> service) {
  std::lock_guard guard(Lock());
  Slot() = std::move(service);
}

}  // namespace ql
