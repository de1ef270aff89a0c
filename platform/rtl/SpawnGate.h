// Keeps a file that was open for writing out of the children being started at the time.
//
// A child started by clone (or fork) holds a copy of every descriptor of this process from the
// clone until its exec closes them, close-on-exec or not. A file written in that moment by another
// thread, closed and then executed, still has a writer (the copy), and the exec fails with
// ETXTBSY. So a start holds the gate from its clone until its child has dropped the copies (it
// closes them itself before its exec), and a writer, having closed its file, waits for the starts
// that were in flight while it was open.
#pragma once

#include <cstdint>

namespace ql {

// Held by a start around its clone; the child closes every descriptor above 2 before it execs.
class TSpawnGateScope {
 public:
  TSpawnGateScope();
  ~TSpawnGateScope();
  TSpawnGateScope(const TSpawnGateScope&) = delete;
  TSpawnGateScope& operator=(const TSpawnGateScope&) = delete;

 private:
  uint64_t FTicket;
};

// Returns once every start that began before the call has passed its child's exec. Called by a
// writer after it closed a file it wrote and before the file can be run.
void WaitForStartsInFlight();

}  // namespace ql
