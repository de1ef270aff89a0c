// One action emitting 100,000 lines into the log archive, against raw SQLite inserts of the same
// rows. Both sides turn the same UTF-16 texts into UTF-8 (the file's encoding) and bind them as
// parameters without a copy, into the same message table with the same index (ParentID), in a WAL-mode file
// with synchronous NORMAL, 2 KiB pages, the same checkpoint interval (32 MiB of log) and the same page cache (64 MiB),
// and both files start empty.
// The archive side goes through the facade's writer (lock, failure count, row lookup through the id cache, password
// mask check) and commits after every 20 messages (batch 20: the commit rhythm of older versions of the log
// receiver), or only by its own 2000 ms rhythm and at the end (batch 0: as the receiver now does on a run this short,
// which commits every 100 ms); it holds a batch's messages back and writes them with statements of up to 64 rows.
// The raw side is what a programmer would write for the fastest load, in one transaction: one prepared INSERT per row
// (rows 1), or prepared INSERT OR FAIL statements of 64 rows each (rows 64: as the archive's, no statement journal),
// the faster of the two being the one to compare with. "rss_growth_kb" is the resident memory the run added: it stays
// flat when the archive does not hold rows back beyond a statement's worth.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/Text.h"
#include "core/logging/Archive.h"

namespace {

namespace fs = std::filesystem;
constexpr int kLines = 100000;

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

struct TFixture {
  fs::path Dir;
  std::vector<ql::String> Lines;
  TFixture() {
    char templ[] = "/tmp/qlbench-log-XXXXXX";
    Dir = mkdtemp(templ);
    setenv("QL_MACHINE_DIR", (Dir / "machine").c_str(), 1);
    setenv("QL_USER_DIR", (Dir / "user").c_str(), 1);
    Lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
      Lines.push_back(ql::FromUtf8("[cc] compiling unit " + std::to_string(i) + " of the build: src/module_" +
                                   std::to_string(i % 97) + ".cpp -O2 -Wall"));
  }
  ~TFixture() { fs::remove_all(Dir); }
  void Clear(const std::string& name) const {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(Dir / (name + suffix));
  }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_ArchiveLines(benchmark::State& state) {
  auto& f = Fixture();
  const int batch = static_cast<int>(state.range(0));
  long growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Clear("bench.qll8");
    ql::TQLLogArchive archive;
    if (!archive.Open(ql::FromUtf8((f.Dir / "bench.qll8").string()), false, nullptr)) {
      state.SkipWithError("open failed");
      return;
    }
    const ql::TDateTime t = ql::Now();
    archive.Receiver_StartBuild(u"bench", t, false, ql::String(), false, ql::String());
    archive.Receiver_StartActionList(u"{T}", ql::String(), u"Main", 1, 0, t);
    archive.Receiver_StartAction(u"{A}", u"{A}", u"{T}", ql::String(), u"Compile", u"TCompile", u"Compile", 1, 0, 1,
                                 ql::bsRunning, t, false);
    archive.Receiver_CommitLog();
    const long before = RssKb();
    state.ResumeTiming();
    for (int i = 0; i < kLines; ++i) {
      archive.Receiver_LogMessage(u"{A}", 1, f.Lines[static_cast<size_t>(i)], ql::TStatusTag::Information, t);
      if (batch > 0 && i % batch == batch - 1) archive.Receiver_CommitLog();
    }
    archive.Receiver_CommitLog();
    state.PauseTiming();
    growth = std::max(growth, RssKb() - before);
    archive.Receiver_EndAction(u"{A}", u"{T}", 1, 1, true, ql::bsCompleted, t, false);
    archive.Receiver_EndBuild(true, t, false, ql::String(), 0);
    archive.Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.counters["rss_growth_kb"] = static_cast<double>(growth);
}
BENCHMARK(BM_ArchiveLines)->Arg(20)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawInserts(benchmark::State& state) {
  auto& f = Fixture();
  const int rows = static_cast<int>(state.range(0));
  long growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Clear("raw.db");
    sqlite3* db = nullptr;
    sqlite3_open_v2((f.Dir / "raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(db,
                 "PRAGMA page_size = 2048; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                 " PRAGMA wal_autocheckpoint = 16384; PRAGMA cache_size = -65536;"
                 "CREATE TABLE m (MessageID INTEGER PRIMARY KEY AUTOINCREMENT, ParentID INTEGER, Message TEXT,"
                 " Tag INTEGER);"
                 "CREATE INDEX mp ON m (ParentID);",
                 nullptr, nullptr, nullptr);
    std::string sql = rows > 1 ? "INSERT OR FAIL INTO m (ParentID, Message, Tag) VALUES (?, ?, ?)"
                               : "INSERT INTO m (ParentID, Message, Tag) VALUES (?, ?, ?)";
    for (int r = 1; r < rows; ++r) sql += ", (?, ?, ?)";
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
    sqlite3_stmt* one = nullptr;  // the lines past the last whole statement
    sqlite3_prepare_v2(db, "INSERT INTO m (ParentID, Message, Tag) VALUES (?, ?, ?)", -1, &one, nullptr);
    std::vector<std::vector<char>> texts(static_cast<size_t>(rows));  // reserved once, reused
    for (auto& text : texts) text.resize(1024);
    const long before = RssKb();
    state.ResumeTiming();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kLines;) {
      sqlite3_stmt* q = i + rows <= kLines ? insert : one;
      const int n = q == insert ? rows : 1;
      for (int r = 0; r < n; ++r, ++i) {
        const ql::String& line = f.Lines[static_cast<size_t>(i)];
        std::vector<char>& text = texts[static_cast<size_t>(r)];
        const size_t length = ql::EncodeUtf8(line, text.data());  // lines are short: 1024 bytes hold them
        sqlite3_bind_int64(q, 3 * r + 1, 3);
        sqlite3_bind_text64(q, 3 * r + 2, text.data(), length, SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_int(q, 3 * r + 3, 0);
      }
      sqlite3_step(q);
      sqlite3_reset(q);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    growth = std::max(growth, RssKb() - before);
    sqlite3_finalize(insert);
    sqlite3_finalize(one);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.counters["rss_growth_kb"] = static_cast<double>(growth);
}
BENCHMARK(BM_RawInserts)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
