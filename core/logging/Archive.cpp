/*
 * Keeps build logs in a database object that is reached under one lock: Call runs queries and
 * upkeep on it, Write records the events of a running build. A shared error count links the two,
 * since a failure in either raises it and Write then drops events until an open or the next build
 * start sets it back to zero. Open replaces the database object and, when its content is damaged,
 * moves the file aside and starts afresh under the same name. FLock guards the database object and
 * is recursive because members call each other while holding it. FTextLock guards the names and
 * the error text and is taken after FLock, so those can be read during a long database call.
 */
#include "core/logging/Archive.h"


#include "core/appservices/ioc/Register.h"
#include "core/foundation/Utils.h"
#include "core/logging/History.h"
#include "core/logging/Utils.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

namespace {

// Where the recovery report asks the user to send a broken file.
constexpr const char16_t* kSupportAddress = u"support@quillon8.example";

// The library's own exceptions already hold their text as a String; for the others what() is read
// as UTF-8.
String MessageOf(const std::exception& error) {
  if (auto e = dynamic_cast<const Exception*>(&error)) return e->Message();
  return FromUtf8(error.what());
}

// The search goes on just behind the space that was put in, so pairs in a row are each found: "a",
// CR LF, CR LF, "b" becomes "a", two spaces, "b". A lone CR or LF stays.
String ReplaceCRLF(String text) {
  for (size_t at = text.find(kCrLf); at != String::npos; at = text.find(kCrLf, at + 1)) text.replace(at, 2, u" ");
  return text;
}

bool Exists(const std::string& path) {
  TFileStatus status;
  return CurrentFileSystem().Stat(path, status);
}

}  // namespace

// Goes through CloseImpl instead of just letting the member die, so that the write-ahead log gets
// its checkpoint first.
TQLLogArchive::~TQLLogArchive() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  CloseImpl();
}

// The value for a closed archive also fixes the return type, which is why bodies without a result
// pass 0 and return 0. The error count is raised here but not tested: queries still run after a
// failure, while a failed query stops the events that Write would record.
template <class R, class F>
R TQLLogArchive::Call(R empty, F&& body) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!FLogArchiveDBImpl) return empty;
  try {
    return body(*FLogArchiveDBImpl);
  } catch (...) {
    ++FDBErrorCount;
    throw;
  }
}

// Events for a closed or stopped log are dropped without an error. If the third message of a build
// fails, that call reports and throws, the count becomes 1, and the fourth returns at once. An
// exception that is not a std::exception has no text to report, so it is only counted and passed
// on.
template <class F>
void TQLLogArchive::Write(F&& body) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!FLogArchiveDBImpl || FDBErrorCount != 0) return;
  try {
    body(*FLogArchiveDBImpl);
  } catch (const std::exception& e) {
    ++FDBErrorCount;
    ReportLogStopped(e);
    throw;
  } catch (...) {
    ++FDBErrorCount;
    throw;
  }
}

// The first failure of a build's writes ends its log; the build goes on. The host hears of it once
// per build: a full disk fails every write that follows.
void TQLLogArchive::ReportLogStopped(const std::exception& error) {
  if (FLogStopReported) return;
  // Set before the report is tried, so a host that fails is not asked again during the same build.
  // Receiver_StartBuild clears it.
  FLogStopReported = true;
  const auto* dbError = dynamic_cast<const EDatabaseError*>(&error);
  if (dbError && dbError->IsCorruption()) return;  // the recovery reports it
  const String reason = dbError ? dbError->Reason() : MessageOf(error);
  // This runs inside Write's handler: an exception leaving here would take the place of the
  // database error that Write is about to throw on.
  try {
    ReportGlobalError(u"Log " + GetFileName() + u" : " + reason + u" - the rest of the build is not recorded");
  } catch (const Exception&) {
    // No host listens.
  }
}

String TQLLogArchive::GetErrorMessage() const {
  std::lock_guard<std::mutex> guard(FTextLock);
  return FErrorMessage;
}

