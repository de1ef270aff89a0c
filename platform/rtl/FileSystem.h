// The file-system seam: files read (whole or as a stream) and replaced whole, file facts and
// folder listings.
//
// Every whole-file read and write of the system goes through IFileSystem, so that one place
// decides how files are opened (always close-on-exec: the engine spawns children, which inherit
// every descriptor that is not) and replaced (all or nothing), and so that tests can put an
// in-memory file system with injected faults in its place (tests/support/FakeFileSystem.h).
// Paths are UTF-8, as the operating system takes them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Exception.h"
#include "base/Text.h"

namespace ql {

// ---- errors

// What the file system's exceptions carry besides their message: the file and errno. Catch it
// to tell causes apart; catch the exception class for the message.
class TFileErrorInfo {
 public:
  TFileErrorInfo(std::string fileName, int errorCode) : fileName_(std::move(fileName)), errorCode_(errorCode) {}
  const std::string& FileName() const { return fileName_; }
  int ErrorCode() const { return errorCode_; }

 private:
  std::string fileName_;
  int errorCode_;
};

// "<action> \"<name>\". <reason>", as the file system's messages read.
String FileErrorText(const char* action, const std::string& fileName, const String& reason);

// Each names the file and the system's reason; the class name is the run-time library's.
#define QL_DECLARE_FILE_ERROR(Name, Base, Action)                                                               \
  class Name : public Base, public TFileErrorInfo {                                                             \
   public:                                                                                                      \
    Name(const std::string& fileName, int errorCode) : Name(fileName, errorCode, SysErrorMessage(errorCode)) {} \
    Name(const std::string& fileName, int errorCode, const String& reason)                                      \
        : Base(FileErrorText(Action, fileName, reason)), TFileErrorInfo(fileName, errorCode) {}                 \
  }

// "Cannot open file \"<name>\". <reason>": missing, not allowed, a folder, a link not followed,
// or not a regular file when only those are wanted.
QL_DECLARE_FILE_ERROR(EFileOpenError, EFOpenError, "Cannot open file");
// "Cannot read file \"<name>\". <reason>": a read that failed part way, or a file above the cap.
QL_DECLARE_FILE_ERROR(EFileReadError, EReadError, "Cannot read file");
// "Cannot create file \"<name>\". <reason>": the temporary file or the rename over the target.
QL_DECLARE_FILE_ERROR(EFileCreateError, EFCreateError, "Cannot create file");
// "Cannot write file \"<name>\". <reason>": writing, syncing or closing the temporary file.
QL_DECLARE_FILE_ERROR(EFileWriteError, EWriteError, "Cannot write file");

#undef QL_DECLARE_FILE_ERROR

// "Cannot create folder \"<name>\". <reason>", "Cannot delete file \"<name>\". <reason>".
class EFileSystemError : public EInOutError, public TFileErrorInfo {
 public:
  EFileSystemError(const char* action, const std::string& fileName, int errorCode)
      : EInOutError(FileErrorText(action, fileName, SysErrorMessage(errorCode))), TFileErrorInfo(fileName, errorCode) {}
};

// ---- what the calls take and give

struct TReadOptions {
  // A file longer than this raises EFileReadError (EFBIG): at opening when its size says so,
  // else as soon as reading passes the cap. 0: no cap.
  uint64_t MaxSize = 0;
  // Anything but a regular file raises EFileOpenError (a FIFO is never waited on). False only
  // for a caller that reads a device or a pipe on purpose.
  bool RegularOnly = true;
  // False: a symbolic link at the path raises EFileOpenError (ELOOP) instead of being followed.
  bool FollowLinks = true;
  // A file that does not exist (nor its folder) reads as no bytes instead of raising.
  bool MissingIsEmpty = false;
};

struct TReplaceOptions {
  // Permission bits of a file that does not exist yet; -1: 0666 less the umask. A file that
  // exists keeps its own bits.
  int NewMode = -1;
};

enum class TFileKind : uint8_t { None, Regular, Directory, Link, Other };

struct TFileTime {
  int64_t Sec = 0;
  int32_t Nsec = 0;
};

struct TFileStatus {
  TFileKind Kind = TFileKind::None;
  uint32_t Mode = 0;     // type and permission bits, as st_mode
  uint32_t OwnerId = 0;  // the owning user's id
  int64_t Size = 0;
  TFileTime ModifyTime, AccessTime, ChangeTime;
  TFileTime BirthTime;  // when HasBirthTime: not every file system keeps one
  bool HasBirthTime = false;
  uint64_t Device = 0, Inode = 0;  // the file's identity

