#include "debugging/recovery/recoveryZipWriter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>

namespace kvRecovery {

namespace {

// An empty final block with fixed codes: the end of a deflated entry made of pieces.
constexpr uint8_t kDeflateEnd[2] = {0x03, 0x00};
// Large enough that deflating alone costs next to nothing in size, small enough that the piece a
// growing block ends in is written stored and settles soon.
constexpr size_t kPackedPieceBytes = size_t{64} << 10;

// The zip container's record signatures and the general-purpose flag for UTF-8 names.
constexpr uint32_t kZipLocalHeader = 0x04034b50;
constexpr uint32_t kZipCentralHeader = 0x02014b50;
constexpr uint32_t kZipDirectoryEnd = 0x06054b50;
constexpr uint32_t kZipUtf8Names = 0x0800;

// Stored deflate blocks hold at most 65,535 bytes each; they keep the stream on a byte boundary as
// a sync flush does.
constexpr size_t kStoredBlockBytes = 0xFFFF;

size_t storedSize(size_t size) {
    return size + 5 * ((size + kStoredBlockBytes - 1) / kStoredBlockBytes);
}

// The header of a stored block of length bytes that is not the last: the length and its complement.
std::array<uint8_t, 5> storedHeader(size_t length) {
    const auto n = static_cast<uint16_t>(length);
    const auto inverse = static_cast<uint16_t>(~n);
    return {0x00, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(inverse),
            static_cast<uint8_t>(inverse >> 8)};
}

void putLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

} // namespace

pieceDeflater::~pieceDeflater() {
    end();
}

bool pieceDeflater::deflatePiece(const uint8_t* data, size_t size, int level, std::vector<uint8_t>& out) {
    if (level_ != level) {
        end();
        if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        level_ = level;
    } else if (deflateReset(&z_) != Z_OK) {
        end();
        return false;
    }
    // The bound is for a finished stream; a sync flush adds a few bytes.
    const size_t bound = deflateBound(&z_, static_cast<uLong>(size)) + 16;
    if (scratch_.size() < bound)
        scratch_.resize(bound);
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    z_.next_out = scratch_.data();
    z_.avail_out = static_cast<uInt>(bound);
    const bool ok = deflate(&z_, Z_SYNC_FLUSH) == Z_OK && z_.avail_in == 0 && z_.avail_out > 0;
    out.assign(scratch_.data(), scratch_.data() + (bound - z_.avail_out));
    return ok;
}

void pieceDeflater::end() {
    if (level_ >= 0)
        deflateEnd(&z_);
    z_ = z_stream{};
    level_ = -1;
}

bool refreshPacked(dataStored_t& block, int32_t mode, pieceDeflater& deflater) {
    if (block.packedLevel != mode) {
        block.packedLevel = mode;
        block.packedValid = 0;
    }
    const size_t size = block.data.size();
    const size_t pieces = (size + kPackedPieceBytes - 1) / kPackedPieceBytes;
    const size_t first = std::min(block.packedValid, size) / kPackedPieceBytes;
    block.packed.resize(pieces);
    for (size_t i = 0; i < pieces; ++i) {
        auto& piece = block.packed[i];
        const size_t offset = i * kPackedPieceBytes;
        const size_t length = std::min(kPackedPieceBytes, size - offset);
        const uint8_t* bytes = block.data.data() + offset;
        if (i < first) {
            if (piece.settling && !deflater.deflatePiece(bytes, length, mode, piece.bytes)) {
                block.packedValid = offset;
                block.packed.resize(i);
                return false;
            }
            piece.settling = false;
            continue;
        }
        piece.length = static_cast<uint32_t>(length);
        piece.crc = static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(length)));
        piece.bytes.clear();
        piece.settling = mode != 0;
    }
    block.packedValid = size;
    return true;
}

zipWriter::zipWriter(time_t modified, std::ostream& out) : out_(out) {
    tm local{};
    localtime_r(&modified, &local);
    if (local.tm_year >= 80) {
        dosDate_ =
            static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
        dosTime_ = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    }
}

