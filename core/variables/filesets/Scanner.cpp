// The file-set scan.
#include "core/variables/filesets/Scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/foundation/FileDate.h"
#include "core/variables/filesets/ActionInternal.h"
#include "core/variables/filesets/Masks.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

namespace {

// One pattern split into its parts, with '/' as the separator.
struct TSplitPattern {
  std::string Anchored;   // "/src" (base-relative folder) or empty
  std::string Contained;  // "/src/" or empty
  std::string Mask;
};

std::string NormalisedPath(const String& s) {
  std::string u = ToUtf8(s);
  std::replace(u.begin(), u.end(), '\\', '/');
  return u;
}

TSplitPattern SplitPattern(const String& text, bool isInclude) {
  const std::string t = NormalisedPath(Trim(text));
  TSplitPattern p;
  std::string folder;
  const size_t last = t.rfind('/');
  if (last == std::string::npos) {
    p.Mask = t;
  } else if (last + 1 == t.size()) {
    folder = t;
    if (isInclude) p.Mask = "*.*";
  } else {
    folder = t.substr(0, last + 1);
    p.Mask = t.substr(last + 1);
  }
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (!folder.empty() && folder[0] == '/') p.Anchored = folder;
  else if (!folder.empty()) p.Contained = "/" + folder + "/";
  return p;
}

bool IsBlank(std::string_view name) { return name.find_first_not_of(" \t\r\n") == std::string_view::npos; }

inline uint64_t PathHash(StringView path) { return std::hash<StringView>{}(path); }

// One refresh's walk. Reuses its buffers from folder to folder; the only allocations that grow
// with the tree are the listed names.
class TFileSetScanner {
 public:
  TFileSetScanner(const TFileSetScanInput& input, TFileSetScanResult& out) : input_(input), out_(out) {
    for (const String& exclude : input_.Excludes) {
      TSplitPattern p = SplitPattern(exclude, false);
      if (p.Mask.empty()) folderExcludes_.push_back(std::move(p));
      else fileExcludes_.push_back(std::move(p));
    }
    for (const IQLFileSetFilterPtr& f : input_.Filters)
      if (f) filters_.push_back(f);
    base_ = NormalisedPath(input_.BaseDirectory);
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
  }

  bool Stopped() const { return input_.RunningAction && input_.RunningAction->IsStopSignalled(); }

  void ScanPattern(const TFileSetScanInput::TInclude& pattern) {
    TSplitPattern p = SplitPattern(pattern.Pattern, true);
    anchored_ = p.Anchored;
    contained_ = p.Contained;
    mask_ = std::make_unique<TSearchMask>(p.Mask);
    recurse_ = pattern.Recurse;
    included_ = pattern.Attributes;
    std::string root = base_ + anchored_ + "/";
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // a folder that cannot be searched yields nothing
    folder_ = root;
    rel_.clear();
    ScanFolder(fd, 0, false);
  }

 private:
  struct TEntry {
    uint32_t Offset, Length;
    bool IsDir;
    bool IsLink;  // or of unknown kind: may lead back into its ancestry
  };
  struct TLevel {
    std::string Names;
    std::vector<TEntry> Entries;
  };
  struct TVisited {
    int Fd;
    dev_t Dev;
    ino_t Ino;
    bool Known;
  };

