// Loading and saving a real project through the text format: 10,000 actions in 100 targets.
// Reports load and save time, throughput (bytes/s of text) and the process's peak memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <mutex>

#include "core/project/Project.h"
#include "core/CoreModules.h"
#include "core/actions/StandInActions.h"
#include "core/project/dsl/DSLWriter.h"
#include "core/project/dsl/ProjectReaderDSL.h"
#include "core/variables/Namespace.h"
#include "core/variables/Variable.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

namespace {

using namespace ql;

double PeakMB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024.0;
}

// A real project: 100 targets of 100 actions each (groups holding run-target and export-log
// actions), and a few variables.
std::shared_ptr<TQLProject> MakeRealProject() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterVariableTypes();
    RegisterVariableNamespaceTypes();
    InitializeCoreModules();  // the action classes
    RegisterProjectTypes();
  });
  auto project = TQLProject::Create();
  project->SetName(u"Bench project");
  for (int v = 0; v < 20; ++v)
    project->GetVariables()
        ->AddVariable(u"VAR_" + FromUtf8(std::to_string(v)), u"", btString, u"", u"", false, false, false, u"", u"")
        ->SetAsString(u"C:\\Builds\\%PROJECT_NAME%\\output " + FromUtf8(std::to_string(v)));
  ITargetCollectionPtr targets = project->GetActionLists();
  for (int t = 0; t < 100; ++t) {
    ITargetPtr target = targets->AddNewActionList(u"Target " + FromUtf8(std::to_string(t)));
    std::shared_ptr<TQLAction> group;
    for (int a = 0; a < 100; ++a) {
      const String n = FromUtf8(std::to_string(t * 100 + a));
      std::shared_ptr<TQLAction> action;
      if (a % 10 == 0) {
        group = std::make_shared<TGroupAction>();
        action = group;
        action->SetParent(target->GetRootAction());
      } else if (a % 2) {
        auto run = std::make_shared<TRunActionListAction>();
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
    TBytesStream s(bytes);
    TDSLProjectReader reader(ql8);
    auto project = reader.LoadFromStream(s);
    if (!reader.GetLoadWarnings().empty()) state.SkipWithError("load warnings");
    benchmark::DoNotOptimize(project);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["text_MB"] = bytes.size() / 1e6;
  state.counters["peak_MB"] = PeakMB();
}
BENCHMARK(BM_RealProjectLoad)->Unit(benchmark::kMillisecond);

void BM_RealProjectSave(benchmark::State& state) {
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

}  // namespace

BENCHMARK_MAIN();
