#include "core/logging/SqliteVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/logging/Sqlite.Lazy.h"

namespace ql {

namespace {

// What is gathered is written once it reaches this size, even inside a commit.
constexpr int kMaxBuffer = 256 * 1024;
// The default layer takes no single write of 128 KiB or more (it writes the size modulo that); a
// commit of some twenty pages goes in one write below it.
constexpr int kMaxWrite = 120 * 1024;
// SQLite writes each frame as a header of this size, then the page.
constexpr int kFrameHeader = 24;

// Lives in the space SQLite gives each open file; the real file is allocated beside it, so that
// the default layer may change (a test's fault layer) without this one's size changing.
struct TFile {
  sqlite3_file Base;
  sqlite3_file* Real;
  TFile* Wal;   // on a database file: its write-ahead log, while open
  TFile* Main;  // on a write-ahead log: its database file; null when not gathered
  unsigned char* Data;
  sqlite3_int64 Start;  // file offset of Data[0]
  int Length;
  int Capacity;
  sqlite3_int64 CommitPageAt;  // offset of the page that ends the commit being written, or -1
  int Deferred;                // a failed write found at a point that could not report it
};

sqlite3_vfs gVfs;
sqlite3_io_methods gMethods;

sqlite3_vfs* Lower() { return sqlite3_vfs_find(nullptr); }
TFile* Of(sqlite3_file* file) { return reinterpret_cast<TFile*>(file); }
sqlite3_file* RealOf(sqlite3_file* file) { return Of(file)->Real; }

int Flush(TFile* f) {
  const int length = f->Length;
  f->Length = 0;
  int rc = SQLITE_OK;
  for (int done = 0; done < length && rc == SQLITE_OK; done += kMaxWrite)
    rc = f->Real->pMethods->xWrite(f->Real, f->Data + done, std::min(kMaxWrite, length - done), f->Start + done);
  return rc;
}

// Before anything else touches the log, what was gathered is written; a failure kept from an
// earlier point is reported here.
int Settle(TFile* f) {
  if (!f->Main) return SQLITE_OK;
  int rc = Flush(f);
  if (rc == SQLITE_OK && f->Deferred != SQLITE_OK) rc = f->Deferred;
  f->Deferred = SQLITE_OK;
  return rc;
}

// Called on the database file at the moments where other connections may look at the log: the
// gathered frames must be in the file by then.
void SettleLogOf(sqlite3_file* file) {
  TFile* wal = Of(file)->Wal;
  if (!wal || wal->Length == 0) return;
  const int rc = Flush(wal);
  if (rc != SQLITE_OK && wal->Deferred == SQLITE_OK) wal->Deferred = rc;
}

bool Reserve(TFile* f, int length) {
  if (length <= f->Capacity) return true;
  int capacity = f->Capacity ? f->Capacity : 64 * 1024;
  while (capacity < length) capacity *= 2;
  auto* data = static_cast<unsigned char*>(sqlite3_realloc(f->Data, capacity));
  if (!data) return false;
  f->Data = data;
  f->Capacity = capacity;
  return true;
}

int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
  TFile* f = Of(file);
  if (!f->Main) return f->Real->pMethods->xWrite(f->Real, data, amount, offset);
  int rc = f->Deferred;
  f->Deferred = SQLITE_OK;
  if (rc == SQLITE_OK && f->Length > 0 && offset != f->Start + f->Length) rc = Flush(f);
  if (rc == SQLITE_OK && f->Length + amount > kMaxBuffer) rc = Flush(f);
  if (rc != SQLITE_OK) return rc;
  if (amount > kMaxWrite || !Reserve(f, f->Length + amount)) {
    rc = Flush(f);
    return rc != SQLITE_OK ? rc : f->Real->pMethods->xWrite(f->Real, data, amount, offset);
  }
  if (f->Length == 0) f->Start = offset;
  std::memcpy(f->Data + f->Length, data, static_cast<size_t>(amount));
  f->Length += amount;
  if (amount == kFrameHeader) {
    // The second word of a frame header is the database size after a commit, 0 on other frames.
    const auto* header = static_cast<const unsigned char*>(data);
    const bool commits = (header[4] | header[5] | header[6] | header[7]) != 0;
    f->CommitPageAt = commits ? offset + kFrameHeader : -1;
    return SQLITE_OK;
  }
  if (offset == f->CommitPageAt) {
    // The commit is complete: it reaches the file before SQLite goes on to publish it.
    f->CommitPageAt = -1;
    return Flush(f);
  }
  return SQLITE_OK;
}

int Close(sqlite3_file* file) {
  TFile* f = Of(file);
  int rc = Settle(f);
  if (f->Main) f->Main->Wal = nullptr;
  if (f->Wal) {
    // The log is closed first as a rule; should it outlive its database file, it is written as it goes.
    const int flushed = Settle(f->Wal);
    if (rc == SQLITE_OK) rc = flushed;
    f->Wal->Main = nullptr;
  }
  const int closed = f->Real->pMethods->xClose(f->Real);
  if (rc == SQLITE_OK) rc = closed;
  sqlite3_free(f->Real);
  sqlite3_free(f->Data);
  f->Real = nullptr;
  f->Data = nullptr;
  return rc;
}

int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  const int rc = Settle(Of(file));
  return rc != SQLITE_OK ? rc : RealOf(file)->pMethods->xRead(RealOf(file), data, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  const int rc = Settle(Of(file));
  return rc != SQLITE_OK ? rc : RealOf(file)->pMethods->xTruncate(RealOf(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  const int rc = Settle(Of(file));
  return rc != SQLITE_OK ? rc : RealOf(file)->pMethods->xSync(RealOf(file), flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  const int rc = Settle(Of(file));
  return rc != SQLITE_OK ? rc : RealOf(file)->pMethods->xFileSize(RealOf(file), size);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  const int rc = Settle(Of(file));
  return rc != SQLITE_OK ? rc : RealOf(file)->pMethods->xFileControl(RealOf(file), op, arg);
}

int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  const sqlite3_io_methods* m = RealOf(file)->pMethods;
  return m->iVersion >= 2 ? m->xShmMap(RealOf(file), page, size, extend, out) : SQLITE_IOERR_SHMMAP;
}

int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  SettleLogOf(file);
  const sqlite3_io_methods* m = RealOf(file)->pMethods;
  return m->iVersion >= 2 ? m->xShmLock(RealOf(file), offset, n, flags) : SQLITE_IOERR_SHMLOCK;
}

void ShmBarrier(sqlite3_file* file) {
  SettleLogOf(file);
  const sqlite3_io_methods* m = RealOf(file)->pMethods;
  if (m->iVersion >= 2) m->xShmBarrier(RealOf(file));
}

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  SettleLogOf(file);
  const sqlite3_io_methods* m = RealOf(file)->pMethods;
  return m->iVersion >= 2 ? m->xShmUnmap(RealOf(file), deleteFlag) : SQLITE_OK;
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  const sqlite3_io_methods* m = RealOf(file)->pMethods;
  if (m->iVersion >= 3) return m->xFetch(RealOf(file), offset, amount, out);
  *out = nullptr;
  return SQLITE_OK;
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  const sqlite3_io_methods* m = RealOf(file)->pMethods;
  return m->iVersion >= 3 ? m->xUnfetch(RealOf(file), offset, page) : SQLITE_OK;
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TFile* f = Of(file);
  std::memset(f, 0, sizeof *f);
  f->CommitPageAt = -1;
  sqlite3_vfs* lower = Lower();
  f->Real = static_cast<sqlite3_file*>(sqlite3_malloc(lower->szOsFile));
  if (!f->Real) return SQLITE_NOMEM;
  std::memset(f->Real, 0, static_cast<size_t>(lower->szOsFile));
  const int rc = lower->xOpen(lower, name, f->Real, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (f->Real->pMethods) f->Real->pMethods->xClose(f->Real);
    sqlite3_free(f->Real);
    f->Real = nullptr;
    return rc;
  }
  f->Base.pMethods = &gMethods;
  if ((flags & SQLITE_OPEN_WAL) && name) {
    sqlite3_file* main = sqlite3_database_file_object(name);
    if (main && main->pMethods == &gMethods) {
      f->Main = Of(main);
      f->Main->Wal = f;
    }
  }
  return SQLITE_OK;
}

void Register() {
  sqlite3_vfs* lower = Lower();
  gVfs.iVersion = 3;
  gVfs.szOsFile = static_cast<int>(sizeof(TFile));
  gVfs.mxPathname = lower->mxPathname;
  gVfs.zName = "ql-combine";
  gVfs.xOpen = Open;
  gVfs.xDelete = [](sqlite3_vfs*, const char* name, int syncDir) { return Lower()->xDelete(Lower(), name, syncDir); };
  gVfs.xAccess = [](sqlite3_vfs*, const char* name, int flags, int* out) {
    return Lower()->xAccess(Lower(), name, flags, out);
  };
  gVfs.xFullPathname = [](sqlite3_vfs*, const char* name, int n, char* out) {
    return Lower()->xFullPathname(Lower(), name, n, out);
  };
  gVfs.xDlOpen = [](sqlite3_vfs*, const char* name) { return Lower()->xDlOpen(Lower(), name); };
  gVfs.xDlError = [](sqlite3_vfs*, int n, char* out) { Lower()->xDlError(Lower(), n, out); };
  gVfs.xDlSym = [](sqlite3_vfs*, void* handle, const char* symbol) { return Lower()->xDlSym(Lower(), handle, symbol); };
  gVfs.xDlClose = [](sqlite3_vfs*, void* handle) { Lower()->xDlClose(Lower(), handle); };
  gVfs.xRandomness = [](sqlite3_vfs*, int n, char* out) { return Lower()->xRandomness(Lower(), n, out); };
  gVfs.xSleep = [](sqlite3_vfs*, int micro) { return Lower()->xSleep(Lower(), micro); };
  gVfs.xCurrentTime = [](sqlite3_vfs*, double* out) { return Lower()->xCurrentTime(Lower(), out); };
  gVfs.xGetLastError = [](sqlite3_vfs*, int n, char* out) {
    return Lower()->xGetLastError ? Lower()->xGetLastError(Lower(), n, out) : 0;
  };
  gVfs.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* out) {
    sqlite3_vfs* l = Lower();
    if (l->iVersion >= 2 && l->xCurrentTimeInt64) return l->xCurrentTimeInt64(l, out);
    double days = 0;
    const int rc = l->xCurrentTime(l, &days);
    *out = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
  };

