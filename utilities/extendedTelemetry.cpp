#include "utilities/extendedTelemetry.h"

#include "utilities/stringUtils.h"

#include <algorithm>
#include <cstring>

namespace kvBaseTypes {

namespace {

// Number types: name and decimals of the value text; suffix after the number.
struct numberFormat {
    uint16_t type;
    const char* name;
    int decimals;
    const char* suffix;
};

constexpr numberFormat numberFormats[] = {
    {extendedTelemetryRecord::typeBatVoltage, "Bat voltage", 1, "V"},
    {extendedTelemetryRecord::typeCoeffA, "A coeff", 5, ""},
    {extendedTelemetryRecord::typeCoeffB, "B coeff", 2, ""},
    {extendedTelemetryRecord::typeCoeffC, "C coeff", 3, ""},
    {extendedTelemetryRecord::typeMcuTemp, "MCU temp", 1,
     "\xC2\xB0"
     "C"},
    {extendedTelemetryRecord::typeTempAdcA, "Temp ADC A", 5, ""},
    {extendedTelemetryRecord::typeTempAdcB, "Temp ADC B", 2, ""},
    {extendedTelemetryRecord::typeTempAdcC, "Temp ADC C", 3, ""},
    {extendedTelemetryRecord::typeHumiAdcA, "Humi ADC A", 6, ""},
    {extendedTelemetryRecord::typeHumiAdcB, "Humi ADC B", 5, ""},
    {extendedTelemetryRecord::typeHumiAdcC, "Humi ADC C", 3, ""},
};

const numberFormat* findNumberFormat(uint16_t type) {
    for (const auto& f : numberFormats) {
        if (f.type == type)
            return &f;
    }
    return nullptr;
}

} // namespace

std::string extendedTelemetryRecord::typeName() const {
    if (const numberFormat* f = findNumberFormat(type))
        return f->name;
    switch (type) {
    case typeNone:
        return "none";
    case typeManufDate:
        return "Manuf date";
    case typeNowDate:
        return "Now date";
    case typeSerial:
        return "Serial";
    case typeSensorSerial:
        return "Sen. serial";
    case typeRaw:
        return "Raw [" + std::to_string(value[1]) + "]";
    case typeFwVersion:
        return "FW version";
    default:
        return "(type " + std::to_string(type) + ") unknown";
    }
}

std::string extendedTelemetryRecord::toText() const {
    if (const numberFormat* f = findNumberFormat(type))
        return kvUtils::doubleToText(number(), f->decimals) + f->suffix;
    switch (type) {
    case typeNone:
        return "<-no-value->";
    case typeManufDate:
    case typeNowDate:
        return kvUtils::zeroPaddedText(value[0], 2) + "." + kvUtils::zeroPaddedText(value[1], 2) + "." +
               kvUtils::zeroPaddedText(value[2], 2);
    case typeSerial:
    case typeSensorSerial:
        return text();
    case typeRaw:
        // The count byte comes from the sonde: never dump past the data bytes.
        return kvUtils::hexDump(value + 2, std::min<uint32_t>(value[0], maxRawBytes));
    case typeFwVersion: {
        uint16_t major = 0;
        uint16_t minor = 0;
        uint32_t build = 0;
        std::memcpy(&major, value, 2);
        std::memcpy(&minor, value + 2, 2);
        std::memcpy(&build, value + 4, 4);
        return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
    }
    default:
        return "unimplemented";
    }
}

void extendedTelemetryRecord::setNumber(uint16_t numberType, double number) {
    std::memset(value, 0, sizeof(value));
    std::memcpy(value, &number, sizeof(number));
    type = numberType;
}

double extendedTelemetryRecord::number() const {
    double number = 0;
    std::memcpy(&number, value, sizeof(number));
    return number;
}

void extendedTelemetryRecord::setDate(uint16_t dateType, uint8_t b0, uint8_t b1, uint8_t b2) {
    std::memset(value, 0, sizeof(value));
    value[0] = b0;
    value[1] = b1;
    value[2] = b2;
    type = dateType;
}

void extendedTelemetryRecord::setText(uint16_t textType, const std::string& text) {
    std::memset(value, 0, sizeof(value));
    std::memcpy(value, text.data(), std::min(text.size(), maxTextLength));
    type = textType;
}

std::string extendedTelemetryRecord::text() const {
    // A value without its terminator (a faulty decoder) still gives at most
    // the characters the field can hold.
    const char* chars = reinterpret_cast<const char*>(value);
    return std::string(chars, strnlen(chars, maxTextLength));
}

void extendedTelemetryRecord::setRaw(uint8_t blockIndex, const uint8_t* data, size_t count) {
    std::memset(value, 0, sizeof(value));
    const size_t n = data ? std::min(count, maxRawBytes) : 0;
    value[0] = static_cast<uint8_t>(n);
    value[1] = blockIndex;
    if (n)
        std::memcpy(value + 2, data, n);
    type = typeRaw;
}

void extendedTelemetryRecord::setVersion(uint16_t major, uint16_t minor, uint32_t build) {
    std::memset(value, 0, sizeof(value));
    std::memcpy(value, &major, 2);
    std::memcpy(value + 2, &minor, 2);
    std::memcpy(value + 4, &build, 4);
    type = typeFwVersion;
}

} // namespace kvBaseTypes
