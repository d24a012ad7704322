#pragma once
// A plain reference demodulator and a sample sink that keeps everything, for
// checking the synthesised signal.
#include "tools/sondesim/sampleSink.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace sondeSimTest {

struct memorySink : sondeSim::sampleSink {
    bool put(const int8_t* samples, size_t n, uint64_t firstSample) override {
        if (firstSample != data.size())
            return false; // blocks must come in order, without gaps
        data.insert(data.end(), samples, samples + n);
        return true;
    }
    std::vector<int8_t> data;
};

// n bytes of a Manchester frame whose first sample is start: each bit is 1
// when its first half-bit sums higher than its second. The samples next to a
// half-bit edge are left out.
inline std::vector<uint8_t> demodulate(const std::vector<int8_t>& s, size_t start, size_t n,
                                       double samplesPerHalfBit) {
    std::vector<uint8_t> out(n, 0);
    auto halfSum = [&](size_t j) {
        const size_t from = start + static_cast<size_t>(std::floor(j * samplesPerHalfBit)) + 1;
        const size_t to = start + static_cast<size_t>(std::floor((j + 1) * samplesPerHalfBit)) - 1;
        long sum = 0;
        for (size_t i = from; i < to && i < s.size(); ++i)
            sum += s[i];
        return sum;
    };
    for (size_t k = 0; k < n * 8; ++k)
        if (halfSum(2 * k) > halfSum(2 * k + 1))
            out[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
    return out;
}

inline int bitDistance(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (uint8_t x = a[i] ^ b[i]; x; x &= x - 1)
            ++d;
    return d;
}

} // namespace sondeSimTest
