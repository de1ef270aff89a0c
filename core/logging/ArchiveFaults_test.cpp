// The archive under failure, by class: bad input, another instance, corruption, I/O errors and a
// writer killed part way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "core/foundation/Utils.h"
#include "core/logging/Archive.h"
#include "core/logging/ArchiveDB.h"
#include "core/logging/SqliteVfs.Forward.h"
#include "core/logging/TestSupport.h"
#include "platform/rtl/SysUtils.h"

// Drives archives into failure and checks both what the caller is told and what is left on disk.
// Bad input and a second holder are staged with plain files and a thread, a full disk with a VFS
// that refuses writes. For a killed writer or purger the test starts its own binary again with one
// disabled test selected, reads the child's progress from a pipe, and kills it after a random
// number of steps. Progress is printed after the commit, so the numbers read are a lower bound for
// what the reopened file must show.
extern "C" char** environ;  // as <unistd.h> declares it, which a batch build may include first

namespace ql::logtest {
namespace {

using LogArchiveFaults = TArchiveTest;

// Everything in the folder but the product folders, with its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
  // Keyed by name, so two of these maps are equal only when the same files are there with the same
  // bytes.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = TArchiveTest::Bytes(e.path().string());
  return files;
}

// A record for an action that never started has no row to hang under: each kind is refused with
// what it was about, and that ends the build's log.
TEST_F(LogArchiveFaults, ARecordOfAnActionNeverStartedIsRefusedWithWhatItSaid) {
  const TDateTime t = At(2026, 3, 2);
  struct TCase {
    const char* name;
    std::function<void(IQLLogArchive&)> record;
    std::string details;
  };
  // The instance numbers within a case differ (2, 3 and 4 for the action), so a message that mixed
  // them up would not match.
  const TCase cases[] = {
      {"action",
       [&](IQLLogArchive& a) {
         // The action names {GONE} as its list, which was never started, so there is no row to be
         // its parent.
         a.Receiver_StartAction(u"{C}", u"{C}", u"{GONE}", u"{P}", u"Copy", u"TCopyAction", u"copy", 2, 3, 4, bsRunning,
                                t, false);
       },
       "ActionID: {C} ActionListID: {GONE} ParentActionID: {P} ActionName: Copy ActionType: TCopyAction "
       "ActionStatus: 3 Instance: 2 Parent Instance: 3 ActionList Instance: 4 Message: copy DateTime: "},
      {"message", [](IQLLogArchive& a) { a.Receiver_LogMessage(u"{X}", 5, u"said", TStatusTag::Information, 0); },
       "ActionID: {X} Instance: 5 Message: said DateTime: "},
      {"group start",
       [](IQLLogArchive& a) { a.Receiver_StartMessageGroup(u"{X}", 6, u"Out", gtConsole, TStatusTag::Information); },
       "ActionID: {X} Instance: 6 Group: Out PLEASE REPORT THIS ERROR"},
      {"group end", [](IQLLogArchive& a) { a.Receiver_EndMessageGroup(u"{X}", 7, TStatusTag::Error); },
       "ActionID: {X} Instance: 7 PLEASE REPORT THIS ERROR"},
  };
  int file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A file for each case, because the first refusal ends that build's log and would hide the
    // next one.
    auto archive = OpenArchive("case" + std::to_string(++file) + ".qll8");
    StartBuildOfMain(*archive, t);
    try {
      c.record(*archive);
      ADD_FAILURE() << "accepted";
    } catch (const EQLLogErrorException& e) {
      const std::string text = e.what();
      // rfind with position 0 tests for a prefix. The details stop at "DateTime: ", which leaves
      // the formatted time out of the comparison.
      EXPECT_EQ(text.rfind("Unable to find parent id of action. " + c.details, 0), 0u) << text;
      EXPECT_NE(text.find("PLEASE REPORT THIS ERROR WITH AS MUCH INFORMATION AS POSSIBLE"), std::string::npos);
    }
    // What follows is not written and not refused again.
    EXPECT_NO_THROW(c.record(*archive));
  }
}

