// SuperFastStringReplace against the find-and-append loop a careful caller writes by hand. Both
// sides return a new string with every match replaced. The loop searches the text itself (an
// upper-cased copy of it when case is ignored), reserves the text's length for its output and
// appends the run before each match and the replacement; it does not count the matches first, so
// with a longer replacement its output grows once past the reserve.
#include <benchmark/benchmark.h>

#include "bench/KeepHeap.h"

#include <random>

#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

using ql::String;
using ql::StringView;

// Text of words and line breaks, with the pattern "$(Var)" about every 100 units.
String MakeText(size_t size) {
  static const char16_t* words[] = {u"build ", u"Project ", u"target ",  u"path/to/file ",
                                    u"\r\n",   u"Action ",  u"value=1 ", u"compile "};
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

String FindAppendReplace(StringView text, StringView from, StringView to, bool ignoreCase) {
  String upperText, upperFrom;
  StringView hay = text, pat = from;
  if (ignoreCase) {
    upperText = ql::AnsiUpperCase(text);
    upperFrom = ql::AnsiUpperCase(from);
    hay = upperText;
    pat = upperFrom;
  }
  String out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t p = hay.find(pat); p != StringView::npos; p = hay.find(pat, pos)) {
    out.append(text.substr(pos, p - pos));
    out.append(to);
    pos = p + pat.size();
  }
  out.append(text.substr(pos));
  return out;
}

// Arguments: text size, replacement kind (0 equal length, 1 longer), ignore case.
const String kFrom = u"$(Var)";
const String kFromIgnoreCase = u"$(VAR)";
String Replacement(int64_t kind) { return kind == 0 ? String(u"VALUE!") : String(u"C:/a/longer/value"); }

void BM_SuperFast(benchmark::State& state) {
  const String text = MakeText(static_cast<size_t>(state.range(0)));
  const String to = Replacement(state.range(1));
  const bool ic = state.range(2) != 0;
  const auto flags = ic ? ql::TReplaceFlags{ql::rfReplaceAll, ql::rfIgnoreCase} : ql::TReplaceFlags{ql::rfReplaceAll};
  for (auto _ : state)
    benchmark::DoNotOptimize(ql::SuperFastStringReplace(text, ic ? kFromIgnoreCase : kFrom, to, flags));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size() * 2));
}

void BM_FindAppend(benchmark::State& state) {
  const String text = MakeText(static_cast<size_t>(state.range(0)));
  const String to = Replacement(state.range(1));
  const bool ic = state.range(2) != 0;
  const auto flags = ic ? ql::TReplaceFlags{ql::rfReplaceAll, ql::rfIgnoreCase} : ql::TReplaceFlags{ql::rfReplaceAll};
  if (FindAppendReplace(text, ic ? kFromIgnoreCase : kFrom, to, ic) !=
      ql::SuperFastStringReplace(text, ic ? kFromIgnoreCase : kFrom, to, flags))
    state.SkipWithError("the two sides differ");
  for (auto _ : state) benchmark::DoNotOptimize(FindAppendReplace(text, ic ? kFromIgnoreCase : kFrom, to, ic));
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
BENCHMARK(BM_FindAppend)->Apply(Args);

int main(int argc, char** argv) { return ql::bench::RunKeepingHeap(argc, argv); }
