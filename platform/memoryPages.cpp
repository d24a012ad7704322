/*
 * Page-level requests to the kernel; the two range functions round in opposite directions and
 * ignore madvise's answer.
 */
#include "platform/memoryPages.h"

#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

size_t pageSize() {
    static const size_t page = size_t(sysconf(_SC_PAGESIZE));
    return page;
}

void releasePages(void* begin, size_t length) {
    const uintptr_t page = pageSize();
    // Rounded inwards, so that neighbouring bytes survive: with 4096-byte pages, begin 5000 and
    // length 10000 release only 8192 to 12288.
    const uintptr_t start = (uintptr_t(begin) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(begin) + length) / page * page;
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

void populatePages(void* begin, size_t length) {
#ifdef MADV_POPULATE_WRITE
    if (length == 0)
        return;
    const uintptr_t page = pageSize();
    const uintptr_t start = uintptr_t(begin) / page * page;
    // Rounded outwards to cover every byte: the same range gives 4096 to 16384.
    const uintptr_t end = (uintptr_t(begin) + length + page - 1) / page * page;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)length;
#endif
}

long residentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    long size = 0, resident = 0;
    // The second field is the resident count, in pages.
    const int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace platform
