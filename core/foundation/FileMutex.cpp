// The file mutex over the platform's file lock.
#include "core/foundation/FileMutex.h"

#include <errno.h>
#include <system_error>
#include "base/Exception.h"
#include "base/Format.h"
#include "platform/win/NamedMutex.h"
namespace ql {

bool TFileMutex::Acquire(StringView fileName) {
  lock_.Acquire(fileName, timeout_);
  return true;
}

}  // namespace ql
