#include "utilities/blockFileReader.h"
#include "platform/ownFiles.h"

#include <algorithm>
#include <cstring>

namespace kvUtils {

blockFileReader::blockFileReader(uint32_t blockSize, uint32_t blockCount)
    : blockSize_(blockSize), blockCount_(blockCount), blocks_(blockCount_) {
    for (block_t& b : blocks_)
        b.bytes.assign(blockSize_, 0);
}

void blockFileReader::open(const std::filesystem::path& path, std::ios::openmode mode) {
    // Opening over an open stream would fail and leave the old file in use.
    if (stream_.is_open())
        stream_.close();
    stream_.clear();
    stream_.open(path, mode | std::ios::in);
    platform::keepFromChildren(*stream_.rdbuf());
    invalidateBlocks();
    opened_ = stream_.is_open();
    fileSize_ = 0;
    position_ = 0;
    if (!opened_) {
        stream_.setstate(std::ios::failbit);
        return;
    }
    stream_.seekg(0, std::ios::end);
    std::streamoff end = stream_.tellg();
    if (end < 0) {
        stream_.setstate(std::ios::failbit);
        return;
    }
    fileSize_ = static_cast<uint64_t>(end);
    stream_.seekg(0, std::ios::beg);
}

void blockFileReader::close() {
    if (stream_.is_open())
        stream_.close();
    invalidateBlocks();
    opened_ = false;
}

void blockFileReader::seek(uint64_t pos) {
    position_ = std::min(pos, fileSize_);
}

void blockFileReader::invalidateBlocks() {
    for (block_t& b : blocks_)
        b.valid = false;
}

uint64_t blockFileReader::read(void* dst, uint64_t n) {
    if (!opened_ || position_ >= fileSize_ || blockSize_ == 0 || blocks_.empty())
        return 0;
    char* out = static_cast<char*>(dst);
    uint64_t want = std::min(n, fileSize_ - position_);
    uint64_t done = 0;
    while (done < want) {
        uint64_t blockStart = position_ / blockSize_ * blockSize_;
        block_t* block = getBlock(blockStart);
        if (!block)
            break;
        uint64_t inBlock = position_ - blockStart;
        if (inBlock >= block->length)
            break;
        uint64_t len = std::min(block->length - inBlock, want - done);
        std::memcpy(out + done, block->bytes.data() + inBlock, len);
        position_ += len;
        done += len;
    }
    return done;
}

blockFileReader::block_t* blockFileReader::getBlock(uint64_t offset) {
    block_t* slot = nullptr;
    for (block_t& b : blocks_) {
        if (b.valid && b.offset == offset)
            return &b;
    }
    // The first free slot, else the one loaded longest ago (first of equals).
    for (block_t& b : blocks_) {
        if (!b.valid) {
            slot = &b;
            break;
        }
    }
    if (!slot) {
        for (block_t& b : blocks_) {
            if (!slot || b.loadStamp < slot->loadStamp)
                slot = &b;
        }
    }
    if (!slot)
        return nullptr;

    ++loadCounter_;
    slot->offset = offset;
    slot->loadStamp = loadCounter_;
    slot->length = offset < fileSize_ ? std::min<uint64_t>(blockSize_, fileSize_ - offset) : 0;
    slot->valid = false;
    if (slot->length == 0)
        return nullptr;
    stream_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
    stream_.read(slot->bytes.data(), static_cast<std::streamsize>(slot->length));
    slot->valid = stream_.good();
    return slot->valid ? slot : nullptr;
}

} // namespace kvUtils
