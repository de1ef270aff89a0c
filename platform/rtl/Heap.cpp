#include "platform/rtl/Heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <atomic>
#include <cstdlib>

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

}  // namespace

void ReserveHeap(std::size_t bytes) {
  mallopt(M_TOP_PAD, static_cast<int>(bytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * bytes));
  // A block this large is carved from the heap rather than mapped on its own, so freeing it leaves
  // the whole reservation as the heap's top.
  constexpr std::size_t kProbe = std::size_t{16} << 20;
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

}  // namespace ql
