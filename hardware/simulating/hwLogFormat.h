#pragma once
// The two recorded-stream file formats: the hardware log (".hwbl"), which the
// program writes per hardware set and run and replays, and the session log
// (".ZMSL"), which it only replays. Both are chains of packed little-endian
// records from offset 0 with no file header.
#include <bit>
#include <cstdint>

namespace simulator {

static_assert(std::endian::native == std::endian::little, "the log records are read and written in place");

// ---- Hardware log ----------------------------------------------------------

inline constexpr uint32_t hwLogMagic = 0x0F34FAFA;
inline constexpr uint32_t hwLogHeaderSize = 36;

// Record types.
inline constexpr uint16_t hwLogDataRecord = 1;
inline constexpr uint16_t hwLogComponentRecord = 2;

// Bits of the header's flag word.
inline constexpr uint16_t hwLogFlagCompressed = 1;

// The writer's own records: the run id record is the only one.
inline constexpr uint32_t runIdComponentIndex = 0xFFFFFF;
inline constexpr uint32_t runIdRecordKind = 0x151E;

// A raw body longer than this is not ours: a reader rejects the record
// instead of allocating for it (the writer never makes one this long).
inline constexpr uint32_t hwLogMaxRawLength = 16u << 20;

#pragma pack(push, 1)
struct hwLogRecordHeader {
    uint32_t magic = hwLogMagic;
    uint32_t headerSize = hwLogHeaderSize;
    uint64_t time = 0;       // tick count in ms when the record was queued
    uint64_t fileOffset = 0; // where this header stands in the file
    uint32_t storedLength = 0;
    uint32_t rawLength = 0; // before compression
    uint16_t flags = 0;
    uint16_t type = hwLogDataRecord;
};
#pragma pack(pop)
static_assert(sizeof(hwLogRecordHeader) == hwLogHeaderSize);

// Kinds of the data records a tuner channel writes and takes back on replay.
inline constexpr uint32_t channelKindTelemetry = 1;
inline constexpr uint32_t channelKindSpectrumSnapshot = 2; // replay only
inline constexpr uint32_t channelKindStateSnapshot = 3;    // replay only
inline constexpr uint32_t channelKindSpectrumBlock = 4;
inline constexpr uint32_t channelKindStatus = 5;
inline constexpr uint32_t channelKindTelemetryBits = 11;

// Kinds of the data records the tracking locator writes and takes back on
// replay, numbered in the same space as the channel's.
inline constexpr uint32_t locatorKindTelemetry = 6;
inline constexpr uint32_t locatorKindWindow = 7;
inline constexpr uint32_t locatorKindParameterValue = 8;
inline constexpr uint32_t locatorKindParameterDescription = 9;
inline constexpr uint32_t locatorKindListItem = 10;
inline constexpr uint32_t locatorKindSpectrum = 12;

// ---- Session log -----------------------------------------------------------

inline constexpr uint32_t zmslMagic = 0x44000005;
inline constexpr uint32_t zmslHeaderSize = 17;
// A longer raw body is not replayed.
inline constexpr uint32_t zmslMaxRawLength = 1u << 20;

#pragma pack(push, 1)
struct zmslRecordHeader {
    uint32_t magic = zmslMagic;
    uint32_t time = 0; // ms
    uint8_t kind = 0;
    uint32_t storedLength = 0;
    uint32_t rawLength = 0;
};
#pragma pack(pop)
static_assert(sizeof(zmslRecordHeader) == zmslHeaderSize);

// Session log record kinds.
inline constexpr uint8_t zmslKindTelemetry = 2;
inline constexpr uint8_t zmslKindChannelStatus = 19;
inline constexpr uint8_t zmslKindTelemetryAlt = 20;
inline constexpr uint8_t zmslKindSpectrum = 22;
inline constexpr uint8_t zmslKindTelemetryBits = 23;

} // namespace simulator
