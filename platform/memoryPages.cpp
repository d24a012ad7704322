#include "platform/memoryPages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

void releasePages(void* begin, size_t length) {
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (uintptr_t(begin) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(begin) + length) / page * page;
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

} // namespace platform
