// The log archive database: recording a build, with rows held back until their end or the commit,
// and secret values masked.
#include "core/logging/ArchiveDB.h"

#include <algorithm>

#include "core/logging/ArchiveDB.Internal.h"
#include "core/logging/Utils.h"
#include "core/foundation/SecretValues.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

using namespace archive_detail;

namespace {

// The longest the archive keeps a transaction open while it is written to (the receiver commits
// sooner on its own rhythm).
constexpr auto kArchiveCommitInterval = std::chrono::milliseconds(2000);
// The largest statements that write held rows and messages.
constexpr size_t kRowsPerStatement = 32;
// WriteRows and WriteMessages split their counts into powers of two and keep one prepared
// statement per size, so 64 uses slots 0 to 6 and the 32 rows above use slots 0 to 5. Raising
// either limit needs more slots, and more parameters in a statement: 14 for a row, 3 for a
// message.
constexpr size_t kMessagesPerStatement = 64;
// Retired builds whose rows may wait for the writer's idle time.
constexpr size_t kRetiredBacklog = 2;
// The rows of retired builds a build's end drops itself.
constexpr size_t kRowsAtBuildEnd = 256;

// Binds an id column: an empty id is stored as no value.
void BindID(TSqliteStatement& q, int index, const String& id) {
  if (id.empty())
    q.BindNull(index);
  else
    q.Bind(index, id);
}

}  // namespace

// The run's secret values: every text written carries "*****" in their place.
String TQLLogArchiveDBImpl::Mask(const String& text) const { return TSecretValues::Mask(text); }

void TQLLogArchiveDBImpl::BindMasked(TSqliteStatement& q, int index, const String& text) const {
  // The hot path: no copy of the text unless a value in it must be masked.
  if (!TSecretValues::Any())
    q.Bind(index, text);
  else
    q.Bind(index, Mask(text));
}

// ---- transactions

void TQLLogArchiveDBImpl::BeginTransaction() {
  // Safe to call with a transaction already open: only the clock that CheckTransaction reads is
  // then started again.
  if (!FDb->InTransaction()) FBegin.Run();
  FLastTickCount = std::chrono::steady_clock::now();
}

// Held records go in before the COMMIT so that they belong to it, and a new transaction follows at
// once. Without that, HoldRow and HoldMessage would find no transaction and write each record by
// itself. Outside a transaction nothing is done.
void TQLLogArchiveDBImpl::ForceCommit() {
  if (!FDb->InTransaction()) return;
  try {
    WritePending();
    FCommit.Run();
    BeginTransaction();
  } catch (const EDatabaseError& e) {
    // Callers of the log writers see a failed write or commit as a log error with the database's
    // reason and code. Other exceptions pass through unchanged.
    throw EQLLogErrorException(e.Reason(), e.Code());
  }
}

// There is no timer: the age is tested only when a writer calls here. A transaction exactly 2000
// ms old stays open, an older one is committed and replaced.
void TQLLogArchiveDBImpl::CheckTransaction() {
  if (std::chrono::steady_clock::now() - FLastTickCount > kArchiveCommitInterval) ForceCommit();
}

void TQLLogArchiveDBImpl::Receiver_CommitLog() {
  if (FReadOnly || !FDb || FDb->ReadOnly()) return;
  // Between builds an open transaction is only closed. ForceCommit would open the next one
  // although no build is there to write to it.
  if (FCurrentBuildID.empty()) {
    if (FDb->InTransaction()) FDb->Exec("COMMIT");
    return;
  }
  ForceCommit();
}

// ---- rows

int64_t TQLLogArchiveDBImpl::GetLogIDofAction(const String& actionID, int instanceID) {
  // The cache answers first, and a hit leaves the held rows alone. A miss costs a write of
  // everything held plus a query, so writers add each new row to the cache to keep batches
  // together.
  const int64_t cached = FLogIDCache.TestCache(actionID, instanceID);
  if (cached >= 0) return cached;
  // A negative instance can be answered by the cache only, because the query needs an exact
  // instance. The result -1 means not found, and callers treat every id of 0 or less that way.
  if (instanceID < 0) return -1;
  // A SELECT sees only what is in the table, so a row still held in memory would be missed without
  // this.
  WritePending();
  FFindRow.Reset();
  FFindRow.Bind(1, FCurrentBuildID).Bind(2, actionID).Bind(3, instanceID);
  int64_t logID = -1;
  if (FFindRow.Step()) {
    logID = FFindRow.Int(0);
    // Only hits are remembered. A miss is asked again next time, since the row may have been
    // written by then.
    FLogIDCache.Add(actionID, instanceID, logID);
  }
  // The statement is shared between calls, and an unfinished SELECT keeps a read open in SQLite,
  // so it is reset as soon as the id is taken.
  FFindRow.Reset();
  return logID;
}