  bool Exists() const { return Kind != TFileKind::None; }
  bool IsDirectory() const { return Kind == TFileKind::Directory; }
  bool IsRegular() const { return Kind == TFileKind::Regular; }
};

// A folder's entries, "." and ".." left out, in the order the folder gives them. The names lie
// one after another in one buffer, so that listing folder after folder into the same listing
// allocates nothing once its buffers have grown.
struct TDirectoryListing {
  struct TEntry {
    uint32_t Offset, Length;  // of the name in Names
    // Following links: the kind of what the link leads to (Link when that cannot be reached).
    // Not following: Link for a link.
    TFileKind Kind;
    bool IsLink;  // the entry itself is a symbolic link
  };
  std::string Names;  // each name ended by a NUL
  std::vector<TEntry> Entries;

  void Clear() {
    Names.clear();
    Entries.clear();
  }
  void Add(std::string_view name, TFileKind kind, bool isLink) {
    Entries.push_back({static_cast<uint32_t>(Names.size()), static_cast<uint32_t>(name.size()), kind, isLink});
    Names.append(name).push_back('\0');
  }
  std::string_view Name(const TEntry& e) const { return {Names.data() + e.Offset, e.Length}; }
  const char* CName(const TEntry& e) const { return Names.data() + e.Offset; }
};

// ---- the interface

// A file open for reading, from its start. Read errors (and going past TReadOptions::MaxSize)
// raise EFileReadError. One thread at a time.
class IReadableFile {
 public:
  virtual ~IReadableFile();
  // Up to `count` bytes into `buffer`; 0 at the end.
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Back to the start.
  virtual void Rewind() = 0;
  // The size when it was opened; 0 when the file does not say (as those under /proc).
  virtual uint64_t Size() const = 0;
};

// Thread-safety: every implementation may be called from any thread at once.
class IFileSystem {
 public:
  virtual ~IFileSystem();

  // Opens the file for reading, as TReadOptions say (MissingIsEmpty: a missing file is one
  // without bytes). Raises EFileOpenError.
  virtual std::unique_ptr<IReadableFile> OpenFile(const std::string& path, const TReadOptions& options = {}) = 0;

  // The file's bytes, all of them or an exception (EFileOpenError, EFileReadError); never a
  // part of the file.
  std::string ReadFile(const std::string& path, const TReadOptions& options = {});

  // Replaces the file's content with `bytes` in one step: a temporary file in the same folder is
  // written, synced and renamed over the target, so that readers see the old bytes or the new
  // ones and a failure leaves the old ones (and no temporary file). A link at the path stays a
  // link: the file it leads to is replaced. Raises EFileCreateError or EFileWriteError; a target
  // that is not a regular file (a folder: EISDIR; a device or a FIFO: ENOTSUP) is refused before
  // anything is written.
  // The temporary file is ".<name>.qltmp" and six letters, locked while it is written: one that a
  // killed process left behind (its lock is free) goes at the next replace of the same file.
  virtual void ReplaceFile(const std::string& path, std::string_view bytes, const TReplaceOptions& options = {}) = 0;

  // ReplaceFile for content made in pieces: `produce` hands each piece to its sink as it is made,
  // and the pieces go into the temporary file straight away, so a large content is never held
  // whole. When `produce` returns false or raises, the file keeps its old bytes; true: it was
  // replaced. Raises as ReplaceFile (EFileCreateError before `produce` is called).
  using TByteSink = std::function<void(std::string_view)>;
  virtual bool ReplaceFileFrom(const std::string& path, const std::function<bool(const TByteSink&)>& produce,
                               const TReplaceOptions& options = {});

  // Replaces `to` with the bytes of `from` as ReplaceFileFrom does, piece by piece; a new `to` takes
  // the permission bits of `from`. Raises as OpenFile (for `from`) and ReplaceFile (for `to`).
  void CopyFile(const std::string& from, const std::string& to);

  // The file's facts; false (and Kind None) when nothing can be reached at the path.
  // followLinks false: a link's own facts.
  virtual bool Stat(const std::string& path, TFileStatus& status, bool followLinks = true) = 0;

  // Fills `listing` (cleared first) with the folder's entries; false when the folder cannot be
  // read, with `listing` empty.
  virtual bool ListDirectory(const std::string& path, TDirectoryListing& listing, bool followLinks) = 0;

