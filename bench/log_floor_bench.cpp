// The log writer against the floor of raw SQLite on the same rows: a build of 10,000 actions (each a
// row and two messages, under one target) recorded into a copy of an archive that holds 25 builds
// of the same size, so that the build's end drops the oldest one.
// The floor is what a programmer would write knowing every row in advance: the archive's schema and
// indexes (the file is the same), prepared statements, one INSERT per row and per message with the
// action's end already known, a commit every 100 ms, and at the end the oldest build deleted by
// its rows (messages, rows, history) in one transaction.
// The writer side makes the calls the log receiver makes for the same records (start, two
// messages, end per action), commits every 100 ms as the receiver does, and ends the build;
// BM_LogWriter stops there (the oldest build is marked deleted, its rows wait for the writer's idle
// time), BM_LogWriterAndPurge also drops those rows, as an idle writer later does.
// Both sides start from the same file, copied before every iteration, with the same page cache
// (64 MiB), WAL mode and synchronous NORMAL.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Text.h"
#include "core/logging/Archive.h"
#include "platform/rtl/Guid.h"

namespace {

namespace fs = std::filesystem;
constexpr int kActions = 10000;
constexpr int kBuilds = 25;
constexpr auto kCommitEvery = std::chrono::milliseconds(100);

struct TAction {
  ql::String ID, Title, First, Second;
};

struct TFixture {
  fs::path Dir;
  std::vector<TAction> Actions;
  ql::String Target = ql::NewGUIDText();
  TFixture() {
    char templ[] = "/tmp/qlbench-floor-XXXXXX";
    Dir = mkdtemp(templ);
    setenv("QL_MACHINE_DIR", (Dir / "machine").c_str(), 1);
    setenv("QL_USER_DIR", (Dir / "user").c_str(), 1);
    for (int i = 0; i < kActions; ++i) {
      const std::string n = std::to_string(i + 1);
      Actions.push_back({ql::NewGUIDText(), ql::FromUtf8("Set Variable V" + n),
                         ql::FromUtf8("Setting variable V" + n), ql::FromUtf8("V" + n + " = xxxxxxxxxxxxxxxx")});
    }
    // The tables take the file's base name: the seed has the name of the copies.
    fs::create_directories(Dir / "seed");
    ql::TQLLogArchive archive;
    archive.Open(ql::FromUtf8((Dir / "seed" / "work.qll8").string()), false, nullptr);
    for (int b = 0; b < kBuilds; ++b) RecordWithWriter(archive, ql::Now() - 1 + b / 1000.0);
    archive.Close();
  }
  ~TFixture() { fs::remove_all(Dir); }

  std::string Fresh() const {
    const fs::path work = Dir / "work.qll8";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(Dir / (std::string("work.qll8") + suffix));
    fs::copy_file(Dir / "seed" / "work.qll8", work);
    return work.string();
  }

  void RecordWithWriter(ql::TQLLogArchive& a, ql::TDateTime t) const {
    a.Receiver_StartBuild(u"p.qlp8", t, false, ql::String(), false, u"bench");
    a.Receiver_StartActionList(Target, ql::String(), u"Default", 1, 0, t);
    auto last = std::chrono::steady_clock::now();
    for (const TAction& x : Actions) {
      a.Receiver_StartAction(x.ID, x.ID, Target, ql::String(), u"Set Variable", u"TQLSetVariableAction", x.Title, 1, 0,
                             1, ql::bsRunning, t, false);
      a.Receiver_LogMessage(x.ID, 1, x.First, ql::TStatusTag::Information, t);
      a.Receiver_LogMessage(x.ID, 1, x.Second, ql::TStatusTag::Information, t);
      a.Receiver_EndAction(x.ID, Target, 1, 1, true, ql::bsCompleted, t, false);
      const auto now = std::chrono::steady_clock::now();
      if (now - last >= kCommitEvery) {
        a.Receiver_CommitLog();
        last = now;
      }
    }
    a.Receiver_EndActionList(Target, 1, t, true);
    a.Receiver_EndBuild(true, t, false, ql::String(), 0);
  }
};

// What the file holds after a run, for the counters: both sides must leave the same.
int64_t Count(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  int64_t n = -1;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return n;
}

void CountRows(benchmark::State& state, const std::string& path) {
  state.counters["rows"] = static_cast<double>(Count(path, "SELECT count(*) FROM \"work\""));
  state.counters["messages"] = static_cast<double>(Count(path, "SELECT count(*) FROM \"work:QLMessages\""));
  state.counters["builds"] = static_cast<double>(
      Count(path, "SELECT count(*) FROM \"work:QLBuildHistory\" WHERE Deleted = 0"));
}

TFixture& Fixture() {
  static TFixture f;
  return f;
}

void Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
  return stmt;
}

void Run(sqlite3_stmt* stmt) {
  sqlite3_step(stmt);
  sqlite3_reset(stmt);
}

void BindText(sqlite3_stmt* stmt, int index, const ql::String& text) {
  sqlite3_bind_text16(stmt, index, text.data(), static_cast<int>(text.size() * 2), SQLITE_STATIC);
}

