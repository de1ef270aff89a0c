// The log archive database: finding, creating and opening the file, its upgrade, and the builds
// that a writer left cut off.
#include "core/logging/ArchiveDB.h"

#include <sqlite3.h>
#include <unistd.h>

#include "core/logging/ArchiveDB.Internal.h"
#include "core/logging/UpgradeScripts.h"
#include "core/logging/Utils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

using namespace archive_detail;

namespace {

constexpr int64_t kCheckpointBytes = 32 << 20;
// The writer's page cache. Rows go into indexes keyed by random ids, so each insert lands on a
// page of its own: with SQLite's default of 2 MiB a build of some ten thousand actions reads
// and writes its index pages through the system again at every insert.
constexpr int64_t kWriterCacheKiB = 64 << 10;
constexpr int kNewFilePageSize = 2048;

String BaseNameOf(const std::string& path) { return FromUtf8(SplitArchivePath(path).Stem); }

bool FileExists(const std::string& path) {
  TFileStatus status;
  return CurrentFileSystem().Stat(path, status) && status.IsRegular();
}

bool IsFolder(const std::string& path) {
  TFileStatus status;
  return CurrentFileSystem().Stat(path, status) && status.IsDirectory();
}

void RemoveIfThere(const std::string& path) {
  try {
    CurrentFileSystem().RemoveFile(path);
  } catch (const Exception&) {
  }
}

}  // namespace

// An empty file is no archive (a creation cut short, or a file made by hand), unless its
// write-ahead log holds pages: a new file's first pages may still be there alone.
bool HoldsLogArchive(const std::string& path) {
  TFileStatus status;
  if (!CurrentFileSystem().Stat(path, status) || !status.IsRegular()) return false;
  if (status.Size > 0) return true;
  TFileStatus wal;
  return CurrentFileSystem().Stat(path + "-wal", wal) && wal.IsRegular() && wal.Size > 0;
}

namespace {

// Makes the tables under a name of its own in the same folder and renames the file into place
// once they are there, so that a creation cut short leaves no archive without tables behind.
void CreateArchiveFile(const std::string& path, const String& base) {
  const std::string made = path + ".new";
  auto removeMade = [&made] {
    for (const char* side : {"", "-journal", "-wal", "-shm"}) RemoveIfThere(made + side);
  };
  removeMade();  // what a creation cut short left
  try {
    TSqliteDatabase db(made, false);
    // A commit writes each page it touched whole, and a build's commit touches a page or more of
    // every table and index: at 2 KiB a commit writes some 40% less than at 4 KiB, while the
    // trees stay shallow enough that inserts cost little more. Set before the first table.
    db.Exec(("PRAGMA page_size = " + std::to_string(kNewFilePageSize)).c_str());
    // The tables go in with a rollback journal, so that the file alone holds them when it is
    // closed; the switch to the write-ahead log is kept in the file.
    BuildDatabase(db, base);
    db.Exec("PRAGMA journal_mode = WAL");
  } catch (...) {
    removeMade();
    throw;
  }
  // Side files beside an empty file belong to no archive: they must not be read into the new one.
  for (const char* side : {"-wal", "-shm"}) RemoveIfThere(path + side);
  try {
    RealFileSystem().RenameFile(made, path);
  } catch (const EFileSystemError& e) {
    removeMade();
    throw EDatabaseError(SysErrorMessage(e.ErrorCode()), 0);
  }
  RemoveIfThere(made + "-wal");
  RemoveIfThere(made + "-shm");
}

String FailureText(const String& what, const String& reason) { return what + kCrLf + reason; }

// One project whatever the format it was saved in: the extensions are not compared.
bool SameProject(const String& a, const String& b) {
  auto stem = [](const String& name) {
    const size_t dot = name.rfind(u'.');
    return dot == String::npos || dot == 0 ? name : name.substr(0, dot);
  };
  return stem(a) == stem(b);
}

enum class TOwner { None, This, Other, Unknown };

TOwner OwnerOf(const std::string& path, const String& project) {
  if (!HoldsLogArchive(path)) return TOwner::None;
  try {
    // Opened for writing though only read: a connection that may not write leaves the side files
    // of the write-ahead log behind, where the last writer to close takes them away.
    TSqliteDatabase db(path, false);
    db.Exec("PRAGMA query_only = 1");
    TLogArchiveTables tables;
    if (!FindArchiveTables(db, BaseNameOf(path), tables)) return TOwner::Unknown;
    // The kept builds' rows, through their history: builds recorded before the rows named a
    // project belong to whichever project comes.
    auto names = db.Prepare("SELECT DISTINCT m.ActionName FROM " + tables.History + " h JOIN " + tables.Main +
                            " m ON m.LogID = h.LogID WHERE h.LogID > 0 AND m.LogType = 1 AND m.ActionName <> ''");
    bool other = false;
    while (names.Step()) {
      if (SameProject(names.Text(0), project)) return TOwner::This;
      other = true;
    }
    return other ? TOwner::Other : TOwner::None;
  } catch (const Exception&) {
    return TOwner::Unknown;
  }
}

}  // namespace

