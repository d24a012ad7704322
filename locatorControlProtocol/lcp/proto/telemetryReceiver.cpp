#include "locatorControlProtocol/lcp/proto/telemetryReceiver.h"

#include "locatorControlProtocol/lcp/proto/g711.h"

namespace lcp {

void telemetryReceiver::putTelemetry8(const std::vector<uint8_t>& samples, uint8_t format,
                                      int32_t sampleRate) {
    if (samples.empty())
        return;
    std::vector<int16_t> expanded(samples.size());
    if (format == sampleFormat::ulaw) {
        for (size_t i = 0; i < samples.size(); ++i)
            expanded[i] = ulawToLinear(samples[i]);
    } else if (format == sampleFormat::linear8) {
        for (size_t i = 0; i < samples.size(); ++i)
            expanded[i] = int16_t(int8_t(samples[i]) * 256);
    } else {
        return;
    }
    telemetrySamples(expanded, sampleRate);
}

void telemetryReceiver::putTelemetry16(const std::vector<int16_t>& samples, uint8_t format,
                                       int32_t sampleRate) {
    if (format == sampleFormat::linear16 && !samples.empty())
        telemetrySamples(samples, sampleRate);
}

void telemetryReceiver::telemetrySamples(const std::vector<int16_t>&, int32_t) {}

void telemetryReceiver::dataWindow(const std::vector<uint8_t>&, const std::vector<uint8_t>&,
                                   const dataWindowHeader_t&) {}

void telemetryReceiver::spectrumData(double, double, double, double, const uint8_t*, uint16_t) {}

} // namespace lcp