// The floor: the same build's rows with prepared statements, then the oldest build deleted. The
// connection is left open for the caller (closing it folds the log into the file, as the archive's
// close does, outside the timing on both sides).
void RecordRaw(sqlite3* db, const TFixture& f) {
  Exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -65536;"
           " PRAGMA wal_autocheckpoint = 16384");
  const ql::String build = ql::NewGUIDText();
  const double t = ql::Now();
  sqlite3_stmt* row = Prepare(db,
                              "INSERT INTO \"work\" (ParentID, BuildID, ActionID, OriginalActionID, Instance, LogType,"
                              " StartTime, EndTime, Result, ItemName, ActionName, ActionType, Status, Hidden,"
                              " HasChildErrors) VALUES (?1, ?2, ?3, ?3, 1, ?4, ?5, ?5, 1, ?6, ?7, ?8, ?9, 0, 0)");
  sqlite3_stmt* message = Prepare(db, "INSERT INTO \"work:QLMessages\" (ParentID, Message, Tag) VALUES (?1, ?2, 0)");
  Exec(db, "BEGIN");
  sqlite3_stmt* history = Prepare(db,
                                  "INSERT INTO \"work:QLBuildHistory\" (BuildID, LogID, StartTime, BuildTitle,"
                                  " BuildAutoStarted, Deleted, StartedBy, Result, BuildStopped, TotalActions)"
                                  " VALUES (?1, ?2, ?3, 'p.qlp8', 0, 0, 'bench', 1, 0, ?4)");
  const auto insertRow = [&](int64_t parent, const ql::String* id, int type, const ql::String& title,
                             const char16_t* name, const char16_t* kind, int status) {
    sqlite3_bind_int64(row, 1, parent);
    BindText(row, 2, build);
    if (id)
      BindText(row, 3, *id);
    else
      sqlite3_bind_null(row, 3);
    sqlite3_bind_int(row, 4, type);
    sqlite3_bind_double(row, 5, t);
    BindText(row, 6, title);
    BindText(row, 7, name);
    BindText(row, 8, kind);
    sqlite3_bind_int(row, 9, status);
    Run(row);
    return sqlite3_last_insert_rowid(db);
  };
  const int64_t root = insertRow(0, nullptr, 1, u"p.qlp8", u"p", u"", 0);
  sqlite3_bind_text16(history, 1, build.data(), static_cast<int>(build.size() * 2), SQLITE_STATIC);
  sqlite3_bind_int64(history, 2, root);
  sqlite3_bind_double(history, 3, t);
  sqlite3_bind_int(history, 4, kActions);
  Run(history);
  const int64_t target = insertRow(root, &f.Target, 2, u"Default", u"", u"", 0);
  auto last = std::chrono::steady_clock::now();
  for (const TAction& x : f.Actions) {
    const int64_t id = insertRow(target, &x.ID, 3, x.Title, u"Set Variable", u"TQLSetVariableAction", 5);
    for (const ql::String* text : {&x.First, &x.Second}) {
      sqlite3_bind_int64(message, 1, id);
      BindText(message, 2, *text);
      Run(message);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last >= kCommitEvery) {
      Exec(db, "COMMIT; BEGIN");
      last = now;
    }
  }
  Exec(db, "COMMIT");
  // The oldest build goes, by its rows: messages, rows, then its history row.
  Exec(db, "BEGIN IMMEDIATE");
  sqlite3_stmt* oldest = Prepare(db, "SELECT BuildID FROM \"work:QLBuildHistory\" WHERE Deleted = 0"
                                     " ORDER BY StartTime LIMIT 1");
  std::string old;
  if (sqlite3_step(oldest) == SQLITE_ROW) old = reinterpret_cast<const char*>(sqlite3_column_text(oldest, 0));
  sqlite3_finalize(oldest);
  for (const char* sql : {"DELETE FROM \"work:QLMessages\" WHERE ParentID IN"
                          " (SELECT LogID FROM \"work\" WHERE BuildID = ?1)",
                          "DELETE FROM \"work\" WHERE BuildID = ?1",
                          "UPDATE \"work:QLBuildHistory\" SET Deleted = 1, LogID = 0 WHERE BuildID = ?1"}) {
    sqlite3_stmt* stmt = Prepare(db, sql);
    sqlite3_bind_text(stmt, 1, old.c_str(), -1, SQLITE_STATIC);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
  }
  Exec(db, "COMMIT");
  for (sqlite3_stmt* stmt : {row, message, history}) sqlite3_finalize(stmt);
}

void BM_LogFloor(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = f.Fresh();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    state.ResumeTiming();
    RecordRaw(db, f);
    state.PauseTiming();
    sqlite3_close(db);
    CountRows(state, path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kActions);
}
BENCHMARK(BM_LogFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void WriterRun(benchmark::State& state, bool purge) {
  auto& f = Fixture();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = f.Fresh();
    ql::TQLLogArchive archive;
    archive.Open(ql::FromUtf8(path), false, nullptr);
    state.ResumeTiming();
    f.RecordWithWriter(archive, ql::Now());
    if (purge)
      while (archive.PurgeRetiredBuilds(256)) {
      }
    state.PauseTiming();
    archive.Close();
    CountRows(state, path);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kActions);
}

void BM_LogWriter(benchmark::State& state) { WriterRun(state, false); }
void BM_LogWriterAndPurge(benchmark::State& state) { WriterRun(state, true); }
BENCHMARK(BM_LogWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LogWriterAndPurge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