// While open, this is the name the database object gave; otherwise it is the name last tried.
// Closing can therefore change the answer, and members that need the open file's name read it
// before they close.
String TQLLogArchive::GetFileName() const {
  std::lock_guard<std::mutex> guard(FTextLock);
  return FIsOpen ? FOpenFileName : FFileName;
}

// The caller holds FLock. Calling it with nothing open does no harm. A failed checkpoint is
// swallowed so that the reset below still happens, and clearing FIsOpen also ends a wait in
// WaitForBuildFinish.
void TQLLogArchive::CloseImpl() {
  if (FLogArchiveDBImpl) {
    try {
      FLogArchiveDBImpl->Checkpoint();
    } catch (const Exception&) {
      // A checkpoint that fails leaves the rows in the side file, where the next open finds them.
    }
  }
  FLogArchiveDBImpl.reset();
  FIsOpen = false;
}

// The caller holds FLock. The old archive is closed before the new name is looked at, so any
// failure past the empty-name check leaves nothing open. A wrong extension gives false and an
// error text; a database that cannot be opened stores its text and throws. Success does not clear
// an older error text.
bool TQLLogArchive::InnerOpen(const String& fileName, bool readOnly, const TArchiveProgressCallback& progressCallback) {
  if (fileName.empty()) throw Exception(u"Assertion failure: a log file name is needed");
  CloseImpl();
  if (!IsQLLogArchiveDB(fileName)) {
    std::lock_guard<std::mutex> guard(FTextLock);
    FErrorMessage = u"Log files must have extension : .qll8";
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(FTextLock);
    // Stored before the database is opened: after a failure GetFileName falls back to this name,
    // and the recovery takes the path to move from there.
    FFileName = fileName;
  }
  try {
    FLogArchiveDBImpl = std::make_unique<TQLLogArchiveDBImpl>(fileName, readOnly, progressCallback);
  } catch (const Exception& e) {
    std::lock_guard<std::mutex> guard(FTextLock);
    FErrorMessage = e.Message();
    throw;
  }
  // Taken only now, so that GetFileName and GetErrorMessage are not held up while the database
  // opens. The open name is set before FIsOpen makes GetFileName return it, and a zero count lets
  // Write record again.
  std::lock_guard<std::mutex> guard(FTextLock);
  FOpenFileName = FLogArchiveDBImpl->GetFileName();
  FDBErrorCount = 0;
  FIsOpen = true;
  return true;
}

// True can also mean that a damaged log was moved away and an empty one now stands in its place.
// Failures other than damage give false, with the reason in GetErrorMessage.
bool TQLLogArchive::Open(const String& fileName, bool readOnly, const TArchiveProgressCallback& progressCallback) {
  std::unique_lock<std::recursive_mutex> guard(FLock);
  try {
    return InnerOpen(fileName, readOnly, progressCallback);
  } catch (const std::exception& e) {
    // The recovery locks for itself and reports to the host after letting go. With a recursive
    // mutex, a hold kept here would last through that report.
    guard.unlock();
    return RecoverFromBrokenLogFile(e);
  }
}

void TQLLogArchive::Close() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  CloseImpl();
}

