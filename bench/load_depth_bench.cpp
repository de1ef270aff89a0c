// Loading a project whose actions nest deep, beside one as large whose actions stand flat. Our
// side reads the project text with the project reader: NESTED is a target of N action groups each
// inside the one before (to the depth the format allows), with one Set Variable at the bottom;
// FLAT is a target of N Set Variable actions directly under its root. The peer reads the same
// text into a plain tree of its own (a node per block, its properties as name/value pairs, each
// group with a scope that points at the nearest enclosing group's), as a programmer would write
// for exactly this work: one pass over the lines, each block attached once. Both report the time
// per load and the text's size; our side's time per block should not grow with the depth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/startup/CoreModules.h"
#include "core/project/Project.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace {

using namespace ql;

// Blocks the project, its target and the root action take above the first action.
constexpr int kOuterBlocks = 3;
// The deepest nesting the project format takes.
constexpr int kMaxBlocks = 1000;

std::string Guid(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-0000-4000-8000-%012X}", n, n);
  return text;
}

// One target holding `actions` Set Variable actions: inside `groups` groups nested one in the
// other, or flat under the root when groups is 0. Lines are not indented, so that the text grows
// with the number of blocks only.
std::string ProjectText(int groups, int actions) {
  std::string t = "project\nbegin\nname = \"Load\"\nprojectid = " + Guid(1) + "\n";
  t += "target\nbegin\nname = Default\ntargetid = " + Guid(2) + "\nrootaction\nbegin\n";
  int id = 10;
  for (int g = 0; g < groups; ++g)
    t += "action.group\nbegin\ndescription = \"Level " + std::to_string(g) + "\"\nid = " + Guid(id++) + "\n";
  for (int a = 0; a < actions; ++a)
    t += "action.variable.set\nbegin\ndescription = \"Step " + std::to_string(a) + "\"\nid = " + Guid(id++) +
         "\nnewvalue = done\nvariablename = Out\nend\n";
  for (int g = 0; g < groups; ++g) t += "end\n";
  t += "end\nend\nvariable\nbegin\nname = Out\nvariabletype = btString\nend\nend\n";
  return t;
}

void Init() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterVariableTypes();
    RegisterVariableNamespaceTypes();
    InitializeCoreModules();  // the action classes
    RegisterProjectTypes();
  });
}

void LoadOurs(benchmark::State& state, const std::string& text) {
  Init();
  TBytes bytes = TEncoding::UTF8()->GetPreamble();
  bytes.insert(bytes.end(), text.begin(), text.end());
  for (auto _ : state) {
    TBytesStream s(bytes);
    TDSLProjectReader reader(ql8);
    auto project = reader.LoadFromStream(s);
    if (!project || !reader.GetLoadWarnings().empty()) state.SkipWithError("load warnings");
    benchmark::DoNotOptimize(project);
  }
  state.counters["text_KB"] = text.size() / 1e3;
}

// The peer's tree: a node per block; a group's scope hangs under the nearest enclosing scope.
struct TScope {
  const TScope* Parent = nullptr;
};
struct TNode {
  std::string Type;
  std::vector<std::pair<std::string, std::string>> Properties;
  std::vector<std::unique_ptr<TNode>> Children;
  TNode* Parent = nullptr;
  std::unique_ptr<TScope> OwnScope;
  const TScope* Scope = nullptr;  // what names in this block resolve through first
};

std::unique_ptr<TNode> PeerRead(const std::string& text) {
  auto top = std::make_unique<TNode>();
  TNode* current = top.get();
  std::string pendingType;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == "begin") {
      auto node = std::make_unique<TNode>();
      node->Type = pendingType;
      node->Parent = current;
      node->Scope = current->Scope;
      if (node->Type == "action.group") {
        node->OwnScope = std::make_unique<TScope>();
        node->OwnScope->Parent = current->Scope;
        node->Scope = node->OwnScope.get();
      }
      TNode* raw = node.get();
      current->Children.push_back(std::move(node));
      current = raw;
    } else if (line == "end") {
      current = current->Parent;
    } else if (const size_t eq = line.find(" = "); eq != std::string::npos) {
      current->Properties.emplace_back(line.substr(0, eq), line.substr(eq + 3));
    } else {
      pendingType = line;
    }
  }
  return top;
}

void LoadPeer(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto tree = PeerRead(text);
    benchmark::DoNotOptimize(tree);
  }
  state.counters["text_KB"] = text.size() / 1e3;
}

constexpr int kDeepGroups = kMaxBlocks - kOuterBlocks - 1;
constexpr int kFlatActions = 10000;

void BM_LoadNested(benchmark::State& state) { LoadOurs(state, ProjectText(static_cast<int>(state.range(0)), 1)); }
BENCHMARK(BM_LoadNested)->Arg(100)->Arg(kDeepGroups)->Unit(benchmark::kMillisecond);

void BM_LoadNestedPeer(benchmark::State& state) { LoadPeer(state, ProjectText(static_cast<int>(state.range(0)), 1)); }
BENCHMARK(BM_LoadNestedPeer)->Arg(100)->Arg(kDeepGroups)->Unit(benchmark::kMillisecond);

void BM_LoadFlat(benchmark::State& state) { LoadOurs(state, ProjectText(0, static_cast<int>(state.range(0)))); }
BENCHMARK(BM_LoadFlat)->Arg(kFlatActions)->Unit(benchmark::kMillisecond);

void BM_LoadFlatPeer(benchmark::State& state) { LoadPeer(state, ProjectText(0, static_cast<int>(state.range(0)))); }
BENCHMARK(BM_LoadFlatPeer)->Arg(kFlatActions)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
