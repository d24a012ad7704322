#pragma once
// Keeps freed memory in the process while a benchmark runs: large buffers
// are neither mapped afresh nor given back, so the per-record figures of big
// inputs do not count page faults that small ones never meet.
#include <malloc.h>

namespace kvBench {

inline bool keepFreedMemory() {
    constexpr int limit = 1 << 30;
    return mallopt(M_MMAP_THRESHOLD, limit) == 1 && mallopt(M_TRIM_THRESHOLD, limit) == 1;
}

} // namespace kvBench