// Returns whether an archive is open at the end, not whether the damaged file could be moved. The
// report is gathered line by line under FLock and sent after the lock is released, so a slow host
// does not block other threads.
bool TQLLogArchive::RecoverFromBrokenLogFile(const std::exception& error) {
  auto dbError = dynamic_cast<const EDatabaseError*>(&error);
  // Only damaged content is moved aside: a file that is locked, unreadable, of another kind or of
  // a newer version holds data that a fresh archive would bury.
  if (!dbError || !dbError->IsCorruption()) return false;
  const String trace = GetStackTrace(false, false, false);
  std::vector<String> report;
  bool result = false;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const String fileName = GetFileName();
    const std::string path = ToUtf8(fileName);
    const TArchivePath parts = SplitArchivePath(path);
    report.push_back(u"An error occurred while running : " + ReplaceCRLF(MessageOf(error)));
    report.push_back(u"The log file " + FromUtf8(parts.Stem + parts.Extension) + u" is corrupt.");
    report.push_back(u"Stack trace :" + String(kCrLf) + trace);
    try {
      CloseImpl();
    } catch (...) {
      // Gives the object up without running its destructor, so a close that has just failed is not
      // tried a second time. The object stays allocated; moving the file matters more here.
      FLogArchiveDBImpl.release();
      FIsOpen = false;
    }
    std::string target;
    // Lengths are counted in UTF-8 bytes, on the same string that is cut. For "logs/app.qll8" the
    // stem is "logs/app" and the first candidate "logs/app.1.qll8"; if that exists,
    // "logs/app.2.qll8" is tried, so files set aside earlier are kept.
    const std::string stem = path.substr(0, path.size() - parts.Extension.size());
    for (int n = 1;; ++n) {
      const std::string candidate = stem + "." + std::to_string(n) + parts.Extension;
      if (!Exists(candidate)) {
        target = candidate;
        break;
      }
    }
    report.push_back(u"The corrupt log file will be renamed to " + FromUtf8(target));
    IFileSystem& fs = CurrentFileSystem();
    bool moved = false;
    try {
      // A plain false is reported as a missing file; other failures come as an exception with
      // their own error code.
      moved = fs.RenameFile(path, target);
      if (!moved) report.push_back(u"Failed to rename log file : " + SysErrorMessage(ENOENT));
    } catch (const EFileSystemError& e) {
      report.push_back(u"Failed to rename log file : " + SysErrorMessage(e.ErrorCode()));
    }
    // The suffix follows the whole name, so "app.qll8-wal" becomes "app.1.qll8-wal" and still
    // matches its database. Left where it was, it would lie beside the fresh file under the fresh
    // file's name.
    if (moved) {
      // The side files of the write-ahead log belong to the moved file.
      for (const char* side : {"-wal", "-shm"}) {
        try {
          fs.RenameFile(path + side, target + side);
        } catch (const EFileSystemError&) {
          // Best effort: the file itself has moved, and the report says where.
        }
      }
    }
    {
      std::lock_guard<std::mutex> textGuard(FTextLock);
      // A successful open does not clear the text, so without this the report below would give the
      // first failure as the reason for a failed reopening.
      FErrorMessage.clear();
    }
    try {
      // Tried even when the move failed; the same file is then opened again, and an error from
      // that goes into the report.
      result = InnerOpen(fileName, false, nullptr);
    } catch (const Exception&) {
      result = false;
    }
    const String reopenError = GetErrorMessage();
    if (!reopenError.empty()) report.push_back(u"Failed to reopen log file : " + reopenError);
    report.push_back(String(u"Please email the renamed log file, along with a description of the error, to ") +
                     kSupportAddress);
  }
  String text;
  for (const String& line : report) text += line + kCrLf;
  try {
    ReportGlobalError(text);
  } catch (const Exception&) {
    // No host listens: the report has nowhere to go.
  }
  return result;
}

// Copies the log to another name and goes on with the copy; under its present name it is only
// closed and reopened. It returns true or throws, never false. Receiver_StartBuild needs FLock
// too, so no build can begin between the check for a running one and the end of the copy.
bool TQLLogArchive::SaveAs(const String& fileName, bool overwriteExisting) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const String current = GetFileName();
  if (FBuildRunning) throw Exception(u"Can't close log file while running");
  // Comes before the copy because only the main file is read below, and the checkpoint is what
  // brings the rows of the side file into it.
  CloseImpl();
  try {
    if (fileName != current) {
      IFileSystem& fs = CurrentFileSystem();
      const std::string from = ToUtf8(current), to = ToUtf8(fileName);
      if (!Exists(from)) throw Exception(u"Error : Original log file " + current + u" not found.");
      if (Exists(to) && !overwriteExisting)
        throw Exception(u"Error saving log file as : " + fileName + kCrLf + SysErrorMessage(EEXIST));
      try {
        fs.ReplaceFile(to, fs.ReadFile(from));
      } catch (const Exception& e) {
        throw Exception(u"Error saving log file as : " + fileName + kCrLf + e.Message());
      }
      if (!Exists(to)) throw Exception(u"Error saving log file as : " + fileName + u". File not copied.");
      // False stands for a wrong extension alone; other failures leave InnerOpen as exceptions and
      // go straight to the handler below.
      if (!InnerOpen(fileName, false, nullptr))
        throw Exception(u"Error opening new log file " + fileName + u" : " + GetErrorMessage());
    } else {
      InnerOpen(fileName, false, nullptr);
    }
  } catch (...) {
    // Goes back to the old log so that a failed save does not leave the archive closed. An error
    // from this attempt is swallowed, and the throw below passes on the failure that stopped the
    // save.
    try {
      InnerOpen(current, false, nullptr);
    } catch (...) {
    }
    throw;
  }
  std::lock_guard<std::mutex> textGuard(FTextLock);
  FFileName = fileName;
  return true;
}

