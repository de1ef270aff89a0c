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

#include <cstddef>
#include <cstdint>

namespace ql {

// What a child about to be started writes on the watchdog's socket: the unlisting of groups that
// emptied since the last start (so that they cost the watchdog no wake-up of their own), then a
// place for its own group's record.
struct TWatchdogTelling {
  static constexpr size_t kMaxRecords = 9;
  int32_t Records[kMaxRecords] = {};
  size_t Count = 0;         // the records before the child's own
  uint64_t Generation = 0;  // the watchdog that the socket leads to
};

// Starts the watchdog when none runs and gives the socket it reads, or -1 when none could be
// started; fills *telling when given (its records then belong to the caller, whose child must
// write them). A child about to be started writes its own group on it (WatchdogRecord) before it
// runs the program, so no moment passes in which the child runs unlisted; the descriptor is
// close-on-exec.
int WatchdogSocket(TWatchdogTelling* telling = nullptr);
// What a child writes on the socket to list its group, as this process writes it.
inline int32_t WatchdogRecord(pid_t pgid) { return static_cast<int32_t>(pgid); }
// An unlisting is the negated group; one for a group found empty carries this mark too, and the
// watchdog drops the group only while it stays empty: the record may arrive after the id was
// given to a new group of the build (pids are below 2^22).
inline constexpr int32_t kWatchdogEmptied = int32_t{1} << 30;
inline int32_t WatchdogEmptiedRecord(pid_t pgid) { return -(static_cast<int32_t>(pgid) | kWatchdogEmptied); }
// Adds the group to the list, starting the watchdog when none runs. Thread-safe; false when no
// watchdog could be started (the group is then ended only by the parent-death signal, if any).
// toldGeneration: the watchdog (WatchdogSocket's generation) that the child itself told, 0 for
// none; that one is not told again, since a watchdog that replaces it is told the whole list.
bool WatchProcessGroup(pid_t pgid, uint64_t toldGeneration = 0);
// Takes the group off the list: it has ended, or it is meant to outlive this process.
void UnwatchProcessGroup(pid_t pgid);
// The same for a group known to be empty: the fast path leaves the watchdog's copy of the record
// to the next start's telling (a record of a group that is gone harms nothing: the watchdog
// knows a group by its leader's start time, and drops an empty one by itself).
void UnwatchEmptiedProcessGroup(pid_t pgid);
// The watchdog's process id, or 0 when none was started. For tests.
pid_t WatchdogPid();

}  // namespace ql
