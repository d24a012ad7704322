#pragma once
// The osvc frames of the base-station tuner board, one per UDP datagram:
// magic, frame length, packet type, payload and a CRC-16/MODBUS over all
// before it, little-endian. Frames from the station carry the station word
// in front; frames from the board start with the magic.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace osvcProtocol {

inline constexpr uint32_t frameMagic = 0x0FAA5A47;
inline constexpr uint16_t frameHeaderSize = 8;
inline constexpr uint16_t frameOverhead = 10;   // header 8 + checksum 2
inline constexpr size_t maxPayload = 1022;
inline constexpr size_t receiveBufferSize = 4096;

// Packet types.
enum packetType : uint16_t {
    ptFanReport = 5,
    ptHandshake2 = 1,
    ptHandshake2Ack = 2,
    ptHandshake1 = 3,
    ptHandshake1Ack = 4,
    ptTunerStatus = 8,
    ptTelemetry = 17,
    ptTunerSettings = 18,
    ptKeepAliveAck = 27,
    ptKeepAlive = 28,
    ptPowerLines = 29,
    ptSpectrumBlock = 30,
    ptInvalidate = 31,
    ptIgnored = 258,
    ptNamedCommand = 259,
    ptSerialData = 41480,
    ptSerialDataOut = 41481,
};

inline constexpr uint16_t handshake1Value = 15;
inline constexpr size_t handshake2PayloadSize = 389;
inline constexpr uint8_t handshake2LastByte = 0x3F;

// One received datagram's buffer. It can change hands, so that a packet's
// bytes are kept without a copy.
using datagramBytes_t = std::array<uint8_t, receiveBufferSize>;
using datagram_t = std::unique_ptr<datagramBytes_t>;

// A frame as received, read in place; valid only once checked.
struct osvcPacket {
    const uint8_t* bytes = nullptr;
    // When set, the buffer whose start is bytes. A handler may keep it by
    // leaving another buffer, or none, in its place; the receiver receives
    // its next datagram into what it finds there.
    datagram_t* holder = nullptr;
    uint16_t frameLength() const { return uint16_t(bytes[4] | bytes[5] << 8); }
    uint16_t type() const { return uint16_t(bytes[6] | bytes[7] << 8); }
    const uint8_t* payload() const { return bytes + frameHeaderSize; }
    uint16_t payloadLength() const { return uint16_t(frameLength() - frameOverhead); }
};

// An outgoing frame with the station word in front, sent from its start.
struct osvcSendFrame {
    uint8_t bytes[4 + 8 + maxPayload + 2] = {};
    uint16_t datagramSize = 0;
};

using piece_t = std::pair<const void*, size_t>;

// Little-endian fields of the board's messages.
inline void putLe(uint8_t* at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = uint8_t(value >> (8 * i));
}
inline uint32_t getLe32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// False, leaving nothing usable, for no pieces or a payload above 1022 bytes.
bool buildFrame(osvcSendFrame& frame, uint16_t type, const std::vector<piece_t>& pieces);

// What a received datagram is.
enum frameCheck : int {
    frameOk = 0,
    frameMalformed = 1, // no magic, a frame length below 10 or above the bytes
    frameBadCrc = 2,
};
frameCheck checkFrame(const uint8_t* data, size_t size);

// The CRC of a frame's first length - 2 bytes.
uint16_t frameCrc(const uint8_t* frame, size_t frameLength);

// Tuner status (packet type 8) and the tuner-settings command share this
// layout: 25 bytes, little-endian.
#pragma pack(push, 1)
struct osvcTunerInfoRecord {
    uint16_t length = 0;
    uint32_t frequency = 0;
    uint8_t lna1 = 0;
    uint8_t lna2 = 0;
    uint8_t afc = 0;
    uint8_t att1 = 0;
    uint8_t att2 = 0;
    uint8_t sync = 0;
    uint8_t unused[4] = {};
    float rssi = 0.0f;
    float afcValue = 0.0f;
    uint8_t mask = 0;
};
#pragma pack(pop)
static_assert(sizeof(osvcTunerInfoRecord) == 25);
using osvcTunerSettings = osvcTunerInfoRecord;

// Change bits of the settings command's mask.
enum settingsChange : uint8_t {
    changeFrequency = 1,
    changeAfc = 2,
    changeLna = 4,
    changeAtt = 8,
};

// Serial-port data to the board (928 bytes).
inline constexpr size_t serialDataSize = 928;
inline constexpr size_t serialDataMax = 912;

// Spectrum block (payload of type 30).
inline constexpr size_t spectrumBlockSize = 1302;
inline constexpr size_t spectrumBlockMaxSamples = 1280;
#pragma pack(push, 1)
struct osvcSpectrumBlockHeader {
    uint32_t sampleCount;
    uint32_t firstIndex;
    uint32_t sampleRate;
    uint32_t windowCentre;
    uint32_t windowWidth;
    uint16_t blockLength;
};
#pragma pack(pop)
static_assert(sizeof(osvcSpectrumBlockHeader) == 22);

} // namespace osvcProtocol
