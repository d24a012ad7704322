#pragma once
// The two replay-only messages a tuner channel takes from the session-log
// replay, as bytes: the channel state snapshot (kind 3, 64 bytes) and the
// spectrum snapshot (kind 2). Both little-endian and packed.
#include "hardware/hwTunerBase.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace simulator {

// Kind 3: +0 frequency (i64, Hz), +8 its flag; +16 an i32 value, +20 its byte;
// +24 signal level (f32, dBm), +28 its flag; +32 AFC level (f32), +36 its
// flag; +40 four bytes; +44 attenuator mode (i32), +48 its flag; +52 AFC on,
// +53 its flag; +56 LNA mode (i32), +60 its flag.
struct channelStateSnapshot_t {
    kvBaseTypes::validatableValue<int64_t> frequency;
    kvBaseTypes::validatableValue<int32_t> value;
    kvBaseTypes::validatableValue<float> signalLevel;
    kvBaseTypes::validatableValue<float> afcLevel;
    uint8_t bytes[4] = {};
    kvBaseTypes::validatableValue<int32_t> attMode;
    kvBaseTypes::validatableValue<bool> afcOn;
    kvBaseTypes::validatableValue<int32_t> lnaMode;
};

inline constexpr size_t channelStateSnapshotSize = 64;

std::array<uint8_t, channelStateSnapshotSize> encodeStateSnapshot(const channelStateSnapshot_t& snapshot);
// False for fewer than 64 bytes.
bool decodeStateSnapshot(const void* data, size_t size, channelStateSnapshot_t& out);

// Kind 2: +0 counter (i32), +4 first, +12 last and +20 offset frequency
// (f64, Hz), +28 value count n (u32), +32 n values (f64).
std::vector<uint8_t> encodeSpectrumSnapshot(const hardware::tunerChannelInfo_t& spectrum);
// False when the bytes do not hold the n values they announce.
bool decodeSpectrumSnapshot(const void* data, size_t size, hardware::tunerChannelInfo_t& out);

} // namespace simulator
