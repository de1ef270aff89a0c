// Named mutexes on Linux: flock on a lock file whose name is a digest of the mutex name, in the
// system's lock folder for "Global\" names (shared by all users) and in the caller's private
// runtime folder otherwise. The kernel drops the lock when the holder dies, so a crashed process
// never leaves a mutex held; the last holder removes the lock file. Waiters are served in the
// order they began to wait. A holder records its process id in the lock file and clears it as it
// lets go, so the next owner can tell that the one before it died holding the mutex.
#pragma once

#include <cstdint>
#include <string>

#include "base/Text.h"

namespace ql::win {

enum class TWaitResult { Signaled, Timeout, Failed };

// One handle on a named mutex. Like the Windows object it stands for, the mutex is owned by a thread
// and is re-entrant for that thread: a thread that owns a name and waits on it again through another
// handle gets it at once. Handles on one name in one process exclude each other across threads.
// A handle object itself is not thread-safe; use it from the thread that waits and releases.
class TNamedMutex {
 public:
  TNamedMutex() = default;
  ~TNamedMutex();
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // Opens or creates the mutex `name`; without `create` a mutex nobody holds or waits for is not
  // found (ENOENT). False with errno set when the lock file cannot be had.
  bool Open(StringView name, bool create = true);
  bool IsOpen() const { return fd_ >= 0; }
  bool Owned() const { return owned_; }
  // After a successful Wait: the previous owner ended without releasing the mutex.
  bool Abandoned() const { return abandoned_; }
  // Waits up to timeoutMs for ownership, behind every handle that began to wait earlier (in any
  // process). Failed sets errno.
  TWaitResult Wait(uint32_t timeoutMs);
  // Gives up ownership (when owned). False when this handle does not own the mutex.
  bool Release();
  // Releases when owned and closes the handle.
  void Close();

  // The lock file used for `name` (for diagnostics and tests); empty when no lock folder is usable.
  static std::string LockFileFor(StringView name);

 private:
  std::string key_;  // the lock file's path, also the in-process key
  int fd_ = -1;
  bool owned_ = false;
  bool nested_ = false;
  bool abandoned_ = false;
};

}  // namespace ql::win
