/*
 * Checks a file reader that serves byte ranges through a small set of fixed-size cached blocks.
 * The fixture writes files whose bytes follow from their offsets, so a test can compute what any
 * range should hold without keeping a copy. Tests then open a reader, seek, read, and compare the
 * bytes, the position and the number of blocks loaded from disk. That load count is what shows
 * caching and eviction, which the bytes alone cannot reveal. The remaining cases cover readers
 * with nothing to serve, a file that shrinks while open, and reopening.
 */
#include "utilities/blockFileReader.h"
#include "support/tempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using kvUtils::blockFileReader;
namespace fs = std::filesystem;

namespace {

// Byte i of every test file; 251 is prime, so no block size lines up with it
// and a byte taken from the wrong offset shows.
char byteAt(uint64_t i) {
    return static_cast<char>(i % 251);
}

// The bytes a correct read of n bytes at offset from returns; makeFile writes its files from the
// same pattern, so both sides agree by construction.
std::vector<char> expected(uint64_t from, uint64_t n) {
    std::vector<char> v(n);
    for (uint64_t i = 0; i < n; ++i)
        v[i] = byteAt(from + i);
    return v;
}

class BlockFileReaderTest : public ::testing::Test {
protected:
    // Salt shifts every byte, so two files of equal size can differ at every offset. The stream
    // closes on return, so the full size is on disk before a reader opens the file.
    fs::path makeFile(const std::string& name, uint64_t size, int salt = 0) {
        fs::path p = dir_ / name;
        std::ofstream out(p, std::ios::binary);
        std::vector<char> bytes = expected(0, size);
        for (char& c : bytes)
            c = static_cast<char>(c + salt);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    kvTest::tempDir tmp_{"kvBlockFileReaderTest"};
    // Initialised from tmp_, so it must stay declared after it.
    fs::path dir_ = tmp_.path();
};

// One read of n bytes at pos; copied is the count the read must return, and loads is how many
// blocks it must fetch from the file.
struct seamCase_t {
    const char* name;
    uint32_t blockSize;
    uint32_t blockCount;
    uint64_t fileSize;
    uint64_t pos;
    uint64_t n;
    uint64_t copied;
    uint64_t loads;
};

} // namespace

TEST_F(BlockFileReaderTest, ReadsAcrossBlockSeams) {
    // Loads counts the blocks the copied range touches. Bytes 7 to 56 in blocks of 16 touch blocks
    // 0 to 3, so 4 loads even with three slots. From 95 in a file of 100, one byte ends block 5
    // and four come from block 6, so 5 copied and 2 loads.
    const seamCase_t cases[] = {
        {"replay block straddle", 524'288, 2, 1'000'000, 524'283, 10, 10, 2},
        {"last partial block", 524'288, 2, 1'000'000, 999'990, 100, 10, 1},
        {"four small blocks, three slots", 16, 3, 100, 7, 50, 50, 4},
        {"whole file, one-byte blocks", 1, 2, 40, 0, 40, 40, 40},
        {"past the end", 16, 2, 100, 97, 20, 3, 1},
        {"past the end over a seam", 16, 2, 100, 95, 20, 5, 2},
        {"at the end", 16, 2, 100, 100, 20, 0, 0},
        {"block size above file size", 4096, 1, 100, 30, 50, 50, 1},
    };
    for (const seamCase_t& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = makeFile("seam.bin", c.fileSize);
        // A new reader for each case starts with an empty cache and a load count of zero.
        blockFileReader reader(c.blockSize, c.blockCount);
        reader.open(file, std::ios::binary);
        ASSERT_TRUE(reader.isReady());
        ASSERT_EQ(reader.fileSize(), c.fileSize);
        reader.seek(c.pos);
        std::vector<char> out(c.n, 0x55);
        EXPECT_EQ(reader.read(out.data(), c.n), c.copied);
        // Drops the part of the buffer beyond the end of the file, which the read does not fill.
        out.resize(c.copied);
        EXPECT_EQ(out, expected(c.pos, c.copied));
        EXPECT_EQ(reader.position(), c.pos + c.copied);
        EXPECT_EQ(reader.loadCount(), c.loads);
        EXPECT_TRUE(reader.isReady());
    }
}

TEST_F(BlockFileReaderTest, BothBlocksOfAStraddleStayCached) {
    fs::path file = makeFile("replay.hwbl", 1'000'000);
    blockFileReader reader(524'288, 2);
    reader.open(file, std::ios::binary);
    std::vector<char> out(10);
    reader.seek(524'283);
    ASSERT_EQ(reader.read(out.data(), 10), 10u);
    ASSERT_EQ(reader.loadCount(), 2u);
    // A step back by less than a block is served from memory.
    reader.seek(524'000);
    // The 600 bytes cross the seam at 524288 again: 288 come from the first block and 312 from the
    // second, so both must still be cached.
    std::vector<char> again(600);
    EXPECT_EQ(reader.read(again.data(), 600), 600u);
    EXPECT_EQ(again, expected(524'000, 600));
    EXPECT_EQ(reader.loadCount(), 2u);
}

// Reads without seeking, so each read must continue where the previous one stopped.
TEST_F(BlockFileReaderTest, SequentialRecordsLoadEachBlockOnce) {
    constexpr uint64_t size = 10'007;
    fs::path file = makeFile("records.bin", size);
    blockFileReader reader(512, 2);
    reader.open(file, std::ios::binary);
    std::vector<char> all;
    std::vector<char> rec(97);
    for (uint64_t i = 1; all.size() < size; ++i) {
        uint64_t len = 1 + (i * 37) % rec.size(); // record sizes that fall on every kind of seam
        uint64_t got = reader.read(rec.data(), len);
        // A read of zero bytes would never let the loop reach the file size, so it has to end the
        // test here.
        ASSERT_GT(got, 0u);
        all.insert(all.end(), rec.begin(), rec.begin() + static_cast<std::ptrdiff_t>(got));
    }
    EXPECT_EQ(all, expected(0, size));
    // The block count rounded up: 10007 bytes in blocks of 512 make 19 full blocks and a partial
    // one, so 20 loads.
    EXPECT_EQ(reader.loadCount(), (size + 511) / 512);
    EXPECT_EQ(reader.read(rec.data(), 1), 0u);
}

TEST_F(BlockFileReaderTest, EvictsTheBlockLoadedLongestAgo) {
    fs::path file = makeFile("evict.bin", 64);
    blockFileReader reader(16, 2);
    reader.open(file, std::ios::binary);
    char c = 0;
    // Returns the running total of loads, so an unchanged number means the byte came from the
    // cache.
    auto readAt = [&](uint64_t pos) {
        reader.seek(pos);
        EXPECT_EQ(reader.read(&c, 1), 1u);
        EXPECT_EQ(c, byteAt(pos));
        return reader.loadCount();
    };
    EXPECT_EQ(readAt(0), 1u);  // A
    EXPECT_EQ(readAt(16), 2u); // B
    EXPECT_EQ(readAt(1), 2u);  // A again: a hit, not a reload
    EXPECT_EQ(readAt(32), 3u); // C evicts A, loaded first, though B was used last
    EXPECT_EQ(readAt(17), 3u); // B is still there
    EXPECT_EQ(readAt(2), 4u);  // A comes back from the file
}

// A seek beyond the end lands on the file size instead of failing, and a later seek back makes the
// reader usable again.
TEST_F(BlockFileReaderTest, SeekStopsAtTheEnd) {
    fs::path file = makeFile("seek.bin", 100);
    blockFileReader reader(16, 2);
    reader.open(file, std::ios::binary);
    reader.seek(5000);
    EXPECT_EQ(reader.position(), 100u);
    char c;
    EXPECT_EQ(reader.read(&c, 1), 0u);
    reader.seek(99);
    EXPECT_EQ(reader.read(&c, 1), 1u);
    EXPECT_EQ(c, byteAt(99));
}

TEST_F(BlockFileReaderTest, EmptyFileReadsNothing) {
    fs::path file = makeFile("empty.bin", 0);
    blockFileReader reader(16, 2);
    reader.open(file, std::ios::binary);
    EXPECT_TRUE(reader.isReady());
    EXPECT_EQ(reader.fileSize(), 0u);
    char c;
    EXPECT_EQ(reader.read(&c, 1), 0u);
    EXPECT_EQ(reader.loadCount(), 0u);
}

TEST_F(BlockFileReaderTest, NothingOpenReadsNothing) {
    char c;
    blockFileReader never(16, 2);
    EXPECT_FALSE(never.isOpen());
    EXPECT_FALSE(never.isReady());
    EXPECT_EQ(never.read(&c, 1), 0u);

    blockFileReader missing(16, 2);
    missing.open(dir_ / "no-such-file.bin", std::ios::binary);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.isReady());
    EXPECT_EQ(missing.read(&c, 1), 0u);

    blockFileReader closed(16, 2);
    closed.open(makeFile("closed.bin", 50), std::ios::binary);
    // Puts a block in the cache first, so the zero after close() shows that cached bytes are not
    // served from a closed reader.
    ASSERT_EQ(closed.read(&c, 1), 1u);
    closed.close();
    EXPECT_FALSE(closed.isOpen());
    closed.seek(0);
    EXPECT_EQ(closed.read(&c, 1), 0u);
}

// With no slots or with empty blocks there is nowhere to hold data, so a read has to return 0
// rather than divide by zero or loop.
TEST_F(BlockFileReaderTest, DegenerateGeometryReadsNothing) {
    fs::path file = makeFile("geom.bin", 50);
    char c;
    blockFileReader noBlocks(16, 0);
    noBlocks.open(file, std::ios::binary);
    EXPECT_EQ(noBlocks.read(&c, 1), 0u);
    blockFileReader zeroSize(0, 2);
    zeroSize.open(file, std::ios::binary);
    EXPECT_EQ(zeroSize.read(&c, 1), 0u);
}

TEST_F(BlockFileReaderTest, ShortReadStopsAndStaysVisibleUntilReopened) {
    fs::path file = makeFile("shrinks.bin", 1000);
    blockFileReader reader(256, 2);
    reader.open(file, std::ios::binary);
    ASSERT_EQ(reader.fileSize(), 1000u);
    fs::resize_file(file, 500); // the recording shrank under the reader
    std::vector<char> out(1000);
    // Block 0 is still whole. Block 1 should hold 256 bytes by the size taken at opening, but only
    // 244 remain, so the read stops at the seam and delivers none of them.
    EXPECT_EQ(reader.read(out.data(), 1000), 256u);
    out.resize(256);
    EXPECT_EQ(out, expected(0, 256));
    // The failure clears readiness but leaves the file open; opening again takes the new size and
    // restores readiness.
    EXPECT_FALSE(reader.isReady());
    EXPECT_TRUE(reader.isOpen());

    reader.open(file, std::ios::binary);
    EXPECT_TRUE(reader.isReady());
    EXPECT_EQ(reader.fileSize(), 500u);
    std::vector<char> rest(500);
    EXPECT_EQ(reader.read(rest.data(), 500), 500u);
    EXPECT_EQ(rest, expected(0, 500));
}

// Both files have the same size and block layout, so a block kept from the first would be served
// for the second and show as 0 instead of 1.
TEST_F(BlockFileReaderTest, ReopeningForgetsTheOldFilesBlocks) {
    fs::path first = makeFile("first.bin", 64);
    fs::path second = makeFile("second.bin", 64, 1);
    blockFileReader reader(32, 2);
    reader.open(first, std::ios::binary);
    char c;
    ASSERT_EQ(reader.read(&c, 1), 1u);
    EXPECT_EQ(c, byteAt(0));
    reader.open(second, std::ios::binary);
    EXPECT_TRUE(reader.isReady());
    EXPECT_EQ(reader.position(), 0u);
    ASSERT_EQ(reader.read(&c, 1), 1u);
    EXPECT_EQ(c, static_cast<char>(byteAt(0) + 1));
}
