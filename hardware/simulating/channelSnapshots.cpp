#include "hardware/simulating/channelSnapshots.h"

#include "hardware/simulating/hwLogFormat.h"

#include <cstring>

namespace simulator {

namespace {

constexpr size_t spectrumHeaderSize = 32;

template <typename T> void put(uint8_t* out, size_t at, T value) {
    std::memcpy(out + at, &value, sizeof(T));
}

template <typename T>
void putValid(uint8_t* out, size_t at, size_t flagAt, const kvBaseTypes::validatableValue<T>& v) {
    put(out, at, v.value);
    out[flagAt] = v.valid ? 1 : 0;
}

template <typename T> T get(const uint8_t* in, size_t at) {
    T value;
    std::memcpy(&value, in + at, sizeof(T));
    return value;
}

template <typename T> kvBaseTypes::validatableValue<T> getValid(const uint8_t* in, size_t at, size_t flagAt) {
    return {get<T>(in, at), in[flagAt] != 0};
}

} // namespace

std::array<uint8_t, channelStateSnapshotSize> encodeStateSnapshot(const channelStateSnapshot_t& s) {
    std::array<uint8_t, channelStateSnapshotSize> out{};
    putValid(out.data(), 0, 8, s.frequency);
    putValid(out.data(), 16, 20, s.value);
    putValid(out.data(), 24, 28, s.signalLevel);
    putValid(out.data(), 32, 36, s.afcLevel);
    std::memcpy(out.data() + 40, s.bytes, 4);
    putValid(out.data(), 44, 48, s.attMode);
    out[52] = s.afcOn.value ? 1 : 0;
    out[53] = s.afcOn.valid ? 1 : 0;
    putValid(out.data(), 56, 60, s.lnaMode);
    return out;
}

bool decodeStateSnapshot(const void* data, size_t size, channelStateSnapshot_t& out) {
    if (!data || size < channelStateSnapshotSize)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    out.frequency = getValid<int64_t>(in, 0, 8);
    out.value = getValid<int32_t>(in, 16, 20);
    out.signalLevel = getValid<float>(in, 24, 28);
    out.afcLevel = getValid<float>(in, 32, 36);
    std::memcpy(out.bytes, in + 40, 4);
    out.attMode = getValid<int32_t>(in, 44, 48);
    out.afcOn = {in[52] != 0, in[53] != 0};
    out.lnaMode = getValid<int32_t>(in, 56, 60);
    return true;
}

std::vector<uint8_t> encodeSpectrumSnapshot(const hardware::tunerChannelInfo_t& spectrum) {
    std::vector<uint8_t> out(spectrumHeaderSize + spectrum.values.size() * sizeof(double));
    put(out.data(), 0, spectrum.counter);
    put(out.data(), 4, spectrum.firstFrequency);
    put(out.data(), 12, spectrum.lastFrequency);
    put(out.data(), 20, spectrum.offsetFrequency);
    put(out.data(), 28, static_cast<uint32_t>(spectrum.values.size()));
    if (!spectrum.values.empty())
        std::memcpy(out.data() + spectrumHeaderSize, spectrum.values.data(),
                    spectrum.values.size() * sizeof(double));
    return out;
}

bool decodeSpectrumSnapshot(const void* data, size_t size, hardware::tunerChannelInfo_t& out) {
    if (!data || size < spectrumHeaderSize)
        return false;
    const auto* in = static_cast<const uint8_t*>(data);
    const auto n = get<uint32_t>(in, 28);
    if ((size - spectrumHeaderSize) / sizeof(double) < n)
        return false;
    out.counter = get<int32_t>(in, 0);
    out.firstFrequency = get<double>(in, 4);
    out.lastFrequency = get<double>(in, 12);
    out.offsetFrequency = get<double>(in, 20);
    out.values.resize(n);
    if (n)
        std::memcpy(out.values.data(), in + spectrumHeaderSize, n * sizeof(double));
    return true;
}

} // namespace simulator
