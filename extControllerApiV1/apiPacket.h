#pragma once
// One frame of the controller API v1 in memory: the 10-byte header (magic,
// CRC-16/MODBUS over command, length and payload, command code, total length;
// all little-endian) and the payload, with the field writers and readers the
// request and answer structures are made of.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace extCtl {

static_assert(std::endian::native == std::endian::little, "the header is written as it stands in memory");

#pragma pack(push, 1)
struct packetHeader_t {
    uint32_t magic = 0;
    uint16_t checksum = 0;
    uint16_t command = 0;
    uint16_t length = 0;
};
#pragma pack(pop)
static_assert(sizeof(packetHeader_t) == 10);

class apiPacket {
public:
    // For a received frame.
    apiPacket();
    explicit apiPacket(uint16_t command);
    // A received frame: its header and the payload that follows it.
    apiPacket(const packetHeader_t& header, const uint8_t* payload, size_t payloadSize);

    uint16_t command() const { return header_.command; }
    void setCommand(uint16_t command);
    // Stores magic, length and checksum when anything changed since the last call.
    void finalize();
    void resetRead() { readPosition_ = 0; }
    // Forgets the written payload; true when the packet then needs finalizing.
    bool clear();

    const packetHeader_t& header() const { return header_; }
    const uint8_t* payload() const { return payload_.data(); }
    size_t payloadSize() const { return writeLength_; }
    // Header and payload as they go on the wire (finalized first).
    std::vector<uint8_t> frameBytes();

    // The checksum of a header's bytes 6 to 9 followed by the payload.
    static uint16_t checksumOf(const packetHeader_t& header, const uint8_t* payload, size_t payloadSize);

    // Writers: a field that would take the frame past maxFrameLength is left
    // out; a text is cut to the room left (and to its prefix's limit).
    void appendU8(uint8_t value);
    void appendU16(uint16_t value);
    void appendU32(uint32_t value);
    void appendI32(int32_t value);
    void appendStr8(const std::string& text);
    void appendStr16(const std::string& text);

    // Readers: false, the position unchanged, when too few bytes remain.
    bool readU8(uint8_t& value);
    bool readU16(uint16_t& value);
    bool readU32(uint32_t& value);
    bool readI32(int32_t& value);
    bool readStr8(std::string& text);
    bool readStr16(std::string& text);

private:
    bool fits(size_t n) const;
    void appendBytes(const void* data, size_t n);
    bool readBytes(void* data, size_t n);
    void appendText(const std::string& text, size_t prefixSize, size_t limit);

    std::vector<uint8_t> payload_;
    packetHeader_t header_;
    bool dirty_ = true;
    size_t writeLength_ = 0;
    size_t readPosition_ = 0;
};

} // namespace extCtl
