#pragma once
// The byte-level pieces every packet of the S7 family shares: the sync word,
// the time and counter byte, little-endian fields, rounding to a field's
// range, the CRC-16/MODBUS trailer and the field texts of the truth file.
#include <cstdint>
#include <string>
#include <vector>

namespace sondeSim::packetFields {

constexpr uint8_t syncWord[4] = {0xAA, 0xAA, 0xBF, 0x35};
constexpr size_t firstCheckedByte = 4; // the sync word is outside the checksum

// The counter byte: the time fields hold a valid time, and the packet number.
constexpr uint8_t timeValidFlag = 0x80;
constexpr uint8_t packetNumberMask = 0x7F;

constexpr uint16_t noPressure = 0xFFFF;
constexpr uint32_t fractionsPerSecond = 250;

struct packetTime_t {
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t fraction = 0;    // 1/250 s
    double secondsOfDay = 0; // what the fields say, fraction included
};

// UTC time fields of utc (seconds since 1970), rounded to 1/250 s, or to whole
// seconds when the packet has no fraction field.
packetTime_t packetTime(double utc, bool withFraction);

// Rounded to the nearest whole number and held within the field's range.
int16_t toInt16(double v);
uint16_t toUInt16(double v);
int32_t toInt32(double v);

void putU8(std::vector<uint8_t>& p, size_t offset, uint8_t v);
void putLE16(std::vector<uint8_t>& p, size_t offset, uint16_t v);
void putLE32(std::vector<uint8_t>& p, size_t offset, uint32_t v);
uint16_t getLE16(const std::vector<uint8_t>& p, size_t offset);
uint32_t getLE32(const std::vector<uint8_t>& p, size_t offset);

// The measured values as the packets carry them: 0.01 degree C, 0.01 %,
// 0.1 hPa (the highest value below noPressure at most).
int16_t temperatureField(double celsius);
uint16_t humidityField(double percent);
uint16_t pressureField(double hPa);

// A packet of n bytes opened by the sync word, the rest zero.
std::vector<uint8_t> startPacket(size_t n);
// CRC-16/MODBUS (start 0xFFFF) of bytes 4 .. n - 3, stored little-endian in the last two.
void closePacket(std::vector<uint8_t>& p);

// Field texts: a whole number, or a scaled one with its resolution's decimals.
std::string whole(int64_t v);
std::string scaled(int64_t v, double scale, int decimals);

} // namespace sondeSim::packetFields
