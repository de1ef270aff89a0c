// The log archive as the rest of the system sees it: the archive, its build history items, their
// log rows and messages, the statistics rows and the build history collection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/Text.h"
#include "core/interfaces/Interfaces.h"
#include "core/appservices/Types.h"
#include "core/interfaces/ActionInternal.h"
#include "platform/rtl/DateUtils.h"

namespace ql {

// Progress of a long operation on the archive: a text, a percentage and whether it is done (the
// application instance's TDBProgressCallback of project loading carries a percentage only).
using TArchiveProgressCallback = std::function<void(const String& message, int percent, bool done)>;

enum TLogItemType : uint8_t { liAction, liActionList };

enum TBuildStatsType : uint8_t { bsTimeOfDay, bsDayOfWeek, bsByDay, bsByWeek, bsByMonth };

// An end time at or below this value is no end: the build or row is still open, or was abandoned.
inline constexpr TDateTime kNoEndTime = 2.0;
inline bool HasEndTime(TDateTime value) { return value > kNoEndTime; }

// One row of the main table. Immutable.
class IQLLogItem {
 public:
  virtual ~IQLLogItem() = default;
  virtual String GetLogTitle() const = 0;
  virtual TDateTime GetStartTime() const = 0;
  virtual TDateTime GetEndTime() const = 0;
  virtual TDateTime GetRunTime() const = 0;
  virtual String GetActionID() const = 0;
  virtual int GetInstance() const = 0;
  virtual bool GetResult() const = 0;
  virtual int64_t GetLogID() const = 0;
  virtual TQLActionStatus GetStatus() const = 0;
  virtual bool GetHasChildActions() const = 0;
  virtual bool GetHasMessages() const = 0;
  virtual String GetActionType() const = 0;
  virtual TLogItemType GetLogItemType() const = 0;
  virtual int64_t GetParentLogID() const = 0;
};
using IQLLogItemPtr = std::shared_ptr<IQLLogItem>;

class IQLLogItemCollection {
 public:
  virtual ~IQLLogItemCollection() = default;
  virtual int GetCount() const = 0;
  virtual IQLLogItemPtr GetLogItem(int index) const = 0;  // 0-based
};
using IQLLogItemCollectionPtr = std::shared_ptr<IQLLogItemCollection>;

class IQLLogMessageItem {
 public:
  virtual ~IQLLogMessageItem() = default;
  virtual String GetText() const = 0;
  virtual TStatusTag GetStatusTag() const = 0;
};
using IQLLogMessageItemPtr = std::shared_ptr<IQLLogMessageItem>;

class IQLLogMessagesCollection {
 public:
  virtual ~IQLLogMessagesCollection() = default;
  virtual int GetCount() const = 0;
  virtual IQLLogMessageItemPtr GetLogMessageItem(int index) const = 0;  // 0-based
};
using IQLLogMessagesCollectionPtr = std::shared_ptr<IQLLogMessagesCollection>;

// One recorded build: a snapshot of its summary row.
class IQLBuildHistoryItem {
 public:
  virtual ~IQLBuildHistoryItem() = default;
  virtual String GetBuildTitle() const = 0;
  virtual TDateTime GetStartTime() const = 0;
  virtual TDateTime GetEndTime() const = 0;
  // End minus start; the current time stands for an end that is not there.
  virtual TDateTime GetRunTime() const = 0;
  virtual String GetBuildID() const = 0;
  virtual bool GetResult() const = 0;
  virtual int64_t GetLogID() const = 0;
  virtual bool GetDeleted() const = 0;
  virtual int GetTotalActions() const = 0;
  virtual int GetErrorActions() const = 0;
  virtual int GetSuccessfulActions() const = 0;
  virtual int GetSkippedActions() const = 0;
  virtual int GetIgnoredErrors() const = 0;
};
using IQLBuildHistoryItemPtr = std::shared_ptr<IQLBuildHistoryItem>;

// The build's queries on its rows and messages, and its exports. Each query gives none when no
// row matches. Raises EDatabaseError on database failures.
class IQLBuildHistoryItemPrivate : public IQLBuildHistoryItem {
 public:
  virtual IQLLogItemCollectionPtr GetLogItems(int64_t parentLogID, bool includeHidden) = 0;
  virtual IQLLogItemPtr GetLogItem(int64_t logID) = 0;
  virtual IQLLogMessagesCollectionPtr GetMessagesForLogItem(int64_t logID) = 0;
  virtual IQLLogItemCollectionPtr GetLastErrorAction() = 0;
  virtual IQLLogItemCollectionPtr GetActionsInError(int limit) = 0;
  virtual IQLLogItemCollectionPtr GetIgnoredActionsInError() = 0;
  virtual IQLLogItemCollectionPtr FindActionsWithDescription(const String& searchText) = 0;
  virtual IQLLogItemCollectionPtr GetLogsForAction(const String& actionID) = 0;
  // outputFileName: an empty name becomes a new temporary file (XML), given back.
  virtual bool ExportBuildLog(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                              const String& projectFileName, String& outputFileName, TQLLogExportOptions options) = 0;
  virtual bool ExportBuildLogTarget(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                                    const String& projectFileName, const String& targetID, String& outputFileName,
                                    TQLLogExportOptions options) = 0;
  virtual bool ExportBuildLogAction(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                                    const String& projectFileName, const String& actionID, bool recurse,
                                    String& outputFileName, TQLLogExportOptions options) = 0;
};
using IQLBuildHistoryItemPrivatePtr = std::shared_ptr<IQLBuildHistoryItemPrivate>;

struct TStatsObj {
  String Item;
  int Success = 0;
  int Fail = 0;
};
// Rows by label, in order.
using TStatsList = std::vector<TStatsObj>;

// The project's log archive. Thread-safety: every operation may be called from any thread; one
// lock serialises the calls that reach the database.
class IQLLogArchive {
 public:
  virtual ~IQLLogArchive() = default;
  virtual String GetErrorMessage() const = 0;
  virtual String GetFileName() const = 0;
  virtual int GetLogCount() = 0;
  virtual int GetMaxEntries() const = 0;
  virtual void SetMaxEntries(int value) = 0;
  virtual bool Open(const String& fileName, bool readOnly, const TArchiveProgressCallback& progressCallback) = 0;
  virtual void Close() = 0;
  virtual void Clear() = 0;
  virtual bool SaveAs(const String& fileName, bool overwriteExisting) = 0;
  virtual bool GetIsOpen() const = 0;
  virtual int GetActionCountOfLastGoodBuild() = 0;
  virtual void PackLogfile(const TArchiveProgressCallback& progressCallback) = 0;
  virtual bool RecoverFromBrokenLogFile(const std::exception& error) = 0;
  virtual IQLLogItemCollectionPtr FindActionsWithDescription(const String& buildID, const String& searchText) = 0;
  virtual void WaitForBuildFinish() = 0;
  virtual void GetBuildHistoryIDs(bool getDeletedBuilds, std::vector<String>& ids, bool byDateDesc) = 0;
  virtual IQLBuildHistoryItemPtr GetBuildHistoryItemByID(const String& buildID) = 0;
  virtual bool ExportBuildLog(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                              const String& projectFileName, String& outputFileName, TQLLogExportOptions options) = 0;
  virtual bool ExportBuildLogTarget(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                                    const String& projectFileName, const String& targetName, String& outputFileName,
                                    TQLLogExportOptions options) = 0;
  virtual bool ExportBuildLogAction(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                                    const String& projectFileName, const String& actionID, bool recurse,
                                    String& outputFileName, TQLLogExportOptions options) = 0;
  virtual IQLBuildHistoryItemPtr GetLatestBuildHistoryItem() = 0;
  virtual void DeleteBuildLog(const String& buildID) = 0;
  virtual IQLLogItemCollectionPtr GetLogItems(const String& buildID, int64_t parentLogID, bool includeHidden) = 0;
  virtual IQLLogMessagesCollectionPtr GetMessagesForLogItem(const String& buildID, int64_t logID) = 0;
  virtual IQLLogItemCollectionPtr GetIgnoredActionsInError(const String& buildID) = 0;
  virtual IQLLogItemCollectionPtr GetActionsInError(const String& buildID, int limit) = 0;
  virtual IQLLogItemCollectionPtr GetLastErrorAction(const String& buildID) = 0;
  virtual IQLLogItemCollectionPtr GetLogsForAction(const String& buildID, const String& actionID) = 0;
  virtual IQLLogItemPtr GetLogEntry(const String& buildID, int64_t actionLogID) = 0;
  virtual void GetBuildSuccessRatio(int& goodBuilds, int& badBuilds, TDateTime fromDate, TDateTime toDate) = 0;
  // Empty when closed.
  virtual TStatsList GetBuildHistoryStats(TBuildStatsType statsType, bool showSuccess, bool showFail,
                                          TDateTime fromDate, TDateTime toDate) = 0;