  gMethods.iVersion = 3;
  gMethods.xClose = Close;
  gMethods.xRead = Read;
  gMethods.xWrite = Write;
  gMethods.xTruncate = Truncate;
  gMethods.xSync = Sync;
  gMethods.xFileSize = FileSize;
  gMethods.xLock = [](sqlite3_file* file, int level) { return RealOf(file)->pMethods->xLock(RealOf(file), level); };
  gMethods.xUnlock = [](sqlite3_file* file, int level) { return RealOf(file)->pMethods->xUnlock(RealOf(file), level); };
  gMethods.xCheckReservedLock = [](sqlite3_file* file, int* out) {
    return RealOf(file)->pMethods->xCheckReservedLock(RealOf(file), out);
  };
  gMethods.xFileControl = FileControl;
  gMethods.xSectorSize = [](sqlite3_file* file) { return RealOf(file)->pMethods->xSectorSize(RealOf(file)); };
  gMethods.xDeviceCharacteristics = [](sqlite3_file* file) {
    return RealOf(file)->pMethods->xDeviceCharacteristics(RealOf(file));
  };
  gMethods.xShmMap = ShmMap;
  gMethods.xShmLock = ShmLock;
  gMethods.xShmBarrier = ShmBarrier;
  gMethods.xShmUnmap = ShmUnmap;
  gMethods.xFetch = Fetch;
  gMethods.xUnfetch = Unfetch;
  sqlite3_vfs_register(&gVfs, 0);
}

}  // namespace

const char* CombiningVfsName() {
  static std::once_flag once;
  std::call_once(once, Register);
  return gVfs.zName;
}

}  // namespace ql
