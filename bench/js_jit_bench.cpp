// What the JavaScript engine's Baseline compiler would give a long build script. Each side runs the
// same compute-heavy script (10M additions, then a 100k-piece string) on one SpiderMonkey context
// of this thread: "Product" as the product sets its contexts up (Baseline compiler and Ion off, so
// the Baseline interpreter runs the script), "Baseline" with the Baseline compiler on (Ion still
// off), and "Interpreter" with the Baseline interpreter off too (the C++ interpreter alone). The
// short script a condition is (`1 == 1`, compiled and run each time) is timed the same ways, since
// most build scripts are that short. Run with --benchmark_repetitions=5
// --benchmark_report_aggregates_only=true and compare the medians.
#include <benchmark/benchmark.h>
#include <jsapi.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Context.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Realm.h>
#include <js/SourceText.h>

#include <cstring>
#include <string>

namespace {

const char kCompute[] =
    "var sum = 0; for (var i = 0; i < 10000000; ++i) sum += i;\n"
    "var parts = ''; for (var k = 0; k < 100000; ++k) parts += 'x' + k;\n"
    "sum + parts.length;";
const char kCondition[] = "1 == 1";

const JSClassOps kGlobalOps = {nullptr, nullptr, nullptr, JS_NewEnumerateStandardClasses, JS_ResolveStandardClass,
                               JS_MayResolveStandardClass, nullptr, nullptr, nullptr, JS_GlobalObjectTraceHook};
const JSClass kGlobal = {"global", JSCLASS_GLOBAL_FLAGS, &kGlobalOps, nullptr, nullptr, nullptr};

struct TEngine {
  JSContext* Cx = nullptr;
  JS::PersistentRootedObject* Global = nullptr;
  enum TTier { kInterpreter, kProduct, kBaseline };
  explicit TEngine(TTier tier) {
    static bool initialised = JS_Init();
    if (!initialised) return;
    Cx = JS_NewContext(256u << 20);
    if (!Cx) return;
    // The options are process-wide: each side sets all three.
    JS_SetGlobalJitCompilerOption(Cx, JSJITCOMPILER_BASELINE_INTERPRETER_ENABLE, tier == kInterpreter ? 0 : 1);
    JS_SetGlobalJitCompilerOption(Cx, JSJITCOMPILER_BASELINE_ENABLE, tier == kBaseline ? 1 : 0);
    JS_SetGlobalJitCompilerOption(Cx, JSJITCOMPILER_ION_ENABLE, 0);
    if (!JS::InitSelfHostedCode(Cx)) return;
    JS::RealmOptions options;
    Global = new JS::PersistentRootedObject(
        Cx, JS_NewGlobalObject(Cx, &kGlobal, nullptr, JS::FireOnNewGlobalHook, options));
  }
  ~TEngine() {
    delete Global;
    if (Cx) JS_DestroyContext(Cx);
  }
  bool Run(const char* code) {
    JSAutoRealm realm(Cx, *Global);
    JS::CompileOptions options(Cx);
    options.setFileAndLine("bench", 1);
    JS::SourceText<mozilla::Utf8Unit> source;
    if (!source.init(Cx, code, std::strlen(code), JS::SourceOwnership::Borrowed)) return false;
    JS::RootedValue rval(Cx);
    return JS::Evaluate(Cx, options, source, &rval);
  }
};

void Script(benchmark::State& state, const char* code, TEngine::TTier tier) {
  TEngine engine(tier);
  if (!engine.Global || !*engine.Global) {
    state.SkipWithError("no JavaScript context");
    return;
  }
  for (auto _ : state)
    if (!engine.Run(code)) {
      state.SkipWithError("the script failed");
      return;
    }
}

void BM_Compute_Interpreter(benchmark::State& state) { Script(state, kCompute, TEngine::kInterpreter); }
void BM_Compute_Product(benchmark::State& state) { Script(state, kCompute, TEngine::kProduct); }
void BM_Compute_Baseline(benchmark::State& state) { Script(state, kCompute, TEngine::kBaseline); }
void BM_Condition_Product(benchmark::State& state) { Script(state, kCondition, TEngine::kProduct); }
void BM_Condition_Baseline(benchmark::State& state) { Script(state, kCondition, TEngine::kBaseline); }

BENCHMARK(BM_Compute_Interpreter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compute_Product)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Compute_Baseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Condition_Product)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Condition_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