  // Takes ownership of fd. Only a folder reached through a symbolic link can close a loop, so
  // only then are the open ancestors' identities read and compared.
  void ScanFolder(int fd, size_t depth, bool viaLink) {
    if (viaLink && ReachedBefore(fd)) {
      close(fd);
      return;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
      close(fd);
      return;
    }
    ancestors_.push_back({fd, 0, 0, false});
    if (levels_.size() <= depth) levels_.emplace_back();
    TLevel& level = levels_[depth];
    ReadFolder(dir, fd, level);

    const std::string d = "/" + rel_;
    bool takeFiles = contained_.empty();
    if (!takeFiles) {
      const size_t at = FindFold(d, contained_);
      takeFiles = at != std::string::npos && (recurse_ || at + contained_.size() == d.size());
    }
    const bool descend = recurse_ || !contained_.empty();
    const size_t folderLen = folder_.size(), relLen = rel_.size();

    if (takeFiles) {
      for (const TEntry& e : level.Entries) {
        if (Stopped()) break;
        const std::string_view name(level.Names.data() + e.Offset, e.Length);
        if (included_ == FilesOnly && e.IsDir) continue;
        if (included_ == DirectoriesOnly && !e.IsDir) continue;
        if (!mask_->Matches(name)) continue;
        FileFound(fd, name, e.IsDir);
      }
    }
    if (descend) {
      for (const TEntry& e : level.Entries) {
        if (!e.IsDir) continue;
        if (Stopped()) break;
        const char* name = level.Names.data() + e.Offset;  // null-terminated in the arena
        if (!input_.RecurseHiddenSystem && name[0] == '.') continue;
        rel_.append(name, e.Length).push_back('/');
        if (!FolderExcluded()) {
          const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (sub >= 0) {
            folder_.append(name, e.Length).push_back('/');
            ScanFolder(sub, depth + 1, e.IsLink);
            folder_.resize(folderLen);
          }
        }
        rel_.resize(relLen);
      }
    }
    ancestors_.pop_back();
    closedir(dir);
  }

  bool ReachedBefore(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return true;
    for (TVisited& v : ancestors_) {
      if (!v.Known) {
        struct stat a;
        if (fstat(v.Fd, &a) != 0) continue;
        v.Dev = a.st_dev;
        v.Ino = a.st_ino;
        v.Known = true;
      }
      if (v.Dev == st.st_dev && v.Ino == st.st_ino) return true;
    }
    return false;
  }

  // Lists the folder's entries, sorted by name, so that scans repeat in the same order.
  static void ReadFolder(DIR* dir, int fd, TLevel& level) {
    level.Names.clear();
    level.Entries.clear();
    while (dirent* de = readdir(dir)) {
      const char* n = de->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      bool isDir = de->d_type == DT_DIR;
      const bool isLink = de->d_type == DT_LNK;
      if (isLink || de->d_type == DT_UNKNOWN) {
        struct stat st;
        isDir = fstatat(fd, n, &st, 0) == 0 && S_ISDIR(st.st_mode);
      }
      const size_t len = std::strlen(n);
      level.Entries.push_back({static_cast<uint32_t>(level.Names.size()), static_cast<uint32_t>(len), isDir,
                               isLink || de->d_type == DT_UNKNOWN});
      level.Names.append(n, len + 1);
    }
    const std::string& names = level.Names;
    std::sort(level.Entries.begin(), level.Entries.end(), [&names](const TEntry& a, const TEntry& b) {
      return std::string_view(names.data() + a.Offset, a.Length) < std::string_view(names.data() + b.Offset, b.Length);
    });
  }

  bool FolderExcluded() const {
    const std::string d = "/" + rel_;
    for (const TSplitPattern& p : folderExcludes_) {
      if (!p.Anchored.empty() && d.size() == p.Anchored.size() + 1 && d.back() == '/' &&
          SameFold(std::string_view(d).substr(0, p.Anchored.size()), p.Anchored))
        return true;
      if (!p.Contained.empty() && FindFold(d, p.Contained) != std::string::npos) return true;
    }
    return false;
  }

  bool FileExcluded(std::string_view name) const {
    if (fileExcludes_.empty()) return false;
    // The entry's folder relative to the base, e.g. "/src/".
    const std::string relFolder = anchored_ + "/" + rel_;
    for (const TSplitPattern& p : fileExcludes_) {
      if (!p.Anchored.empty()) {
        if (relFolder.size() != p.Anchored.size() + 1 || !SameFold(std::string_view(relFolder).substr(0, p.Anchored.size()), p.Anchored))
          continue;
      } else if (!p.Contained.empty()) {
        if (FindFold(relFolder, p.Contained) == std::string::npos) continue;
      }
      if (MaskMatch(p.Mask, name)) return true;
    }
    return false;
  }

