#pragma once
// What the station connection hands the locator's unasked data to: telemetry
// samples (turned into plain 16-bit samples here, whatever their wire format),
// the data window and the spectrum. Every default does nothing, so an
// implementation overrides only what it needs. All calls come from the one
// thread that serves the connection.
#include "locatorControlProtocol/lcp/conns/clientTools/dataWindowHeader.h"

#include <cstdint>
#include <vector>

namespace lcp {

// Sample format codes of the telemetry and the data window.
namespace sampleFormat {
inline constexpr uint8_t linear16 = 1; // signed 16-bit, little-endian
inline constexpr uint8_t ulaw = 2;     // G.711 mu-law
inline constexpr uint8_t linear8 = 3;  // signed 8-bit
} // namespace sampleFormat

class telemetryReceiver {
public:
    telemetryReceiver() = default;
    virtual ~telemetryReceiver() = default;

    // Formats 2 and 3, expanded to 16 bits; other formats deliver nothing.
    virtual void putTelemetry8(const std::vector<uint8_t>& samples, uint8_t format, int32_t sampleRate);
    // Format 1 only.
    virtual void putTelemetry16(const std::vector<int16_t>& samples, uint8_t format, int32_t sampleRate);
    virtual void telemetrySamples(const std::vector<int16_t>& samples, int32_t sampleRate);
    virtual void dataWindow(const std::vector<uint8_t>& firstBlock, const std::vector<uint8_t>& secondBlock,
                            const dataWindowHeader_t& header);
    virtual void spectrumData(double startFrequency, double stopFrequency, double minLevel, double maxLevel,
                              const uint8_t* levels, uint16_t count);
};

} // namespace lcp
