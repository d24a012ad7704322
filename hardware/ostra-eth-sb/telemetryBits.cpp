#include "hardware/ostra-eth-sb/telemetryBits.h"

#include <array>
#include <cstring>

namespace bsOstraEth {

namespace {

using byteSamples_t = std::array<int8_t, 8>;

const std::array<byteSamples_t, 256>& samplesOfEveryByte() {
    static const std::array<byteSamples_t, 256> table = [] {
        std::array<byteSamples_t, 256> t{};
        for (size_t value = 0; value < t.size(); ++value)
            for (size_t bit = 0; bit < 8; ++bit)
                t[value][bit] = ((value >> (7 - bit)) & 1) ? bitSetSample : bitClearSample;
        return t;
    }();
    return table;
}

} // namespace

void expandTelemetryBits(const uint8_t* bytes, size_t size, int8_t* samples) {
    const auto& table = samplesOfEveryByte();
    for (size_t i = 0; i < size; ++i)
        std::memcpy(samples + 8 * i, table[bytes[i]].data(), 8);
}

} // namespace bsOstraEth
