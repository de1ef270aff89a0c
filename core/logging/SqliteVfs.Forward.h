// The forwarding base of a file layer for SQLite that sits in front of another: every call goes
// to the layer below unchanged; a layer overrides only the calls it changes.
#pragma once

#include <sqlite3.h>

namespace ql::sqlite_forward {

// The start of a file of such a layer: its own part, then the file of the layer below.
struct TFile {
  sqlite3_file Base;
  sqlite3_file* Real;
};

inline sqlite3_file* RealOf(sqlite3_file* file) { return reinterpret_cast<TFile*>(file)->Real; }

// Methods (version 3) that pass each call to the file below, as far as its version reaches.
inline sqlite3_io_methods ForwardingMethods() {
  sqlite3_io_methods m{};
  m.iVersion = 3;
  m.xClose = [](sqlite3_file* f) { return RealOf(f)->pMethods->xClose(RealOf(f)); };
  m.xRead = [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return RealOf(f)->pMethods->xRead(RealOf(f), data, amount, offset);
  };
  m.xWrite = [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    return RealOf(f)->pMethods->xWrite(RealOf(f), data, amount, offset);
  };
  m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) { return RealOf(f)->pMethods->xTruncate(RealOf(f), size); };
  m.xSync = [](sqlite3_file* f, int flags) { return RealOf(f)->pMethods->xSync(RealOf(f), flags); };
  m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) { return RealOf(f)->pMethods->xFileSize(RealOf(f), size); };
  m.xLock = [](sqlite3_file* f, int level) { return RealOf(f)->pMethods->xLock(RealOf(f), level); };
  m.xUnlock = [](sqlite3_file* f, int level) { return RealOf(f)->pMethods->xUnlock(RealOf(f), level); };
  m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), out);
  };
  m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    return RealOf(f)->pMethods->xFileControl(RealOf(f), op, arg);
  };
  m.xSectorSize = [](sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); };
  m.xDeviceCharacteristics = [](sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); };
  m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    const sqlite3_io_methods* r = RealOf(f)->pMethods;
    return r->iVersion >= 2 ? r->xShmMap(RealOf(f), page, size, extend, out) : SQLITE_IOERR_SHMMAP;
  };
  m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
    const sqlite3_io_methods* r = RealOf(f)->pMethods;
    return r->iVersion >= 2 ? r->xShmLock(RealOf(f), offset, n, flags) : SQLITE_IOERR_SHMLOCK;
  };
  m.xShmBarrier = [](sqlite3_file* f) {
    const sqlite3_io_methods* r = RealOf(f)->pMethods;
    if (r->iVersion >= 2) r->xShmBarrier(RealOf(f));
  };
  m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
    const sqlite3_io_methods* r = RealOf(f)->pMethods;
    return r->iVersion >= 2 ? r->xShmUnmap(RealOf(f), deleteFlag) : SQLITE_OK;
  };
  m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    const sqlite3_io_methods* r = RealOf(f)->pMethods;
    if (r->iVersion >= 3) return r->xFetch(RealOf(f), offset, amount, out);
    *out = nullptr;
    return SQLITE_OK;
  };
  m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
    const sqlite3_io_methods* r = RealOf(f)->pMethods;
    return r->iVersion >= 3 ? r->xUnfetch(RealOf(f), offset, page) : SQLITE_OK;
  };
  return m;
}

// Names the layer below a file layer; it sits in the layer's pAppData.
struct TLower {
  sqlite3_vfs* (*Find)();
};

inline sqlite3_vfs* LowerOf(sqlite3_vfs* vfs) { return static_cast<const TLower*>(vfs->pAppData)->Find(); }

// A file layer (version 3) that passes every call to the layer `lower` names; the caller sets its
// name and xOpen, and szOsFile to what its files need.
inline sqlite3_vfs ForwardingVfs(const TLower& lower) {
  sqlite3_vfs v{};
  v.iVersion = 3;
  v.pAppData = const_cast<TLower*>(&lower);
  v.mxPathname = lower.Find()->mxPathname;
  v.xDelete = [](sqlite3_vfs* s, const char* name, int syncDir) {
    return LowerOf(s)->xDelete(LowerOf(s), name, syncDir);
  };
  v.xAccess = [](sqlite3_vfs* s, const char* name, int flags, int* out) {
    return LowerOf(s)->xAccess(LowerOf(s), name, flags, out);
  };
  v.xFullPathname = [](sqlite3_vfs* s, const char* name, int n, char* out) {
    return LowerOf(s)->xFullPathname(LowerOf(s), name, n, out);
  };
  v.xDlOpen = [](sqlite3_vfs* s, const char* name) { return LowerOf(s)->xDlOpen(LowerOf(s), name); };
  v.xDlError = [](sqlite3_vfs* s, int n, char* out) { LowerOf(s)->xDlError(LowerOf(s), n, out); };
  v.xDlSym = [](sqlite3_vfs* s, void* handle, const char* symbol) {
    return LowerOf(s)->xDlSym(LowerOf(s), handle, symbol);
  };
  v.xDlClose = [](sqlite3_vfs* s, void* handle) { LowerOf(s)->xDlClose(LowerOf(s), handle); };
  v.xRandomness = [](sqlite3_vfs* s, int n, char* out) { return LowerOf(s)->xRandomness(LowerOf(s), n, out); };
  v.xSleep = [](sqlite3_vfs* s, int micro) { return LowerOf(s)->xSleep(LowerOf(s), micro); };
  v.xCurrentTime = [](sqlite3_vfs* s, double* out) { return LowerOf(s)->xCurrentTime(LowerOf(s), out); };
  v.xGetLastError = [](sqlite3_vfs* s, int n, char* out) {
    sqlite3_vfs* l = LowerOf(s);
    return l->xGetLastError ? l->xGetLastError(l, n, out) : 0;
  };
  v.xCurrentTimeInt64 = [](sqlite3_vfs* s, sqlite3_int64* out) {
    sqlite3_vfs* l = LowerOf(s);
    if (l->iVersion >= 2 && l->xCurrentTimeInt64) return l->xCurrentTimeInt64(l, out);
    double days = 0;
    const int rc = l->xCurrentTime(l, &days);
    *out = static_cast<sqlite3_int64>(days * 86400000.0);
    return rc;
  };
  // Version 3's system-call hooks belong to the lowest layer; a layer in front offers none.
  return v;
}

}  // namespace ql::sqlite_forward
