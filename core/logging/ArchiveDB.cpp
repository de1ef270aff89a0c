#include "core/logging/ArchiveDB.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/logging/UpgradeScripts.h"
#include "core/logging/Utils.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

constexpr auto kCommitInterval = std::chrono::milliseconds(2000);
constexpr int64_t kCheckpointBytes = 32 << 20;
constexpr int kNewFilePageSize = 2048;
constexpr const char16_t* kMaskText = u"*****";
constexpr const char16_t* kCRLF = u"\r\n";
// The largest statements that write held rows and messages.
constexpr size_t kRowsPerStatement = 32;
constexpr size_t kMessagesPerStatement = 64;

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

String BaseNameOf(const std::string& path) { return FromUtf8(std::filesystem::path(path).stem().string()); }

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
  if (std::rename(made.c_str(), path.c_str()) != 0) {
    const int error = errno;
    removeMade();
    throw EDatabaseError(SysErrorMessage(error), 0);
  }
  RemoveIfThere(made + "-wal");
  RemoveIfThere(made + "-shm");
}

// Binds an id column: an empty id is stored as no value.
void BindID(TSqliteStatement& q, int index, const String& id) {
  if (id.empty())
    q.BindNull(index);
  else
    q.Bind(index, id);
}

String FailureText(const String& what, const String& reason) { return what + kCRLF + reason; }

// A project as its build rows name it: its file name without folder (the archive's own name comes
// from the same name).
String ProjectNameOf(const String& projectFileName) {
  const size_t slash = projectFileName.find_last_of(u"/\\");
  return slash == String::npos ? projectFileName : projectFileName.substr(slash + 1);
}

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

std::string TQLLogArchiveDBImpl::Sql(const char* text) const {
  std::string sql = Replace(text, "{M}", FTables.Main);
  sql = Replace(std::move(sql), "{X}", FTables.Messages);
  sql = Replace(std::move(sql), "{A}", FTables.Admin);
  return Replace(std::move(sql), "{H}", FTables.History);
}

