// The per-build temporary folder and the removal of those left by processes that are gone.
#include "core/foundation/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "core/foundation/Path.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

namespace {

constexpr char kPrefix[] = "qlbuild-";
// Locked for the folder's life by the process that made it: a lock seen from every pid namespace,
// where the pid in the name may be another process's.
constexpr char kLockName[] = ".qllock";

std::string TempRoot() {
  std::string folder = ToUtf8(TPathUtils::GetTemporaryPath());
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

// The process's start time in clock ticks since boot ("/proc/<pid>/stat", field 22); empty
// when the process is gone.
std::string StartTime(const std::string& pid) {
  const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char buf[1024];
  const ssize_t got = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (got <= 0) return std::string();
  const std::string stat(buf, static_cast<size_t>(got));
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return std::string();
  // Fields after the command: state is field 3, the start time field 22.
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return std::string();
  const size_t end = stat.find(' ', at + 1);
  return stat.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

struct TState {
  std::mutex Lock;
  std::string Folder;  // with the trailing slash; empty until made
  pid_t Owner = 0;
  int LockFd = -1;
  ~TState() {
    // A forked child that exits normally leaves its parent's folder alone.
    if (!Folder.empty() && Owner == ::getpid()) {
      RealFileSystem().RemoveTree(Folder);
    }
    Unlock();
  }
  void Unlock() {
    if (LockFd >= 0) ::close(LockFd);
    LockFd = -1;
  }
};

TState& State() {
  static TState state;
  return state;
}

}  // namespace

String TBuildTempFolder::Path() {
  TState& state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  if (!state.Folder.empty()) {
    // Made again should something have removed it.
    struct stat st;
    if (::lstat(state.Folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return FromUtf8(state.Folder);
    state.Folder.clear();
  }
  const std::string root = TempRoot();
  const std::string pid = std::to_string(::getpid());
  std::string name = root + kPrefix + pid + "-" + StartTime(pid) + "-XXXXXX";
  if (!::mkdtemp(name.data())) return FromUtf8(root);
  state.Unlock();
  state.LockFd = ::open((name + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (state.LockFd >= 0 && ::flock(state.LockFd, LOCK_EX | LOCK_NB) != 0) state.Unlock();
  state.Folder = name + "/";
  state.Owner = ::getpid();
  return FromUtf8(state.Folder);
}

String TBuildTempFolder::MakeFolder(const String& prefix) {
  std::string name = ToUtf8(Path() + prefix) + "XXXXXX";
  if (!::mkdtemp(name.data())) return String();
  return FromUtf8(name + "/");
}

int TBuildTempFolder::RemoveOrphans() {
  const std::string root = TempRoot();
  int removed = 0;
  TDirectoryListing entries;
  RealFileSystem().ListDirectory(root, entries, false);
  for (const TDirectoryListing::TEntry& entry : entries.Entries) {
    const std::string name(entries.Name(entry));
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) continue;
    // "qlbuild-<pid>-<start>-<random>"
    const size_t pidEnd = name.find('-', sizeof kPrefix - 1);
    const size_t startEnd = pidEnd == std::string::npos ? pidEnd : name.find('-', pidEnd + 1);
    if (startEnd == std::string::npos) continue;
    const std::string pid = name.substr(sizeof kPrefix - 1, pidEnd - (sizeof kPrefix - 1));
    const std::string start = name.substr(pidEnd + 1, startEnd - pidEnd - 1);
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st;
    const std::string path = root + name;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    // The folder's lock decides where it has one: held, its process still runs (in this pid
    // namespace or another). Taken, it is held while the folder goes.
    const int lock = ::open((path + "/" + kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lock >= 0) {
      const bool held = ::flock(lock, LOCK_EX | LOCK_NB) != 0;
      if (!held && RealFileSystem().RemoveTree(path)) ++removed;
      ::close(lock);
      continue;
    }
    // Without one (a folder being made, or made by an older build): the pid and its start time.
    const std::string now = StartTime(pid);
    if (!now.empty() && now == start) continue;  // its process still runs
    if (RealFileSystem().RemoveTree(path)) ++removed;
  }
  return removed;
}

void TBuildTempFolder::Remove() {
  TState& state = State();
  std::lock_guard<std::mutex> guard(state.Lock);
  if (state.Folder.empty()) return;
  RealFileSystem().RemoveTree(state.Folder);
  state.Folder.clear();
  state.Unlock();
}

}  // namespace ql
