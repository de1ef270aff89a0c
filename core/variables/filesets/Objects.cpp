// The file set and its scan: a depth-first walk of the base folder per include pattern, each
// folder's own entries before its subfolders, through the file system's folder listings.
#include "core/variables/filesets/Objects.h"

#include "platform/rtl/DateUtils.h"

#include "core/foundation/Rtti.h"

#include <algorithm>
#include <deque>
#include <cstring>
#include <string>
#include <string_view>

#include "core/appservices/ioc/IoC.h"
#include "core/foundation/Format.h"
#include "core/foundation/NaturalSort.h"
#include "core/variables/filesets/ActionInternal.h"
#include "core/variables/filesets/Filters.h"
#include "core/variables/filesets/Patterns.h"
#include "core/variables/filesets/Registration.h"
#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"

namespace ql {

QL_DEFINE_CLASS(TQLFileSetObject, TSerializableObject) {
  b.SerializeAs(u"fileset");
  b.Implements<IQLFileSet>();
  b.String(u"Name", &TQLFileSetObject::Get_Name, &TQLFileSetObject::Set_Name);
  b.String(u"BaseDirectory", &TQLFileSetObject::GetBaseDirectory, &TQLFileSetObject::SetBaseDirectory);
  b.String(u"ExpandedBaseDirectory", &TQLFileSetObject::GetExpandedBaseDirectory).Stored(false);
  b.Object(u"PatternList", u"IQLFileSetPatternList", &TQLFileSetObject::PatternListObject);
  b.Object(u"ExcludePatternList", u"IQLFileSetPatternList", &TQLFileSetObject::ExcludePatternListObject);
  b.Object(u"FilterList", u"IQLFileSetFilterList", &TQLFileSetObject::FilterListObject);
  b.Enum<TFileSetSepType>(u"OutputSeparator", &TQLFileSetObject::GetOutputSeparator,
                                   &TQLFileSetObject::SetOutputSeparator).Default(spComma);
  b.Enum<TFileSetQuoteType>(u"OutputQuoting", &TQLFileSetObject::GetOutputQuoting,
                                     &TQLFileSetObject::SetOutputQuoting).Default(qtDouble);
  b.Integer(u"Count", &TQLFileSetObject::GetCount).Stored(false);
  b.Bool(u"RecurseHiddenSystem", &TQLFileSetObject::GetRecurseHiddenSystem, &TQLFileSetObject::SetRecurseHiddenSystem).Default(false);
  b.Enum<TFileSetSorting>(u"SortBy", &TQLFileSetObject::GetSortBy, &TQLFileSetObject::SetSortBy).Default(fsNone);
  b.Bool(u"SortAscending", &TQLFileSetObject::GetSortAscending, &TQLFileSetObject::SetSortAscending).Default(false);
  b.Variant<Variant>(u"IncludePatterns", &TQLFileSetObject::IncludePatternsDispatch).NoSerialize().Stored(false);
  b.Variant<Variant>(u"ExcludePatterns", &TQLFileSetObject::ExcludePatternsDispatch).NoSerialize().Stored(false);
  b.Variant<Variant>(u"Filters", &TQLFileSetObject::FiltersDispatch).NoSerialize().Stored(false);
}

// ---- names and masks (UTF-8, ASCII case ignored) ----

namespace {

inline unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool SameFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

size_t FindFold(std::string_view s, std::string_view sub) {
  if (sub.empty()) return 0;
  if (sub.size() > s.size()) return std::string_view::npos;
  for (size_t i = 0; i + sub.size() <= s.size(); ++i)
    if (SameFold(s.substr(i, sub.size()), sub)) return i;
  return std::string_view::npos;
}

// Length of the UTF-8 sequence that starts with c (1 for stray bytes).
inline size_t SeqLen(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// The directory-search wildcard rules: '*' any run, '?' one character or none at the end of the
// name or before a dot, a trailing ".*" also matching names without extension and a trailing "."
// only names without one; "*" and "*.*" match every name.
bool WildMatch(std::string_view m, std::string_view n) {
  size_t mi = 0, ni = 0, starM = std::string_view::npos, starN = 0;
  while (ni < n.size() || mi < m.size()) {
    if (mi < m.size()) {
      const char mc = m[mi];
      if (mc == '*') {
        starM = mi++;
        starN = ni;
        continue;
      }
      if (mc == '?') {
        if (ni < n.size() && n[ni] != '.') {
          ni += std::min(SeqLen(static_cast<unsigned char>(n[ni])), n.size() - ni);
          ++mi;
          continue;
        }
        ++mi;  // matches nothing at the end or before a dot
        continue;
      }
      if (ni < n.size() && Fold(mc) == Fold(n[ni])) {
        ++mi;
        ++ni;
        continue;
      }
    }
    if (starM != std::string_view::npos && starN < n.size()) {
      mi = starM + 1;
      ni = ++starN;
      continue;
    }
    return false;
  }
  return true;
}

class TSearchMask {
 public:
  explicit TSearchMask(std::string mask) : mask_(std::move(mask)) {
    all_ = mask_ == "*" || mask_ == "*.*";
    if (!all_ && mask_.size() >= 2 && mask_.compare(mask_.size() - 2, 2, ".*") == 0)
      noExt_ = mask_.substr(0, mask_.size() - 2);
    if (!all_ && !mask_.empty() && mask_.back() == '.' && mask_.find_first_not_of('.') != std::string::npos) {
      bare_ = mask_.substr(0, mask_.size() - 1);
      bareOnly_ = true;
    }
  }
  bool Matches(std::string_view name) const {
    if (all_) return true;
    if (bareOnly_) return name.find('.') == std::string_view::npos && WildMatch(bare_, name);
    if (WildMatch(mask_, name)) return true;
    return !noExt_.empty() && name.find('.') == std::string_view::npos && WildMatch(noExt_, name);
  }

 private:
  std::string mask_, noExt_, bare_;
  bool all_ = false, bareOnly_ = false;
};

// Exclusion masks: '*', '?' (exactly one character) and bracket sets such as [a-c] or [!x].
bool MaskMatch(std::string_view m, std::string_view n) {
  if (m.empty()) return n.empty();
  const char mc = m[0];
  if (mc == '*') {
    for (size_t i = 0; i <= n.size(); ++i)
      if (MaskMatch(m.substr(1), n.substr(i))) return true;
    return false;
  }
  if (n.empty()) return false;
  const size_t len = std::min(SeqLen(static_cast<unsigned char>(n[0])), n.size());
  if (mc == '?') return MaskMatch(m.substr(1), n.substr(len));
  if (mc == '[') {
    const size_t close = m.find(']', 1);
    if (close != std::string_view::npos) {
      std::string_view set = m.substr(1, close - 1);
      bool negate = !set.empty() && set[0] == '!';
      if (negate) set.remove_prefix(1);
      const unsigned char c = Fold(n[0]);
      bool in = false;
      for (size_t i = 0; i < set.size(); ++i) {
        if (i + 2 < set.size() && set[i + 1] == '-') {
          if (c >= Fold(set[i]) && c <= Fold(set[i + 2])) in = true;
          i += 2;
        } else if (c == Fold(set[i])) {
          in = true;
        }
      }
      return in != negate && MaskMatch(m.substr(close + 1), n.substr(1));
    }
  }
  return Fold(mc) == Fold(n[0]) && MaskMatch(m.substr(1), n.substr(1));
}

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

// Case-folded FNV-1a over the code units.
uint64_t FoldHash(StringView s) {
  uint64_t h = 1469598103934665603ull;
  for (Char c : s) {
    h ^= (c >= u'a' && c <= u'z') ? c - 32 : c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

int32_t UnixToPackedDateTime(int64_t seconds) {
  // Local-time conversion is the costly part; files of one scan mostly share an hour.
  thread_local int64_t cachedHour = INT64_MIN;
  thread_local int64_t cachedBase = 0;  // local seconds at the start of that hour
  const int64_t hour = seconds >= 0 ? seconds / 3600 : (seconds - 3599) / 3600;
  if (hour != cachedHour) {
    time_t t = static_cast<time_t>(hour * 3600);
    struct tm tm;
    if (!localtime_r(&t, &tm)) return -1;
    cachedBase = tm.tm_gmtoff + hour * 3600;
    cachedHour = hour;
  }
  const int64_t local = cachedBase + (seconds - hour * 3600);
  // Civil date of the local day.
  int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  const int64_t secOfDay = local - days * 86400;
  int year, month, day;
  CivilFromUnixDays(days, year, month, day);
  if (year < 1980 || year > 2107) return -1;
  const uint32_t packed = (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
                          (static_cast<uint32_t>(day) << 16) | (static_cast<uint32_t>(secOfDay / 3600) << 11) |
                          (static_cast<uint32_t>(secOfDay / 60 % 60) << 5) |
                          static_cast<uint32_t>(secOfDay % 60 / 2);
  return static_cast<int32_t>(packed);
}

double PackedDateTimeToDateTime(int32_t packed) {
  const uint32_t p = static_cast<uint32_t>(packed);
  const int year = static_cast<int>(p >> 25) + 1980, month = (p >> 21) & 15, day = (p >> 16) & 31;
  const int hour = (p >> 11) & 31, minute = (p >> 5) & 63, second = (p & 31) * 2;
  if (packed == -1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) return -1;
  static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > mdays[month - 1] + (month == 2 && leap ? 1 : 0)) return -1;
  // Days since 1899-12-30 of the civil date.
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t unixDays = static_cast<int64_t>(era) * 146097 + doe - 719468;
  return static_cast<double>(unixDays + 25569) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// ---- the scan ----

namespace {

constexpr int64_t kPendingSize = -1;

void FillRecord(const TFileStatus& st, bool isDir, TFileRec& rec) {
  rec.Size = isDir || st.IsDirectory() ? 0 : st.Size;
  rec.Time = UnixToPackedDateTime(st.ModifyTime.Sec);
}

// The facts of a listed file, or of the link itself when it leads nowhere.
bool StatEntry(IFileSystem& fs, const std::string& path, TFileStatus& st) {
  return fs.Stat(path, st, true) || fs.Stat(path, st, false);
}

}  // namespace

// One refresh's walk. Reuses its buffers from folder to folder; the only allocations that grow
// with the tree are the listed names.
class TFileSetScanner {
 public:
  explicit TFileSetScanner(TQLFileSetObject& owner) : owner_(owner), fs_(CurrentFileSystem()) {
    for (int i = 0; owner_.FExcludePatternList && i < owner_.FExcludePatternList->GetCount(); ++i) {
      TSplitPattern p = SplitPattern(owner_.FExcludePatternList->GetFileSetPattern(i)->GetExpandedItem(), false);
      if (p.Mask.empty()) folderExcludes_.push_back(std::move(p));
      else fileExcludes_.push_back(std::move(p));
    }
    for (int i = 0; owner_.FFilterList && i < owner_.FFilterList->GetCount(); ++i)
      if (auto f = owner_.FFilterList->GetFileSetFilter(i)) filters_.push_back(f);
    base_ = NormalisedPath(owner_.FExpandedBaseDirectory);
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
    for (const TFileSetItem& item : owner_.FFileList) Remember(item.FileName, owner_.FFileList.size());
  }

  void ScanPattern(const IQLFileSetPattern& pattern) {
    TSplitPattern p = SplitPattern(pattern.GetExpandedItem(), true);
    anchored_ = p.Anchored;
    contained_ = p.Contained;
    mask_ = std::make_unique<TSearchMask>(p.Mask);
    recurse_ = pattern.GetRecurse();
    included_ = pattern.GetIncludedAttributes();
    folder_ = base_ + anchored_ + "/";
    rel_.clear();
    ScanFolder(0, false);  // a folder that cannot be searched yields nothing
  }

 private:
  using TEntry = TDirectoryListing::TEntry;
  static bool IsDir(const TEntry& e) { return e.Kind == TFileKind::Directory; }
  // An open folder of the walk: folder_ up to Length names it.
  struct TVisited {
    size_t Length;
    uint64_t Dev, Ino;
    bool Known;
  };

  bool Stopped() const { return owner_.FRunningAction && owner_.FRunningAction->IsStopSignalled(); }

  // Lists and walks folder_. Only a folder reached through a symbolic link can close a loop, so
  // only then are the open ancestors' identities read and compared.
  void ScanFolder(size_t depth, bool viaLink) {
    if (viaLink && ReachedBefore()) return;
    if (levels_.size() <= depth) levels_.emplace_back();
    TDirectoryListing& level = levels_[depth];
    if (!fs_.ListDirectory(folder_, level, true)) return;
    SortByName(level);
    ancestors_.push_back({folder_.size(), 0, 0, false});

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
        if (!IsDir(e)) continue;
        if (Stopped()) break;
        const char* name = level.CName(e);
        if (!owner_.FRecurseHiddenSystem && name[0] == '.') continue;
        rel_.append(name, e.Length).push_back('/');
        if (!FolderExcluded()) {
          folder_.append(name, e.Length).push_back('/');
          ScanFolder(depth + 1, e.IsLink);
          folder_.resize(folderLen);
        }
        rel_.resize(relLen);
      }
    }
    ancestors_.pop_back();
  }

  bool ReachedBefore() {
    TFileStatus st;
    if (!fs_.Stat(folder_, st)) return true;
    for (TVisited& v : ancestors_) {
      if (!v.Known) {
        TFileStatus a;
        if (!fs_.Stat(folder_.substr(0, v.Length), a)) continue;
        v.Dev = a.Device;
        v.Ino = a.Inode;
        v.Known = true;
      }
      if (v.Dev == st.Device && v.Ino == st.Inode) return true;
    }
    return false;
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
        if (relFolder.size() != p.Anchored.size() + 1 || !SameFold(std::string_view(relFolder).substr(0, p.Anchored.size()), p.Anchored))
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
    rec.OriginalOrder = static_cast<int64_t>(owner_.FFileList.size());
    if (filters_.empty()) {
      // Sizes and times are read when first asked for: most scans only want the names.
      rec.Size = kPendingSize;
      owner_.FRecordsPending = true;
    } else {
      TFileStatus st;
      const bool haveStat = StatEntry(fs_, pathBuf_, st);
      if (haveStat) FillRecord(st, isDir, rec);
      else rec.Time = -1;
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
      owner_.FTotalSize += static_cast<uint64_t>(rec.Size);
    }
    Remember(fullName, owner_.FFileList.size());
    owner_.FFileList.push_back({std::move(fullName), rec});
  }

  // Names already listed, compared without case: an open-addressed table of list indexes.
  bool Contains(const String& name) const {
    if (table_.empty()) return false;
    const uint64_t h = FoldHash(name);
    for (size_t i = h & (table_.size() - 1);; i = (i + 1) & (table_.size() - 1)) {
      const uint32_t slot = table_[i];
      if (slot == 0) return false;
      if (hashes_[slot - 1] == h && SameText(owner_.FFileList[slot - 1].FileName, name)) return true;
    }
  }

  void Remember(const String& name, size_t index) {
    if ((hashes_.size() + 1) * 2 > table_.size()) Grow();
    const uint64_t h = FoldHash(name);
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

  TQLFileSetObject& owner_;
  IFileSystem& fs_;
  std::vector<TSplitPattern> folderExcludes_, fileExcludes_;
  std::vector<IQLFileSetFilterPtr> filters_;
  std::string base_, anchored_, contained_;
  std::unique_ptr<TSearchMask> mask_;
  bool recurse_ = false;
  TIncludedAttributes included_ = FilesAndDirectories;
  std::string folder_, rel_, pathBuf_;
  std::deque<TDirectoryListing> levels_;  // stable while deeper levels are added
  std::vector<TVisited> ancestors_;
  std::vector<uint32_t> table_;   // 1-based list indexes, 0 = free
  std::vector<uint64_t> hashes_;  // per list index
};

// ---- the file set ----

TQLFileSetObject::TQLFileSetObject() {
  FPatternList = TCoreIoC::Resolve<IQLFileSetPatternList>();
  FPatternList->SetName(u"PATTERNLIST");
  FExcludePatternList = TCoreIoC::Resolve<IQLFileSetPatternList>();
  FExcludePatternList->SetName(u"EXCLUDEPATTERNLIST");
  FFilterList = TCoreIoC::Resolve<IQLFileSetFilterList>();
}

TQLFileSetObject::~TQLFileSetObject() = default;

void TQLFileSetObject::Reset() {
  FFileList.clear();
  FTotalSize = 0;
  FRecordsPending = false;
}

void TQLFileSetObject::EnsureRecords() const {
  if (!FRecordsPending) return;
  FRecordsPending = false;
  IFileSystem& fs = CurrentFileSystem();
  for (TFileSetItem& item : FFileList) {
    if (item.Rec.Size != kPendingSize) continue;
    TFileStatus st;
    if (StatEntry(fs, ToUtf8(item.FileName), st)) {
      FillRecord(st, false, item.Rec);
    } else {
      item.Rec.Size = 0;  // gone since the scan
      item.Rec.Time = -1;
    }
    FTotalSize += static_cast<uint64_t>(item.Rec.Size);
  }
}

std::shared_ptr<TObject> TQLFileSetObject::GetObject() {
  return std::dynamic_pointer_cast<TObject>(weak_from_this().lock());
}

bool TQLFileSetObject::HasProperty(const String& name) const { return ClassInfo().FindProperty(name) != nullptr; }

String TQLFileSetObject::GetPropertyAsString(const String& name, bool raiseIfMissing) const {
  const TPropInfo* p = ClassInfo().FindProperty(name);
  if (!p) {
    if (raiseIfMissing) throw Exception(u"Object does not have a property named : " + name);
    return String();
  }
  return GetPropAsString(*this, p);
}

bool TQLFileSetObject::Prepare(IQLActionInternal* action) {
  if (action) {
    if (!action->TryExpandExpression(u"BaseDirectory", FBaseDirectory, FExpandedBaseDirectory, true)) return false;
    action->SendMessage(u"Fileset Base directory is : " + FExpandedBaseDirectory, TStatusTag::Information);
  } else {
    FExpandedBaseDirectory = FBaseDirectory;
  }
  for (int i = 0; i < FFilterList->GetCount(); ++i)
    if (!FFilterList->GetFileSetFilter(i)->Prepare(action)) return false;
  for (int i = 0; i < FPatternList->GetCount(); ++i)
    if (!FPatternList->GetFileSetPattern(i)->Prepare(action, true)) return false;
  for (int i = 0; i < FExcludePatternList->GetCount(); ++i)
    if (!FExcludePatternList->GetFileSetPattern(i)->Prepare(action, false)) return false;
  return true;
}

void TQLFileSetObject::RefreshFileSet(IQLActionInternal* action) {
  Reset();
  struct TRunning {
    IQLActionInternal*& slot;
    ~TRunning() { slot = nullptr; }
  } running{FRunningAction};
  FRunningAction = action;
  if (!Prepare(action)) throw Exception(u"Failed to prepare FileSet.");
  Refresh();
  if (!(action && action->IsStopSignalled())) Sort();
}

void TQLFileSetObject::Refresh() {
  Reset();
  TFileSetScanner scanner(*this);
  for (int i = 0; i < FPatternList->GetCount(); ++i) {
    if (FRunningAction && FRunningAction->IsStopSignalled()) break;
    scanner.ScanPattern(*FPatternList->GetFileSetPattern(i));
  }
}

void TQLFileSetObject::Sort() {
  if (FSortBy == fsSize || FSortBy == fsDate) EnsureRecords();
  const bool asc = FSortAscending;
  auto order = [asc](int c) { return asc ? c < 0 : c > 0; };
  switch (FSortBy) {
    case fsNone:  // the list is in scan order already
      break;
    case fsNameNatural:
      std::sort(FFileList.begin(), FFileList.end(), [&](const TFileSetItem& a, const TFileSetItem& b) {
        return order(XPSortCompareStrings(a.FileName, b.FileName));
      });
      break;
    case fsNameASCII:
      std::sort(FFileList.begin(), FFileList.end(), [&](const TFileSetItem& a, const TFileSetItem& b) {
        return order(CompareText(a.FileName, b.FileName));
      });
      break;
    case fsSize:
      std::sort(FFileList.begin(), FFileList.end(), [&](const TFileSetItem& a, const TFileSetItem& b) {
        return order(a.Rec.Size < b.Rec.Size ? -1 : a.Rec.Size > b.Rec.Size ? 1 : 0);
      });
      break;
    case fsDate:
      std::sort(FFileList.begin(), FFileList.end(), [&](const TFileSetItem& a, const TFileSetItem& b) {
        return order(a.Rec.Time < b.Rec.Time ? -1 : a.Rec.Time > b.Rec.Time ? 1 : 0);
      });
      break;
  }
}

String FileSetSeparatorText(TFileSetSepType separatorType) {
  switch (separatorType) {
    case spCRLF: return u"\r\n";
    case spCR: return u"\r";
    case spLF: return u"\n";
    case spComma: return u",";
    case spSpace: return u" ";
    case spTab: return u"\t";
    case spColon: return u":";
    case spSemiColon: return u";";
    case spOther:
    case spNone: return String();
  }
  return String();
}

String TQLFileSetObject::GetFileListAsString() const { return GetFileListAsString(FOutputQuoting, FOutputSeparator); }
String TQLFileSetObject::GetFileListAsString(TFileSetQuoteType quote) const {
  return GetFileListAsString(quote, FOutputSeparator);
}
String TQLFileSetObject::GetFileListAsString(TFileSetSepType separatorType) const {
  return GetFileListAsString(FOutputQuoting, separatorType);
}
String TQLFileSetObject::GetFileListAsString(TFileSetQuoteType quote, TFileSetSepType separatorType) const {
  return GetFileListAsString(quote, FileSetSeparatorText(separatorType));
}
String TQLFileSetObject::GetFileListAsString(const String& separatorText) const {
  return GetFileListAsString(FOutputQuoting, separatorText);
}
String TQLFileSetObject::GetFileListAsString(TFileSetQuoteType quote, const String& separatorText) const {
  const String q = quote == qtDouble ? u"\"" : quote == qtSingle ? u"'" : u"";
  String result;
  for (size_t i = 0; i < FFileList.size(); ++i) {
    if (i > 0) result += separatorText;
    result += q;
    result += FFileList[i].FileName;
    result += q;
  }
  return result;
}

String TQLFileSetObject::GetFileName(int index) const {
  if (index < 0 || index >= GetCount()) return String();
  return FFileList[static_cast<size_t>(index)].FileName;
}

String TQLFileSetObject::GetFile(int index) const {
  if (index < 0 || index >= GetCount())
    throw EListError(Format(u"List index out of bounds (%d)", index));
  return FFileList[static_cast<size_t>(index)].FileName;
}

Variant TQLFileSetObject::GetAsIDispatch() { return FileSetDispatchOf(GetObject()); }

std::shared_ptr<TObject> TQLFileSetObject::PatternListObject() const { return std::dynamic_pointer_cast<TObject>(FPatternList); }
std::shared_ptr<TObject> TQLFileSetObject::ExcludePatternListObject() const {
  return std::dynamic_pointer_cast<TObject>(FExcludePatternList);
}
std::shared_ptr<TObject> TQLFileSetObject::FilterListObject() const { return std::dynamic_pointer_cast<TObject>(FFilterList); }
Variant TQLFileSetObject::IncludePatternsDispatch() const { return FPatternList->GetDispatch(); }
Variant TQLFileSetObject::ExcludePatternsDispatch() const { return FExcludePatternList->GetDispatch(); }
Variant TQLFileSetObject::FiltersDispatch() const { return FFilterList->GetDispatch(); }

void TQLFileSetObject::GetChildren(const TSerializeChildProc& proc) {
  for (const auto& child : {std::dynamic_pointer_cast<ISerializable>(FPatternList),
                            std::dynamic_pointer_cast<ISerializable>(FExcludePatternList),
                            std::dynamic_pointer_cast<ISerializable>(FFilterList)})
    if (child) proc(child);
}

void TQLFileSetObject::AddChildObject(const ISerializablePtr& child) {
  if (auto list = std::dynamic_pointer_cast<IQLFileSetPatternList>(child)) {
    if (UpperCase(list->GetName()) == u"PATTERNLIST") FPatternList = list;
    else FExcludePatternList = list;
  } else if (auto filters = std::dynamic_pointer_cast<IQLFileSetFilterList>(child)) {
    FFilterList = filters;
  }
}

void RegisterFileSetObjectTypes() {
  TSerializationRegistry::RegisterClass(TQLFileSetObject::StaticClassInfo());
  filesets_detail::RegisterOnce<IQLFileSet, TQLFileSetObject>(false);
}

namespace {
const bool registered = (RegisterFileSetObjectTypes(), true);
}  // namespace

}  // namespace ql