// Writes one row immediately and returns the id SQLite gave it. The build row (type 1) and target
// rows (type 2) come this way; actions go through HoldRow.
int64_t TQLLogArchiveDBImpl::InsertRow(int64_t parentID, const String& actionID, const String& originalActionID,
                                       int instance, int logType, TDateTime startTime, const String& itemName,
                                       const String& actionName, const String& actionType, int status, bool hidden) {
  // Ids in the order the rows came.
  WritePending();
  // SQLite picks the id of this row, so the number HoldRow would give out next is no longer free.
  // If the last held row was 11, this row would normally become 12, the very number HoldRow had in
  // store; -1 makes it ask the table again.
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

// For messages whose id is needed now or which are not worth holding. The held ones are written
// first, so that message ids still follow the order of arrival.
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
  // One UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair takes four for two units),
  // so three per unit always suffices. With 10 bytes used and 5 units to add, room is 26. The
  // buffer at least doubles when it grows, which keeps regrowth rare.
  const size_t room = at + text.size() * 3 + 1;  // never empty: no null pointer for ''
  if (FPendingText.size() < room) FPendingText.resize(std::max(room, FPendingText.size() * 2));
  // The place is kept as an offset and not as a pointer, because a later Hold may move the buffer
  // when it grows.
  held.At = static_cast<uint32_t>(at);
  held.Length = static_cast<uint32_t>(EncodeUtf8(text, FPendingText.data() + at));
  FPendingTextSize = at + held.Length;
  return held;
}

// The offset becomes a pointer only here, once nothing more is being added. No Hold may come
// between this and the run of the statement.
void TQLLogArchiveDBImpl::BindHeld(TSqliteStatement& q, int index, const TText& text) {
  if (text.Null)
    q.BindNull(index);
  else
    q.BindUtf8(index, FPendingText.data() + text.At, text.Length);
}

// Queues an action's row and returns its id before the row is in the table. That works because the
// id is chosen here and written explicitly by WriteRows, so messages and child rows can name it as
// their parent at once.
int64_t TQLLogArchiveDBImpl::HoldRow(int64_t parentID, const String& actionID, const String& originalActionID,
                                     int instance, TDateTime startTime, const String& itemName,
                                     const String& actionName, const String& actionType, int status, bool hidden) {
  // The lock is recursive because WritePending, called below, takes it again on the same thread.
  std::lock_guard<std::recursive_mutex> guard(FPendingLock);
  // The number is unknown only after InsertRow, a failed write or the start of a build. In each
  // case no rows are held at that point, so the table alone can tell the next free id.
  if (FNextLogID < 0) {
    FNextLogIDQuery.Reset();
    FNextLogID = FNextLogIDQuery.Step() ? FNextLogIDQuery.Int(0) : 1;
    FNextLogIDQuery.Reset();
  }
  TPendingRow row;
  // How many held messages came before this row. If rows arrive with 0, 2 and 5 messages before
  // them and the second one fails to be written, WritePending still writes the first two messages
  // and gives up the rest.
  row.MessagesBefore = FPendingMessages.size();
  row.LogID = FNextLogID;
  row.ParentID = parentID;
  row.Instance = instance;
  row.Status = status;
  row.StartTime = startTime;
  // Only a filler: while Ended is false, WriteRows stores NULL as the end time.
  row.EndTime = 0;
  row.Ended = false;
  // A row counts as successful until Receiver_EndAction says otherwise.
  row.Result = true;
  row.Hidden = hidden;
  // An empty id is held as NULL, as BindID does for rows written directly, while the empty texts
  // below stay empty strings.
  row.ActionID = Hold(actionID, true);
  // Most actions are their own original: the id is held once for both.
  row.OriginalActionID = originalActionID == actionID ? row.ActionID : Hold(originalActionID, true);
  // Masking has to happen before the text is held, since BindHeld later binds the bytes as they
  // are. Without secret values the copy made by Mask is saved.
  row.ItemName = !TSecretValues::Any() ? Hold(itemName, false) : Hold(Mask(itemName), false);
  row.ActionName = Hold(actionName, false);
  row.ActionType = Hold(actionType, false);
  FPendingRows.push_back(row);
  // Ids rise by one for each held row. HeldRow computes positions from this, and WriteRows counts
  // the rows that got in by it, so no id may be skipped while rows are held.
  const int64_t logID = FNextLogID++;
  if (FPendingRows.size() >= kRowsPerStatement || !FDb->InTransaction()) WritePending();
  return logID;
}

