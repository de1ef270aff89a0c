// The file-set scan.
#include "core/variables/filesets/Scanner.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/foundation/FileDate.h"
#include "core/interfaces/ActionInternal.h"
#include "core/variables/filesets/Masks.h"
#include "platform/rtl/FileSystem.h"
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
  if (!folder.empty() && folder[0] == '/')
    p.Anchored = folder;
  else if (!folder.empty())
    p.Contained = "/" + folder + "/";
  return p;
}

bool IsBlank(std::string_view name) { return name.find_first_not_of(" \t\r\n") == std::string_view::npos; }

inline uint64_t PathHash(StringView path) { return std::hash<StringView>{}(path); }

// The facts of a listed file, or of the link itself when it leads nowhere.
bool StatEntry(IFileSystem& fs, const std::string& path, TFileStatus& st) {
  return fs.Stat(path, st, true) || fs.Stat(path, st, false);
}

// One refresh's walk. Reuses its buffers from folder to folder; the only allocations that grow
// with the tree are the listed names.
class TFileSetScanner {
 public:
  TFileSetScanner(const TFileSetScanInput& input, TFileSetScanResult& out)
      : input_(input), out_(out), fs_(CurrentFileSystem()) {
    for (const String& exclude : input_.Excludes) {
      TSplitPattern p = SplitPattern(exclude, false);
      if (p.Mask.empty())
        folderExcludes_.push_back(std::move(p));
      else
        fileExcludes_.push_back(std::move(p));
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
    folder_ = base_ + anchored_ + "/";
    rel_.clear();
    if (AnchoredThroughLink()) return;
    ScanFolder(0);  // a folder that cannot be searched yields nothing
  }

 private:
  using TEntry = TDirectoryListing::TEntry;
  static bool IsDir(const TEntry& e) { return e.Kind == TFileKind::Directory; }

  // A folder the pattern names below the base is a link, or lies behind one: the link is taken as
  // a link, whose entries are not the set's. The base itself is the user's choice and may be one.
  bool AnchoredThroughLink() {
    TFileStatus st;
    for (size_t at = 1; at <= anchored_.size(); ++at) {  // "/a/b": base/a, then base/a/b
      if (at < anchored_.size() && anchored_[at] != '/') continue;
      if (fs_.Stat(base_ + anchored_.substr(0, at), st, false) && st.Kind == TFileKind::Link) return true;
    }
    return false;
  }

  // Lists and walks folder_. A link to a folder is listed as an entry but never walked into, so
  // the walk stays below the base (and cannot loop): what the set lists is what lies there.
  void ScanFolder(size_t depth) {
    if (levels_.size() <= depth) levels_.emplace_back();
    TDirectoryListing& level = levels_[depth];
    if (!fs_.ListDirectory(folder_, level, true)) return;
    SortByName(level);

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
        const std::string_view name = level.Name(e);
        if (included_ == FilesOnly && IsDir(e)) continue;
        if (included_ == DirectoriesOnly && !IsDir(e)) continue;
        if (!mask_->Matches(name)) continue;
        FileFound(name, IsDir(e));
      }
    }
    if (descend) {
      for (const TEntry& e : level.Entries) {
        if (!IsDir(e) || e.IsLink) continue;
        if (Stopped()) break;
        const char* name = level.CName(e);
        if (!input_.RecurseHiddenSystem && name[0] == '.') continue;
        rel_.append(name, e.Length).push_back('/');
        if (!FolderExcluded()) {
          folder_.append(name, e.Length).push_back('/');
          ScanFolder(depth + 1);
          folder_.resize(folderLen);
        }
        rel_.resize(relLen);
      }
    }
  }

  // Sorted by name, so that scans repeat in the same order.
  static void SortByName(TDirectoryListing& level) {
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
        if (relFolder.size() != p.Anchored.size() + 1 ||
            !SameFold(std::string_view(relFolder).substr(0, p.Anchored.size()), p.Anchored))
          continue;
      } else if (!p.Contained.empty()) {
        if (FindFold(relFolder, p.Contained) == std::string::npos) continue;
      }
      if (MaskMatch(p.Mask, name)) return true;
    }
    return false;
  }

  void FileFound(std::string_view name, bool isDir) {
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
      TFileStatus st;
      const bool haveStat = StatEntry(fs_, pathBuf_, st);
      if (haveStat)
        FillRecord(st, isDir, rec);
      else
        rec.Time = -1;
      TFileSearchRec sr;
      sr.Name = FromUtf8(name);
      sr.Size = rec.Size;
      sr.Time = rec.Time;
      sr.Attr = (isDir ? faDirectory : faArchive) | (name[0] == '.' ? faHidden : 0);
      if (haveStat && (st.Mode & 0222) == 0) sr.Attr |= faReadOnly;
      if (haveStat && !isDir && !st.IsRegular()) sr.Attr = (sr.Attr & ~faArchive) | faSysFile;
      sr.LastAccessTime = haveStat ? UnixToPackedDateTime(st.AccessTime.Sec) : -1;
      if (haveStat && st.HasBirthTime)
        sr.CreationTime = UnixToPackedDateTime(st.BirthTime.Sec);
      else
        sr.CreationTime = haveStat ? UnixToPackedDateTime(st.ChangeTime.Sec) : -1;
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
  IFileSystem& fs_;
  std::vector<TSplitPattern> folderExcludes_, fileExcludes_;
  std::vector<IQLFileSetFilterPtr> filters_;
  std::string base_, anchored_, contained_;
  std::unique_ptr<TSearchMask> mask_;
  bool recurse_ = false;
  TIncludedAttributes included_ = FilesAndDirectories;
  std::string folder_, rel_, pathBuf_;
  std::deque<TDirectoryListing> levels_;  // stable while deeper levels are added
  std::vector<uint32_t> table_;           // 1-based list indexes, 0 = free
  std::vector<uint64_t> hashes_;          // per list index
};

}  // namespace

void FillRecord(const TFileStatus& st, bool isDir, TFileRec& rec) {
  rec.Size = isDir || st.IsDirectory() ? 0 : st.Size;
  rec.Time = UnixToPackedDateTime(st.ModifyTime.Sec);
}

bool StatFileSetEntry(IFileSystem& fs, const std::string& path, TFileStatus& st) { return StatEntry(fs, path, st); }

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