int TQLLogArchive::GetLogCount() {
  return Call(0, [](TQLLogArchiveDBImpl& db) { return db.GetBuildCount(); });
}

void TQLLogArchive::Clear() {
  Call(0, [](TQLLogArchiveDBImpl& db) {
    db.DeleteAllData();
    return 0;
  });
}

int TQLLogArchive::GetActionCountOfLastGoodBuild() {
  return Call(0, [](TQLLogArchiveDBImpl& db) { return db.GetActionCountOfLastGoodBuild(); });
}

void TQLLogArchive::PackLogfile(const TArchiveProgressCallback& progressCallback) {
  Call(0, [&](TQLLogArchiveDBImpl& db) {
    db.PackLogfile(progressCallback);
    return 0;
  });
}

IQLLogItemCollectionPtr TQLLogArchive::FindActionsWithDescription(const String& buildID, const String& searchText) {
  // The work is done by the build's history item, not by the database object handed in. Call is
  // still needed for the lock, the test for an open archive and the error count.
  return Call(IQLLogItemCollectionPtr(),
              [&](TQLLogArchiveDBImpl&) { return Item(buildID)->FindActionsWithDescription(searchText); });
}

// Waits on FEventLock, not FLock, so the build can go on writing. The caller must not hold FLock,
// which Receiver_EndBuild needs to finish. The short timeout is there because closing the archive
// clears FIsOpen without a notification, so the condition has to be looked at again.
void TQLLogArchive::WaitForBuildFinish() {
  std::unique_lock<std::mutex> guard(FEventLock);
  while (FBuildRunning && FIsOpen) FEvent.wait_for(guard, std::chrono::milliseconds(5));
}

void TQLLogArchive::GetBuildHistoryIDs(bool getDeletedBuilds, std::vector<String>& ids, bool byDateDesc) {
  // Cleared first, so a closed archive or one with a counted error gives an empty list and not the
  // caller's old content.
  ids.clear();
  // Held across the count test and the query so that no failure can come between them; Call takes
  // the same lock again.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (FDBErrorCount != 0) return;
  Call(0, [&](TQLLogArchiveDBImpl& db) {
    db.GetBuildIDs(getDeletedBuilds, ids, byDateDesc, true);
    return 0;
  });
}

IQLBuildHistoryItemPtr TQLLogArchive::GetBuildHistoryItemByID(const String& buildID) {
  return Call(IQLBuildHistoryItemPtr(), [&](TQLLogArchiveDBImpl&) -> IQLBuildHistoryItemPtr { return Item(buildID); });
}

bool TQLLogArchive::ExportBuildLog(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                                   const String& projectFileName, String& outputFileName, TQLLogExportOptions options) {
  // With no archive open the result is false and outputFileName keeps what the caller put in it.
  return Call(false, [&](TQLLogArchiveDBImpl&) {
    return Item(buildID)->ExportBuildLog(exportFormat, buildID, logTitle, projectFileName, outputFileName, options);
  });
}

