// The stop of a running script as a descriptor.
#include "platform/activescript/ScriptStop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace ql {

namespace {

// The stop of the innermost scope on this thread. Each scope saves the previous value and puts it
// back, so nested runs form a stack.
thread_local TScriptStop* tCurrent = nullptr;

// An eventfd takes exactly eight bytes and adds them to its counter; it stays readable until
// somebody reads it.
void Signal(int handle) {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(handle, &one, sizeof one);
}

}  // namespace

TScriptStop::~TScriptStop() {
  if (FHandle >= 0) close(FHandle);
}

// With no descriptor yet, FSet alone keeps the stop, and Handle signals the descriptor when it
// makes it.
void TScriptStop::Set() {
  std::lock_guard<std::mutex> lock(FLock);
  FSet = true;
  if (FHandle >= 0) Signal(FHandle);
}

int TScriptStop::Handle() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FHandle < 0) {
    FHandle = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FHandle >= 0 && FSet) Signal(FHandle);
  }
  return FHandle;
}

// Only the outermost run clears the stop; a nested run must not wipe out one meant for the run
// around it.
void TScriptStop::Begin() {
  if (FDepth++ > 0) return;
  std::lock_guard<std::mutex> lock(FLock);
  FSet = false;
}

// The descriptor goes with the outermost run.
void TScriptStop::End() {
  if (--FDepth > 0) return;
  std::lock_guard<std::mutex> lock(FLock);
  if (FHandle >= 0) close(FHandle);
  FHandle = -1;
}

TScriptStopScope::TScriptStopScope(TScriptStop& stop) : FStop(stop), FOuter(tCurrent) {
  FStop.Begin();
  tCurrent = &FStop;
}

TScriptStopScope::~TScriptStopScope() {
  tCurrent = FOuter;
  FStop.End();
}

int CurrentScriptStopHandle() { return tCurrent ? tCurrent->Handle() : -1; }

}  // namespace ql