String ProjectLogFileName(const String& fileName, const String& projectFileName) {
  const String project = ProjectNameOf(projectFileName);
  if (project.empty()) return fileName;
  const size_t slash = fileName.find_last_of(u"/\\");
  const size_t dot = fileName.rfind(u'.');
  const size_t extAt = dot == String::npos || (slash != String::npos && dot < slash) ? fileName.size() : dot;
  String firstFree;
  for (int n = 1;; ++n) {
    const String candidate =
        n == 1 ? fileName : fileName.substr(0, extAt) + u"-" + IntToStr(n) + fileName.substr(extAt);
    const std::string path = ToUtf8(candidate);
    TFileStatus status;
    if (!CurrentFileSystem().Stat(path, status)) return firstFree.empty() ? candidate : firstFree;
    switch (OwnerOf(path, project)) {
      case TOwner::This:
      case TOwner::Unknown: return candidate;
      case TOwner::None:
        if (firstFree.empty()) firstFree = candidate;
        break;
      case TOwner::Other: break;
    }
  }
}

void TQLLogArchiveDBImpl::OpenFile(const String& fileName, const TArchiveProgressCallback& progressCallback) {
  const bool readOnly = FOpenedReadOnly;
  FFileName = SanitiseLogFileName(fileName);
  if (!IsQLLogArchiveDB(FFileName)) throw Exception(u"Log files must have extension : .qll8");
  const std::string path = ToUtf8(FFileName);
  const String base = BaseNameOf(path);

  // One writer per file across processes; the kernel drops the lock of a process that dies, so a
  // lock file left behind by one is simply taken over.
  if (!readOnly) {
    try {
      FFileLock.Acquire(FFileName, 0);
    } catch (const Exception& e) {
      if (StartsStr(u"Timed out", e.Message())) throw Exception(u"Log file is locked by another Quillon instance");
      throw;
    }
  }
  const bool existed = HoldsLogArchive(path);
  if (!existed && readOnly) throw Exception(u"Unable to open log file " + base + kCrLf + u"The file does not exist");
  if (!readOnly) {
    const std::string folder = SplitArchivePath(path).Folder;
    if (!existed && !IsFolder(folder.empty() ? "." : folder)) throw Exception(u"Error creating log file!");
    FLockFilePath = (folder.empty() ? std::string() : folder == "/" ? folder : folder + "/") + ToUtf8(base) + ".ql8lck";
    try {
      CurrentFileSystem().ReplaceFile(FLockFilePath, "pid=" + std::to_string(getpid()) + "\n");
    } catch (const Exception&) {
      FLockFilePath.clear();
      if (!existed) throw Exception(u"Error creating log file!");
      throw;
    }
  }

  bool found = false;
  try {
    if (!existed) CreateArchiveFile(path, base);
    FDb = std::make_shared<TSqliteDatabase>(path, readOnly);
    // A file that is not ours is read, never changed.
    found = FindArchiveTables(*FDb, base, FTables);
  } catch (const EDatabaseError& e) {
    FDb.reset();
    if ((e.Code() & 0xFF) == SQLITE_BUSY || (e.Code() & 0xFF) == SQLITE_LOCKED)
      throw EDatabaseError(u"Log file is locked by another Quillon instance", e.Code());
    if (!existed) throw EDatabaseError(FailureText(u"Error creating log file!", e.Reason()), e.Code());
    throw EDatabaseError(FailureText(u"Unable to open log file " + base, e.Reason()), e.Code());
  }
  if (!FileExists(path)) throw Exception(u"Error creating log file!");
  if (!found) throw Exception(u"Table does not exist");

  const int version = GetTableVersion();
  if (version > kLogArchiveVersion)
    throw Exception(u"Log file version " + IntToStr(version) + u" is newer than this program can read (" +
                    IntToStr(kLogArchiveVersion) + u")");
  if (version < kLogArchiveVersion) {
    if (readOnly) throw Exception(u"Log file version " + IntToStr(version) + u" cannot be upgraded read-only");
    if (progressCallback) progressCallback(u"Upgrading Log File...", 0, false);
    UpgradeDatabase(version, *FDb, FTables, progressCallback);
    if (progressCallback) progressCallback(u"Upgrading Log File...", 100, true);
  }

  if (!readOnly) {
    // A killed writer loses no committed row: the log is synced at checkpoints, not at each commit.
    FDb->Exec("PRAGMA journal_mode = WAL");
    FDb->Exec("PRAGMA synchronous = NORMAL");
    FDb->Exec(("PRAGMA cache_size = -" + std::to_string(kWriterCacheKiB)).c_str());
    // A build commits many times and each commit rewrites the pages it touched, so the
    // log is folded back into the file only when it holds some megabytes, whatever the page size:
    // fewer checkpoints, each writing a page once however often it was committed, and each
    // costing two syncs.
    auto pageSize = FDb->Prepare("PRAGMA page_size");
    const int64_t checkpointPages = pageSize.Step() && pageSize.Int(0) > 0 ? kCheckpointBytes / pageSize.Int(0) : 8192;
    pageSize = TSqliteStatement();
    FDb->Exec(("PRAGMA wal_autocheckpoint = " + std::to_string(checkpointPages)).c_str());
    FBegin = FDb->Prepare("BEGIN IMMEDIATE");
    FCommit = FDb->Prepare("COMMIT");
    FInsertRow = FDb->Prepare(
        Sql("INSERT INTO {M} (ParentID, BuildID, ActionID, OriginalActionID, Instance, LogType, StartTime, Result,"
            " ItemName, ActionName, ActionType, Status, Hidden, HasChildErrors)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1, ?8, ?9, ?10, ?11, ?12, 0)"));
    FInsertMessage = FDb->Prepare(Sql("INSERT INTO {X} (ParentID, Message, Tag) VALUES (?1, ?2, ?3)"));
    FEndRow = FDb->Prepare(Sql("UPDATE {M} SET EndTime = ?1, Result = ?2, Status = ?3 WHERE LogID = ?4"));
    FEndRowTimeOnly = FDb->Prepare(Sql("UPDATE {M} SET EndTime = ?1 WHERE LogID = ?2"));
    FFailRow = FDb->Prepare(Sql("UPDATE {M} SET Result = 0 WHERE LogID = ?1"));
    // The id SQLite would give the next row: past the largest ever given when the table counts them.
    auto sequence = FDb->Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'");
    const bool counted = sequence.Step();
    sequence = TSqliteStatement();
    if (counted) {
      FNextLogIDQuery =
          FDb->Prepare(Sql("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = ?1), 0),"
                           " coalesce((SELECT max(LogID) FROM {M}), 0)) + 1"));
      FNextLogIDQuery.Bind(1, FTables.Base);
    } else {
      FNextLogIDQuery = FDb->Prepare(Sql("SELECT coalesce(max(LogID), 0) + 1 FROM {M}"));
    }
    FRowInserts.resize(6);
    FMessageInserts.resize(7);
    // Any other statement may read or change what is held, or end the transaction: it is written first.
    FDb->SetBeforeStatement([this] {
      std::lock_guard<std::recursive_mutex> guard(FPendingLock);
      FNextLogID = -1;  // that statement may insert or delete rows
      WritePending();
    });
    MarkInterruptedBuilds();
  }
  FFindRow = FDb->Prepare(Sql("SELECT LogID FROM {M} WHERE BuildID = ?1 AND ActionID = ?2 AND Instance = ?3 LIMIT 1"));
}

