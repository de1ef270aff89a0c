/*
 * Turns SQLite's C calls into RAII objects that raise EDatabaseError. A database opens its
 * connection through the file layer named by FileLayer and hands out statements, which are bound,
 * stepped and reset for the next run. Exec and Prepare first run the hook, under its lock, while
 * stepping an already prepared statement does not. Failed calls after opening end in Raise, which
 * reads the connection's latest message, so it must come before another call replaces that
 * message.
 */
#include "core/logging/Sqlite.h"

#include <sqlite3.h>

#include <algorithm>

#include "core/logging/Sqlite.Lazy.h"
#include "core/logging/SqliteVfs.h"

namespace ql {

namespace {

// Set up once for the process before SQLite's first use: no memory statistics (nothing here reads
// them, and keeping them takes a global lock at every allocation), and the file layer that gathers
// a commit's log frames.
const char* FileLayer() {
  // The static makes concurrent first opens wait for one initialisation. Configuration comes first
  // because looking up or registering a file layer starts SQLite.
  static const char* const name = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);  // refused, harmlessly, once SQLite has started
    return CombiningVfsName();
  }();
  return name;
}

}  // namespace

// The low byte of an extended code is its primary code: 779 (SQLITE_CORRUPT_INDEX) & 0xFF = 11,
// SQLITE_CORRUPT.
bool EDatabaseError::IsCorruption() const { return (FCode & 0xFF) == SQLITE_CORRUPT; }

TSqliteDatabase::TSqliteDatabase(const std::string& path, bool readOnly) : FPath(path), FReadOnly(readOnly) {
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(path.c_str(), &FDb, flags, FileLayer());
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message, so it is read before
    // closing. The destructor doesn't run when a constructor throws, hence the close here.
    const String message = FromUtf8(FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc));
    sqlite3_close_v2(FDb);
    FDb = nullptr;
    throw EDatabaseError(message, rc);
  }
  sqlite3_extended_result_codes(FDb, 1);
  // A writer waits a little for a reader's checkpoint instead of failing at once.
  sqlite3_busy_timeout(FDb, 2000);
}

// With close_v2 the connection lingers until its last statement is finalized. Such a statement may
// still be destroyed, but not used: its FDb would dangle.
TSqliteDatabase::~TSqliteDatabase() { sqlite3_close_v2(FDb); }

void TSqliteDatabase::Raise(int code, const std::string& context) const {
  String reason = FromUtf8(sqlite3_errmsg(FDb));
  if (reason.empty()) reason = FromUtf8(sqlite3_errstr(code));
  throw EDatabaseError(context.empty() ? reason : reason + u" : " + FromUtf8(context), code, reason);
}

void TSqliteDatabase::SetBeforeStatement(std::function<void()> hook) {
  std::lock_guard<std::recursive_mutex> guard(FHookLock);
  FBeforeStatement = std::move(hook);
}

// An exception from the hook keeps the caller's statement from running or being prepared.
void TSqliteDatabase::BeforeStatement() {
  std::lock_guard<std::recursive_mutex> guard(FHookLock);
  if (FBeforeStatement) FBeforeStatement();
}

void TSqliteDatabase::Exec(const char* sql) {
  BeforeStatement();
  // Stops at the first failing statement; earlier ones keep their effect, and a BEGIN among them
  // stays open for the caller to roll back.
  const int rc = sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Raise(rc, sql);
}

TSqliteStatement TSqliteDatabase::Prepare(const std::string& sql) {
  BeforeStatement();
  return PrepareQuiet(sql);
}

TSqliteStatement TSqliteDatabase::PrepareQuiet(const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc =
      sqlite3_prepare_v3(FDb, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) Raise(rc, sql);
  return TSqliteStatement(this, stmt);
}

int64_t TSqliteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(FDb); }
int TSqliteDatabase::Changes() const { return sqlite3_changes(FDb); }
// SQLite may itself roll back after some errors, so ask here before sending ROLLBACK.
bool TSqliteDatabase::InTransaction() const { return sqlite3_get_autocommit(FDb) == 0; }

TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(FStmt); }

TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : FDb(other.FDb), FStmt(other.FStmt), FTexts(std::move(other.FTexts)) {
  other.FStmt = nullptr;
}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept {
  if (this != &other) {
    // Finalized before FTexts is replaced, since the old statement's bindings point into those
    // buffers.
    sqlite3_finalize(FStmt);
    FDb = other.FDb;
    FStmt = other.FStmt;
    FTexts = std::move(other.FTexts);
    other.FStmt = nullptr;
  }
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, StringView value) {
  // The file holds UTF-8: encoding here spares SQLite a copy and a conversion of its own.
  if (FTexts.size() < static_cast<size_t>(index)) FTexts.resize(static_cast<size_t>(index));
  std::vector<char>& text = FTexts[static_cast<size_t>(index) - 1];
  // A UTF-16 unit needs at most 3 bytes, a surrogate pair 4 for its two: 100 units reserve 300
  // bytes, 10 units the minimum 64.
  const size_t room = std::max<size_t>(value.size() * 3, 64);  // never empty: no null pointer for ''
  if (text.size() < room) text.resize(room);
  const size_t length = EncodeUtf8(value, text.data());
  const int rc = sqlite3_bind_text64(FStmt, index, text.data(), length, SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) FDb->Raise(rc);
  return *this;
}

// The pointer stays bound across Reset, so the text must outlive every run until the parameter is
// bound again.
TSqliteStatement& TSqliteStatement::BindUtf8(int index, const char* text, size_t length) {
  const int rc = sqlite3_bind_text64(FStmt, index, text, length, SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) FDb->Raise(rc);
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, int64_t value) {
  const int rc = sqlite3_bind_int64(FStmt, index, value);
  if (rc != SQLITE_OK) FDb->Raise(rc);
  return *this;
}

TSqliteStatement& TSqliteStatement::Bind(int index, double value) {
  const int rc = sqlite3_bind_double(FStmt, index, value);
  if (rc != SQLITE_OK) FDb->Raise(rc);
  return *this;
}

TSqliteStatement& TSqliteStatement::BindNull(int index) {
  const int rc = sqlite3_bind_null(FStmt, index);
  if (rc != SQLITE_OK) FDb->Raise(rc);
  return *this;
}

bool TSqliteStatement::Step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Copied before Raise builds its message; the reset keeps the step's error on the connection and
  // leaves the statement ready for another try.
  const std::string sql = sqlite3_sql(FStmt) ? sqlite3_sql(FStmt) : "";
  sqlite3_reset(FStmt);
  FDb->Raise(rc, sql);
}

void TSqliteStatement::Run() {
  while (Step()) {
  }
  // Without this reset, SQLite would refuse new bindings with SQLITE_MISUSE.
  sqlite3_reset(FStmt);
}

void TSqliteStatement::Reset() { sqlite3_reset(FStmt); }

// Ask before Text, whose conversion can leave the column's type undefined.
bool TSqliteStatement::IsNull(int column) const { return sqlite3_column_type(FStmt, column) == SQLITE_NULL; }

String TSqliteStatement::Text(int column) const {
  const void* text = sqlite3_column_text16(FStmt, column);
  if (!text) return {};
  // Asked after the conversion to UTF-16 and counted in bytes: 10 bytes make 5 characters.
  const int bytes = sqlite3_column_bytes16(FStmt, column);
  return String(static_cast<const Char*>(text), static_cast<size_t>(bytes) / sizeof(Char));
}

// NULL reads as 0 here and in Real; IsNull tells them apart.
int64_t TSqliteStatement::Int(int column) const { return sqlite3_column_int64(FStmt, column); }
double TSqliteStatement::Real(int column) const { return sqlite3_column_double(FStmt, column); }

}  // namespace ql
