// Windows file semantics over POSIX calls.
#include "platform/rtl/WinFiles.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/SpawnGate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/Exception.h"

namespace ql::winfiles {

namespace {

constexpr const char* kDosAttrib = "user.dosattrib";
constexpr uint32_t kKeptBits = faHidden | faSysFile | faArchive;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t LastSeparator(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i - 1;
  return std::string_view::npos;
}

// Closes a descriptor on every way out.
struct TFd {
  int Fd;
  explicit TFd(int fd) : Fd(fd) {}
  int Release() { return std::exchange(Fd, -1); }
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
};

// The kept bits as stored: "0x" and hex digits; none when the attribute is absent or unreadable.
uint32_t ReadKeptBits(const char* path, int fd) {
  char text[32];
  const ssize_t n = fd >= 0 ? ::fgetxattr(fd, kDosAttrib, text, sizeof(text) - 1)
                            : ::getxattr(path, kDosAttrib, text, sizeof(text) - 1);
  if (n <= 0) return 0;
  text[n] = '\0';
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)) & kKeptBits;
}

// Stores the kept bits (none: the attribute goes). ENOTSUP where the file system keeps none.
bool WriteKeptBits(const char* path, int fd, uint32_t bits, int& error) {
  bits &= kKeptBits;
  if (bits == 0) {
    const int rc = fd >= 0 ? ::fremovexattr(fd, kDosAttrib) : ::removexattr(path, kDosAttrib);
    if (rc == 0 || errno == ENODATA || errno == ENOTSUP) return true;
    error = errno;
    return false;
  }
  char text[16];
  const int len = std::snprintf(text, sizeof(text), "0x%X", bits);
  const int rc = fd >= 0 ? ::fsetxattr(fd, kDosAttrib, text, static_cast<size_t>(len), 0)
                         : ::setxattr(path, kDosAttrib, text, static_cast<size_t>(len), 0);
  if (rc == 0) return true;
  error = errno == EPERM ? ENOTSUP : errno;  // user attributes are refused on special files
  return false;
}

uint32_t AttributesOf(const std::string& path, std::string_view name, const struct stat& st, bool isLink) {
  uint32_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= faDirectory;
  if ((st.st_mode & S_IWUSR) == 0) attr |= faReadOnly;
  if (!name.empty() && name[0] == '.') attr |= faHidden;
  if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) attr |= ReadKeptBits(path.c_str(), -1);
  if (isLink) attr |= faSymLink;
  return attr == 0 ? faNormal : attr;
}

// Windows masks: '?' may match nothing at the end of the mask or before a dot.
bool MatchPlain(std::string_view name, std::string_view mask) {
  const size_t n = name.size(), m = mask.size();
  // at[j]: whether name[i..] matches mask[j..], computed from the name's end backwards.
  std::vector<char> next(m + 1, 0), cur(m + 1, 0);
  for (size_t ii = n + 1; ii-- > 0;) {
    for (size_t jj = m + 1; jj-- > 0;) {
      bool ok;
      if (jj == m) {
        ok = ii == n;
      } else {
        const char c = mask[jj];
        if (c == '*') {
          ok = cur[jj + 1] || (ii < n && next[jj]);
        } else if (c == '?') {
          ok = ii < n && next[jj + 1];
          if (!ok && (ii == n || name[ii] == '.')) {
            size_t k = jj;
            while (k < m && mask[k] == '?') ++k;
            if (k == m || mask[k] == '.') ok = cur[jj + 1];
          }
        } else {
          ok = ii < n && name[ii] == c && next[jj + 1];
        }
      }
      cur[jj] = ok;
    }
    std::swap(cur, next);
  }
  return next[0];
}

