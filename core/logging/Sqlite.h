// A thin layer over SQLite for the log archive: one connection, prepared statements with bound
// parameters, and the database error class that tells corruption apart from other failures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ql {

// Any failure of the database layer. Code() is SQLite's extended result code (0 when the failure
// did not come from SQLite itself).
class EDatabaseError : public Exception {
 public:
  EDatabaseError(const String& message, int code, String reason = String())
      : Exception(message), FCode(code), FReason(reason.empty() ? message : std::move(reason)) {}
  const char* ClassName() const override { return "EDatabaseError"; }
  int Code() const { return FCode; }
  // SQLite's own message, without the statement that failed.
  const String& Reason() const { return FReason; }
  // The file's content is damaged (as opposed to missing, locked, unreadable or not a database).
  bool IsCorruption() const;

 private:
  int FCode;
  String FReason;
};

class TSqliteStatement;

// One open connection. SQLite serialises calls on it, so statements of different threads may run
// on it; a statement object itself belongs to one thread at a time.
class TSqliteDatabase {
 public:
  // Opens (readOnly false: creates when missing) the file. Raises EDatabaseError.
  TSqliteDatabase(const std::string& path, bool readOnly);
  ~TSqliteDatabase();
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  // Runs statements that take no parameters. Raises EDatabaseError with SQLite's message.
  void Exec(const char* sql);
  // Raises EDatabaseError with SQLite's message.
  TSqliteStatement Prepare(const std::string& sql);
  // Prepare without running the hook below: for the hook's own statements.
  TSqliteStatement PrepareQuiet(const std::string& sql);
  // Runs before every Exec and Prepare, on the calling thread: a writer that holds rows back
  // writes them here, so that every other statement sees them. Empty to remove.
  void SetBeforeStatement(std::function<void()> hook);
  int64_t LastInsertRowId() const;
  int Changes() const;
  bool InTransaction() const;
  bool ReadOnly() const { return FReadOnly; }
  const std::string& Path() const { return FPath; }
  sqlite3* Handle() const { return FDb; }

  // The error of the last failed call, as EDatabaseError.
  [[noreturn]] void Raise(int code, const std::string& context = {}) const;

 private:
  void BeforeStatement();

  sqlite3* FDb = nullptr;
  std::string FPath;
  bool FReadOnly;
  std::recursive_mutex FHookLock;  // the hook may prepare, and may be removed while another thread runs it
  std::function<void()> FBeforeStatement;
};

// A prepared statement. Parameters and columns are numbered from 1 and 0 as SQLite numbers them.
class TSqliteStatement {
 public:
  TSqliteStatement() = default;
  TSqliteStatement(const TSqliteDatabase* db, sqlite3_stmt* stmt) : FDb(db), FStmt(stmt) {}
  ~TSqliteStatement();
  TSqliteStatement(TSqliteStatement&& other) noexcept;
  TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;

  TSqliteStatement& Bind(int index, StringView value);
  TSqliteStatement& Bind(int index, int64_t value);
  TSqliteStatement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
  TSqliteStatement& Bind(int index, bool value) { return Bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  TSqliteStatement& Bind(int index, double value);
  TSqliteStatement& BindNull(int index);
  TSqliteStatement& Bind(int index, const char16_t* value) { return Bind(index, StringView(value)); }
  TSqliteStatement& Bind(int index, const String& value) { return Bind(index, StringView(value)); }
  // UTF-8 text that stays where it is until the statement has run.
  TSqliteStatement& BindUtf8(int index, const char* text, size_t length);

  // True while a row is there to read; false at the end. Raises EDatabaseError.
  bool Step();
  // Runs a statement that returns no rows and makes it ready again. Raises EDatabaseError.
  void Run();
  // Ready to run again; bindings kept.
  void Reset();
  explicit operator bool() const { return FStmt != nullptr; }

  bool IsNull(int column) const;
  String Text(int column) const;
  int64_t Int(int column) const;
  double Real(int column) const;
  bool Bool(int column) const { return Int(column) != 0; }

 private:
  const TSqliteDatabase* FDb = nullptr;
  sqlite3_stmt* FStmt = nullptr;
  // The bound texts in the file's encoding, one buffer per parameter, kept from run to run so
  // that binding allocates nothing once they have grown; SQLite reads them where they lie.
  std::vector<std::vector<char>> FTexts;
};

}  // namespace ql
