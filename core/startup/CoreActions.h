// The registration of every action type the core brings, in its fixed order.
#pragma once

#include <utility>
#include <vector>

#include "core/serialization/Demand.h"

namespace ql {

// Once per life of the IoC container; a routine that raises leaves it to be run again from the start.
// The script engines and functions register at once; the action types wait until a lookup names
// one of them or a caller lists every type (core/serialization/Demand.h).
void RegisterCoreActions();
// Registers the action types that still wait (before a snapshot of what the registries hold).
void RegisterAllCoreActions();
// The names by which a lookup registers a waiting type (lower-cased), for the tests that hold them
// to what the registrations add.
std::vector<std::pair<TRegistrationDemand, String>> CoreActionLookupNames();

}  // namespace ql
