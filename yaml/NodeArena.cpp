// The node arena.
#include "yaml/NodeArena.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace ql::yaml {

thread_local TNodeArena* TNodeArena::FCurrent = nullptr;

namespace {

constexpr size_t kSlabSize = size_t{2} << 20;
// A small load stays on ordinary heap blocks: a huge page for a few nodes would waste memory.
constexpr size_t kHeapBlocksFirst = 16;

char* SlabBase(void* header) { return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(header) & ~(kSlabSize - 1)); }

// The mapping may come back at the same address: its shadow must not stay poisoned.
void UnmapSlab(void* header) {
  ASAN_UNPOISON_MEMORY_REGION(SlabBase(header), kSlabSize);
  munmap(SlabBase(header), kSlabSize);
}

// A 2 MB slab aligned to its size, or none where the system gives no such mapping.
void* MapSlab() {
  void* p = mmap(nullptr, 2 * kSlabSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kSlabSize - 1) & ~(kSlabSize - 1);
  if (aligned > start) munmap(p, aligned - start);
  if (aligned + kSlabSize < start + 2 * kSlabSize)
    munmap(reinterpret_cast<void*>(aligned + kSlabSize), start + 2 * kSlabSize - aligned - kSlabSize);
  madvise(reinterpret_cast<void*>(aligned), kSlabSize, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

// Counts its blocks still alive, plus one while the arena carves it.
struct TNodeArena::TSlab {
  std::atomic<size_t> Live;
};

TNodeArena::~TNodeArena() {
  if (FBlock) Drop(FBlock);
  if (FSlab && FSlab->Live.fetch_sub(1, std::memory_order_acq_rel) == 1) UnmapSlab(FSlab);
}

void TNodeArena::Drop(TBlock* block) noexcept {
  if (block->Live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  TSlab* slab = block->Slab;
  block->~TBlock();
  if (!slab) {
    ASAN_UNPOISON_MEMORY_REGION(block, kBlockSize);  // the heap's own poisoning takes over
    std::free(block);
  } else if (slab->Live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    UnmapSlab(slab);
  }
}

void* TNodeArena::NextBlockMemory(TSlab*& slab) {
  slab = nullptr;
  if (FHeapBlocks < kHeapBlocksFirst) {
    ++FHeapBlocks;
    return std::aligned_alloc(kBlockSize, kBlockSize);
  }
  if (!FSlab || FSlabNext == SlabBase(FSlab) + kSlabSize) {
    if (FSlab && FSlab->Live.fetch_sub(1, std::memory_order_acq_rel) == 1) UnmapSlab(FSlab);
    FSlab = nullptr;
    void* memory = MapSlab();
    if (!memory) return std::aligned_alloc(kBlockSize, kBlockSize);
    // The slab's header follows the header of its first block.
    FSlab = new (static_cast<char*>(memory) + sizeof(TBlock)) TSlab{1};
    FSlabNext = static_cast<char*>(memory);
  }
  slab = FSlab;
  FSlab->Live.fetch_add(1, std::memory_order_relaxed);
  void* block = FSlabNext;
  FSlabNext += kBlockSize;
  return block;
}

// Under AddressSanitizer a freed node stays poisoned until its block goes, so a use after free
// is reported even though the memory is still the arena's.
void TNodeArena::Release(void* p, size_t size) noexcept {
  ASAN_POISON_MEMORY_REGION(p, (size + kAlign - 1) & ~(kAlign - 1));
  Drop(BlockOf(p));
}

void TNodeArena::NewBlock() {
  TSlab* slab;
  char* memory = static_cast<char*>(NextBlockMemory(slab));
  if (!memory) throw std::bad_alloc();
  if (FBlock) Drop(FBlock);
  FBlock = new (memory) TBlock{1, slab};
  FNext = memory + sizeof(TBlock);
  if (slab && FNext == reinterpret_cast<char*>(slab)) FNext += sizeof(TSlab) < kAlign ? kAlign : sizeof(TSlab);
  FEnd = memory + kBlockSize;
  ASAN_POISON_MEMORY_REGION(FNext, static_cast<size_t>(FEnd - FNext));  // unused until allocated
}

void* TNodeArena::Allocate(size_t size) {
  if (size > kMaxSize) throw std::bad_alloc();
  size = (size + kAlign - 1) & ~(kAlign - 1);
  if (static_cast<size_t>(FEnd - FNext) < size) NewBlock();
  void* p = FNext;
  FNext += size;
  FBlock->Live.fetch_add(1, std::memory_order_relaxed);
  ASAN_UNPOISON_MEMORY_REGION(p, size);
  return p;
}

}  // namespace ql::yaml