bool WriteAll(int fd, const char* data, size_t size, int& error) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The bytes of in onto out: copy_file_range where the kernel offers it, sendfile next, read and
// write last. Asks cancel between pieces.
bool CopyBytes(int in, int out, int64_t total, const TCopyProgress& progress, const TCopyCancel& cancel, int& error) {
  constexpr size_t kPiece = size_t{8} << 20;
  int64_t done = 0;
  enum { kRange, kSendfile, kReadWrite } way = kRange;
  std::vector<char> buffer;
  bool madeBlocking = false;
  if (progress) progress(total, 0);
  for (;;) {
    if (cancel && cancel()) {
      error = ECANCELED;
      return false;
    }
    ssize_t n = -1;
    if (way == kRange) {
      n = ::copy_file_range(in, nullptr, out, nullptr, kPiece, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) && done == 0) {
        way = kSendfile;
        continue;
      }
    } else if (way == kSendfile) {
      n = ::sendfile(out, in, nullptr, kPiece);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS) && done == 0) {
        way = kReadWrite;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(size_t{1} << 20);
      n = ::read(in, buffer.data(), buffer.size());
      if (n > 0 && !WriteAll(out, buffer.data(), static_cast<size_t>(n), error)) return false;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      // The source may come non-blocking (OpenRegularFileToCopy): a file system that heeds that
      // for a regular file is read blocking from then on.
      if (errno == EAGAIN && !madeBlocking) {
        madeBlocking = true;
        const int flags = ::fcntl(in, F_GETFL);
        if (flags >= 0 && ::fcntl(in, F_SETFL, flags & ~O_NONBLOCK) == 0) continue;
        errno = EAGAIN;
      }
      error = errno;
      return false;
    }
    if (n == 0) break;
    done += n;
    if (progress) progress(total, done);
    // The size at the start is what is copied; a file that reports none is read to its end.
    if (total > 0 && done >= total) break;
  }
  return true;
}

std::atomic<unsigned> gTempCounter{0};

TCopyWay InitialCopyWay() { return PlainPathChosen("QL_PLAIN_COPY") ? TCopyWay::Named : TCopyWay::Unnamed; }

std::atomic<TCopyWay> gCopyWay{InitialCopyWay()};
// Set once a link by descriptor was refused and the name under /proc served: kernels before
// 6.10 let only a holder of CAP_DAC_READ_SEARCH link by descriptor.
std::atomic<bool> gDescriptorLinkRefused{false};

// Gives the unnamed file `fd` the name `path`; 0 or the error (EEXIST when the name is taken).
int LinkUnnamed(int fd, const std::string& path, TCopyWay way) {
  if (way == TCopyWay::Unnamed && !gDescriptorLinkRefused.load(std::memory_order_relaxed)) {
    // One lookup fewer than the name under /proc, which is a path walk through the proc files.
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
  }
  char self[64];
  std::snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  if (way == TCopyWay::Unnamed) gDescriptorLinkRefused.store(true, std::memory_order_relaxed);
  return 0;
}

// The bits the process's umask takes away, read once without changing it (umask() would).
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    mode_t value = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
      char line[128];
      while (std::fgets(line, sizeof(line), f))
        if (std::strncmp(line, "Umask:", 6) == 0) value = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
      std::fclose(f);
    }
    return value;
  }();
  return mask;
}

// A new file for the copy beside the destination, under a short name of its own (so that a
// destination name near the length limit still gets one).
int CreateTemporary(const std::string& destination, mode_t mode, std::string& temp, int& error) {
  static const int pid = static_cast<int>(::getpid());
  const std::string dir = ExtractDir(destination);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof(name), ".qlcopy-%d-%u.tmp", pid, gTempCounter.fetch_add(1));
    temp = dir + name;
    // Made with the source's bits at once: only those the umask takes away need a chmod later.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      error = errno;
      return -1;
    }
  }
  error = EEXIST;
  return -1;
}

}  // namespace

std::string NormaliseSeparators(std::string_view path) {
  std::string result(path);
  for (char& c : result)
    if (c == '\\') c = '/';
  return result;
}