bool TQLLogArchive::ExportBuildLogTarget(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                                         const String& projectFileName, const String& targetName,
                                         String& outputFileName, TQLLogExportOptions options) {
  return Call(false, [&](TQLLogArchiveDBImpl&) {
    return Item(buildID)->ExportBuildLogTarget(exportFormat, buildID, logTitle, projectFileName, targetName,
                                               outputFileName, options);
  });
}

bool TQLLogArchive::ExportBuildLogAction(TExportFormat exportFormat, const String& buildID, const String& logTitle,
                                         const String& projectFileName, const String& actionID, bool recurse,
                                         String& outputFileName, TQLLogExportOptions options) {
  return Call(false, [&](TQLLogArchiveDBImpl&) {
    return Item(buildID)->ExportBuildLogAction(exportFormat, buildID, logTitle, projectFileName, actionID, recurse,
                                               outputFileName, options);
  });
}

IQLBuildHistoryItemPtr TQLLogArchive::GetLatestBuildHistoryItem() {
  return Call(IQLBuildHistoryItemPtr(),
              [](TQLLogArchiveDBImpl& db) -> IQLBuildHistoryItemPtr { return db.GetLatestBuildHistoryItem(); });
}

void TQLLogArchive::DeleteBuildLog(const String& buildID) {
  Call(0, [&](TQLLogArchiveDBImpl& db) {
    db.DeleteBuildLog(buildID);
    return 0;
  });
}

// A closed archive gives a null pointer here, not an empty collection, so callers must test the
// result before they walk it.
IQLLogItemCollectionPtr TQLLogArchive::GetLogItems(const String& buildID, int64_t parentLogID, bool includeHidden) {
  return Call(IQLLogItemCollectionPtr(),
              [&](TQLLogArchiveDBImpl&) { return Item(buildID)->GetLogItems(parentLogID, includeHidden); });
}

IQLLogMessagesCollectionPtr TQLLogArchive::GetMessagesForLogItem(const String& buildID, int64_t logID) {
  return Call(IQLLogMessagesCollectionPtr(),
              [&](TQLLogArchiveDBImpl&) { return Item(buildID)->GetMessagesForLogItem(logID); });
}

IQLLogItemCollectionPtr TQLLogArchive::GetIgnoredActionsInError(const String& buildID) {
  return Call(IQLLogItemCollectionPtr(),
              [&](TQLLogArchiveDBImpl&) { return Item(buildID)->GetIgnoredActionsInError(); });
}

IQLLogItemCollectionPtr TQLLogArchive::GetActionsInError(const String& buildID, int limit) {
  return Call(IQLLogItemCollectionPtr(), [&](TQLLogArchiveDBImpl&) { return Item(buildID)->GetActionsInError(limit); });
}

IQLLogItemCollectionPtr TQLLogArchive::GetLastErrorAction(const String& buildID) {
  return Call(IQLLogItemCollectionPtr(), [&](TQLLogArchiveDBImpl&) { return Item(buildID)->GetLastErrorAction(); });
}

IQLLogItemCollectionPtr TQLLogArchive::GetLogsForAction(const String& buildID, const String& actionID) {
  return Call(IQLLogItemCollectionPtr(),
              [&](TQLLogArchiveDBImpl&) { return Item(buildID)->GetLogsForAction(actionID); });
}

IQLLogItemPtr TQLLogArchive::GetLogEntry(const String& buildID, int64_t actionLogID) {
  return Call(IQLLogItemPtr(), [&](TQLLogArchiveDBImpl&) { return Item(buildID)->GetLogItem(actionLogID); });
}

void TQLLogArchive::GetBuildSuccessRatio(int& goodBuilds, int& badBuilds, TDateTime fromDate, TDateTime toDate) {
  // Set before Call, which skips the body when nothing is open; the caller then reads 0 and 0.
  goodBuilds = badBuilds = 0;
  Call(0, [&](TQLLogArchiveDBImpl& db) {
    db.GetBuildSuccessRatio(goodBuilds, badBuilds, fromDate, toDate);
    return 0;
  });
}

