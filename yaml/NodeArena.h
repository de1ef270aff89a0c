// Bump allocation for the nodes one load creates. A load's nodes live and die together, so they
// come from 64 KB blocks instead of one heap allocation each; a block goes back when the last node
// in it is freed, on whatever thread that happens. A large load takes its blocks from 2 MB slabs
// mapped with huge pages: page by page, first touches of a big tree cost more than building it.
// The arena serves the thread that opened it (TNodeArena::TScope) and nothing else.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace ql::yaml {

class TNodeArena {
 public:
  TNodeArena() = default;
  TNodeArena(const TNodeArena&) = delete;
  TNodeArena& operator=(const TNodeArena&) = delete;
  ~TNodeArena();

  void* Allocate(size_t size);
  // Frees the memory of one node (size as allocated): the block goes when nothing else in it is
  // alive. Sanitizer builds poison freed and not yet allocated arena memory.
  static void Release(void* p, size_t size) noexcept;

  // The arena of this thread's load in progress, or none.
  static TNodeArena* Current() { return FCurrent; }
  // Makes the arena current for the lifetime of the scope.
  class TScope {
   public:
    explicit TScope(TNodeArena& arena) : FPrevious(FCurrent) { FCurrent = &arena; }
    ~TScope() { FCurrent = FPrevious; }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

   private:
    TNodeArena* FPrevious;
  };

  static constexpr size_t kBlockSize = size_t{1} << 16;
  static constexpr size_t kMaxSize = 1024;  // the largest request
  static constexpr size_t kAlign = 8;       // enough for every node type

 private:
  struct TSlab;
  struct alignas(std::max_align_t) TBlock {
    std::atomic<size_t> Live;  // nodes in the block, plus one while the arena fills it
    TSlab* Slab;               // the slab the block lies in, or none (a heap block)
  };
  static TBlock* BlockOf(void* p) {
    return reinterpret_cast<TBlock*>(reinterpret_cast<uintptr_t>(p) & ~(kBlockSize - 1));
  }
  static void Drop(TBlock* block) noexcept;
  void NewBlock();
  void* NextBlockMemory(TSlab*& slab);

  TBlock* FBlock = nullptr;
  TSlab* FSlab = nullptr;  // the slab new blocks come from, with FSlabNext the next free one
  char* FSlabNext = nullptr;
  size_t FHeapBlocks = 0;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  static thread_local TNodeArena* FCurrent;
};

// The allocator behind NewNode, used only while an arena is current; freeing needs no arena.
template <class T>
struct TNodeAllocator {
  using value_type = T;
  TNodeAllocator() = default;
  template <class U>
  TNodeAllocator(const TNodeAllocator<U>&) noexcept {}
  static_assert(alignof(T) <= TNodeArena::kAlign);
  T* allocate(size_t n) { return static_cast<T*>(TNodeArena::Current()->Allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { TNodeArena::Release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TNodeAllocator<U>&) const noexcept {
    return true;
  }
};

// A node of a document: in the arena of the load in progress, if any.
template <class T, class... A>
std::shared_ptr<T> NewNode(A&&... args) {
  static_assert(sizeof(T) + 64 <= TNodeArena::kMaxSize, "a node with its control block fits an arena slot");
  if (!TNodeArena::Current()) return std::make_shared<T>(std::forward<A>(args)...);
  return std::allocate_shared<T>(TNodeAllocator<T>(), std::forward<A>(args)...);
}

}  // namespace ql::yaml
