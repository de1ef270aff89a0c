// The process-wide flag that tells whether the process is the IDE.
#pragma once

namespace ql {

// Marks the process as the IDE; the IDE host calls it before packages load. Nothing clears it.
void SetIsIDE();
// True once SetIsIDE was called. Thread-safety: both may be called from any thread.
bool _ISIDE();

}  // namespace ql
