// The log archive database: reading builds and their statistics, deletion and packing.
#include "core/logging/ArchiveDB.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/rtl/SysUtils.h"

namespace ql {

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
  const auto retired = std::find(FRetired.begin(), FRetired.end(), buildID);
  if (retired != FRetired.end()) {
    if (retired == FRetired.begin()) FRetiredRows.clear(), FRetiredRowsRead = false;
    FRetired.erase(retired);
  }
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
  FRetired.clear();
  FRetiredRows.clear();
  FRetiredRead = true;
  FRetiredRowsRead = false;
}

// ---- retired builds: marked deleted at a build's end, their rows dropped a step at a time

void TQLLogArchiveDBImpl::RetireBuild(const String& buildID) {
  ReadRetiredBuilds();
  // The build row goes with the mark: the build count reads the build rows.
  auto root = FDb->Prepare(Sql("SELECT LogID FROM {H} WHERE BuildID = ?1"));
  root.Bind(1, buildID);
  const int64_t rootID = root.Step() ? root.Int(0) : 0;
  root.Reset();
  if (rootID > 0) {
    auto messages = FDb->Prepare(Sql("DELETE FROM {X} WHERE ParentID = ?1"));
    messages.Bind(1, rootID).Run();
    auto row = FDb->Prepare(Sql("DELETE FROM {M} WHERE LogID = ?1"));
    row.Bind(1, rootID).Run();
  }
  auto history = FDb->Prepare(Sql("UPDATE {H} SET Deleted = 1, LogID = 0 WHERE BuildID = ?1"));
  history.Bind(1, buildID).Run();
  DropCachedItem(buildID);
  if (std::find(FRetired.begin(), FRetired.end(), buildID) == FRetired.end()) FRetired.push_back(buildID);
}

void TQLLogArchiveDBImpl::ReadRetiredBuilds() {
  if (FRetiredRead) return;
  FRetiredRead = true;
  // A build marked deleted by an older writer has no rows left; one this writer retired and did
  // not finish (a process ended or killed first) has.
  auto q = FDb->Prepare(
      Sql("SELECT h.BuildID FROM {H} h WHERE h.Deleted = 1 AND EXISTS (SELECT 1 FROM {M} m WHERE m.BuildID = "
          "h.BuildID) ORDER BY h.StartTime"));
  while (q.Step()) {
    String id = q.Text(0);
    if (std::find(FRetired.begin(), FRetired.end(), id) == FRetired.end()) FRetired.push_back(std::move(id));
  }
}

bool TQLLogArchiveDBImpl::PurgeRetiredBuilds(size_t maxRows) {
  if (FOpenedReadOnly) return false;
  ReadRetiredBuilds();
  if (FRetired.empty() || maxRows == 0) return !FRetired.empty();
  const bool own = !FDb->InTransaction();
  if (own) FDb->Exec("BEGIN IMMEDIATE");
  try {
    if (!FRetiredRowsRead) {
      // Sorted, the newest first: each step takes the oldest run of ids off the back.
      auto rows = FDb->Prepare(Sql("SELECT LogID FROM {M} WHERE BuildID = ?1"));
      rows.Bind(1, FRetired.front());
      FRetiredRows.clear();
      while (rows.Step()) FRetiredRows.push_back(rows.Int(0));
      std::sort(FRetiredRows.begin(), FRetiredRows.end(), std::greater<int64_t>());
      FRetiredRowsRead = true;
    }
    if (!FPurgeMessages) {
      // By a run of the build's own ids: another build's rows in the run stay (a restarted build
      // goes on with later ids). "+BuildID": the run is read by its ids, not through the index.
      FPurgeMessages = FDb->Prepare(Sql("DELETE FROM {X} WHERE ParentID IN"
                                        " (SELECT LogID FROM {M} WHERE LogID BETWEEN ?2 AND ?3 AND +BuildID = ?1)"));
      FPurgeRows = FDb->Prepare(Sql("DELETE FROM {M} WHERE LogID BETWEEN ?2 AND ?3 AND +BuildID = ?1"));
    }
    // Rows go with their messages in one step: a step cut short leaves no message without its row.
    const size_t take = std::min(maxRows, FRetiredRows.size());
    if (take > 0) {
      const int64_t first = FRetiredRows.back(), last = FRetiredRows[FRetiredRows.size() - take];
      for (TSqliteStatement* q : {&FPurgeMessages, &FPurgeRows})
        q->Bind(1, FRetired.front()).Bind(2, first).Bind(3, last).Run();
      FRetiredRows.resize(FRetiredRows.size() - take);
    }
    if (FRetiredRows.empty()) {
      FRetired.pop_front();
      FRetiredRowsRead = false;
    }
  } catch (...) {
    // What the step dropped is rolled back: its rows are read again next time.
    FRetiredRows.clear();
    FRetiredRowsRead = false;
    if (own && FDb->InTransaction()) FDb->Exec("ROLLBACK");
    throw;
  }
  if (own) FDb->Exec("COMMIT");
  return !FRetired.empty();
}

void TQLLogArchiveDBImpl::PackLogfile(const TArchiveProgressCallback& progressCallback) {
  if (FOpenedReadOnly) return;
  const bool inBuild = !FCurrentBuildID.empty();
  if (FDb->InTransaction()) FDb->Exec("COMMIT");
  if (progressCallback) progressCallback(u"Packing Log File...", 0, false);
  // Packing is asked for to make the file small: what retired builds left goes first.
  while (PurgeRetiredBuilds(SIZE_MAX)) {
  }
  FDb->Exec("VACUUM");
  Checkpoint();
  FBuildItemCache.clear();
  FLogIDCache.Clear();
  if (inBuild) BeginTransaction();
  if (progressCallback) progressCallback(String(), 100, true);
}

}  // namespace ql
