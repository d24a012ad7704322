#include "tools/sondesim/manchesterModulator.h"

#include <algorithm>
#include <cmath>

namespace sondeSim {

manchesterModulator::manchesterModulator(uint32_t sampleRate, double halfBitRate)
    : sampleRate_(sampleRate), samplesPerHalfBit_(sampleRate / halfBitRate) {}

size_t manchesterModulator::halfBitStart(size_t j) const {
    return static_cast<size_t>(std::floor(static_cast<double>(j) * samplesPerHalfBit_));
}

void manchesterModulator::modulate(const uint8_t* bytes, size_t n, int8_t* levels) const {
    for (size_t k = 0; k < n * 8; ++k) {
        const bool one = (bytes[k / 8] & (0x80 >> (k % 8))) != 0;
        const int8_t first = one ? 1 : -1;
        std::fill(levels + halfBitStart(2 * k), levels + halfBitStart(2 * k + 1), first);
        std::fill(levels + halfBitStart(2 * k + 1), levels + halfBitStart(2 * k + 2),
                  static_cast<int8_t>(-first));
    }
}

} // namespace sondeSim
