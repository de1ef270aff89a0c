// The schema of a log archive file: its four tables, their indexes and the version row.
#pragma once

#include <string>

#include "base/Text.h"
#include "core/logging/Sqlite.h"

namespace ql {

inline constexpr int kLogArchiveVersion = 109;

// The names of one archive's tables: the main table is named after the archive's base name, the
// sub-tables after it with ":QLMessages", ":QLAdmin" and ":QLBuildHistory". The SQL forms are
// quoted identifiers.
struct TLogArchiveTables {
  String Base;
  std::string Main, Messages, Admin, History;
  static TLogArchiveTables ForBase(StringView base);
};

// Creates the tables, their indexes and the row ('Version', 109) of a new archive, in one
// transaction. Raises EDatabaseError.
void BuildDatabase(TSqliteDatabase& db, StringView baseName);

// Finds the archive's tables: those of `preferredBase` when they are there, else the one main
// table that has its three sub-tables (a file copied or renamed keeps its table names). False
// when the file holds no archive.
bool FindArchiveTables(TSqliteDatabase& db, StringView preferredBase, TLogArchiveTables& tables);

// Whether the build is marked deleted. Its rows may wait in the file for the purge of retired
// builds; until they go, every reader takes it as having none, as when its rows went at once.
bool IsBuildRetired(TSqliteDatabase& db, const TLogArchiveTables& tables, const String& buildID);
// Whether the row belongs to a build marked deleted.
bool IsRowOfRetiredBuild(TSqliteDatabase& db, const TLogArchiveTables& tables, int64_t logID);

// The "Version" property of the admin table. Raises EDatabaseError when there is not exactly one.
int GetTableVersion(TSqliteDatabase& db, const TLogArchiveTables& tables);

}  // namespace ql
