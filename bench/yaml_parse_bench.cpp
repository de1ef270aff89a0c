// YAML reading speed and mapping growth.
// BM_YAML_LoadFromStream: our reader over 50 MB of YAML (records of scalars, a flow list and a
// quoted string) in a memory stream: UTF-8 decoded to UTF-16 in chunks, lexing, typing every
// scalar and building the whole tree (shared nodes, each scalar's text, mappings in key order with
// lookup), then freeing it. BM_LibYAML_Events: libyaml's event parser over the same bytes, which a
// competent programmer would call for the job; it keeps the text in UTF-8, types nothing and
// builds nothing, each event freed as it comes. BM_LibYAML_Document: libyaml's loader, the
// equivalent of our side: it builds its node tree (UTF-8 scalar copies, mappings as arrays of
// pairs without lookup, scalars untyped) and frees it.
// BM_YAML_Mapping / BM_Peer_Mapping: n keys stored and looked up again in our mapping (entries in
// key order plus a key index once large) and in what one would write by hand (a hash map of shared
// values plus a vector of keys in insertion order).
#include <benchmark/benchmark.h>
#include <yaml.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Classes.h"
#include "yaml/Classes.h"
#include "yaml/YAML.h"

using namespace ql;
using namespace ql::yaml;

namespace {

const std::string& Text() {
  static const std::string text = [] {
    std::string t;
    t.reserve(52 << 20);
    for (int i = 0; t.size() < (50u << 20); ++i) {
      const std::string n = std::to_string(i);
      t += "- id: " + n + "\n  name: item " + n + "\n  price: " + n + ".25\n  tags: [red, green, blue]\n";
      t += "  active: true\n  note: \"a quoted text for " + n + "\"\n  size:\n    w: 10\n    h: 20\n";
    }
    return t;
  }();
  return text;
}

void BM_YAML_LoadFromStream(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    TBytesStream stream(TBytes(text.begin(), text.end()));
    PYAMLDocument doc = TYAML::LoadFromStream(&stream);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LibYAML_Events(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    // The same copy of the bytes as our side makes.
    std::vector<unsigned char> bytes(text.begin(), text.end());
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, bytes.data(), bytes.size());
    yaml_event_t event;
    size_t events = 0;
    for (bool done = false; !done;) {
      if (!yaml_parser_parse(&parser, &event)) state.SkipWithError("libyaml failed");
      done = event.type == YAML_STREAM_END_EVENT || event.type == YAML_NO_EVENT;
      ++events;
      yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LibYAML_Document(benchmark::State& state) {
  const std::string& text = Text();
  for (auto _ : state) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, bytes.data(), bytes.size());
    yaml_document_t doc;
    if (!yaml_parser_load(&parser, &doc)) state.SkipWithError("libyaml failed");
    benchmark::DoNotOptimize(doc.nodes.top);
    yaml_document_delete(&doc);
    yaml_parser_delete(&parser);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

std::vector<String> Keys(int64_t n) {
  std::vector<String> keys;
  keys.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) keys.push_back(u"key-" + FromAscii(std::to_string(i * 7919 % n)));
  return keys;
}

void BM_YAML_Mapping(benchmark::State& state) {
  const std::vector<String> keys = Keys(state.range(0));
  for (auto _ : state) {
    auto map = TYAMLMapping::Create();
    for (const String& k : keys) map->AddOrSetValue(k, int64_t{1}, String());
    int64_t sum = 0;
    for (const String& k : keys) sum += map->ContainsKey(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Peer_Mapping(benchmark::State& state) {
  const std::vector<String> keys = Keys(state.range(0));
  for (auto _ : state) {
    std::unordered_map<String, std::shared_ptr<int64_t>> map;
    std::vector<String> order;
    for (const String& k : keys) {
      auto [it, fresh] = map.insert_or_assign(k, std::make_shared<int64_t>(1));
      if (fresh) order.push_back(k);
    }
    int64_t sum = 0;
    for (const String& k : keys) sum += map.count(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_YAML_LoadFromStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibYAML_Events)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibYAML_Document)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YAML_Mapping)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Mapping)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
