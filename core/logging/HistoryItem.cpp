/*
 * Answers questions about one recorded build from the archive's tables and passes its exports on
 * to ExportLog. The summary is a snapshot taken at construction, while log rows and messages are
 * read at the time of the call. A query or export first turns the weak database reference into a
 * shared one, which raises once the archive has closed. The queries that return item collections
 * then go through QueryItems, which binds the build id as ?1, so their SQL must keep that
 * parameter for it and select kLogItemColumns.
 */
#include "core/logging/HistoryItem.h"

#include "core/logging/Export.h"
#include "core/logging/Utils.h"
#include "core/foundation/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

// ReadHistoryRow reads by position, 0 to 11, so a column inserted in the middle would shift every
// later field without an error. Change both together.
const char* const kHistoryColumns =
    "BuildID, LogID, StartTime, EndTime, Result, BuildTitle, Deleted, ErrorActions, IgnoredActions, SkippedActions,"
    " SuccessfulActions, TotalActions";

TBuildHistoryRow ReadHistoryRow(const TSqliteStatement& row) {
  TBuildHistoryRow r;
  r.BuildID = row.Text(0);
  r.LogID = row.Int(1);
  r.StartTime = row.Real(2);
  r.EndTime = row.Real(3);
  r.Result = row.Bool(4);
  r.BuildTitle = row.Text(5);
  r.Deleted = row.Bool(6);
  r.ErrorActions = static_cast<int>(row.Int(7));
  r.IgnoredActions = static_cast<int>(row.Int(8));
  r.SkippedActions = static_cast<int>(row.Int(9));
  r.SuccessfulActions = static_cast<int>(row.Int(10));
  r.TotalActions = static_cast<int>(row.Int(11));
  return r;
}

const char* const kLogItemColumns =
    "LogID, ParentID, ActionID, Instance, LogType, StartTime, EndTime, Result, ItemName, ActionType, Status";

std::shared_ptr<TQLLogItem> ReadLogItem(const TSqliteStatement& row) {
  auto item = std::make_shared<TQLLogItem>();
  item->FLogID = row.Int(0);
  item->FParentLogID = row.Int(1);
  item->FActionID = row.Text(2);
  item->FInstance = static_cast<int>(row.Int(3));
  // Type 2 alone becomes an action list; any other stored number is reported as an action.
  item->FLogItemType = row.Int(4) == 2 ? liActionList : liAction;
  item->FStartTime = row.Real(5);
  item->FEndTime = row.Real(6);
  item->FResult = row.Bool(7);
  item->FLogTitle = row.Text(8);
  item->FActionType = row.Text(9);
  item->FStatus = static_cast<TQLActionStatus>(row.Int(10));
  // Neither flag is looked up. An item claims messages even when it has none and no children even
  // when it has some, so a caller has to query to find out.
  item->FHasMessages = true;
  item->FHasChildActions = false;
  return item;
}

namespace {

// "%" + text + "%" with "%", "_" and the escape character itself taken literally.
constexpr Char kLikeEscape = u'\x7F';

// The text "50%_a" becomes "%50", escape, "%", escape, "_a%", which finds that literal text
// anywhere in a value. An empty text gives "%%", which matches every value that is not NULL.
String LikePattern(StringView text) {
  String pattern = u"%";
  for (Char c : text) {
    if (c == u'%' || c == u'_' || c == kLikeEscape) pattern += kLikeEscape;
    pattern += c;
  }
  return pattern + u"%";
}

}  // namespace

TQLBuildHistoryItem::TQLBuildHistoryItem(const String& buildID, std::weak_ptr<TSqliteDatabase> db,
                                         TLogArchiveTables tables)
    : FDataBase(std::move(db)), FTables(std::move(tables)) {
  auto database = Database();
  auto query =
      database->Prepare(std::string("SELECT ") + kHistoryColumns + " FROM " + FTables.History + " WHERE BuildID = ?1");
  query.Bind(1, buildID);
  int count = 0;
  // Steps through all rows rather than stopping at the second, so that the message below can give
  // the true count. Only the first row is kept.
  while (query.Step()) {
    if (count == 0) FRow = ReadHistoryRow(query);
    ++count;
  }
  if (count != 1)
    throw Exception(u"Invalid record count loading history item. BuildID:" + buildID + u" RecordCount: " +
                    IntToStr(count));
}

// Does not touch the database, so a closed archive shows only at the first query or export.
TQLBuildHistoryItem::TQLBuildHistoryItem(TBuildHistoryRow row, std::weak_ptr<TSqliteDatabase> db,
                                         TLogArchiveTables tables)
    : FRow(std::move(row)), FDataBase(std::move(db)), FTables(std::move(tables)) {}