  void FileFound(int fd, std::string_view name, bool isDir) {
    if (IsBlank(name)) return;
    if (FileExcluded(name)) return;
    pathBuf_.assign(folder_).append(name);
    String fullName = FromUtf8(pathBuf_);
    if (Contains(fullName)) return;
    TFileRec rec;
    rec.OriginalOrder = static_cast<int64_t>(out_.Files.size());
    if (filters_.empty()) {
      // Sizes and times are read when first asked for: most scans only want the names.
      rec.Size = kPendingSize;
      out_.RecordsPending = true;
    } else {
      nameBuf_.assign(name);
      struct stat st;
      const bool haveStat = fstatat(fd, nameBuf_.c_str(), &st, 0) == 0 ||
                            fstatat(fd, nameBuf_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (haveStat) FillRecord(st, isDir, rec);
      else rec.Time = -1;
      TFileSearchRec sr;
      sr.Name = FromUtf8(nameBuf_);
      sr.Size = rec.Size;
      sr.Time = rec.Time;
      sr.Attr = (isDir ? faDirectory : faArchive) | (name[0] == '.' ? faHidden : 0);
      if (haveStat && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) sr.Attr |= faReadOnly;
      if (haveStat && !isDir && !S_ISREG(st.st_mode)) sr.Attr = (sr.Attr & ~faArchive) | faSysFile;
      sr.LastAccessTime = haveStat ? UnixToPackedDateTime(st.st_atim.tv_sec) : -1;
      struct statx sx;
      if (statx(fd, nameBuf_.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME))
        sr.CreationTime = UnixToPackedDateTime(sx.stx_btime.tv_sec);
      else
        sr.CreationTime = haveStat ? UnixToPackedDateTime(st.st_ctim.tv_sec) : -1;
      const String dir = FromUtf8(folder_);
      for (const IQLFileSetFilterPtr& f : filters_)
        if (!f->TestMatch(sr, dir)) return;
      out_.TotalSize += static_cast<uint64_t>(rec.Size);
    }
    Remember(fullName, out_.Files.size());
    out_.Files.push_back({std::move(fullName), rec});
  }

  // Names already listed: an open-addressed table of list indexes. The paths compare with case, as
  // names differing only in case are distinct files here.
  bool Contains(const String& name) const {
    if (table_.empty()) return false;
    const uint64_t h = PathHash(name);
    for (size_t i = h & (table_.size() - 1);; i = (i + 1) & (table_.size() - 1)) {
      const uint32_t slot = table_[i];
      if (slot == 0) return false;
      if (hashes_[slot - 1] == h && out_.Files[slot - 1].FileName == name) return true;
    }
  }

  void Remember(const String& name, size_t index) {
    if ((hashes_.size() + 1) * 2 > table_.size()) Grow();
    const uint64_t h = PathHash(name);
    hashes_.push_back(h);
    Place(h, static_cast<uint32_t>(index + 1));
  }

  void Place(uint64_t h, uint32_t slot) {
    for (size_t i = h & (table_.size() - 1);; i = (i + 1) & (table_.size() - 1))
      if (table_[i] == 0) {
        table_[i] = slot;
        return;
      }
  }

  void Grow() {
    table_.assign(table_.empty() ? 1024 : table_.size() * 2, 0);
    for (size_t i = 0; i < hashes_.size(); ++i) Place(hashes_[i], static_cast<uint32_t>(i + 1));
  }

  const TFileSetScanInput& input_;
  TFileSetScanResult& out_;
  std::vector<TSplitPattern> folderExcludes_, fileExcludes_;
  std::vector<IQLFileSetFilterPtr> filters_;
  std::string base_, anchored_, contained_;
  std::unique_ptr<TSearchMask> mask_;
  bool recurse_ = false;
  TIncludedAttributes included_ = FilesAndDirectories;
  std::string folder_, rel_, nameBuf_, pathBuf_;
  std::deque<TLevel> levels_;  // stable while deeper levels are added
  std::vector<TVisited> ancestors_;
  std::vector<uint32_t> table_;   // 1-based list indexes, 0 = free
  std::vector<uint64_t> hashes_;  // per list index
};

}  // namespace

void FillRecord(const struct stat& st, bool isDir, TFileRec& rec) {
  rec.Size = isDir || S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
  rec.Time = UnixToPackedDateTime(st.st_mtim.tv_sec);
}

TFileSetScanResult ScanFileSet(const TFileSetScanInput& input) {
  TFileSetScanResult result;
  TFileSetScanner scanner(input, result);
  for (const TFileSetScanInput::TInclude& include : input.Includes) {
    if (scanner.Stopped()) break;
    scanner.ScanPattern(include);
  }
  return result;
}

}  // namespace ql
