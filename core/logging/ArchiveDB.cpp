// The log archive database: the object's lifetime and the tables' names in its statements.
#include "core/logging/ArchiveDB.h"

#include "platform/rtl/FileSystem.h"

namespace ql {

namespace {

// Turns statement templates into SQL for one archive's tables and takes the database object up and
// down. The constructor leaves the opening to OpenFile and falls back on Release when that throws;
// the destructor runs the same Release, which ends the transaction, then drops statements,
// connection and lock in that order.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string TQLLogArchiveDBImpl::Sql(const char* text) const {
  std::string sql = Replace(text, "{M}", FTables.Main);
  sql = Replace(std::move(sql), "{X}", FTables.Messages);
  sql = Replace(std::move(sql), "{A}", FTables.Admin);
  return Replace(std::move(sql), "{H}", FTables.History);
}

TQLLogArchiveDBImpl::TQLLogArchiveDBImpl(const String& fileName, bool readOnly,
                                         const TArchiveProgressCallback& progressCallback)
    : FOpenedReadOnly(readOnly) {
  // No destructor runs for an object whose constructor threw, so the lock file would stay behind
  // without this.
  try {
    OpenFile(fileName, progressCallback);
  } catch (...) {
    Release();
    throw;
  }
}

void TQLLogArchiveDBImpl::Release() {
  FBuildItemCache.clear();
  try {
    // Committed while the before-statement hook is still set, so that held rows are written first;
    // DropPending then discards what is left.
    if (FDb && FDb->InTransaction()) FDb->Exec("COMMIT");
  } catch (const Exception&) {
  }
  if (FDb) FDb->SetBeforeStatement(nullptr);  // history items may keep the connection
  DropPending();
  FNextLogIDQuery = TSqliteStatement();
  FRowInserts.clear();
  FMessageInserts.clear();
  FInsertRow = TSqliteStatement();
  FFindRow = TSqliteStatement();
  FInsertMessage = TSqliteStatement();
  FEndRow = TSqliteStatement();
  FEndRowTimeOnly = TSqliteStatement();
  FFailRow = TSqliteStatement();
  FBegin = TSqliteStatement();
  FCommit = TSqliteStatement();
  FDb.reset();
  // The lock file is removed while the lock is still held.
  if (!FLockFilePath.empty()) {
    try {
      CurrentFileSystem().RemoveFile(FLockFilePath);
    } catch (const Exception&) {
    }
    FLockFilePath.clear();
  }
  FFileLock.Release();
}

TQLLogArchiveDBImpl::~TQLLogArchiveDBImpl() { Release(); }

void TQLLogArchiveDBImpl::Checkpoint() {
  if (FDb && !FDb->ReadOnly() && !FDb->InTransaction()) FDb->Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace ql