// A build without an end time is measured up to now, so its run time grows from call to call. The
// result is in days: from 100.25 to 100.75 gives 0.5, twelve hours.
TDateTime TQLBuildHistoryItem::GetRunTime() const {
  const TDateTime end = HasEndTime(FRow.EndTime) ? FRow.EndTime : Now();
  return end - FRow.StartTime;
}

// Callers keep the returned pointer in a local for the whole call, so the connection cannot be
// destroyed while their statement still uses it.
std::shared_ptr<TSqliteDatabase> TQLBuildHistoryItem::Database() const {
  auto db = FDataBase.lock();
  if (!db) throw EDatabaseError(u"The log archive is closed", 0);
  return db;
}

IQLLogItemCollectionPtr TQLBuildHistoryItem::QueryItems(const std::string& sql,
                                                        const std::function<void(TSqliteStatement&)>& bind) {
  auto db = Database();
  // Read live, not from FRow: the build may have been retired since this item was made.
  if (IsBuildRetired(*db, FTables, FRow.BuildID)) return nullptr;
  auto query = db->Prepare(sql);
  query.Bind(1, FRow.BuildID);
  if (bind) bind(query);
  std::shared_ptr<TQLLogItemCollection> result;
  while (query.Step()) {
    // Made at the first row only, so the result is null, never an empty collection, when nothing
    // matches. A retired build gives null as well, and callers cannot tell the two apart.
    if (!result) result = std::make_shared<TQLLogItemCollection>();
    result->FItems.push_back(ReadLogItem(query));
  }
  return result;
}

IQLLogItemCollectionPtr TQLBuildHistoryItem::GetLogItems(int64_t parentLogID, bool includeHidden) {
  if (parentLogID <= 0) throw Exception(u"Assertion failure: a parent log id above 0 is needed");
  // The parent decides the build: the plus keeps SQLite on the parent's index rather than the
  // build's whole range.
  std::string sql = std::string("SELECT ") + kLogItemColumns + " FROM " + FTables.Main +
                    " WHERE +BuildID = ?1 AND ParentID = ?2 AND LogType <> 1";
  // Hidden rows that failed, ignored errors included, are listed even when hidden ones are not
  // wanted. The NULL test is needed because in SQL "Hidden = 0" is not true for NULL.
  if (!includeHidden)
    sql += " AND (Hidden IS NULL OR Hidden = 0 OR Status IN (" + StatusSql(bsError) + ", " + StatusSql(bsErrorIgnored) +
           "))";
  sql += " ORDER BY LogID";
  return QueryItems(sql, [&](TSqliteStatement& q) { q.Bind(2, parentLogID); });
}

// Selects by log id alone, so the retired check also starts from the row instead of from this
// item's build. Null means that the row is missing or its build is retired.
IQLLogItemPtr TQLBuildHistoryItem::GetLogItem(int64_t logID) {
  auto db = Database();
  if (IsRowOfRetiredBuild(*db, FTables, logID)) return nullptr;
  auto query = db->Prepare(std::string("SELECT ") + kLogItemColumns + " FROM " + FTables.Main + " WHERE LogID = ?1");
  query.Bind(1, logID);
  return query.Step() ? ReadLogItem(query) : nullptr;
}

// Unlike the item queries, this gives an empty collection, not null, for a retired build or a row
// without messages.
IQLLogMessagesCollectionPtr TQLBuildHistoryItem::GetMessagesForLogItem(int64_t logID) {
  auto db = Database();
  auto result = std::make_shared<TQLLogMessagesCollection>();
  if (IsRowOfRetiredBuild(*db, FTables, logID)) return result;
  auto query = db->Prepare("SELECT Message, Tag FROM " + FTables.Messages + " WHERE ParentID = ?1 ORDER BY MessageID");
  query.Bind(1, logID);
  while (query.Step()) {
    const String text = query.Text(0);
    const auto tag = static_cast<TStatusTag>(query.Int(1));
    // One stored message becomes one item per line, all with the message's tag. Each line is only
    // a view, hence the copy into a String.
    ForEachLine(text, [&](StringView line) {
      result->FItems.push_back(std::make_shared<TQLLogMessageItem>(String(line), tag));
    });
  }
  return result;
}

