#include "platform/rtl/Heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace ql {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
// The C library maps each thread arena's heap as a reservation of this size, aligned to it.
constexpr std::uintptr_t kArenaSpan = std::uintptr_t{64} << 20;

// Older C library headers lack the kernel's synchronous collapse advice (Linux 6.1 and later).
#ifdef MADV_COLLAPSE
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25;
#endif

std::atomic<bool> gReserved{false};
// The top pad ReserveHeap set; a growth ahead sets it only for its own probes.
std::atomic<std::size_t> gTopPad{0};
// Blocks below this size come from the heap, not a mapping of their own (set by ReserveHeap).
constexpr std::size_t kProbe = std::size_t{16} << 20;

}  // namespace

void ReserveHeap(std::size_t bytes) {
  mallopt(M_TOP_PAD, static_cast<int>(bytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes));
  gTopPad = bytes;
  // A block this large is carved from the heap rather than mapped on its own, so freeing it leaves
  // the whole reservation as the heap's top.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kProbe));
  void* probe = std::malloc(kProbe);
  if (probe == nullptr) return;
  const auto first = reinterpret_cast<std::uintptr_t>(probe);
  const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // Only a probe that lies in the program break's heap says where that heap is.
  if (first < top && top - first >= kProbe && top - first <= kProbe + bytes + kHugePage) {
    const std::uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = top & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  std::free(probe);
  gReserved = true;
}

void PrepareThreadHeap(std::size_t bytes) {
  if (!gReserved || bytes == 0 || bytes >= kArenaSpan / 2) return;
  void* probe = std::malloc(bytes);
  if (probe == nullptr) return;
  const auto first = reinterpret_cast<std::uintptr_t>(probe);
  // A thread that shares the main heap (the arena limit was reached) has nothing to prepare.
  if (first >= reinterpret_cast<std::uintptr_t>(sbrk(0))) {
    const std::uintptr_t base = first & ~(kArenaSpan - 1);
    // The advice lives on with the reservation's pages as the heap grows into them; an address
    // that is not such a reservation only makes the call fail.
    if (madvise(reinterpret_cast<void*>(base), kArenaSpan, MADV_HUGEPAGE) == 0) {
      // The arena's header was written before the advice, so its first huge page's worth is
      // already in small pages; a kernel that cannot collapse it just leaves it so.
      madvise(reinterpret_cast<void*>(base), kHugePage, kCollapse);
    }
  }
  std::free(probe);
}

void GrowHeapAhead(std::size_t bytes) {
  // Only the main thread allocates from the program break's heap.
  if (!gReserved || bytes < kProbe || bytes > (std::size_t{1} << 30) || gettid() != getpid()) return;
  // One growth at a time: the top pad is the process's own setting.
  static std::mutex once;
  const std::lock_guard<std::mutex> lock(once);
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // Freed again below, the growth must stay as the heap's top instead of going back.
  // (never lowered by a smaller growth after a larger one).
  static std::size_t trim = 0;
  trim = std::min<std::size_t>(std::max({trim, 2 * gTopPad.load(), 4 * bytes}), INT32_MAX);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(trim));
  mallopt(M_TOP_PAD, static_cast<int>(bytes));
  // Blocks carved from the heap's top until it has to grow: what is left of the reservation is
  // used up first, then the heap grows once by a block and the pad. A top that holds `bytes`
  // already needs no growth.
  std::vector<void*> probes;
  std::uintptr_t top = before;
  bool inHeap = true;
  while (top == before && inHeap && probes.size() * kProbe < bytes) {
    void* probe = std::malloc(kProbe);
    if (probe == nullptr) break;
    probes.push_back(probe);
    inHeap = reinterpret_cast<std::uintptr_t>(probe) < before;
    top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  }
  mallopt(M_TOP_PAD, static_cast<int>(gTopPad.load()));
  if (inHeap && top > before) {
    const std::uintptr_t start = (before + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = top & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  for (void* probe : probes) std::free(probe);
}

}  // namespace ql
