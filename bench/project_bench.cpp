// Loading and saving a real project: 10,000 actions in 100 targets, through the text format, the
// XML format and the compressed container (the text in a zip archive, in a file). Each form reports
// its time, throughput (bytes/s of its own bytes: text, XML or archive) and the process's peak
// memory; the text form is the one the others are measured against. Both sides build the same
// project from the same bytes with the same classes; the XML side parses with libxml2 into a DOM
// and walks it, the zip side inflates into memory and then reads the text.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

#include "core/project/Project.h"
#include "core/startup/CoreModules.h"
#include "core/builtinactions/ExportLogAction.h"
#include "core/builtinactions/GroupAction.h"
#include "core/builtinactions/RunTargetAction.h"
#include "core/project/ProjectFactories.h"
#include "core/project/ProjectXML.h"
#include "core/project/dsl/DSLWriter.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace {

using namespace ql;

// getrusage gives ru_maxrss in kilobytes on Linux, so 204800 comes back as 200. It is the
// high-water mark of the whole process and never falls: a benchmark that runs later reports at
// least the peak of those before it, and building the project counts too.
double PeakMB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

// A real project: 100 targets of 100 actions each (groups holding run-target and export-log
// actions), and a few variables.
std::shared_ptr<TQLProject> MakeRealProject() {
  // Each benchmark function builds a project, and the library may call such a function several
  // times while it settles on an iteration count, so the process-wide registration is guarded to
  // run once.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterVariableTypes();
    RegisterVariableNamespaceTypes();
    InitializeCoreModules();  // the action classes
    RegisterProjectTypes();
  });
  auto project = TQLProject::Create();
  project->SetName(u"Bench project");
  // The values hold single backslashes and an unexpanded reference, for example
  // C:\Builds\%PROJECT_NAME%\output 7, so the writers get text with special characters rather than
  // plain words.
  for (int v = 0; v < 20; ++v)
    project->GetVariables()
        ->AddVariable(u"VAR_" + FromUtf8(std::to_string(v)), u"", btString, u"", u"", false, false, false, u"", u"")
        ->SetAsString(u"C:\\Builds\\%PROJECT_NAME%\\output " + FromUtf8(std::to_string(v)));
  ITargetCollectionPtr targets = project->GetActionLists();
  for (int t = 0; t < 100; ++t) {
    ITargetPtr target = targets->AddNewActionList(u"Target " + FromUtf8(std::to_string(t)));
    std::shared_ptr<TQLAction> group;
    for (int a = 0; a < 100; ++a) {
      // Numbers run through all targets without repeating: target 3, action 42 gives 342, and the
      // last one is 9999.
      const String n = FromUtf8(std::to_string(t * 100 + a));
      std::shared_ptr<TQLAction> action;
      // Every tenth action opens a new group under the root, and the nine after it become its
      // children: five run-target (odd a) and four export-log (even a). As a starts at 0, group is
      // set before a child needs it. A target thus has 10 groups, 50 run-target and 40 export-log
      // actions.
      if (a % 10 == 0) {
        group = std::make_shared<TGroupAction>();
        action = group;
        action->SetParent(target->GetRootAction());
      } else if (a % 2) {
        auto run = std::make_shared<TRunActionListAction>();
        // The action points at its own target, which does no harm here because the project is only
        // saved and loaded, never run.
        run->SetActionListID(target->GetTargetID());
        run->FFailIfActionListEmpty = true;
        action = run;
        action->SetParent(group);
      } else {
        auto exportLog = std::make_shared<TExportLogAction>();
        exportLog->FActionListID = target->GetTargetID();
        action = exportLog;
        action->SetParent(group);
      }
      action->SetDescription(u"Step " + n + u": build module_" + n + u" into %VAR_1%\\module_" + n +
                             u" with the options of %VAR_2% and log \"every\" line");
    }
  }
  return project;
}

TBytes& RealProjectBytes() {
  // Built on the first call and kept for the rest of the process. Callers fetch it before their
  // timed loop, so neither making the project nor writing it enters the load time.
  static TBytes bytes = [] {
    TMemoryStream s;
    TDSLWriterFactory::CreateWriter()->WriteToStream(MakeRealProject(), s, TEncoding::Unicode());
    return s.Bytes();
  }();
  return bytes;
}

