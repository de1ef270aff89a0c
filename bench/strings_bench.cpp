// SuperFastStringReplace against a plain find-and-append loop over std::u16string.
#include <benchmark/benchmark.h>

#include <random>

#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

using ql::String;
using ql::StringView;

// Text of words and line breaks, with the pattern "$(Var)" about every 100 units.
String MakeText(size_t size) {
  static const char16_t* words[] = {u"build ", u"Project ", u"target ", u"path/to/file ", u"\r\n",
                                    u"Action ", u"value=1 ", u"compile "};
  std::mt19937 rng(42);
  String s;
  s.reserve(size + 16);
  size_t sinceVar = 0;
  while (s.size() < size) {
    if (sinceVar >= 100) {
      s += u"$(Var) ";
      sinceVar = 0;
    }
    const String w = words[rng() % std::size(words)];
    s += w;
    sinceVar += w.size();
  }
  s.resize(size);
  return s;
}

String NaiveReplace(const String& text, const String& from, const String& to, bool ignoreCase) {
  const String hay = ignoreCase ? ql::AnsiUpperCase(text) : text;
  const String pat = ignoreCase ? ql::AnsiUpperCase(from) : from;
  String out;
  size_t pos = 0;
  for (size_t p = hay.find(pat); p != String::npos; p = hay.find(pat, pos)) {
    out.append(text, pos, p - pos);
    out += to;
    pos = p + from.size();
  }
  out.append(text, pos, String::npos);
  return out;
}

// Arguments: text size, replacement kind (0 equal length, 1 longer), ignore case.
const String kFrom = u"$(Var)";
const String kFromIgnoreCase = u"$(VAR)";
String Replacement(int64_t kind) {
  return kind == 0 ? String(u"VALUE!") : String(u"C:/a/longer/value");
}

void BM_SuperFast(benchmark::State& state) {
  const String text = MakeText(static_cast<size_t>(state.range(0)));
  const String to = Replacement(state.range(1));
  const bool ic = state.range(2) != 0;
  const auto flags = ic ? ql::TReplaceFlags{ql::rfReplaceAll, ql::rfIgnoreCase}
                        : ql::TReplaceFlags{ql::rfReplaceAll};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        ql::SuperFastStringReplace(text, ic ? kFromIgnoreCase : kFrom, to, flags));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}

void BM_Naive(benchmark::State& state) {
  const String text = MakeText(static_cast<size_t>(state.range(0)));
  const String to = Replacement(state.range(1));
  const bool ic = state.range(2) != 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(NaiveReplace(text, ic ? kFromIgnoreCase : kFrom, to, ic));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}

void Args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"units", "longer", "nocase"});
  for (int64_t size : {1024, 1024 * 1024})
    for (int64_t kind : {0, 1})
      for (int64_t ic : {0, 1}) b->Args({size, kind, ic});
}

}  // namespace

BENCHMARK(BM_SuperFast)->Apply(Args);
BENCHMARK(BM_Naive)->Apply(Args);

BENCHMARK_MAIN();
