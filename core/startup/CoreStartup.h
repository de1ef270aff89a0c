// Bringing the core's services up and down: the two routines a host calls after loading the core
// library and before unloading it.
#pragma once

#include "base/Text.h"

namespace ql {

// Runs the load-time registrations (InitializeCoreModules) and then the start-up registrations in
// their fixed order, and marks the core initialised. A second call does nothing, also after
// ShutDownCore; once TCoreIoC::ReleaseSingletons has emptied the container the core counts as not
// initialised again and a call brings it up anew. An exception of a routine reaches the caller,
// the later routines do not run and the core stays uninitialised.
// Thread-safety: the host's main thread, before any build thread exists.
void InitCore();

// When InitCore has completed: frees the scripting layer's exposure caches and the registered
// option pages. Otherwise does nothing. The host then calls TCoreIoC::ReleaseSingletons.
void ShutDownCore();

// Whether InitCore has completed in the container's current life.
bool GetCoreInitialised();

// Opens the package library as the loader does, records what its registration adds (the names
// each registry finds it by, whether scripts see globals of it, whether it defines system
// variables, the registry keys its discovery looks for) and writes that as its registration
// cache beside it. For the build and install steps, in a process of their own after InitCore,
// one call per package (each package's additions are told apart by what was there before).
// Raises when the package cannot be loaded or the cache cannot be written.
void WritePackageRegistrationCache(const String& library);

// The same for the core's own action types, group by group, written beside the core library
// (`library`): PrepareCoreRegistrationCache before InitCore, then one call.
void PrepareCoreRegistrationCache();
void WriteCoreRegistrationCache(const String& library);

}  // namespace ql
