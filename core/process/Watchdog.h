// The watchdog that ends what a build started when this process dies without ending it itself,
// SIGKILL included.
//
// It is a small program of its own (qlwatchdog, core/process/WatchdogProgram.cpp) started on the
// first start of a child. It holds one end of a socket to this process and the list of process
// groups that the process layer told it about; when the socket closes (this process has exited,
// however) it ends every listed group and every process descended from one, found through the
// parent links before anything is ended: all of them are stopped first, so that none can start
// another, then SIGTERM, a grace period, SIGKILL. While the build runs it drops the groups that
// have emptied and remembers the descendants that left their group, and it knows every process by
// its pid and start time, so that a reused id is never signalled. This process learns at once when
// its watchdog ends (a thread watches the socket) and starts a new one with the list.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace ql {

// Starts the watchdog when none runs and gives the socket it reads, or -1 when none could be
// started. A child about to be started writes its own group on it (one WatchdogRecord) before it
// runs the program, so no moment passes in which the child runs unlisted; the descriptor is
// close-on-exec.
int WatchdogSocket();
// What a child writes on the socket to list its group, as this process writes it.
inline int32_t WatchdogRecord(pid_t pgid) { return static_cast<int32_t>(pgid); }
// Adds the group to the list, starting the watchdog when none runs. Thread-safe; false when no
// watchdog could be started (the group is then ended only by the parent-death signal, if any).
bool WatchProcessGroup(pid_t pgid);
// Takes the group off the list: it has ended, or it is meant to outlive this process.
void UnwatchProcessGroup(pid_t pgid);
// The watchdog's process id, or 0 when none was started. For tests.
pid_t WatchdogPid();

}  // namespace ql
