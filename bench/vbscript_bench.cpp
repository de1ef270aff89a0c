// VBScript programs against the same programs in CPython 3, same machine, same run.
// Our side: the VBScript engine runs each program in-process (compile and run, through the
// script-engine contract, as a build script runs). Peer: python3 runs the same program as a
// competent Python programmer writes it (a recursive def, range loops, str +=, a list cell for the by-reference
// counter, a preallocated list, a dict) and reports the time of the work alone, without the
// interpreter's start-up. Both sides use manual time; compare the medians of alternated runs:
//   build/bin/vbscript_bench --benchmark_enable_random_interleaving=true
// QL_VBS_PLAIN=1 takes array elements and calls through the general path (vbs::InterpOptions).
// QL_BENCH_ONCE=1 runs each chosen program once, for callgrind:
//   QL_BENCH_ONCE=1 valgrind --tool=callgrind build/bin/vbscript_bench --benchmark_filter=VBScript/fib_24
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/KeepHeap.h"
#include "platform/activescript/Interfaces.h"
#include "platform/activescript/vbscript/Interpreter.h"
#include "platform/activescript/vbscript/VBScript.h"

namespace {

using namespace ql;

struct TProgram {
  const char* Name;
  const char16_t* Vbs;
  const char* Python;
  const char16_t* VbsPrelude = u"";
  const char* PythonPrelude = "";
};

// Each program's work runs inside a procedure (Sub Main / def main), where both languages keep
// their variables local; definitions it calls stand before it.
const TProgram kPrograms[] = {
    {"fib_24", u"r = Fib(24)", "r = fib(24)\n",
     u"Function Fib(n)\n  If n < 2 Then\n    Fib = n\n  Else\n    Fib = Fib(n - 1) + Fib(n - 2)\n  End If\nEnd "
     u"Function\n",
     "def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\n"},
    {"sub_calls_1M", u"c = 0\nFor i = 1 To 1000000\n  Inc c\nNext", "c = [0]\nfor i in range(1000000):\n    inc(c)\n",
     u"Sub Inc(ByRef n)\n  n = n + 1\nEnd Sub\n", "def inc(box):\n    box[0] = box[0] + 1\n"},
    {"dictionary_200k",
     u"Set d = CreateObject(\"Scripting.Dictionary\")\nFor i = 1 To 200000\n  d.Add \"k\" & i, i\nNext\n"
     u"s = 0\nFor i = 1 To 200000\n  s = s + d(\"k\" & i)\nNext",
     "d = {}\nfor i in range(1, 200001):\n    d['k' + str(i)] = i\ns = 0\nfor i in range(1, 200001):\n    s = s + "
     "d['k' + str(i)]\n"},
    {"loop_3M", u"s = 0\nFor i = 1 To 3000000\n  s = s + i\nNext",
     "s = 0\nfor i in range(1, 3000001):\n    s = s + i\n"},
    {"concat_200k", u"s = \"\"\nFor i = 1 To 200000\n  s = s & \"x\" & i\nNext",
     "s = ''\nfor i in range(1, 200001):\n    s += 'x' + str(i)\n"},
    {"array_fill_sum_1M",
     u"Dim a(999999)\nFor i = 0 To 999999\n  a(i) = i\nNext\ns = 0\nFor i = 0 To 999999\n  s = s + a(i)\nNext",
     "a = [0] * 1000000\nfor i in range(1000000):\n    a[i] = i\ns = 0\nfor i in range(1000000):\n    s = s + a[i]\n"},
};

String VbsText(const TProgram& p) { return String(p.VbsPrelude) + u"Sub Main\n" + p.Vbs + u"\nEnd Sub\nMain\n"; }

std::string PythonText(const TProgram& p) {
  std::string body = "def main():\n";
  std::string line;
  for (const char* c = p.Python; *c; ++c) {
    line += *c;
    if (*c == '\n') {
      body += "    " + line;
      line.clear();
    }
  }
  return std::string(p.PythonPrelude) + body + "main()\n";
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class TSite final : public IActiveScriptSite {
 public:
  String Error;
  HRESULT GetItemInfo(const String&, uint32_t, std::shared_ptr<IDispatch>&) override { return TYPE_E_ELEMENTNOTFOUND; }
  HRESULT OnScriptError(IActiveScriptError* error) override {
    TExcepInfo info;
    error->GetExceptionInfo(info);
    Error = info.Description;
    return S_OK;
  }
};

// Wall time is what is compared; the CPU time of the work ("cpu_ms", a mean per run) shows how
// much of it a loaded machine took away.
void VBScript(benchmark::State& state, const TProgram* program) {
  RegisterVBScriptEngine();
  double cpu = 0;
  for (auto _ : state) {
    TSite site;
    IActiveScriptPtr engine = CreateActiveScript(u"VBScript");
    engine->InitNew();
    engine->SetScriptSite(&site);
    engine->SetScriptState(SCRIPTSTATE_STARTED);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    engine->ParseScriptText(VbsText(*program), 0, 0, 0, nullptr);
    cpu += CpuSeconds() - cpuStart;
    const auto end = std::chrono::steady_clock::now();
    engine->Close();
    if (!site.Error.empty()) {
      state.SkipWithError(ToUtf8(site.Error).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
}

void Python(benchmark::State& state, const TProgram* program) {
  // The program is timed inside python3 itself; the text goes through a file to keep quoting simple.
  char path[] = "/tmp/ql_vbs_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    state.SkipWithError("no temporary file");
    return;
  }
  const std::string code = std::string("import time\nt0 = time.perf_counter()\nc0 = time.thread_time()\n") +
                           PythonText(*program) + "print(time.perf_counter() - t0, time.thread_time() - c0)\n";
  FILE* f = fdopen(fd, "w");
  std::fputs(code.c_str(), f);
  std::fclose(f);
  double cpu = 0;
  for (auto _ : state) {
    const std::string cmd = std::string("python3 ") + path;
    FILE* p = popen(cmd.c_str(), "r");
    double seconds = -1, cpuSeconds = 0;
    if (!p || std::fscanf(p, "%lf %lf", &seconds, &cpuSeconds) != 2) seconds = -1;
    cpu += cpuSeconds;
    if (p) pclose(p);
    if (seconds < 0) {
      state.SkipWithError("python3 did not run");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
  std::remove(path);
}

const bool kRegistered = [] {
  const bool once = std::getenv("QL_BENCH_ONCE") != nullptr;
  const int iterations = once ? 1 : 5, repetitions = once ? 1 : 7;
  for (const TProgram& p : kPrograms) {
    benchmark::RegisterBenchmark((std::string("VBScript/") + p.Name).c_str(), VBScript, &p)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark((std::string("Python/") + p.Name).c_str(), Python, &p)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(iterations)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
  }
  return true;
}();

}  // namespace

// Our side keeps its freed memory in the heap between runs, as qlrun, which reserves its heap, does.
int main(int argc, char** argv) { return ql::bench::RunKeepingHeap(argc, argv); }
