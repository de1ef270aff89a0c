// Build history items: one recorded build's summary, with the queries on its rows and messages
// and its exports; and the log-row and message objects they return.
#pragma once

#include <memory>
#include <vector>

#include "core/logging/Interfaces.h"
#include "core/logging/Sqlite.h"
#include "core/logging/TableGenerator.h"

namespace ql {

// A summary row of the history table.
struct TBuildHistoryRow {
  String BuildID;
  int64_t LogID = 0;
  TDateTime StartTime = 0, EndTime = 0;
  bool Result = false, Deleted = false;
  String BuildTitle;
  int ErrorActions = 0, IgnoredActions = 0, SkippedActions = 0, SuccessfulActions = 0, TotalActions = 0;
};

// The columns ReadHistoryRow reads, in its order.
extern const char* const kHistoryColumns;
TBuildHistoryRow ReadHistoryRow(const TSqliteStatement& row);

class TQLLogItem : public IQLLogItem {
 public:
  String FActionID, FLogTitle, FActionType;
  TDateTime FStartTime = 0, FEndTime = 0;
  int FInstance = 0;
  bool FResult = false, FHasChildActions = false, FHasMessages = true;
  int64_t FLogID = 0, FParentLogID = 0;
  TQLActionStatus FStatus = bsReady;
  TLogItemType FLogItemType = liAction;

  String GetLogTitle() const override { return FLogTitle; }
  TDateTime GetStartTime() const override { return FStartTime; }
  TDateTime GetEndTime() const override { return FEndTime; }
  TDateTime GetRunTime() const override { return FEndTime - FStartTime; }
  String GetActionID() const override { return FActionID; }
  int GetInstance() const override { return FInstance; }
  bool GetResult() const override { return FResult; }
  int64_t GetLogID() const override { return FLogID; }
  TQLActionStatus GetStatus() const override { return FStatus; }
  bool GetHasChildActions() const override { return FHasChildActions; }
  bool GetHasMessages() const override { return FHasMessages; }
  String GetActionType() const override { return FActionType; }
  TLogItemType GetLogItemType() const override { return FLogItemType; }
  int64_t GetParentLogID() const override { return FParentLogID; }
};

class TQLLogItemCollection : public IQLLogItemCollection {
 public:
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  IQLLogItemPtr GetLogItem(int index) const override { return FItems.at(static_cast<size_t>(index)); }
  std::vector<IQLLogItemPtr> FItems;
};

class TQLLogMessageItem : public IQLLogMessageItem {
 public:
  TQLLogMessageItem(String text, TStatusTag tag) : FText(std::move(text)), FStatusTag(tag) {}
  String GetText() const override { return FText; }
  TStatusTag GetStatusTag() const override { return FStatusTag; }

 private:
  String FText;
  TStatusTag FStatusTag;
};

class TQLLogMessagesCollection : public IQLLogMessagesCollection {
 public:
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  IQLLogMessageItemPtr GetLogMessageItem(int index) const override { return FItems.at(static_cast<size_t>(index)); }
  std::vector<IQLLogMessageItemPtr> FItems;
};

// A snapshot of one build's summary. Its queries read the archive through the connection it was
// made on and raise EDatabaseError "The log archive is closed" once the archive has closed.
// Thread-safety: any thread; SQLite serialises the connection.
class TQLBuildHistoryItem : public IQLBuildHistoryItemPrivate {
 public:
  // Loads the summary row. Raises Exception "Invalid record count loading history item. BuildID:<id>
  // RecordCount: <n>" unless exactly one row is there.
  TQLBuildHistoryItem(const String& buildID, std::weak_ptr<TSqliteDatabase> db, TLogArchiveTables tables);
  // From a row already read.
  TQLBuildHistoryItem(TBuildHistoryRow row, std::weak_ptr<TSqliteDatabase> db, TLogArchiveTables tables);

  String GetBuildTitle() const override { return FRow.BuildTitle; }
  TDateTime GetStartTime() const override { return FRow.StartTime; }
  TDateTime GetEndTime() const override { return FRow.EndTime; }
  TDateTime GetRunTime() const override;
  String GetBuildID() const override { return FRow.BuildID; }
  bool GetResult() const override { return FRow.Result; }
  int64_t GetLogID() const override { return FRow.LogID; }
  bool GetDeleted() const override { return FRow.Deleted; }
  int GetTotalActions() const override { return FRow.TotalActions; }
  int GetErrorActions() const override { return FRow.ErrorActions; }
  int GetSuccessfulActions() const override { return FRow.SuccessfulActions; }
  int GetSkippedActions() const override { return FRow.SkippedActions; }
  int GetIgnoredErrors() const override { return FRow.IgnoredActions; }

  IQLLogItemCollectionPtr GetLogItems(int64_t parentLogID, bool includeHidden) override;
  IQLLogItemPtr GetLogItem(int64_t logID) override;
  IQLLogMessagesCollectionPtr GetMessagesForLogItem(int64_t logID) override;
  IQLLogItemCollectionPtr GetLastErrorAction() override { return GetActionsInError(1); }
  IQLLogItemCollectionPtr GetActionsInError(int limit) override;
  IQLLogItemCollectionPtr GetIgnoredActionsInError() override;
  IQLLogItemCollectionPtr FindActionsWithDescription(const String& searchText) override;
  IQLLogItemCollectionPtr GetLogsForAction(const String& actionID) override;
  bool ExportBuildLog(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                      const String& projectFileName, String& outputFileName, TQLLogExportOptions options) override;
  bool ExportBuildLogTarget(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                            const String& projectFileName, const String& targetID, String& outputFileName,
                            TQLLogExportOptions options) override;
  bool ExportBuildLogAction(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                            const String& projectFileName, const String& actionID, bool recurse, String& outputFileName,
                            TQLLogExportOptions options) override;

 private:
  std::shared_ptr<TSqliteDatabase> Database() const;
  // Runs the statement (its parameters bound by `bind`) and reads each row as a log item.
  IQLLogItemCollectionPtr QueryItems(const std::string& sql, const std::function<void(TSqliteStatement&)>& bind);

  TBuildHistoryRow FRow;
  std::weak_ptr<TSqliteDatabase> FDataBase;
  TLogArchiveTables FTables;
};

// The columns ReadLogItem reads, in its order.
extern const char* const kLogItemColumns;
std::shared_ptr<TQLLogItem> ReadLogItem(const TSqliteStatement& row);

}  // namespace ql
