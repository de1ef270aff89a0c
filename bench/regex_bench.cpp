// Regular-expression facade against raw PCRE2-16 calls on 1 KB and 1 MB subjects. The raw caller
// compiles once (except in the one-call pair), knows its subject is valid UTF-16 and so passes
// PCRE2_NO_UTF_CHECK on every match. The facade checks the subject for lone surrogates on every call
// and owns a copy of it for the results it returns; a reused expression switches to JIT code after
// 32K units of subject, so its peer is the JIT caller at both sizes. Pairs, facade / peer:
//   Facade_Match / RawJit_Match        one match near the end, expression reused
//   RegEx_Match / RawOneCall_Match     compile, match, free per call; at 1 MB the facade
//   RegEx_Match / RawJitOneCall_Match  JIT-compiles on the call, so both raw forms are shown
//   Facade_Matches / RawJit_Collect    every match, offsets kept, subject copied as the facade does
//   Facade_Replace / RawJit_Replace    every match replaced into a new string
// Raw_FindAll and RawJit_FindAll count matches without keeping them: the engine's own floor.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include "bench/KeepHeap.h"

#include <vector>

#include "core/foundation/RegularExpression.h"

namespace {

using ql::Char;
using ql::String;

const Char kFind[] = u"needle(\\d+)";
const Char kWords[] = u"\\b[a-z]+ing\\b";

// Prose-like text of `units` UTF-16 units with a few non-ASCII letters and the needle at the end.
const String& Subject(int64_t units) {
  static String small, large;
  String& s = units <= 1024 ? small : large;
  if (s.empty()) {
    const Char* words[] = {u"building ", u"the ",  u"caf\u00e9 ",  u"project ",  u"running ",
                           u"targets ",  u"with ", u"na\u00efve ", u"options, ", u"testing\n"};
    for (size_t i = 0; s.size() + 16 < static_cast<size_t>(units); ++i) s += words[(i * 7 + i / 3) % 10];
    s += u"needle42";
    s.resize(static_cast<size_t>(units), u' ');
  }
  return s;
}

PCRE2_SPTR Sptr(const Char* p) { return reinterpret_cast<PCRE2_SPTR>(p); }

pcre2_code* RawCompile(const Char* pattern, bool jit) {
  int err = 0;
  PCRE2_SIZE off = 0;
  pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(ctx, PCRE2_NEWLINE_ANY);
  pcre2_code* code =
      pcre2_compile(Sptr(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF | PCRE2_NO_UTF_CHECK, &err, &off, ctx);
  pcre2_compile_context_free(ctx);
  if (jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

// ---- one match near the end of the subject ----

void RawMatch(benchmark::State& state, bool jit) {
  const String& s = Subject(state.range(0));
  pcre2_code* code = RawCompile(kFind, jit);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  for (auto _ : state) {
    const int rc = pcre2_match(code, Sptr(s.data()), s.size(), 0, PCRE2_NO_UTF_CHECK, md, nullptr);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(pcre2_get_ovector_pointer(md)[2]);
  }
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
void BM_Raw_Match(benchmark::State& state) { RawMatch(state, false); }
void BM_RawJit_Match(benchmark::State& state) { RawMatch(state, true); }

// The same search through an expression made once and reused.
void BM_Facade_Match(benchmark::State& state) {
  const String& s = Subject(state.range(0));
  const auto re = ql::RegEx::NewRegularExpression(kFind);
  for (auto _ : state) {
    const auto m = re->Match(s);
    benchmark::DoNotOptimize(m->Groups()->Item(1)->Index());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

// Compile, search, free per call: the one-call RegEx form and its raw equivalent.
void RawOneCallMatch(benchmark::State& state, bool jit) {
  const String& s = Subject(state.range(0));
  for (auto _ : state) {
    pcre2_code* code = RawCompile(kFind, jit);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    benchmark::DoNotOptimize(pcre2_match(code, Sptr(s.data()), s.size(), 0, PCRE2_NO_UTF_CHECK, md, nullptr));
    pcre2_match_data_free(md);
    pcre2_code_free(code);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
void BM_RawOneCall_Match(benchmark::State& state) { RawOneCallMatch(state, false); }
void BM_RawJitOneCall_Match(benchmark::State& state) { RawOneCallMatch(state, true); }
void BM_RegEx_Match(benchmark::State& state) {
  const String& s = Subject(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(ql::RegEx::Match(s, kFind)->Index());
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

// ---- every match of a word pattern ----

void RawFindAll(benchmark::State& state, bool jit) {
  const String& s = Subject(state.range(0));
  pcre2_code* code = RawCompile(kWords, jit);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  for (auto _ : state) {
    int count = 0;
    PCRE2_SIZE pos = 0;
    while (pos <= s.size() && pcre2_match(code, Sptr(s.data()), s.size(), pos, PCRE2_NO_UTF_CHECK, md, nullptr) > 0) {
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      pos = ov[1] == ov[0] ? ov[1] + 1 : ov[1];
      ++count;
    }
    benchmark::DoNotOptimize(count);
  }
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
void BM_Raw_FindAll(benchmark::State& state) { RawFindAll(state, false); }
void BM_RawJit_FindAll(benchmark::State& state) { RawFindAll(state, true); }

// What a collecting caller does by hand: own a copy of the subject and keep every hit's offsets.
void BM_RawJit_Collect(benchmark::State& state) {
  const String& s = Subject(state.range(0));
  pcre2_code* code = RawCompile(kWords, true);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  for (auto _ : state) {
    const String copy = s;
    std::vector<PCRE2_SIZE> hits;
    PCRE2_SIZE pos = 0;
    while (pos <= copy.size() &&
           pcre2_match(code, Sptr(copy.data()), copy.size(), pos, PCRE2_NO_UTF_CHECK, md, nullptr) > 0) {
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      hits.insert(hits.end(), ov, ov + 2);
      pos = ov[1] == ov[0] ? ov[1] + 1 : ov[1];
    }
    benchmark::DoNotOptimize(hits.size());
  }
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

void BM_Facade_Matches(benchmark::State& state) {
  const String& s = Subject(state.range(0));
  const auto re = ql::RegEx::NewRegularExpression(kWords);
  for (auto _ : state) benchmark::DoNotOptimize(re->Matches(s)->Count());
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

void BM_RawJit_Replace(benchmark::State& state) {
  const String& s = Subject(state.range(0));
  pcre2_code* code = RawCompile(kWords, true);
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
  const Char replacement[] = u"<$0>";
  for (auto _ : state) {
    String out(s.size() * 2, u'\0');
    PCRE2_SIZE len = out.size();
    pcre2_substitute(code, Sptr(s.data()), s.size(), 0, PCRE2_SUBSTITUTE_GLOBAL | PCRE2_NO_UTF_CHECK, md, nullptr,
                     Sptr(replacement), PCRE2_ZERO_TERMINATED, reinterpret_cast<PCRE2_UCHAR*>(out.data()), &len);
    out.resize(len);
    benchmark::DoNotOptimize(out.size());
  }
  pcre2_match_data_free(md);
  pcre2_code_free(code);
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

void BM_Facade_Replace(benchmark::State& state) {
  const String& s = Subject(state.range(0));
  const auto re = ql::RegEx::NewRegularExpression(kWords);
  for (auto _ : state) benchmark::DoNotOptimize(re->Replace(s, u"<$0>").size());
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}

#define SIZES Arg(1024)->Arg(1024 * 1024)
BENCHMARK(BM_Raw_Match)->SIZES;
BENCHMARK(BM_RawJit_Match)->SIZES;
BENCHMARK(BM_Facade_Match)->SIZES;
BENCHMARK(BM_RawOneCall_Match)->SIZES;
BENCHMARK(BM_RawJitOneCall_Match)->SIZES;
BENCHMARK(BM_RegEx_Match)->SIZES;
BENCHMARK(BM_Raw_FindAll)->SIZES;
BENCHMARK(BM_RawJit_FindAll)->SIZES;
BENCHMARK(BM_RawJit_Collect)->SIZES;
BENCHMARK(BM_Facade_Matches)->SIZES;
BENCHMARK(BM_RawJit_Replace)->SIZES;
BENCHMARK(BM_Facade_Replace)->SIZES;

}  // namespace

int main(int argc, char** argv) { return ql::bench::RunKeepingHeap(argc, argv); }
