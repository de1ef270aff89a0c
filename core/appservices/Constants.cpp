// The IDE flag.
#include "core/appservices/Constants.h"

#include <atomic>

namespace ql {
namespace {
std::atomic<bool> gIsIDE{false};
}  // namespace

void SetIsIDE() { gIsIDE.store(true); }

bool _ISIDE() { return gIsIDE.load(); }

}  // namespace ql