TEST_F(LogArchiveFaults, BadInputIsRefusedWithItsTextAndLeftAsItWas) {
  {
    std::ofstream(dir_ + "/notdb.qll8") << std::string(3000, 'x');
    std::ofstream(dir_ + "/wrong.txt") << "keep";
    Exec(dir_ + "/other.qll8", "CREATE TABLE foo (x); INSERT INTO foo VALUES (1);");
    TQLLogArchive maker;
    ASSERT_TRUE(maker.Open(Path("future.qll8"), false, nullptr));
    ASSERT_TRUE(maker.Open(Path("past.qll8"), false, nullptr));
    maker.Close();
    // The tables carry the file's base name, hence "future:QLAdmin". 110 is one past the newest
    // version read, 109, so this tests the limit itself.
    Exec(dir_ + "/future.qll8", "UPDATE \"future:QLAdmin\" SET IntValue = 110");
    Exec(dir_ + "/past.qll8", "UPDATE \"past:QLAdmin\" SET IntValue = 50");
  }
  // Taken once the bad files are in place, so that the comparison at the end covers only what the
  // failed opens did.
  const auto before = Files(dir_);
  struct TCase {
    const char* file;
    const char16_t* message;
  } cases[] = {
      {"notdb.qll8", u"Unable to open log file notdb\r\nfile is not a database"},
      {"other.qll8", u"Table does not exist"},
      {"future.qll8", u"Log file version 110 is newer than this program can read (109)"},
      {"past.qll8", u"Log file version 50 cannot be upgraded"},
      {"wrong.txt", u"Log files must have extension : .qll8"},
      {"missing/a.qll8", u"Error creating log file!"},
  };
  for (const auto& c : cases) {
    TQLLogArchive archive;
    EXPECT_FALSE(archive.Open(Path(c.file), false, nullptr)) << c.file;
    EXPECT_EQ(archive.GetErrorMessage(), c.message) << c.file;
    EXPECT_FALSE(archive.GetIsOpen());
  }
  EXPECT_EQ(Files(dir_), before);  // nothing moved, made or changed
}

TEST_F(LogArchiveFaults, ALockFileOfADeadProcessIsTakenOver) {
  // The file is written and closed at once: it names a process, but nothing holds it open.
  std::ofstream(dir_ + "/build.ql8lck") << "pid=999999\n";
  auto archive = OpenArchive();
  EXPECT_TRUE(archive->GetIsOpen());
  archive->Close();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/build.ql8lck"));
}

