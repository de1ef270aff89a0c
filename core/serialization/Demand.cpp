// The demand hook the registries ask when a lookup misses.
#include "core/serialization/Demand.h"

#include <atomic>

namespace ql {

namespace {
std::atomic<TRegistrationDemandProc> gDemandProc{nullptr};
std::atomic<TRegistrationDemandProc> gCoreDemandProc{nullptr};
}  // namespace

void SetRegistrationDemandProc(TRegistrationDemandProc proc) { gDemandProc.store(proc); }
void SetCoreRegistrationDemandProc(TRegistrationDemandProc proc) { gCoreDemandProc.store(proc); }

bool DemandRegistration(TRegistrationDemand what, StringView name) {
  // The core's own names first: a package is opened only for a name the core does not have.
  const TRegistrationDemandProc core = gCoreDemandProc.load(std::memory_order_acquire);
  const bool byCore = core && core(what, name);
  if (byCore && what != TRegistrationDemand::Everything) return true;
  const TRegistrationDemandProc proc = gDemandProc.load(std::memory_order_acquire);
  const bool byPackages = proc && proc(what, name);
  return byPackages || byCore;
}

}  // namespace ql
