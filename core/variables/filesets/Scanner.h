// The file-set scan: a depth-first walk of the base folder per include pattern, each folder's own
// entries before its subfolders, relative to open folder descriptors.
#pragma once

#include <cstdint>
#include <vector>

#include "core/variables/filesets/Objects.h"
#include "platform/rtl/FileSystem.h"

namespace ql {

class IQLActionInternal;

// What one scan needs: the file set's settings with every expression already expanded.
struct TFileSetScanInput {
  struct TInclude {
    String Pattern;
    bool Recurse = false;
    TIncludedAttributes Attributes = FilesAndDirectories;
  };
  String BaseDirectory;
  std::vector<TInclude> Includes;              // scanned in order
  std::vector<String> Excludes;                // exclude pattern texts
  std::vector<IQLFileSetFilterPtr> Filters;    // every listed entry passes all of them
  bool RecurseHiddenSystem = false;            // also descend into folders whose names start with '.'
  IQLActionInternal* RunningAction = nullptr;  // asked whether to stop; may be null
};

// What one scan found, in scan order; each full name once (paths compare with case).
struct TFileSetScanResult {
  std::vector<TFileSetItem> Files;
  uint64_t TotalSize = 0;       // of the entries whose records were read
  bool RecordsPending = false;  // some records are left for later: their Size is kPendingSize
};

// The Size of an entry whose record the scan did not read: without filters the scan only lists
// names, and sizes and times are read when first asked for.
constexpr int64_t kPendingSize = -1;

// Scans each include pattern in turn; a stop request of the running action ends the scan early
// with what was found so far. Folders that cannot be searched yield nothing; nothing raises.
TFileSetScanResult ScanFileSet(const TFileSetScanInput& input);

// An entry's record from its file status: size (0 for folders) and packed last-write time.
void FillRecord(const TFileStatus& st, bool isDir, TFileRec& rec);
// The facts of a listed file, or of the link itself when it leads nowhere.
bool StatFileSetEntry(IFileSystem& fs, const std::string& path, TFileStatus& st);

}  // namespace ql
