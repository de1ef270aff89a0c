// The file mutex over the platform's file lock.
#include "core/foundation/FileMutex.h"

namespace ql {

bool TFileMutex::Acquire(StringView fileName) {
  lock_.Acquire(fileName, timeout_);
  return true;
}

}  // namespace ql
