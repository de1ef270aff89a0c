// The node arena.
#include "yaml/NodeArena.h"

#include <cstdlib>
#include <new>

namespace ql::yaml {

thread_local TNodeArena* TNodeArena::FCurrent = nullptr;

TNodeArena::~TNodeArena() {
  if (FBlock) Drop(FBlock);
}

void TNodeArena::Drop(TBlock* block) noexcept {
  if (block->Live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block->~TBlock();
    std::free(block);
  }
}

void TNodeArena::Release(void* p) noexcept { Drop(BlockOf(p)); }

void TNodeArena::NewBlock() {
  void* memory = std::aligned_alloc(kBlockSize, kBlockSize);
  if (!memory) throw std::bad_alloc();
  if (FBlock) Drop(FBlock);
  FBlock = new (memory) TBlock{1};
  FNext = static_cast<char*>(memory) + sizeof(TBlock);
  FEnd = static_cast<char*>(memory) + kBlockSize;
}

void* TNodeArena::Allocate(size_t size) {
  if (size > kMaxSize) throw std::bad_alloc();
  size = (size + kAlign - 1) & ~(kAlign - 1);
  if (static_cast<size_t>(FEnd - FNext) < size) NewBlock();
  void* p = FNext;
  FNext += size;
  FBlock->Live.fetch_add(1, std::memory_order_relaxed);
  return p;
}

}  // namespace ql::yaml
