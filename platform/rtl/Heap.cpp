#include "platform/rtl/Heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>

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

// The main heap's reservation: enough for a project of several hundred thousand actions.
constexpr std::size_t kHeapSpan = std::size_t{1} << 30;
// mallopt takes an int.
constexpr std::size_t kMaxSetting = std::numeric_limits<int>::max();

std::atomic<bool> gReserved{false};

}  // namespace

void ReserveHeap(std::size_t bytes) {
  // A block this large is carved from the heap rather than mapped on its own, so freeing it leaves
  // the whole reservation as the heap's top.
  constexpr std::size_t kProbe = std::size_t{16} << 20;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * kProbe));
  // The heap is grown once by far more than `bytes`: address space costs nothing until a page is
  // touched, and growth past an advised reservation comes in small pages again, so a project ten
  // times the size would pay many times the faults per object. Where the system will not give that
  // much, less is taken, down to `bytes`.
  const std::size_t span = std::max(bytes, kHeapSpan);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(2 * span, kMaxSetting)));
  void* probe = nullptr;
  for (std::size_t pad = span; probe == nullptr; pad /= 2) {
    mallopt(M_TOP_PAD, static_cast<int>(pad));
    probe = std::malloc(kProbe);
    if (pad <= bytes) break;
  }
  mallopt(M_TOP_PAD, static_cast<int>(bytes));
  if (probe == nullptr) return;
  const auto first = reinterpret_cast<std::uintptr_t>(probe);
  const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // Only a probe that lies in the program break's heap says where that heap is.
  if (first < top && top - first >= kProbe && top - first <= kProbe + span + kHugePage) {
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

void ReleaseFreedHeap() { malloc_trim(0); }

}  // namespace ql
