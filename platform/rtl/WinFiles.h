// The Windows file semantics the file actions assume, over POSIX: attribute bits, wildcard
// searches, copy and move with progress and cancel, last-write times and relative paths.
//
// Beside the file-system seam (FileSystem.h), which serves whole-file reads and writes; this layer
// serves the actions that work on files as Windows names them. Paths are UTF-8 as the system takes
// them, so that names that are no valid UTF-8 are still reached byte for byte; '\' and '/' both
// separate in what the caller gives. Failures answer false and leave the errno value in `error`.
//
// Attributes: read-only is the owner's write bit missing; hidden, system and archive are kept in
// the extended attribute "user.dosattrib" (a name with a leading dot is hidden besides). Where the
// file system keeps no user attributes, setting one of those three fails with ENOTSUP.
// Names match case-sensitively. Thread-safety: every function may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Text.h"

namespace ql::winfiles {

// The attribute bits, with their Windows values.
inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;
inline constexpr uint32_t faSysFile = 0x04;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faArchive = 0x20;
inline constexpr uint32_t faNormal = 0x80;
inline constexpr uint32_t faSymLink = 0x400;  // the entry is a symbolic link (a reparse point)
inline constexpr uint32_t faAnyFile = 0x1FF;
inline constexpr uint32_t kInvalidAttributes = 0xFFFFFFFF;

// Both separators become '/'.
std::string NormaliseSeparators(std::string_view path);
// The folder part with its trailing '/' ("" when none) and the name part, either separator.
std::string ExtractDir(std::string_view path);
std::string ExtractName(std::string_view path);
bool HasWildcards(std::string_view text);

// The Windows wildcard match of one name: '*' matches any run, '?' one character, and '?'s at the
// end of the mask (or before its last dot) may also match nothing; a mask ending in ".*" also
// matches the name without that extension, so "*.*" matches every name and "*." names without one.
bool MatchesMask(std::string_view name, std::string_view mask);

// The entry's attributes (faDirectory, faReadOnly, faHidden, faSysFile, faArchive, faSymLink;
// faNormal alone when none is set), following links; kInvalidAttributes with errno set when nothing
// is at the path.
uint32_t FileGetAttr(const std::string& path);
// Writes read-only, hidden, system and archive (faNormal or 0: none of them). A leading dot keeps a
// name hidden whatever is written.
bool FileSetAttr(const std::string& path, uint32_t attributes, int& error);

struct TFindEntry {
  std::string Name;
  uint32_t Attributes = 0;  // as FileGetAttr; only faDirectory and faSymLink without ReadAttributes
  int64_t Size = 0;
};

struct TFindOptions {
  // The search attribute of a Windows search: normal and read-only entries always come; hidden,
  // system and directory entries only when their bit is given.
  uint32_t Filter = faAnyFile;
  // False: the entries' attributes beyond directory and link are not read (cheaper), and the
  // filter cannot leave hidden or system entries out.
  bool ReadAttributes = true;
  // Only folders (and links to them) come: what a walk into subfolders asks, without looking
  // at every file of the folder.
  bool DirectoriesOnly = false;
};

// The entries of the folder of `spec` that its last part matches, in the folder's order ("." and
// ".." never come). A spec without wild cards names one entry. False with error set when the folder
// cannot be read; an empty result is no failure.
bool FindFiles(const std::string& spec, const TFindOptions& options, std::vector<TFindEntry>& entries, int& error);

// Called while a copy goes on, with the file's size and the bytes written so far.
using TCopyProgress = std::function<void(int64_t total, int64_t done)>;
// Asked between pieces of a copy; true stops it (ECANCELED).
using TCopyCancel = std::function<bool()>;

// Copies the file's bytes, permission bits, attributes and last-write time. The copy gets the
// destination's name only once it is whole, so that the destination holds either its old bytes
// or all the new ones. failIfExists: an existing destination fails with EEXIST. The kernel
// copies the bytes where it can (copy_file_range).
bool CopyFileWithProgress(const std::string& source, const std::string& destination, bool failIfExists,
                          const TCopyProgress& progress, const TCopyCancel& cancel, int& error);

// As CopyFileWithProgress with failIfExists, for a destination the caller knows to be new (in a
// folder it has just made): nothing looks for it first, and one that came all the same fails the
// copy with EEXIST when it is linked into place, with nothing written. Under TCopyWay::Named this
// is CopyFileWithProgress with failIfExists.
bool CopyFileToNewName(const std::string& source, const std::string& destination, const TCopyProgress& progress,
                       const TCopyCancel& cancel, int& error);

// How CopyFileWithProgress names its copy; all three leave the same files.
enum class TCopyWay : uint8_t {
  // The default: a file without a name (where the file system offers one), linked by its
  // descriptor, or by its name under /proc where the kernel refuses that, and the source read on
  // the descriptor its open checked.
  Unnamed,
  UnnamedByProcName,  // as Unnamed, always by the name under /proc
  // The plain way: a named temporary file beside the destination renamed onto it, the source
  // opened blocking. Chosen for the whole process by QL_PLAIN_COPY=1 in the environment.
  Named,
};
void SetCopyWay(TCopyWay way);
TCopyWay CopyWay();

inline constexpr unsigned MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr unsigned MOVEFILE_COPY_ALLOWED = 0x2;
inline constexpr unsigned MOVEFILE_WRITE_THROUGH = 0x8;

// Renames the file; across file systems, with MOVEFILE_COPY_ALLOWED, copies it and removes the
// source. Without MOVEFILE_REPLACE_EXISTING an existing destination fails with EEXIST.
// MOVEFILE_WRITE_THROUGH syncs the destination before the move counts as done.
bool MoveFileWithProgress(const std::string& source, const std::string& destination, const TCopyProgress& progress,
                          const TCopyCancel& cancel, unsigned flags, int& error);

// Deletes a file or a symbolic link (never what it leads to). A read-only file is refused (EACCES)
// as Windows refuses it.
bool DeleteFile(const std::string& path, int& error);
// Removes an empty folder; a symbolic link at the path is removed as the link.
bool RemoveDirectory(const std::string& path, int& error);
// Makes one folder (the parent must exist).
bool CreateDirectory(const std::string& path, int& error);
// Makes the folder and every missing folder above it.
bool ForceDirectories(const std::string& path, int& error);
// As above; `made`: the path's last folder was made by this call (it was not there before).
bool ForceDirectories(const std::string& path, int& error, bool& made);

bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);  // a folder, links followed

// Last-write times in nanoseconds since 1970 (UTC).
bool GetLastWriteTime(const std::string& path, int64_t& nanoseconds, int& error);
bool SetLastWriteTime(const std::string& path, int64_t nanoseconds, int& error);

// The path of `target` relative to the folder `baseDir`, in '/' form ("../x" where it must go up);
// both are taken lexically (no links resolved). A target on no common root stays as it is.
std::string ExtractRelativePath(std::string_view baseDir, std::string_view target);

// The system's text for an error value, as the actions quote it.
String ErrorText(int error);

}  // namespace ql::winfiles
