// The database object of one open log archive file: opening (with the version check, the upgrade
// and the machine-wide lock), recording a build, and the reading and housekeeping operations.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/logging/HistoryItem.h"
#include "core/logging/Interfaces.h"
#include "core/logging/Sqlite.h"
#include "core/logging/TableGenerator.h"
#include "platform/win/FileLock.h"

namespace ql {

// LastError of a build whose log was cut off (the process killed or the writer gone mid-build).
inline constexpr const char16_t* kBuildTerminated = u"BUILD TERMINATED";

// Failures of the archive's own rules (a missing parent row, a failed commit).
class EQLLogErrorException : public EDatabaseError {
 public:
  explicit EQLLogErrorException(const String& message, int code = 0) : EDatabaseError(message, code) {}
  const char* ClassName() const override { return "EQLLogErrorException"; }
};

// Action id to the last instance seen and its row.
class TLogIdCache {
 public:
  void Add(const String& actionID, int instanceID, int64_t logID) { FEntries[actionID] = {instanceID, logID}; }
  int64_t TestCache(const String& actionID, int instanceID) const {
    auto it = FEntries.find(actionID);
    if (it == FEntries.end()) return -1;
    return it->second.first == instanceID ? it->second.second : -1;
  }
  void Clear() { FEntries.clear(); }

 private:
  std::unordered_map<String, std::pair<int, int64_t>> FEntries;
};

// Whether the file holds a log archive. An empty file does not (a creation cut short, a file made
// by hand), unless its write-ahead log has pages.
bool HoldsLogArchive(const std::string& path);

// The archive a project's builds go to, given `fileName`, the one the project's file name leads to
// (`projectFileName`). Two projects can lead to one name, and each build row names its project's
// file: a file that holds builds of another project only is passed over for `<name>-2`, `<name>-3`
// ... The first that holds this project's builds is taken, else the first that holds no project's
// builds (or is not there). A file that cannot be read is taken as it is, for its open to report.
String ProjectLogFileName(const String& fileName, const String& projectFileName);

// Not thread-safe: the archive facade holds its lock around every call. Build history items it
// hands out read through the same connection, which SQLite serialises.
class TQLLogArchiveDBImpl {
 public:
  // Opens the archive, creating it when the file does not exist or is empty. Raises
  // EDatabaseError (with SQLite's code, so that corruption can be told apart) or Exception with
  // the texts of the failure: "Log files must have extension : .qll8", "Log file is locked by
  // another Quillon instance", "Error creating log file!" (with SQLite's reason when it has one),
  // "Unable to open log file <base>\r\n<reason>", "Table does not exist", a version newer than
  // this program reads.
  TQLLogArchiveDBImpl(const String& fileName, bool readOnly, const TArchiveProgressCallback& progressCallback);
  ~TQLLogArchiveDBImpl();
  TQLLogArchiveDBImpl(const TQLLogArchiveDBImpl&) = delete;
  TQLLogArchiveDBImpl& operator=(const TQLLogArchiveDBImpl&) = delete;

  const String& GetFileName() const { return FFileName; }
  int GetTableVersion() { return ql::GetTableVersion(*FDb, FTables); }
  const TLogArchiveTables& Tables() const { return FTables; }
  // Builds marked interrupted when the file was opened (ids).
  const std::vector<String>& InterruptedBuilds() const { return FInterruptedBuilds; }

