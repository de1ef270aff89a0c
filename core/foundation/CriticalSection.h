// A re-entrant lock padded to 128 bytes, so that two of them never share a cache line.
#pragma once

#include <cstdint>
#include <mutex>

namespace ql {

// Re-entrant: the thread that holds it may enter again and must leave as often.
// Thread-safety: all operations may be called from any thread; Leave/Release only by the holder.
class TCriticalSection {
 public:
  void Acquire() { FSection.lock(); }
  void Release() { FSection.unlock(); }
  void Enter() { FSection.lock(); }
  void Leave() { FSection.unlock(); }
  // Enters without waiting; false when another thread holds it.
  bool TryEnter() { return FSection.try_lock(); }

 private:
  std::recursive_mutex FSection;
  [[maybe_unused]] uint8_t FDummy[128 - sizeof(std::recursive_mutex)] = {};
};

static_assert(sizeof(TCriticalSection) == 128, "TCriticalSection occupies 128 bytes");

}  // namespace ql
