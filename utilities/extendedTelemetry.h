#pragma once
// The typed extra value that a radiosonde sends frame by frame besides its
// regular measurements (battery voltage, coefficients, serials, raw blocks...).
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvBaseTypes {

// Part of the binary record image: 16 value bytes and the type, 18 bytes, no
// padding. The value's layout depends on the type.
struct extendedTelemetryRecord {
    enum : uint16_t {
        typeNone = 0,
        typeBatVoltage = 1,
        typeCoeffA = 2,
        typeCoeffB = 3,
        typeCoeffC = 4,
        typeManufDate = 5,
        typeNowDate = 6,
        typeSerial = 7,
        typeSensorSerial = 8,
        typeRaw = 9,
        typeMcuTemp = 10,
        typeTempAdcA = 11,
        typeTempAdcB = 12,
        typeTempAdcC = 13,
        typeHumiAdcA = 14,
        typeHumiAdcB = 15,
        typeHumiAdcC = 16,
        typeFwVersion = 17,
    };
    static constexpr size_t valueSize = 16;
    static constexpr size_t maxTextLength = 15;
    static constexpr size_t maxRawBytes = 14;

    uint8_t value[valueSize] = {};
    uint16_t type = typeNone;

    // Name of the value's type ("none", "Bat voltage", "Raw [2]"...).
    std::string typeName() const;
    // The value as text according to its type; never fails.
    std::string toText() const;

    // Typed access for the decoders and the session. The setters clear the
    // value bytes first and cut texts and raw blocks to what fits.
    void setNumber(uint16_t numberType, double number);
    double number() const;
    void setDate(uint16_t dateType, uint8_t b0, uint8_t b1, uint8_t b2);
    void setText(uint16_t textType, const std::string& text);
    std::string text() const;
    void setRaw(uint8_t blockIndex, const uint8_t* data, size_t count);
    void setVersion(uint16_t major, uint16_t minor, uint32_t build);
};

static_assert(sizeof(extendedTelemetryRecord) == 18);
static_assert(offsetof(extendedTelemetryRecord, type) == 16);

} // namespace kvBaseTypes
