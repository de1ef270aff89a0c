// The file mutex over the platform's named mutexes.
#include "core/foundation/FileMutex.h"

#include <errno.h>

#include <system_error>

#include "base/Exception.h"
#include "base/Format.h"
#include "platform/win/NamedMutex.h"

namespace ql {

namespace {

constexpr size_t kMaxPath = 260;
constexpr size_t kNameTail = 253;


}  // namespace

TFileMutex::TFileMutex() = default;

TFileMutex::~TFileMutex() { Release(); }

String TFileMutex::MutexName(StringView fileName) {
  StringView tail = fileName.size() > kNameTail ? fileName.substr(fileName.size() - kNameTail) : fileName;
  String name = u"Global\\";
  for (Char c : tail)
    if (c != u'\\') name += c;
  return name;
}

bool TFileMutex::Acquire(StringView fileName) {
  owned_ = false;
  const String name = MutexName(fileName);
  if (name.size() > kMaxPath) throw Exception(u"Mutex Name > MAX_PATH [" + name + u"]");
  Release();
  handle_ = std::make_unique<win::TNamedMutex>();
  if (!handle_->Open(name)) {
    const int err = errno;
    handle_.reset();
    throw Exception(u"Cannot Create Mutex : " + SysErrorMessage(err));
  }
  switch (handle_->Wait(timeout_)) {
    case win::TWaitResult::Signaled:
      owned_ = true;
      return true;
    case win::TWaitResult::Timeout:
      Release();
      throw Exception(Format(u"Timed out waiting %u", timeout_) + u"ms for lock on file " +
                      String(fileName));
    case win::TWaitResult::Failed:
      break;
  }
  const int err = errno;
  Release();
  throw Exception(SysErrorMessage(err));
}

void TFileMutex::Release() {
  if (!handle_) return;
  handle_->Close();  // gives the mutex back when owned
  handle_.reset();
  owned_ = false;
}

}  // namespace ql