void TQLLogArchiveDBImpl::HoldMessage(int64_t parentID, const String& text, TStatusTag tag) {
  std::lock_guard<std::recursive_mutex> guard(FPendingLock);
  TPendingMessage message;
  message.ParentID = parentID;
  message.Tag = static_cast<int>(tag);
  message.Text = !TSecretValues::Any() ? Hold(text, false) : Hold(Mask(text), false);
  FPendingMessages.push_back(message);
  // Memory stays flat however long the batch: a full statement is written at once. Outside a
  // transaction each record is its own commit, as before.
  if (FPendingMessages.size() >= kMessagesPerStatement || !FDb->InTransaction()) WritePending();
}

// Finds a held row by arithmetic: with 5 rows held from id 100, id 103 is at position 3, while 99
// and 105 give null. The caller must hold FPendingLock for as long as it uses the pointer, because
// adding or dropping rows invalidates it.
TQLLogArchiveDBImpl::TPendingRow* TQLLogArchiveDBImpl::HeldRow(int64_t logID) {
  if (FPendingRows.empty() || logID < FPendingRows.front().LogID) return nullptr;
  const auto at = static_cast<size_t>(logID - FPendingRows.front().LogID);
  return at < FPendingRows.size() ? &FPendingRows[at] : nullptr;
}

// Rows and messages refer to the text by offset, so all three are emptied together. The text
// buffer keeps its memory for the next batch. FNextLogID is left alone, since after a successful
// write the numbering simply goes on.
void TQLLogArchiveDBImpl::DropPending() {
  std::lock_guard<std::recursive_mutex> guard(FPendingLock);
  FPendingRows.clear();
  FPendingMessages.clear();
  FPendingTextSize = 0;
}

// Writes the first count held rows, the largest statement first, and reports in written how many
// are in the table, also when it throws.
void TQLLogArchiveDBImpl::WriteRows(size_t count, size_t& written) {
  size_t from = 0;
  written = 0;
  while (count > 0) {
    // Takes the largest power of two that fits: 13 rows go as 8, 4 and 1, from slots 3, 2 and 0. A
    // few statement sizes thus serve every count.
    size_t rows = 1, slot = 0;
    while (rows * 2 <= count && rows * 2 <= kRowsPerStatement) rows *= 2, ++slot;
    // Each size is prepared at its first use and then kept for later batches.
    TSqliteStatement& q = FRowInserts[slot];
    if (!q) {
      // OR FAIL: a row that breaks a unique index fails alone, the rows before it stay, as when
      // each row had its own statement; and SQLite keeps no statement journal for it.
      std::string sql =
          "INSERT OR FAIL INTO {M} (LogID, ParentID, BuildID, ActionID, OriginalActionID, Instance, LogType, StartTime,"
          " EndTime, Result, ItemName, ActionName, ActionType, Status, Hidden, HasChildErrors) VALUES ";
      // Each row has 14 parameters; LogType 3 and HasChildErrors 0 are fixed in the text. A new
      // column needs its placeholder here, its binding below and the factor 14 changed together.
      for (size_t i = 0; i < rows; ++i)
        sql += i == 0 ? "(?,?,?,?,?,?,3,?,?,?,?,?,?,?,?,0)" : ",(?,?,?,?,?,?,3,?,?,?,?,?,?,?,?,0)";
      q = FDb->PrepareQuiet(Sql(sql.c_str()));
    }
    for (size_t i = 0; i < rows; ++i) {
      const TPendingRow& row = FPendingRows[from + i];
      // Parameters count from 1 across the whole statement: the first row has 1 to 14, the second
      // 15 to 28.
      const int p = static_cast<int>(i) * 14;
      q.Bind(p + 1, row.LogID).Bind(p + 2, row.ParentID);
      q.BindUtf8(p + 3, FBuildIDText.data(), FBuildIDText.size());
      BindHeld(q, p + 4, row.ActionID);
      BindHeld(q, p + 5, row.OriginalActionID);
      q.Bind(p + 6, row.Instance).Bind(p + 7, row.StartTime);
      // An action still running when its batch is written gets no end time; Receiver_EndAction
      // then updates the row in the table.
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
      // The ids of a statement are consecutive, so counting that range tells how many rows got in.
      // If 8 rows were written before and the third of the next 4 fails, 2 are found and written
      // becomes 10.
      landed.Bind(1, FPendingRows[from].LogID).Bind(2, FPendingRows[from + rows - 1].LogID);
      written = from + (landed.Step() ? static_cast<size_t>(landed.Int(0)) : 0);
      throw;
    }
    from += rows;
    count -= rows;
    written = from;
  }
}

