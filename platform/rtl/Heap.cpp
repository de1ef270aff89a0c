#include "platform/rtl/Heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace ql {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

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
}

}  // namespace ql
