#pragma once
// Manchester line code as the S7 family sends it: each bit, most significant
// bit of each byte first, is two half-bits; a 1 is high then low, a 0 low then
// high. Half-bit j of a frame starting at sample s covers the samples from
// s + floor(j * rate / halfBitRate) up to the next half-bit's start, so the
// frame keeps the exact rate at any sample rate.
#include <cstddef>
#include <cstdint>

namespace sondeSim {

class manchesterModulator {
public:
    static constexpr double s7HalfBitRate = 2400.0;

    explicit manchesterModulator(uint32_t sampleRate, double halfBitRate = s7HalfBitRate);

    uint32_t sampleRate() const { return sampleRate_; }
    // First sample of half-bit j, counted from the frame's first sample.
    size_t halfBitStart(size_t j) const;
    // Samples that n bytes take.
    size_t samplesFor(size_t bytes) const { return halfBitStart(bytes * 16); }

    // Writes the levels (+1 high, -1 low) of the frame into levels[0 ..
    // samplesFor(n)), which must have that room.
    void modulate(const uint8_t* bytes, size_t n, int8_t* levels) const;

private:
    uint32_t sampleRate_;
    double samplesPerHalfBit_;
};

} // namespace sondeSim