// Splits the messages as WriteRows splits the rows, so 70 go as 64, 4 and 2. SQLite assigns the
// message ids, and the order of the held messages decides them.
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
      // Three parameters for each message: the second message has 4 to 6.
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

// Writes everything held and leaves nothing held, whether it succeeds or throws. It does not
// commit; that is left to the caller.
void TQLLogArchiveDBImpl::WritePending() {
  std::lock_guard<std::recursive_mutex> guard(FPendingLock);
  if (FPendingRows.empty() && FPendingMessages.empty()) return;
  try {
    // Held rows do not carry a build id: they get the one that is current now. Rows of one build
    // must therefore be written or dropped before rows of another are held.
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
    // The batch is given up after a failure. If it were kept, the same row would fail again at
    // every later write and block all that follows. The ids given out may now be unused, so the
    // next one is asked from the table.
    DropPending();
    FNextLogID = -1;
    throw;
  }
  // From here HeldRow no longer finds these rows, and later changes to them go to the table by
  // UPDATE.
  DropPending();
}

// ---- the writers

void TQLLogArchiveDBImpl::Receiver_StartBuild(const String& messageText, TDateTime dateTime, bool isRestart,
                                              const String& serverProjectID, bool isAutoStart,
                                              const String& startedBy) {
  // The read-only attribute is the owner's write permission (tested anew at every build).
  TFileStatus status;
  // A file that cannot be examined counts as read-only too. Mode 0444 lacks the owner's write bit
  // 0200, mode 0644 has it. The writers test FReadOnly first and then do nothing.
  FReadOnly = FOpenedReadOnly || !CurrentFileSystem().Stat(ToUtf8(FFileName), status) || (status.Mode & 0200) == 0;
  if (FReadOnly) return;
  // A build whose writes failed part way never reached its end here: it is marked as a build cut
  // off, as the next open would.
  String cut;
  // An id left here means that neither Receiver_EndBuild nor Receiver_TerminateBuildNOW cleared
  // it. Swapping empties FCurrentBuildID, so the branch below makes a new one. With a server
  // project id the current id is kept and used again.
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
  // The cache is keyed by action and instance without the build, so ids of an earlier build could
  // be taken for this one's.
  FLogIDCache.Clear();
  FTotalActions = FSuccessfulActions = FSkippedActions = FErrorActions = FIgnoredActions = 0;
  // What a build that failed part way left uncommitted is not written with this one.
  DropPending();
  FNextLogID = -1;
  // The rollback has to come before MarkInterrupted, or it could undo the mark along with the
  // leftovers.
  if (FDb->InTransaction()) FDb->Exec("ROLLBACK");
  if (!cut.empty()) MarkInterrupted({cut});
  BeginTransaction();
  if (!isRestart) {
    // The build row names its project (see ProjectLogFileName).
    FCurrentBuildLogID =
        InsertRow(0, String(), String(), 0, 1, dateTime, messageText, ProjectNameOf(messageText), String(), 0, false);
    // The history row refers to the build row by LogID, so the build row is inserted first. It
    // starts with Result 1 and zero counts, which WriteBuildSummary replaces at the end.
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
    // A restarted build goes on under its existing row, so exactly one row of type 1 must be
    // there. None or several would leave the parent of its targets in doubt.
    if (count != 1) throw EQLLogErrorException(u"Unable to find LogID of inserted record in StartBuild");
  }
  // The build's row is there for readers at once.
  ForceCommit();
}

