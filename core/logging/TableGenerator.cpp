#include "core/logging/TableGenerator.h"

#include <vector>

namespace ql {

namespace {

std::string QuoteIdentifier(const std::string& name) {
  std::string result = "\"";
  for (char c : name) {
    result += c;
    if (c == '"') result += '"';
  }
  return result + "\"";
}

bool TableExists(TSqliteDatabase& db, const std::string& name) {
  auto query = db.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  query.Bind(1, FromUtf8(name));
  return query.Step();
}

bool HasSubTables(TSqliteDatabase& db, const std::string& base) {
  return TableExists(db, base + ":QLMessages") && TableExists(db, base + ":QLAdmin") &&
         TableExists(db, base + ":QLBuildHistory");
}

}  // namespace

TLogArchiveTables TLogArchiveTables::ForBase(StringView base) {
  TLogArchiveTables t;
  t.Base = String(base);
  const std::string name = ToUtf8(base);
  t.Main = QuoteIdentifier(name);
  t.Messages = QuoteIdentifier(name + ":QLMessages");
  t.Admin = QuoteIdentifier(name + ":QLAdmin");
  t.History = QuoteIdentifier(name + ":QLBuildHistory");
  return t;
}

// The indexes of a new file. Each index costs every insert a pass over its tree, so a new file
// gets only those that tell SQLite something it does not already keep:
//   "Xref BuildID ActionID Instance"  kept, unique: finds an action's row, and a build's rows
//                                      through its first column
//   "BuildID Index"                   left out: a prefix of the one above
//   "LogID Index"                     left out: LogID is the rowid, the table's own key
//   "ParentID Index"                  kept: a row's children, in LogID order (every index ends
//                                      with the rowid)
//   "Composite LogID and ParentID"    left out: leads with the rowid
//   "Composite ParentID and LogID"    left out: "ParentID Index" is the same tree
//   "Composite ParentID and BuildID"  left out: a parent row lies in one build, so the parent
//                                      decides the build
//   "QLMessages ParentID Index"       kept: an action's messages, in MessageID order
//   "MessageID Index"                 left out: MessageID is the rowid
//   "QLBuildHistory BuildID Index"    kept: a build's history row
// Files written with the full set keep it; every query reads either.
void BuildDatabase(TSqliteDatabase& db, StringView baseName) {
  const TLogArchiveTables t = TLogArchiveTables::ForBase(baseName);
  // Index names are one name space in a file: the sub-tables' repeated names carry their table.
  const std::string sql =
      "BEGIN;"
      "CREATE TABLE " +
      t.Main +
      " (LogID INTEGER PRIMARY KEY AUTOINCREMENT, ParentID INTEGER, BuildID TEXT,"
      " ActionID TEXT, OriginalActionID TEXT, Instance INTEGER, LogType INTEGER, StartTime REAL, EndTime REAL,"
      " Result INTEGER, ItemName TEXT, ActionName TEXT, ActionType TEXT, Status INTEGER, Hidden INTEGER,"
      " HasChildErrors INTEGER);"
      "CREATE UNIQUE INDEX \"Xref BuildID ActionID Instance\" ON " +
      t.Main +
      " (BuildID, ActionID, Instance);"
      "CREATE INDEX \"ParentID Index\" ON " +
      t.Main +
      " (ParentID);"
      "CREATE TABLE " +
      t.Messages +
      " (MessageID INTEGER PRIMARY KEY AUTOINCREMENT, ParentID INTEGER,"
      " Message TEXT, Tag INTEGER);"
      "CREATE INDEX \"QLMessages ParentID Index\" ON " +
      t.Messages +
      " (ParentID);"
      "CREATE TABLE " +
      t.Admin +
      " (Property TEXT, IntValue INTEGER);"
      "CREATE TABLE " +
      t.History +
      " (BuildID TEXT NOT NULL, LogID INTEGER, StartTime REAL, EndTime REAL,"
      " Result INTEGER, Deleted INTEGER, BuildAutoStarted INTEGER, BuildStopped INTEGER, StartedBy TEXT,"
      " BuildTitle TEXT, UserNotes TEXT, ErrorActionID TEXT, LastError TEXT, TotalActions INTEGER,"
      " SuccessfulActions INTEGER, SkippedActions INTEGER, ErrorActions INTEGER, IgnoredActions INTEGER);"
      "CREATE INDEX \"QLBuildHistory BuildID Index\" ON " +
      t.History +
      " (BuildID);"
      "INSERT INTO " +
      t.Admin + " (Property, IntValue) VALUES ('Version', " + std::to_string(kLogArchiveVersion) +
      ");"
      "COMMIT;";
  try {
    db.Exec(sql.c_str());
  } catch (...) {
    if (db.InTransaction()) db.Exec("ROLLBACK");
    throw;
  }
}

bool FindArchiveTables(TSqliteDatabase& db, StringView preferredBase, TLogArchiveTables& tables) {
  const std::string preferred = ToUtf8(preferredBase);
  if (TableExists(db, preferred) && HasSubTables(db, preferred)) {
    tables = TLogArchiveTables::ForBase(preferredBase);
    return true;
  }
  std::vector<String> candidates;
  auto query = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE '%:%'");
  while (query.Step()) {
    const String name = query.Text(0);
    if (name.rfind(u"sqlite_", 0) != 0 && HasSubTables(db, ToUtf8(name))) candidates.push_back(name);
  }
  if (candidates.size() != 1) return false;
  tables = TLogArchiveTables::ForBase(candidates[0]);
  return true;
}

bool IsBuildRetired(TSqliteDatabase& db, const TLogArchiveTables& tables, const String& buildID) {
  auto query = db.Prepare("SELECT 1 FROM " + tables.History + " WHERE BuildID = ?1 AND Deleted = 1");
  query.Bind(1, buildID);
  return query.Step();
}

bool IsRowOfRetiredBuild(TSqliteDatabase& db, const TLogArchiveTables& tables, int64_t logID) {
  auto query = db.Prepare("SELECT 1 FROM " + tables.Main + " m JOIN " + tables.History +
                          " h ON h.BuildID = m.BuildID WHERE m.LogID = ?1 AND h.Deleted = 1");
  query.Bind(1, logID);
  return query.Step();
}

int GetTableVersion(TSqliteDatabase& db, const TLogArchiveTables& tables) {
  auto query = db.Prepare("SELECT IntValue FROM " + tables.Admin + " WHERE Property = 'Version'");
  int count = 0;
  int64_t version = 0;
  while (query.Step()) {
    version = query.Int(0);
    ++count;
  }
  if (count != 1) throw EDatabaseError(u"The log file holds " + FromUtf8(std::to_string(count)) + u" version rows", 0);
  return static_cast<int>(version);
}

}  // namespace ql
