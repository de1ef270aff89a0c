// The real file system behind the seam, and the process-wide choice of file system.
#include "platform/rtl/FileSystem.h"

#include "platform/rtl/SpawnGate.h"
#include "platform/rtl/SysUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/Format.h"

namespace ql {

String FileErrorText(const char* action, const std::string& fileName, const String& reason) {
  return Format(u"%s \"%s\". %s", FromUtf8(action), FromUtf8(fileName), reason);
}

IReadableFile::~IReadableFile() = default;
IFileSystem::~IFileSystem() = default;

bool IFileSystem::ReplaceFileFrom(const std::string& path, const std::function<bool(const TByteSink&)>& produce,
                                  const TReplaceOptions& options) {
  std::string bytes;
  if (!produce([&bytes](std::string_view piece) { bytes.append(piece); })) return false;
  ReplaceFile(path, bytes, options);
  return true;
}

bool IFileSystem::RemoveTree(const std::string& path) {
  TFileStatus status;
  return !Stat(path, status, false);
}

std::string IFileSystem::RealPath(const std::string& path) {
  std::string absolute = AbsolutePath(path);
  if (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  TFileStatus status;
  return Stat(absolute, status) ? absolute : std::string();
}

std::string CurrentDirectory() {
  std::string buffer(PATH_MAX, '\0');
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::string AbsolutePath(std::string_view path) {
  std::string whole;
  if (path.empty() || path[0] != '/') {
    whole = CurrentDirectory();
    whole.push_back('/');
  }
  whole.append(path);
  std::vector<std::string_view> parts;
  bool trailing = whole.empty() || whole.back() == '/';
  for (size_t at = 0; at < whole.size();) {
    const size_t end = std::min(whole.find('/', at), whole.size());
    const std::string_view part(whole.data() + at, end - at);
    if (end == whole.size()) trailing = trailing || part == "." || part == "..";
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out;
  for (const std::string_view part : parts) out.append("/").append(part);
  if (out.empty() || trailing) out.push_back('/');
  return out;
}

namespace {

// Closes a descriptor on every way out.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; the close's own error as errno (0 when it succeeded).
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

TFileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return TFileKind::Regular;
  if (S_ISDIR(mode)) return TFileKind::Directory;
  if (S_ISLNK(mode)) return TFileKind::Link;
  return TFileKind::Other;
}

// Removes the temporary file at `temp` when a killed writer left it: a regular file of this user
// whose lock is free (a running writer holds its own). True when it went.
bool RemoveAbandoned(const std::string& temp) {
  TFd fd(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
    return false;
  return ::unlink(temp.c_str()) == 0;
}

// "<folder>/.<name>.qltmp<n>" opened new and exclusive and locked, for the first n that is free or
// holds a file a killed writer left; -1 with errno when none can be made. The names are fixed so
// that the next replace finds what a killed one left without listing the folder.
int CreateTemporary(const std::string& target, mode_t mode, std::string& temp) {
  const size_t slash = target.rfind('/');
  const std::string prefix = slash == std::string::npos
                                 ? "." + target + ".qltmp"
                                 : target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".qltmp";
  for (int n = 0, attempts = 0; n < 100 && attempts < 200; ++attempts) {
    temp = prefix + std::to_string(n);
    TFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.Get() < 0) {
      if (errno != EEXIST) return -1;
      if (!RemoveAbandoned(temp)) ++n;
      continue;
    }
    // Another writer may have taken the new file for an abandoned one before the lock: the name
    // must still be this file once it is locked.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return fd.Release();  // a file system without locks: nothing is taken either
      continue;
    }
    struct stat mine, named;
    if (::fstat(fd.Get(), &mine) == 0 && ::lstat(temp.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
        mine.st_ino == named.st_ino)
      return fd.Release();
  }
  errno = EEXIST;
  return -1;
}

// Makes the folder and those above it that are missing; errno of the first failure, else 0.
int MakeDirectories(const std::string& dir, mode_t mode) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0)
    if (const int err = MakeDirectories(dir.substr(0, slash), mode); err != 0) return err;
  if (::mkdir(dir.c_str(), mode) == 0) return 0;
  const int err = errno;  // made meanwhile by someone else is as good
  return err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : err;
}

// A file opened by the real file system.
class TFdFile final : public IReadableFile {
 public:
  TFdFile(int fd, std::string path, uint64_t size, uint64_t cap)
      : fd_(fd), path_(std::move(path)), size_(size), cap_(cap) {}
  size_t Read(void* buffer, size_t count) override {
    if (cap_ != 0 && count > 0) {
      if (read_ > cap_) throw EFileReadError(path_, EFBIG);
      count = static_cast<size_t>(std::min<uint64_t>(count, cap_ + 1 - read_));  // one more shows it is too long
    }
    for (;;) {
      const ssize_t n = ::read(fd_.Get(), buffer, count);
      if (n >= 0) {
        read_ += static_cast<uint64_t>(n);
        if (cap_ != 0 && read_ > cap_) throw EFileReadError(path_, EFBIG);
        return static_cast<size_t>(n);
      }
      if (errno != EINTR) throw EFileReadError(path_, errno);
    }
  }
  void Rewind() override {
    if (::lseek(fd_.Get(), 0, SEEK_SET) < 0) throw EFileReadError(path_, errno);
    read_ = 0;
  }
  uint64_t Size() const override { return size_; }

 private:
  TFd fd_;
  std::string path_;
  uint64_t size_, cap_, read_ = 0;
};

// A missing file read as one without bytes.
class TNoFile final : public IReadableFile {
 public:
  size_t Read(void*, size_t) override { return 0; }
  void Rewind() override {}
  uint64_t Size() const override { return 0; }
};

constexpr const Char* kNotRegular = u"It is not a regular file";

class TRealFileSystem final : public IFileSystem {
 public:
  std::unique_ptr<IReadableFile> OpenFile(const std::string& path, const TReadOptions& options) override {
    int flags = O_RDONLY | O_NOCTTY;
    if (!options.FollowLinks) flags |= O_NOFOLLOW;
    if (options.RegularOnly) flags |= O_NONBLOCK;  // opening a FIFO must not wait for a writer
    TFd fd(::open(path.c_str(), flags | O_CLOEXEC));
    if (fd.Get() < 0) {
      if (options.MissingIsEmpty && (errno == ENOENT || errno == ENOTDIR)) return std::make_unique<TNoFile>();
      throw EFileOpenError(path, errno);
    }
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0) throw EFileReadError(path, errno);
    if (S_ISDIR(st.st_mode)) throw EFileOpenError(path, EISDIR);
    if (options.RegularOnly && !S_ISREG(st.st_mode)) throw EFileOpenError(path, EINVAL, kNotRegular);
    const uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    if (options.MaxSize != 0 && size > options.MaxSize) throw EFileReadError(path, EFBIG);
    return std::make_unique<TFdFile>(fd.Release(), path, size, options.MaxSize);
  }

  void ReplaceFile(const std::string& path, std::string_view bytes, const TReplaceOptions& options) override {
    ReplaceFileFrom(
        path,
        [bytes](const TByteSink& sink) {
          sink(bytes);
          return true;
        },
        options);
  }

  bool ReplaceFileFrom(const std::string& path, const std::function<bool(const TByteSink&)>& produce,
                       const TReplaceOptions& options) override {
    TFileReplacement replacement(path, options);
    if (!produce([&replacement](std::string_view bytes) { replacement.Write(bytes); })) return false;
    replacement.Commit();
    return true;
  }

  bool Stat(const std::string& path, TFileStatus& status, bool followLinks) override {
    status = TFileStatus();
    struct statx sx;
    if (::statx(AT_FDCWD, path.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) !=
        0)
      return false;
    auto time = [](const struct statx_timestamp& t) { return TFileTime{t.tv_sec, static_cast<int32_t>(t.tv_nsec)}; };
    status.Kind = KindOf(sx.stx_mode);
    status.Mode = sx.stx_mode;
    status.OwnerId = sx.stx_uid;
    status.Size = static_cast<int64_t>(sx.stx_size);
    status.ModifyTime = time(sx.stx_mtime);
    status.AccessTime = time(sx.stx_atime);
    status.ChangeTime = time(sx.stx_ctime);
    status.HasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
    if (status.HasBirthTime) status.BirthTime = time(sx.stx_btime);
    status.Device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    status.Inode = sx.stx_ino;
    return true;
  }

  bool ListDirectory(const std::string& path, TDirectoryListing& listing, bool followLinks) override {
    listing.Clear();
    DIR* dir = OpenFolder(AT_FDCWD, path.c_str(), 0);
    if (!dir) return false;
    const int fd = ::dirfd(dir);
    bool ok = true;
    for (;;) {
      errno = 0;
      const dirent* de = ::readdir(dir);
      if (!de) {
        ok = errno == 0;
        break;
      }
      const char* n = de->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      TFileKind kind = TFileKind::Other;
      bool isLink = false;
      struct stat st;
      switch (de->d_type) {
        case DT_REG: kind = TFileKind::Regular; break;
        case DT_DIR: kind = TFileKind::Directory; break;
        case DT_LNK: isLink = true; break;
        case DT_UNKNOWN:  // the file system does not say: ask it
          if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            isLink = S_ISLNK(st.st_mode);
            kind = KindOf(st.st_mode);
          }
          break;
        default: break;
      }
      if (isLink) {
        kind = TFileKind::Link;
        if (followLinks && ::fstatat(fd, n, &st, 0) == 0) kind = KindOf(st.st_mode);
      }
      listing.Add(n, kind, isLink);
    }
    ::closedir(dir);
    if (!ok) listing.Clear();
    return ok;
  }

