// The diagnostics logger slot.
#include "core/foundation/Diagnostics.h"

#include <mutex>
#include <utility>

namespace ql {
namespace {

// Keeps one shared logger behind a mutex; Log copies the pointer under the lock, so a logger in
// use survives a later SetLog.
struct LogSlot {
  std::mutex lock;
  std::shared_ptr<ILogger> _Log = std::make_shared<TNullLogger>();
};

LogSlot& Slot() {
  static LogSlot slot;
  return slot;
}

}  // namespace

std::shared_ptr<ILogger> TDiagnostics::Log() {
  LogSlot& s = Slot();
  std::lock_guard<std::mutex> guard(s.lock);
  return s._Log;
}

void TDiagnostics::SetLog(std::shared_ptr<ILogger> logger) {
  LogSlot& s = Slot();
  // Declared outside the locked block, so a replaced logger is destroyed after unlocking and its
  // destructor may call Log.
  std::shared_ptr<ILogger> old;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    old = std::exchange(s._Log, std::move(logger));
  }
}

}  // namespace ql