void BM_RealProjectLoad(benchmark::State& state) {
  const TBytes& bytes = RealProjectBytes();
  for (auto _ : state) {
    // Stream and reader are new for each pass, so reading starts at the first byte and no warnings
    // carry over. They and the project also die inside the loop, which puts their teardown in the
    // measured time.
    TBytesStream s(bytes);
    TDSLProjectReader reader(ql8);
    auto project = reader.LoadFromStream(s);
    // A load with warnings may not have built the full project, so its time is marked as an error
    // instead of being reported as a result.
    if (!reader.GetLoadWarnings().empty()) state.SkipWithError("load warnings");
    benchmark::DoNotOptimize(project);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  // Sizes are in units of 1,000,000 bytes, whereas peak_MB divides by 1024, so the two counters
  // differ slightly in scale.
  state.counters["text_MB"] = bytes.size() / 1e6;
  state.counters["peak_MB"] = PeakMB();
}
BENCHMARK(BM_RealProjectLoad)->Unit(benchmark::kMillisecond);

void BM_RealProjectSave(benchmark::State& state) {
  // One project is saved over and over; only the writer and the stream are new, so the time
  // includes growing the output from empty.
  auto project = MakeRealProject();
  size_t size = 0;
  for (auto _ : state) {
    TMemoryStream s;
    TDSLWriterFactory::CreateWriter()->WriteToStream(project, s, TEncoding::Unicode());
    size = static_cast<size_t>(s.Size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["peak_MB"] = PeakMB();
}
BENCHMARK(BM_RealProjectSave)->Unit(benchmark::kMillisecond);

TBytes& RealProjectXMLBytes() {
  // Made from a project of its own with the same content as the text form, so xml_MB and text_MB
  // can be compared directly.
  static TBytes bytes = [] {
    TMemoryStream s;
    TXMLProjectWriter().WriteToStream(MakeRealProject(), s, nullptr, true);
    return s.Bytes();
  }();
  return bytes;
}

void BM_RealProjectLoadXML(benchmark::State& state) {
  const TBytes& bytes = RealProjectXMLBytes();
  for (auto _ : state) {
    TBytesStream s(bytes);
    TXMLProjectReader reader(ql8);
    auto project = reader.LoadFromStream(s);
    if (!reader.GetLoadWarnings().empty()) state.SkipWithError("load warnings");
    benchmark::DoNotOptimize(project);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["xml_MB"] = bytes.size() / 1e6;
  state.counters["peak_MB"] = PeakMB();
}
BENCHMARK(BM_RealProjectLoadXML)->Unit(benchmark::kMillisecond);

void BM_RealProjectSaveXML(benchmark::State& state) {
  auto project = MakeRealProject();
  size_t size = 0;
  for (auto _ : state) {
    TMemoryStream s;
    TXMLProjectWriter().WriteToStream(project, s, nullptr, true);
    size = static_cast<size_t>(s.Size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["peak_MB"] = PeakMB();
}
BENCHMARK(BM_RealProjectSaveXML)->Unit(benchmark::kMillisecond);

// An unset or empty TMPDIR falls back to /tmp, giving for example /tmp/ql_project_bench_1234.qlz8.
// The process id keeps benchmarks running at the same time apart, while the save and load sides of
// one process share the path. The factories get nothing but this name to choose a writer or reader
// by.
String ZipFileName() {
  const char* tmp = std::getenv("TMPDIR");
  return FromUtf8(std::string(tmp && *tmp ? tmp : "/tmp") + "/ql_project_bench_" + std::to_string(getpid()) + ".qlz8");
}

void BM_RealProjectSaveZip(benchmark::State& state) {
  auto project = MakeRealProject();
  const String file = ZipFileName();
  // Each pass writes the same path again, so file system work is part of the time, unlike the
  // in-memory text and XML saves.
  for (auto _ : state) TProjectWriterFactory::CreateWriter(file)->WriteToFile(project, file, TEncoding::Unicode());
  // Opening at the end makes tellg return the file's length.
  std::ifstream in(ToUtf8(file), std::ios::binary | std::ios::ate);
  const auto size = static_cast<int64_t>(in.tellg());
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["zip_MB"] = size / 1e6;
  state.counters["peak_MB"] = PeakMB();
}
BENCHMARK(BM_RealProjectSaveZip)->Unit(benchmark::kMillisecond);

void BM_RealProjectLoadZip(benchmark::State& state) {
  const String file = ZipFileName();
  // Writes its own archive before timing, so it works when the save benchmark was filtered out or
  // ran earlier.
  TProjectWriterFactory::CreateWriter(file)->WriteToFile(MakeRealProject(), file, TEncoding::Unicode());
  std::ifstream in(ToUtf8(file), std::ios::binary | std::ios::ate);
  const auto size = static_cast<int64_t>(in.tellg());
  for (auto _ : state) {
    auto reader = TProjectReaderFactory::CreateReader(file);
    auto project = reader->LoadFromFile(file);
    if (!reader->GetLoadWarnings().empty()) state.SkipWithError("load warnings");
    benchmark::DoNotOptimize(project);
  }
  // Removed only after the loop, since every pass reads the file again; a repeated call of this
  // function writes it anew.
  std::remove(ToUtf8(file).c_str());
  state.SetBytesProcessed(state.iterations() * size);
  state.counters["zip_MB"] = size / 1e6;
  state.counters["peak_MB"] = PeakMB();
}
BENCHMARK(BM_RealProjectLoadZip)->Unit(benchmark::kMillisecond);

}  // namespace

// The supplied main accepts --benchmark_filter; running one form per process keeps its peak_MB
// free of the others.
BENCHMARK_MAIN();
