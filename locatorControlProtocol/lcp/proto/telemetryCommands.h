#pragma once
// The locator's measurements and diagnostics and the two exchanges that shape
// them: the telemetry configuration (format and rate of the samples and the
// data window), the unasked data (telemetry samples, data window, spectrum)
// and the debug messages with their level.
//
// Writing constructors take the fields and, last, the request id (sealed at
// once when not 0); reading constructors stop at the first short field.
#include "locatorControlProtocol/lcp/conns/clientTools/dataWindowHeader.h"
#include "locatorControlProtocol/lcp/proto/packet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lcp {

// The shared payload of cmdConfigureTelemetry and cmdConfiguredTelemetry; 0 in
// a request field keeps the locator's current value.
class telemetryConfigPacket : public packet {
public:
    uint16_t getWsendfr() const { return wsendfr; }
    uint8_t getWcomp() const { return wcomp; }
    uint32_t getTsamplr() const { return tsamplr; }
    uint8_t getTcomp() const { return tcomp; }

protected:
    telemetryConfigPacket(uint16_t code, uint16_t wsendfr, uint8_t wcomp, uint32_t tsamplr, uint8_t tcomp,
                          uint16_t requestId);
    explicit telemetryConfigPacket(const packet& received);

private:
    uint16_t wsendfr = 0; // data-window updates per second
    uint8_t wcomp = 0;    // format code of the data window
    uint32_t tsamplr = 0; // telemetry samples per second
    uint8_t tcomp = 0;    // format code of the telemetry samples
};

class cmdConfigureTelemetry : public telemetryConfigPacket {
public:
    cmdConfigureTelemetry(uint16_t wsendfr, uint8_t wcomp, uint32_t tsamplr, uint8_t tcomp,
                          uint16_t requestId);
    explicit cmdConfigureTelemetry(const packet& received) : telemetryConfigPacket(received) {}
};

class cmdConfiguredTelemetry : public telemetryConfigPacket {
public:
    cmdConfiguredTelemetry(uint16_t wsendfr, uint8_t wcomp, uint32_t tsamplr, uint8_t tcomp,
                           uint16_t requestId);
    explicit cmdConfiguredTelemetry(const packet& received) : telemetryConfigPacket(received) {}
};

// Samples: count 16-bit values for format 1, count bytes for any other.
class cmdDataTelemetry : public packet {
public:
    cmdDataTelemetry(uint8_t format, uint32_t sampleRate, const void* samples, uint16_t count,
                     uint16_t requestId);
    explicit cmdDataTelemetry(const packet& received);
    const std::vector<uint8_t>& getSamples8() const { return samples8; }
    const std::vector<int16_t>& getSamples16() const { return samples16; }
    uint8_t getFormat() const { return format; }
    uint32_t getSampleRate() const { return sampleRate; }
    uint16_t getCount() const { return count; }

private:
    std::vector<uint8_t> samples8;
    std::vector<int16_t> samples16;
    uint8_t format = 0;
    uint32_t sampleRate = 0;
    uint16_t count = 0;
};

// Both blocks hold the header's points bytes; points comes first on the wire.
class cmdDataWindow : public packet {
public:
    cmdDataWindow(const dataWindowHeader_t& header, const uint8_t* firstBlock, const uint8_t* secondBlock,
                  uint16_t requestId);
    explicit cmdDataWindow(const packet& received);
    const std::vector<uint8_t>& getFirstBlock() const { return firstBlock; }
    const std::vector<uint8_t>& getSecondBlock() const { return secondBlock; }
    const dataWindowHeader_t& getHeader() const { return header; }
    uint16_t getMarker() const { return header.marker; }
    uint16_t getStart() const { return header.start; }
    uint16_t getStop() const { return header.stop; }
    uint16_t getHighlightBegin() const { return header.highlightBegin; }
    uint16_t getHighlightEnd() const { return header.highlightEnd; }

private:
    std::vector<uint8_t> firstBlock;
    std::vector<uint8_t> secondBlock;
    dataWindowHeader_t header;
};

// level = byte x (maxLevel - minLevel) / 255 + minLevel
class cmdSpectrumData : public packet {
public:
    cmdSpectrumData(double startFrequency, double stopFrequency, double minLevel, double maxLevel,
                    const uint8_t* levels, uint16_t count, uint16_t requestId);
    explicit cmdSpectrumData(const packet& received);
    const std::vector<uint8_t>& getLevels() const { return levels; }
    double getStartFrequency() const { return startFrequency; }
    double getStopFrequency() const { return stopFrequency; }
    double getMinLevel() const { return minLevel; }
    double getMaxLevel() const { return maxLevel; }
    uint16_t getLevelCount() const { return static_cast<uint16_t>(levels.size()); }

private:
    std::vector<uint8_t> levels;
    double startFrequency = 0.0;
    double stopFrequency = 0.0;
    double minLevel = 0.0;
    double maxLevel = 0.0;
    uint16_t count = 0;
};

// Debug message levels; 255 in a request only asks for the level in force.
namespace debugLevel {
inline constexpr uint8_t none = 0;
inline constexpr uint8_t trace = 5;
inline constexpr uint8_t highest = 6;
inline constexpr uint8_t unchanged = 255;
} // namespace debugLevel

// The shared payload of cmdConfigureDebug and cmdConfigureDebugAck: one level.
class debugLevelPacket : public packet {
public:
    uint8_t getLevel() const { return level; }

protected:
    debugLevelPacket(uint16_t code, uint8_t level, uint16_t requestId);
    explicit debugLevelPacket(const packet& received);

private:
    uint8_t level = 0;
};

class cmdConfigureDebug : public debugLevelPacket {
public:
    cmdConfigureDebug(uint8_t level, uint16_t requestId);
    explicit cmdConfigureDebug(const packet& received) : debugLevelPacket(received) {}
};

class cmdConfigureDebugAck : public debugLevelPacket {
public:
    cmdConfigureDebugAck(uint8_t level, uint16_t requestId);
    explicit cmdConfigureDebugAck(const packet& received) : debugLevelPacket(received) {}
};

struct debugRecord_t {
    std::string text;
    uint8_t level = 0;
};

// Records back to back up to the end of the payload, no count.
class cmdDebugMessage : public packet {
public:
    cmdDebugMessage(const debugRecord_t* records, uint16_t count, uint16_t requestId);
    explicit cmdDebugMessage(const packet& received);
    const std::vector<debugRecord_t>& getRecords() const { return records; }

private:
    std::vector<debugRecord_t> records;
};

} // namespace lcp
