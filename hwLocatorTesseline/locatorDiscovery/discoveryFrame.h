#pragma once
// The discovery datagram: a 12-byte header (magic, total length, CRC-16/MODBUS
// over type, sequence and payload, type, sequence) and a payload; a reply's
// payload is a run of typed records (type, length, value) that describe one
// locator.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lfinder {

// One locator as its reply describes it.
struct locaterFinded_t {
    std::string ip;
    std::string ip2;
    std::string ip3;
    std::string ip4;
    std::string hex5;
    std::string uid;
    std::string name;
    std::string family;
    std::string serial;
    std::string text10;
    uint8_t byte11 = 0;
    uint16_t tcpPort = 0;
    uint32_t uptime = 0;
};

class discoveryFrame {
public:
    static constexpr uint32_t magic = 0x0F0FAF5F;
    static constexpr size_t headerSize = 12;
    static constexpr size_t maxFrameSize = 1376;
    static constexpr size_t maxPayload = maxFrameSize - headerSize;
    static constexpr uint16_t typeRequest = 1;
    static constexpr uint16_t typeReply = 0x8001;

    enum recordType_t : uint8_t {
        recIp = 1,
        recIp2 = 2,
        recIp3 = 3,
        recIp4 = 4,
        recHex5 = 5,
        recUid = 6,
        recName = 7,
        recFamily = 8,
        recSerial = 9,
        recText10 = 10,
        recByte11 = 11,
        recTcpPort = 12,
        recUptime = 13,
    };

    discoveryFrame(uint16_t type, uint16_t sequence);

    // Appends raw bytes, or skips them whole when the payload would overflow.
    bool append(const void* data, size_t length);
    bool appendRecord(uint8_t type, const void* value, uint8_t length);
    // Sets the total length and the checksum; the frame is then the first
    // size() bytes of data().
    void finish();
    const uint8_t* data() const { return bytes; }
    size_t size() const { return length; }

    // The header fields of a received datagram when it is a whole, intact
    // frame; false otherwise. Bytes behind the frame's length are ignored.
    static bool check(const void* datagram, size_t size, uint16_t* type, uint16_t* sequence,
                      size_t* frameLength);
    // The locator described by a reply payload; records of unknown types are
    // skipped, a later record of a type wins, a record longer than what
    // remains ends the walk.
    static locaterFinded_t parseReply(const uint8_t* payload, size_t length);
    // The fields a usable reply must carry.
    static bool isComplete(const locaterFinded_t& record);

private:
    uint8_t bytes[maxFrameSize] = {};
    size_t length = headerSize;
    bool finished = false;
};

} // namespace lfinder
