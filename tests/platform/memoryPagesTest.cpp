/*
 * Checks that populating a byte range makes each page it touches resident and leaves the contents
 * alone. The test touches two pages of a fresh mapping, populates a range around one of them and
 * compares the resident flags before and after.
 */
#include "platform/memoryPages.h"
#include "support/residentPages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstddef>
#include <vector>

namespace {

// A fresh private mapping: none of its pages is resident until touched, and mincore tells which are.
class mappedPages {
public:
    // The size is computed from page_, so page_ must stay declared before size_: members are
    // initialised in declaration order.
    explicit mappedPages(size_t count) : page_(platform::pageSize()), size_(count * page_) {
        void* at = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, which is not null; turning it into null lets ok()
        // and the destructor use a plain test.
        base_ = at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
    }
    ~mappedPages() {
        if (base_)
            munmap(base_, size_);
    }
    mappedPages(const mappedPages&) = delete;
    mappedPages& operator=(const mappedPages&) = delete;

    bool ok() const { return base_ != nullptr; }
    unsigned char* at(size_t offset) { return base_ + offset; }
    std::vector<int> resident() const { return kvTest::residentPages(base_, size_); }

private:
    size_t page_;
    size_t size_;
    unsigned char* base_ = nullptr;
};

} // namespace

TEST(MemoryPages, PopulatedPagesAreResidentAndKeepTheirBytes) {
    if (!kvTest::systemPopulatesPages())
        GTEST_SKIP() << "the system cannot populate pages";
    const size_t page = platform::pageSize();
    mappedPages pages(8);
    ASSERT_TRUE(pages.ok());
    // These writes make pages 0 and 4 resident and leave marks to find again after populating.
    pages.at(0)[5] = 42;
    pages.at(4 * page)[7] = 43;
    ASSERT_EQ(pages.resident(), (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0}));

    platform::populatePages(pages.at(0), 0);
    EXPECT_EQ(pages.resident(), (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0})) << "an empty range";

    // From half into page 1 to a quarter into page 5: pages 1 to 5, partly covered at both ends.
    platform::populatePages(pages.at(page + page / 2), 3 * page + page * 3 / 4);
    // With pages of 4096 bytes the range starts at 6144 and is 15360 long, so it ends at 21504,
    // which is 1024 bytes into page 5.
    EXPECT_EQ(pages.resident(), (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0}));

    // Reading every byte touches every page, so this has to come after the resident checks.
    size_t nonZero = 0;
    for (size_t i = 0; i < 8 * page; ++i)
        nonZero += pages.at(i)[0] != 0;
    EXPECT_EQ(nonZero, 2u);
    EXPECT_EQ(pages.at(0)[5], 42);
    EXPECT_EQ(pages.at(4 * page)[7], 43);
}