  // Makes the folder and the folders above it that are missing; a folder that is there already
  // is fine. Raises EFileSystemError.
  virtual void MakeDirectory(const std::string& path, unsigned mode = 0777) = 0;

  // Removes the file; false when there was none. Raises EFileSystemError for other failures.
  virtual bool RemoveFile(const std::string& path) = 0;

  // Removes the empty folder (a link at the path is not followed: ENOTDIR); false when there was
  // none. Raises EFileSystemError ("Cannot delete folder") for other failures, ENOTEMPTY among them.
  virtual bool RemoveDirectory(const std::string& path) = 0;
  // Gives the file at `from` the name `to` in one step (both in one file system); a file at `to`
  // is replaced. False when there is nothing at `from`. Raises EFileSystemError for other failures.
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;

  // Removes what is at the path and, for a folder, all it holds, never following a link (a link
  // is removed as a link). Goes on past what cannot be removed; true when nothing is left at the
  // path (as when nothing was there). A file system that cannot remove folders answers false.
  virtual bool RemoveTree(const std::string& path);

  // The absolute path with every link resolved; empty when nothing can be reached at the path.
  // Without links of its own, a file system answers AbsolutePath(path), less a trailing '/', for a path it has.
  virtual std::string RealPath(const std::string& path);
};

// A replacement of a file on the real file system, for a writer that needs the temporary file's
// path (a library that opens the file by its name) or that makes several files which are to replace
// their targets only once all of them are made. The temporary file beside the target is made at
// construction (as ReplaceFile's: ".<name>.qltmp<n>", locked while it exists); Commit gives it its
// final bits (an existing target's own, else options.NewMode, else 0666 less the umask, which is
// read and never changed), syncs it and renames it over the target. Without Commit the temporary
// file goes when the replacement does, so a failed writer leaves the target as it was. A link at the
// path stays a link: the file it leads to is replaced. Raises as ReplaceFile. One thread at a time.
class TFileReplacement {
 public:
  explicit TFileReplacement(std::string path, const TReplaceOptions& options = {});
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // The temporary file, for a writer that opens it by name (and truncates it: the lock stays).
  const std::string& TempPath() const { return FTemp; }
  // The temporary file's descriptor, for a writer that writes through one (it must not close it).
  int Descriptor() const { return FFd; }
  // Appends the bytes to the temporary file. Raises EFileWriteError (and drops the replacement).
  void Write(std::string_view bytes);
  // Puts the temporary file in the target's place; once only.
  void Commit();

 private:
  void Drop();
  std::string FPath, FTarget, FTemp;
  int FFd = -1;
  int FFinalMode = -1;
};

// The process's current folder; empty when it cannot be had (removed meanwhile).
std::string CurrentDirectory();

// `path` made absolute against the current folder, with ".", ".." and doubled '/' collapsed as
// text (no link resolved); a path ending in '/', "." or ".." keeps one trailing '/'.
std::string AbsolutePath(std::string_view path);

// Opens a file that the system reads but did not make, for code that needs the descriptor itself
// (a library, a child's input, a digest): the open never waits (a FIFO is not waited on for a
// writer) and anything but a regular file is refused, so that no read of it can block. The
// descriptor is blocking and close-on-exec; the caller closes it. Raises EFileOpenError
// ("Cannot open file \"<name>\". It is not a regular file" for a FIFO, a device or a socket).
int OpenRegularFile(const std::string& path, bool followLinks = true);

// As OpenRegularFile (links followed), for a copy that reads the file to its end at once: the
// descriptor is left non-blocking, which reads of a regular file do not heed (clearing it would
// cost two calls per file), and `status` is what the open checked. A read that says EAGAIN all
// the same is the caller's to retry on a blocking descriptor.
int OpenRegularFileToCopy(const std::string& path, TFileStatus& status);

// The operating system's file system.
IFileSystem& RealFileSystem();

// The file system the system's code uses: the real one unless a test put another in its place.
IFileSystem& CurrentFileSystem();

// Puts a file system in place of the current one for its lifetime. Meant for tests: install it
// before starting threads that reach files, and let it end after they have ended.
class TFileSystemOverride {
 public:
  explicit TFileSystemOverride(IFileSystem& fileSystem);
  ~TFileSystemOverride();
  TFileSystemOverride(const TFileSystemOverride&) = delete;
  TFileSystemOverride& operator=(const TFileSystemOverride&) = delete;

 private:
  IFileSystem* previous_;
};

}  // namespace ql
