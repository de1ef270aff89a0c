// The machine-wide lock that guards one shared file across processes.
#pragma once

#include <cstdint>

#include "base/Text.h"
#include "platform/win/FileLock.h"

namespace ql {

// A named mutex derived from a file's full path: every process that names the same path the same
// way shares it. One object serves one Acquire/Release pair; it is owned by the thread that acquired
// it and must be released on that thread. A holder that dies releases it. Not thread-safe itself.
class TFileMutex {
 public:
  TFileMutex() = default;
  ~TFileMutex() = default;
  TFileMutex(const TFileMutex&) = delete;
  TFileMutex& operator=(const TFileMutex&) = delete;

  // Waits up to Timeout() ms for the file's mutex. Returns true once owned; raises ql::Exception
  // "Cannot Create Mutex : <reason>" or "Timed out waiting <n>ms for lock on file <fileName>".
  bool Acquire(StringView fileName);
  // Releases when owned and closes the handle; does nothing when nothing is held.
  void Release() { lock_.Release(); }

  uint32_t Timeout() const { return timeout_; }
  void SetTimeout(uint32_t ms) { timeout_ = ms; }
  bool Owned() const { return lock_.Owned(); }

  // "Global\" + the last 253 code units of the file name with every backslash removed.
  static String MutexName(StringView fileName) { return win::TFileLock::MutexName(fileName); }

 private:
  win::TFileLock lock_;
  uint32_t timeout_ = 40000;
};

}  // namespace ql
