// Named mutexes through flock. A "Global\" name's lock file lives in the system's lock folder
// (/run/lock), so that processes of every user exclude each other: that folder is root's and
// sticky, so anyone may create a lock file there but only its owner (or root) can remove or
// replace it, which is the protection a folder only its owner can write would give. Where that
// folder is missing or unsafe, and for every other name, the lock file lives in the caller's
// private runtime folder (mode 0700). The file name is a SHA-256 digest of the mutex name, so no
// name can point the lock anywhere else. The last holder removes the file as it lets go.
#include "platform/win/NamedMutex.h"

#include <errno.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win/ShellFolders.h"

namespace ql::win {

namespace {

constexpr std::chrono::milliseconds kPollInterval(1);
constexpr std::chrono::milliseconds kStaleProbeInterval(100);

std::string Digest(StringView name) {
  const std::string bytes = ToUtf8(name);
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx, sizeof digest, digest);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

constexpr char kSystemLockFolder[] = "/run/lock";

// A real folder of root's (or ours) that we may create files in, where nobody else can remove or
// replace our files: not writable by others, or sticky.
bool IsSharedLockFolder(const char* dir) {
  struct stat st {};
  if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != 0 && st.st_uid != geteuid()) return false;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) return false;
  return access(dir, W_OK | X_OK) == 0;
}

bool IsGlobalName(StringView name) { return name.substr(0, 7) == u"Global\\"; }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True while `path` still names the file open on fd: the last holder of a lock file removes it,
// so a waiter may have locked a file that is no longer there.
bool StillNamedBy(int fd, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(open, named);
}

// Opens the lock file without following links. Read-only access suffices for flock, which lets
// other users share a machine lock file they cannot write.
int OpenLockFile(const std::string& path, bool create = true) {
  int fd = open(path.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  // Others in a shared folder must be able to open it whatever our umask.
  if (st.st_uid == geteuid() && (st.st_mode & 0777) != 0644) fchmod(fd, 0644);
  return fd;
}

// Waiters queue by ticket: a read lock on one byte of the lock file, at an offset taken from the
// monotonic clock when the wait begins. A waiter goes for the flock only once no earlier ticket is
// left, and drops its ticket when it has the flock; so a process that releases and asks again
// queues behind everyone already waiting instead of taking the lock back before they look. A
// waiter that dies drops its ticket with its descriptor. Tickets are locks of the open file
// description, which Linux keeps apart from flock: they only order, the flock alone excludes (two
// tickets of one instant both go for it). A read lock and the test for earlier ones need only
// read access to the file.
class TTicket {
 public:
  explicit TTicket(int fd) : fd_(fd) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    offset_ = kQueueStart + static_cast<off_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    struct flock ticket = Range(F_RDLCK, offset_, 1);
    placed_ = fcntl(fd_, F_OFD_SETLK, &ticket) == 0;  // without one the wait is merely unordered
  }
  ~TTicket() { Drop(); }
  TTicket(const TTicket&) = delete;
  TTicket& operator=(const TTicket&) = delete;

  // No earlier ticket is held.
  bool IsFirst() const {
    if (!placed_) return true;
    struct flock earlier = Range(F_WRLCK, kQueueStart, offset_ - kQueueStart);
    return fcntl(fd_, F_OFD_GETLK, &earlier) != 0 || earlier.l_type == F_UNLCK;
  }
  // Whether any other handle has a ticket on the file open on fd, i.e. waits for it.
  static bool AnyWaiting(int fd) {
    struct flock any = Range(F_WRLCK, kQueueStart, 0);
    return fcntl(fd, F_OFD_GETLK, &any) != 0 || any.l_type != F_UNLCK;
  }
  void Drop() {
    if (!placed_) return;
    placed_ = false;
    const int err = errno;
    struct flock ticket = Range(F_UNLCK, offset_, 1);
    fcntl(fd_, F_OFD_SETLK, &ticket);
    errno = err;
  }

 private:
  static constexpr off_t kQueueStart = 1;
  static struct flock Range(short type, off_t start, off_t length) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    return range;
  }
  int fd_;
  off_t offset_ = 0;
  bool placed_ = false;
};

// Which thread of this process owns which name, and the descriptor that holds its flock.
struct Holder {
  std::thread::id owner;
  int depth = 0;
  int fd = -1;
};

std::mutex& TableLock() {
  static std::mutex m;
  return m;
}

std::map<std::string, Holder>& Table() {
  static std::map<std::string, Holder> t;
  return t;
}

