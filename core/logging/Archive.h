// The log archive facade: the one object through which the system reaches a project's archive
// file. It serialises every call into the database object with one lock, stops writing a build
// after its first failure (and tells the host once, through the global error reporter), tracks
// whether a build is being recorded, and moves a corrupt file aside to start a new one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "core/logging/ArchiveDB.h"
#include "core/logging/Interfaces.h"

namespace ql {

// Thread-safety: every operation may be called from any thread.
class TQLLogArchive : public IQLLogArchive {
 public:
  TQLLogArchive() = default;
  ~TQLLogArchive() override;

  String GetErrorMessage() const override;
  String GetFileName() const override;
  int GetLogCount() override;
  int GetMaxEntries() const override { return FMaxEntries; }
  void SetMaxEntries(int value) override { FMaxEntries = value < 1 ? 1 : value; }
  // False with GetErrorMessage set when the file cannot be opened; a corrupt file is moved aside
  // and a new archive made in its place.
  bool Open(const String& fileName, bool readOnly, const TArchiveProgressCallback& progressCallback) override;
  void Close() override;
  void Clear() override;
  bool SaveAs(const String& fileName, bool overwriteExisting) override;
  bool GetIsOpen() const override { return FIsOpen; }
  int GetActionCountOfLastGoodBuild() override;
  void PackLogfile(const TArchiveProgressCallback& progressCallback) override;
  // Moves the file aside only when `error` says its content is damaged; for any other error
  // nothing is touched and the result is false.
  bool RecoverFromBrokenLogFile(const std::exception& error) override;
  IQLLogItemCollectionPtr FindActionsWithDescription(const String& buildID, const String& searchText) override;
  void WaitForBuildFinish() override;
  void GetBuildHistoryIDs(bool getDeletedBuilds, std::vector<String>& ids, bool byDateDesc) override;
  IQLBuildHistoryItemPtr GetBuildHistoryItemByID(const String& buildID) override;
  bool ExportBuildLog(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                      const String& projectFileName, String& outputFileName, TQLLogExportOptions options) override;
  bool ExportBuildLogTarget(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                            const String& projectFileName, const String& targetName, String& outputFileName,
                            TQLLogExportOptions options) override;
  bool ExportBuildLogAction(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                            const String& projectFileName, const String& actionID, bool recurse, String& outputFileName,
                            TQLLogExportOptions options) override;
  IQLBuildHistoryItemPtr GetLatestBuildHistoryItem() override;
  void DeleteBuildLog(const String& buildID) override;
  IQLLogItemCollectionPtr GetLogItems(const String& buildID, int64_t parentLogID, bool includeHidden) override;
  IQLLogMessagesCollectionPtr GetMessagesForLogItem(const String& buildID, int64_t logID) override;
  IQLLogItemCollectionPtr GetIgnoredActionsInError(const String& buildID) override;
  IQLLogItemCollectionPtr GetActionsInError(const String& buildID, int limit) override;
  IQLLogItemCollectionPtr GetLastErrorAction(const String& buildID) override;
  IQLLogItemCollectionPtr GetLogsForAction(const String& buildID, const String& actionID) override;
  IQLLogItemPtr GetLogEntry(const String& buildID, int64_t actionLogID) override;
  void GetBuildSuccessRatio(int& goodBuilds, int& badBuilds, TDateTime fromDate, TDateTime toDate) override;
  TStatsList GetBuildHistoryStats(TBuildStatsType statsType, bool showSuccess, bool showFail, TDateTime fromDate,
                                  TDateTime toDate) override;

  void Receiver_StartBuild(const String& messageText, TDateTime dateTime, bool isRestart, const String& serverProjectID,
                           bool isAutoStart, const String& startedBy) override;
  void Receiver_EndBuild(bool buildResult, TDateTime dateTime, bool isStopped, const String& actionIDInError,
                         int actionIDInErrorInst) override;
  void Receiver_SetLogTitle(const String& messageText) override;
  void Receiver_StartActionList(const String& actionListID, const String& parentActionID, const String& messageText,
                                int instance, int parentInstance, TDateTime dateTime) override;
  void Receiver_LogTargetMessage(const String& parentActionID, int parentInstance, TStatusTag tag,
                                 const String& messageText) override;
  void Receiver_EndActionList(const String& actionListID, int actionListInstance, TDateTime dateTime,
                              bool result) override;
  void Receiver_StartAction(const String& actionID, const String& originalActionID, const String& actionListID,
                            const String& parentActionID, const String& actionName, const String& actionType,
                            const String& messageText, int instance, int parentInstance, int actionListInstance,
                            TQLActionStatus actionStatus, TDateTime dateTime, bool hidden) override;
  void Receiver_EndAction(const String& actionID, const String& actionListID, int instance, int actionListInstance,
                          bool actionResult, TQLActionStatus actionStatus, TDateTime dateTime,
                          bool isEndGroup) override;
  void Receiver_ActionChildrenDone(const String& actionListID, int actionListInstance, const String& actionID,
                                   int instance, bool hasChildErrors) override;
  void Receiver_LogMessage(const String& actionID, int instance, const String& messageText, TStatusTag tag,
                           TDateTime dateTime) override;
  void Receiver_StartMessageGroup(const String& actionID, int instance, const String& groupName,
                                  TMessageGroupType groupType, TStatusTag tag) override;
  void Receiver_EndMessageGroup(const String& actionID, int instance, TStatusTag tag) override;
  void Receiver_CommitLog() override;
  void Receiver_SetActionLogTitle(const String& actionID, int instance, const String& message) override;
  void Receiver_TerminateBuildNOW() override;
  bool PurgeRetiredBuilds(size_t maxRows) override;

  // The builds the last open found cut off and marked interrupted.
  std::vector<String> InterruptedBuilds() const;

 private:
  template <class R, class F>
  R Call(R empty, F&& body);
  template <class F>
  void Write(F&& body);
  bool InnerOpen(const String& fileName, bool readOnly, const TArchiveProgressCallback& progressCallback);
  void CloseImpl();
  void ReportLogStopped(const std::exception& error);
  IQLBuildHistoryItemPrivatePtr Item(const String& buildID) { return FLogArchiveDBImpl->GetBuildLogByBuildID(buildID); }

  mutable std::mutex FTextLock;  // guards the three texts below, read without FLock
  String FFileName;
  String FOpenFileName;
  String FErrorMessage;
  std::atomic<int> FMaxEntries{25};
  mutable std::recursive_mutex FLock;
  std::unique_ptr<TQLLogArchiveDBImpl> FLogArchiveDBImpl;
  std::atomic<bool> FIsOpen{false};
  std::mutex FEventLock;
  std::condition_variable FEvent;
  std::atomic<bool> FBuildRunning{false};
  int FDBErrorCount = 0;
  bool FLogStopReported = false;  // for the current build
};

// Registers the archive and the build history collection with the IoC container (not as
// singletons). A second call does nothing.
void RegisterLogArchiveTypes();

}  // namespace ql