  // The writers that a log receiver calls, one per build message; plain values only.
  virtual void Receiver_StartBuild(const String& messageText, TDateTime dateTime, bool isRestart,
                                   const String& serverProjectID, bool isAutoStart, const String& startedBy) = 0;
  virtual void Receiver_EndBuild(bool buildResult, TDateTime dateTime, bool isStopped, const String& actionIDInError,
                                 int actionIDInErrorInst) = 0;
  virtual void Receiver_SetLogTitle(const String& messageText) = 0;
  virtual void Receiver_StartActionList(const String& actionListID, const String& parentActionID,
                                        const String& messageText, int instance, int parentInstance,
                                        TDateTime dateTime) = 0;
  virtual void Receiver_LogTargetMessage(const String& parentActionID, int parentInstance, TStatusTag tag,
                                         const String& messageText) = 0;
  virtual void Receiver_EndActionList(const String& actionListID, int actionListInstance, TDateTime dateTime,
                                      bool result) = 0;
  virtual void Receiver_StartAction(const String& actionID, const String& originalActionID, const String& actionListID,
                                    const String& parentActionID, const String& actionName, const String& actionType,
                                    const String& messageText, int instance, int parentInstance, int actionListInstance,
                                    TQLActionStatus actionStatus, TDateTime dateTime, bool hidden) = 0;
  virtual void Receiver_EndAction(const String& actionID, const String& actionListID, int instance,
                                  int actionListInstance, bool actionResult, TQLActionStatus actionStatus,
                                  TDateTime dateTime, bool isEndGroup) = 0;
  virtual void Receiver_ActionChildrenDone(const String& actionListID, int actionListInstance, const String& actionID,
                                           int instance, bool hasChildErrors) = 0;
  virtual void Receiver_LogMessage(const String& actionID, int instance, const String& messageText, TStatusTag tag,
                                   TDateTime dateTime) = 0;
  virtual void Receiver_StartMessageGroup(const String& actionID, int instance, const String& groupName,
                                          TMessageGroupType groupType, TStatusTag tag) = 0;
  virtual void Receiver_EndMessageGroup(const String& actionID, int instance, TStatusTag tag) = 0;
  // Ends the running transaction: the receiver calls it after each batch it delivers.
  virtual void Receiver_CommitLog() = 0;
  virtual void Receiver_SetActionLogTitle(const String& actionID, int instance, const String& message) = 0;
  virtual void Receiver_TerminateBuildNOW() = 0;
  // Drops up to `maxRows` rows of the builds that went past the maximum (they are marked deleted
  // at once; their rows wait for the writer's idle time). Answers whether rows are left; a
  // failure answers false and is not raised.
  virtual bool PurgeRetiredBuilds(size_t maxRows) = 0;
};
using IQLLogArchivePtr = std::shared_ptr<IQLLogArchive>;

class IQLBuildHistoryCollection {
 public:
  virtual ~IQLBuildHistoryCollection() = default;
  virtual IQLLogArchivePtr GetLogArchive() const = 0;
  virtual void SetLogArchive(const IQLLogArchivePtr& value) = 0;
  virtual void DeleteBuildLog(const String& buildID) = 0;
  virtual int GetCount() = 0;
  virtual IQLBuildHistoryItemPtr GetBuildHistoryItemByID(const String& buildID) = 0;
  virtual void ClearHistory() = 0;
};
using IQLBuildHistoryCollectionPtr = std::shared_ptr<IQLBuildHistoryCollection>;

// Writes the build messages of a run into an archive.
class IQLLogReceiver {
 public:
  virtual ~IQLLogReceiver() = default;
  virtual void SetArchive(const IQLLogArchivePtr& archive) = 0;
  virtual IQLLogArchivePtr GetArchive() const = 0;
  // True while no build is being received.
  virtual bool GetFinished() const = 0;
  // Blocks until the export marker of that source has been received, so that everything posted
  // before it is written. Bounded: also returns once the build has stopped and every message posted
  // to the receiver has been handled, or when the receiver listens to no channel.
  virtual void WaitForExportReady(const String& sourceID) = 0;
  // Listens on the instance's action channel (held weakly); none: listens to nothing.
  virtual void SetApplicationInstance(const IQLApplicationInstancePtr& value) = 0;
};
using IQLLogReceiverPtr = std::shared_ptr<IQLLogReceiver>;

}  // namespace ql
