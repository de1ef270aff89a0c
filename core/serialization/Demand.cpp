// The demand hook the registries ask when a lookup misses.
#include "core/serialization/Demand.h"

#include <atomic>

namespace ql {

namespace {
std::atomic<TRegistrationDemandProc> gDemandProc{nullptr};
}  // namespace

void SetRegistrationDemandProc(TRegistrationDemandProc proc) { gDemandProc.store(proc); }

bool DemandRegistration(TRegistrationDemand what, StringView name) {
  const TRegistrationDemandProc proc = gDemandProc.load(std::memory_order_acquire);
  return proc && proc(what, name);
}

}  // namespace ql
