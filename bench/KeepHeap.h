// The entry of benchmarks whose figures page faults would swamp.
#pragma once

#include <malloc.h>

#include <benchmark/benchmark.h>

namespace ql::bench {

// Runs the benchmarks with freed memory kept in the heap from one run to the next, for both
// sides: by default the heap may hand a buffer of a few megabytes back to the system after a run,
// and the page faults of taking it again (dear on a virtual machine) then swamp the figure and
// depend on which benchmark ran before.
inline int RunKeepingHeap(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace ql::bench