TQLLogArchiveDBImpl::TQLLogArchiveDBImpl(const String& fileName, bool readOnly,
                                         const TArchiveProgressCallback& progressCallback)
    : FOpenedReadOnly(readOnly) {
  try {
    OpenFile(fileName, progressCallback);
  } catch (...) {
    Release();
    throw;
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
  if (!existed && readOnly) throw Exception(u"Unable to open log file " + base + kCRLF + u"The file does not exist");
  if (!readOnly) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (!existed && !IsFolder(folder.empty() ? "." : folder)) throw Exception(u"Error creating log file!");
    FLockFilePath = (std::filesystem::path(folder) / (ToUtf8(base) + ".ql8lck")).string();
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
    // A build commits every delivery batch and each commit rewrites the pages it touched, so the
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

void TQLLogArchiveDBImpl::Release() {
  FBuildItemCache.clear();
  try {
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
      auto count =
          FDb->Prepare(Sql("SELECT sum(Status = 5), sum(Status = 6), sum(Status IN (4, 9)), sum(Status = 7), count(*)"
                           " FROM {M} WHERE BuildID = ?1 AND LogType = 3 AND EndTime IS NOT NULL"));
      count.Bind(1, buildID);
      count.Step();
      auto mark = FDb->Prepare(
          Sql("UPDATE {H} SET EndTime = ?2, Result = 0, BuildStopped = 1, LastError = 'BUILD INTERRUPTED',"
              " SuccessfulActions = ?3, ErrorActions = ?4, SkippedActions = ?5, IgnoredActions = ?6, TotalActions = ?7"
              " WHERE BuildID = ?1"));
      mark.Bind(1, buildID).Bind(2, kNoEndTime);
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

void TQLLogArchiveDBImpl::SetMaskedValues(std::vector<String> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](const String& v) { return v.empty(); }), values.end());
  // Longer values first, so that a value holding another is masked whole.
  std::sort(values.begin(), values.end(), [](const String& a, const String& b) { return a.size() > b.size(); });
  FMaskedValues = std::move(values);
}

String TQLLogArchiveDBImpl::Mask(const String& text) const {
  if (FMaskedValues.empty()) return text;
  String result = text;
  for (const String& value : FMaskedValues)
    for (size_t at = result.find(value); at != String::npos; at = result.find(value, at + 5))
      result.replace(at, value.size(), kMaskText);
  return result;
}

void TQLLogArchiveDBImpl::BindMasked(TSqliteStatement& q, int index, const String& text) const {
  // The hot path: no copy of the text unless a value in it must be masked.
  if (FMaskedValues.empty())
    q.Bind(index, text);
  else
    q.Bind(index, Mask(text));
}

// ---- transactions

void TQLLogArchiveDBImpl::BeginTransaction() {
  if (!FDb->InTransaction()) FBegin.Run();
  FLastTickCount = std::chrono::steady_clock::now();
}

void TQLLogArchiveDBImpl::ForceCommit() {
  if (!FDb->InTransaction()) return;
  try {
    WritePending();
    FCommit.Run();
    BeginTransaction();
  } catch (const EDatabaseError& e) {
    throw EQLLogErrorException(e.Reason(), e.Code());
  }
}

void TQLLogArchiveDBImpl::CheckTransaction() {
  if (std::chrono::steady_clock::now() - FLastTickCount > kCommitInterval) ForceCommit();
}

void TQLLogArchiveDBImpl::Receiver_CommitLog() {
  if (FReadOnly || !FDb || FDb->ReadOnly()) return;
  if (FCurrentBuildID.empty()) {
    if (FDb->InTransaction()) FDb->Exec("COMMIT");
    return;
  }
  ForceCommit();
}

// ---- rows

int64_t TQLLogArchiveDBImpl::GetLogIDofAction(const String& actionID, int instanceID) {
  const int64_t cached = FLogIDCache.TestCache(actionID, instanceID);
  if (cached >= 0) return cached;
  if (instanceID < 0) return -1;
  WritePending();
  FFindRow.Reset();
  FFindRow.Bind(1, FCurrentBuildID).Bind(2, actionID).Bind(3, instanceID);
  int64_t logID = -1;
  if (FFindRow.Step()) {
    logID = FFindRow.Int(0);
    FLogIDCache.Add(actionID, instanceID, logID);
  }
  FFindRow.Reset();
  return logID;
}

int64_t TQLLogArchiveDBImpl::InsertRow(int64_t parentID, const String& actionID, const String& originalActionID,
                                       int instance, int logType, TDateTime startTime, const String& itemName,
                                       const String& actionName, const String& actionType, int status, bool hidden) {
  // Ids in the order the rows came.
  WritePending();
  FNextLogID = -1;
  auto& q = FInsertRow;
  q.Bind(1, parentID).Bind(2, FCurrentBuildID);
  BindID(q, 3, actionID);
  BindID(q, 4, originalActionID);
  q.Bind(5, instance).Bind(6, logType).Bind(7, startTime).Bind(8, Mask(itemName));
  q.Bind(9, actionName).Bind(10, actionType).Bind(11, status).Bind(12, hidden);
  q.Run();
  return FDb->LastInsertRowId();
}

int64_t TQLLogArchiveDBImpl::InsertMessage(int64_t parentID, const String& text, TStatusTag tag) {
  WritePending();
  BindMasked(FInsertMessage, 2, text);
  FInsertMessage.Bind(1, parentID).Bind(3, static_cast<int>(tag));
  FInsertMessage.Run();
  return FDb->LastInsertRowId();
}

// ---- rows held back until their end or the commit

TQLLogArchiveDBImpl::TText TQLLogArchiveDBImpl::Hold(StringView text, bool emptyIsNull) {
  TText held;
  if (emptyIsNull && text.empty()) {
    held.Null = true;
    return held;
  }
  const size_t at = FPendingTextSize;
  const size_t room = at + text.size() * 3 + 1;  // never empty: no null pointer for ''
  if (FPendingText.size() < room) FPendingText.resize(std::max(room, FPendingText.size() * 2));
  held.At = static_cast<uint32_t>(at);
  held.Length = static_cast<uint32_t>(EncodeUtf8(text, FPendingText.data() + at));
  FPendingTextSize = at + held.Length;
  return held;
}

void TQLLogArchiveDBImpl::BindHeld(TSqliteStatement& q, int index, const TText& text) {
  if (text.Null)
    q.BindNull(index);
  else
    q.BindUtf8(index, FPendingText.data() + text.At, text.Length);
}

int64_t TQLLogArchiveDBImpl::HoldRow(int64_t parentID, const String& actionID, const String& originalActionID,
                                     int instance, TDateTime startTime, const String& itemName,
                                     const String& actionName, const String& actionType, int status, bool hidden) {
  std::lock_guard<std::recursive_mutex> guard(FPendingLock);
  if (FNextLogID < 0) {
    FNextLogIDQuery.Reset();
    FNextLogID = FNextLogIDQuery.Step() ? FNextLogIDQuery.Int(0) : 1;
    FNextLogIDQuery.Reset();
  }
  TPendingRow row;
  row.MessagesBefore = FPendingMessages.size();
  row.LogID = FNextLogID;
  row.ParentID = parentID;
  row.Instance = instance;
  row.Status = status;
  row.StartTime = startTime;
  row.EndTime = 0;
  row.Ended = false;
  row.Result = true;
  row.Hidden = hidden;
  row.ActionID = Hold(actionID, true);
  // Most actions are their own original: the id is held once for both.
  row.OriginalActionID = originalActionID == actionID ? row.ActionID : Hold(originalActionID, true);
  row.ItemName = FMaskedValues.empty() ? Hold(itemName, false) : Hold(Mask(itemName), false);
  row.ActionName = Hold(actionName, false);
  row.ActionType = Hold(actionType, false);
  FPendingRows.push_back(row);
  const int64_t logID = FNextLogID++;
  if (FPendingRows.size() >= kRowsPerStatement || !FDb->InTransaction()) WritePending();
  return logID;
}

void TQLLogArchiveDBImpl::HoldMessage(int64_t parentID, const String& text, TStatusTag tag) {
  std::lock_guard<std::recursive_mutex> guard(FPendingLock);
  TPendingMessage message;
  message.ParentID = parentID;
  message.Tag = static_cast<int>(tag);
  message.Text = FMaskedValues.empty() ? Hold(text, false) : Hold(Mask(text), false);
  FPendingMessages.push_back(message);
  // Memory stays flat however long the batch: a full statement is written at once. Outside a
  // transaction each record is its own commit, as before.
  if (FPendingMessages.size() >= kMessagesPerStatement || !FDb->InTransaction()) WritePending();
}

TQLLogArchiveDBImpl::TPendingRow* TQLLogArchiveDBImpl::HeldRow(int64_t logID) {
  if (FPendingRows.empty() || logID < FPendingRows.front().LogID) return nullptr;
  const auto at = static_cast<size_t>(logID - FPendingRows.front().LogID);
  return at < FPendingRows.size() ? &FPendingRows[at] : nullptr;
}

void TQLLogArchiveDBImpl::DropPending() {
  std::lock_guard<std::recursive_mutex> guard(FPendingLock);
  FPendingRows.clear();
  FPendingMessages.clear();
  FPendingTextSize = 0;
}

void TQLLogArchiveDBImpl::WriteRows(size_t count, size_t& written) {
  size_t from = 0;
  written = 0;
  while (count > 0) {
    size_t rows = 1, slot = 0;
    while (rows * 2 <= count && rows * 2 <= kRowsPerStatement) rows *= 2, ++slot;
    TSqliteStatement& q = FRowInserts[slot];
    if (!q) {
      // OR FAIL: a row that breaks a unique index fails alone, the rows before it stay, as when
      // each row had its own statement; and SQLite keeps no statement journal for it.
      std::string sql =
          "INSERT OR FAIL INTO {M} (LogID, ParentID, BuildID, ActionID, OriginalActionID, Instance, LogType, StartTime,"
          " EndTime, Result, ItemName, ActionName, ActionType, Status, Hidden, HasChildErrors) VALUES ";
      for (size_t i = 0; i < rows; ++i)
        sql += i == 0 ? "(?,?,?,?,?,?,3,?,?,?,?,?,?,?,?,0)" : ",(?,?,?,?,?,?,3,?,?,?,?,?,?,?,?,0)";
      q = FDb->PrepareQuiet(Sql(sql.c_str()));
    }
    for (size_t i = 0; i < rows; ++i) {
      const TPendingRow& row = FPendingRows[from + i];
      const int p = static_cast<int>(i) * 14;
      q.Bind(p + 1, row.LogID).Bind(p + 2, row.ParentID);
      q.BindUtf8(p + 3, FBuildIDText.data(), FBuildIDText.size());
      BindHeld(q, p + 4, row.ActionID);
      BindHeld(q, p + 5, row.OriginalActionID);
      q.Bind(p + 6, row.Instance).Bind(p + 7, row.StartTime);
      if (row.Ended)
        q.Bind(p + 8, row.EndTime);
      else
        q.BindNull(p + 8);
      q.Bind(p + 9, row.Result);
      BindHeld(q, p + 10, row.ItemName);
      BindHeld(q, p + 11, row.ActionName);
      BindHeld(q, p + 12, row.ActionType);
      q.Bind(p + 13, row.Status).Bind(p + 14, row.Hidden);
    }
    try {
      q.Run();
    } catch (const EDatabaseError&) {
      // The rows before the failing one are in: they are the first ids of the statement.
      auto landed = FDb->PrepareQuiet(Sql("SELECT count(*) FROM {M} WHERE LogID BETWEEN ?1 AND ?2"));
      landed.Bind(1, FPendingRows[from].LogID).Bind(2, FPendingRows[from + rows - 1].LogID);
      written = from + (landed.Step() ? static_cast<size_t>(landed.Int(0)) : 0);
      throw;
    }
    from += rows;
    count -= rows;
    written = from;
  }
}

void TQLLogArchiveDBImpl::WriteMessages(size_t count) {
  size_t from = 0;
  while (count > 0) {
    size_t messages = 1, slot = 0;
    while (messages * 2 <= count && messages * 2 <= kMessagesPerStatement) messages *= 2, ++slot;
    TSqliteStatement& q = FMessageInserts[slot];
    if (!q) {
      std::string sql = "INSERT OR FAIL INTO {X} (ParentID, Message, Tag) VALUES ";
      for (size_t i = 0; i < messages; ++i) sql += i == 0 ? "(?,?,?)" : ",(?,?,?)";
      q = FDb->PrepareQuiet(Sql(sql.c_str()));
    }
    for (size_t i = 0; i < messages; ++i) {
      const TPendingMessage& message = FPendingMessages[from + i];
      const int p = static_cast<int>(i) * 3;
      q.Bind(p + 1, message.ParentID);
      BindHeld(q, p + 2, message.Text);
      q.Bind(p + 3, message.Tag);
    }
    q.Run();
    from += messages;
    count -= messages;
  }
}

void TQLLogArchiveDBImpl::WritePending() {
  std::lock_guard<std::recursive_mutex> guard(FPendingLock);
  if (FPendingRows.empty() && FPendingMessages.empty()) return;
  try {
    FBuildIDText = ToUtf8(FCurrentBuildID);
    // Rows first: the messages' ids follow their own order, the rows' ids are given.
    size_t written = 0;
    try {
      WriteRows(FPendingRows.size(), written);
    } catch (const EDatabaseError&) {
      // As when each record had its statement: what came before the failing row is written.
      WriteMessages(written < FPendingRows.size() ? FPendingRows[written].MessagesBefore : FPendingMessages.size());
      throw;
    }
    WriteMessages(FPendingMessages.size());
  } catch (...) {
    DropPending();
    FNextLogID = -1;
    throw;
  }
  DropPending();
}

// ---- the writers

void TQLLogArchiveDBImpl::Receiver_StartBuild(const String& messageText, TDateTime dateTime, bool isRestart,
                                              const String& serverProjectID, bool isAutoStart,
                                              const String& startedBy) {
  // The read-only attribute is the owner's write permission (tested anew at every build).
  TFileStatus status;
  FReadOnly = FOpenedReadOnly || !CurrentFileSystem().Stat(ToUtf8(FFileName), status) || (status.Mode & 0200) == 0;
  if (FReadOnly) return;
  // A build whose writes failed part way never reached its end here: it is marked as a build cut
  // off, as the next open would.
  String cut;
  if (!isRestart && serverProjectID.empty()) cut.swap(FCurrentBuildID);
  if (isRestart) {
    auto latest = GetLatestBuildHistoryItem();
    if (!latest) throw EQLLogErrorException(u"Unable to find LogID of inserted record in StartBuild");
    FCurrentBuildID = latest->GetBuildID();
  } else if (FCurrentBuildID.empty() || serverProjectID.empty()) {
    FCurrentBuildID = NewGUIDText();
  }
  FServerProjectID = serverProjectID;
  if (isRestart) FBuildItemCache.clear();
  FLogIDCache.Clear();
  FTotalActions = FSuccessfulActions = FSkippedActions = FErrorActions = FIgnoredActions = 0;
  // What a build that failed part way left uncommitted is not written with this one.
  DropPending();
  FNextLogID = -1;
  if (FDb->InTransaction()) FDb->Exec("ROLLBACK");
  if (!cut.empty()) MarkInterrupted({cut});
  BeginTransaction();
  if (!isRestart) {
    // The build row names its project (see ProjectLogFileName).
    FCurrentBuildLogID =
        InsertRow(0, String(), String(), 0, 1, dateTime, messageText, ProjectNameOf(messageText), String(), 0, false);
    auto history = FDb->Prepare(
        Sql("INSERT INTO {H} (BuildID, LogID, StartTime, BuildTitle, BuildAutoStarted, Deleted, StartedBy, Result,"
            " BuildStopped, TotalActions, SuccessfulActions, SkippedActions, ErrorActions, IgnoredActions)"
            " VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, 1, 0, 0, 0, 0, 0, 0)"));
    history.Bind(1, FCurrentBuildID).Bind(2, FCurrentBuildLogID).Bind(3, dateTime).Bind(4, Mask(messageText));
    history.Bind(5, isAutoStart).Bind(6, startedBy).Run();
  } else {
    auto find = FDb->Prepare(Sql("SELECT LogID FROM {M} WHERE BuildID = ?1 AND LogType = 1"));
    find.Bind(1, FCurrentBuildID);
    int count = 0;
    while (find.Step()) {
      FCurrentBuildLogID = find.Int(0);
      ++count;
    }
    if (count != 1) throw EQLLogErrorException(u"Unable to find LogID of inserted record in StartBuild");
  }
  // The build's row is there for readers at once.
  ForceCommit();
}

void TQLLogArchiveDBImpl::Receiver_StartActionList(const String& actionListID, const String& parentActionID,
                                                   const String& messageText, int actionListInstance,
                                                   int parentInstance, TDateTime dateTime) {
  if (FReadOnly) return;
  int64_t parent = -1;
  if (!parentActionID.empty()) parent = GetLogIDofAction(parentActionID, parentInstance);
  if (parent <= 0) parent = FCurrentBuildLogID;
  const int64_t logID = InsertRow(parent, actionListID, String(), actionListInstance, 2, dateTime, messageText,
                                  String(), String(), 0, false);
  FLogIDCache.Add(actionListID, actionListInstance, logID);
  CheckTransaction();
}

void TQLLogArchiveDBImpl::Receiver_StartAction(const String& actionID, const String& originalActionID,
                                               const String& actionListID, const String& parentActionID,
                                               const String& actionName, const String& actionType,
                                               const String& messageText, int instance, int parentInstance,
                                               int actionListInstance, TQLActionStatus actionStatus, TDateTime dateTime,
                                               bool hidden) {
  if (FReadOnly) return;
  int64_t parent = -1;
  if (!parentActionID.empty()) {
    auto find = [&] {
      int64_t id = GetLogIDofAction(parentActionID, parentInstance);
      if (id <= 0) id = GetLogIDofAction(actionListID, actionListInstance);
      return id;
    };
    parent = find();
    if (parent <= 0) {
      CheckTransaction();
      parent = find();
    }
    if (parent <= 0)
      throw EQLLogErrorException(u"Unable to find parent id of action. ActionID: " + actionID + u" ActionListID: " +
                                 actionListID + u" ParentActionID: " + parentActionID + u" ActionName: " + actionName +
                                 u" ActionType: " + actionType + u" ActionStatus: " + IntToStr(actionStatus) +
                                 u" Instance: " + IntToStr(instance) + u" Parent Instance: " +
                                 IntToStr(parentInstance) + u" ActionList Instance: " + IntToStr(actionListInstance) +
                                 u" Message: " + Mask(messageText) + u" DateTime: " + DateTimeToStr(dateTime) +
                                 u" PLEASE REPORT THIS ERROR WITH AS MUCH INFORMATION AS POSSIBLE");
  } else {
    if (actionListID.empty()) throw EQLLogErrorException(u"Assertion failure: an action needs its target's id");
    parent = GetLogIDofAction(actionListID, actionListInstance);
    if (parent <= 0) parent = FCurrentBuildLogID;
  }
  const int64_t logID = HoldRow(parent, actionID, originalActionID, instance, dateTime, messageText, actionName,
                                actionType, actionStatus, hidden);
  CheckTransaction();
  if (logID != 0) FLogIDCache.Add(actionID, instance, logID);
}

void TQLLogArchiveDBImpl::Receiver_EndAction(const String& actionID, const String& actionListID, int instance,
                                             int actionListInstance, bool actionResult, TQLActionStatus actionStatus,
                                             TDateTime dateTime, bool isEndGroup) {
  if (FReadOnly) return;
  if (!isEndGroup) {
    ++FTotalActions;
    switch (actionStatus) {
      case bsSkipped:
      case bsCompletedSkipped: ++FSkippedActions; break;
      case bsCompleted: ++FSuccessfulActions; break;
      case bsError: ++FErrorActions; break;
      case bsErrorIgnored: ++FIgnoredActions; break;
      default: break;
    }
  }
  const int64_t logID = GetLogIDofAction(actionID, instance);
  if (logID > 0) {
    std::lock_guard<std::recursive_mutex> guard(FPendingLock);
    if (TPendingRow* row = HeldRow(logID)) {
      row->EndTime = dateTime;
      row->Ended = true;
      if (!isEndGroup) {
        row->Result = actionResult;
        row->Status = static_cast<int>(actionStatus);
      }
    } else if (isEndGroup) {
      FEndRowTimeOnly.Bind(1, dateTime).Bind(2, logID).Run();
    } else {
      FEndRow.Bind(1, dateTime).Bind(2, actionResult).Bind(3, static_cast<int>(actionStatus)).Bind(4, logID).Run();
    }
  }
  if (!actionResult && !isEndGroup) {
    const int64_t target = GetLogIDofAction(actionListID, actionListInstance);
    std::lock_guard<std::recursive_mutex> guard(FPendingLock);
    if (TPendingRow* row = target > 0 ? HeldRow(target) : nullptr)
      row->Result = false;
    else if (target > 0)
      FFailRow.Bind(1, target).Run();
  }
  CheckTransaction();
  std::lock_guard<std::mutex> guard(FMessageGroupStackLock);
  FMessageGroupStacks.erase(logID);
}

void TQLLogArchiveDBImpl::Receiver_EndActionList(const String& actionListID, int instance, TDateTime dateTime,
                                                 bool result) {
  if (FReadOnly) return;
  const int64_t logID = GetLogIDofAction(actionListID, instance);
  if (logID <= 0) return;
  auto set = FDb->Prepare(Sql("UPDATE {M} SET EndTime = ?1, Result = ?2 WHERE LogID = ?3"));
  set.Bind(1, dateTime).Bind(2, result).Bind(3, logID).Run();
}

void TQLLogArchiveDBImpl::Receiver_ActionChildrenDone(const String& actionListID, int actionListInstance,
                                                      const String& actionID, int instance, bool hasChildErrors) {
  if (FReadOnly) return;
  if (hasChildErrors) {
    auto set = FDb->Prepare(Sql("UPDATE {M} SET HasChildErrors = 1 WHERE LogID = ?1"));
    const int64_t action = GetLogIDofAction(actionID, instance);
    if (action > 0) set.Bind(1, action).Run();
    const int64_t target = GetLogIDofAction(actionListID, actionListInstance);
    if (target > 0) set.Bind(1, target).Run();
  }
  CheckTransaction();
}

void TQLLogArchiveDBImpl::Receiver_LogMessage(const String& actionID, int instance, const String& messageText,
                                              TStatusTag tag, TDateTime dateTime) {
  if (FReadOnly) return;
  int64_t parent = GetLogIDofAction(actionID, instance);
  if (parent <= 0) {
    CheckTransaction();
    parent = GetLogIDofAction(actionID, instance);
  }
  if (parent <= 0)
    throw EQLLogErrorException(u"Unable to find parent id of action. ActionID: " + actionID + u" Instance: " +
                               IntToStr(instance) + u" Message: " + Mask(messageText) + u" DateTime: " +
                               DateTimeToStr(dateTime) +
                               u" PLEASE REPORT THIS ERROR WITH AS MUCH INFORMATION AS POSSIBLE");
  HoldMessage(parent, messageText, tag);
  CheckTransaction();
}

void TQLLogArchiveDBImpl::Receiver_LogTargetMessage(const String& parentActionID, int parentInstance, TStatusTag tag,
                                                    const String& messageText) {
  if (FReadOnly) return;
  int64_t parent = -1;
  if (!parentActionID.empty()) parent = GetLogIDofAction(parentActionID, parentInstance);
  if (parent <= 0) parent = FCurrentBuildLogID;
  InsertMessage(parent, messageText, tag);
}

void TQLLogArchiveDBImpl::Receiver_StartMessageGroup(const String& actionID, int instance, const String& groupName,
                                                     TMessageGroupType groupType, TStatusTag tag) {
  if (FReadOnly) return;
  int64_t parent = GetLogIDofAction(actionID, instance);
  if (parent <= 0) {
    CheckTransaction();
    parent = GetLogIDofAction(actionID, instance);
  }
  if (parent <= 0)
    throw EQLLogErrorException(u"Unable to find parent id of action. ActionID: " + actionID + u" Instance: " +
                               IntToStr(instance) + u" Group: " + groupName +
                               u" PLEASE REPORT THIS ERROR WITH AS MUCH INFORMATION AS POSSIBLE");
  const int64_t messageID =
      InsertMessage(parent, u"@STARTGROUP@" + IntToStr(static_cast<int>(groupType)) + u"@" + groupName, tag);
  CheckTransaction();
  std::lock_guard<std::mutex> guard(FMessageGroupStackLock);
  FMessageGroupStacks[parent].push_back(messageID);
}

void TQLLogArchiveDBImpl::Receiver_EndMessageGroup(const String& actionID, int instance, TStatusTag tag) {
  if (FReadOnly) return;
  int64_t parent = GetLogIDofAction(actionID, instance);
  if (parent <= 0) {
    CheckTransaction();
    parent = GetLogIDofAction(actionID, instance);
  }
  if (parent <= 0)
    throw EQLLogErrorException(u"Unable to find parent id of action. ActionID: " + actionID + u" Instance: " +
                               IntToStr(instance) + u" PLEASE REPORT THIS ERROR WITH AS MUCH INFORMATION AS POSSIBLE");
  InsertMessage(parent, u"@ENDGROUP", tag);
  int64_t start = -1;
  {
    std::lock_guard<std::mutex> guard(FMessageGroupStackLock);
    auto it = FMessageGroupStacks.find(parent);
    if (it != FMessageGroupStacks.end() && !it->second.empty()) {
      start = it->second.back();
      it->second.pop_back();
    }
  }
  if (start > 0) {
    auto set = FDb->Prepare(Sql("UPDATE {X} SET Tag = ?1 WHERE MessageID = ?2"));
    set.Bind(1, static_cast<int>(tag)).Bind(2, start).Run();
  }
  CheckTransaction();
}

void TQLLogArchiveDBImpl::Receiver_SetActionLogTitle(const String& actionID, int instance, const String& message) {
  if (FReadOnly) return;
  std::string sql = "UPDATE {M} SET ItemName = ?1 WHERE BuildID = ?2 AND LogType = 3 AND ActionID = ?3";
  if (instance >= 0) sql += " AND Instance = ?4";
  auto set = FDb->Prepare(Sql(sql.c_str()));
  // Masked first: a password holding a quote must still be found whole.
  set.Bind(1, SafeSQLString(Mask(message))).Bind(2, FCurrentBuildID).Bind(3, actionID);
  if (instance >= 0) set.Bind(4, instance);
  set.Run();
}

void TQLLogArchiveDBImpl::Receiver_SetLogTitle(const String& messageText) {
  if (FReadOnly) return;
  const String title = SafeSQLString(Mask(messageText));
  auto row = FDb->Prepare(Sql("UPDATE {M} SET ItemName = ?1 WHERE BuildID = ?2 AND LogType = 1"));
  row.Bind(1, title).Bind(2, FCurrentBuildID).Run();
  auto history = FDb->Prepare(Sql("UPDATE {H} SET BuildTitle = ?1 WHERE BuildID = ?2"));
  history.Bind(1, title).Bind(2, FCurrentBuildID).Run();
  DropCachedItem(FCurrentBuildID);
}

void TQLLogArchiveDBImpl::WriteBuildSummary(bool result, TDateTime endTime, bool stopped, const String& errorActionID,
                                            const String& lastError) {
  std::string sql =
      "UPDATE {H} SET EndTime = ?2, Result = ?3, BuildStopped = ?4, TotalActions = ?5, SuccessfulActions = ?6,"
      " SkippedActions = ?7, ErrorActions = ?8, IgnoredActions = ?9, LastError = ?10";
  if (!errorActionID.empty() || stopped) sql += ", ErrorActionID = ?11";
  sql += " WHERE BuildID = ?1";
  auto set = FDb->Prepare(Sql(sql.c_str()));
  set.Bind(1, FCurrentBuildID).Bind(2, endTime).Bind(3, result).Bind(4, stopped);
  set.Bind(5, FTotalActions).Bind(6, FSuccessfulActions).Bind(7, FSkippedActions).Bind(8, FErrorActions);
  set.Bind(9, FIgnoredActions).Bind(10, Mask(lastError));
  if (!errorActionID.empty() || stopped) BindID(set, 11, errorActionID);
  set.Run();
}

String TQLLogArchiveDBImpl::GetLastActionErrorText(const String& actionID, int instance) {
  if (actionID.empty()) return String();
  const int64_t logID = GetLogIDofAction(actionID, instance);
  if (logID <= 0) return String();
  auto row = FDb->Prepare(Sql("SELECT ItemName, ActionName FROM {M} WHERE LogID = ?1"));
  row.Bind(1, logID);
  if (!row.Step()) return String();
  String text = u"Action \"" + row.Text(0) + u"\" [" + row.Text(1) + u"] failed." + kCRLF;
  auto messages = FDb->Prepare(
      Sql("SELECT Message FROM (SELECT MessageID, Message FROM {X} WHERE ParentID = ?1 ORDER BY MessageID DESC"
          " LIMIT 20) ORDER BY MessageID"));
  messages.Bind(1, logID);
  bool first = true;
  while (messages.Step()) {
    if (!first) text += kCRLF;
    text += messages.Text(0);
    first = false;
  }
  return text;
}

void TQLLogArchiveDBImpl::Receiver_EndBuild(bool buildResult, TDateTime dateTime, int maxBuildHistory, bool isStopped,
                                            const String& actionIDInError, int actionIDInErrorInst) {
  if (FReadOnly) return;
  auto row = FDb->Prepare(Sql("UPDATE {M} SET EndTime = ?1, Result = ?2 WHERE LogID = ?3"));
  row.Bind(1, dateTime).Bind(2, buildResult).Bind(3, FCurrentBuildLogID).Run();
  const String failure = GetLastActionErrorText(actionIDInError, actionIDInErrorInst);
  WriteBuildSummary(buildResult, dateTime, isStopped, actionIDInError, failure);
  DropCachedItem(FCurrentBuildID);
  if (FDb->InTransaction()) FDb->Exec("COMMIT");
  {
    std::lock_guard<std::mutex> guard(FMessageGroupStackLock);
    FMessageGroupStacks.clear();
  }
  FCurrentBuildID.clear();
  FCurrentBuildLogID = -1;
  CheckMaximumBuilds(maxBuildHistory);
}

void TQLLogArchiveDBImpl::Receiver_TerminateBuildNOW() {
  if (FReadOnly || FCurrentBuildID.empty()) return;
  FLogIDCache.Clear();
  auto row = FDb->Prepare(Sql("UPDATE {M} SET EndTime = 0, Result = 0 WHERE LogID = ?1"));
  row.Bind(1, FCurrentBuildLogID).Run();
  WriteBuildSummary(false, kNoEndTime, true, String(), u"BUILD TERMINATED");
  DropCachedItem(FCurrentBuildID);
  FCurrentBuildID.clear();
  FCurrentBuildLogID = -1;
  if (FDb->InTransaction()) FDb->Exec("COMMIT");
  std::lock_guard<std::mutex> guard(FMessageGroupStackLock);
  FMessageGroupStacks.clear();
}

void TQLLogArchiveDBImpl::CheckMaximumBuilds(int max) {
  if (!FDb->InTransaction()) FDb->Exec("BEGIN IMMEDIATE");
  try {
    std::vector<String> ids;
    GetBuildIDs(false, ids, true, false);
    for (size_t i = static_cast<size_t>(std::max(max, 0)); i < ids.size(); ++i) DeleteBuildLog(ids[i]);
  } catch (...) {
    if (FDb->InTransaction()) FDb->Exec("COMMIT");
    throw;
  }
  if (FDb->InTransaction()) FDb->Exec("COMMIT");
}

// ---- queries

int TQLLogArchiveDBImpl::GetBuildCount() {
  auto q = FDb->Prepare(Sql("SELECT count(*) FROM {M} WHERE LogType = 1"));
  q.Step();
  return static_cast<int>(q.Int(0));
}

IQLBuildHistoryItemPrivatePtr TQLLogArchiveDBImpl::GetBuildLogByBuildID(const String& buildID) {
  const String key = AsciiLower(buildID);
  auto it = FBuildItemCache.find(key);
  if (it != FBuildItemCache.end()) return it->second;
  auto item = std::make_shared<TQLBuildHistoryItem>(buildID, FDb, FTables);
  FBuildItemCache[key] = item;
  return item;
}

void TQLLogArchiveDBImpl::GetBuildIDs(bool alsoGetDeletedBuilds, std::vector<String>& buildIDList, bool byDateDESC,
                                      bool cacheBuilds) {
  buildIDList.clear();
  std::string sql = std::string("SELECT ") + kHistoryColumns + " FROM {H}";
  if (!alsoGetDeletedBuilds) sql += " WHERE (Deleted IS NULL OR Deleted = 0)";
  sql += byDateDESC ? " ORDER BY StartTime DESC" : " ORDER BY StartTime";
  auto q = FDb->Prepare(Sql(sql.c_str()));
  while (q.Step()) {
    TBuildHistoryRow row = ReadHistoryRow(q);
    buildIDList.push_back(row.BuildID);
    const String key = AsciiLower(row.BuildID);
    if (cacheBuilds && !FBuildItemCache.count(key))
      FBuildItemCache[key] = std::make_shared<TQLBuildHistoryItem>(std::move(row), FDb, FTables);
  }
}

IQLBuildHistoryItemPrivatePtr TQLLogArchiveDBImpl::GetLatestBuildHistoryItem() {
  auto q =
      FDb->Prepare(Sql("SELECT BuildID FROM {H} WHERE (Deleted IS NULL OR Deleted = 0) ORDER BY LogID DESC LIMIT 1"));
  if (!q.Step()) return nullptr;
  const String id = q.Text(0);
  q = TSqliteStatement();
  return GetBuildLogByBuildID(id);
}

int TQLLogArchiveDBImpl::GetActionCountOfLastGoodBuild() {
  auto q =
      FDb->Prepare(Sql("SELECT TotalActions FROM {H} WHERE Result = 1 AND (BuildStopped IS NULL OR BuildStopped = 0)"
                       " ORDER BY LogID DESC LIMIT 1"));
  return q.Step() ? static_cast<int>(q.Int(0)) : 0;
}

namespace {

// The date-range condition of the statistics, on parameters ?1 (from) and ?2 (to).
const char* const kDateRange = " AND (?1 <= 1.0 OR StartTime > ?1) AND (?2 <= 1.0 OR StartTime < ?2 + 1.0)";

// ISO 8601 week number (1..53) and day (Monday 1 .. Sunday 7).
void IsoWeek(TDateTime value, int& week, int& isoDay) {
  const TDateTime day = DateOf(value);
  isoDay = (DayOfWeek(day) + 5) % 7 + 1;  // DayOfWeek: Sunday 1
  const TDateTime thursday = day - isoDay + 4;
  int year, month, dayOfMonth;
  DecodeDate(thursday, year, month, dayOfMonth);
  week = static_cast<int>((thursday - EncodeDate(year, 1, 1)) / 7) + 1;
}

}  // namespace

void TQLLogArchiveDBImpl::GetBuildSuccessRatio(int& goodBuilds, int& badBuilds, TDateTime fromDate, TDateTime toDate) {
  auto q = FDb->Prepare(Sql((std::string("SELECT coalesce(sum(Result = 1), 0), coalesce(sum(Result = 0), 0) FROM {H}"
                                         " WHERE EndTime IS NOT NULL AND Result IS NOT NULL") +
                             kDateRange)
                                .c_str()));
  q.Bind(1, fromDate).Bind(2, toDate);
  q.Step();
  goodBuilds = static_cast<int>(q.Int(0));
  badBuilds = static_cast<int>(q.Int(1));
}

TStatsList TQLLogArchiveDBImpl::GetBuildHistoryStats(TBuildStatsType statsType, bool showSuccess, bool showFail,
                                                     TDateTime fromDate, TDateTime toDate) {
  static const char16_t* const kDays[] = {u"Monday", u"Tuesday",  u"Wednesday", u"Thursday",
                                          u"Friday", u"Saturday", u"Sunday"};
  TStatsList list;
  switch (statsType) {
    case bsTimeOfDay:
      for (int h = 0; h < 24; ++h) list.push_back({IntToStr(h) + u":00"});
      break;
    case bsDayOfWeek:
      for (const char16_t* d : kDays) list.push_back({d});
      break;
    case bsByWeek:
      for (int w = 1; w <= 53; ++w) list.push_back({IntToStr(w)});
      break;
    case bsByMonth:
      for (const String& m : TFormatSettings::Default().LongMonthNames) list.push_back({m});
      break;
    case bsByDay: break;
  }
  std::string sql = "SELECT StartTime, Result FROM {H} WHERE EndTime IS NOT NULL AND Result IS NOT NULL";
  if (showSuccess && !showFail) sql += " AND Result = 1";
  if (showFail && !showSuccess) sql += " AND Result = 0";
  sql += kDateRange;
  auto q = FDb->Prepare(Sql(sql.c_str()));
  q.Bind(1, fromDate).Bind(2, toDate);
  while (q.Step()) {
    const TDateTime start = q.Real(0);
    const bool success = q.Bool(1);
    TStatsObj* row = nullptr;
    int year, month, day, hour, minute, second, msec, week, isoDay;
    switch (statsType) {
      case bsTimeOfDay:
        DecodeTime(start, hour, minute, second, msec);
        row = &list[static_cast<size_t>(hour)];
        break;
      case bsDayOfWeek:
        IsoWeek(start, week, isoDay);
        row = &list[static_cast<size_t>(isoDay - 1)];
        break;
      case bsByWeek:
        IsoWeek(start, week, isoDay);
        row = &list[static_cast<size_t>(week - 1)];
        break;
      case bsByMonth:
        DecodeDate(start, year, month, day);
        row = &list[static_cast<size_t>(month - 1)];
        break;
      case bsByDay: {
        const String label = DateToStr(start);
        auto it = std::find_if(list.begin(), list.end(), [&](const TStatsObj& s) { return s.Item == label; });
        if (it == list.end()) {
          list.push_back({label});
          row = &list.back();
        } else {
          row = &*it;
        }
        break;
      }
    }
    (success ? row->Success : row->Fail) += 1;
  }
  return list;
}

// ---- deletion and packing

void TQLLogArchiveDBImpl::DeleteBuildLog(const String& buildID) {
  if (FOpenedReadOnly) return;
  // By the build's own rows: the ids of two builds can interleave.
  auto messages = FDb->Prepare(Sql("DELETE FROM {X} WHERE ParentID IN (SELECT LogID FROM {M} WHERE BuildID = ?1)"));
  messages.Bind(1, buildID).Run();
  auto rows = FDb->Prepare(Sql("DELETE FROM {M} WHERE BuildID = ?1"));
  rows.Bind(1, buildID).Run();
  auto history = FDb->Prepare(Sql("UPDATE {H} SET Deleted = 1, LogID = 0 WHERE BuildID = ?1"));
  history.Bind(1, buildID).Run();
  DropCachedItem(buildID);
}

void TQLLogArchiveDBImpl::DeleteAllData() {
  if (FOpenedReadOnly) return;
  FDb->Exec(Sql("DELETE FROM {M}; DELETE FROM {X}; UPDATE {H} SET Deleted = 1, LogID = 0;").c_str());
  FBuildItemCache.clear();
}

void TQLLogArchiveDBImpl::PackLogfile(const TArchiveProgressCallback& progressCallback) {
  if (FOpenedReadOnly) return;
  const bool inBuild = !FCurrentBuildID.empty();
  if (FDb->InTransaction()) FDb->Exec("COMMIT");
  if (progressCallback) progressCallback(u"Packing Log File...", 0, false);
  FDb->Exec("VACUUM");
  Checkpoint();
  FBuildItemCache.clear();
  FLogIDCache.Clear();
  if (inBuild) BeginTransaction();
  if (progressCallback) progressCallback(String(), 100, true);
}

}  // namespace ql
