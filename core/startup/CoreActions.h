// The registration of every action type the core brings, in its fixed order.
#pragma once

#include <utility>
#include <vector>

#include "core/serialization/Demand.h"

namespace ql {

// Once per life of the IoC container; a routine that raises leaves it to be run again from the start.
// The script engines and functions register at once; the action types wait until a lookup names
// one of them or a caller lists every type (core/serialization/Demand.h), when the core library
// has a registration cache made for it (core/appservices/packages/Cache.h, written by
// `qlpackcache --core`), and register at once without one or on the plain path (QL_PLAIN_PATHS=1).
void RegisterCoreActions();
// Registers the action types that still wait (before a snapshot of what the registries hold).
void RegisterAllCoreActions();
// The names by which a lookup registers a waiting type (lower-cased), as the core's registration
// cache lists them; none without a cache.
std::vector<std::pair<TRegistrationDemand, String>> CoreActionLookupNames();

// For the writer of that cache (WriteCoreRegistrationCache): called before the core starts, it
// leaves every group waiting and known by no name, so that each registers alone when asked.
void RecordCoreActionGroups();
size_t CoreActionGroupCount();
void RegisterCoreActionGroup(size_t group);

}  // namespace ql