  void MakeDirectory(const std::string& path, unsigned mode) override {
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (const int err = MakeDirectories(dir, static_cast<mode_t>(mode)); err != 0)
      throw EFileSystemError("Cannot create folder", path, err);
  }

  bool RemoveFile(const std::string& path) override {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    throw EFileSystemError("Cannot delete file", path, errno);
  }

  bool RemoveDirectory(const std::string& path) override {
    if (::rmdir(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    throw EFileSystemError("Cannot delete folder", path, errno == EEXIST ? ENOTEMPTY : errno);
  }

  bool RenameFile(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    const int error = errno;
    struct stat st;
    if (error == ENOENT && ::lstat(from.c_str(), &st) != 0) return false;
    throw EFileSystemError("Cannot rename file", from, error);
  }

  bool RemoveTree(const std::string& path) override {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    if (errno != EISDIR && errno != EPERM) return false;  // Linux answers EISDIR, POSIX allows EPERM
    return RemoveFolderAt(AT_FDCWD, path.c_str());
  }

  std::string RealPath(const std::string& path) override {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string out(resolved);
    std::free(resolved);
    return out;
  }

 private:
  // The folder `name` below `parent` opened for listing (`flags` added to the open's); none when it
  // cannot be opened.
  static DIR* OpenFolder(int parent, const char* name, int flags) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return dir;
  }

  // Empties and removes the folder `name` below `parent`, opened without following a link, so that
  // a link swapped in for a folder meanwhile is never walked into.
  static bool RemoveFolderAt(int parent, const char* name) {
    DIR* dir = OpenFolder(parent, name, O_NOFOLLOW);
    if (!dir) return false;
    const int fd = ::dirfd(dir);
    bool ok = true;
    std::vector<std::string> folders;
    while (const dirent* de = ::readdir(dir)) {
      const char* n = de->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      if (::unlinkat(fd, n, 0) == 0) continue;
      if (errno == EISDIR || errno == EPERM)
        folders.emplace_back(n);
      else if (errno != ENOENT)
        ok = false;
    }
    for (const std::string& folder : folders) ok = RemoveFolderAt(fd, folder.c_str()) && ok;
    ::closedir(dir);
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0 && errno != ENOENT) ok = false;
    return ok;
  }
};

