// What loading the core library sets up before a host calls InitCore: the services and types the
// modules register at load. Registration is explicit: nothing registers itself through static
// initialisers, so the order is this routine's and a program that never calls it stays empty.
#pragma once

namespace ql {

// Runs every module's load-time registration in a fixed order; a second call does nothing until
// TCoreIoC::ReleaseSingletons has emptied the container. InitCore runs it first.
// Thread-safety: safe to call from several threads; callers wait for the first.
void InitializeCoreModules();

}  // namespace ql
