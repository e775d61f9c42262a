#pragma once

namespace platform {

// Hands the memory the process has freed, but its allocator still keeps, back to the system: glibc
// gives back by itself only what is free at the top of its heaps, so the pages of a large piece of
// work freed below a few later allocations would stay the process's for good. For after such work
// only: the next allocations take their pages from the system again.
void giveBackFreeMemory();

} // namespace platform