// A build without an end in a file nobody else holds was cut off: its writer died. Its committed
// rows stay; its summary says what happened.
void TQLLogArchiveDBImpl::MarkInterruptedBuilds() {
  auto open = FDb->Prepare(Sql("SELECT BuildID FROM {H} WHERE EndTime IS NULL AND (Deleted IS NULL OR Deleted = 0)"));
  while (open.Step()) FInterruptedBuilds.push_back(open.Text(0));
  open = TSqliteStatement();
  MarkInterrupted(FInterruptedBuilds);
}

void TQLLogArchiveDBImpl::MarkInterrupted(const std::vector<String>& buildIDs) {
  if (buildIDs.empty()) return;
  FDb->Exec("BEGIN IMMEDIATE");
  try {
    for (const String& buildID : buildIDs) {
      const std::string counts = "SELECT sum(Status = " + StatusSql(bsCompleted) +
                                 "), sum(Status = " + StatusSql(bsError) + "), sum(Status IN (" + StatusSql(bsSkipped) +
                                 ", " + StatusSql(bsCompletedSkipped) +
                                 ")), sum(Status = " + StatusSql(bsErrorIgnored) +
                                 "), count(*) FROM {M} WHERE BuildID = ?1 AND LogType = 3 AND EndTime IS NOT NULL";
      auto count = FDb->Prepare(Sql(counts.c_str()));
      count.Bind(1, buildID);
      count.Step();
      auto mark = FDb->Prepare(
          Sql("UPDATE {H} SET EndTime = ?2, Result = 0, BuildStopped = 1, LastError = ?8,"
              " SuccessfulActions = ?3, ErrorActions = ?4, SkippedActions = ?5, IgnoredActions = ?6, TotalActions = ?7"
              " WHERE BuildID = ?1"));
      mark.Bind(1, buildID).Bind(2, kNoEndTime).Bind(8, String(kBuildTerminated));
      for (int i = 0; i < 5; ++i) mark.Bind(3 + i, count.Int(i));
      mark.Run();
      auto row = FDb->Prepare(Sql("UPDATE {M} SET EndTime = 0, Result = 0 WHERE BuildID = ?1 AND LogType = 1"));
      row.Bind(1, buildID).Run();
    }
    FDb->Exec("COMMIT");
  } catch (...) {
    if (FDb->InTransaction()) FDb->Exec("ROLLBACK");
    throw;
  }
}

}  // namespace ql
