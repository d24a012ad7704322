#include "utilities/growingBuffer.h"

#include "platform/memoryPages.h"
#include "support/residentPages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// Memory straight from the system: none of its pages is present until touched, whatever the
// heap holds from earlier tests.
template <class T> struct mappedAllocator {
    using value_type = T;
    mappedAllocator() = default;
    template <class U> mappedAllocator(const mappedAllocator<U>&) {}
    T* allocate(size_t n) {
        void* at = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T*>(at);
    }
    void deallocate(T* at, size_t n) { munmap(at, n * sizeof(T)); }
    template <class U> bool operator==(const mappedAllocator<U>&) const { return true; }
};

using mappedBytes = std::vector<uint8_t, mappedAllocator<uint8_t>>;

// How many of the pages in [offset, offset + length) of the buffer are present.
size_t presentPages(const mappedBytes& buffer, size_t offset, size_t length) {
    const auto resident = kvTest::residentPages(buffer.data() + offset, length);
    if (resident.empty())
        return SIZE_MAX;
    size_t present = 0;
    for (int p : resident)
        present += static_cast<size_t>(p);
    return present;
}

} // namespace

TEST(GrowingBuffer, AppendingReservesFarAheadAndMakesEachNewStretchPresentAtOnce) {
    constexpr size_t stretch = 64 << 10;
    constexpr size_t reserved = 16 << 20;
    const size_t page = platform::pageSize();
    mappedBytes buffer;
    kvUtils::prepareAppend(buffer);
    ASSERT_GE(buffer.capacity(), reserved);
    const uint8_t* const start = buffer.data();
    if (kvTest::systemPopulatesPages()) {
        EXPECT_EQ(presentPages(buffer, 0, stretch), stretch / page) << "the first stretch";
        EXPECT_EQ(presentPages(buffer, stretch, stretch), 0u) << "the next one not yet";
    }
    // Appended one at a time, the bytes stay where they are and as they were written.
    constexpr size_t count = 3 * stretch + 100;
    for (size_t i = 0; i < count; ++i) {
        kvUtils::prepareAppend(buffer);
        buffer.push_back(static_cast<uint8_t>(i * 7));
    }
    EXPECT_EQ(buffer.data(), start) << "no reallocation inside the reserve";
    size_t wrong = 0;
    for (size_t i = 0; i < count; ++i)
        wrong += buffer[i] != static_cast<uint8_t>(i * 7);
    EXPECT_EQ(wrong, 0u);
    if (kvTest::systemPopulatesPages()) {
        EXPECT_EQ(presentPages(buffer, 3 * stretch, stretch), stretch / page) << "the stretch the end is in";
        EXPECT_EQ(presentPages(buffer, 4 * stretch, stretch), 0u) << "beyond it";
    }
    // Several elements at once that enter a new stretch past its start.
    kvUtils::prepareAppend(buffer, stretch);
    if (kvTest::systemPopulatesPages()) {
        EXPECT_EQ(presentPages(buffer, 4 * stretch, stretch), stretch / page);
    }
}
