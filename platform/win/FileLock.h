// The machine-wide lock of one shared file: a named mutex derived from the file's full path, so
// that every process that names the same path the same way shares it.
#pragma once

#include <cstdint>

#include "base/Text.h"
#include "platform/win/NamedMutex.h"

namespace ql::win {

// One Acquire/Release pair at a time. Owned by the thread that acquired it, which must release it;
// re-entrant for that thread; a holder that dies releases it. Not thread-safe itself.
class TFileLock {
 public:
  TFileLock() = default;
  ~TFileLock() { Release(); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Waits up to timeoutMs for the file's lock. Raises ql::Exception "Cannot Create Mutex : <reason>"
  // when the mutex cannot be had, "Timed out waiting <n>ms for lock on file <fileName>", or the
  // system's message when the wait fails; the lock is not held after any of them.
  void Acquire(StringView fileName, uint32_t timeoutMs);
  // Releases when owned and closes the handle; does nothing when nothing is held.
  void Release() { handle_.Close(); }
  bool Owned() const { return handle_.Owned(); }

  // "Global\" + the last 253 code units of the file name with every backslash removed.
  static String MutexName(StringView fileName);

 private:
  TNamedMutex handle_;
};

}  // namespace ql::win
