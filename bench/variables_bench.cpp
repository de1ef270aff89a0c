// Variable lookup by name through a chain of five namespaces: a hit in the first, a hit in the
// fifth, and a miss that walks all five.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"

namespace {

using namespace ql;

struct TChain {
  std::vector<std::shared_ptr<TVariableNamespace>> levels;  // [0] innermost
  TChain() {
    const TVariableScope scopes[] = {vtLocal, vtParameters, vtProject, vtSystem, vtEnvironment};
    std::shared_ptr<TVariableNamespace> parent;
    for (int depth = 4; depth >= 0; --depth) {
      auto ns = std::make_shared<TVariableNamespace>();
      ns->SetNameSpaceScope(scopes[depth]);
      ns->SetName(FromAscii("Level" + std::to_string(depth + 1)));
      if (parent) ns->SetParentNamespace(parent);
      for (int i = 0; i < 40; ++i) {
        auto v = std::make_shared<TVariable>();
        v->SetName(FromAscii("Var_" + std::to_string(depth + 1) + "_" + std::to_string(i)));
        ns->AddVariable(v);
      }
      levels.insert(levels.begin(), ns);
      parent = ns;
    }
  }
};

TChain& Chain() {
  static TChain chain;
  return chain;
}

void Lookup(benchmark::State& state, const char16_t* name) {
  const auto& inner = Chain().levels[0];
  const String key = name;
  for (auto _ : state) benchmark::DoNotOptimize(inner->ResolveVariable(key));
}

void BM_LookupHitDepth1(benchmark::State& state) { Lookup(state, u"VAR_1_17"); }
void BM_LookupHitDepth5(benchmark::State& state) { Lookup(state, u"var_5_17"); }
void BM_LookupMiss(benchmark::State& state) { Lookup(state, u"Var_9_99"); }

}  // namespace

BENCHMARK(BM_LookupHitDepth1);
BENCHMARK(BM_LookupHitDepth5);
BENCHMARK(BM_LookupMiss);
BENCHMARK_MAIN();
