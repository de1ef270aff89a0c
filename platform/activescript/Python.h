// The Python host behind the managed-engine contract, on the embedded CPython 3 interpreter.
#pragma once

#include <cstddef>

#include "platform/activescript/ManagedHost.h"

namespace ql {

// How long a script that was told to stop may take before it is left behind and its run fails.
inline constexpr int kPythonStopGraceMs = 2000;

// The memory the interpreter may hold in all (its own, its modules' and the running script's); past
// it an allocation fails and the script sees MemoryError.
inline constexpr size_t kPythonMemoryLimitBytes = size_t{256} << 20;

// Sets the budget (at once, for allocations from then on) and answers the one before.
size_t SetPythonMemoryLimit(size_t bytes);

// Starts the one interpreter of the process on the first call (later calls answer the first
// outcome); false with the reason when it cannot start. The interpreter installs no signal
// handlers, and it is never finalised: a script left running may still hold it at exit.
bool StartPythonRuntime(String& error);

// A new engine over the interpreter. Each Execute runs in a fresh module namespace on a worker
// thread of the interpreter, while the calling thread waits for it; stdout lines go to WriteLine,
// stderr lines and the script's error to WriteErrorLine. Members of IDispatch values are reached
// as attributes and calls; a name the text calls somewhere (`name(`) is a method everywhere in that
// text, any other a property. A set terminate event raises ScriptInterrupted in the script; a
// script still running kPythonStopGraceMs later is left behind and the run fails.
// EOleSysError when the interpreter does not run.
IOVScriptEnginePtr CreatePythonScriptEngine();

}  // namespace ql
