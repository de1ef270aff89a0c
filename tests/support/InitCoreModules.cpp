// Linked into benchmarks and fuzz targets: the core's load-time registrations done before main, as
// a host does before its first call into the core.
#include "core/startup/CoreModules.h"

namespace {
const bool kInitialised = (ql::InitializeCoreModules(), true);
}  // namespace
