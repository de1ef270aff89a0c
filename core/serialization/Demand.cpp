// The demand hook the registries ask when a lookup misses.
#include "core/serialization/Demand.h"

#include <atomic>

namespace ql {

namespace {
// Indexed by TRegistrationDemandSource, so the enumerators' order is the order of asking, and a
// third source needs a third slot.
std::atomic<TRegistrationDemandProc> gDemandProcs[2] = {nullptr, nullptr};
}  // namespace

void SetRegistrationDemandProc(TRegistrationDemandSource source, TRegistrationDemandProc proc) {
  gDemandProcs[static_cast<size_t>(source)].store(proc);
}

bool DemandRegistration(TRegistrationDemand what, StringView name) {
  bool registered = false;
  for (const std::atomic<TRegistrationDemandProc>& slot : gDemandProcs) {
    const TRegistrationDemandProc proc = slot.load(std::memory_order_acquire);
    // A hook that answers false does not end the search: Core false, then Packages true, gives
    // true.
    if (!proc || !proc(what, name)) continue;
    registered = true;
    if (what != TRegistrationDemand::Everything) break;
  }
  return registered;
}

}  // namespace ql
