// The main heap's reservation, in a child process: the heap settings are the
// process's own and must not reach the other tests.
#include "platform/rtl/Heap.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Sanitizers.h"

namespace ql {
namespace {

constexpr bool kOwnAllocator = QL_ASAN || QL_TSAN;

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::uintptr_t Break() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

// Whether the mapping that holds `address` has the kernel's huge-page advice ("hg").
bool AdvisedForHugePages(std::uintptr_t address) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= address && address < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line.find(" hg") != std::string::npos;
    }
  }
  return false;
}

// 0 when all holds, else the number of the check that failed.
int ReserveInChild() {
  const std::uintptr_t before = Break();
  ReserveHeap(64 * kMiB);
  const std::uintptr_t reserved = Break();
  if (reserved < before + 64 * kMiB) return 1;
  if (!AdvisedForHugePages(before + (reserved - before) / 2)) return 2;
  // Objects many times the size asked for fit in the reservation (a large project loading), and
  // freeing them gives none of it back.
  const std::size_t count = std::min<std::size_t>(640, (reserved - before) / kMiB - 32);
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < count; ++i) blocks.push_back(std::malloc(kMiB));
  for (void* block : blocks)
    if (block == nullptr || reinterpret_cast<std::uintptr_t>(block) >= reserved) return 3;
  if (Break() != reserved) return 4;
  for (void* block : blocks) std::free(block);
  if (Break() != reserved) return 5;
  return 0;
}

TEST(Heap, ReservesFarAheadInHugePagesAndKeepsIt) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator has no program-break heap";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(ReserveInChild());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "check " << WEXITSTATUS(status) << " failed";
}

// The resident bytes of the process, from the kernel's own count.
std::size_t Resident() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, pages = 0;
  statm >> size >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// 0 when all holds, else the number of the check that failed.
int ReleaseInChild() {
  ReserveHeap(64 * kMiB);
  // A load's text, touched throughout, then the objects made after it, which pin the heap's top.
  constexpr std::size_t kText = 24 * kMiB;
  auto* text = static_cast<char*>(std::malloc(kText));
  if (text == nullptr) return 1;
  for (std::size_t i = 0; i < kText; i += 4096) text[i] = 1;
  void* kept = std::malloc(64);
  const std::size_t loaded = Resident();
  std::free(text);
  if (Resident() + kText / 2 < loaded) return 2;  // the heap alone keeps it resident
  ReleaseFreedHeap();
  if (Resident() + kText / 2 > loaded) return 3;
  // What is still allocated is left as it was.
  std::memset(kept, 7, 64);
  std::free(kept);
  return 0;
}

TEST(Heap, ReleaseFreedHeapGivesBackAHoleUnderKeptObjects) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator has no program-break heap";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(ReleaseInChild());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "check " << WEXITSTATUS(status) << " failed";
}

}  // namespace
}  // namespace ql