TStatsList TQLLogArchive::GetBuildHistoryStats(TBuildStatsType statsType, bool showSuccess, bool showFail,
                                               TDateTime fromDate, TDateTime toDate) {
  return Call(TStatsList(), [&](TQLLogArchiveDBImpl& db) {
    return db.GetBuildHistoryStats(statsType, showSuccess, showFail, fromDate, toDate);
  });
}

// ---- writers

void TQLLogArchive::Receiver_StartBuild(const String& messageText, TDateTime dateTime, bool isRestart,
                                        const String& serverProjectID, bool isAutoStart, const String& startedBy) {
  // One hold covers the reset of the error state and the first write, so no other thread's failure
  // can slip in between. The reset gives each build a new chance: a log that stopped in the last
  // build records again in this one.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (FLogArchiveDBImpl) FDBErrorCount = 0;
  FLogStopReported = false;
  // Sets the flag on the way out, even when Write throws, because the build runs on without its
  // log. It is declared after the guard and so destroyed before it, which means the flag is set
  // while FLock is still held.
  struct TRunning {
    std::atomic<bool>& Flag;
    ~TRunning() { Flag = true; }
  } running{FBuildRunning};
  Write([&](TQLLogArchiveDBImpl& db) {
    db.Receiver_StartBuild(messageText, dateTime, isRestart, serverProjectID, isAutoStart, startedBy);
  });
}

void TQLLogArchive::Receiver_EndBuild(bool buildResult, TDateTime dateTime, bool isStopped,
                                      const String& actionIDInError, int actionIDInErrorInst) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Runs on every way out, so waiters are released even if the final write fails or is dropped.
  // The flag is cleared under FEventLock so that a waiter cannot test it, miss the notification
  // and then go to sleep; the notification follows the unlock so that the woken thread can take
  // the lock at once.
  struct TEnded {
    TQLLogArchive& Archive;
    ~TEnded() {
      {
        std::lock_guard<std::mutex> eventGuard(Archive.FEventLock);
        Archive.FBuildRunning = false;
      }
      Archive.FEvent.notify_all();
    }
  } ended{*this};
  Write([&](TQLLogArchiveDBImpl& db) {
    db.Receiver_EndBuild(buildResult, dateTime, FMaxEntries, isStopped, actionIDInError, actionIDInErrorInst);
  });
}

// This and the events below add nothing to their arguments: ids and instance numbers reach the
// database object as given, in the order in which the calls get FLock.
void TQLLogArchive::Receiver_SetLogTitle(const String& messageText) {
  Write([&](TQLLogArchiveDBImpl& db) { db.Receiver_SetLogTitle(messageText); });
}

void TQLLogArchive::Receiver_StartActionList(const String& actionListID, const String& parentActionID,
                                             const String& messageText, int instance, int parentInstance,
                                             TDateTime dateTime) {
  Write([&](TQLLogArchiveDBImpl& db) {
    db.Receiver_StartActionList(actionListID, parentActionID, messageText, instance, parentInstance, dateTime);
  });
}

void TQLLogArchive::Receiver_LogTargetMessage(const String& parentActionID, int parentInstance, TStatusTag tag,
                                              const String& messageText) {
  Write(
      [&](TQLLogArchiveDBImpl& db) { db.Receiver_LogTargetMessage(parentActionID, parentInstance, tag, messageText); });
}

void TQLLogArchive::Receiver_EndActionList(const String& actionListID, int actionListInstance, TDateTime dateTime,
                                           bool result) {
  Write(
      [&](TQLLogArchiveDBImpl& db) { db.Receiver_EndActionList(actionListID, actionListInstance, dateTime, result); });
}

void TQLLogArchive::Receiver_StartAction(const String& actionID, const String& originalActionID,
                                         const String& actionListID, const String& parentActionID,
                                         const String& actionName, const String& actionType, const String& messageText,
                                         int instance, int parentInstance, int actionListInstance,
                                         TQLActionStatus actionStatus, TDateTime dateTime, bool hidden) {
  Write([&](TQLLogArchiveDBImpl& db) {
    db.Receiver_StartAction(actionID, originalActionID, actionListID, parentActionID, actionName, actionType,
                            messageText, instance, parentInstance, actionListInstance, actionStatus, dateTime, hidden);
  });
}