bool zipWriter::addStored(const std::string& name, const uint8_t* data, size_t size) {
    const auto crc = static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(size)));
    if (!header(name, false, crc, size, size))
        return false;
    put(data, size);
    return out_.good();
}

bool zipWriter::addPacked(const std::string& name, const dataStored_t& block, int32_t mode) {
    uint32_t crc = 0;
    size_t packedSize = mode == 0 ? 0 : sizeof kDeflateEnd;
    for (const auto& piece : block.packed) {
        crc = static_cast<uint32_t>(crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.length)));
        packedSize += piece.settling ? storedSize(piece.length) : piece.bytes.size();
    }
    if (mode == 0) {
        if (!header(name, false, crc, block.data.size(), block.data.size()))
            return false;
        put(block.data.data(), block.data.size());
        return out_.good();
    }
    if (!header(name, true, crc, packedSize, block.data.size()))
        return false;
    size_t offset = 0;
    for (const auto& piece : block.packed) {
        if (piece.settling)
            putStored(block.data.data() + offset, piece.length);
        else
            put(piece.bytes.data(), piece.bytes.size());
        offset += piece.length;
    }
    put(kDeflateEnd, sizeof kDeflateEnd);
    return out_.good();
}

bool zipWriter::finish() {
    const size_t directoryAt = at_;
    if (directoryAt + central_.size() > UINT32_MAX)
        return false;
    std::vector<uint8_t> end;
    putLE(end, kZipDirectoryEnd, 4);
    putLE(end, 0, 2); // this disk
    putLE(end, 0, 2); // the directory's disk
    putLE(end, entries_, 2);
    putLE(end, entries_, 2);
    putLE(end, static_cast<uint32_t>(central_.size()), 4);
    putLE(end, static_cast<uint32_t>(directoryAt), 4);
    putLE(end, 0, 2); // no comment
    put(central_.data(), central_.size());
    put(end.data(), end.size());
    return out_.good();
}

void zipWriter::put(const uint8_t* data, size_t size) {
    out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    at_ += size;
}

void zipWriter::putStored(const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size; at += kStoredBlockBytes) {
        const size_t length = std::min(kStoredBlockBytes, size - at);
        const auto head = storedHeader(length);
        put(head.data(), head.size());
        put(data + at, length);
    }
}

bool zipWriter::header(const std::string& name, bool deflated, uint32_t crc, size_t packedSize, size_t size) {
    const size_t at = at_;
    if (packedSize > UINT32_MAX || size > UINT32_MAX || at > UINT32_MAX || entries_ == UINT16_MAX ||
        name.size() > UINT16_MAX)
        return false;
    const bool utf8 = std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
    const uint32_t flags = utf8 ? kZipUtf8Names : 0;
    const uint32_t method = deflated ? 8 : 0;
    // Both records share the fields from the version needed to the extra field's length.
    const auto entryFields = [&](std::vector<uint8_t>& out) {
        putLE(out, 20, 2); // version needed: deflate
        putLE(out, flags, 2);
        putLE(out, method, 2);
        putLE(out, dosTime_, 2);
        putLE(out, dosDate_, 2);
        putLE(out, crc, 4);
        putLE(out, static_cast<uint32_t>(packedSize), 4);
        putLE(out, static_cast<uint32_t>(size), 4);
        putLE(out, static_cast<uint32_t>(name.size()), 2);
        putLE(out, 0, 2); // no extra field
    };
    std::vector<uint8_t> local;
    putLE(local, kZipLocalHeader, 4);
    entryFields(local);
    local.insert(local.end(), name.begin(), name.end());
    put(local.data(), local.size());

    putLE(central_, kZipCentralHeader, 4);
    putLE(central_, (3u << 8) | 20u, 2); // made on Unix
    entryFields(central_);
    putLE(central_, 0, 2); // no comment
    putLE(central_, 0, 2); // disk
    putLE(central_, 0, 2); // internal attributes
    putLE(central_, 0100600u << 16, 4);
    putLE(central_, static_cast<uint32_t>(at), 4);
    central_.insert(central_.end(), name.begin(), name.end());
    ++entries_;
    return true;
}

} // namespace kvRecovery
