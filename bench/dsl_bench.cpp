// Loading and saving a generated project text of 10,000 objects in 100 blocks (about 5 MB) made
// of the test classes (every kind of stored value; project_bench has the real project classes).
// Reports load and save time, throughput (bytes/s of text) and the process's peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "core/project/dsl/DSLTestClasses.h"
#include "core/project/dsl/DSLWriter.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace {

using namespace ql;
using namespace ql::dsltest;

std::shared_ptr<TTestProject> MakeProject() {
  auto p = std::make_shared<TTestProject>();
  p->Name = u"Bench project";
  p->ProjectNotes = u"Generated\r\nfor the benchmark";
  for (int b = 0; b < 100; ++b) {
    auto block = std::make_shared<TTestItem>();
    block->Name = u"block " + FromUtf8(std::to_string(b));
    for (int i = 0; i < 99; ++i) {
      auto item = std::make_shared<TTestItem>();
      const String n = FromUtf8(std::to_string(b * 100 + i));
      item->Name = u"Item_" + n;
      item->Value = u"C:\\Projects\\Source\\module_" + n + u"\\file name with blanks.pas";
      item->Code = u"%BUILD_DIR%\\out=" + n;
      item->Count = i;
      item->Big = 1234567890123LL + i;
      item->Enabled = (i % 2) == 0;
      item->Mode = tmCareful;
      item->Modes.Include(tmSlow);
      item->Ratio = i * 0.25;
      item->Stamp = 45000.5 + i;
      item->Lines.Add(u"first line of the list for " + n);
      item->Lines.Add(u"second line");
      item->Lines.Add(u"third line with = and + signs");
      block->Children.push_back(item);
    }
    p->Children.push_back(block);
  }
  return p;
}

TBytes& ProjectBytes() {
  static TBytes bytes = [] {
    TMemoryStream s;
    TDSLWriterFactory::CreateWriter()->WriteToStream(MakeProject(), s, TEncoding::Unicode());
    return s.Bytes();
  }();
  return bytes;
}

rusage Usage() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru;
}

double PeakMB() { return Usage().ru_maxrss / 1024.0; }

// Minor page faults since `start`, per iteration: fresh memory is what stream growth costs.
double FaultsPerIteration(const rusage& start, const benchmark::State& state) {
  return static_cast<double>(Usage().ru_minflt - start.ru_minflt) / static_cast<double>(state.iterations());
}

void BM_DSLLoad(benchmark::State& state) {
  const TBytes& bytes = ProjectBytes();
  const rusage start = Usage();
  for (auto _ : state) {
    TBytesStream s(bytes);
    TDSLProjectReader reader(ql8, TestClassLookup());
    auto project = reader.LoadFromStream(s);
    benchmark::DoNotOptimize(project);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["text_MB"] = bytes.size() / 1e6;
  state.counters["peak_MB"] = PeakMB();
  state.counters["faults"] = FaultsPerIteration(start, state);
}
BENCHMARK(BM_DSLLoad)->Unit(benchmark::kMillisecond);

void BM_DSLSave(benchmark::State& state) {
  auto project = MakeProject();
  size_t size = 0;
  const rusage start = Usage();
  for (auto _ : state) {
    TMemoryStream s;
    TDSLWriterFactory::CreateWriter()->WriteToStream(project, s, TEncoding::Unicode());
    size = static_cast<size_t>(s.Size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["peak_MB"] = PeakMB();
  state.counters["faults"] = FaultsPerIteration(start, state);
}
BENCHMARK(BM_DSLSave)->Unit(benchmark::kMillisecond);

// The writer alone: a stream whose buffer keeps its capacity between saves, so the figure leaves
// out the memory stream's growth (page faults, zero fill and copies).
class TReusedStream final : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    const auto* b = static_cast<const uint8_t*>(buffer);
    data.insert(data.end(), b, b + count);
    return count;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(data.size()); }
  TBytes data;
};

void BM_DSLSaveWriterOnly(benchmark::State& state) {
  auto project = MakeProject();
  TReusedStream s;
  s.data.reserve(ProjectBytes().size());
  for (auto _ : state) {
    s.data.clear();
    TDSLWriterFactory::CreateWriter()->WriteToStream(project, s, TEncoding::Unicode());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
}
BENCHMARK(BM_DSLSaveWriterOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
