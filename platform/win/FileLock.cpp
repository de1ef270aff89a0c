// The file lock over the named mutexes.
#include "platform/win/FileLock.h"

#include <errno.h>

#include "base/Exception.h"
#include "base/Format.h"

namespace ql::win {

namespace {

// Turns a file path into a mutex name and holds that mutex through one handle: Acquire builds the
// name, drops any earlier hold, then opens and waits, and a failed open or wait closes the handle
// before the throw.
constexpr size_t kMaxPath = 260;
// The prefix takes 7 code units, so the longest name is 7 + 253 = 260, exactly kMaxPath.
constexpr size_t kNameTail = 253;

}  // namespace

String TFileLock::MutexName(StringView fileName) {
  StringView tail = fileName.size() > kNameTail ? fileName.substr(fileName.size() - kNameTail) : fileName;
  String name = u"Global\\";
  for (Char c : tail)
    if (c != u'\\') name += c;
  return name;
}

void TFileLock::Acquire(StringView fileName, uint32_t timeoutMs) {
  const String name = MutexName(fileName);
  if (name.size() > kMaxPath) throw Exception(u"Mutex Name > MAX_PATH [" + name + u"]");
  Release();
  if (!handle_.Open(name)) {
    // Saved first, because closing the handle may change errno.
    const int err = errno;
    handle_.Close();
    throw Exception(u"Cannot Create Mutex : " + SysErrorMessage(err));
  }
  switch (handle_.Wait(timeoutMs)) {
    case TWaitResult::Signaled: return;
    case TWaitResult::Timeout:
      Release();
      throw Exception(Format(u"Timed out waiting %u", timeoutMs) + u"ms for lock on file " + String(fileName));
    case TWaitResult::Failed: break;
  }
  const int err = errno;
  Release();
  throw Exception(SysErrorMessage(err));
}

}  // namespace ql::win
