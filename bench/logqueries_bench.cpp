// The reading side of the log archive on an archive of 25 builds of QL_BENCH_ACTIONS actions each
// (default 100,000; one target, one message per action): the build history (every build's row),
// a target's actions, the messages of 1,000 actions, and a text export of the newest build.
// Each runs on two copies of one archive: as new files are made (Arg 0: the four indexes that
// carry information) and with the six further indexes that older files hold (Arg 1), so that the
// figures show what leaving those out costs the readers. Both go through the archive's facade,
// opened read-only anew in each iteration (so the build item cache is cold, and the open counts
// in every figure); the files are made once per run of the program.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/Text.h"
#include "core/logging/Archive.h"
#include "core/logging/Sqlite.h"

namespace {

namespace fs = std::filesystem;
constexpr int kBuilds = 25;

struct TFixture {
  fs::path Dir;
  int Actions = 100000;
  TFixture() {
    char templ[] = "/tmp/qlbench-logq-XXXXXX";
    Dir = mkdtemp(templ);
    setenv("QL_MACHINE_DIR", (Dir / "machine").c_str(), 1);
    setenv("QL_USER_DIR", (Dir / "user").c_str(), 1);
    if (const char* n = getenv("QL_BENCH_ACTIONS")) Actions = std::max(1000, atoi(n));
    Record(Dir / "new.qll8");
    fs::copy_file(Dir / "new.qll8", Dir / "old.qll8");
    ql::TSqliteDatabase db((Dir / "old.qll8").string(), false);
    db.Exec(
        "CREATE INDEX \"BuildID Index\" ON \"new\" (BuildID);"
        "CREATE UNIQUE INDEX \"LogID Index\" ON \"new\" (LogID);"
        "CREATE INDEX \"Composite LogID and ParentID\" ON \"new\" (LogID, ParentID);"
        "CREATE INDEX \"Composite ParentID and LogID\" ON \"new\" (ParentID, LogID);"
        "CREATE INDEX \"Composite ParentID and BuildID\" ON \"new\" (ParentID, BuildID);"
        "CREATE UNIQUE INDEX \"MessageID Index\" ON \"new:QLMessages\" (MessageID);");
  }
  ~TFixture() { fs::remove_all(Dir); }

  void Record(const fs::path& file) const {
    ql::TQLLogArchive archive;
    if (!archive.Open(ql::FromUtf8(file.string()), false, nullptr)) std::abort();
    archive.SetMaxEntries(kBuilds);
    std::vector<ql::String> ids;
    for (int i = 0; i < Actions; ++i) ids.push_back(ql::FromUtf8("{A" + std::to_string(i) + "}"));
    for (int b = 0; b < kBuilds; ++b) {
      const ql::TDateTime t = ql::Now();
      archive.Receiver_StartBuild(u"bench.qlp8", t, false, ql::String(), false, ql::String());
      archive.Receiver_StartActionList(u"{T}", ql::String(), u"Main", 1, 0, t);
      for (int i = 0; i < Actions; ++i) {
        const ql::String& id = ids[static_cast<size_t>(i)];
        archive.Receiver_StartAction(id, id, u"{T}", ql::String(), u"Set Variable", u"TSetVariableAction",
                                     u"Set Variable V", 1, 0, 1, ql::bsRunning, t, false);
        archive.Receiver_LogMessage(id, 1, u"V = x", ql::TStatusTag::Information, t);
        archive.Receiver_EndAction(id, u"{T}", 1, 1, true, ql::bsCompleted, t, false);
        if (i % 5000 == 4999) archive.Receiver_CommitLog();
      }
      archive.Receiver_EndActionList(u"{T}", 1, t, true);
      archive.Receiver_EndBuild(true, t, false, ql::String(), 0);
    }
    archive.Close();
  }

  fs::path File(int old) const { return Dir / (old ? "old.qll8" : "new.qll8"); }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

struct TOpen {
  ql::TQLLogArchive Archive;
  explicit TOpen(const fs::path& file) {
    if (!Archive.Open(ql::FromUtf8(file.string()), true, nullptr)) std::abort();
  }
  ql::IQLBuildHistoryItemPrivatePtr Latest() {
    return std::dynamic_pointer_cast<ql::IQLBuildHistoryItemPrivate>(Archive.GetLatestBuildHistoryItem());
  }
};

void BM_History(benchmark::State& state) {
  for (auto _ : state) {
    TOpen open(Fixture().File(static_cast<int>(state.range(0))));
    std::vector<ql::String> ids;
    open.Archive.GetBuildHistoryIDs(false, ids, true);
    int total = 0;
    for (const ql::String& id : ids) total += open.Archive.GetBuildHistoryItemByID(id)->GetTotalActions();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_History)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TargetActions(benchmark::State& state) {
  for (auto _ : state) {
    TOpen open(Fixture().File(static_cast<int>(state.range(0))));
    auto build = open.Latest();
    auto targets = build->GetLogItems(build->GetLogID(), true);
    auto actions = build->GetLogItems(targets->GetLogItem(0)->GetLogID(), true);
    benchmark::DoNotOptimize(actions->GetCount());
  }
}
BENCHMARK(BM_TargetActions)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ActionMessages(benchmark::State& state) {
  TOpen open(Fixture().File(static_cast<int>(state.range(0))));
  auto build = open.Latest();
  auto targets = build->GetLogItems(build->GetLogID(), true);
  auto actions = build->GetLogItems(targets->GetLogItem(0)->GetLogID(), true);
  const int step = std::max(1, actions->GetCount() / 1000);
  for (auto _ : state) {
    int messages = 0;
    for (int i = 0; i < actions->GetCount(); i += step)
      messages += build->GetMessagesForLogItem(actions->GetLogItem(i)->GetLogID())->GetCount();
    benchmark::DoNotOptimize(messages);
  }
}
BENCHMARK(BM_ActionMessages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExportText(benchmark::State& state) {
  auto& f = Fixture();
  const ql::String out = ql::FromUtf8((f.Dir / "export.txt").string());
  for (auto _ : state) {
    TOpen open(f.File(static_cast<int>(state.range(0))));
    auto build = open.Latest();
    ql::String name = out;
    if (!build->ExportBuildLog(ql::efText, build->GetBuildID(), u"bench", u"bench.qlp8", name, {}))
      state.SkipWithError("export failed");
  }
}
BENCHMARK(BM_ExportText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
