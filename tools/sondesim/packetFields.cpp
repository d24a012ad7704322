#include "tools/sondesim/packetFields.h"

#include "utilities/numberText.h"
#include "utilities/numericUtils.h"
#include "utilities/timeUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sondeSim::packetFields {

namespace {
template <typename T> T rounded(double v) {
    const double r = std::nearbyint(v);
    if (!(r >= static_cast<double>(std::numeric_limits<T>::min())))
        return std::numeric_limits<T>::min();
    if (r > static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(r);
}
} // namespace

packetTime_t packetTime(double utc, bool withFraction) {
    const uint32_t perSecond = withFraction ? fractionsPerSecond : 1;
    const int64_t units = std::llround(utc * perSecond);
    const int64_t whole = units / perSecond;
    packetTime_t t;
    kvUtils::timeParts_t parts;
    if (kvUtils::timeToParts(static_cast<double>(whole), parts)) {
        t.hour = parts.hour;
        t.minute = parts.minute;
        t.second = static_cast<uint8_t>(parts.seconds);
    }
    t.fraction = static_cast<uint8_t>(units % perSecond);
    t.secondsOfDay = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.fraction / double(fractionsPerSecond);
    return t;
}

int16_t toInt16(double v) {
    return rounded<int16_t>(v);
}
uint16_t toUInt16(double v) {
    return rounded<uint16_t>(v);
}
int32_t toInt32(double v) {
    return rounded<int32_t>(v);
}

int16_t temperatureField(double celsius) {
    return toInt16(celsius * 100.0);
}
uint16_t humidityField(double percent) {
    return toUInt16(percent * 100.0);
}
uint16_t pressureField(double hPa) {
    return std::min<uint16_t>(toUInt16(hPa * 10.0), noPressure - 1);
}

void putU8(std::vector<uint8_t>& p, size_t offset, uint8_t v) {
    p.at(offset) = v;
}

void putLE16(std::vector<uint8_t>& p, size_t offset, uint16_t v) {
    p.at(offset) = static_cast<uint8_t>(v);
    p.at(offset + 1) = static_cast<uint8_t>(v >> 8);
}

void putLE32(std::vector<uint8_t>& p, size_t offset, uint32_t v) {
    putLE16(p, offset, static_cast<uint16_t>(v));
    putLE16(p, offset + 2, static_cast<uint16_t>(v >> 16));
}

uint16_t getLE16(const std::vector<uint8_t>& p, size_t offset) {
    return static_cast<uint16_t>(p.at(offset) | (p.at(offset + 1) << 8));
}

uint32_t getLE32(const std::vector<uint8_t>& p, size_t offset) {
    return getLE16(p, offset) | (static_cast<uint32_t>(getLE16(p, offset + 2)) << 16);
}

std::vector<uint8_t> startPacket(size_t n) {
    std::vector<uint8_t> p(n, 0);
    std::copy(std::begin(syncWord), std::end(syncWord), p.begin());
    return p;
}

void closePacket(std::vector<uint8_t>& p) {
    const size_t crcOffset = p.size() - 2;
    putLE16(p, crcOffset,
            kvUtils::crc16Modbus(p.data() + firstCheckedByte,
                                 static_cast<uint32_t>(crcOffset - firstCheckedByte), 0xFFFF));
}

std::string whole(int64_t v) {
    return kvUtils::integerText(v);
}

std::string scaled(int64_t v, double scale, int decimals) {
    return kvUtils::fixedText(static_cast<double>(v) * scale, decimals);
}

} // namespace sondeSim::packetFields
