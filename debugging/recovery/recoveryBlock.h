#pragma once
// A keyed block as the recovery controller keeps it: the latest bytes an
// object handed over, and the pieces of them that the last recovery file had.
// The changes below run under the block's mutex.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace kvRecovery {

// (offset, length) stretches of a block's image.
using spanList_t = std::vector<std::pair<size_t, size_t>>;

// A stretch of a block's data as it goes into a recovery file: deflated alone, so that the
// stretches that did not change since the last file are written as they were.
struct packedPiece_t {
    std::vector<uint8_t> bytes; // deflated; empty when the entry or the piece is stored
    uint32_t crc = 0;
    uint32_t length = 0;
    bool settling = false; // written from the data in stored deflate blocks, not yet deflated
};

// The version of a block no object handed over: never handed, or read back from a file. No object
// builds on it, so its next hand-over replaces the bytes whole.
constexpr int32_t kNotHandedVersion = -3;

// One keyed block. Shared so that a save can go on with a snapshot while
// the object unregisters.
struct dataStored_t {
    std::mutex mutex; // guards all below but key
    std::vector<uint8_t> data;
    int32_t key = 0;
    int32_t version = kNotHandedVersion;
    // The data's pieces as the last file had them; those from packedValid on are stale.
    std::vector<packedPiece_t> packed;
    size_t packedValid = 0;
    int32_t packedLevel = -100;
    void changedFrom(size_t offset) { packedValid = std::min(packedValid, offset); }
};

// The block's bytes were read back from a file, not handed over: the next file
// writes all of them, and the object's next hand-over replaces them whole.
void markReadBack(dataStored_t& block);
// The block becomes a copy of length bytes (none when data is null); nothing
// happens when it has that size and version already.
void storeBlock(dataStored_t& block, const void* data, int32_t length, int32_t version);
// The bytes change places with the block's; data is left as it was when the
// block has its size and version already.
void swapBlock(dataStored_t& block, std::vector<uint8_t>& data, int32_t version);
// The block becomes image (size bytes): only the changed stretches are copied
// when it holds what was handed over as baseVersion, else all of it.
void patchBlock(dataStored_t& block, const uint8_t* image, size_t size, const spanList_t& changed,
                int32_t baseVersion, int32_t version);

} // namespace kvRecovery
