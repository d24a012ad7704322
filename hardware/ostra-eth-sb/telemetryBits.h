#pragma once
// Telemetry recorded as bits (the channel's low-quality hardware log): one bit
// per received sample, most significant bit of each byte first, set where the
// sample was not negative. A replay hands on each bit as a full-swing sample.
#include <cstddef>
#include <cstdint>

namespace bsOstraEth {

inline constexpr int8_t bitSetSample = 120;
inline constexpr int8_t bitClearSample = -120;

// Writes 8 * size samples; eight at a time, from a table of every byte's samples.
void expandTelemetryBits(const uint8_t* bytes, size_t size, int8_t* samples);

} // namespace bsOstraEth