void TQLLogArchive::Receiver_EndAction(const String& actionID, const String& actionListID, int instance,
                                       int actionListInstance, bool actionResult, TQLActionStatus actionStatus,
                                       TDateTime dateTime, bool isEndGroup) {
  Write([&](TQLLogArchiveDBImpl& db) {
    db.Receiver_EndAction(actionID, actionListID, instance, actionListInstance, actionResult, actionStatus, dateTime,
                          isEndGroup);
  });
}

void TQLLogArchive::Receiver_ActionChildrenDone(const String& actionListID, int actionListInstance,
                                                const String& actionID, int instance, bool hasChildErrors) {
  Write([&](TQLLogArchiveDBImpl& db) {
    db.Receiver_ActionChildrenDone(actionListID, actionListInstance, actionID, instance, hasChildErrors);
  });
}

void TQLLogArchive::Receiver_LogMessage(const String& actionID, int instance, const String& messageText, TStatusTag tag,
                                        TDateTime dateTime) {
  Write([&](TQLLogArchiveDBImpl& db) { db.Receiver_LogMessage(actionID, instance, messageText, tag, dateTime); });
}

void TQLLogArchive::Receiver_StartMessageGroup(const String& actionID, int instance, const String& groupName,
                                               TMessageGroupType groupType, TStatusTag tag) {
  Write([&](TQLLogArchiveDBImpl& db) { db.Receiver_StartMessageGroup(actionID, instance, groupName, groupType, tag); });
}

void TQLLogArchive::Receiver_EndMessageGroup(const String& actionID, int instance, TStatusTag tag) {
  Write([&](TQLLogArchiveDBImpl& db) { db.Receiver_EndMessageGroup(actionID, instance, tag); });
}

// Goes through Write like any other event, so a log that has stopped is not committed either.
void TQLLogArchive::Receiver_CommitLog() {
  Write([](TQLLogArchiveDBImpl& db) { db.Receiver_CommitLog(); });
}

void TQLLogArchive::Receiver_SetActionLogTitle(const String& actionID, int instance, const String& message) {
  Write([&](TQLLogArchiveDBImpl& db) { db.Receiver_SetActionLogTitle(actionID, instance, message); });
}

// Does not use Write because a failed purge is neither counted nor thrown on and so cannot stop
// the log. False therefore also covers a closed archive, a stopped log and a failed step.
bool TQLLogArchive::PurgeRetiredBuilds(size_t maxRows) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (!FLogArchiveDBImpl || FDBErrorCount != 0) return false;
  try {
    return FLogArchiveDBImpl->PurgeRetiredBuilds(maxRows);
  } catch (const std::exception&) {
    // The step was rolled back; a full disk or a broken file shows in the next write, which
    // reports it.
    return false;
  }
}

// Touches only the database: FBuildRunning stays set until Receiver_EndBuild, so SaveAs still
// refuses after this call.
void TQLLogArchive::Receiver_TerminateBuildNOW() {
  Write([](TQLLogArchiveDBImpl& db) { db.Receiver_TerminateBuildNOW(); });
}

// Does not go through Call, so a failure here reaches the caller without raising the error count,
// and later events are still recorded.
std::vector<String> TQLLogArchive::InterruptedBuilds() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FLogArchiveDBImpl ? FLogArchiveDBImpl->InterruptedBuilds() : std::vector<String>();
}

void RegisterLogArchiveTypes() {
  // Static, so that every call of this function meets the same flag.
  static TIoCOnceFlag iocOnce;
  iocOnce.Run([] {
    TCoreIoCRegister::RegisterType<IQLLogArchive, TQLLogArchive>(false);
    TCoreIoCRegister::RegisterType<IQLBuildHistoryCollection, TQLBuildHistoryCollection>(false);
  });
}

}  // namespace ql
