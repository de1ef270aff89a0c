// Where the stand-ins for built-in action types once lived; every one has its real class now, and
// code that still includes this header gets those.
#pragma once

#include "core/actions/Base.h"
#include "core/builtinactions/ExportLogAction.h"  // the log export that once stood here
#include "core/builtinactions/GroupAction.h"      // the group that once stood here
#include "core/builtinactions/RunTargetAction.h"  // the run-target action that once stood here
