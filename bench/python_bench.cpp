// The cost of one one-line event script, in process:
//   (a) Python through the host the core uses: a new engine (managed engines are never pooled),
//       the script run in a fresh module namespace on an interpreter worker while the caller waits,
//       with three named values in and their final values out;
//   (b) its peer, what a competent embedding would do on the calling thread: take the interpreter,
//       a fresh dict with the same three values, PyRun_String, read them back, let go;
//   (c) JavaScript through the script component the core pools: the procedure called by name on
//       a component whose text is already parsed, as every action after the first finds it.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <benchmark/benchmark.h>

#include "platform/activescript/JavaScript.h"
#include "platform/activescript/Python.h"
#include "platform/activescript/ScriptingEngine.h"

namespace {

using namespace ql;

class TQuiet final : public IOVScriptCallback {
 public:
  HRESULT WriteLine(const String&) override { return S_OK; }
  HRESULT WriteVerboseLine(const String&) override { return S_OK; }
  HRESULT WriteWarningLine(const String&) override { return S_OK; }
  HRESULT WriteErrorLine(const String&) override { return S_OK; }
  HRESULT WriteDebugLine(const String&) override { return S_OK; }
  HRESULT WriteProgress(int64_t, int32_t, const String&, const String&, int32_t, int32_t) override { return S_OK; }
};

void BM_Python_Host(benchmark::State& state) {
  String error;
  if (!StartPythonRuntime(error)) state.SkipWithError("no interpreter");
  TQuiet quiet;
  for (auto _ : state) {
    IOVScriptEnginePtr engine = CreatePythonScriptEngine();
    TOVScriptParamCollection params;
    params.Add(u"SkipAction", Variant(false));
    params.Add(u"Action", Variant(1));
    params.Add(u"Marker", Variant(0));
    TScriptTerminateEvent terminate;
    bool success = false;
    engine->Execute(u"Marker = 1", params, quiet, terminate, success);
    benchmark::DoNotOptimize(params.GetValue(u"Marker"));
  }
}
BENCHMARK(BM_Python_Host);

void BM_Python_DirectPeer(benchmark::State& state) {
  String error;
  if (!StartPythonRuntime(error)) state.SkipWithError("no interpreter");
  for (auto _ : state) {
    const PyGILState_STATE gil = PyGILState_Ensure();
    PyObject* globals = PyDict_New();
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    PyDict_SetItemString(globals, "SkipAction", Py_False);
    PyObject* one = PyLong_FromLong(1);
    PyObject* zero = PyLong_FromLong(0);
    PyDict_SetItemString(globals, "Action", one);
    PyDict_SetItemString(globals, "Marker", zero);
    PyObject* result = PyRun_String("Marker = 1", Py_file_input, globals, globals);
    Py_XDECREF(result);
    benchmark::DoNotOptimize(PyLong_AsLong(PyDict_GetItemString(globals, "Marker")));
    Py_DECREF(one);
    Py_DECREF(zero);
    PyDict_Clear(globals);
    Py_DECREF(globals);
    PyGILState_Release(gil);
  }
}
BENCHMARK(BM_Python_DirectPeer);

void BM_JavaScript_Pooled(benchmark::State& state) {
  RegisterJavaScriptEngine();
  TOrvelActiveScriptingEngine component;
  component.SetLanguage(u"JavaScript");
  const String text = u"function BeforeAction() {\r\nvar marker = 1;\r\n};";
  for (auto _ : state) {
    component.SetScriptText(text);
    Variant result;
    component.CallNoParamsMethod(u"BeforeAction", result);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_JavaScript_Pooled);

}  // namespace

BENCHMARK_MAIN();