TEST_F(LogArchiveFaults, AFileHeldByAnotherInstanceFailsTheOpenAndStaysWhereItIs) {
  std::mutex m;
  std::condition_variable cv;
  bool opened = false, done = false;
  // The other instance is played by a thread with an archive of its own, which stays open until
  // `done` is set.
  std::thread holder([&] {
    TQLLogArchive other;
    other.Open(Path("build.qll8"), false, nullptr);
    RecordBuild(other, At(2026, 1, 1));
    std::unique_lock<std::mutex> l(m);
    // Set only after a build is recorded, so the main thread's open meets a file that is both held
    // and in use.
    opened = true;
    cv.notify_all();
    cv.wait(l, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> l(m);
    // The predicate covers a notification sent before this wait began as well as a spurious
    // wakeup.
    cv.wait(l, [&] { return opened; });
  }
  TQLLogArchive archive;
  EXPECT_FALSE(archive.Open(Path("build.qll8"), false, nullptr));
  EXPECT_EQ(archive.GetErrorMessage(), u"Log file is locked by another Quillon instance");
  {
    std::lock_guard<std::mutex> l(m);
    done = true;
  }
  cv.notify_all();
  holder.join();
  // This is the name a corrupt file would be moved to. A file that is merely held must not be
  // treated as one.
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/build.1.qll8"));
  // After the join the holder's archive is destroyed and its lock gone. The object that failed
  // before can open now and finds the one build.
  ASSERT_TRUE(archive.Open(Path("build.qll8"), false, nullptr));
  EXPECT_EQ(archive.GetLogCount(), 1);
}

// Collects what is reported to the host. The callback is a plain function, so the object to fill
// travels beside it as `self`.
struct TReports {
  std::vector<String> Texts;
  static void Take(void* self, const String& text) { static_cast<TReports*>(self)->Texts.push_back(text); }
};

TEST_F(LogArchiveFaults, ACorruptFileIsMovedAsideToTheFirstFreeNumberAndANewOneMade) {
  {
    auto a = OpenArchive();
    RecordBuild(*a, At(2026, 1, 1));
  }
  // Occupies the first number, so the damaged file has to go to build.2.qll8.
  std::ofstream(dir_ + "/build.1.qll8") << "taken";
  {
    std::fstream f(dir_ + "/build.qll8", std::ios::in | std::ios::out | std::ios::binary);
    // The first 100 bytes are SQLite's file header and stay intact. The 3996 bytes after it, up to
    // offset 4096, are overwritten, so the file still passes for a database but its schema cannot
    // be read: corruption, not "not a database".
    f.seekp(100);
    f << std::string(3996, '\xff');
  }
  const std::string damaged = Bytes(dir_ + "/build.qll8");
  TReports reports;
  AssignGlobalErrorReportingProcedure({&TReports::Take, &reports});
  TQLLogArchive archive;
  EXPECT_TRUE(archive.Open(Path("build.qll8"), false, nullptr));
  // Taken out with the same pair it was registered with, before `reports` goes out of scope.
  RemoveGlobalErrorReportingProcedure({&TReports::Take, &reports});
  EXPECT_EQ(archive.GetLogCount(), 0);
  // The damaged file is moved byte for byte, so nothing that might be recovered from it is lost.
  EXPECT_EQ(Bytes(dir_ + "/build.2.qll8"), damaged);
  EXPECT_EQ(Bytes(dir_ + "/build.1.qll8"), "taken");
  ASSERT_EQ(reports.Texts.size(), 1u);
  EXPECT_NE(reports.Texts[0].find(u"The log file build.qll8 is corrupt."), String::npos);
  EXPECT_NE(reports.Texts[0].find(u"The corrupt log file will be renamed to " + Path("build.2.qll8")), String::npos);
}

// ---- I/O errors: a file system that fills up, as a VFS in front of the real one

std::atomic<bool> gDiskFull{false};
// Set by the TFullDiskVfs constructor; the forwarding functions and ShimOpen need it before their
// first call.
sqlite3_vfs* gRealVfs = nullptr;

// The lambda reads gRealVfs when it is called, not here, where it is still null.
const sqlite_forward::TLower gLower{[] { return gRealVfs; }};
const sqlite3_io_methods gForward = sqlite_forward::ForwardingMethods();
// A copy of gForward with xWrite replaced. gForward itself stays unchanged, so the replacement can
// pass writes on through it.
sqlite3_io_methods gShimMethods;

// Opens the real file inside the block SQLite allocated for ours: the shim's TFile comes first,
// the real VFS's file object right behind it. szOsFile is set to the sum of both sizes for this.
int ShimOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto shim = reinterpret_cast<sqlite_forward::TFile*>(file);
  shim->Real = reinterpret_cast<sqlite3_file*>(shim + 1);
  const int rc = gRealVfs->xOpen(gRealVfs, name, shim->Real, flags, outFlags);
  // Null methods tell SQLite that there is no open file to close.
  file->pMethods = rc == SQLITE_OK && shim->Real->pMethods ? &gShimMethods : nullptr;
  return rc;
}

// Puts itself in front of the default VFS for as long as it lives. It must be made before the
// archive opens and outlive it, so tests declare it first.
class TFullDiskVfs {
 public:
  TFullDiskVfs() {
    // Asked for before our own VFS is registered as the default; afterwards this would find ours,
    // and forwarding would call itself.
    gRealVfs = sqlite3_vfs_find(nullptr);
    gShimMethods = gForward;
    gShimMethods.xWrite = [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
      // Only xWrite fails, and the flag is read at each call, so a test can fill the disk and free
      // it again while the file stays open.
      return gDiskFull ? SQLITE_FULL : gForward.xWrite(f, data, amount, offset);
    };
    FVfs = sqlite_forward::ForwardingVfs(gLower);
    FVfs.zName = "ql-full-disk";
    FVfs.szOsFile = static_cast<int>(sizeof(sqlite_forward::TFile)) + gRealVfs->szOsFile;
    FVfs.xOpen = ShimOpen;
    sqlite3_vfs_register(&FVfs, 1);
  }
  ~TFullDiskVfs() {
    // The flag is global, so it is cleared here even when a test leaves early on a failed
    // assertion.
    gDiskFull = false;
    sqlite3_vfs_unregister(&FVfs);
    // Makes the real VFS the default again for the tests that follow.
    sqlite3_vfs_register(gRealVfs, 1);
  }

 private:
  sqlite3_vfs FVfs;
};

TEST_F(LogArchiveFaults, AFullDiskStopsTheBuildsLogButNotTheBuild) {
  TFullDiskVfs vfs;
  TReports reports;
  AssignGlobalErrorReportingProcedure({&TReports::Take, &reports});
  auto a = OpenArchive();
  const TDateTime t = At(2026, 1, 1);
  StartBuildOfMain(*a, t);
  const String cut = CurrentBuildID(*a);
  gDiskFull = true;
  // Raises nothing even with the disk full, since the row is held in memory until the commit,
  // which is where the error comes out.
  a->Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"n", u"T", u"a", 1, 0, 1, bsRunning, t, false);
  try {
    a->Receiver_CommitLog();
    FAIL() << "a commit on a full disk";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), u"database or disk is full");
    EXPECT_FALSE(a->RecoverFromBrokenLogFile(e));  // not corruption: nothing is moved
  }
  // The rest of the build goes on without its log.
  a->Receiver_LogMessage(u"{A}", 1, u"lost", TStatusTag::Information, t);
  a->Receiver_EndBuild(true, t, false, String(), 0);
  a->WaitForBuildFinish();
  EXPECT_TRUE(a->GetIsOpen());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/build.1.qll8"));
  // The host heard of it once, with the file and the reason.
  EXPECT_EQ(reports.Texts, std::vector<String>{u"Log " + Path("build.qll8") +
                                               u" : database or disk is full - the rest of the build is not recorded"});
  // With room again the next build is written, and the cut one reads as cut off.
  gDiskFull = false;
  RecordBuild(*a, At(2026, 1, 2));
  RemoveGlobalErrorReportingProcedure({&TReports::Take, &reports});
  EXPECT_EQ(reports.Texts.size(), 1u);
  EXPECT_EQ(a->GetLogCount(), 2);  // the first build's row was committed at its start
  a->Close();
  const std::string file = dir_ + "/build.qll8";
  EXPECT_EQ(Scalar(file, "PRAGMA integrity_check"), "ok");
  // The three columns are joined into one text: the LastError "BUILD TERMINATED", then
  // BuildStopped 1 and Result 0, which gives "BUILD TERMINATED10".
  EXPECT_EQ(Scalar(file, "SELECT LastError || BuildStopped || Result FROM \"build:QLBuildHistory\" WHERE BuildID = '" +
                             ToUtf8(cut) + "'"),
            "BUILD TERMINATED10");
}