  // ---- recording a build
  void Receiver_StartBuild(const String& messageText, TDateTime dateTime, bool isRestart, const String& serverProjectID,
                           bool isAutoStart, const String& startedBy);
  void Receiver_EndBuild(bool buildResult, TDateTime dateTime, int maxBuildHistory, bool isStopped,
                         const String& actionIDInError, int actionIDInErrorInst);
  void Receiver_SetLogTitle(const String& messageText);
  void Receiver_StartActionList(const String& actionListID, const String& parentActionID, const String& messageText,
                                int actionListInstance, int parentInstance, TDateTime dateTime);
  void Receiver_LogTargetMessage(const String& parentActionID, int parentInstance, TStatusTag tag,
                                 const String& messageText);
  void Receiver_EndActionList(const String& actionListID, int instance, TDateTime dateTime, bool result);
  void Receiver_StartAction(const String& actionID, const String& originalActionID, const String& actionListID,
                            const String& parentActionID, const String& actionName, const String& actionType,
                            const String& messageText, int instance, int parentInstance, int actionListInstance,
                            TQLActionStatus actionStatus, TDateTime dateTime, bool hidden);
  void Receiver_EndAction(const String& actionID, const String& actionListID, int instance, int actionListInstance,
                          bool actionResult, TQLActionStatus actionStatus, TDateTime dateTime, bool isEndGroup);
  void Receiver_ActionChildrenDone(const String& actionListID, int actionListInstance, const String& actionID,
                                   int instance, bool hasChildErrors);
  void Receiver_LogMessage(const String& actionID, int instance, const String& messageText, TStatusTag tag,
                           TDateTime dateTime);
  void Receiver_StartMessageGroup(const String& actionID, int instance, const String& groupName,
                                  TMessageGroupType groupType, TStatusTag tag);
  void Receiver_EndMessageGroup(const String& actionID, int instance, TStatusTag tag);
  void Receiver_CommitLog();
  void Receiver_SetActionLogTitle(const String& actionID, int instance, const String& message);
  void Receiver_TerminateBuildNOW();

  // ---- queries and housekeeping
  int GetBuildCount();
  IQLBuildHistoryItemPrivatePtr GetBuildLogByBuildID(const String& buildID);
  void GetBuildIDs(bool alsoGetDeletedBuilds, std::vector<String>& buildIDList, bool byDateDESC, bool cacheBuilds);
  IQLBuildHistoryItemPrivatePtr GetLatestBuildHistoryItem();
  int GetActionCountOfLastGoodBuild();
  void GetBuildSuccessRatio(int& goodBuilds, int& badBuilds, TDateTime fromDate, TDateTime toDate);
  TStatsList GetBuildHistoryStats(TBuildStatsType statsType, bool showSuccess, bool showFail, TDateTime fromDate,
                                  TDateTime toDate);
  void DeleteBuildLog(const String& buildID);
  // Drops up to `maxRows` rows (with their messages) of the builds retired past the maximum; a
  // step is one transaction of its own, or part of the build's when one is being written. Answers
  // whether rows of retired builds are left.
  bool PurgeRetiredBuilds(size_t maxRows);
  void DeleteAllData();
  void PackLogfile(const TArchiveProgressCallback& progressCallback);
  void ClearCache() { FBuildItemCache.clear(); }
  // Folds the write-ahead log into the file, so that a copy of the file alone holds every row.
  void Checkpoint();

 private:
  void OpenFile(const String& fileName, const TArchiveProgressCallback& progressCallback);
  void Release();
  int64_t GetLogIDofAction(const String& actionID, int instanceID);
  // The row a record belongs to, by `find`. A miss commits (which writes the held rows) and looks
  // once more; still none is the sender's fault, reported with what `describe` says of the record.
  template <class Find, class Describe>
  int64_t FindParentRow(Find&& find, Describe&& describe);
  void CheckTransaction();
  void ForceCommit();
  void BeginTransaction();
  void CheckMaximumBuilds(int max);
  // Marks a build deleted and drops its build row, in the running transaction; its other rows
  // wait for PurgeRetiredBuilds.
  void RetireBuild(const String& buildID);
  // Fills FRetired from the file the first time (builds marked deleted whose rows are still there).
  void ReadRetiredBuilds();
  String GetLastActionErrorText(const String& actionID, int instance);
  void WriteBuildSummary(bool result, TDateTime endTime, bool stopped, const String& errorActionID,
                         const String& lastError);
  void MarkInterruptedBuilds();
  void MarkInterrupted(const std::vector<String>& buildIDs);
  void DropCachedItem(const String& buildID) { FBuildItemCache.erase(AsciiLower(buildID)); }
  int64_t InsertRow(int64_t parentID, const String& actionID, const String& originalActionID, int instance, int logType,
                    TDateTime startTime, const String& itemName, const String& actionName, const String& actionType,
                    int status, bool hidden);
  int64_t InsertMessage(int64_t parentID, const String& text, TStatusTag tag);
  // The batch's action rows and messages, held back (see FPendingRows).
  int64_t HoldRow(int64_t parentID, const String& actionID, const String& originalActionID, int instance,
                  TDateTime startTime, const String& itemName, const String& actionName, const String& actionType,
                  int status, bool hidden);
  void HoldMessage(int64_t parentID, const String& text, TStatusTag tag);
  // Writes what is held back. Raises the failure of a row; the rows before it are written.
  void WritePending();
  void DropPending();
  // A held row by its id, or null.
  struct TPendingRow;
  TPendingRow* HeldRow(int64_t logID);
  String Mask(const String& text) const;
  void BindMasked(TSqliteStatement& q, int index, const String& text) const;
  std::string Sql(const char* text) const;  // fills in the table names: {M} {X} {A} {H}