IQLLogItemCollectionPtr TQLBuildHistoryItem::GetActionsInError(int limit) {
  std::string sql = std::string("SELECT ") + kLogItemColumns + " FROM " + FTables.Main +
                    " WHERE BuildID = ?1 AND Result = 0 AND LogType > 2 AND Status NOT IN (" + StatusSql(bsSkipped) +
                    ", " + StatusSql(bsCompletedSkipped) + ")";
  // With errors at log ids 5, 9 and 12, a limit of 0 gives all three, 1 gives the latest (12), as
  // GetLastErrorAction needs, and 2 gives the earliest two, 5 and 9.
  if (limit <= 0)
    sql += " ORDER BY LogID";
  else if (limit == 1)
    sql += " ORDER BY LogID DESC LIMIT 1";
  else
    sql += " ORDER BY LogID LIMIT ?2";
  return QueryItems(sql, [&](TSqliteStatement& q) {
    // The SQL has a ?2 only for limits above 1, and SQLite rejects binding a parameter that a
    // statement lacks.
    if (limit > 1) q.Bind(2, limit);
  });
}

IQLLogItemCollectionPtr TQLBuildHistoryItem::GetIgnoredActionsInError() {
  return QueryItems(std::string("SELECT ") + kLogItemColumns + " FROM " + FTables.Main +
                        " WHERE BuildID = ?1 AND Status = " + StatusSql(bsErrorIgnored) +
                        " AND LogType > 2 ORDER BY LogID",
                    nullptr);
}

IQLLogItemCollectionPtr TQLBuildHistoryItem::GetLogsForAction(const String& actionID) {
  return QueryItems(std::string("SELECT ") + kLogItemColumns + " FROM " + FTables.Main +
                        " WHERE BuildID = ?1 AND LogType > 2 AND ActionID = ?2 ORDER BY LogID",
                    [&](TSqliteStatement& q) { q.Bind(2, actionID); });
}

IQLLogItemCollectionPtr TQLBuildHistoryItem::FindActionsWithDescription(const String& searchText) {
  const std::string select = std::string("SELECT ") + kLogItemColumns + " FROM " + FTables.Main + " WHERE BuildID = ?1";
  const std::string inTitle = "(LogType > 2 AND ItemName LIKE ?2 ESCAPE ?3)";
  // The inner query covers messages of any build; the outer BuildID condition confines the hits.
  // Rows are not limited to LogType above 2 here, so an action list can be found through its
  // messages.
  const std::string inMessages =
      "LogID IN (SELECT ParentID FROM " + FTables.Messages + " WHERE Message LIKE ?2 ESCAPE ?3)";
  std::string sql;
  String text = searchText;
  if (StartsText(u"action:", text)) {
    // Cuts exactly the prefix's 7 characters. A blank after the colon stays part of the search, so
    // "action: x" looks for " x".
    text = text.substr(7);
    sql = select + " AND " + inTitle;
  } else if (StartsText(u"message:", text)) {
    text = text.substr(8);
    sql = select + " AND " + inMessages;
  } else {
    // The outer parentheses matter: AND binds tighter than OR, so without them titles from other
    // builds would match.
    sql = select + " AND (" + inMessages + " OR " + inTitle + ")";
  }
  sql += " ORDER BY LogID";
  const String pattern = LikePattern(text);
  return QueryItems(sql, [&](TSqliteStatement& q) {
    q.Bind(2, pattern);
    q.Bind(3, StringView(&kLikeEscape, 1));
  });
}

// The build id argument is ignored here and in the two exports below; the item always exports its
// own build.
bool TQLBuildHistoryItem::ExportBuildLog(TExportFormat exportFormat, const String&, const String& logTitle,
                                         const String& projectFileName, String& outputFileName,
                                         TQLLogExportOptions options) {
  auto db = Database();
  return ExportLog(*db, FTables, FRow, exportFormat, TExportScope::Build, String(), true, logTitle, projectFileName,
                   outputFileName, options);
}

bool TQLBuildHistoryItem::ExportBuildLogTarget(TExportFormat exportFormat, const String&, const String& logTitle,
                                               const String& projectFileName, const String& targetID,
                                               String& outputFileName, TQLLogExportOptions options) {
  auto db = Database();
  return ExportLog(*db, FTables, FRow, exportFormat, TExportScope::Target, targetID, true, logTitle, projectFileName,
                   outputFileName, options);
}

bool TQLBuildHistoryItem::ExportBuildLogAction(TExportFormat exportFormat, const String&, const String& logTitle,
                                               const String& projectFileName, const String& actionID, bool recurse,
                                               String& outputFileName, TQLLogExportOptions options) {
  auto db = Database();
  return ExportLog(*db, FTables, FRow, exportFormat, TExportScope::Action, actionID, recurse, logTitle, projectFileName,
                   outputFileName, options);
}

}  // namespace ql