// Another program reading the file while a build is written: a reader's snapshot holds the
// log's checkpoints back but not its writes, and a program that would write meets a busy file.
TEST_F(LogArchiveFaults, AReaderHoldingTheFileDuringABuildNeitherStopsNorBreaksTheLog) {
  auto a = OpenArchive();
  const TDateTime t = At(2026, 1, 1);
  StartBuildOfMain(*a, t);
  a->Receiver_CommitLog();
  const std::string file = dir_ + "/build.qll8";
  const std::string count = "SELECT count(*) FROM \"build\" WHERE LogType = 3";
  sqlite3* reader = nullptr;
  // A connection past the archive's own code, opened for writing because it tries a DELETE further
  // down.
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Answers the first column of the first row, or an empty string when the statement fails. The
  // text is copied before sqlite3_finalize, which frees it.
  const auto scalar = [&](const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(reader, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    return value;
  };
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  // BEGIN alone takes no snapshot; this first read does. Without it the count after the loop would
  // see the new rows.
  EXPECT_EQ(scalar(count.c_str()), "0");
  for (int i = 1; i <= 2000; ++i) {
    a->Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"n", u"T", u"a", i, 0, 1, bsRunning, t, false);
    a->Receiver_EndAction(u"{A}", u"{T}", i, 1, true, bsCompleted, t, false);
    // Commits fall at 500, 1000, 1500 and 2000, so no row is still held when the reader counts.
    if (i % 500 == 0) a->Receiver_CommitLog();
  }
  EXPECT_EQ(scalar(count.c_str()), "0");  // the reader's snapshot stands
  ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(scalar(count.c_str()), "2000");

  // A program that wants to write meanwhile is told that the file is busy; the log goes on.
  sqlite3_busy_timeout(reader, 50);
  // The reader waits its 50 ms and gives up. The busy result means that the archive holds the
  // write lock here, although it has just committed.
  EXPECT_EQ(sqlite3_exec(reader, "DELETE FROM \"build\"", nullptr, nullptr, nullptr), SQLITE_BUSY);
  a->Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"n", u"T", u"a", 2001, 0, 1, bsRunning, t, false);
  EXPECT_NO_THROW(a->Receiver_CommitLog());
  sqlite3_close(reader);
  a->Receiver_EndBuild(true, t, false, String(), 0);
  a->WaitForBuildFinish();
  a->Close();
  EXPECT_EQ(Scalar(file, "PRAGMA integrity_check"), "ok");
  // 2000 rows from the loop and one after the refused DELETE, which therefore removed nothing.
  EXPECT_EQ(Scalar(file, count), "2001");
}

