// The file mutex across processes and threads, its name, and where its lock files live.
#include "core/foundation/FileMutex.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "base/Exception.h"
#include "platform/win/NamedMutex.h"
#include "tests/support/TempFolder.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

class FileMutexTest : public testsupport::TTempFolderTest {
 protected:
  FileMutexTest() : TTempFolderTest("mutex") {}
  void SetUp() override {
    env_.Set("QL_MACHINE_DIR", dir_ + "/machine");
    env_.Set("XDG_RUNTIME_DIR", dir_ + "/run");
    fs::create_directories(dir_ + "/run");
    fs::permissions(dir_ + "/run", fs::perms::owner_all);
    file_ = FromUtf8(dir_ + "/shared/Quillon8.ini");
  }

  // Forks a child that takes the mutex, reports 'L', and holds it until told to go (or killed).
  pid_t StartHolder(int toParent[2], int toChild[2], bool reportRelease) {
    EXPECT_EQ(pipe(toParent), 0);
    EXPECT_EQ(pipe(toChild), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(toParent[0]);
      close(toChild[1]);
      try {
        TFileMutex m;
        m.Acquire(file_);
        (void)!write(toParent[1], "L", 1);
        char c;
        (void)!read(toChild[0], &c, 1);
        if (reportRelease) (void)!write(toParent[1], "R", 1);
        m.Release();
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    close(toParent[1]);
    close(toChild[0]);
    char c = 0;
    EXPECT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'L');
    return pid;
  }

  String file_;
};

String TimeoutText(const String& file) { return u"Timed out waiting 100ms for lock on file " + file; }

TEST_F(FileMutexTest, SecondProcessTimesOutAndGetsTheLockWhenTheHolderDies) {
  int toParent[2], toChild[2];
  const pid_t pid = StartHolder(toParent, toChild, false);

  TFileMutex second;
  EXPECT_EQ(second.Timeout(), 40000u);
  second.SetTimeout(100);
  try {
    second.Acquire(file_);
    ADD_FAILURE() << "acquired while another process holds it";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), TimeoutText(file_));
  }
  EXPECT_FALSE(second.Owned());

  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  second.SetTimeout(5000);
  EXPECT_TRUE(second.Acquire(file_));
  EXPECT_TRUE(second.Owned());
  second.Release();
  close(toParent[0]);
  close(toChild[1]);
}

TEST_F(FileMutexTest, SecondProcessWaitsForTheRelease) {
  int toParent[2], toChild[2];
  const pid_t pid = StartHolder(toParent, toChild, true);

  // Let the holder go from another thread while this one waits in Acquire.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)!write(toChild[1], "G", 1);
  });
  TFileMutex second;
  second.SetTimeout(5000);
  EXPECT_TRUE(second.Acquire(file_));
  release.join();
  char c = 0;
  EXPECT_EQ(read(toParent[0], &c, 1), 1);
  EXPECT_EQ(c, 'R');  // the holder had released before Acquire returned
  second.Release();
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(toParent[0]);
  close(toChild[1]);
}

