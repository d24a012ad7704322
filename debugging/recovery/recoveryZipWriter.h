#pragma once
// Writing a recovery file's zip archive: the blocks' entries are made of
// pieces deflated alone, so that what did not change since the last file is
// written as it was, not deflated again.
#include "debugging/recovery/recoveryBlock.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

namespace kvRecovery {

// Deflates pieces of entries as blocks that end on a byte boundary without ending the stream:
// pieces deflated alone, one after another and closed by an empty last block, are one entry. The
// stream is reset between pieces rather than set up anew, and its output buffer is kept from file
// to file: making both for every piece cost a good part of the deflating itself.
class pieceDeflater {
public:
    pieceDeflater() = default;
    pieceDeflater(const pieceDeflater&) = delete;
    pieceDeflater& operator=(const pieceDeflater&) = delete;
    ~pieceDeflater();

    // The piece deflated at level into out; false when it could not be.
    bool deflatePiece(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out);

private:
    void end();

    z_stream z_{};
    int level_ = -1;
    std::vector<uint8_t> scratch_;
};

// Brings the block's pieces up to its data (caller holds its mutex). mode 0 stores, else the
// deflate level. The pieces that changed since the last file are written stored: the newest
// records are still being revised, and deflating them for every file would deflate most of them
// several times. A piece deflates once it has stayed as it was from one file to the next.
bool refreshPacked(dataStored_t& block, int32_t mode, pieceDeflater& deflater);

// Writes a zip archive to a stream, entry by entry: no zip64, entries stored or deflated. The
// entries' bytes go straight out; only the central directory is gathered.
class zipWriter {
public:
    // The entries are dated modified, in local time.
    zipWriter(time_t modified, std::ostream& out);

    // An entry of raw bytes, stored.
    bool addStored(const std::string& name, const uint8_t* data, size_t size);
    // A block's entry from its pieces (refreshPacked); deflated unless mode is 0.
    bool addPacked(const std::string& name, const dataStored_t& block, int32_t mode);
    // The central directory and its end record; false when the archive cannot be finished.
    bool finish();

private:
    void put(const uint8_t* data, size_t size);
    // The data as stored deflate blocks, straight from where it is.
    void putStored(const uint8_t* data, size_t size);
    // The local header, and the entry's record in the central directory.
    bool header(const std::string& name, bool deflated, uint32_t crc, size_t packedSize, size_t size);

    std::ostream& out_;
    size_t at_ = 0;
    std::vector<uint8_t> central_;
    uint32_t entries_ = 0;
    uint16_t dosTime_ = 0;
    uint16_t dosDate_ = (1 << 5) | 1; // 1980-01-01
};

} // namespace kvRecovery
