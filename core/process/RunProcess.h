// The plain way to run a program to its end and collect what it printed: standard output and
// standard error go together into a temporary file, read into the list when the program ends.
#pragma once

#include <cstdint>

#include "base/Text.h"
#include "core/process/Event.h"
#include "platform/rtl/Classes.h"

namespace ql {

// The program's exit code; 0 when not waiting; 999 when the stop event ended it; the errno when
// it failed to start (with "Failed to execute program. Error : ..." added to the output list).
// A program path holding a blank and no quotes is quoted; the whole line is then split by the
// rule of core/process/Spawn.h. Raises nothing of its own. Blocks the calling thread for
// the whole run when waiting; the stop event is the one way to end it early.
uint32_t RunProcess(const String& programPath, const String& params, bool hideWindow, bool waitForProgram,
                    const String& startDir, TStringList* output, const TQLEventPtr& stopEvent);

}  // namespace ql
