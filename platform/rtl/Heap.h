// Heap set-up for a process that is about to make a great many small objects (a console build of
// thousands of actions makes tens of megabytes of them while it loads and runs).
#pragma once

#include <cstddef>

namespace ql {

// Grows the main thread's C heap once by about `bytes`, keeps it from being trimmed back and asks
// the kernel for transparent huge pages over it. Left alone, the heap grows in small steps and
// each 4 KiB page costs a fault at its first touch, which on a virtual machine can cost more than
// the work that touched it. Other threads keep arenas of their own: sharing one arena made them
// queue for its lock. Call it once, first thing in main. Where the allocator is not the C
// library's own heap (a sanitizer's, say) it changes the settings only.
void ReserveHeap(std::size_t bytes);

// Does for the calling thread's own arena what ReserveHeap does for the main heap: grows it once
// by about `bytes` and asks for huge pages over its reservation, so a thread that makes and frees
// records all through a build does not fault page by page. Does nothing unless ReserveHeap ran,
// so tests and other hosts keep the allocator as it comes.
void PrepareThreadHeap(std::size_t bytes);

// Gives the system back the pages of what the main heap holds free: after a load whose passing
// blocks (the file's text above all) lie under the objects it made, so that the heap's top cannot
// shrink and a build's threads, each with its own arena, never reuse them. What stays allocated is
// untouched; freed pages come back zeroed at their next use.
void ReleaseFreedHeap();

}  // namespace ql