std::atomic<IFileSystem*> gCurrent{nullptr};

}  // namespace

std::string IFileSystem::ReadFile(const std::string& path, const TReadOptions& options) {
  const std::unique_ptr<IReadableFile> file = OpenFile(path, options);
  std::string bytes;
  // A known size lets one pass read it all; one byte more sees the end without growing.
  const uint64_t size = file->Size();
  bytes.reserve(size > 0 ? static_cast<size_t>(size) + 1 : 4096);
  AdviseHugePages(bytes.data(), bytes.capacity());
  bytes.resize(bytes.capacity());
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const size_t n = file->Read(bytes.data() + used, bytes.size() - used);
    if (n == 0) break;
    used += n;
  }
  bytes.resize(used);
  return bytes;
}

void IFileSystem::CopyFile(const std::string& from, const std::string& to) {
  const std::unique_ptr<IReadableFile> source = OpenFile(from);
  TReplaceOptions options;
  if (TFileStatus status; Stat(from, status)) options.NewMode = static_cast<int>(status.Mode & 07777);
  ReplaceFileFrom(
      to,
      [&source](const TByteSink& sink) {
        std::string buffer(1 << 16, '\0');
        for (size_t n; (n = source->Read(buffer.data(), buffer.size())) > 0;) sink(std::string_view(buffer.data(), n));
        return true;
      },
      options);
}