TEST_F(LogArchiveFaults, ACreationCutShortLeavesNoFileAndAnEmptyFileIsNoArchive) {
  {
    TFullDiskVfs vfs;
    // Full from the start, so it is the creation of the file that fails.
    gDiskFull = true;
    TQLLogArchive archive;
    EXPECT_FALSE(archive.Open(Path("build.qll8"), false, nullptr));
    EXPECT_TRUE(StartsStr(u"Error creating log file!", archive.GetErrorMessage())) << ToUtf8(archive.GetErrorMessage());
  }
  // Neither the archive nor a temporary or lock file may be left. The VFS is already gone here, so
  // the second half runs on the real disk.
  EXPECT_EQ(Files(dir_), (std::map<std::string, std::string>{}));
  // An empty file, as a crash of an older creation or a `touch` leaves it, is made an archive.
  std::ofstream(dir_ + "/build.qll8").close();
  auto a = OpenArchive();
  RecordBuild(*a, At(2026, 1, 1));
  EXPECT_EQ(a->GetLogCount(), 1);
  a->Close();
  EXPECT_EQ(Files(dir_).count("build.qll8.new"), 0u);
}

// ---- a writer killed at random points

// Run by the test below in a process of its own: records one endless build into the archive
// named by QL_LOGARCHIVE_CRASH_CHILD and prints the number of actions committed so far after
// each commit.
TEST(LogArchiveCrash, DISABLED_Writer) {
  const char* path = getenv("QL_LOGARCHIVE_CRASH_CHILD");
  ASSERT_TRUE(path);
  TQLLogArchive a;
  ASSERT_TRUE(a.Open(FromUtf8(path), false, nullptr));
  const TDateTime t = Now();
  a.Receiver_StartBuild(u"crash", t, false, String(), false, String());
  a.Receiver_StartActionList(u"{T}", String(), u"Main", 1, 0, t);
  for (int i = 1; i < 1000000; ++i) {
    a.Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"n", u"T", u"step", i, 0, 1, bsRunning, t, false);
    for (int m = 0; m < 3; ++m) a.Receiver_LogMessage(u"{A}", i, u"line", TStatusTag::Information, t);
    a.Receiver_EndAction(u"{A}", u"{T}", i, 1, true, bsCompleted, t, false);
    if (i % 7 == 0) {
      a.Receiver_CommitLog();
      const std::string line = std::to_string(i) + "\n";
      // Written straight to the descriptor, since buffered output could be lost with the process.
      // It comes after the commit, so a number the parent has read stands for rows already in the
      // file.
      ASSERT_EQ(write(1, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
  }
}

TEST_F(LogArchiveFaults, AWriterKilledAtRandomPointsLosesNoCommittedRow) {
  const char* pointsText = getenv("QL_LOGARCHIVE_CRASH_POINTS");
  // Three kills unless the environment asks for more; zero or text that is no number becomes one.
  const int points = pointsText ? std::max(1, atoi(pointsText)) : 3;
  // A fixed seed, so each run draws the same thresholds and delays. Where the kill lands still
  // depends on scheduling.
  std::mt19937 random(20261215);
  for (int point = 0; point < points; ++point) {
    const std::string file = dir_ + "/crash" + std::to_string(point) + ".qll8";
    const int killAfter = std::uniform_int_distribution<int>(1, 120)(random);
    int out[2];
    // Close-on-exec keeps both pipe ends out of the child. Its copy on descriptor 1, made by dup2,
    // does not inherit the flag and is the only one it has.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Must come before the spawn, which hands over `environ` as it is at that moment.
    setenv("QL_LOGARCHIVE_CRASH_CHILD", file.c_str(), 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LogArchiveCrash.DISABLED_Writer";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ), 0);
    unsetenv("QL_LOGARCHIVE_CRASH_CHILD");
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read returns 0 once the child is gone, instead of
    // waiting for ever.
    close(out[1]);
    int committed = 0;
    std::string pending;
    char buffer[256];
    // The writer reports every seventh action: with killAfter 10, a report of 7 reads on and 14
    // ends the loop.
    while (committed < killAfter) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      // Takes whole lines only; a number cut by the end of a read stays in `pending` until its
      // rest arrives. Lines that do not begin with a digit are the test framework's own output.
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
        if (pending[0] != '[' && isdigit(static_cast<unsigned char>(pending[0])))
          committed = std::max(committed, atoi(pending.c_str()));
    }
    // Up to 3 ms more, so that the kill falls anywhere in the following batches and not just after
    // a report.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(out[0]);
    // A child that failed an assertion would exit by itself, and the checks below would then say
    // nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";
    ASSERT_GE(committed, killAfter);

    TQLLogArchive a;
    ASSERT_TRUE(a.Open(FromUtf8(file), false, nullptr)) << ToUtf8(a.GetErrorMessage());
    EXPECT_EQ(a.InterruptedBuilds().size(), 1u);
    a.Close();
    const std::string base = "crash" + std::to_string(point);
    EXPECT_EQ(Scalar(file, "PRAGMA integrity_check"), "ok");
    // At least, not exactly: the writer may have committed further batches that were never read
    // from the pipe.
    EXPECT_GE(std::stoi(Scalar(file, "SELECT count(*) FROM \"" + base + "\" WHERE LogType = 3")), committed);
    // Three messages were logged for each action before its commit.
    EXPECT_GE(std::stoi(Scalar(file, "SELECT count(*) FROM \"" + base + ":QLMessages\"")), 3 * committed);
    EXPECT_EQ(Scalar(file, "SELECT LastError || BuildStopped || Result FROM \"" + base + ":QLBuildHistory\""),
              "BUILD TERMINATED10");
  }
}

// Run by the test below in a process of its own: drops the retired builds of the archive named by
// QL_LOGARCHIVE_PURGE_CHILD three rows a step, printing the step's number after each, then waits
// to be killed.
TEST(LogArchiveCrash, DISABLED_Purger) {
  const char* path = getenv("QL_LOGARCHIVE_PURGE_CHILD");
  ASSERT_TRUE(path);
  TQLLogArchive a;
  ASSERT_TRUE(a.Open(FromUtf8(path), false, nullptr));
  // Each call is a transaction of its own here, as no build is being written. The call that finds
  // nothing left ends the loop without printing its number.
  for (int step = 1; a.PurgeRetiredBuilds(3); ++step) {
    const std::string line = std::to_string(step) + "\n";
    ASSERT_EQ(write(1, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  ASSERT_EQ(write(1, "done\n", 5), 5);
  // Stays alive even when all is purged, so the parent's check that a signal ended the process
  // holds in that case too.
  for (;;) pause();
}

// A process killed while it drops retired builds leaves a sound file: the kept builds whole, no
// message without its row, and what is left of the retired builds dropped by the next writer.
TEST_F(LogArchiveFaults, APurgeKilledAtRandomPointsLeavesTheKeptBuildsWholeAndTheRestForLater) {
  const std::string original = dir_ + "/purge.qll8";
  {
    TQLLogArchive a;
    ASSERT_TRUE(a.Open(FromUtf8(original), false, nullptr));
    // With 27 builds to come, two go over the maximum and are retired.
    a.SetMaxEntries(25);
    for (int build = 0; build < 27; ++build) {
      const TDateTime t = At(2026, 1, 1) + build;
      StartBuildOfMain(a, t);
      for (int i = 1; i <= 300; ++i) {
        a.Receiver_StartAction(u"{A}", u"{A}", u"{T}", String(), u"n", u"T", u"step", i, 0, 1, bsRunning, t, false);
        a.Receiver_LogMessage(u"{A}", i, u"line", TStatusTag::Information, t);
        a.Receiver_EndAction(u"{A}", u"{T}", i, 1, true, bsCompleted, t, false);
      }
      a.Receiver_EndBuild(true, t, false, String(), 0);
    }
  }
  const std::string kept =
      "SELECT count(*) FROM \"purge\" m JOIN \"purge:QLBuildHistory\" h ON h.BuildID = m.BuildID"
      " WHERE h.Deleted = 0";
  const std::string retired =
      "SELECT count(*) FROM \"purge\" m JOIN \"purge:QLBuildHistory\" h ON h.BuildID = m.BuildID"
      " WHERE h.Deleted = 1";
  // Messages whose parent row is gone, as a purge that split a row from its messages would leave
  // them.
  const std::string strays =
      "SELECT count(*) FROM \"purge:QLMessages\" WHERE ParentID NOT IN (SELECT LogID FROM \"purge\")";
  // Each build's end dropped a step of what waited: the 26th's end the first build's rows but
  // some, the 27th's those.
  ASSERT_EQ(Scalar(original, kept), std::to_string(25 * 302));
  // One less than a whole build's 302 rows, because retiring a build drops its build row at once;
  // the other 301 wait for the purge.
  ASSERT_EQ(Scalar(original, retired), std::to_string(301));
  // Read after the archive has closed, and used as the same starting point for every round.
  const std::string bytes = Bytes(original);

  std::mt19937 random(20261217);
  for (int point = 0; point < 3; ++point) {
    // A folder for each round instead of a new file name: the tables are named after the file, and
    // the queries above expect "purge".
    const std::string file = dir_ + "/purge" + std::to_string(point) + "/purge.qll8";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    // At three rows a step, twelve steps are 36 of the 301 rows, so there is usually plenty left
    // to drop when the kill comes.
    const int killAfter = std::uniform_int_distribution<int>(1, 12)(random);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    setenv("QL_LOGARCHIVE_PURGE_CHILD", file.c_str(), 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=LogArchiveCrash.DISABLED_Purger";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ), 0);
    unsetenv("QL_LOGARCHIVE_PURGE_CHILD");
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    int steps = 0;
    std::string pending;
    char buffer[256];
    while (steps < killAfter) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
        if (isdigit(static_cast<unsigned char>(pending[0]))) steps = std::max(steps, atoi(pending.c_str()));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(out[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(steps, killAfter);

    EXPECT_EQ(Scalar(file, "PRAGMA integrity_check"), "ok");
    // Checked before an archive opens the file again, so this is the state the kill left and not
    // one put right by the next open.
    EXPECT_EQ(Scalar(file, kept), std::to_string(25 * 302));
    EXPECT_EQ(Scalar(file, strays), "0");
    // Steps read from the pipe are committed: after 4 of them at most 301 - 12 = 289 rows may
    // remain. Fewer is fine, as the purger ran on until the kill.
    EXPECT_LE(std::stoi(Scalar(file, retired)), 301 - 3 * killAfter);
    TQLLogArchive a;
    ASSERT_TRUE(a.Open(FromUtf8(file), false, nullptr)) << ToUtf8(a.GetErrorMessage());
    EXPECT_EQ(a.GetLogCount(), 25);
    // The new writer takes up the rest from what the file marks as deleted, with nothing handed
    // over from the killed process.
    while (a.PurgeRetiredBuilds(100)) {
    }
    a.Close();
    EXPECT_EQ(Scalar(file, retired), "0");
    EXPECT_EQ(Scalar(file, kept), std::to_string(25 * 302));
  }
}

}  // namespace
}  // namespace ql::logtest