TEST_F(FileMutexTest, AStoppedWaiterDoesNotHoldUpThoseBehindIt) {
  int toParent[2], toChild[2];
  const pid_t holder = StartHolder(toParent, toChild, true);
  const pid_t waiter = fork();
  ASSERT_GE(waiter, 0);
  if (waiter == 0) {
    try {
      TFileMutex m;
      m.SetTimeout(20000);
      m.Acquire(file_);
    } catch (...) {
    }
    _exit(0);
  }
  struct Reap {
    pid_t pid;
    void Now() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = 0;
    }
    ~Reap() { Now(); }
  } reap{waiter};
  // Queued first, then stopped while the holder lets go: the next in line takes the lock out of
  // turn instead of timing out behind it. A waiter's place in the queue is a record lock on the
  // lock file; the holder has only the flock, so any record lock there is the waiter's.
  const std::string lock = win::TNamedMutex::LockFileFor(TFileMutex::MutexName(file_));
  const auto queued = [&] {
    const int fd = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock any{};
    any.l_type = F_WRLCK;
    any.l_whence = SEEK_SET;
    const bool held = fcntl(fd, F_OFD_GETLK, &any) == 0 && any.l_type != F_UNLCK;
    close(fd);
    return held;
  };
  for (int i = 0; i < 1000 && !queued(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(queued());
  kill(waiter, SIGSTOP);
  (void)!write(toChild[1], "G", 1);
  char c = 0;
  EXPECT_EQ(read(toParent[0], &c, 1), 1);
  TFileMutex next;
  next.SetTimeout(5000);
  EXPECT_NO_THROW(next.Acquire(file_));
  EXPECT_TRUE(next.Owned());
  next.Release();
  waitpid(holder, nullptr, 0);
  close(toParent[0]);
  close(toChild[1]);
  // The lock file stayed for the waiter; once it is gone, the next one to let go removes it.
  EXPECT_TRUE(fs::exists(lock));
  reap.Now();
  EXPECT_TRUE(next.Acquire(file_));
  next.Release();
  EXPECT_FALSE(fs::exists(lock));
}

TEST_F(FileMutexTest, ThreadsExcludeEachOtherAndOneThreadMayNest) {
  TFileMutex outer, inner;
  ASSERT_TRUE(outer.Acquire(file_));
  EXPECT_TRUE(inner.Acquire(file_));  // the owning thread gets it again
  inner.Release();

  bool timedOut = false;
  std::thread other([&] {
    TFileMutex m;
    m.SetTimeout(100);
    try {
      m.Acquire(file_);
    } catch (const Exception& e) {
      timedOut = e.Message() == TimeoutText(file_);
    }
  });
  other.join();
  EXPECT_TRUE(timedOut);  // still held by outer after the nested release

  outer.Release();
  outer.Release();  // twice: nothing
  TFileMutex never;
  never.Release();
  std::thread after([&] {
    TFileMutex m;
    m.SetTimeout(1000);
    EXPECT_TRUE(m.Acquire(file_));
  });
  after.join();
}

TEST(FileMutexNameTest, LastUnitsWithoutBackslashes) {
  String path = u"C:\\";
  while (path.size() < 300) path += u"dir\\";
  path.resize(300);
  String expected = u"Global\\";
  for (Char c : StringView(path).substr(300 - 253))
    if (c != u'\\') expected += c;
  EXPECT_EQ(TFileMutex::MutexName(path), expected);

  const String exact(253, u'x');
  EXPECT_EQ(TFileMutex::MutexName(exact), u"Global\\" + exact);
  EXPECT_EQ(TFileMutex::MutexName(u"C:\\a\\b.ini"), u"Global\\C:ab.ini");
  EXPECT_EQ(TFileMutex::MutexName(u"/etc/a.ini"), u"Global\\/etc/a.ini");
}

// The folder a lock file is in, with a trailing '/'.
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

TEST_F(FileMutexTest, LockFilesAreDigestNamedAndNeverFollowLinks) {
  // A machine-wide name is shared by all users through the system's lock folder where it is
  // usable, else it stays in the private runtime folder; never in the machine settings folder.
  const std::string lock = win::TNamedMutex::LockFileFor(u"Global\\../../evil");
  const std::string folder = FolderOf(lock);
  const std::string shared = "/run/lock/Quillon8-", own = dir_ + "/run/Quillon8/";
  const bool inShared = lock.rfind(shared, 0) == 0;
  ASSERT_TRUE(inShared || folder == own) << lock;
  const std::string name = lock.substr(inShared ? shared.size() : own.size());
  EXPECT_EQ(name.size(), 64u + 5u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 64u);
  EXPECT_EQ(name.substr(64), ".lock");

  // A link planted where the lock file goes is refused, and its target is left alone.
  const String planted = FromUtf8(dir_ + "/planted.ini");
  const std::string plantedLock = win::TNamedMutex::LockFileFor(TFileMutex::MutexName(planted));
  ASSERT_EQ(symlink((dir_ + "/target").c_str(), plantedLock.c_str()), 0);
  struct Unplant {
    std::string path;
    ~Unplant() { unlink(path.c_str()); }
  } unplant{plantedLock};
  TFileMutex m;
  try {
    m.Acquire(planted);
    ADD_FAILURE() << "followed a link";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind(u"Cannot Create Mutex : ", 0), 0u) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir_ + "/target"));
}

TEST_F(FileMutexTest, OtherNamesLockInThePrivateRuntimeFolderAndNothingInTheMachineFolder) {
  const std::string lock = win::TNamedMutex::LockFileFor(u"Local\\x");
  const std::string folder = dir_ + "/run/Quillon8/";
  ASSERT_EQ(FolderOf(lock), folder);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  TFileMutex m;
  EXPECT_TRUE(m.Acquire(file_));
  m.Release();
  EXPECT_FALSE(fs::exists(dir_ + "/machine"));
}

TEST_F(FileMutexTest, TheLastHolderRemovesTheLockFile) {
  const std::string lock = win::TNamedMutex::LockFileFor(TFileMutex::MutexName(file_));
  TFileMutex m;
  ASSERT_TRUE(m.Acquire(file_));
  EXPECT_TRUE(fs::exists(lock));
  m.Release();
  EXPECT_FALSE(fs::exists(lock));

  // With another process waiting, the file stays for it; it goes once that one lets go.
  int toParent[2], toChild[2];
  const pid_t pid = StartHolder(toParent, toChild, true);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    (void)!write(toChild[1], "G", 1);
  });
  TFileMutex second;
  second.SetTimeout(5000);
  EXPECT_TRUE(second.Acquire(file_));
  release.join();
  EXPECT_TRUE(fs::exists(lock));
  second.Release();
  EXPECT_FALSE(fs::exists(lock));
  waitpid(pid, nullptr, 0);
  close(toParent[0]);
  close(toChild[1]);
}

TEST_F(FileMutexTest, ProcessesExcludeEachOtherWhileTheLockFileComesAndGoes) {
  // Eight processes take the lock over and over, often finding nobody else there, so the file
  // is removed and made anew all the time. Inside the lock each one claims a marker that only
  // one may hold; a second holder would find it taken.
  constexpr int kProcesses = 8;
  constexpr int kRounds = 40;
  const std::string marker = dir_ + "/held";
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int clashes = 0;
      try {
        for (int i = 0; i < kRounds; ++i) {
          TFileMutex m;
          m.SetTimeout(10000);
          m.Acquire(file_);
          const int fd = open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
          if (fd < 0) {
            ++clashes;
          } else {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            close(fd);
            unlink(marker.c_str());
          }
          m.Release();
          std::this_thread::sleep_for(std::chrono::microseconds(50 * ((i + p) % 5)));
        }
      } catch (...) {
        _exit(100);
      }
      _exit(clashes);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "clashes (100: an error)";
  }
  EXPECT_FALSE(fs::exists(win::TNamedMutex::LockFileFor(TFileMutex::MutexName(file_))));
}

}  // namespace
}  // namespace ql
