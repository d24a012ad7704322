#pragma once
// What the audio tests share: an output that collects what the players play
// instead of sounding it (support/collectingOutput.h), WAVE images built in
// memory, and MP3 sounds encoded from a known sine by the system's encoder.
#include "audio/code/decoderInterface.h"
#include "support/collectingOutput.h"
#include "support/tempDir.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvTest {

// ---- WAVE images -------------------------------------------------------------

inline void putLe(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct waveSpec_t {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    std::vector<uint8_t> payload;   // the data chunk's bytes
    int64_t declaredDataSize = -1;  // -1: the payload's size
    std::string chunkBeforeData;    // "" none, else the id of a 4-byte chunk before "data"
    std::string chunkAfterData;     // "" none, else the id of a 4-byte chunk after "data" (and its pad byte)
};

inline std::vector<uint8_t> makeWave(const waveSpec_t& s) {
    std::vector<uint8_t> b;
    const char* riff = "RIFF";
    b.insert(b.end(), riff, riff + 4);
    putLe(b, 0, 4); // RIFF size, not read
    const char* wave = "WAVEfmt ";
    b.insert(b.end(), wave, wave + 8);
    putLe(b, 16, 4);
    putLe(b, s.tag, 2);
    putLe(b, s.channels, 2);
    putLe(b, s.rate, 4);
    putLe(b, uint64_t(s.rate) * s.channels * s.bits / 8, 4);
    putLe(b, s.channels * s.bits / 8, 2);
    putLe(b, s.bits, 2);
    if (!s.chunkBeforeData.empty()) {
        b.insert(b.end(), s.chunkBeforeData.begin(), s.chunkBeforeData.begin() + 4);
        putLe(b, 4, 4);
        putLe(b, 0, 4);
    }
    const char* data = "data";
    b.insert(b.end(), data, data + 4);
    putLe(b, s.declaredDataSize < 0 ? s.payload.size() : uint64_t(s.declaredDataSize), 4);
    b.insert(b.end(), s.payload.begin(), s.payload.end());
    if (!s.chunkAfterData.empty()) {
        if (s.payload.size() % 2)
            b.push_back(0x5A); // the pad byte of an odd-sized chunk, not a sample
        b.insert(b.end(), s.chunkAfterData.begin(), s.chunkAfterData.begin() + 4);
        putLe(b, 4, 4);
        putLe(b, 0x7F7F7F7F, 4);
    }
    return b;
}

// Interleaved 16-bit samples as little-endian bytes.
inline std::vector<uint8_t> sampleBytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    for (int16_t v : samples)
        putLe(b, static_cast<uint16_t>(v), 2);
    return b;
}

// A sine of the frequency in every channel (the second channel inverted).
inline std::vector<int16_t> sine(double hz, uint32_t rate, uint8_t channels, uint32_t frames,
                                 double amplitude = 12000) {
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i)
        for (uint8_t c = 0; c < channels; ++c) {
            const double v = amplitude * std::sin(2 * M_PI * hz * i / rate);
            s.push_back(static_cast<int16_t>(c ? -v : v));
        }
    return s;
}

// The frequency of a signal in one channel from its rising zero crossings in
// the window of frames after the skipped ones (an encoder's delay before it,
// its padding after it).
inline double dominantFrequency(const std::vector<int16_t>& s, uint8_t channels, uint32_t rate, size_t skipFrames,
                                size_t windowFrames) {
    size_t crossings = 0;
    size_t first = 0, last = 0;
    const size_t frames = std::min(s.size() / channels, skipFrames + windowFrames);
    for (size_t i = skipFrames + 1; i < frames; ++i)
        if (s[(i - 1) * channels] < 0 && s[i * channels] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    if (crossings < 2)
        return 0;
    return double(crossings - 1) * rate / double(last - first);
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A second of a sine encoded as MP3 by the system's encoder; empty when it failed.
inline std::vector<uint8_t> encodeMp3(double hz, uint32_t rate, uint8_t channels, double seconds = 1.0) {
    tempDir dir("kvAudioMp3");
    const std::string wav = (dir.path() / "in.wav").string();
    const std::string mp3 = (dir.path() / "out.mp3").string();
    waveSpec_t spec;
    spec.channels = channels;
    spec.rate = rate;
    spec.payload = sampleBytes(sine(hz, rate, channels, static_cast<uint32_t>(rate * seconds)));
    writeFile(wav, makeWave(spec));
    // The rate given again, or the encoder would choose one for the bit rate.
    const std::string command = "lame --quiet --noreplaygain -b " + std::string(rate >= 32000 ? "128" : "32") +
                                " --resample " + kvUtils::fixedText(rate / 1000.0, 3) + (channels == 1 ? " -m m " : " -m s ") +
                                "'" + wav + "' '" + mp3 + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    return readFile(mp3);
}

// ---- decoding ------------------------------------------------------------------

struct decodedParts_t {
    std::vector<size_t> parts; // frames of each part
    std::vector<int16_t> samples;
    size_t frames() const {
        size_t total = 0;
        for (size_t part : parts)
            total += part;
        return total;
    }
};

// Decodes from position 0 to the end in parts of the capacity, from a copy of
// exactly the data's bytes into an output of exactly capacity × channels
// samples, so that the sanitizers catch a read or write beyond them. A part
// out of bounds or a position past the data fails the test.
inline decodedParts_t decodeToEnd(audio::decoderInterface& decoder, const std::vector<uint8_t>& data, size_t capacity,
                                  uint8_t channels) {
    std::vector<uint8_t> exact(data.begin(), data.end());
    exact.shrink_to_fit();
    std::vector<int16_t> out(capacity * channels);
    decodedParts_t d;
    size_t position = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        size_t produced = 0;
        if (decoder.decodeNextPart(exact.data(), exact.size(), &position, out.data(), capacity, &produced) !=
            audio::drDecoded)
            break;
        EXPECT_GE(produced, 1u);
        EXPECT_LE(produced, capacity);
        EXPECT_LE(position, exact.size());
        if (produced < 1 || produced > capacity || position > exact.size())
            break;
        d.parts.push_back(produced);
        d.samples.insert(d.samples.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(produced * channels));
    }
    return d;
}

} // namespace kvTest
