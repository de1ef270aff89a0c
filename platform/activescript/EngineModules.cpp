// Opening the script engines' libraries on first use.
#include "platform/activescript/EngineModules.h"

#include <mutex>

#include "platform/activescript/Interfaces.h"
#include "platform/rtl/LazyLibrary.h"

namespace ql {

namespace {

using TNewJavaScriptEngine = void (*)(IActiveScriptPtr& engine);
using TPythonModuleEntry = const TPythonModule* (*)();

// An address inside this library, from which the engine libraries beside it are located.
const void* Anchor() { return reinterpret_cast<const void*>(&RegisterJavaScriptOnFirstUse); }

IActiveScriptPtr NewJavaScriptEngine() {
  // The static keeps the outcome of the load, a failed one included: later calls raise the same
  // problem without another attempt.
  static const TLazyModule module = LoadModuleBeside(Anchor(), kJavaScriptModuleFile, "QLNewJavaScriptEngine");
  if (!module.Entry)
    throw EOleSysError(u"The JavaScript engine is not available: " + module.Problem, REGDB_E_CLASSNOTREG);
  IActiveScriptPtr engine;
  // The entry point is an untyped address, so the library's function must have exactly this
  // signature. The engine comes back through the reference.
  reinterpret_cast<TNewJavaScriptEngine>(module.Entry)(engine);
  return engine;
}

// The table, or null with the reason in `problem`.
const TPythonModule* PythonModule(String& problem) {
  // Global: the interpreter's extension modules (lib-dynload) take its symbols from the process.
  static const TLazyModule module = LoadModuleBeside(Anchor(), kPythonModuleFile, "QLPythonModule", true);
  // Initialised after `module`, which it reads; the library's entry is called once and its table
  // kept.
  static const TPythonModule* const table =
      module.Entry ? reinterpret_cast<TPythonModuleEntry>(module.Entry)() : nullptr;
  problem = module.Problem;
  return table;
}

const TPythonModule& PythonModuleOrRaise() {
  String problem;
  const TPythonModule* python = PythonModule(problem);
  if (!python) throw EOleSysError(problem, E_FAIL);
  return *python;
}

}  // namespace

void RegisterJavaScriptOnFirstUse() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Both names share one factory. Registering opens no library.
    RegisterActiveScriptLanguage(u"JavaScript", &NewJavaScriptEngine);
    RegisterActiveScriptLanguage(u"JScript", &NewJavaScriptEngine);
  });
}

bool StartPythonOnFirstUse(String& error) {
  const TPythonModule* python = PythonModule(error);
  // With no table, `error` already holds the load problem; otherwise StartRuntime reports its own.
  return python && python->StartRuntime(error);
}

IOVScriptEnginePtr CreatePythonEngineOnFirstUse() { return PythonModuleOrRaise().CreateEngine(); }

void SetPythonMemoryLimitOnFirstUse(size_t bytes) { PythonModuleOrRaise().SetMemoryLimit(bytes); }

}  // namespace ql
