// The Python interpreter's memory budget: counting allocators below its own.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "platform/activescript/Python.Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/activescript/Python.h"

namespace ql {

namespace {

// What the interpreter holds, counted below its allocators: one script must not take the machine's
// memory (and the build with it). A request past the budget fails as if the memory were out, which
// the script sees as MemoryError. Each counted block carries its size in front of it.
std::atomic<size_t> gPythonLimit{kPythonMemoryLimitBytes};
std::atomic<size_t> gPythonInUse{0};
// Room past the budget while a failed script's error is put into words: what filled the memory is
// still held then.
std::atomic<size_t> gPythonHeadroom{0};
constexpr size_t kErrorHeadroom = size_t{8} << 20;
// Set when a request was refused; the run that hit the budget says so (one script runs at a time).
std::atomic<bool> gPythonBudgetHit{false};
constexpr size_t kSizeHeader = 16;  // keeps the 16-byte alignment the interpreter expects

struct TCountedDomain {
  PyMemAllocatorEx Inner{};
};
TCountedDomain gRaw, gMem, gObj;
PyObjectArenaAllocator gArenas{};

bool Reserve(size_t bytes) {
  const size_t limit = gPythonLimit.load(std::memory_order_relaxed) + gPythonHeadroom.load(std::memory_order_relaxed);
  size_t used = gPythonInUse.load(std::memory_order_relaxed);
  do {
    if (used > limit || bytes > limit - used) {
      gPythonBudgetHit.store(true, std::memory_order_relaxed);
      return false;
    }
  } while (!gPythonInUse.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

void Release(size_t bytes) { gPythonInUse.fetch_sub(bytes, std::memory_order_relaxed); }

void* Counted(void* block, size_t size) {
  if (!block) {
    Release(size);
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  return static_cast<char*>(block) + kSizeHeader;
}

void* CountedMalloc(void* ctx, size_t size) {
  auto& d = *static_cast<TCountedDomain*>(ctx);
  if (size > PY_SSIZE_T_MAX - kSizeHeader || !Reserve(size)) return nullptr;
  return Counted(d.Inner.malloc(d.Inner.ctx, size + kSizeHeader), size);
}

void* CountedCalloc(void* ctx, size_t count, size_t each) {
  auto& d = *static_cast<TCountedDomain*>(ctx);
  if (each && count > (PY_SSIZE_T_MAX - kSizeHeader) / each) return nullptr;
  const size_t size = count * each;
  if (!Reserve(size)) return nullptr;
  return Counted(d.Inner.calloc(d.Inner.ctx, 1, size + kSizeHeader), size);
}

void* CountedRealloc(void* ctx, void* block, size_t size) {
  auto& d = *static_cast<TCountedDomain*>(ctx);
  if (!block) return CountedMalloc(ctx, size);
  if (size > PY_SSIZE_T_MAX - kSizeHeader) return nullptr;
  char* start = static_cast<char*>(block) - kSizeHeader;
  size_t old;
  std::memcpy(&old, start, sizeof old);
  if (size > old && !Reserve(size - old)) return nullptr;
  void* moved = d.Inner.realloc(d.Inner.ctx, start, size + kSizeHeader);
  if (!moved) {
    if (size > old) Release(size - old);
    return nullptr;
  }
  if (size < old) Release(old - size);
  std::memcpy(moved, &size, sizeof size);
  return static_cast<char*>(moved) + kSizeHeader;
}

void CountedFree(void* ctx, void* block) {
  if (!block) return;
  auto& d = *static_cast<TCountedDomain*>(ctx);
  char* start = static_cast<char*>(block) - kSizeHeader;
  size_t size;
  std::memcpy(&size, start, sizeof size);
  Release(size);
  d.Inner.free(d.Inner.ctx, start);
}

// The arenas hold the small objects and the frames of the Python call stack (deep recursion). They
// are taken with the interpreter held; a failed frame push sets no error of its own.
void* CountedArenaAlloc(void*, size_t size) {
  if (!Reserve(size)) {
    if (Py_IsInitialized()) PyErr_NoMemory();
    return nullptr;
  }
  void* arena = gArenas.alloc(gArenas.ctx, size);
  if (!arena) Release(size);
  return arena;
}

void CountedArenaFree(void*, void* arena, size_t size) {
  gArenas.free(gArenas.ctx, arena, size);
  Release(size);
}

// Whether the object allocator is the interpreter's own small-object one, which takes its memory
// as arenas (counted there) and hands larger blocks to the raw domain (counted there).
bool ObjectsLiveInArenas() {
  const char* name = getenv("PYTHONMALLOC");
  if (!name || !*name) return true;
  for (const char* pooled : {"default", "debug", "pymalloc", "pymalloc_debug"})
    if (std::strcmp(name, pooled) == 0) return true;
  return false;
}

}  // namespace

void InstallPythonMemoryBudget() {
  std::pair<PyMemAllocatorDomain, TCountedDomain*> domains[] = {
      {PYMEM_DOMAIN_RAW, &gRaw}, {PYMEM_DOMAIN_MEM, &gMem}, {PYMEM_DOMAIN_OBJ, &gObj}};
  const size_t count = ObjectsLiveInArenas() ? 1 : 3;
  for (size_t i = 0; i < count; ++i) {
    auto [domain, counted] = domains[i];
    PyMem_GetAllocator(domain, &counted->Inner);
    PyMemAllocatorEx wrapper{counted, CountedMalloc, CountedCalloc, CountedRealloc, CountedFree};
    PyMem_SetAllocator(domain, &wrapper);
  }
  PyObject_GetArenaAllocator(&gArenas);
  PyObjectArenaAllocator arenas{nullptr, CountedArenaAlloc, CountedArenaFree};
  PyObject_SetArenaAllocator(&arenas);
}

void ClearPythonBudgetHit() { gPythonBudgetHit.store(false, std::memory_order_relaxed); }

bool PythonBudgetWasHit() { return gPythonBudgetHit.load(std::memory_order_relaxed); }

size_t PythonMemoryLimit() { return gPythonLimit.load(); }

size_t SetPythonMemoryLimit(size_t bytes) { return gPythonLimit.exchange(bytes); }

TPythonErrorHeadroom::TPythonErrorHeadroom() { gPythonHeadroom = kErrorHeadroom; }

TPythonErrorHeadroom::~TPythonErrorHeadroom() { gPythonHeadroom = 0; }

}  // namespace ql
