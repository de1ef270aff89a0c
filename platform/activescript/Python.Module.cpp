// The entry of the Python engine's library (EngineModules.h opens it).
#include "platform/activescript/EngineModules.h"
#include "platform/activescript/Python.h"
#include "platform/rtl/LazyLibrary.h"

QL_MODULE_ENTRY const ql::TPythonModule* QLPythonModule() {
  static const ql::TPythonModule kModule{&ql::StartPythonRuntime, &ql::CreatePythonScriptEngine,
                                         &ql::SetPythonMemoryLimit};
  return &kModule;
}
