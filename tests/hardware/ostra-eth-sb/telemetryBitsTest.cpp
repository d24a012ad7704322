// The samples a replay hands on for telemetry recorded as bits, against the recording format
// read straight from its description: byte k holds samples 8k to 8k+7, its most significant bit
// first; a set bit was a sample that was not negative and comes back at +120, a clear one at -120.
#include "hardware/ostra-eth-sb/telemetryBits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<int8_t> reference(const std::vector<uint8_t>& bytes) {
    std::vector<int8_t> samples;
    for (uint8_t byte : bytes)
        for (int bit = 7; bit >= 0; --bit)
            samples.push_back(((byte >> bit) & 1) ? int8_t(120) : int8_t(-120));
    return samples;
}

// Where the samples change sign: what a decoder finds its bit edges by.
std::vector<size_t> edges(const int8_t* samples, size_t count) {
    std::vector<size_t> at;
    for (size_t i = 1; i < count; ++i)
        if ((samples[i] > 0) != (samples[i - 1] > 0))
            at.push_back(i);
    return at;
}

TEST(telemetryBitsTest, EveryLayoutUnpacksAsTheRecordingFormatSays) {
    std::vector<uint8_t> everyValue(256);
    std::iota(everyValue.begin(), everyValue.end(), 0);
    std::vector<uint8_t> recordedBlock(2000);
    std::mt19937 random(5);
    for (auto& b : recordedBlock)
        b = static_cast<uint8_t>(random());
    struct layout_t {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const layout_t layouts[] = {
        {"nothing", {}},
        {"all clear", {0x00}},
        {"all set", {0xFF}},
        {"the first sample only", {0x80}},
        {"the last sample only", {0x01}},
        {"an edge on a byte boundary", {0x01, 0x80}},
        {"no edge across the boundary", {0xFF, 0xFF, 0x00}},
        {"alternating", {0xAA, 0x55}},
        {"an odd length", {0x12, 0x34, 0x56}},
        {"every byte value", everyValue},
        {"a recorded block of 16,000 samples", recordedBlock},
    };
    constexpr size_t guard = 8;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        const std::vector<int8_t> expected = reference(layout.bytes);
        // Room behind the samples that must stay untouched.
        std::vector<int8_t> samples(expected.size() + guard, int8_t(7));
        bsOstraEth::expandTelemetryBits(layout.bytes.data(), layout.bytes.size(), samples.data());
        EXPECT_EQ(std::vector<int8_t>(samples.begin(), samples.begin() + static_cast<long>(expected.size())),
                  expected);
        EXPECT_EQ(edges(samples.data(), expected.size()), edges(expected.data(), expected.size()));
        for (size_t i = expected.size(); i < samples.size(); ++i)
            EXPECT_EQ(samples[i], 7) << "written past the end at " << i;
    }
}

} // namespace
