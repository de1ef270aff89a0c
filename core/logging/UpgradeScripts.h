// Bringing an archive of an older schema version to the current one, step by step, in place.
// Files of the earlier database engine cannot be read at all; the steps here are those between
// versions of this archive format, registered as migrations.
#pragma once

#include <functional>

#include "core/logging/Interfaces.h"
#include "core/logging/TableGenerator.h"

namespace ql {

// One step: changes the file from its version to the step's target version. It runs inside a
// transaction that also writes the new version row.
using TArchiveMigration = std::function<void(TSqliteDatabase& db, const TLogArchiveTables& tables)>;

// Registers the step from fromVersion to toVersion (above fromVersion, at most the current
// version); a second registration for fromVersion replaces the first. Thread-safe.
void RegisterArchiveMigration(int fromVersion, int toVersion, TArchiveMigration step);
void UnregisterArchiveMigration(int fromVersion);

// Runs the steps from `version` up to the current version, reporting ("Upgrading Log File...",
// percent, done) when a callback is given. Raises EDatabaseError "Log file version <n> cannot be
// upgraded" when a step is missing; a failing step raises its error and leaves the file at the
// version its last finished step wrote.
void UpgradeDatabase(int version, TSqliteDatabase& db, const TLogArchiveTables& tables,
                     const TArchiveProgressCallback& progressCallback);

}  // namespace ql
