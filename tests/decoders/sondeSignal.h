#pragma once
// Sonde packets built from their field tables and a small modulator that turns
// them into the receiver samples the S7 family's decoders take: Manchester
// code at 2400 half-bits per second (bit 1: high then low), each byte's most
// significant bit first, signed 8-bit samples, with noise from a seed. Used by
// the decoder tests, the benchmark and the fuzz target's seeds.
#include "utilities/md5.h"
#include "utilities/numericUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace kvTest::sonde {

using bytes_t = std::vector<uint8_t>;

inline constexpr uint8_t syncWord[4] = {0xAA, 0xAA, 0xBF, 0x35};

// Writes a little-endian field at its offset.
template <typename T> void put(bytes_t& packet, size_t offset, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
        packet[offset + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

// The sync word, then the CRC-16/MODBUS of bytes 4 .. crcOffset - 1 at crcOffset.
inline void seal(bytes_t& packet, size_t crcOffset) {
    std::memcpy(packet.data(), syncWord, 4);
    put<uint16_t>(packet, crcOffset,
                  kvUtils::crc16Modbus(packet.data() + 4, static_cast<uint32_t>(crcOffset - 4), 0xFFFF));
}

// The S7 packet (the S8's before scrambling): 51 bytes.
struct s7Fields_t {
    uint8_t pcktnum = 0x85; // bit 7: valid time
    uint8_t hour = 12;
    uint8_t minute = 34;
    uint8_t second = 56;
    uint8_t millisecond = 125; // 1/250 s
    int32_t posX = 287306872;  // cm
    int32_t posY = 220458317;
    int32_t posZ = 523393588;
    int16_t speedX = -1234; // cm/s
    int16_t speedY = 567;
    int16_t speedZ = 501;
    uint8_t satellites = 9;
    uint8_t accuracyXYZ = 3;
    uint8_t accuracyV = 15;   // tenths
    int16_t temp = -2345;     // 0.01 degC
    uint16_t humid = 6789;    // 0.01 %
    uint16_t pressure = 9876; // 0.1 hPa
    int32_t tempAdc = 123456;
    int32_t humidAdc = -654321;
    uint8_t paramId = 10;
    uint32_t paramValue = 2048;
};

inline bytes_t buildS7(const s7Fields_t& f) {
    bytes_t p(51, 0);
    put<uint8_t>(p, 4, f.pcktnum);
    put<uint8_t>(p, 5, f.hour);
    put<uint8_t>(p, 6, f.minute);
    put<uint8_t>(p, 7, f.second);
    put<uint8_t>(p, 8, f.millisecond);
    put<int32_t>(p, 9, f.posX);
    put<int32_t>(p, 13, f.posY);
    put<int32_t>(p, 17, f.posZ);
    put<int16_t>(p, 21, f.speedX);
    put<int16_t>(p, 23, f.speedY);
    put<int16_t>(p, 25, f.speedZ);
    put<uint8_t>(p, 27, f.satellites);
    put<uint8_t>(p, 28, f.accuracyXYZ);
    put<uint8_t>(p, 29, f.accuracyV);
    put<int16_t>(p, 30, f.temp);
    put<uint16_t>(p, 32, f.humid);
    put<uint16_t>(p, 34, f.pressure);
    put<int32_t>(p, 36, f.tempAdc);
    put<int32_t>(p, 40, f.humidAdc);
    put<uint8_t>(p, 44, f.paramId);
    put<uint32_t>(p, 45, f.paramValue);
    seal(p, 49);
    return p;
}

// The S7-NMEA packet: 48 bytes.
struct s7nFields_t {
    uint8_t pcktnum = 0x85;
    uint8_t hour = 12;
    uint8_t minute = 34;
    uint8_t second = 56;
    int32_t lat = 55500000; // 1e-6 degree
    int32_t lon = 37500000;
    int32_t alt = 100000; // cm
    uint16_t speedXY = 250;
    int16_t course = 90;
    uint8_t satellites = 9;
    uint8_t hdop = 12; // tenths
    uint8_t vdop = 25;
    int16_t temp = -2345;
    uint16_t humid = 6789;
    uint16_t pressure = 9876;
    int32_t tempAdc = 123456;
    int32_t humidAdc = -654321;
    uint8_t paramId = 13;
    uint32_t paramValue = 4321;
};

inline bytes_t buildS7Nmea(const s7nFields_t& f) {
    bytes_t p(48, 0);
    put<uint8_t>(p, 4, f.pcktnum);
    put<uint8_t>(p, 5, f.hour);
    put<uint8_t>(p, 6, f.minute);
    put<uint8_t>(p, 7, f.second);
    put<int32_t>(p, 8, f.lat);
    put<int32_t>(p, 12, f.lon);
    put<int32_t>(p, 16, f.alt);
    put<uint16_t>(p, 20, f.speedXY);
    put<int16_t>(p, 22, f.course);
    put<uint8_t>(p, 24, f.satellites);
    put<uint8_t>(p, 25, f.hdop);
    put<uint8_t>(p, 26, f.vdop);
    put<int16_t>(p, 27, f.temp);
    put<uint16_t>(p, 29, f.humid);
    put<uint16_t>(p, 31, f.pressure);
    put<int32_t>(p, 33, f.tempAdc);
    put<int32_t>(p, 37, f.humidAdc);
    put<uint8_t>(p, 41, f.paramId);
    put<uint32_t>(p, 42, f.paramValue);
    seal(p, 46);
    return p;
}

// The S8 frame on the air: bytes 4 .. 50 (the CRC included) XOR the key,
// key byte i mod 16 for byte 4 + i.
inline bytes_t scrambleS8(bytes_t packet, const std::array<uint8_t, 16>& key) {
    for (size_t i = 0; i + 4 < packet.size(); ++i)
        packet[4 + i] ^= key[i % 16];
    return packet;
}

inline std::array<uint8_t, 16> md5Of(const std::string& text) {
    kvUtils::md5Context_t context;
    kvUtils::md5Init(context);
    kvUtils::md5Update(context, text.data(), static_cast<uint32_t>(text.size()));
    std::array<uint8_t, 16> digest{};
    kvUtils::md5Final(digest.data(), context);
    return digest;
}

// A 5QT frame of type 1, 2, 3 or 5 (34, 41, 8, 24 bytes) as it goes on the
// air; type 1 is sent most significant byte first, its CRC included.
struct qtFields_t {
    uint8_t type = 2;
    int16_t temp = 2500;   // 0.01 degC
    uint16_t humid = 4550; // 0.01 %
    uint8_t paramId = 11;
    uint32_t paramValue = 1774;
};

inline bytes_t build5QT(const qtFields_t& f) {
    struct layout_t {
        size_t bytes, temp, humid, param;
    };
    static constexpr layout_t layouts[6] = {{0, 0, 0, 0},    {34, 21, 23, 27}, {41, 5, 9, 29},
                                            {8, 0, 0, 0},    {0, 0, 0, 0},     {24, 5, 7, 17}};
    const layout_t& l = layouts[f.type & 0x0F];
    bytes_t p(l.bytes ? l.bytes : 41, 0);
    p[4] = f.type;
    if (l.temp) {
        put<int16_t>(p, l.temp, f.temp);
        put<uint16_t>(p, l.humid, f.humid);
        put<uint8_t>(p, l.param, f.paramId);
        put<uint32_t>(p, l.param + 1, f.paramValue);
    }
    seal(p, p.size() - 2);
    if ((f.type & 0x0F) == 1) {
        for (size_t at : {5, 9, 13, 17, 28})
            std::reverse(p.begin() + at, p.begin() + at + 4);
        for (size_t at : {21, 23, 25, 32})
            std::reverse(p.begin() + at, p.begin() + at + 2);
    }
    return p;
}

// Samples at a sample rate; noise is Gaussian with the given deviation, in
// sample units, added to the levels +-amplitude (or to 0 between packets).
class modulator {
public:
    explicit modulator(int sampleRate = 48000, uint32_t seed = 1, double noise = 0, int amplitude = 100)
        : rate_(sampleRate), noise_(noise), amplitude_(amplitude), random_(seed) {}

    void setNoise(double noise) { noise_ = noise; }

    // Receiver noise around 0, without a signal.
    void silence(double seconds) {
        const auto count = static_cast<size_t>(std::llround(seconds * rate_));
        for (size_t i = 0; i < count; ++i)
            emit(0.0, std::max(noise_, 40.0));
    }

    // The packet's bits; the bits listed in erased (bit k = byte k / 8, mask
    // 0x80 >> k % 8) send both halves high, so the decoder reads them as a
    // doubtful 0.
    void packet(const bytes_t& bytes, const std::set<int>& erased = {}) {
        const size_t start = samples_.size();
        const double samplesPerHalfBit = rate_ / 2400.0;
        int64_t halfBit = 0;
        // Boundaries at exact multiples of rate / 2400 from the packet's start,
        // so no drift builds up at rates that are not a multiple of 2400.
        const auto send = [&](bool high) {
            ++halfBit;
            const auto end = start + static_cast<size_t>(std::llround(halfBit * samplesPerHalfBit));
            while (samples_.size() < end)
                emit(high ? amplitude_ : -amplitude_, noise_);
        };
        const int bits = static_cast<int>(bytes.size()) * 8;
        for (int k = 0; k < bits; ++k) {
            const bool one = (bytes[k / 8] & (0x80 >> (k % 8))) != 0;
            const bool wiped = erased.count(k) != 0;
            send(wiped || one);
            send(wiped || !one);
        }
    }

    // Receiver noise up to a total of count samples.
    void silenceTo(size_t count) {
        while (samples_.size() < count)
            emit(0.0, std::max(noise_, 40.0));
    }

    const std::vector<int8_t>& samples() const { return samples_; }
    std::vector<int8_t> take() { return std::move(samples_); }

private:
    void emit(double level, double noise) {
        double value = level;
        if (noise > 0)
            value += std::normal_distribution<double>(0.0, noise)(random_);
        samples_.push_back(static_cast<int8_t>(std::clamp(std::lround(value), -128L, 127L)));
    }

    int rate_;
    double noise_;
    int amplitude_;
    std::mt19937 random_;
    std::vector<int8_t> samples_;
};

// An analog sonde's signal: low pulses of a width every period, at a high
// level between them; pulse starts at exact multiples of the period.
class pulseTrain {
public:
    explicit pulseTrain(int sampleRate = 48000, int amplitude = 100) : rate_(sampleRate), amplitude_(amplitude) {}

    // Whole periods for about the given seconds.
    void run(double periodUs, double pulseUs, double seconds) {
        const double period = periodUs * rate_ / 1e6;
        const double pulse = pulseUs * rate_ / 1e6;
        const double end = position_ + seconds * rate_;
        while (position_ + period <= end) {
            const auto pulseEnd = static_cast<size_t>(std::llround(position_ + pulse));
            const auto periodEnd = static_cast<size_t>(std::llround(position_ + period));
            while (samples_.size() < pulseEnd)
                samples_.push_back(static_cast<int8_t>(-amplitude_));
            while (samples_.size() < periodEnd)
                samples_.push_back(static_cast<int8_t>(amplitude_));
            position_ += period;
        }
    }

    const std::vector<int8_t>& samples() const { return samples_; }

private:
    int rate_;
    int amplitude_;
    double position_ = 0;
    std::vector<int8_t> samples_;
};

} // namespace kvTest::sonde