  String FFileName;
  bool FOpenedReadOnly;
  bool FReadOnly = false;  // of the current build
  win::TFileLock FFileLock;
  std::string FLockFilePath;
  std::shared_ptr<TSqliteDatabase> FDb;
  TLogArchiveTables FTables;
  std::vector<String> FInterruptedBuilds;

  String FCurrentBuildID;
  int64_t FCurrentBuildLogID = -1;
  String FServerProjectID;
  std::chrono::steady_clock::time_point FLastTickCount;
  int FTotalActions = 0, FSuccessfulActions = 0, FSkippedActions = 0, FErrorActions = 0, FIgnoredActions = 0;
  TLogIdCache FLogIDCache;
  std::map<String, IQLBuildHistoryItemPrivatePtr> FBuildItemCache;
  std::unordered_map<int64_t, std::vector<int64_t>> FMessageGroupStacks;
  std::mutex FMessageGroupStackLock;

  // The statements of the hot path, prepared once.
  TSqliteStatement FInsertRow, FFindRow, FInsertMessage, FEndRow, FEndRowTimeOnly, FFailRow, FBegin, FCommit;

  // An action's row waits in memory until its end or the batch's commit, whichever comes first, so
  // that it is written once with its end, and a batch's rows and messages go to SQLite in a few
  // statements of many rows: each statement costs a pass over every index of its table. Ids are
  // given here as SQLite would give them; every other statement on the connection (a read, a
  // commit, a rare write) writes what is held first, so nothing but the order of work changes.
  struct TText {
    uint32_t At = 0, Length = 0;
    bool Null = false;
  };
  struct TPendingRow {
    size_t MessagesBefore;  // held messages that came before this row
    int64_t LogID, ParentID;
    int Instance, Status;
    TDateTime StartTime, EndTime;
    bool Ended, Result, Hidden;
    TText ActionID, OriginalActionID, ItemName, ActionName, ActionType;
  };
  struct TPendingMessage {
    int64_t ParentID;
    int Tag;
    TText Text;
  };
  TText Hold(StringView text, bool emptyIsNull);
  void BindHeld(TSqliteStatement& q, int index, const TText& text);
  // Raises the failure of a row; the rows before it are written and `written` counts them.
  void WriteRows(size_t count, size_t& written);
  void WriteMessages(size_t count);
  std::recursive_mutex FPendingLock;      // a reader on another thread may write what is held
  std::vector<TPendingRow> FPendingRows;  // consecutive ids
  std::vector<TPendingMessage> FPendingMessages;
  std::vector<char> FPendingText;  // UTF-8, as the file holds it
  size_t FPendingTextSize = 0;
  std::string FBuildIDText;
  int64_t FNextLogID = -1;  // -1: to be asked of the file
  TSqliteStatement FNextLogIDQuery;
  // Statements of 1, 2, 4, ... rows, prepared on first use.
  std::vector<TSqliteStatement> FRowInserts, FMessageInserts;

  // Builds marked deleted whose rows are still in the file, oldest first; the rows of the first
  // one left to drop, in id order (read from the file when its turn comes).
  std::deque<String> FRetired;
  bool FRetiredRead = false;
  std::vector<int64_t> FRetiredRows;
  bool FRetiredRowsRead = false;
  TSqliteStatement FPurgeMessages, FPurgeRows;
};

}  // namespace ql
