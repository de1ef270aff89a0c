#include "core/logging/SqliteVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/logging/Sqlite.Lazy.h"
#include "core/logging/SqliteVfs.Forward.h"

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
  sqlite_forward::TFile Forward;  // first: the forwarding base reads the file below from it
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
const sqlite_forward::TLower gLower{Lower};
TFile* Of(sqlite3_file* file) { return reinterpret_cast<TFile*>(file); }
// Every call this layer does not change goes through these.
const sqlite3_io_methods gForward = sqlite_forward::ForwardingMethods();

int Flush(TFile* f) {
  const int length = f->Length;
  f->Length = 0;
  int rc = SQLITE_OK;
  for (int done = 0; done < length && rc == SQLITE_OK; done += kMaxWrite)
    rc = f->Forward.Real->pMethods->xWrite(f->Forward.Real, f->Data + done, std::min(kMaxWrite, length - done),
                                           f->Start + done);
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
  if (!f->Main) return f->Forward.Real->pMethods->xWrite(f->Forward.Real, data, amount, offset);
  int rc = f->Deferred;
  f->Deferred = SQLITE_OK;
  if (rc == SQLITE_OK && f->Length > 0 && offset != f->Start + f->Length) rc = Flush(f);
  if (rc == SQLITE_OK && f->Length + amount > kMaxBuffer) rc = Flush(f);
  if (rc != SQLITE_OK) return rc;
  if (amount > kMaxWrite || !Reserve(f, f->Length + amount)) {
    rc = Flush(f);
    return rc != SQLITE_OK ? rc : f->Forward.Real->pMethods->xWrite(f->Forward.Real, data, amount, offset);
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
  const int closed = f->Forward.Real->pMethods->xClose(f->Forward.Real);
  if (rc == SQLITE_OK) rc = closed;
  sqlite3_free(f->Forward.Real);
  sqlite3_free(f->Data);
  f->Forward.Real = nullptr;
  f->Data = nullptr;
  return rc;
}

int Read(sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
  const int rc = Settle(Of(file));
  return rc != SQLITE_OK ? rc : gForward.xRead(file, data, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  const int rc = Settle(Of(file));
  return rc != SQLITE_OK ? rc : gForward.xTruncate(file, size);
}

int Sync(sqlite3_file* file, int flags) {
  const int rc = Settle(Of(file));
  return rc != SQLITE_OK ? rc : gForward.xSync(file, flags);
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  const int rc = Settle(Of(file));
  return rc != SQLITE_OK ? rc : gForward.xFileSize(file, size);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  const int rc = Settle(Of(file));
  return rc != SQLITE_OK ? rc : gForward.xFileControl(file, op, arg);
}


int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  SettleLogOf(file);
  return gForward.xShmLock(file, offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) {
  SettleLogOf(file);
  gForward.xShmBarrier(file);
}

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  SettleLogOf(file);
  return gForward.xShmUnmap(file, deleteFlag);
}



int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TFile* f = Of(file);
  std::memset(f, 0, sizeof *f);
  f->CommitPageAt = -1;
  sqlite3_vfs* lower = Lower();
  f->Forward.Real = static_cast<sqlite3_file*>(sqlite3_malloc(lower->szOsFile));
  if (!f->Forward.Real) return SQLITE_NOMEM;
  std::memset(f->Forward.Real, 0, static_cast<size_t>(lower->szOsFile));
  const int rc = lower->xOpen(lower, name, f->Forward.Real, flags, outFlags);
  if (rc != SQLITE_OK) {
    if (f->Forward.Real->pMethods) f->Forward.Real->pMethods->xClose(f->Forward.Real);
    sqlite3_free(f->Forward.Real);
    f->Forward.Real = nullptr;
    return rc;
  }
  f->Forward.Base.pMethods = &gMethods;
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
  gVfs = sqlite_forward::ForwardingVfs(gLower);
  gVfs.szOsFile = static_cast<int>(sizeof(TFile));
  gVfs.zName = "ql-combine";
  gVfs.xOpen = Open;

  gMethods = gForward;
  gMethods.xClose = Close;
  gMethods.xRead = Read;
  gMethods.xWrite = Write;
  gMethods.xTruncate = Truncate;
  gMethods.xSync = Sync;
  gMethods.xFileSize = FileSize;
  gMethods.xFileControl = FileControl;
  gMethods.xShmLock = ShmLock;
  gMethods.xShmBarrier = ShmBarrier;
  gMethods.xShmUnmap = ShmUnmap;
  sqlite3_vfs_register(&gVfs, 0);
}

}  // namespace

const char* CombiningVfsName() {
  static std::once_flag once;
  std::call_once(once, Register);
  return gVfs.zName;
}

}  // namespace ql