// The owner mark: the holder's process id at the start of the lock file, which tickets (byte
// locks from offset 1 on) never touch. A mark found on taking the lock is an owner that died.
bool TakeOwnerMark(int fd) {
  char mark[32];
  const ssize_t n = pread(fd, mark, sizeof mark, 0);
  const bool abandoned = n > 0;
  const int len = snprintf(mark, sizeof mark, "%ld\n", static_cast<long>(getpid()));
  // A lock file opened read-only (another user's) cannot carry the mark: no abandonment is seen.
  if (pwrite(fd, mark, static_cast<size_t>(len), 0) == len) (void)!ftruncate(fd, len);
  return abandoned;
}

void ClearOwnerMark(int fd) {
  const int err = errno;
  (void)!ftruncate(fd, 0);
  errno = err;
}

}  // namespace

std::string TNamedMutex::LockFileFor(StringView name) {
  const std::string digest = Digest(name);
  if (IsGlobalName(name) && IsSharedLockFolder(kSystemLockFolder))
    return std::string(kSystemLockFolder) + "/Quillon8-" + digest + ".lock";
  const std::string dir = ToUtf8(GetUserRuntimeFolder());
  if (dir.empty()) return {};
  return dir + "/" + digest + ".lock";
}

TNamedMutex::~TNamedMutex() { Close(); }

bool TNamedMutex::Open(StringView name, bool create) {
  Close();
  key_ = LockFileFor(name);
  if (key_.empty()) {
    errno = EACCES;
    return false;
  }
  fd_ = OpenLockFile(key_, create);
  return fd_ >= 0;
}

TWaitResult TNamedMutex::Wait(uint32_t timeoutMs) {
  if (owned_) return TWaitResult::Signaled;
  abandoned_ = false;
  if (fd_ < 0) {
    errno = EBADF;
    return TWaitResult::Failed;
  }
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(key_);
    if (it != Table().end() && it->second.owner == std::this_thread::get_id()) {
      ++it->second.depth;
      owned_ = nested_ = true;
      return TWaitResult::Signaled;
    }
  }
  // flock has no time-out: poll. The turn comes from the tickets, not from who looks first, so
  // every waiter looks as often. A waiter ahead that never takes its turn (a stopped process) must
  // not hold up the rest: a lock found free at two probes in a row is taken out of turn.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    TTicket ticket(fd_);
    auto probeAt = Clock::now() + kStaleProbeInterval;
    bool freeAtLastProbe = false;
    for (;;) {
      const bool first = ticket.IsFirst();
      const auto now = Clock::now();
      const bool probe = !first && now >= probeAt;
      if (first || probe) {
        const bool free = flock(fd_, LOCK_EX | LOCK_NB) == 0;
        if (!free && errno != EWOULDBLOCK && errno != EINTR) return TWaitResult::Failed;
        if (free && (first || freeAtLastProbe)) break;
        if (free) flock(fd_, LOCK_UN);
        if (probe) {
          freeAtLastProbe = free;
          probeAt = now + kStaleProbeInterval;
        }
      }
      if (now >= deadline) return TWaitResult::Timeout;
      std::this_thread::sleep_for(std::min<Clock::duration>(kPollInterval, deadline - now));
    }
    ticket.Drop();
    // The holder before us may have removed the file we locked; whoever holds the file the name
    // gives now is the owner, so start over on that one.
    if (StillNamedBy(fd_, key_)) break;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = OpenLockFile(key_);
    if (fd_ < 0) return TWaitResult::Failed;
    if (Clock::now() >= deadline) return TWaitResult::Timeout;
  }
  abandoned_ = TakeOwnerMark(fd_);
  std::lock_guard<std::mutex> guard(TableLock());
  Holder& h = Table()[key_];
  h.owner = std::this_thread::get_id();
  h.depth = 1;
  // The holder keeps its own descriptor on the locked file so the lock outlives this handle when a
  // nested handle of the same thread is still holding it.
  h.fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  owned_ = true;
  nested_ = false;
  return TWaitResult::Signaled;
}

bool TNamedMutex::Release() {
  if (!owned_) return false;
  owned_ = nested_ = false;
  std::lock_guard<std::mutex> guard(TableLock());
  auto it = Table().find(key_);
  if (it == Table().end()) return false;
  if (--it->second.depth == 0) {
    const int fd = it->second.fd >= 0 ? it->second.fd : fd_;
    ClearOwnerMark(fd);
    // Removed while still locked, and only when nobody waits: a waiter that opened it before the
    // removal finds it gone once it has the lock and starts over (see Wait).
    if (!TTicket::AnyWaiting(fd) && StillNamedBy(fd, key_)) unlink(key_.c_str());
    flock(fd, LOCK_UN);  // unlocks the open file, whichever descriptors still refer to it
    if (it->second.fd >= 0) close(it->second.fd);
    Table().erase(it);
  }
  return true;
}

void TNamedMutex::Close() {
  Release();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  nested_ = false;
}

}  // namespace ql::win
