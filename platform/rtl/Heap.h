// Heap set-up for a process that is about to make a great many small objects (a console build of
// thousands of actions makes tens of megabytes of them while it loads and runs).
#pragma once

#include <cstddef>

namespace ql {

// Grows the C heap once by about `bytes`, keeps it from being trimmed back, puts every thread's
// allocations in that one heap and asks the kernel for transparent huge pages over it. Left
// alone, the heap grows in small steps and each 4 KiB page costs a fault at its first touch. Call
// it once, first thing in main, before any thread starts. Where the allocator is not the C
// library's own heap (a sanitizer's, say) it changes the settings only.
void ReserveHeap(std::size_t bytes);

}  // namespace ql