std::string ExtractDir(std::string_view path) {
  const size_t at = LastSeparator(path);
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string ExtractName(std::string_view path) {
  const size_t at = LastSeparator(path);
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

bool HasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (MatchPlain(name, mask)) return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*")
    return MatchPlain(name, mask.substr(0, mask.size() - 2));
  if (!mask.empty() && mask.back() == '.' && name.find('.') == std::string_view::npos)
    return MatchPlain(name, mask.substr(0, mask.size() - 1));
  return false;
}

uint32_t FileGetAttr(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return kInvalidAttributes;
  struct stat own;
  const bool isLink = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  std::string_view name = path;
  while (name.size() > 1 && IsSeparator(name.back())) name.remove_suffix(1);
  return AttributesOf(path, ExtractName(name), st, isLink);
}

bool FileSetAttr(const std::string& path, uint32_t attributes, int& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  if (attributes == faNormal) attributes = 0;
  if (!WriteKeptBits(path.c_str(), -1, attributes, error)) return false;
  mode_t mode = st.st_mode & 07777;
  // Read-only takes every write bit away; clearing it gives the owner's back.
  mode = (attributes & faReadOnly) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (mode != (st.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool FindFiles(const std::string& spec, const TFindOptions& options, std::vector<TFindEntry>& entries, int& error) {
  entries.clear();
  const std::string path = NormaliseSeparators(spec);
  const std::string dir = ExtractDir(path);
  const std::string mask = ExtractName(path);
  const uint32_t excluded = ~options.Filter & (faHidden | faSysFile | faDirectory);
  auto consider = [&](const std::string& full, std::string_view name, bool knownLink) {
    struct stat st;
    bool isLink = knownLink;
    if (::stat(full.c_str(), &st) != 0) {
      // A dangling link is listed as a file of its own.
      if (::lstat(full.c_str(), &st) != 0) return;
      isLink = true;
    }
    TFindEntry entry;
    entry.Name = std::string(name);
    entry.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    if (options.ReadAttributes) {
      entry.Attributes = AttributesOf(full, name, st, isLink);
    } else {
      entry.Attributes = (S_ISDIR(st.st_mode) ? faDirectory : 0) | (isLink ? faSymLink : 0);
      if (entry.Attributes == 0) entry.Attributes = faNormal;
    }
    if (entry.Attributes & excluded) return;
    if (options.DirectoriesOnly && !(entry.Attributes & faDirectory)) return;
    entries.push_back(std::move(entry));
  };
  if (mask.empty()) return true;
  if (!HasWildcards(mask)) {
    struct stat own;
    if (::lstat(path.c_str(), &own) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) {
        error = errno;
        return false;
      }
      return true;
    }
    consider(path, mask, S_ISLNK(own.st_mode));
    return true;
  }
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!d) {
    error = errno;
    if (fd >= 0) ::close(fd);
    return false;
  }
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesMask(name, mask)) continue;
    if (options.DirectoriesOnly && e->d_type != DT_DIR && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    if (!options.ReadAttributes && excluded == 0 && e->d_type == DT_REG) {
      // The common case of a plain file needs no further call.
      TFindEntry entry;
      entry.Name = std::string(name);
      entry.Attributes = faNormal;
      entries.push_back(std::move(entry));
      continue;
    }
    consider(dir + std::string(name), name, e->d_type == DT_LNK);
  }
  ::closedir(d);
  return true;
}

void SetCopyWay(TCopyWay way) { gCopyWay.store(way, std::memory_order_relaxed); }

TCopyWay CopyWay() { return gCopyWay.load(std::memory_order_relaxed); }

namespace {

bool CopyOneFile(const std::string& source, const std::string& destination, bool failIfExists, bool lookFirst,
                 const TCopyProgress& progress, const TCopyCancel& cancel, int& error) {
  const TCopyWay way = CopyWay();
  // A FIFO or a device that a pattern matched is refused, never waited on.
  int opened = -1;
  TFileStatus st;
  try {
    if (way == TCopyWay::Named) {
      opened = OpenRegularFile(source);
    } else {
      opened = OpenRegularFileToCopy(source, st);
    }
  } catch (const EFileOpenError& e) {
    error = e.ErrorCode();
    return false;
  }
  TFd in(opened);
  if (way == TCopyWay::Named) {
    struct stat plain;
    if (::fstat(in.Fd, &plain) != 0) {
      error = errno;
      return false;
    }
    st.Mode = plain.st_mode;
    st.Size = plain.st_size;
    st.AccessTime = {plain.st_atim.tv_sec, static_cast<int32_t>(plain.st_atim.tv_nsec)};
    st.ModifyTime = {plain.st_mtim.tv_sec, static_cast<int32_t>(plain.st_mtim.tv_nsec)};
  }
  // An existing destination is found by the link or rename at the end as well; this spares the copy.
  struct stat target;
  if (failIfExists && lookFirst && ::stat(destination.c_str(), &target) == 0) {
    error = EEXIST;
    return false;
  }
  std::string temp;
  const mode_t mode = st.Mode & 07777;
  // A file without a name where the file system offers one: it gets its name only once complete,
  // so nothing of it is ever seen half-written, and a killed copy leaves nothing behind.
  // Elsewhere a named temporary file does the same.
  const std::string dir = ExtractDir(destination);
  TFd out(way == TCopyWay::Named ? -1
                                 : ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  const bool anonymous = out.Fd >= 0;
  if (!anonymous) {
    if (way != TCopyWay::Named && (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ENAMETOOLONG)) {
      error = errno;
      return false;
    }
    out.Fd = CreateTemporary(destination, mode, temp, error);
    if (out.Fd < 0) return false;
  }
  auto fail = [&](int code) {
    error = code;
    ::close(out.Fd);
    out.Fd = -1;
    if (!temp.empty()) ::unlink(temp.c_str());
    return false;
  };
  int copyError = 0;
  if (!CopyBytes(in.Fd, out.Fd, st.Size, progress, cancel, copyError)) return fail(copyError);
  int attrError = 0;
  // The hidden, system and archive bits go with the copy: one look, which fails (ENODATA) on a
  // file that has none.
  const uint32_t kept = ReadKeptBits(nullptr, in.Fd);
  if (kept && !WriteKeptBits(nullptr, out.Fd, kept, attrError) && attrError != ENOTSUP) return fail(attrError);
  const struct timespec times[2] = {{st.AccessTime.Sec, st.AccessTime.Nsec}, {st.ModifyTime.Sec, st.ModifyTime.Nsec}};
  if (::futimens(out.Fd, times) != 0) return fail(errno);
  if ((mode & ProcessUmask()) != 0 && ::fchmod(out.Fd, mode) != 0) return fail(errno);
  if (anonymous) {
    int code = LinkUnnamed(out.Fd, destination, way);
    if (code == 0) {
      if (::close(out.Release()) != 0) {
        error = errno;
        return false;
      }
      // As below: a copied program may be run next.
      WaitForStartsInFlight();
      return true;
    }
    if (code != EEXIST || failIfExists) return fail(code);
    // The destination is replaced: the copy takes a temporary name, then the destination's.
    for (int attempt = 0;; ++attempt) {
      char name[64];
      std::snprintf(name, sizeof(name), ".qlcopy-%d-%u.tmp", static_cast<int>(::getpid()), gTempCounter.fetch_add(1));
      temp = dir + name;
      code = LinkUnnamed(out.Fd, temp, way);
      if (code == 0) break;
      if (code != EEXIST || attempt == 100) {
        temp.clear();
        return fail(code);
      }
    }
  }
  if (::close(out.Release()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    error = code;
    return false;
  }
  // A copied program may be run next: no child cloned while it was open may still hold it.
  WaitForStartsInFlight();
  // With failIfExists the destination may have come meanwhile: the rename must not replace it.
  const int rc = failIfExists ? ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE)
                              : ::rename(temp.c_str(), destination.c_str());
  if (rc != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    error = code;
    return false;
  }
  return true;
}

}  // namespace

bool CopyFileWithProgress(const std::string& source, const std::string& destination, bool failIfExists,
                          const TCopyProgress& progress, const TCopyCancel& cancel, int& error) {
  return CopyOneFile(source, destination, failIfExists, true, progress, cancel, error);
}

bool CopyFileToNewName(const std::string& source, const std::string& destination, const TCopyProgress& progress,
                       const TCopyCancel& cancel, int& error) {
  return CopyOneFile(source, destination, true, CopyWay() == TCopyWay::Named, progress, cancel, error);
}

bool MoveFileWithProgress(const std::string& source, const std::string& destination, const TCopyProgress& progress,
                          const TCopyCancel& cancel, unsigned flags, int& error) {
  const bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  struct stat st;
  if (::lstat(source.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  const int rc = replace ? ::rename(source.c_str(), destination.c_str())
                         : ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
  if (rc == 0) {
    if (progress) progress(st.st_size, st.st_size);
    return true;
  }
  if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(st.st_mode)) {
    error = errno;
    return false;
  }
  if (!CopyFileWithProgress(source, destination, !replace, progress, cancel, error)) return false;
  if (flags & MOVEFILE_WRITE_THROUGH) {
    TFd fd(::open(destination.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Fd < 0 || ::fsync(fd.Fd) != 0) {
      error = errno;
      return false;
    }
  }
  if (::unlink(source.c_str()) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool DeleteFile(const std::string& path, int& error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return false;
  }
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    error = EACCES;
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool RemoveDirectory(const std::string& path, int& error) {
  std::string p = path;
  while (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
  struct stat st;
  if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (::unlink(p.c_str()) == 0) return true;
    error = errno;
    return false;
  }
  if (::rmdir(p.c_str()) == 0) return true;
  error = errno;
  return false;
}

bool CreateDirectory(const std::string& path, int& error) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  error = errno;
  return false;
}

bool ForceDirectories(const std::string& path, int& error) {
  bool made = false;
  return ForceDirectories(path, error, made);
}

bool ForceDirectories(const std::string& path, int& error, bool& made) {
  made = false;
  std::string p = NormaliseSeparators(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || DirectoryExists(p)) return true;
  const size_t at = p.find_last_of('/');
  if (at != std::string::npos && at > 0 && !ForceDirectories(p.substr(0, at), error)) return false;
  if (::mkdir(p.c_str(), 0777) == 0) {
    made = true;
    return true;
  }
  if (errno == EEXIST && DirectoryExists(p)) return true;
  error = errno;
  return false;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool GetLastWriteTime(const std::string& path, int64_t& nanoseconds, int& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  nanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool SetLastWriteTime(const std::string& path, int64_t nanoseconds, int& error) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
  times[1].tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  if (times[1].tv_nsec < 0) {
    times[1].tv_nsec += 1000000000;
    --times[1].tv_sec;
  }
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0) return true;
  error = errno;
  return false;
}

std::string ExtractRelativePath(std::string_view baseDir, std::string_view target) {
  auto split = [](std::string_view path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
      if (IsSeparator(c)) {
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
      } else {
        part += c;
      }
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    return parts;
  };
  const bool baseRooted = !baseDir.empty() && IsSeparator(baseDir[0]);
  const bool targetRooted = !target.empty() && IsSeparator(target[0]);
  if (baseRooted != targetRooted) return NormaliseSeparators(target);
  const std::vector<std::string> base = split(baseDir), to = split(target);
  size_t common = 0;
  while (common < base.size() && common < to.size() && base[common] == to[common]) ++common;
  std::string result;
  for (size_t i = common; i < base.size(); ++i) result += "../";
  for (size_t i = common; i < to.size(); ++i) result += to[i] + (i + 1 < to.size() ? "/" : "");
  return result;
}

String ErrorText(int error) {
  if (error == ENOTSUP || error == EOPNOTSUPP)
    return u"The file system keeps no file attributes (hidden, system, archive) for this file";
  return SysErrorMessage(error);
}

}  // namespace ql::winfiles
