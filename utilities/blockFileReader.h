#pragma once
// Reads a binary file sequentially or from any position through a small cache
// of fixed-size blocks, so that many small record reads (a hardware log
// replay) do not each go to the file.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kvUtils {

class blockFileReader {
public:
    struct block_t {
        std::vector<char> bytes;
        uint64_t offset = 0;    // file offset of bytes[0], a multiple of the block size
        uint64_t loadStamp = 0; // load counter at the time the block was filled
        uint64_t length = 0;    // valid bytes
        bool valid = false;
    };

    // Block size and count should both be at least 1; a reader without blocks
    // reads nothing.
    blockFileReader(uint32_t blockSize, uint32_t blockCount);

    // Opens with the given mode plus input; callers pass std::ios::binary. The
    // position goes to 0 and every cached block is forgotten.
    void open(const std::filesystem::path& path, std::ios::openmode mode = std::ios::binary);
    void close();
    bool isOpen() const { return stream_.is_open(); }
    // Opened and no read error since: a failed or short read stays visible here
    // until the file is opened again.
    bool isReady() const { return opened_ && stream_.good(); }
    uint64_t fileSize() const { return fileSize_; }
    uint64_t position() const { return position_; }
    // Positions past the end stop at the end.
    void seek(uint64_t pos);
    // Copies up to n bytes from the current position and advances it by the
    // result; 0 at the end of the file or when nothing is open.
    uint64_t read(void* dst, uint64_t n);
    void invalidateBlocks();
    // Blocks loaded from the file so far; tells a cache hit from a file access.
    uint64_t loadCount() const { return loadCounter_; }

private:
    block_t* getBlock(uint64_t offset);

    uint32_t blockSize_;
    uint32_t blockCount_;
    std::ifstream stream_;
    uint64_t loadCounter_ = 0;
    std::vector<block_t> blocks_;
    bool opened_ = false;
    uint64_t fileSize_ = 0;
    uint64_t position_ = 0;
};

} // namespace kvUtils
