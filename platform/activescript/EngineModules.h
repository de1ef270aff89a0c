// The script engines on outside interpreters live in libraries of their own beside the core
// (libqljavascript.so on SpiderMonkey, libqlpython.so on CPython), opened when a script of their
// language first runs: a build without such scripts never maps an interpreter.
#pragma once

#include "platform/activescript/ManagedHost.h"

namespace ql {

inline constexpr const char* kJavaScriptModuleFile = "libqljavascript.so";
inline constexpr const char* kPythonModuleFile = "libqlpython.so";

// What the Python engine's library hands out: StartPythonRuntime, CreatePythonScriptEngine and
// SetPythonMemoryLimit.
struct TPythonModule {
  bool (*StartRuntime)(String& error);
  IOVScriptEnginePtr (*CreateEngine)();
  size_t (*SetMemoryLimit)(size_t bytes);
};

// Registers "JavaScript" and "JScript" with a factory that opens the engine's library on its
// first call; when the library cannot be had, each call raises EOleSysError with the reason. A
// second call does nothing.
void RegisterJavaScriptOnFirstUse();

// StartPythonRuntime and CreatePythonScriptEngine (Python.h) through the engine's library, opened
// on the first call; a library that cannot be had is an interpreter that does not start.
bool StartPythonOnFirstUse(String& error);
IOVScriptEnginePtr CreatePythonEngineOnFirstUse();
// SetPythonMemoryLimit (Python.h) through the same library; raises EOleSysError when it cannot be had.
void SetPythonMemoryLimitOnFirstUse(size_t bytes);

}  // namespace ql