// Looks for a parent that must exist: once, then again after CheckTransaction, and throws if both
// fail. The description comes as a function so that its long text is built only for the error and
// not for each message logged.
template <class Find, class Describe>
int64_t TQLLogArchiveDBImpl::FindParentRow(Find&& find, Describe&& describe) {
  int64_t parent = find();
  if (parent <= 0) {
    CheckTransaction();
    parent = find();
  }
  if (parent <= 0)
    throw EQLLogErrorException(u"Unable to find parent id of action. " + describe() +
                               u" PLEASE REPORT THIS ERROR WITH AS MUCH INFORMATION AS POSSIBLE");
  return parent;
}

void TQLLogArchiveDBImpl::Receiver_StartActionList(const String& actionListID, const String& parentActionID,
                                                   const String& messageText, int actionListInstance,
                                                   int parentInstance, TDateTime dateTime) {
  if (FReadOnly) return;
  int64_t parent = -1;
  if (!parentActionID.empty()) parent = GetLogIDofAction(parentActionID, parentInstance);
  // A target without a parent action, or whose parent is not found, hangs directly under the
  // build.
  if (parent <= 0) parent = FCurrentBuildLogID;
  // Target rows cannot be held, because the batch statement writes every row with LogType 3.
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
    // The parent action is preferred and the target is the fallback. When a parent was named and
    // neither is found, that is an error, unlike below, where an action without a parent falls
    // back to the build row.
    parent = FindParentRow(
        [&] {
          const int64_t id = GetLogIDofAction(parentActionID, parentInstance);
          return id > 0 ? id : GetLogIDofAction(actionListID, actionListInstance);
        },
        [&] {
          return u"ActionID: " + actionID + u" ActionListID: " + actionListID + u" ParentActionID: " + parentActionID +
                 u" ActionName: " + actionName + u" ActionType: " + actionType + u" ActionStatus: " +
                 IntToStr(actionStatus) + u" Instance: " + IntToStr(instance) + u" Parent Instance: " +
                 IntToStr(parentInstance) + u" ActionList Instance: " + IntToStr(actionListInstance) + u" Message: " +
                 Mask(messageText) + u" DateTime: " + DateTimeToStr(dateTime);
        });
  } else {
    if (actionListID.empty()) throw EQLLogErrorException(u"Assertion failure: an action needs its target's id");
    parent = GetLogIDofAction(actionListID, actionListInstance);
    if (parent <= 0) parent = FCurrentBuildLogID;
  }
  const int64_t logID = HoldRow(parent, actionID, originalActionID, instance, dateTime, messageText, actionName,
                                actionType, actionStatus, hidden);
  CheckTransaction();
  // With the id in the cache, the action's messages and its end find the row without a query, and
  // so without forcing the held rows out early.
  if (logID != 0) FLogIDCache.Add(actionID, instance, logID);
}