namespace {

// The open of both routines below: non-blocking, so that a FIFO is never waited on.
int OpenRegularNonBlocking(const std::string& path, bool followLinks, struct stat& st) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)));
  if (fd.Get() < 0) throw EFileOpenError(path, errno);
  if (::fstat(fd.Get(), &st) != 0) throw EFileOpenError(path, errno);
  if (S_ISDIR(st.st_mode)) throw EFileOpenError(path, EISDIR);
  if (!S_ISREG(st.st_mode)) throw EFileOpenError(path, EINVAL, kNotRegular);
  return fd.Release();
}

}  // namespace

int OpenRegularFileToCopy(const std::string& path, TFileStatus& status) {
  struct stat st;
  const int fd = OpenRegularNonBlocking(path, true, st);
  auto time = [](const struct timespec& t) { return TFileTime{t.tv_sec, static_cast<int32_t>(t.tv_nsec)}; };
  status = TFileStatus();
  status.Kind = TFileKind::Regular;
  status.Mode = st.st_mode;
  status.Size = st.st_size;
  status.ModifyTime = time(st.st_mtim);
  status.AccessTime = time(st.st_atim);
  status.ChangeTime = time(st.st_ctim);
  status.Device = st.st_dev;
  status.Inode = st.st_ino;
  return fd;
}

int OpenRegularFile(const std::string& path, bool followLinks) {
  struct stat st;
  TFd fd(OpenRegularNonBlocking(path, followLinks, st));
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd.Release();
}

TFileReplacement::TFileReplacement(std::string path, const TReplaceOptions& options)
    : FPath(std::move(path)), FTarget(FPath) {
  struct stat st;
  if (::lstat(FTarget.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(FTarget.c_str(), resolved)) FTarget = resolved;
  }
  // A new file with no mode given is made 0666 and the umask applies; otherwise the temporary
  // file is private until it has its final bits.
  if (::stat(FTarget.c_str(), &st) == 0) {
    // Only a regular file is replaced: a rename over a folder fails late, and one over a device
    // or a FIFO would put a file in its place.
    if (!S_ISREG(st.st_mode)) throw EFileCreateError(FPath, S_ISDIR(st.st_mode) ? EISDIR : ENOTSUP);
    FFinalMode = static_cast<int>(st.st_mode & 07777);
  } else if (options.NewMode >= 0) {
    FFinalMode = options.NewMode & 07777;
  }
  FFd = CreateTemporary(FTarget, FFinalMode < 0 ? 0666 : 0600, FTemp);
  if (FFd < 0) throw EFileCreateError(FPath, errno);
}

TFileReplacement::~TFileReplacement() {
  if (FFd >= 0) Drop();
}

void TFileReplacement::Drop() {
  ::close(FFd);
  FFd = -1;
  ::unlink(FTemp.c_str());
}

void TFileReplacement::Write(std::string_view bytes) {
  if (FFd < 0) throw EFileWriteError(FPath, EBADF);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(FFd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      Drop();
      throw EFileWriteError(FPath, err);
    }
    done += static_cast<size_t>(n);
  }
}

void TFileReplacement::Commit() {
  if (FFd < 0) throw EFileWriteError(FPath, EBADF);
  auto fail = [this](int err, bool writing) {
    Drop();
    if (writing) throw EFileWriteError(FPath, err);
    throw EFileCreateError(FPath, err);
  };
  if (FFinalMode >= 0 && ::fchmod(FFd, static_cast<mode_t>(FFinalMode)) != 0) fail(errno, true);
  if (::fsync(FFd) != 0) fail(errno, true);
  // Renamed while still locked, so that no other writer takes it for an abandoned one.
  if (::rename(FTemp.c_str(), FTarget.c_str()) != 0) fail(errno, false);
  ::close(FFd);  // the bytes are synced already
  FFd = -1;
  // A child cloned while the file was open holds a writer on it until its exec.
  WaitForStartsInFlight();
}

IFileSystem& RealFileSystem() {
  // Never destroyed: the destructors of other statics (the build's temporary folder) still use it.
  static TRealFileSystem& real = *new TRealFileSystem;
  return real;
}

IFileSystem& CurrentFileSystem() {
  IFileSystem* fs = gCurrent.load(std::memory_order_acquire);
  return fs ? *fs : RealFileSystem();
}

TFileSystemOverride::TFileSystemOverride(IFileSystem& fileSystem)
    : previous_(gCurrent.exchange(&fileSystem, std::memory_order_acq_rel)) {}

TFileSystemOverride::~TFileSystemOverride() { gCurrent.store(previous_, std::memory_order_release); }

}  // namespace ql
