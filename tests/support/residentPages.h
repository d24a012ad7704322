#pragma once
// Which pages of the process's memory are present, for tests of code that makes pages present
// ahead of their use.
#include "platform/memoryPages.h"

#include <sys/mman.h>

#include <cstddef>
#include <vector>

namespace kvTest {

// One entry per page of [at, at + length), at on a page boundary: 1 present, 0 not; empty when
// the system cannot tell.
inline std::vector<int> residentPages(const void* at, size_t length) {
    const size_t page = platform::pageSize();
    std::vector<unsigned char> pages((length + page - 1) / page);
    if (mincore(const_cast<void*>(at), length, pages.data()) != 0)
        return {};
    std::vector<int> resident;
    for (unsigned char p : pages)
        resident.push_back(p & 1);
    return resident;
}

// Whether this system can make pages present for writing in one call (Linux 5.14 and later).
inline bool systemPopulatesPages() {
#ifdef MADV_POPULATE_WRITE
    const size_t page = platform::pageSize();
    void* at = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED)
        return false;
    const bool can = madvise(at, page, MADV_POPULATE_WRITE) == 0;
    munmap(at, page);
    return can;
#else
    return false;
#endif
}

} // namespace kvTest