void TQLLogArchiveDBImpl::Receiver_EndAction(const String& actionID, const String& actionListID, int instance,
                                             int actionListInstance, bool actionResult, TQLActionStatus actionStatus,
                                             TDateTime dateTime, bool isEndGroup) {
  if (FReadOnly) return;
  // The end of a group sets only the end time: it is not counted, and its result and status stay
  // as they are.
  if (!isEndGroup) {
    ++FTotalActions;
    // Both skipped statuses share one counter. A status not named here counts in the total only,
    // so the total can be larger than the sum of the others.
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
    // An action that ends while its row is still held is changed in memory and costs one INSERT
    // and no UPDATE. The lock stays on for as long as the row is used.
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
  // A failed action marks its target as failed right away, before the target itself ends.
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
  // Groups the action left open are forgotten with it.
  FMessageGroupStacks.erase(logID);
}

void TQLLogArchiveDBImpl::Receiver_EndActionList(const String& actionListID, int instance, TDateTime dateTime,
                                                 bool result) {
  if (FReadOnly) return;
  const int64_t logID = GetLogIDofAction(actionListID, instance);
  if (logID <= 0) return;
  auto set = FDb->Prepare(Sql("UPDATE {M} SET EndTime = ?1, Result = ?2 WHERE LogID = ?3"));
  // The result given here replaces any failure mark the target got from its actions.
  set.Bind(1, dateTime).Bind(2, result).Bind(3, logID).Run();
}

void TQLLogArchiveDBImpl::Receiver_ActionChildrenDone(const String& actionListID, int actionListInstance,
                                                      const String& actionID, int instance, bool hasChildErrors) {
  if (FReadOnly) return;
  // The flag is only ever set, on the action and on its target. Without child errors the rows stay
  // untouched.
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
  const int64_t parent = FindParentRow([&] { return GetLogIDofAction(actionID, instance); },
                                       [&] {
                                         return u"ActionID: " + actionID + u" Instance: " + IntToStr(instance) +
                                                u" Message: " + Mask(messageText) + u" DateTime: " +
                                                DateTimeToStr(dateTime);
                                       });
  // The message is stored without its time, which serves only the error text above; the order of
  // the ids keeps the sequence.
  HoldMessage(parent, messageText, tag);
  CheckTransaction();
}

void TQLLogArchiveDBImpl::Receiver_LogTargetMessage(const String& parentActionID, int parentInstance, TStatusTag tag,
                                                    const String& messageText) {
  if (FReadOnly) return;
  int64_t parent = -1;
  if (!parentActionID.empty()) parent = GetLogIDofAction(parentActionID, parentInstance);
  // Unlike Receiver_LogMessage, a missing parent is no error here: the message goes to the build
  // row.
  if (parent <= 0) parent = FCurrentBuildLogID;
  InsertMessage(parent, messageText, tag);
}

void TQLLogArchiveDBImpl::Receiver_StartMessageGroup(const String& actionID, int instance, const String& groupName,
                                                     TMessageGroupType groupType, TStatusTag tag) {
  if (FReadOnly) return;
  const int64_t parent = FindParentRow(
      [&] { return GetLogIDofAction(actionID, instance); },
      [&] { return u"ActionID: " + actionID + u" Instance: " + IntToStr(instance) + u" Group: " + groupName; });
  // A group is stored as two marker messages around its content. Type 2 with the name Tests gives
  // "@STARTGROUP@2@Tests". The marker is inserted directly because its id is needed for the stack
  // below.
  const int64_t messageID =
      InsertMessage(parent, u"@STARTGROUP@" + IntToStr(static_cast<int>(groupType)) + u"@" + groupName, tag);
  CheckTransaction();
  std::lock_guard<std::mutex> guard(FMessageGroupStackLock);
  // Each parent row has its own stack, so nested groups close from the inside out and groups of
  // other actions do not interfere.
  FMessageGroupStacks[parent].push_back(messageID);
}

void TQLLogArchiveDBImpl::Receiver_EndMessageGroup(const String& actionID, int instance, TStatusTag tag) {
  if (FReadOnly) return;
  const int64_t parent = FindParentRow([&] { return GetLogIDofAction(actionID, instance); },
                                       [&] { return u"ActionID: " + actionID + u" Instance: " + IntToStr(instance); });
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
  // The start marker takes the tag of the end, so the group's outcome can be read at its head. An
  // end without an open group leaves only its own marker.
  if (start > 0) {
    auto set = FDb->Prepare(Sql("UPDATE {X} SET Tag = ?1 WHERE MessageID = ?2"));
    set.Bind(1, static_cast<int>(tag)).Bind(2, start).Run();
  }
  CheckTransaction();
}

void TQLLogArchiveDBImpl::Receiver_SetActionLogTitle(const String& actionID, int instance, const String& message) {
  if (FReadOnly) return;
  std::string sql = "UPDATE {M} SET ItemName = ?1 WHERE BuildID = ?2 AND LogType = 3 AND ActionID = ?3";
  // A negative instance gives the title to all instances of the action in this build.
  if (instance >= 0) sql += " AND Instance = ?4";
  auto set = FDb->Prepare(Sql(sql.c_str()));
  // Masked first: a password holding a quote must still be found whole.
  set.Bind(1, SafeSQLString(Mask(message))).Bind(2, FCurrentBuildID).Bind(3, actionID);
  if (instance >= 0) set.Bind(4, instance);
  set.Run();
}

void TQLLogArchiveDBImpl::Receiver_SetLogTitle(const String& messageText) {
  if (FReadOnly) return;
  // The build row and the history row both carry the title and are changed together; the cached
  // history item is dropped because it would still show the old one.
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
  // The column is touched only when there is a failing action or the build was stopped. A stopped
  // build without one gets NULL, through BindID. Parameter 11 exists only in that case, so it is
  // bound under the same condition.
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
  String text = u"Action \"" + row.Text(0) + u"\" [" + row.Text(1) + u"] failed." + kCrLf;
  // The inner query takes the newest 20 messages, the outer one puts them back in order: of the
  // ids 1 to 50 it returns 31 to 50, ascending.
  auto messages = FDb->Prepare(
      Sql("SELECT Message FROM (SELECT MessageID, Message FROM {X} WHERE ParentID = ?1 ORDER BY MessageID DESC"
          " LIMIT 20) ORDER BY MessageID"));
  messages.Bind(1, logID);
  bool first = true;
  while (messages.Step()) {
    if (!first) text += kCrLf;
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
  // Needs the current build id and the cached row ids to find the failing action, so it runs
  // before they are cleared. An empty action id gives an empty text.
  const String failure = GetLastActionErrorText(actionIDInError, actionIDInErrorInst);
  WriteBuildSummary(buildResult, dateTime, isStopped, actionIDInError, failure);
  DropCachedItem(FCurrentBuildID);
  if (FDb->InTransaction()) FDb->Exec("COMMIT");
  {
    std::lock_guard<std::mutex> guard(FMessageGroupStackLock);
    FMessageGroupStacks.clear();
  }
  // An empty id tells the next Receiver_StartBuild that this build reached its end and must not be
  // marked as cut off.
  FCurrentBuildID.clear();
  FCurrentBuildLogID = -1;
  CheckMaximumBuilds(maxBuildHistory);
}

void TQLLogArchiveDBImpl::Receiver_TerminateBuildNOW() {
  if (FReadOnly || FCurrentBuildID.empty()) return;
  FLogIDCache.Clear();
  auto row = FDb->Prepare(Sql("UPDATE {M} SET EndTime = 0, Result = 0 WHERE LogID = ?1"));
  row.Bind(1, FCurrentBuildLogID).Run();
  // The summary holds the counts reached so far and marks the build as failed and stopped, with no
  // failing action.
  WriteBuildSummary(false, kNoEndTime, true, String(), String(kBuildTerminated));
  DropCachedItem(FCurrentBuildID);
  FCurrentBuildID.clear();
  FCurrentBuildLogID = -1;
  if (FDb->InTransaction()) FDb->Exec("COMMIT");
  std::lock_guard<std::mutex> guard(FMessageGroupStackLock);
  FMessageGroupStacks.clear();
}

// The builds past the maximum are marked deleted in one commit; their rows are dropped later, a
// step at a time while the writer is idle (PurgeRetiredBuilds), after a first short step here. A
// writer that is never idle drops the oldest waiting build whole here once more than
// kRetiredBacklog wait, so the file keeps its size.
void TQLLogArchiveDBImpl::CheckMaximumBuilds(int max) {
  // IMMEDIATE takes SQLite's write lock before the list is read, so no other connection can change
  // the builds between reading and marking them.
  if (!FDb->InTransaction()) FDb->Exec("BEGIN IMMEDIATE");
  try {
    std::vector<String> ids;
    GetBuildIDs(false, ids, true, false);
    // The first max builds of the list are kept: with a maximum of 3 and five builds, positions 3
    // and 4 are retired. Zero or a negative maximum retires the whole list.
    for (size_t i = static_cast<size_t>(std::max(max, 0)); i < ids.size(); ++i) RetireBuild(ids[i]);
  } catch (...) {
    // Builds already marked stay marked, and no transaction is left open for the next caller.
    if (FDb->InTransaction()) FDb->Exec("COMMIT");
    throw;
  }
  if (FDb->InTransaction()) FDb->Exec("COMMIT");
  while (FRetired.size() > kRetiredBacklog) {
    // A copy and not a reference, because purging removes the entry from the front of FRetired
    // while the loop still compares against it.
    const String oldest = FRetired.front();
    while (!FRetired.empty() && FRetired.front() == oldest) PurgeRetiredBuilds(SIZE_MAX);
  }
  // One short step at once: a small build is gone before the process ends, a large one has begun.
  PurgeRetiredBuilds(kRowsAtBuildEnd);
}

}  // namespace ql
