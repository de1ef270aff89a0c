#include "core/logging/UpgradeScripts.h"

#include <map>
#include <mutex>
#include <utility>

namespace ql {

namespace {

struct TStep {
  int ToVersion;
  TArchiveMigration Run;
};

std::mutex& MigrationLock() {
  static std::mutex lock;
  return lock;
}

std::map<int, TStep>& Migrations() {
  static std::map<int, TStep> steps;
  return steps;
}

}  // namespace

void RegisterArchiveMigration(int fromVersion, int toVersion, TArchiveMigration step) {
  std::lock_guard<std::mutex> guard(MigrationLock());
  Migrations()[fromVersion] = TStep{toVersion, std::move(step)};
}

void UnregisterArchiveMigration(int fromVersion) {
  std::lock_guard<std::mutex> guard(MigrationLock());
  Migrations().erase(fromVersion);
}

void UpgradeDatabase(int version, TSqliteDatabase& db, const TLogArchiveTables& tables,
                     const TArchiveProgressCallback& progressCallback) {
  const int startVersion = version;
  while (version < kLogArchiveVersion) {
    TStep step;
    {
      std::lock_guard<std::mutex> guard(MigrationLock());
      auto it = Migrations().find(version);
      if (it == Migrations().end() || it->second.ToVersion <= version || it->second.ToVersion > kLogArchiveVersion)
        throw EDatabaseError(u"Log file version " + FromUtf8(std::to_string(version)) + u" cannot be upgraded", 0);
      step = it->second;
    }
    db.Exec("BEGIN IMMEDIATE");
    try {
      step.Run(db, tables);
      auto setVersion = db.Prepare("UPDATE " + tables.Admin + " SET IntValue = ?1 WHERE Property = 'Version'");
      setVersion.Bind(1, step.ToVersion).Run();
      db.Exec("COMMIT");
    } catch (...) {
      if (db.InTransaction()) db.Exec("ROLLBACK");
      throw;
    }
    version = step.ToVersion;
    if (progressCallback)
      progressCallback(u"Upgrading Log File...", (version - startVersion) * 100 / (kLogArchiveVersion - startVersion),
                       false);
  }
}

}  // namespace ql
