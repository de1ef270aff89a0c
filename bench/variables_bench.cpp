// Variable lookup by name through a chain of five namespaces: a hit in the first, a hit in the
// fifth, and a miss that walks all five.
// A project's 10,000 string variables: made and added to a namespace, then reset from their
// (empty) default values; and the work of one Set Variable action on them, V2 = %V1%x (is V2
// defined, expand the text, set V2). The peer of each is a table a competent programmer would
// write for the same work: an unordered_map from the ASCII-folded name to a record of name, default
// and value, reserved up front; its set step does the same lookups, join and assignment.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/KeepHeap.h"
#include "core/variables/AntiRecursion.h"
#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"
#include "core/variables/expressions/Expander.h"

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

constexpr int kProjectVariables = 10000;

String Name(int i) { return FromAscii("V" + std::to_string(i)); }

std::shared_ptr<TVariableNamespace> NewProjectNamespace() {
  auto ns = std::make_shared<TVariableNamespace>();
  ns->SetName(u"Project");
  ns->SetNameSpaceScope(vtProject);
  for (int i = 0; i < kProjectVariables; ++i) {
    auto v = std::make_shared<TVariable>();
    v->SetName(Name(i));
    v->SetVariableType(btString);
    ns->AddVariable(v);
  }
  return ns;
}

void BM_LoadVariables(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(NewProjectNamespace());
}

void BM_ResetVariables(benchmark::State& state) {
  RegisterExpressionExpander();
  auto ns = NewProjectNamespace();
  const TVariableExpanderFunc expander = ns->ExpandExpressionFunc();
  for (auto _ : state)
    ns->ResetVariables(expander, std::make_shared<TVariableAntiRecursion>(), false, TVariableScopes(), false);
}

void BM_SetVariableFromReference(benchmark::State& state) {
  RegisterExpressionExpander();
  auto project = NewProjectNamespace();
  auto local = std::make_shared<TVariableNamespace>();
  local->SetParentNamespace(project);
  project->SetVariableValue(u"V1", Variant(String(u"xxxx")));
  const IVariableNameSpacePtr ns = local;
  const String text = u"%V1%x";
  for (auto _ : state) {
    if (!ns->IsVariableDefined(u"V2")) {
      state.SkipWithError("V2 not defined");
      break;
    }
    const String value = TExpressionExpander::ExpandExpression(nullptr, ns, text, true);
    ns->SetVariableValue(u"V2", Variant(value));
  }
}

struct TPeerVariable {
  String Name, Default, Value;
};
using TPeerTable = std::unordered_map<String, TPeerVariable>;

String Folded(const String& name) {
  String key = name;
  for (Char& c : key) c = AsciiLower(c);
  return key;
}

TPeerTable NewPeerTable() {
  TPeerTable table;
  table.reserve(kProjectVariables);
  for (int i = 0; i < kProjectVariables; ++i) {
    String name = Name(i);
    String key = Folded(name);
    table.emplace(std::move(key), TPeerVariable{std::move(name), String(), String()});
  }
  return table;
}

void BM_PeerLoadVariables(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(NewPeerTable());
}

void BM_PeerResetVariables(benchmark::State& state) {
  TPeerTable table = NewPeerTable();
  for (auto _ : state) {
    for (auto& [key, v] : table) v.Value = v.Default;
    benchmark::ClobberMemory();
  }
}

void BM_PeerSetVariableFromReference(benchmark::State& state) {
  TPeerTable table = NewPeerTable();
  table[u"v1"].Value = u"xxxx";
  const String text = u"%V1%x";
  for (auto _ : state) {
    auto target = table.find(Folded(u"V2"));
    if (target == table.end()) {
      state.SkipWithError("V2 not defined");
      break;
    }
    const size_t close = text.find(u'%', 1);
    String value = table.find(Folded(text.substr(1, close - 1)))->second.Value;
    value.append(text, close + 1);
    target->second.Value = std::move(value);
  }
}

}  // namespace

BENCHMARK(BM_LookupHitDepth1);
BENCHMARK(BM_LookupHitDepth5);
BENCHMARK(BM_LookupMiss);
BENCHMARK(BM_LoadVariables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerLoadVariables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResetVariables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerResetVariables)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetVariableFromReference);
BENCHMARK(BM_PeerSetVariableFromReference);

int main(int argc, char** argv) { return ql::bench::RunKeepingHeap(argc, argv); }
